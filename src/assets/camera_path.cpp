#include "assets/camera_path.h"

#include <iterator>

namespace {

// 2 x interval / span; a zero span (keys sharing a time) gives 0 instead of a NaN.
float timeScale(float interval, float span) {
    if (span == 0.0f) {
        return 0.0f;
    }
    return 2.0f * interval / span;
}

} // namespace

int outgoingTangent(const CameraKey* previous, const CameraKey* key, const CameraKey* next,
                    Vec3& out) {
    if (previous == nullptr || key == nullptr || next == nullptr) {
        return -1;
    }
    const Vec3 d1 = key->position - previous->position;
    const Vec3 d2 = next->position - key->position;
    const float t = key->tension, c = key->continuity, b = key->bias;
    const float w1 = 0.5f * (1.0f - t) * (1.0f + c) * (1.0f + b);
    const float w2 = 0.5f * (1.0f - t) * (1.0f - c) * (1.0f - b);
    // Scaled by the interval before the key.
    const float scale = timeScale(key->time - previous->time, next->time - previous->time);
    out = scale * (w1 * d1 + w2 * d2);
    return 0;
}

int incomingTangent(const CameraKey* previous, const CameraKey* key, const CameraKey* next,
                    Vec3& out) {
    if (previous == nullptr || key == nullptr || next == nullptr) {
        return -1;
    }
    const Vec3 d1 = key->position - previous->position;
    const Vec3 d2 = next->position - key->position;
    const float t = key->tension, c = key->continuity, b = key->bias;
    const float w1 = 0.5f * (1.0f - t) * (1.0f - c) * (1.0f + b);
    const float w2 = 0.5f * (1.0f - t) * (1.0f + c) * (1.0f - b);
    // Scaled by the interval after the key.
    const float scale = timeScale(next->time - key->time, next->time - previous->time);
    out = scale * (w1 * d1 + w2 * d2);
    return 0;
}

int addCameraKey(CameraPath& path, CameraKey* key) {
    if (key == nullptr) {
        return -1;
    }
    std::list<CameraKey*>& keys = path.keys;
    if (keys.empty() || keys.back()->time < key->time) {
        keys.push_back(key);
    } else if (keys.front()->time > key->time) {
        keys.push_front(key);
    } else {
        // Between existing keys: before the first later key, so equal times keep the order
        // they were added in.
        auto at = keys.begin();
        while (at != keys.end() && (*at)->time <= key->time) {
            ++at;
        }
        keys.insert(at, key);
    }
    return 0;
}

Vec3 evaluateCameraPath(const CameraPath& path, float t) {
    const std::list<CameraKey*>& keys = path.keys;
    if (keys.empty()) {
        return Vec3();
    }
    if (keys.size() == 1) {
        return keys.front()->position;
    }
    if (t < keys.front()->time) {
        t = keys.front()->time;
    }
    if (t > keys.back()->time) {
        return keys.back()->position;
    }

    // Walk from the second key while t is after it; K0 is the key before where it stops.
    auto k1 = std::next(keys.begin());
    while (t > (*k1)->time) {
        ++k1;
    }
    auto k0 = std::prev(k1);
    const CameraKey* key0 = *k0;
    const CameraKey* key1 = *k1;
    const CameraKey* before = k0 == keys.begin() ? key0 : *std::prev(k0);
    const CameraKey* after = std::next(k1) == keys.end() ? key1 : *std::next(k1);

    const float span = key1->time - key0->time;
    if (span == 0.0f) {
        // Two keys at one time: the walk only stops on the later one when t is that time.
        return key1->position;
    }
    const float s = (t - key0->time) / span;
    const float s2 = s * s;
    const float s3 = s2 * s;
    const float h1 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    const float h2 = 3.0f * s2 - 2.0f * s3;
    const float h3 = s3 - 2.0f * s2 + s;
    const float h4 = s3 - s2;

    Vec3 tangentOut;
    Vec3 tangentIn;
    outgoingTangent(before, key0, key1, tangentOut);
    incomingTangent(key0, key1, after, tangentIn);
    return h1 * key0->position + h3 * tangentOut + h2 * key1->position + h4 * tangentIn;
}
