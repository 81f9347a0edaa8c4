/*
 * Moves a look-at camera's eye and target one spring step at a time toward keys on their own
 * loops, then loads the resulting view. setUpBeatCamera or setSpringCameraKeys must run before any
 * step, because stepping indexes the key arrays. Each step runs onFrame first, which for the beat
 * cameras may advance the key indices. It then springs eye and target between their current and
 * next key. updateSpringCamera repeats this once per owed step inside beginBeatStep/endBeatStep,
 * then places the view.
 */
#include "assets/spring_camera.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "assets/shared_drawing.h"
#include "audio/music.h"

namespace {

constexpr float kBeatFrequency = 120.0f;      // Hz, the bass bin the keys move on
constexpr float kMinimumDistance = 0.000001f; // keeps a point on its key from dividing by 0

} // namespace

// Worked example: a = 0.01, k0 at the origin, p = (1,0,0), k1 = (2,0,0), stiffness 2, pull 1, rest
// 4. This gives length 1, s = 0.02, force = 0.02 + 6 = 6.02 and k = 0.0602, so out = (1.0602,0,0).
void springStep(float a, Vec3& out, const Vec3& p, const Vec3& k0, const Vec3& k1, float stiffness,
                float pull, float restDistance) {
    const Vec3 d = p - k0;
    float length = std::sqrt(d.lengthSquared());
    // A p exactly on k0 gives d = 0, so it never moves; the clamp only keeps the divisions finite.
    if (length < kMinimumDistance) {
        length = kMinimumDistance;
    }
    const Vec3 e = k1 - k0;
    const float s = (a * e).dot(d);
    const float force = pull * s / length + stiffness * (restDistance - length);
    const float k = a * force / length;
    out = p + k * d;
}

void stepCameraOnBeat(SpringCamera& camera) {
    if (spectrumAbove(musicState.streamHandle, kBeatFrequency, kBeatThreshold)) {
        // Both tests in one step read the same shared spectrum, so the eye and the target advance
        // together.
        camera.eyeIndex = (camera.eyeIndex + 1) % camera.eyeKeyCount;
    }
    if (spectrumAbove(musicState.streamHandle, kBeatFrequency, kBeatThreshold)) {
        camera.targetIndex = (camera.targetIndex + 1) % camera.targetKeyCount;
    }
}

void setSpringCameraKeys(SpringCamera& camera, std::span<const Vec3> eyeKeys,
                         std::span<const Vec3> targetKeys) {
    // Only the pointers are kept, so the caller's arrays must outlive the camera's use.
    camera.eyeKeys = eyeKeys.data();
    camera.targetKeys = targetKeys.data();
    camera.eyeKeyCount = static_cast<int32_t>(eyeKeys.size());
    camera.targetKeyCount = static_cast<int32_t>(targetKeys.size());
    camera.eye = {0.0f, 0.0f, 0.0f};
    camera.eyeIndex = 0;
    camera.target = {0.0f, 0.0f, 0.0f};
    camera.targetIndex = 0;
}

void setUpBeatCamera(SpringCamera& camera, std::span<const Vec3> eyeKeys,
                     std::span<const Vec3> targetKeys) {
    camera.up = {0.0f, 0.0f, 1.0f};
    camera.eyeSpring = {2.0f, 1.0f, 4.0f};
    camera.targetSpring = {1.5f, 1.0f, 4.0f};
    camera.onFrame = stepCameraOnBeat;
    setSpringCameraKeys(camera, eyeKeys, targetKeys);
}

void stepSpringCamera(SpringCamera& camera) {
    if (camera.onFrame != nullptr) {
        camera.onFrame(camera);
    }
    const SpringSettings& es = camera.eyeSpring;
    // With a single key, the current and next keys are the same point, so e is zero and only the
    // stiffness term acts.
    springStep(kSpringStepFactor, camera.eye, camera.eye, camera.eyeKeys[camera.eyeIndex],
               camera.eyeKeys[(camera.eyeIndex + 1) % camera.eyeKeyCount], es.stiffness, es.pull,
               es.restDistance);
    const SpringSettings& ts = camera.targetSpring;
    springStep(kSpringStepFactor, camera.target, camera.target,
               camera.targetKeys[camera.targetIndex],
               camera.targetKeys[(camera.targetIndex + 1) % camera.targetKeyCount], ts.stiffness,
               ts.pull, ts.restDistance);
}

void updateSpringCameraSteps(SpringCamera& camera, const StepFrame& steps) {
    for (int64_t i = 0; i < steps.count; ++i) {
        beginBeatStep(steps.first + i);
        stepSpringCamera(camera);
        endBeatStep();
    }
}

void updateSpringCamera(SpringCamera& camera, const StepFrame& steps) {
    updateSpringCameraSteps(camera, steps);
    placeSpringCamera(camera);
}

void placeSpringCamera(const SpringCamera& camera) {
    glLoadIdentity();
    gluLookAt(camera.eye.x, camera.eye.y, camera.eye.z, camera.target.x, camera.target.y,
              camera.target.z, camera.up.x, camera.up.y, camera.up.z);
}
