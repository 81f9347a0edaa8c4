// A camera flight through keys placed at music times: a cubic Hermite curve through the key
// positions with Kochanek-Bartels weighted tangents, each scaled by the interval on its own
// side of the key. One path per scene, filled once at preparation; rendering thread only.
#pragma once

#include <list>

#include "assets/vec3.h"

struct CameraKey {
    float tension;
    float continuity;
    float bias;
    float time; // music seconds
    Vec3 position;

    CameraKey(float time_, const Vec3& position_, float tension_ = 0.0f, float continuity_ = 0.0f,
              float bias_ = 0.0f)
        : tension(tension_), continuity(continuity_), bias(bias_), time(time_),
          position(position_) {}
};

// Keys in ascending time. The path holds pointers only: the keys belong to the scene and
// must outlive the path.
struct CameraPath {
    std::list<CameraKey*> keys;
};

// Adds key in time order (after any keys of equal time). 0, or -1 without adding when key
// is null.
int addCameraKey(CameraPath& path, CameraKey* key);

// The camera position at music time t. Before the first key: the first key's position;
// after the last: the last key's; an empty path: the origin.
Vec3 evaluateCameraPath(const CameraPath& path, float t);

// Tangents at key between previous and next, into out. 0, or -1 without writing when any
// pointer is null.
int outgoingTangent(const CameraKey* previous, const CameraKey* key, const CameraKey* next,
                    Vec3& out);
int incomingTangent(const CameraKey* previous, const CameraKey* key, const CameraKey* next,
                    Vec3& out);
