#include "scenes/metaball/metaball_scene.h"

#include <GL/gl.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "assets/bitmap_texture.h"
#include "assets/shared_drawing.h"
#include "platform/gl_extensions.h"
#include "platform/hires_timer.h"
#include "platform/step_clock.h"
#include "scenes/metaball/marching_cubes_tables.h"

MetaballScene metaballScene;

namespace {

constexpr float kBallStrengths[kMetaballCount] = {0.25f, 0.05f, 0.05f, 0.2f};
constexpr float kGridStep = 1.0f / 16.0f; // grid spacing; the grid spans -1 to 1
constexpr float kDecay = 0.25f;           // share of the last step's value kept

// A sample exactly on a point centre would divide by zero, and the infinity would never
// decay out of the field (and turn the gradients into NaN). It counts as lying a millionth
// of a unit away instead; every other distance is used as it is.
constexpr float kCoincidentDistanceSquared = 1e-12f;

inline float guardedDistance(float d) {
    return d == 0.0f ? kCoincidentDistanceSquared : d;
}

// Per-frame working rows of the field step; static, so nothing is allocated while drawing.
struct FieldScratch {
    float termX[kMetaballCount][kFieldSize]; // dx^2 per a (dx^6 for the column)
    float termY[kMetaballCount][kFieldSize]; // dy^2 per i (unused for the column)
    float termZ[kMetaballCount][kFieldSize]; // dz^2 per j (dz^6 for the column)
    float share[kMetaballCount][kFieldSize]; // each ball's addition along the current row
};
FieldScratch fieldScratch;

// Bit j of belowRows[a][i] is set when sample (a, i, j) lies below the threshold.
uint64_t belowRows[kFieldSize][kFieldSize];

// Cells 1 to 31 along j: the outer layer is never polygonised.
constexpr uint64_t kInnerCells = ((uint64_t{1} << kCellSize) - 1) & ~uint64_t{1};

} // namespace

void buildFieldGrid() {
    MetaballScene& s = metaballScene;
    for (int a = 0; a < kFieldSize; ++a) {
        for (int i = 0; i < kFieldSize; ++i) {
            for (int j = 0; j < kFieldSize; ++j) {
                FieldSample& p = s.samples[sampleIndex(a, i, j)];
                p.x = static_cast<float>(a) * kGridStep - 1.0f;
                p.y = static_cast<float>(i) * kGridStep - 1.0f;
                p.z = 1.0f - static_cast<float>(j) * kGridStep;
            }
        }
    }
    // Corner k of cell (a, i, j) sits at these index offsets (da, di, dj).
    constexpr int kCornerOffsets[8][3] = {
        {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, // lower layer
        {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}, // upper layer
    };
    for (int a = 0; a < kCellSize; ++a) {
        for (int i = 0; i < kCellSize; ++i) {
            for (int j = 0; j < kCellSize; ++j) {
                FieldCell& cell = s.cells[cellIndex(a, i, j)];
                for (int k = 0; k < 8; ++k) {
                    cell.corners[k] =
                        &s.samples[sampleIndex(a + kCornerOffsets[k][0], i + kCornerOffsets[k][1],
                                               j + kCornerOffsets[k][2])];
                }
            }
        }
    }
}

void prepareMetaballScene() {
    MetaballScene& s = metaballScene;
    for (int k = 0; k < kMetaballCount; ++k) {
        s.balls[k] = Metaball{kBallStrengths[k], 0.0f, 0.0f, 0.0f};
    }
    buildFieldGrid();
    s.environmentTexture = loadBitmapTexture(123);
    s.surfaceTexture = loadBitmapTexture(140);
    s.creditTextures[0] = loadBitmapTexture(152);
    s.creditTextures[2] = loadBitmapTexture(155);
    s.creditTextures[1] = loadBitmapTexture(160);
}

void setMetaballLights(float x) {
    glEnable(GL_LIGHTING);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    const GLfloat ambient[4] = {1.0f, 0.5f, 0.5f, 0.5f};
    const GLfloat colour[4] = {0.8f, 0.2f, 0.1f, 0.5f};
    const GLfloat position[4] = {10.0f * std::sin(16.0f * x), 10.0f * std::sin(10.0f * x + 1.0f),
                                 10.0f * std::sin(36.0f * x + 2.0f), 0.0f};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, colour);
    glLightfv(GL_LIGHT0, GL_SPECULAR, colour);
    glLightfv(GL_LIGHT0, GL_POSITION, position); // directional, fixed to the spinning model
    glEnable(GL_LIGHT0);
    // The only light, whatever an earlier scene left on in this context.
    for (GLenum light = GL_LIGHT1; light <= GL_LIGHT7; ++light) {
        glDisable(light);
    }
}

void moveMetaballs(float t) {
    Metaball* b = metaballScene.balls;
    const float h = 0.5f * std::cos(t);
    b[0].x = h - 0.1f;
    b[0].y = 0.0f;
    b[0].z = 0.0f;
    b[1].x = 0.3f;
    b[1].y = 0.1f - h;
    b[1].z = 0.0f;
    b[2].x = 0.0f; // column along y: its y is never read
    b[2].z = -0.4f;
    b[3].x = h - 0.1f;
    b[3].y = 0.0f;
    b[3].z = 0.1f - h;
}

void updateMetaballField() {
    MetaballScene& s = metaballScene;
    // Every denominator is a sum of per-axis terms, so the terms are taken once per axis
    // value and the sums and divisions run along contiguous rows of j. The sums and
    // divisions are the per-sample formula's own, in its order, so every value is the same.
    FieldScratch& w = fieldScratch;
    float strength2[kMetaballCount];
    for (int k = 0; k < kMetaballCount; ++k) {
        const Metaball& b = s.balls[k];
        strength2[k] = b.s * b.s;
        for (int n = 0; n < kFieldSize; ++n) {
            const float dx = s.samples[sampleIndex(n, 0, 0)].x - b.x;
            const float dy = s.samples[sampleIndex(0, n, 0)].y - b.y;
            const float dz = s.samples[sampleIndex(0, 0, n)].z - b.z;
            if (k == kColumnBall) {
                const float dx2 = dx * dx;
                const float dz2 = dz * dz;
                w.termX[k][n] = dx2 * dx2 * dx2;
                w.termZ[k][n] = dz2 * dz2 * dz2;
            } else {
                w.termX[k][n] = dx * dx;
                w.termY[k][n] = dy * dy;
                w.termZ[k][n] = dz * dz;
            }
        }
    }

    for (int a = 0; a < kFieldSize; ++a) {
        // The column does not depend on the height.
        const float columnX = w.termX[kColumnBall][a];
        for (int j = 0; j < kFieldSize; ++j) {
            w.share[kColumnBall][j] =
                strength2[kColumnBall] / guardedDistance(columnX + w.termZ[kColumnBall][j]);
        }
        for (int i = 0; i < kFieldSize; ++i) {
            for (int k = 0; k < kMetaballCount; ++k) {
                if (k == kColumnBall) {
                    continue;
                }
                const float xy = w.termX[k][a] + w.termY[k][i];
                const float* const tz = w.termZ[k];
                float* const share = w.share[k];
                for (int j = 0; j < kFieldSize; ++j) {
                    share[j] = strength2[k] / guardedDistance(xy + tz[j]);
                }
            }
            FieldSample* const row = &s.samples[sampleIndex(a, i, 0)];
            for (int j = 0; j < kFieldSize; ++j) {
                float v = kDecay * row[j].v;
                for (int k = 0; k < kMetaballCount; ++k) {
                    v += w.share[k][j];
                }
                row[j].v = v;
            }
        }
    }
}

void updateFieldGradients() {
    FieldSample* const f = metaballScene.samples;
    for (int a = 1; a < kFieldSize - 1; ++a) {
        for (int i = 1; i < kFieldSize - 1; ++i) {
            for (int j = 1; j < kFieldSize - 1; ++j) {
                FieldSample& p = f[sampleIndex(a, i, j)];
                p.gx = f[sampleIndex(a + 1, i, j)].v - f[sampleIndex(a - 1, i, j)].v;
                p.gy = f[sampleIndex(a, i + 1, j)].v - f[sampleIndex(a, i - 1, j)].v;
                p.gz = f[sampleIndex(a, i, j + 1)].v - f[sampleIndex(a, i, j - 1)].v;
            }
        }
    }
}

void setMetaballTwist(float t) {
    metaballScene.twistPhase = 0.62831855f * t;
    metaballScene.twistOffset = 0.04f * t;
}

Vec3 twistPosition(const Vec3& p) {
    const MetaballScene& s = metaballScene;
    // The angle follows the untwisted height; the height itself is doubled.
    const float theta = s.twistOffset + std::sin(s.twistPhase + 2.5f * p.y);
    const float c = std::cos(theta);
    const float n = std::sin(theta);
    return Vec3(p.x * c + p.z * n, 2.0f * p.y, p.z * c - p.x * n);
}

EdgeVertex interpolateEdgeVertex(const FieldSample& a, const FieldSample& b) {
    const FieldSample* end = nullptr;
    if (a.v == kFieldThreshold) {
        end = &a;
    } else if (b.v == kFieldThreshold) {
        end = &b;
    } else if (a.v == b.v) {
        end = &a;
    }
    if (end != nullptr) {
        return EdgeVertex{Vec3(end->x, end->y, end->z), Vec3(end->gx, end->gy, end->gz)};
    }
    const float mu = (kFieldThreshold - a.v) / (b.v - a.v);
    return EdgeVertex{
        Vec3(a.x + mu * (b.x - a.x), a.y + mu * (b.y - a.y), a.z + mu * (b.z - a.z)),
        Vec3(a.gx + mu * (b.gx - a.gx), a.gy + mu * (b.gy - a.gy), a.gz + mu * (b.gz - a.gz))};
}

void polygoniseCell(const FieldCell& cell) {
    int caseNumber = 0;
    for (int k = 0; k < 8; ++k) {
        if (cell.corners[k]->v < kFieldThreshold) {
            caseNumber |= 1 << k;
        }
    }
    const int32_t mask = kMarchingCubesEdgeTable[caseNumber];
    if (mask == 0) {
        return;
    }
    // Every cut edge is a vertex of some triangle: twist each once, not once per use.
    EdgeVertex* const edge = metaballScene.edgeVertices;
    Vec3 twisted[12];
    for (int e = 0; e < 12; ++e) {
        if (mask & (1 << e)) {
            edge[e] = interpolateEdgeVertex(*cell.corners[kCellEdgeCorners[e][0]],
                                            *cell.corners[kCellEdgeCorners[e][1]]);
            twisted[e] = twistPosition(edge[e].position);
        }
    }
    const int32_t* const row = kMarchingCubesTriangleTable[caseNumber];
    for (int k = 0; row[k] != -1; ++k) {
        const int e = row[k];
        glNormal3fv(&edge[e].normal.x);
        glTexCoord2fv(&twisted[e].x);
        glVertex3fv(&twisted[e].x);
    }
}

void polygoniseField() {
    polygoniseLayers(1, kCellSize);
}

void polygoniseLayers(int first, int end) {
    const MetaballScene& s = metaballScene;
    first = std::max(first, 1);
    end = std::min(end, kCellSize);
    if (first >= end)
        return;
    for (int a = first; a <= end; ++a) {
        for (int i = 0; i < kFieldSize; ++i) {
            const FieldSample* const row = &s.samples[sampleIndex(a, i, 0)];
            uint64_t bits = 0;
            for (int j = 0; j < kFieldSize; ++j) {
                bits |= static_cast<uint64_t>(row[j].v < kFieldThreshold) << j;
            }
            belowRows[a][i] = bits;
        }
    }
    // A cell whose eight corners lie on one side emits nothing; find the others four
    // sample rows at a time. Cells keep their a, i, j order.
    for (int a = first; a < end; ++a) {
        for (int i = 1; i < kCellSize; ++i) {
            const uint64_t r0 = belowRows[a][i];
            const uint64_t r1 = belowRows[a + 1][i];
            const uint64_t r2 = belowRows[a][i + 1];
            const uint64_t r3 = belowRows[a + 1][i + 1];
            const uint64_t all = r0 & r1 & r2 & r3;
            const uint64_t any = r0 | r1 | r2 | r3;
            const uint64_t allBelow = all & (all >> 1); // cell j: samples j and j + 1
            const uint64_t noneBelow = ~(any | (any >> 1));
            uint64_t crossed = ~(allBelow | noneBelow) & kInnerCells;
            while (crossed != 0) {
                const int j = std::countr_zero(crossed);
                crossed &= crossed - 1;
                polygoniseCell(s.cells[cellIndex(a, i, j)]);
            }
        }
    }
}

void stepMetaballScene() {
    const StepFrame steps = currentStepFrame();
    for (int64_t k = 0; k < steps.count; ++k) {
        moveMetaballs(stepTime(steps.first + k));
        updateMetaballField();
    }
}

void drawMetaballScene() {
    MetaballScene& s = metaballScene;
    const float t = programClock.timerTime;

    clearFrame(kShowRed, 1.0f);
    setScenePerspective(50.0, 1.0, 5000.0);
    glTranslatef(0.7f, 0.0f, -3.0f);
    glRotatef(100.0f * t, 0.0f, 1.0f, 0.0f);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glPushAttrib(GL_LIGHTING_BIT);
    setMetaballLights(std::sin(0.1f * t));
    glEnable(GL_NORMALIZE); // the normals are raw gradients

    bindUnitTextures(s.surfaceTexture, s.environmentTexture);
    enableSphereMap();
    setUnitCombine(GL_ADD);
    glActiveTextureARBPtr(GL_TEXTURE0_ARB);

    updateFieldGradients();
    setMetaballTwist(t);
    // In slabs, each flushed: a software GL's threads fill one while this thread walks the
    // next.
    constexpr int kSlabs = 4;
    for (int k = 0; k < kSlabs; ++k) {
        glBegin(GL_TRIANGLES);
        polygoniseLayers(1 + (kCellSize - 1) * k / kSlabs, 1 + (kCellSize - 1) * (k + 1) / kSlabs);
        glEnd();
        glFlush();
    }

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glPopAttrib();
    glActiveTextureARBPtr(GL_TEXTURE1_ARB);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_2D);
    glActiveTextureARBPtr(GL_TEXTURE0_ARB);
    glDisable(GL_TEXTURE_2D);
}

CreditsFrame creditsFrameAt(float start, float end, float m) {
    CreditsFrame frame{};
    const float f = 3.0f * (m - start) / (end - start);
    const float whole = std::trunc(f);
    // Only 0 and 1 pick their own picture; the clamp keeps the conversion defined far
    // outside the window.
    frame.phase = whole < 0.0f ? -1 : (whole > 3.0f ? 3 : static_cast<int>(whole));
    const float r = std::fmod(f, 1.0f);
    const float ramp = 1.0f - std::fabs(2.0f * r - 1.0f);
    frame.alpha = std::pow(ramp, 0.4f);
    // Before the window the ramp goes negative and the power is not a number.
    frame.alphaByte = frame.alpha >= 0.0f && frame.alpha <= 1.0f
                          ? static_cast<uint8_t>(static_cast<int>(frame.alpha * 255.0f))
                          : 0;
    frame.pictureIndex = frame.phase == 0 ? 0 : (frame.phase == 1 ? 1 : 2);
    return frame;
}

void drawCreditsOverlay(float start, float end, float m) {
    const CreditsFrame frame = creditsFrameAt(start, end, m);

    setScenePerspective(45.0, 1.0, 1000.0);
    glTranslatef(0.0f, 0.0f, -2.0f);

    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, metaballScene.creditTextures[frame.pictureIndex]);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4ub(255, 255, 255, frame.alphaByte);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);

    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-1.1f, -0.6f, 0.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-1.1f, 0.6f, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(0.35f, 0.6f, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(0.35f, -0.6f, 0.0f);
    glEnd();

    glDepthMask(GL_TRUE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}
