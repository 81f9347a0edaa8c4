/*
 * Keeps twelve slots of transformed mesh positions as a ring. Each step writes the ball's current
 * pose into the slot at trailWriteIndex and moves the index on. drawTrails reads the slot last
 * written and the ten before it, so the oldest slot, which the next step overwrites, is never
 * drawn. trailTransform is shared scratch: setTransform writes it and transformPositions reads it.
 * Streaks are drawn either as per-streak strips or as one segment list whose greys and indices the
 * scene caches.
 */
#include "scenes/light_trails/light_trails_scene.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "assets/bitmap_texture.h"
#include "assets/shared_drawing.h"
#include "platform/data_folder.h"
#include "platform/hires_timer.h"
#include "platform/step_clock.h"

TrailScene trailScene;

namespace {

// Copies the row-major 3 x 3 rotation into columns 0..2 of trailTransform and the translation into
// column 3, ready for transformPositions.
void setTransform(float rotation[9], float tx, float ty, float tz) {
    const float translation[3] = {tx, ty, tz};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            trailScene.trailTransform[r][c] = rotation[3 * r + c];
        trailScene.trailTransform[r][3] = translation[r];
    }
}

} // namespace

void transformPositions(const float transform[3][4], float* frame) {
    const AscMesh& mesh = trailScene.trailMesh;
    for (int32_t i = 0; i < mesh.vertexCount; ++i) {
        const AscVertex& p = mesh.vertices[i];
        for (int r = 0; r < 3; ++r) {
            frame[3 * i + r] = transform[r][0] * p.x + transform[r][1] * p.y +
                               transform[r][2] * p.z + transform[r][3];
        }
    }
}

void prepareTrailFrames() {
    const size_t floats = 3 * static_cast<size_t>(trailScene.trailMesh.vertexCount);
    // Each slot is freed (delete[] on a null slot does nothing) and reallocated at the current
    // vertex count, so the slots match the mesh just loaded. trailTransform is left holding the
    // zero-angle, zero-translation pose.
    for (float*& slot : trailScene.trailFrames) {
        delete[] slot; // a repeated preparation starts over
        slot = new float[floats];
        float identity[9];
        rotationFromAngles(identity, 0.0f, 0.0f, 0.0f);
        setTransform(identity, 0.0f, 0.0f, 0.0f);
        transformPositions(trailScene.trailTransform, slot);
    }
}

void prepareTrailScene() {
    loadAscMesh(dataPath("datas/kel_powerball2.asc").c_str(), &trailScene.trailMesh);
    trailScene.bandTexture = loadBitmapTexture(181);
    trailScene.ringTexture = loadBitmapTexture(194);
    prepareTrailFrames();
}

void stepTrails(float t) {
    const float spin = trailScene.spinAngle;
    float rotation[9];
    rotationFromAngles(rotation, 4.0f * std::cos(2.0f * spin), 4.0f * spin, 2.0f * spin);
    // The spin drives the rotation and t the swing: t = 0 puts the ball at (100, 0, 0), and t =
    // π/8 at about (70.7, 50, 0).
    setTransform(rotation, 100.0f * std::cos(2.0f * t), 50.0f * std::sin(4.0f * t), 0.0f);
    transformPositions(trailScene.trailTransform,
                       trailScene.trailFrames[trailScene.trailWriteIndex]);
    trailScene.spinAngle += static_cast<float>(kStepSeconds * 0.5);
    // The spin advances per step, not with t. The index wraps from 11 to 0, so every twelve steps
    // rewrite every slot.
    trailScene.trailWriteIndex = (trailScene.trailWriteIndex + 1) % kTrailSlots;
}

namespace {

// The fixed wiggle of streak point k, as the plain form works it out per point.
struct StreakWiggle {
    float offset[kTrailPoints][3];
    // Uses the same cosines as drawStreakStrips, so both forms put each point in the same place;
    // for example, k = 0 gives (4, 4, 2).
    StreakWiggle() {
        for (int k = 0; k < kTrailPoints; ++k) {
            const float kf = static_cast<float>(k);
            offset[k][0] = 4.0f * std::cos(kf / 6.0f);
            offset[k][1] = 4.0f * std::cos(kf / 3.0f);
            offset[k][2] = 2.0f * std::cos(kf / 6.0f);
        }
    }
};

// Black at the ball, growing to 10/12 grey at the tail: added, so the streak is brightest
// where it is oldest.
float streakGrey(int k) {
    return static_cast<float>(k) / 12.0f;
}

void drawStreakStrips(const AscMesh& mesh, int newest) {
    for (int32_t i = 0; i < mesh.vertexCount; ++i) {
        glBegin(GL_LINE_STRIP);
        for (int k = 0; k < kTrailPoints; ++k) {
            const float* p =
                trailScene.trailFrames[trailSlot(newest, k)] + 3 * static_cast<size_t>(i);
            const float kf = static_cast<float>(k);
            const float grey = streakGrey(k);
            const float colour[3] = {grey, grey, grey};
            glColor3fv(colour);
            glVertex3f(p[0] + 4.0f * std::cos(kf / 6.0f), p[1] + 4.0f * std::cos(kf / 3.0f),
                       p[2] + 2.0f * std::cos(kf / 6.0f));
        }
        glEnd();
    }
}

// The strips' segments in their order, each from its own two points: the same lines, the
// same colours and the same depth-test order as the strips, but one draw instead of one per
// streak, and the wiggle worked out once.
void drawStreakSegments(const AscMesh& mesh, int newest) {
    static const StreakWiggle wiggle;
    TrailScene& s = trailScene;
    const size_t streaks = static_cast<size_t>(mesh.vertexCount);
    const size_t points = streaks * kTrailPoints;
    // Rebuilds greys and segments on the first call, after the release has emptied them, and
    // whenever the vertex count changes. Points are stored streak by streak at i * 11 + k, and
    // each streak adds 10 index pairs (k, k + 1).
    if (s.streakGreys.size() != 3 * points) {
        s.streakGreys.resize(3 * points);
        s.streakSegments.clear();
        for (size_t i = 0; i < streaks; ++i) {
            for (int k = 0; k < kTrailPoints; ++k) {
                const float grey = streakGrey(k);
                GLfloat* c = &s.streakGreys[3 * (i * kTrailPoints + k)];
                c[0] = c[1] = c[2] = grey;
                if (k + 1 < kTrailPoints) {
                    s.streakSegments.push_back(static_cast<GLuint>(i * kTrailPoints + k));
                    s.streakSegments.push_back(static_cast<GLuint>(i * kTrailPoints + k + 1));
                }
            }
        }
    }
    s.streakPoints.resize(3 * points);
    const float* slots[kTrailPoints];
    for (int k = 0; k < kTrailPoints; ++k)
        slots[k] = s.trailFrames[trailSlot(newest, k)];
    GLfloat* q = s.streakPoints.data();
    for (size_t i = 0; i < streaks; ++i) {
        for (int k = 0; k < kTrailPoints; ++k, q += 3) {
            const float* p = slots[k] + 3 * i;
            q[0] = p[0] + wiggle.offset[k][0];
            q[1] = p[1] + wiggle.offset[k][1];
            q[2] = p[2] + wiggle.offset[k][2];
        }
    }
    glVertexPointer(3, GL_FLOAT, 0, s.streakPoints.data());
    glColorPointer(3, GL_FLOAT, 0, s.streakGreys.data());
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // In four flushed slabs of whole streaks: a software GL's threads draw one while this
    // thread sets up the next (its line stage runs here).
    constexpr size_t kSlabs = 4;
    const size_t ends = s.streakSegments.size();
    // Each slab is a whole number of streaks: with 101 streaks, (101 + 3) / 4 = 26 streaks times
    // 20 indices gives 520. The 2020 indices then go out as 520, 520, 520 and 460, with a flush
    // after every draw but the last.
    const size_t slab = (streaks + kSlabs - 1) / kSlabs * 2 * (kTrailPoints - 1);
    for (size_t from = 0; from < ends; from += slab) {
        glDrawElements(GL_LINES, static_cast<GLsizei>(std::min(slab, ends - from)), GL_UNSIGNED_INT,
                       s.streakSegments.data() + from);
        if (from + slab < ends)
            glFlush();
    }
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    // The colour the last strip leaves current.
    const GLfloat last[3] = {streakGrey(kTrailPoints - 1), streakGrey(kTrailPoints - 1),
                             streakGrey(kTrailPoints - 1)};
    glColor3fv(last);
}

} // namespace

void drawTrails() {
    const AscMesh& mesh = trailScene.trailMesh;
    // A mesh with no vertices draws nothing.
    if (mesh.vertexCount <= 0)
        return;
    // The slot just before trailWriteIndex is the one the last step wrote. For example, write
    // index 0 gives newest 11, and trailSlot(11, 10) reaches back to slot 1, skipping slot 0,
    // which is the next to be overwritten.
    const int newest = (trailScene.trailWriteIndex + kTrailSlots - 1) % kTrailSlots;
    if (trailScene.trailsInOneDraw)
        drawStreakSegments(mesh, newest);
    else
        drawStreakStrips(mesh, newest);
}

void stepTrailScene() {
    const StepFrame steps = currentStepFrame();
    // Each step gets its own time from stepTime, so the swing follows the steps whether a frame
    // covers several of them or none.
    for (int64_t k = 0; k < steps.count; ++k)
        stepTrails(stepTime(steps.first + k));
}

void drawTrailScene() {
    const float t = programClock.timerTime;

    beginSceneFrame();
    gluLookAt(0.0, 0.0, -500.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);

    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    // glColor3fv leaves alpha at 1, so this blend is source plus destination: the streaks add onto
    // the frame.
    glBlendFunc(GL_ONE, GL_SRC_ALPHA);
    glLineWidth(1.0f);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);

    drawTrails();

    // The eye looks along +z, so screen x runs against world x: the ring follows the ball.
    drawScreenQuad(trailScene.bandTexture, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    drawScreenQuad(trailScene.ringTexture, 1.0f, 1.0f, -0.8f * std::cos(2.0f * t),
                   0.4f * std::sin(4.0f * t), 0.0f);

    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_BLEND);
}

void releaseTrailScene() {
    TrailScene& s = trailScene;
    freeAscMesh(&s.trailMesh);
    // Slots are nulled so that a later prepareTrailFrames' delete[] on them does nothing.
    for (float*& slot : s.trailFrames) {
        delete[] slot;
        slot = nullptr;
    }
    // Emptied, so after a new preparation the next drawStreakSegments fails its size test and
    // rebuilds the greys and segments.
    s.streakPoints = {};
    s.streakGreys = {};
    s.streakSegments = {};
    releaseTextures({&s.bandTexture, &s.ringTexture});
}
