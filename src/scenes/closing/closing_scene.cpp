#include "scenes/closing/closing_scene.h"

#include "assets/bitmap_texture.h"
#include "assets/shared_drawing.h"
#include "audio/music.h"
#include "platform/gl_extensions.h"
#include "platform/hires_timer.h"

#include <cmath>

ClosingScene closingScene;

namespace {

constexpr float kClosingPictureTime = 213.613f; // music seconds; the picture after it

Vec3 normalised(Vec3 v) {
    v *= 1.0f / std::sqrt(v.lengthSquared());
    return v;
}

// H(t) = a t^3 + b t^2 + c t + d from the coefficients, highest power first.
Vec3 hermiteAt(const Vec3 k[4], float t) {
    return (t * t * t) * k[0] + (t * t) * k[1] + t * k[2] + k[3];
}

Vec3 hermiteSlopeAt(const Vec3 k[4], float t) {
    return (3.0f * t * t) * k[0] + (2.0f * t) * k[1] + k[2];
}

void pushVec(std::vector<float>& out, const Vec3& v) {
    out.push_back(v.x);
    out.push_back(v.y);
    out.push_back(v.z);
}

// Modelview from the camera: the crowns hang from a height that follows a, their seed
// normal pointing down the screen.
void placeClosingObject(float a) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(-1.0f, a + 4.0f, -5.0f);
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
}

// Directional lights, given under the placement.
void setClosingLights(float p) {
    const GLfloat light0[4] = {15.0f * std::sin(16.0f * p), 15.0f * std::sin(10.0f * p + 1.0f),
                               15.0f * std::sin(36.0f * p + 2.0f), 0.0f};
    const GLfloat light1[4] = {15.0f * std::sin(44.0f * p), 15.0f * std::sin(42.0f * p - 1.0f),
                               15.0f * std::sin(33.0f * p + 2.0f), 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, light0);
    glLightfv(GL_LIGHT1, GL_POSITION, light1);
}

// One call for all strips where the driver has it; the same strips, in the same order.
void drawCrownStrips(const RibbonCrown& crown, const std::vector<const GLvoid*>& starts) {
    const size_t strips = crown.stripCounts.size();
    if (glMultiDrawElementsEXTPtr && starts.size() == strips) {
        glMultiDrawElementsEXTPtr(GL_TRIANGLE_STRIP, crown.stripCounts.data(), GL_UNSIGNED_SHORT,
                                  starts.data(), static_cast<GLsizei>(strips));
        return;
    }
    for (size_t i = 0; i < strips; ++i)
        glDrawElements(GL_TRIANGLE_STRIP, crown.stripCounts[i], GL_UNSIGNED_SHORT,
                       crown.strips.data() + crown.stripStarts[i]);
}

void drawRibbonCrowns(float a) {
    const ClosingScene& s = closingScene;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, s.crown.vertices.data());
    glNormalPointer(GL_FLOAT, 0, s.crown.normals.data());
    glTexCoordPointer(2, GL_FLOAT, 0, s.crown.texCoords.data());

    setScenePerspective(50.0, 1.0, 5000.0);
    placeClosingObject(a);
    setClosingLights(a * 0.01f);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);

    glPushAttrib(GL_LIGHTING_BIT);
    glEnable(GL_LIGHTING);
    const GLfloat ambient[4] = {1.0f, 0.5f, 0.5f, 0.5f};
    const GLfloat colour0[4] = {0.8f, 0.2f, 0.1f, 0.5f};
    const GLfloat colour1[4] = {0.5f, 0.1f, 0.0f, 0.5f};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_SPECULAR, colour0);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, colour0);
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT1, GL_SPECULAR, colour1);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, colour1);
    glEnable(GL_LIGHT1);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 100.0f);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);

    glClientActiveTextureARBPtr(GL_TEXTURE0_ARB);
    glActiveTextureARBPtr(GL_TEXTURE0_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, s.crownBaseTexture);

    // Unit 1 adds a sphere map that turns with a.
    glClientActiveTextureARBPtr(GL_TEXTURE1_ARB);
    glActiveTextureARBPtr(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, s.crownSphereMap);
    enableSphereMap();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glRotatef(40.0f * std::cos(3.0f * a + 1.0f) * std::sin(5.0f * a), 1.0f, -1.0f, 0.5f);
    glMatrixMode(GL_MODELVIEW);
    setUnitCombine(GL_ADD);

    drawCrownStrips(s.crown, s.stripPointers);
    glTranslatef(1.5f, 0.0f, 0.0f);
    drawCrownStrips(s.crown, s.stripPointers);
    glTranslatef(-1.5f, -2.0f, 0.0f);
    drawCrownStrips(s.crown, s.stripPointers);

    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_LIGHTING);
    // The attribute save does not keep matrices: leave unit 1's unturned for the scenes a
    // seek back brings, which give it coordinates of their own.
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glActiveTextureARBPtr(GL_TEXTURE0_ARB);
    glClientActiveTextureARBPtr(GL_TEXTURE0_ARB);
    glPopAttrib();
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

constexpr int kGlowRepeats = 15; // each slice adds this many times at alpha 32

// True when every channel of the frame has 8 bits, the case the regrouped sum below is exact
// for (a 16-bit frame rounds each pass into its own steps), and three texture units exist.
bool canRegroupGlow() {
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    if (units < 3)
        return false;
    GLint bits[4] = {};
    glGetIntegerv(GL_RED_BITS, &bits[0]);
    glGetIntegerv(GL_GREEN_BITS, &bits[1]);
    glGetIntegerv(GL_BLUE_BITS, &bits[2]);
    glGetIntegerv(GL_ALPHA_BITS, &bits[3]);
    return bits[0] == 8 && bits[1] == 8 && bits[2] == 8 && bits[3] == 8;
}

// Two frame-sized textures for the frame before and after one glow pass; (re)made when the
// viewport's size changes.
bool ensureGlowCopies(int width, int height) {
    GlowCopies& c = closingScene.glowCopies;
    if (width <= 0 || height <= 0)
        return false;
    if (c.before && c.width == width && c.height == height)
        return true;
    if (!c.before)
        glGenTextures(1, &c.before);
    if (!c.after)
        glGenTextures(1, &c.after);
    for (GLuint texture : {c.before, c.after}) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
    }
    c.width = width;
    c.height = height;
    return glGetError() == GL_NO_ERROR;
}

// One texture unit of the increment passes: texture, the combine operation on PREVIOUS and
// TEXTURE (or PREVIOUS twice), and the scale, for colour and alpha alike.
void setIncrementUnit(GLenum unit, GLuint texture, GLenum operation, GLenum source1, float scale) {
    glActiveTextureARBPtr(unit);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, operation);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, operation);
    const GLenum source0 = operation == GL_REPLACE ? GL_TEXTURE : GL_PREVIOUS;
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, source0);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, source0);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, source1);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, source1);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, scale);
    glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, scale);
}

// Adds 14 (after - before) to the frame, clamped per pass, in three passes of 8, 4 and 2.
void addGlowIncrement(const GLint viewport[4]) {
    const GlowCopies& c = closingScene.glowCopies;
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_TRANSFORM_BIT |
                 GL_CURRENT_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glColor4ub(255, 255, 255, 255);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, viewport[2], 0.0, viewport[3], -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    struct Pass {
        float scale;  // of the difference on unit 1
        bool doubled; // unit 2 doubles it once more
    };
    static constexpr Pass kPasses[3] = {{4.0f, true}, {4.0f, false}, {2.0f, false}};
    for (const Pass& pass : kPasses) {
        setIncrementUnit(GL_TEXTURE0_ARB, c.after, GL_REPLACE, GL_TEXTURE, 1.0f);
        setIncrementUnit(GL_TEXTURE1_ARB, c.before, GL_SUBTRACT, GL_TEXTURE, pass.scale);
        if (pass.doubled)
            setIncrementUnit(GL_TEXTURE2_ARB, c.before, GL_ADD, GL_PREVIOUS, 1.0f);
        const float w = static_cast<float>(viewport[2]);
        const float h = static_cast<float>(viewport[3]);
        glBegin(GL_QUADS);
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& corner : corners) {
            for (GLenum unit : {GL_TEXTURE0_ARB, GL_TEXTURE1_ARB, GL_TEXTURE2_ARB})
                glMultiTexCoord2fARBPtr(unit, corner[0], corner[1]);
            glVertex2f(corner[0] * w, corner[1] * h);
        }
        glEnd();
        for (GLenum unit : {GL_TEXTURE2_ARB, GL_TEXTURE1_ARB, GL_TEXTURE0_ARB}) {
            if (unit == GL_TEXTURE2_ARB && !pass.doubled)
                continue;
            glActiveTextureARBPtr(unit);
            glMatrixMode(GL_TEXTURE);
            glPopMatrix();
            glDisable(GL_TEXTURE_2D);
        }
    }

    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();
}

void copyFrameTo(GLuint texture, const GLint viewport[4]) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, viewport[0], viewport[1], viewport[2], viewport[3]);
}

void drawGlowSlices(float a) {
    const ClosingScene& s = closingScene;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, s.sliceVertices.data());
    glTexCoordPointer(2, GL_FLOAT, 0, s.sliceTexCoords.data());

    placeClosingObject(a);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_FALSE);

    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, s.glowTexture);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4ub(255, 255, 255, 32);

    const auto drawSlices = [&s] {
        glDrawElements(GL_QUADS, static_cast<GLsizei>(s.sliceIndices.size()), GL_UNSIGNED_SHORT,
                       s.sliceIndices.data());
    };
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Every pass adds the same increment to a pixel (depth writes are off and the frame's
    // factor is one), and saturating sums of non-negative terms can be regrouped:
    // min(255, f + 15 v) = min(255, g + 14 (g - f)) with g = min(255, f + v). So one pass
    // is drawn between two copies of the frame and the rest added from the copies, which
    // is far less fill than fourteen more passes of the trilinear slices.
    if (s.glowRegrouped && canRegroupGlow() && ensureGlowCopies(viewport[2], viewport[3])) {
        copyFrameTo(s.glowCopies.before, viewport);
        glBindTexture(GL_TEXTURE_2D, s.glowTexture);
        drawSlices();
        copyFrameTo(s.glowCopies.after, viewport);
        addGlowIncrement(viewport);
        glBindTexture(GL_TEXTURE_2D, s.glowTexture);
    } else {
        for (int pass = 0; pass < kGlowRepeats; ++pass)
            drawSlices();
    }

    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

} // namespace

SeedMesh closingSeedTriangle() {
    SeedMesh seed;
    seed.vertices = {Vec3(-0.7f, -0.5f, 0.0f), Vec3(0.0f, 1.0f, 0.0f), Vec3(0.7f, -0.5f, 0.0f)};
    seed.faces = {{0, 1, 2}};
    return seed;
}

RibbonCrown buildRibbonCrown(const SeedMesh& seed) {
    RibbonCrown crown;
    constexpr size_t kMaxFaces = 65536 / kCrownVerticesPerFace; // 16-bit indices
    size_t faces = 0;
    for (const auto& face : seed.faces) {
        if (faces == kMaxFaces)
            break;
        if (face[0] >= seed.vertices.size() || face[1] >= seed.vertices.size() ||
            face[2] >= seed.vertices.size())
            continue;
        const int base = static_cast<int>(faces++) * kCrownVerticesPerFace;
        const Vec3 v0 = seed.vertices[face[0]];
        const Vec3 v1 = seed.vertices[face[1]];
        const Vec3 v2 = seed.vertices[face[2]];
        const Vec3 n = normalised((v0 - v2).cross(v0 - v1));
        const Vec3 c = 0.333333313f * (v0 + v1 + v2);

        // Each strip is a ribbon across one segment of two neighbouring strands.
        for (int j = 0; j < kCrownStrands; ++j) {
            const int next = (j + 1) % kCrownStrands;
            for (int m = 0; m < kCrownSegments; ++m) {
                crown.stripStarts.push_back(static_cast<int>(crown.strips.size()));
                crown.stripCounts.push_back(kCrownStripLength);
                for (int w = 0; w < kCrownSamples; ++w) {
                    crown.strips.push_back(
                        static_cast<uint16_t>(base + kCrownSamples * (kCrownSegments * j + m) + w));
                    crown.strips.push_back(static_cast<uint16_t>(
                        base + kCrownSamples * (kCrownSegments * next + m) + w));
                }
            }
        }

        for (int j = 0; j < kCrownStrands; ++j)
            for (int m = 0; m < kCrownSegments; ++m)
                for (int w = 0; w < kCrownSamples; ++w) {
                    crown.texCoords.push_back(0.2f * static_cast<float>(w));
                    crown.texCoords.push_back(static_cast<float>(m) * 0.0714285746f);
                }

        for (int j = 0; j < kCrownStrands; ++j) {
            const int e = j / 4;
            const float s = std::fmod(static_cast<float>(j * 3) * 0.083333336f, 1.0f);
            const Vec3 va = e == 0 ? v0 : e == 1 ? v1 : v2;
            const Vec3 vb = e == 0 ? v1 : e == 1 ? v2 : v0;
            Vec3 p = va + s * (vb - va);
            const float amp =
                0.2f * std::sin(-2.0f - std::sin(28.274334f * s * s) * std::sin(18.849556f * s));

            for (int m = 0; m < kCrownSegments; ++m) {
                // One unit along the normal and a fifteenth of the way to the centroid.
                const Vec3 next = p + n + 0.0666666701f * (c - p);
                const Vec3 in[4] = {p, next, n, n};
                Vec3 k[4];
                hermiteCoefficients(k, in);
                for (int w = 0; w < kCrownSamples; ++w) {
                    // The last sample lies past the segment's end, overlapping the next.
                    const float t = 0.2f * static_cast<float>(w + 1);
                    const Vec3 q = hermiteAt(k, t);
                    const Vec3 side = normalised((q - c).cross(p - q));
                    const Vec3 vertex = q + amp * side;
                    pushVec(crown.vertices, vertex);
                    pushVec(crown.normals, normalised(hermiteSlopeAt(k, t).cross(vertex - c)));
                }
                p = next;
            }
        }
    }
    return crown;
}

void buildGlowSlices(ClosingScene& scene) {
    struct Corner {
        float x, y, s, t;
    };
    static constexpr Corner kCorners[4] = {
        {-1.2f, -1.2f, 1.0f, 1.0f},
        {-1.2f, 2.7f, 1.0f, 0.0f},
        {2.7f, 2.7f, 0.0f, 0.0f},
        {2.7f, -1.2f, 0.0f, 1.0f},
    };
    for (int k = 0; k < kGlowSlices; ++k) {
        const float z = 0.5f * static_cast<float>(k);
        for (int i = 0; i < 4; ++i) {
            const int v = 4 * k + i;
            scene.sliceVertices[3 * v + 0] = kCorners[i].x;
            scene.sliceVertices[3 * v + 1] = kCorners[i].y;
            scene.sliceVertices[3 * v + 2] = z;
            scene.sliceTexCoords[2 * v + 0] = kCorners[i].s;
            scene.sliceTexCoords[2 * v + 1] = kCorners[i].t;
            scene.sliceIndices[v] = static_cast<uint16_t>(v);
        }
    }
}

void prepareClosingScene() {
    ClosingScene& s = closingScene;
    s.crownBaseTexture = loadBitmapTexture(143);
    s.crownSphereMap = loadBitmapTexture(123);
    s.glowTexture = loadBitmapTexture(144);
    s.seedTriangle = closingSeedTriangle();
    s.crown = buildRibbonCrown(s.seedTriangle);
    s.stripPointers.clear();
    for (int start : s.crown.stripStarts)
        s.stripPointers.push_back(s.crown.strips.data() + start);
    buildGlowSlices(s);
    s.closingPicture = loadBitmapTexture(202);
}

void drawClosingScene() {
    const float a = 1.0f + std::sin(0.33333334f * programClock.timerTime); // 0 to 2
    glEnable(GL_TEXTURE_2D);
    clearFrame(kShowRed, 0.0f);
    drawRibbonCrowns(a);
    drawGlowSlices(a);
    glDisable(GL_TEXTURE_2D);
    if (musicState.musicTime > kClosingPictureTime)
        drawScreenQuad(closingScene.closingPicture, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f);
}

void releaseClosingScene() {
    GlowCopies& copies = closingScene.glowCopies;
    for (GLuint* texture : {&copies.before, &copies.after})
        if (*texture)
            glDeleteTextures(1, texture);
    copies = GlowCopies{};
    ClosingScene& s = closingScene;
    releaseTextures({&s.crownBaseTexture, &s.crownSphereMap, &s.glowTexture, &s.closingPicture});
    s.crown = RibbonCrown{};
    s.seedTriangle = SeedMesh{};
    std::vector<const GLvoid*>().swap(s.stripPointers);
}
