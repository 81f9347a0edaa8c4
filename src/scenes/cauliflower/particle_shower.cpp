#include "scenes/cauliflower/particle_shower.h"

#include <GL/gl.h>

#include <cmath>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/show_random.h"

namespace {

constexpr float kFloorY = -300.0f;    // below it a particle respawns
constexpr float kGravity = 0.5f;      // velocity lost per step, times dt
constexpr float kSpriteSize = 8.0f;   // sprite half-width and height
constexpr float kFadeStartY = -45.0f; // sprites fade out below this height

// A unit vector along v; the zero vector for a zero v.
Vec3 unitOrZero(const Vec3& v) {
    const float lengthSquared = v.lengthSquared();
    if (lengthSquared == 0.0f) {
        return Vec3();
    }
    return (1.0f / std::sqrt(lengthSquared)) * v;
}

// Scratch of the deflection pass: the live particles' x and y, packed for the quick reject.
// Kept between steps so a frame allocates nothing.
struct DeflectionScratch {
    std::vector<float> x;
    std::vector<float> y;
};
DeflectionScratch deflection;

// Deflects one particle off one face when its last move crossed the triangle; draws three
// random numbers only on a hit. True on a hit.
inline bool deflect(Particle& p, const DeflectorFace& f) {
    const Vec3 d = p.position - p.previousPosition;
    const float den = d.dot(f.normal);
    if (den == 0.0f) {
        return false; // moving parallel to the plane (or a degenerate face)
    }
    const float s = -(p.previousPosition.dot(f.normal) + f.planeOffset) / den;
    if (!(s >= 0.0f && s < 1.0f)) {
        return false;
    }
    const Vec3 hit = p.previousPosition + s * d;
    for (int l = 0; l < 3; ++l) {
        if ((f.corners[l] - hit).dot(f.edgeNormals[l]) < 0.0f) {
            return false;
        }
    }

    // Mirror the unit direction of travel in the face plane and spend the rest of the step
    // along it.
    const Vec3 m = (-1.0f / std::sqrt(d.lengthSquared())) * d;
    const Vec3 r = (-2.0f * std::fabs(m.dot(f.normal))) * f.normal - m;
    p.position = hit + (1.0f - s) * r;

    Vec3 v;
    v.x = p.speedFactor * (0.2f * particleRandomUnit() + 0.4f * r.x);
    v.y = p.speedFactor * (0.2f * particleRandomUnit() + 0.4f * r.y);
    v.z = p.speedFactor * (0.2f * particleRandomUnit() + 0.4f * r.z);
    if (v.dot(f.normal) > 0.0f) {
        v = Vec3(-v.x, -v.y, -v.z);
    }
    p.velocity = v;
    p.previousPosition = hit;
    return true;
}

} // namespace

float particleRandomUnit() {
    return static_cast<float>(showRand() % 51097) * 0.00001957062f;
}

bool initParticleSystem(ParticleSystem& system, int32_t capacity) {
    freeParticleSystem(system);
    system.particles = capacity > 0 ? new (std::nothrow) Particle[capacity] : nullptr;
    system.capacity = system.particles != nullptr ? capacity : 0;
    return system.particles != nullptr;
}

void freeParticleSystem(ParticleSystem& system) {
    delete[] system.particles;
    system.particles = nullptr;
    system.capacity = 0;
    system.first = 0;
    system.end = 0;
}

std::vector<DeflectorFace> buildDeflectorFaces(const AscMesh& mesh) {
    std::vector<DeflectorFace> faces;
    if (mesh.faceCount <= 0 || mesh.faces == nullptr || mesh.vertices == nullptr) {
        return faces;
    }
    faces.reserve(static_cast<size_t>(mesh.faceCount));
    for (int32_t i = 0; i < mesh.faceCount; ++i) {
        const AscFace& source = mesh.faces[i];
        DeflectorFace f;
        const int32_t index[3] = {source.a, source.b, source.c};
        for (int l = 0; l < 3; ++l) {
            const AscVertex& v = mesh.vertices[index[l]];
            f.corners[l] = Vec3(v.x, v.y, v.z);
        }
        const Vec3& v0 = f.corners[0];
        const Vec3& v1 = f.corners[1];
        const Vec3& v2 = f.corners[2];

        // A degenerate face keeps a zero normal, so every segment counts as parallel to it.
        f.normal = unitOrZero((v1 - v0).cross(v2 - v0));
        if (f.normal.y > 0.0f) {
            f.normal = Vec3(-f.normal.x, -f.normal.y, -f.normal.z);
        }
        f.planeOffset = -f.normal.dot(v0);

        f.minX = 555555.0f;
        f.minY = 555555.0f;
        f.maxX = -555555.0f;
        f.maxY = -555555.0f;
        for (const Vec3& c : f.corners) {
            f.minX = std::fmin(f.minX, c.x);
            f.maxX = std::fmax(f.maxX, c.x);
            f.minY = std::fmin(f.minY, c.y);
            f.maxY = std::fmax(f.maxY, c.y);
        }

        for (int l = 0; l < 3; ++l) {
            const Vec3 edge = unitOrZero(f.corners[l] - f.corners[(l + 1) % 3]);
            f.edgeNormals[l] = f.normal.cross(edge);
        }
        faces.push_back(f);
    }
    return faces;
}

void emitParticles(int32_t count, ParticleSystem& system, float x0, float y0, float z0,
                   float spread, float speed, float speedFactor) {
    if (system.particles == nullptr || system.capacity <= 0) {
        return;
    }
    // Never more than there is room for: slots past end would otherwise wrap onto live
    // particles while end ran past the array.
    const int32_t room = system.capacity - system.end;
    const int32_t spawned = count < room ? (count > 0 ? count : 0) : room;
    for (int32_t i = 0; i < spawned; ++i) {
        Particle& p = system.particles[system.end + i];
        p.position.x = x0 + particleRandomUnit() * spread;
        p.position.y = y0;
        p.position.z = z0 + particleRandomUnit() * spread;
        p.velocity.x = (particleRandomUnit() - 0.6f) * speed;
        p.velocity.y = 0.0f;
        p.velocity.z = (particleRandomUnit() - 0.6f) * speed;
        p.spawnPosition = p.position;
        p.previousPosition = p.position;
        p.spawnVelocity = p.velocity;
        p.speedFactor = speedFactor;
    }
    system.end += spawned;
}

void stepParticles(float dt, ParticleSystem& system, bool collide,
                   std::span<const DeflectorFace> faces) {
    Particle* const live = system.particles;
    const int32_t first = system.first;
    const int32_t end = system.end;

    for (int32_t i = first; i < end; ++i) {
        Particle& p = live[i];
        p.previousPosition = p.position;
        p.position = p.position + p.velocity;
        p.velocity.y -= dt * kGravity;
        if (p.position.y < kFloorY || std::isnan(p.position.y)) {
            p.position = p.spawnPosition;
            p.velocity.x = p.spawnVelocity.x + (particleRandomUnit() - 0.5f);
            p.velocity.y = p.spawnVelocity.y + (particleRandomUnit() - 0.5f);
            p.velocity.z = p.spawnVelocity.z + (particleRandomUnit() - 0.5f);
            p.previousPosition = p.position;
        }
    }

    if (!collide || end <= first) {
        return;
    }
    // Faces outer, particles inner: a particle deflected by one face meets the later faces
    // with its new segment, and the random draws come in this order. The quick reject reads
    // only x and y, so it scans a packed copy of them instead of the whole particles.
    const size_t count = static_cast<size_t>(end - first);
    deflection.x.resize(count);
    deflection.y.resize(count);
    float* const xs = deflection.x.data();
    float* const ys = deflection.y.data();
    for (size_t k = 0; k < count; ++k) {
        xs[k] = live[first + k].position.x;
        ys[k] = live[first + k].position.y;
    }
    for (const DeflectorFace& f : faces) {
        auto test = [&](size_t k) {
            Particle& p = live[first + static_cast<int32_t>(k)];
            if (deflect(p, f)) {
                xs[k] = p.position.x;
                ys[k] = p.position.y;
            }
        };
        size_t k = 0;
#if defined(__SSE2__)
        // Four particles per compare, branching only on the few inside the extent.
        const __m128 minX = _mm_set1_ps(f.minX);
        const __m128 maxX = _mm_set1_ps(f.maxX);
        const __m128 minY = _mm_set1_ps(f.minY);
        const __m128 maxY = _mm_set1_ps(f.maxY);
        for (; k + 4 <= count; k += 4) {
            const __m128 x = _mm_loadu_ps(xs + k);
            const __m128 y = _mm_loadu_ps(ys + k);
            const __m128 inside =
                _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(minY, y), _mm_cmplt_ps(y, maxY)),
                           _mm_and_ps(_mm_cmplt_ps(minX, x), _mm_cmplt_ps(x, maxX)));
            for (int mask = _mm_movemask_ps(inside); mask != 0; mask &= mask - 1) {
                test(k + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask))));
            }
        }
#endif
        for (; k < count; ++k) {
            const float x = xs[k];
            const float y = ys[k];
            // All four compared at once: a chain of branches mispredicts on every face.
            if ((f.minY < y) & (y < f.maxY) & (f.minX < x) & (x < f.maxX)) {
                test(k);
            }
        }
    }
}

uint8_t particleAlpha(float y) {
    if (y >= kFadeStartY) {
        return 255;
    }
    if (!(y > -1.0e9f)) {
        return 0; // far outside the show's range (or not a number): no integer to take
    }
    return static_cast<uint8_t>(static_cast<int32_t>(556.0f + y) & 0xFF);
}

bool particlesFromArrays = true;

namespace {

// One sprite corner in the GL_T2F_C4UB_V3F layout.
struct SpriteCorner {
    GLfloat s, t;
    GLubyte rgba[4];
    GLfloat x, y, z;
};
static_assert(sizeof(SpriteCorner) == 24);

std::vector<SpriteCorner> spriteCorners; // refilled per draw

} // namespace

void drawParticles(const ParticleSystem& system, const float modelview[16]) {
    const Vec3 r(modelview[0], modelview[4], modelview[8]);
    const Vec3 u(modelview[1], modelview[5], modelview[9]);
    if (particlesFromArrays) {
        const int32_t count = system.end > system.first ? system.end - system.first : 0;
        spriteCorners.resize(static_cast<size_t>(count) * 3);
        SpriteCorner* c = spriteCorners.data();
        GLubyte alpha = 255;
        for (int32_t i = system.first; i < system.end; ++i, c += 3) {
            const Vec3& p = system.particles[i].position;
            alpha = particleAlpha(p.y);
            c[0] = {0.5f,
                    1.0f,
                    {255, 255, 255, alpha},
                    p.x + kSpriteSize * u.x,
                    p.y + kSpriteSize * u.y,
                    p.z + kSpriteSize * u.z};
            c[1] = {1.0f,
                    0.0f,
                    {255, 255, 255, alpha},
                    p.x + kSpriteSize * r.x,
                    p.y + kSpriteSize * r.y - kSpriteSize * u.y,
                    p.z + kSpriteSize * r.z};
            c[2] = {0.0f,
                    0.0f,
                    {255, 255, 255, alpha},
                    p.x - kSpriteSize * r.x,
                    p.y - kSpriteSize * r.y - kSpriteSize * u.y,
                    p.z - kSpriteSize * r.z};
        }
        if (count > 0) {
            glInterleavedArrays(GL_T2F_C4UB_V3F, 0, spriteCorners.data());
            glDrawArrays(GL_TRIANGLES, 0, count * 3);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glDisableClientState(GL_COLOR_ARRAY);
            glDisableClientState(GL_VERTEX_ARRAY);
            // As the last corner of the immediate form leaves them.
            glColor4ub(255, 255, 255, alpha);
            glTexCoord2f(0.0f, 0.0f);
        }
        return;
    }
    glBegin(GL_TRIANGLES);
    for (int32_t i = system.first; i < system.end; ++i) {
        const Vec3& p = system.particles[i].position;
        glColor4ub(255, 255, 255, particleAlpha(p.y));
        glTexCoord2f(0.5f, 1.0f);
        glVertex3f(p.x + kSpriteSize * u.x, p.y + kSpriteSize * u.y, p.z + kSpriteSize * u.z);
        // The lower corners drop along world y only, by the up vector's y.
        glTexCoord2f(1.0f, 0.0f);
        glVertex3f(p.x + kSpriteSize * r.x, p.y + kSpriteSize * r.y - kSpriteSize * u.y,
                   p.z + kSpriteSize * r.z);
        glTexCoord2f(0.0f, 0.0f);
        glVertex3f(p.x - kSpriteSize * r.x, p.y - kSpriteSize * r.y - kSpriteSize * u.y,
                   p.z - kSpriteSize * r.z);
    }
    glEnd();
}
