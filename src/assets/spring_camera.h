// A look-at camera whose eye and target are each pulled, once per step of the step clock,
// toward a key of their own closed loop of key points; the keys move on whenever the
// music's bass is loud. One record per scene, program-wide; rendering thread only.
#pragma once

#include <cstdint>
#include <span>

#include "assets/vec3.h"
#include "platform/step_clock.h"

struct SpringSettings {
    float stiffness;    // pull toward the rest distance from the key
    float pull;         // push along the way to the next key
    float restDistance; // distance from the key where the spring is at rest
};

struct SpringCamera {
    Vec3 up;                                         // up vector of the look-at view
    SpringSettings eyeSpring;                        // spring of the eye
    SpringSettings targetSpring;                     // spring of the target
    const Vec3* eyeKeys = nullptr;                   // the eye's loop of keys
    const Vec3* targetKeys = nullptr;                // the target's loop of keys
    int32_t eyeKeyCount = 1;                         // at least 1
    int32_t targetKeyCount = 1;                      // at least 1
    void (*onFrame)(SpringCamera& camera) = nullptr; // run first in every step
    Vec3 eye;                                        // current eye position, starts at the origin
    int32_t eyeIndex = 0;                            // the eye's current key
    Vec3 target;             // current target position, starts at the origin
    int32_t targetIndex = 0; // the target's current key
};

// The step factor both cameras use.
constexpr float kSpringStepFactor = 0.01f;

// Gives the camera its two loops of keys (each at least one key, kept by the caller) and
// starts eye and target at the origin on their first keys.
void setSpringCameraKeys(SpringCamera& camera, std::span<const Vec3> eyeKeys,
                         std::span<const Vec3> targetKeys);

// Makes the camera one of the show's two beat cameras: z up, eye spring (2, 1, 4), target
// spring (1.5, 1, 4), keys moved on by stepCameraOnBeat, then setSpringCameraKeys.
void setUpBeatCamera(SpringCamera& camera, std::span<const Vec3> eyeKeys,
                     std::span<const Vec3> targetKeys);

// One step: runs onFrame, then pulls eye and target toward their keys.
void stepSpringCamera(SpringCamera& camera);

// The frame's update: stepSpringCamera for each of the steps (those the step clock owes),
// each hearing its own step's beat, then loads the look-at view into the current matrix
// (glLoadIdentity, gluLookAt).
void updateSpringCamera(SpringCamera& camera, const StepFrame& steps);

// The steps alone, each hearing its own step's beat.
void updateSpringCameraSteps(SpringCamera& camera, const StepFrame& steps);

// Loads the camera's look-at view into the current matrix, moving nothing.
void placeSpringCamera(const SpringCamera& camera);

// onFrame of both cameras: each of the eye and the target moves on to its next key (wrapping)
// on every step whose 120 Hz beat test is true; both tests hear the same spectrum.
void stepCameraOnBeat(SpringCamera& camera);

// One spring step, single precision: moves p along the line from key k0, toward restDistance
// from it and outward in proportion to how far p lies on the side of the next key k1.
// out may be p itself.
void springStep(float a, Vec3& out, const Vec3& p, const Vec3& k0, const Vec3& k1, float stiffness,
                float pull, float restDistance);
