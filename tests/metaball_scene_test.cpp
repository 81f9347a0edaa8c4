/*
 * Tests the metaball scene from its tables up to a whole frame. The marching-cubes tables are
 * checked against the cube's corner numbering, and interpolateEdgeVertex against exact threshold
 * rules. The field update is compared bit for bit with a plain per-sample formula over many
 * frames. The triangles that polygoniseCell, polygoniseField and polygoniseLayers send are
 * captured in GL feedback mode and compared. The credits overlay's timing and drawing are checked,
 * and finally a full frame is drawn on the test context. All of this shares the global
 * metaballScene, so field tests call prepareBallsOnly first, and GL tests call ensureGlTestContext
 * first.
 */
#include "scenes/metaball/metaball_scene.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/gl_extensions.h"
#include "platform/hires_timer.h"
#include "platform/step_clock.h"
#include "scenes/metaball/marching_cubes_tables.h"
#include "support/gl_test_context.h"

namespace {

// ---- Tables ------------------------------------------------------------------------------

std::vector<int> triangleRow(int caseNumber) {
    std::vector<int> row;
    // A row ends at the first -1 or after 16 entries.
    for (int k = 0; k < 16 && kMarchingCubesTriangleTable[caseNumber][k] != -1; ++k) {
        row.push_back(kMarchingCubesTriangleTable[caseNumber][k]);
    }
    return row;
}

TEST(MarchingCubesTables, PublishedRows) {
    struct Row {
        int caseNumber;
        int32_t mask;
        std::vector<int> triangles;
    };
    // Case 254 is the complement of case 1: it cuts the same three edges, with the triangle wound
    // the other way.
    const Row rows[] = {
        {0, 0x000, {}},          {1, 0x109, {0, 8, 3}},
        {2, 0x203, {0, 1, 9}},   {3, 0x30a, {1, 8, 3, 9, 8, 1}},
        {254, 0x109, {0, 3, 8}}, {255, 0x000, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.caseNumber);
        EXPECT_EQ(kMarchingCubesEdgeTable[r.caseNumber], r.mask);
        EXPECT_EQ(triangleRow(r.caseNumber), r.triangles);
    }
}

// The edge table is what the corner numbering implies: an edge is cut exactly when its
// ends lie on different sides; and the triangles use every cut edge and no other.
TEST(MarchingCubesTables, MasksMatchCornersAndTriangles) {
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        int32_t expected = 0;
        for (int e = 0; e < 12; ++e) {
            // Bit k of the case number marks corner k. For example, case 1 marks only corner 0, so
            // only the edges touching corner 0 are cut, which gives 0x109, that is edges 0, 3 and
            // 8.
            const bool belowA = (c >> kCellEdgeCorners[e][0]) & 1;
            const bool belowB = (c >> kCellEdgeCorners[e][1]) & 1;
            if (belowA != belowB) {
                expected |= 1 << e;
            }
        }
        EXPECT_EQ(kMarchingCubesEdgeTable[c], expected);

        const std::vector<int> row = triangleRow(c);
        // A row holds whole triangles, at most five of them (15 entries), using only cut edges and
        // every cut edge; the rest of the row is padded with -1.
        EXPECT_EQ(row.size() % 3, 0u);
        EXPECT_LE(row.size(), 15u);
        int32_t used = 0;
        for (int e : row) {
            ASSERT_GE(e, 0);
            ASSERT_LT(e, 12);
            EXPECT_TRUE(kMarchingCubesEdgeTable[c] & (1 << e)) << "edge " << e;
            used |= 1 << e;
        }
        EXPECT_EQ(used, kMarchingCubesEdgeTable[c]);
        for (size_t k = row.size(); k < 16; ++k) {
            EXPECT_EQ(kMarchingCubesTriangleTable[c][k], -1);
        }
    }
}

// ---- Edge crossing -----------------------------------------------------------------------

FieldSample sample(float x, float v, float g) {
    // Position (x, 2x, 3x) and gradient (g, 2g, 3g) make every y and z result a fixed multiple of
    // the x result, so one expected number checks all three.
    return FieldSample{x, 2 * x, 3 * x, g, 2 * g, 3 * g, v};
}

TEST(InterpolateEdgeVertex, ExactRules) {
    const float kJustAbove = std::nextafter(1.0f, 2.0f);
    struct Case {
        const char* what;
        float vA, vB;
        float expectedX; // A at x = 0 with gradient 10, B at x = 1 with gradient 20
        float expectedGx;
    };
    const Case cases[] = {
        {"A exactly on the threshold", 1.0f, 3.0f, 0.0f, 10.0f},
        {"both exactly on it: A", 1.0f, 1.0f, 0.0f, 10.0f},
        {"B exactly on it", 0.5f, 1.0f, 1.0f, 20.0f},
        {"equal values: A", 2.0f, 2.0f, 0.0f, 10.0f},
        {"halfway", 0.5f, 1.5f, 0.5f, 15.0f},
        {"a quarter", 0.0f, 4.0f, 0.25f, 12.5f},
        // One step above 1.0 is not exact: mu = (1 - vA) / (0 - vA), a tiny step towards B.
        {"just above 1.0 is not exact", kJustAbove, 0.0f, (kJustAbove - 1.0f) / kJustAbove,
         10.0f + 10.0f * (kJustAbove - 1.0f) / kJustAbove},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EdgeVertex e =
            interpolateEdgeVertex(sample(0.0f, c.vA, 10.0f), sample(1.0f, c.vB, 20.0f));
        EXPECT_FLOAT_EQ(e.position.x, c.expectedX);
        EXPECT_FLOAT_EQ(e.position.y, 2 * c.expectedX);
        EXPECT_FLOAT_EQ(e.position.z, 3 * c.expectedX);
        EXPECT_FLOAT_EQ(e.normal.x, c.expectedGx);
        EXPECT_FLOAT_EQ(e.normal.y, 2 * c.expectedGx);
        EXPECT_FLOAT_EQ(e.normal.z, 3 * c.expectedGx);
    }
}

// ---- Field -------------------------------------------------------------------------------

void prepareBallsOnly() {
    // Rebuilds the grid, places four balls of the given strengths at the origin, and zeroes every
    // value and gradient so the running field starts from 0.
    buildFieldGrid();
    const float strengths[4] = {0.25f, 0.05f, 0.05f, 0.2f};
    for (int k = 0; k < 4; ++k) {
        metaballScene.balls[k] = Metaball{strengths[k], 0.0f, 0.0f, 0.0f};
    }
    for (FieldSample& p : metaballScene.samples) {
        p.v = 0.0f;
        p.gx = p.gy = p.gz = 0.0f;
    }
}

// The field written the plain way, one sample at a time, for comparison.
float plainFieldStep(const FieldSample& p, float old) {
    // Each step keeps a quarter of the old value and adds s² / distance term for every ball; ball
    // 2 uses x⁶ + z⁶ and ignores y, and a distance of zero is replaced by 1e-12.
    float v = 0.25f * old;
    for (int k = 0; k < 4; ++k) {
        const Metaball& b = metaballScene.balls[k];
        const float dx = p.x - b.x;
        const float dz = p.z - b.z;
        float den;
        if (k == 2) {
            const float dx2 = dx * dx;
            const float dz2 = dz * dz;
            den = dx2 * dx2 * dx2 + dz2 * dz2 * dz2;
        } else {
            const float dy = p.y - b.y;
            den = dx * dx + dy * dy + dz * dz;
        }
        v += b.s * b.s / (den == 0.0f ? 1e-12f : den);
    }
    return v;
}

TEST(MetaballField, GridPositions) {
    prepareBallsOnly();
    // Each axis has 33 samples from -1 to 1, 1/16 apart; z falls as its index rises, so sample
    // (16, 8, 4) sits at (0, -0.5, 1 − 4/16 = 0.75).
    const FieldSample& first = metaballScene.samples[sampleIndex(0, 0, 0)];
    const FieldSample& last = metaballScene.samples[sampleIndex(32, 32, 32)];
    const FieldSample& some = metaballScene.samples[sampleIndex(16, 8, 4)];
    EXPECT_EQ(first.x, -1.0f);
    EXPECT_EQ(first.y, -1.0f);
    EXPECT_EQ(first.z, 1.0f);
    EXPECT_EQ(last.x, 1.0f);
    EXPECT_EQ(last.y, 1.0f);
    EXPECT_EQ(last.z, -1.0f);
    EXPECT_EQ(some.x, 0.0f);
    EXPECT_EQ(some.y, -0.5f);
    EXPECT_EQ(some.z, 0.75f);
    const FieldCell& cell = metaballScene.cells[cellIndex(3, 4, 5)];
    // Cell corners follow the cube order: corner 0 at (a, i, j), 2 at (a+1, i, j+1), 6 at (a+1,
    // i+1, j+1) and 7 at (a, i+1, j+1).
    EXPECT_EQ(cell.corners[0], &metaballScene.samples[sampleIndex(3, 4, 5)]);
    EXPECT_EQ(cell.corners[2], &metaballScene.samples[sampleIndex(4, 4, 6)]);
    EXPECT_EQ(cell.corners[6], &metaballScene.samples[sampleIndex(4, 5, 6)]);
    EXPECT_EQ(cell.corners[7], &metaballScene.samples[sampleIndex(3, 5, 6)]);
}

// Every value, bit for bit, as the plain per-sample formula gives it, over frames of a run.
TEST(MetaballField, MatchesThePlainFormulaExactly) {
    prepareBallsOnly();
    std::vector<float> expected(std::size(metaballScene.samples), 0.0f);
    for (int frame = 0; frame < 40; ++frame) {
        const float t = 0.37f * static_cast<float>(frame);
        moveMetaballs(t);
        for (size_t k = 0; k < expected.size(); ++k) {
            expected[k] = plainFieldStep(metaballScene.samples[k], expected[k]);
        }
        updateMetaballField();
        for (size_t k = 0; k < expected.size(); ++k) {
            // memcmp compares the raw bits, so any difference in rounding or operation order fails
            // the test; the ASSERT stops at the first mismatch and names its frame and sample.
            ASSERT_EQ(std::memcmp(&expected[k], &metaballScene.samples[k].v, sizeof(float)), 0)
                << "frame " << frame << " sample " << k;
        }
    }
}

TEST(MetaballField, StillFieldSettlesAtFourThirdsOfTheSum) {
    prepareBallsOnly();
    moveMetaballs(1.0f);
    updateMetaballField();
    const float once = metaballScene.samples[sampleIndex(5, 20, 9)].v;
    for (int k = 0; k < 40; ++k) {
        updateMetaballField();
    }
    // Starting from S, the value after n more steps is S(1 − 0.25ⁿ⁺¹) / 0.75, which for n = 40
    // equals 4S/3 to well within the 1e-5 relative tolerance.
    EXPECT_NEAR(metaballScene.samples[sampleIndex(5, 20, 9)].v, once * 4.0f / 3.0f, once * 1e-5f);
}

// A centre exactly on a sample would divide by zero; the value stays finite and large,
// and so do the gradients around it.
TEST(MetaballField, CentreOnASampleStaysFinite) {
    prepareBallsOnly();
    // h - 0.1 = 0 at h = 0.1: balls 0 and 3 sit exactly on sample (16, 16, 16).
    metaballScene.balls[0].x = 0.0f;
    metaballScene.balls[3].x = 0.0f;
    metaballScene.balls[3].z = 0.0f;
    metaballScene.balls[1].x = 0.3f;
    metaballScene.balls[1].y = 0.0f;
    metaballScene.balls[2].x = 0.0f;
    metaballScene.balls[2].z = -0.4f;
    for (int k = 0; k < 3; ++k) {
        updateMetaballField();
    }
    updateFieldGradients();
    const FieldSample& centre = metaballScene.samples[sampleIndex(16, 16, 16)];
    EXPECT_TRUE(std::isfinite(centre.v));
    // Ball 0 alone adds 0.0625 / 1e-12 = 6.25e10 at that sample, far above 1e9.
    EXPECT_GT(centre.v, 1e9f);
    for (const FieldSample& p : metaballScene.samples) {
        ASSERT_TRUE(std::isfinite(p.v) && std::isfinite(p.gx) && std::isfinite(p.gy) &&
                    std::isfinite(p.gz));
    }
}

TEST(MetaballField, GradientsOnlyInside) {
    prepareBallsOnly();
    moveMetaballs(0.5f);
    updateMetaballField();
    updateFieldGradients();
    const FieldSample* f = metaballScene.samples;
    const FieldSample& p = f[sampleIndex(10, 12, 14)];
    // Gradients are plain central differences without scaling: the next sample's value minus the
    // previous one's, along each axis.
    EXPECT_EQ(p.gx, f[sampleIndex(11, 12, 14)].v - f[sampleIndex(9, 12, 14)].v);
    EXPECT_EQ(p.gy, f[sampleIndex(10, 13, 14)].v - f[sampleIndex(10, 11, 14)].v);
    EXPECT_EQ(p.gz, f[sampleIndex(10, 12, 15)].v - f[sampleIndex(10, 12, 13)].v);
    // Samples on the first and last layer of an axis keep the zero gradients set by
    // prepareBallsOnly.
    for (int edge : {0, 32}) {
        const FieldSample& b = f[sampleIndex(edge, 12, 14)];
        EXPECT_EQ(b.gx, 0.0f);
        EXPECT_EQ(b.gy, 0.0f);
        EXPECT_EQ(b.gz, 0.0f);
        EXPECT_EQ(f[sampleIndex(12, 14, edge)].gz, 0.0f);
    }
}

// ---- Cells, through GL feedback ----------------------------------------------------------

// Number of polygons polygoniseCell sends for one cell whose corner k has values[k].
int polygonsSent(const float values[8]) {
    // The corners are static because the cell stores only pointers to them; z offsets are negated
    // to match the grid, where z falls as the index rises.
    static FieldSample corners[8];
    const int offsets[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1},
                               {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}};
    FieldCell cell{};
    for (int k = 0; k < 8; ++k) {
        corners[k] = FieldSample{0.1f * offsets[k][0],
                                 0.1f * offsets[k][1],
                                 -0.1f * offsets[k][2],
                                 1.0f,
                                 0.0f,
                                 0.0f,
                                 values[k]};
        cell.corners[k] = &corners[k];
    }
    setMetaballTwist(0.0f);
    std::vector<GLfloat> buffer(4096);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A ±5 box keeps the 0.1-wide cube far from clipping, and face culling is switched off so that
    // no winding can drop a triangle.
    glOrtho(-5, 5, -5, 5, -5, 5);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_CULL_FACE);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    glBegin(GL_TRIANGLES);
    polygoniseCell(cell);
    glEnd();
    const GLint used = glRenderMode(GL_RENDER);
    int polygons = 0;
    for (GLint k = 0; k < used;) {
        if (buffer[k] == GL_POLYGON_TOKEN) {
            ++polygons;
            // In GL_3D feedback, a polygon token is followed by its vertex count and then 3 floats
            // per vertex; all of these are skipped so that only tokens are counted.
            k += 2 + 3 * static_cast<int>(buffer[k + 1]);
        } else {
            ++k;
        }
    }
    return polygons;
}

TEST(PolygoniseCell, OnlyCellsTheSurfaceCrossesEmit) {
    ASSERT_TRUE(ensureGlTestContext(64, 64));
    struct Case {
        const char* what;
        float values[8];
        int triangles;
    };
    // Values of 2 are above the threshold of 1 and 0 is below it; a corner exactly on 1 counts as
    // above, so the all-ones cell emits nothing.
    const Case cases[] = {
        {"case 0: all inside", {2, 2, 2, 2, 2, 2, 2, 2}, 0},
        {"case 0: all exactly on the threshold", {1, 1, 1, 1, 1, 1, 1, 1}, 0},
        {"case 255: all outside", {0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"case 1", {0, 2, 2, 2, 2, 2, 2, 2}, 1},
        {"case 3", {0, 0, 2, 2, 2, 2, 2, 2}, 2},
        {"case 254", {2, 0, 0, 0, 0, 0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(polygonsSent(c.values), c.triangles);
    }
}

// Feedback (window position, lit colour, texture coordinate) of what a cell walk sends.
std::vector<GLfloat> feedbackOf(void (*walk)()) {
    // GL_3D_COLOR_TEXTURE also records the lit colour and texture coordinate, so normals and
    // texture coordinates are compared as well as positions.
    std::vector<GLfloat> buffer(1 << 22);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-3, 3, -3, 3, -3, 3);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_LIGHTING); // so the normals show in the colours
    glEnable(GL_LIGHT0);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    glBegin(GL_TRIANGLES);
    walk();
    glEnd();
    const GLint used = glRenderMode(GL_RENDER);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    // glRenderMode returns a negative count when the buffer overflows; the result is then empty,
    // which fails the later size checks.
    buffer.resize(used > 0 ? static_cast<size_t>(used) : 0);
    return buffer;
}

void everyInnerCell() {
    // The reference visits cells 1 to kCellSize − 1 on each axis in this nesting order; a field
    // walk must send the same cells in the same order for memcmp to match.
    for (int a = 1; a < kCellSize; ++a) {
        for (int i = 1; i < kCellSize; ++i) {
            for (int j = 1; j < kCellSize; ++j) {
                polygoniseCell(metaballScene.cells[cellIndex(a, i, j)]);
            }
        }
    }
}

// The field walk skips cells cheaply; what it sends is exactly what every cell would send.
TEST(PolygoniseField, SendsWhatEveryCellWould) {
    ASSERT_TRUE(ensureGlTestContext(64, 64));
    prepareBallsOnly();
    for (int frame = 0; frame < 6; ++frame) {
        moveMetaballs(1.3f + 0.1f * static_cast<float>(frame));
        updateMetaballField();
    }
    updateFieldGradients();
    // The same twist is in force for both walks, so the texture coordinates it affects match as
    // well.
    setMetaballTwist(1.8f);
    const std::vector<GLfloat> walked = feedbackOf(polygoniseField);
    const std::vector<GLfloat> plain = feedbackOf(everyInnerCell);
    ASSERT_GT(plain.size(), 1000u);
    ASSERT_EQ(walked.size(), plain.size());
    EXPECT_EQ(std::memcmp(walked.data(), plain.data(), plain.size() * sizeof(GLfloat)), 0);
    // In uneven slabs, with ranges reaching past the field's ends and empty ones, as the scene
    // sends it.
    const std::vector<GLfloat> slabs = feedbackOf([] {
        // The ranges start below 0, include an empty (2, 2), and end past the field; together they
        // must send exactly what the plain walk sends, once and in order.
        for (const auto& [first, end] : {std::pair{-3, 2}, std::pair{2, 2}, std::pair{2, 9},
                                         std::pair{9, 30}, std::pair{30, 40}})
            polygoniseLayers(first, end);
    });
    ASSERT_EQ(slabs.size(), plain.size());
    EXPECT_EQ(std::memcmp(slabs.data(), plain.data(), plain.size() * sizeof(GLfloat)), 0);
}

// ---- Credits overlay ---------------------------------------------------------------------

// Three pictures, one a third of the window each, every one fading in from nothing to full
// at the middle of its third and out again, the same way down as up.
TEST(CreditsOverlay, EachPictureSwellsAndFadesSymmetricallyInItsThird) {
    const float start = 79.317f;
    const float end = 106.171f;
    // Each third lasts about 8.951 s; picture k rises to full strength at the middle of third k.
    const float third = (end - start) / 3.0f;
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const float middle = start + (k + 0.5f) * third;
        const CreditsFrame full = creditsFrameAt(start, end, middle);
        EXPECT_EQ(full.phase, k);
        EXPECT_EQ(full.pictureIndex, k);
        EXPECT_NEAR(full.alpha, 1.0f, 1e-4f);
        EXPECT_EQ(creditsFrameAt(start, end, start + k * third + 1e-3f).pictureIndex, k);
        EXPECT_LT(creditsFrameAt(start, end, start + k * third + 1e-3f).alpha, 0.05f);
        float previous = -1.0f;
        // x shrinks in 0.25 s steps towards the middle, so each rising value must beat the one
        // before it.
        for (float x = 0.5f * third - 0.25f; x > 0.0f; x -= 0.25f) {
            const float rising = creditsFrameAt(start, end, middle - x).alpha;
            const float falling = creditsFrameAt(start, end, middle + x).alpha;
            EXPECT_NEAR(rising, falling, 1e-3f) << x;
            EXPECT_GT(rising, previous) << x;
            previous = rising;
        }
        // A quarter into the third the fade is half way, raised to the power 0.4 (a soft
        // start): 0.5^0.4 = 0.7579, a byte of 193.
        const CreditsFrame quarter = creditsFrameAt(start, end, start + (k + 0.25f) * third);
        EXPECT_NEAR(quarter.alpha, 0.7579f, 2e-3f);
        EXPECT_EQ(quarter.alphaByte, 193);
    }
    // The scene's window opens 2 s into the first third: already at 72 %.
    EXPECT_NEAR(creditsFrameAt(start, end, 81.317f).alpha, 0.7246f, 2e-3f);

    // Past the last third the phase becomes 3, the picture stays at 2, and the overlay is fully
    // transparent.
    const CreditsFrame atEnd = creditsFrameAt(start, end, end);
    EXPECT_EQ(atEnd.phase, 3);
    EXPECT_EQ(atEnd.pictureIndex, 2);
    EXPECT_EQ(atEnd.alphaByte, 0);
}

TEST(CreditsOverlay, AddsThePictureOverTheLeftOfTheFrame) {
    ASSERT_TRUE(ensureGlTestContext(160, 120));
    // A 1×1 white texture stands in for every credit picture, so over black each lit pixel's red
    // and green equal the frame's alpha byte.
    GLuint white = 0;
    glGenTextures(1, &white);
    glBindTexture(GL_TEXTURE_2D, white);
    const uint8_t texel[4] = {255, 255, 255, 255};
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    for (GLuint& t : metaballScene.creditTextures) {
        t = white;
    }

    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const float start = 79.317f;
    const float end = 106.171f;
    const float m = 81.317f;
    drawCreditsOverlay(start, end, m);
    const int expected = creditsFrameAt(start, end, m).alphaByte;

    // The quad spans x from -1.1 to 0.35 at depth 2: the left part of the screen.
    const Rgba inside = pixelAt(40, 60);
    EXPECT_NEAR(inside.r, expected, 2);
    EXPECT_NEAR(inside.g, expected, 2);
    const Rgba outside = pixelAt(150, 60);
    EXPECT_EQ(outside.r, 0);
    // After drawing, blending and texturing must be off and depth writes on again, whatever the
    // overlay set while drawing.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_TRUE(depthWrites);
    glDeleteTextures(1, &white);
}

// ---- Whole frame -------------------------------------------------------------------------

TEST(MetaballScene, DrawsASurfaceOnTheDarkRedBackground) {
    ASSERT_TRUE(ensureGlTestContext(160, 120));
    prepareBallsOnly();
    // With both textures set to 0, the surface is drawn untextured.
    metaballScene.surfaceTexture = 0;
    metaballScene.environmentTexture = 0;
    // The attribute save keeps the scene's state changes out of later tests; the step clock
    // restarts so that the first frame's steps start from its beginning.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    restartStepClock();
    for (int frame = 0; frame < 5; ++frame) {
        programClock.timerTime = 2.0f + 0.04f * static_cast<float>(frame);
        advanceStepClock(programClock.timerTime); // the field steps with the step clock
        stepMetaballScene();
        drawMetaballScene();
    }
    glPopAttrib();
    const Rgba corner = pixelAt(2, 2);
    EXPECT_EQ(corner.r, 168);
    EXPECT_EQ(corner.g, 10);
    EXPECT_EQ(corner.b, 10);
    const std::vector<uint8_t> all = readPixelsRgba(0, 0, 160, 120);
    int covered = 0;
    for (size_t k = 0; k < all.size(); k += 4) {
        if (all[k] != 168 || all[k + 1] != 10 || all[k + 2] != 10) {
            ++covered;
        }
    }
    // More than 960 pixels, a twentieth of the frame, must differ from the background colour.
    EXPECT_GT(covered, 160 * 120 / 20); // the blob fills a good part of the frame
    GLint unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    // The scene must leave texture unit 0 active, since later drawing assumes it.
    EXPECT_EQ(unit, GL_TEXTURE0);
}

} // namespace
