#include "scenes/cauliflower/particle_shower.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "assets/shared_drawing.h"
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
bool spritesFromBakedLevels = true;

namespace {

// One sprite corner in the GL_T2F_C4UB_V3F layout.
struct SpriteCorner {
    GLfloat s, t;
    GLubyte rgba[4];
    GLfloat x, y, z;
};
static_assert(sizeof(SpriteCorner) == 24);

std::vector<SpriteCorner> spriteCorners; // refilled per draw

// A sprite's three corners, as the exact form and the baked form both send them.
void fillSprite(SpriteCorner c[3], const Vec3& p, const Vec3& r, const Vec3& u, GLubyte alpha) {
    c[0] = {0.5f,
            1.0f,
            {255, 255, 255, alpha},
            p.x + kSpriteSize * u.x,
            p.y + kSpriteSize * u.y,
            p.z + kSpriteSize * u.z};
    // The lower corners drop along world y only, by the up vector's y.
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

// Bilinear sample of one channel at (u, v) with the repeat wrap, texel centres at half
// texels: what the GL's linear filter reads from one level.
float bilinear(const TextureLevel& level, float u, float v, int channel) {
    const int n = level.width;
    const float x = u * n - 0.5f, y = v * n - 0.5f;
    const float fx = std::floor(x), fy = std::floor(y);
    const float a = x - fx, b = y - fy;
    const int x0 = ((static_cast<int>(fx) % n) + n) % n, y0 = ((static_cast<int>(fy) % n) + n) % n;
    const int x1 = (x0 + 1) % n, y1 = (y0 + 1) % n;
    const auto at = [&](int tx, int ty) {
        return static_cast<float>(level.rgba[(static_cast<size_t>(ty) * n + tx) * 4 + channel]);
    };
    return (1 - b) * ((1 - a) * at(x0, y0) + a * at(x1, y0)) +
           b * ((1 - a) * at(x0, y1) + a * at(x1, y1));
}

// The level of detail the GL's mipmap filter sees on the sprite triangle with window
// positions w (pixels) and the three corners' texture coordinates: log2 of the longest step
// of u or v per pixel along x or y, in texels of a size-texel level 0 (Mesa's software
// renderer takes that approximation of the footprint; the exact length drifts from it where
// the target's pixels are not square). false: the triangle covers no area.
bool spriteLod(const float w[3][2], float size, float* lod) {
    constexpr float kU[3] = {0.5f, 1.0f, 0.0f}, kV[3] = {1.0f, 0.0f, 0.0f};
    const float x1 = w[1][0] - w[0][0], x2 = w[2][0] - w[0][0];
    const float y1 = w[1][1] - w[0][1], y2 = w[2][1] - w[0][1];
    const float det = x1 * y2 - x2 * y1;
    if (det == 0.0f)
        return false;
    const float u1 = kU[1] - kU[0], u2 = kU[2] - kU[0], v1 = kV[1] - kV[0], v2 = kV[2] - kV[0];
    // (du, dv) = J (dx, dy), J = [u1 u2; v1 v2] [x1 x2; y1 y2]^-1
    const float dudx = (u1 * y2 - u2 * y1) / det, dudy = (u2 * x1 - u1 * x2) / det;
    const float dvdx = (v1 * y2 - v2 * y1) / det, dvdy = (v2 * x1 - v1 * x2) / det;
    const float rho = size * std::max(std::max(std::fabs(dudx), std::fabs(dvdx)),
                                      std::max(std::fabs(dudy), std::fabs(dvdy)));
    *lod = std::log2(rho);
    return true;
}

} // namespace

SpriteLevels buildSpriteLevels(std::span<const TextureLevel> levels) {
    SpriteLevels built;
    if (levels.empty())
        return built;
    const int size = levels[0].width;
    if (size <= 0 || size > 128 || (size & (size - 1)) != 0)
        return built;
    for (size_t level = 0, n = static_cast<size_t>(size); level < levels.size(); ++level, n /= 2)
        if (n == 0 || levels[level].width != static_cast<int>(n) ||
            levels[level].height != static_cast<int>(n) || levels[level].rgba.size() != n * n * 4)
            return built;
    if (levels.back().width != 1)
        return built;
    built.size = size;

    const int last = static_cast<int>(levels.size()) - 1;
    const int steps = last * kSpriteLodSteps;
    built.textures.resize(static_cast<size_t>(steps) + 1);
    glGenTextures(static_cast<GLsizei>(built.textures.size()), built.textures.data());
    std::vector<uint8_t> baked;
    std::vector<float> finer, coarser; // the two levels' bilinear samples on the baked grid
    for (int level = 0; level <= last; ++level) {
        // Eight times the finer level's resolution, at most level 0's: one bilinear sample of
        // the blend then stays within a level or so of the blend of the two levels' samples
        // (at twice, the kinks of the coarser level's filter show).
        const int n = std::min(size, 8 * levels[level].width);
        const size_t values = static_cast<size_t>(n) * n * 4;
        finer.resize(values);
        coarser.assign(values, 0.0f);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                for (int c = 0; c < 4; ++c) {
                    const float u = (x + 0.5f) / n, v = (y + 0.5f) / n;
                    const size_t at = (static_cast<size_t>(y) * n + x) * 4 + c;
                    finer[at] = bilinear(levels[level], u, v, c);
                    if (level < last)
                        coarser[at] = bilinear(levels[level + 1], u, v, c);
                }
        baked.resize(values);
        const int stepsHere = level < last ? kSpriteLodSteps : 1;
        for (int step = 0; step < stepsHere; ++step) {
            const float f = static_cast<float>(step) / kSpriteLodSteps;
            for (size_t i = 0; i < values; ++i)
                baked[i] = static_cast<uint8_t>(
                    std::min(255.0f, (1 - f) * finer[i] + f * coarser[i] + 0.5f));
            glBindTexture(GL_TEXTURE_2D,
                          built.textures[static_cast<size_t>(level * kSpriteLodSteps + step)]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, n, n, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         baked.data());
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return built;
}

void releaseSpriteLevels(SpriteLevels& levels) {
    if (!levels.textures.empty())
        glDeleteTextures(static_cast<GLsizei>(levels.textures.size()), levels.textures.data());
    levels.textures.clear();
    levels.size = 0;
}

namespace {

std::vector<int32_t> spriteBucket; // per live particle: baked texture index, -1 not drawn
std::vector<int32_t> bucketStart;  // first corner of each texture's run

// The sprites sorted by the baked texture their triangle's level of detail picks, one run
// per texture; sprites wholly outside one side of the view are left out.
void drawBakedSprites(const ParticleSystem& system, const float m[16], const Vec3& r, const Vec3& u,
                      const SpriteLevels& levels) {
    float p[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int32_t count = system.end - system.first;
    const int buckets = static_cast<int>(levels.textures.size());
    spriteBucket.assign(static_cast<size_t>(count), -1);
    bucketStart.assign(static_cast<size_t>(buckets) + 1, 0);
    // Clip = P M (position + corner offset): the matrices' product once, each corner's offset
    // through it once, then one transform per sprite.
    float c[16];
    multiplyMatrices(p, m, c);
    SpriteCorner sprite[3];
    fillSprite(sprite, Vec3(), r, u, 255);
    float offset[3][4];
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 4; ++j)
            offset[k][j] = c[j] * sprite[k].x + c[4 + j] * sprite[k].y + c[8 + j] * sprite[k].z;
    for (int32_t i = 0; i < count; ++i) {
        const Vec3& pos = system.particles[system.first + i].position;
        float centre[4];
        for (int j = 0; j < 4; ++j)
            centre[j] = c[j] * pos.x + c[4 + j] * pos.y + c[8 + j] * pos.z + c[12 + j];
        float clip[3][4];
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 4; ++j)
                clip[k][j] = centre[j] + offset[k][j];
        bool outside = false;
        for (int axis = 0; axis < 3 && !outside; ++axis) {
            bool below = true, above = true;
            for (int k = 0; k < 3; ++k) {
                below &= clip[k][axis] < -clip[k][3];
                above &= clip[k][axis] > clip[k][3];
            }
            outside = below || above;
        }
        if (outside)
            continue;
        int bucket = 0; // a sprite reaching behind the eye: level 0, as when magnified
        if (clip[0][3] > 0 && clip[1][3] > 0 && clip[2][3] > 0) {
            float window[3][2];
            for (int k = 0; k < 3; ++k) {
                window[k][0] = (clip[k][0] / clip[k][3]) * 0.5f * viewport[2];
                window[k][1] = (clip[k][1] / clip[k][3]) * 0.5f * viewport[3];
            }
            float lod = 0;
            if (!spriteLod(window, static_cast<float>(levels.size), &lod))
                continue; // no area, nothing drawn
            bucket = static_cast<int>(std::lround(lod * kSpriteLodSteps));
            bucket = std::clamp(bucket, 0, buckets - 1);
        }
        spriteBucket[static_cast<size_t>(i)] = bucket;
        ++bucketStart[static_cast<size_t>(bucket) + 1];
    }
    for (int b = 0; b < buckets; ++b)
        bucketStart[static_cast<size_t>(b) + 1] += bucketStart[static_cast<size_t>(b)];
    const int32_t drawn = bucketStart[static_cast<size_t>(buckets)];
    spriteCorners.resize(static_cast<size_t>(drawn) * 3);
    std::vector<int32_t> next(bucketStart.begin(), bucketStart.end() - 1);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t bucket = spriteBucket[static_cast<size_t>(i)];
        if (bucket < 0)
            continue;
        const Vec3& pos = system.particles[system.first + i].position;
        fillSprite(&spriteCorners[static_cast<size_t>(next[static_cast<size_t>(bucket)]++) * 3],
                   pos, r, u, particleAlpha(pos.y));
    }
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    if (drawn > 0) {
        glInterleavedArrays(GL_T2F_C4UB_V3F, 0, spriteCorners.data());
        for (int b = 0; b < buckets; ++b) {
            const int32_t first = bucketStart[static_cast<size_t>(b)];
            const int32_t run = bucketStart[static_cast<size_t>(b) + 1] - first;
            if (run == 0)
                continue;
            glBindTexture(GL_TEXTURE_2D, levels.textures[static_cast<size_t>(b)]);
            glDrawArrays(GL_TRIANGLES, first * 3, run * 3);
        }
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

} // namespace

void drawParticles(const ParticleSystem& system, const float modelview[16],
                   const SpriteLevels* levels) {
    const Vec3 r(modelview[0], modelview[4], modelview[8]);
    const Vec3 u(modelview[1], modelview[5], modelview[9]);
    const int32_t count = system.end > system.first ? system.end - system.first : 0;
    if (spritesFromBakedLevels && levels && !levels->textures.empty() && count > 0) {
        drawBakedSprites(system, modelview, r, u, *levels);
        // As the last corner of the exact form leaves them.
        glColor4ub(255, 255, 255, particleAlpha(system.particles[system.end - 1].position.y));
        glTexCoord2f(0.0f, 0.0f);
        return;
    }
    if (particlesFromArrays) {
        spriteCorners.resize(static_cast<size_t>(count) * 3);
        SpriteCorner* c = spriteCorners.data();
        GLubyte alpha = 255;
        for (int32_t i = system.first; i < system.end; ++i, c += 3) {
            alpha = particleAlpha(system.particles[i].position.y);
            fillSprite(c, system.particles[i].position, r, u, alpha);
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
