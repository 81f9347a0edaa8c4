#include "assets/shared_drawing.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "assets/bitmap_texture.h"
#include "audio/music.h"
#include "platform/gl_extensions.h"
#include "platform/step_clock.h"

SharedDrawingState sharedDrawingState;

namespace {

// Where the beat test gets its spectrum.
SpectrumSource spectrumSource = musicSpectrum;

// 1 / 44100 as the single-precision constant the bin formula uses.
constexpr float kInverseOutputRate = 2.2675737e-05f;
constexpr int kBinCount = 512;

// The vertex record is already interleaved and the faces are packed index triples, so the
// mesh is its own vertex array.
static_assert(sizeof(AscFace) == 3 * sizeof(GLuint));

// Second-unit coordinates of the two-unit form, refilled per draw.
std::vector<GLfloat> shiftedTexCoords;

enum class ArrayTexCoords { One, Two };

// A corner's texture coordinates (the second unit's shifted) and normal, as immediate mode
// sets them before the corner's vertex.
void setVertexAttributes(const AscVertex& v, bool twoUnits, float shift) {
    if (twoUnits) {
        glMultiTexCoord2fARBPtr(GL_TEXTURE0_ARB, v.u, v.v);
        glMultiTexCoord2fARBPtr(GL_TEXTURE1_ARB, v.u - shift, v.v + shift);
    } else {
        glTexCoord2f(v.u, v.v);
    }
    glNormal3f(v.nx, v.ny, v.nz);
}

// The face list through glDrawElements, then the current normal and texture coordinates
// set as the last corner would have left them in immediate mode, for callers that draw on
// without setting their own. With sides: the faces in the same order through the doubled
// vertices, under one-sided lighting.
void drawAscMeshArrays(const AscMesh& mesh, ArrayTexCoords coords, float shift,
                       const MeshSides* sides = nullptr) {
    if (mesh.faceCount <= 0 || !mesh.faces || !mesh.vertices)
        return;
    const AscVertex* v = sides ? sides->vertices.data() : mesh.vertices;
    const int32_t vertexCount = sides ? 2 * mesh.vertexCount : mesh.vertexCount;
    const GLsizei stride = sizeof(AscVertex);
    glVertexPointer(3, GL_FLOAT, stride, &v->x);
    glNormalPointer(GL_FLOAT, stride, &v->nx);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    const bool two = coords == ArrayTexCoords::Two;
    if (two) {
        shiftedTexCoords.resize(static_cast<size_t>(vertexCount) * 2);
        for (int32_t k = 0; k < vertexCount; ++k) {
            shiftedTexCoords[2 * k] = v[k].u - shift;
            shiftedTexCoords[2 * k + 1] = v[k].v + shift;
        }
        glClientActiveTextureARBPtr(GL_TEXTURE1_ARB);
        glTexCoordPointer(2, GL_FLOAT, 0, shiftedTexCoords.data());
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glClientActiveTextureARBPtr(GL_TEXTURE0_ARB);
    glTexCoordPointer(2, GL_FLOAT, stride, &v->u);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);

    if (sides) {
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
        // In two halves, the first flushed: a software GL's threads fill it while this
        // thread lights the second (the faces keep their order).
        const GLsizei corners = mesh.faceCount * 3, first = mesh.faceCount / 2 * 3;
        glDrawElements(GL_TRIANGLES, first, GL_UNSIGNED_INT, sides->corners.data());
        glFlush();
        glDrawElements(GL_TRIANGLES, corners - first, GL_UNSIGNED_INT,
                       sides->corners.data() + first);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    } else {
        glDrawElements(GL_TRIANGLES, mesh.faceCount * 3, GL_UNSIGNED_INT, mesh.faces);
    }

    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (two) {
        glClientActiveTextureARBPtr(GL_TEXTURE1_ARB);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glClientActiveTextureARBPtr(GL_TEXTURE0_ARB);
    }
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);

    setVertexAttributes(mesh.vertices[mesh.faces[mesh.faceCount - 1].c], two, shift);
}

// The frame's spectrum, taken by its first beat test and shared by the rest, so that every
// caller (and every step) in one frame hears the same beat.
struct FrameSpectrum {
    float bins[kBinCount] = {};
    bool available = false; // the source delivered a spectrum
    bool taken = false;     // bins belong to frame
    uint64_t frame = 0;     // stepClockFrame() when taken
} frameSpectrum;

// The spectrum of the step being performed, at the step's own music time, shared by every
// beat test of that step: a step hears the same beat whichever frame performs it.
struct StepSpectrum {
    float bins[kBinCount] = {};
    bool available = false; // the source delivered a spectrum
    bool active = false;    // between beginBeatStep and endBeatStep
    bool taken = false;     // bins belong to step in frame
    int64_t step = 0;
    uint64_t frame = 0;
} stepSpectrum;

} // namespace

void drawAscMesh(const AscMesh& mesh) {
    if (sharedDrawingState.ascMeshFromArrays && glClientActiveTextureARBPtr) {
        drawAscMeshArrays(mesh, ArrayTexCoords::One, 0.0f);
        glDisable(GL_TEXTURE_2D);
        return;
    }
    glBegin(GL_TRIANGLES);
    for (int32_t f = 0; f < mesh.faceCount; ++f) {
        const AscFace& face = mesh.faces[f];
        for (int32_t index : {face.a, face.b, face.c}) {
            const AscVertex& v = mesh.vertices[index];
            glTexCoord2f(v.u, v.v);
            glNormal3f(v.nx, v.ny, v.nz);
            glVertex3f(v.x, v.y, v.z);
        }
    }
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

void drawAscMeshTextured(const AscMesh& mesh, GLuint firstTexture, GLuint secondTexture,
                         float shift, bool twoUnits, bool textured) {
    if (twoUnits) {
        bindUnitTextures(firstTexture, secondTexture);
    } else if (textured) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, firstTexture);
    } else {
        glDisable(GL_TEXTURE_2D);
    }

    if (sharedDrawingState.ascMeshFromArrays && glClientActiveTextureARBPtr) {
        drawAscMeshArrays(mesh, twoUnits ? ArrayTexCoords::Two : ArrayTexCoords::One, shift);
        glDisable(GL_TEXTURE_2D);
        return;
    }
    glBegin(GL_TRIANGLES);
    for (int32_t f = 0; f < mesh.faceCount; ++f) {
        const AscFace& face = mesh.faces[f];
        for (int32_t index : {face.a, face.b, face.c}) {
            const AscVertex& v = mesh.vertices[index];
            setVertexAttributes(v, twoUnits, shift);
            glVertex3f(v.x, v.y, v.z);
        }
    }
    glEnd();

    // After a two-unit draw this is unit 1; callers rely on it staying active.
    glDisable(GL_TEXTURE_2D);
}

void prepareMeshSides(const AscMesh& mesh, MeshSides& sides) {
    const size_t count = static_cast<size_t>(std::max(mesh.vertexCount, 0));
    sides.vertices.assign(mesh.vertices, mesh.vertices + count);
    sides.vertices.insert(sides.vertices.end(), mesh.vertices, mesh.vertices + count);
    for (size_t k = count; k < 2 * count; ++k) {
        AscVertex& back = sides.vertices[k];
        back.nx = -back.nx;
        back.ny = -back.ny;
        back.nz = -back.nz;
    }
}

namespace {

// Points each face at the copy of its corners with the normals of the side the GL will light:
// the sign of the determinant of the corners' clip x, y and w is the sign of the face's area
// in the window (counter-clockwise, the default front side, positive), also for a face that
// the near plane cuts.
void splitMeshSides(const AscMesh& mesh, MeshSides& sides) {
    float p[16], m[16], c[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    multiplyMatrices(p, m, c);
    const size_t vertices = static_cast<size_t>(mesh.vertexCount);
    sides.clip.resize(vertices * 3);
    float* clip = sides.clip.data();
    for (size_t k = 0; k < vertices; ++k, clip += 3) {
        const AscVertex& v = mesh.vertices[k];
        clip[0] = c[0] * v.x + c[4] * v.y + c[8] * v.z + c[12];
        clip[1] = c[1] * v.x + c[5] * v.y + c[9] * v.z + c[13];
        clip[2] = c[3] * v.x + c[7] * v.y + c[11] * v.z + c[15];
    }
    sides.corners.resize(static_cast<size_t>(mesh.faceCount) * 3);
    GLuint* corner = sides.corners.data();
    const float* xyw = sides.clip.data();
    for (int32_t f = 0; f < mesh.faceCount; ++f, corner += 3) {
        const AscFace& face = mesh.faces[f];
        const float* a = xyw + 3 * static_cast<size_t>(face.a);
        const float* b = xyw + 3 * static_cast<size_t>(face.b);
        const float* d = xyw + 3 * static_cast<size_t>(face.c);
        const float det = a[0] * (b[1] * d[2] - d[1] * b[2]) - a[1] * (b[0] * d[2] - d[0] * b[2]) +
                          a[2] * (b[0] * d[1] - d[0] * b[1]);
        const GLuint offset = det > 0.0f ? 0 : static_cast<GLuint>(mesh.vertexCount);
        corner[0] = static_cast<GLuint>(face.a) + offset;
        corner[1] = static_cast<GLuint>(face.b) + offset;
        corner[2] = static_cast<GLuint>(face.c) + offset;
    }
}

} // namespace

void drawAscMeshSidesApart(const AscMesh& mesh, GLuint firstTexture, GLuint secondTexture,
                           float shift, MeshSides& sides) {
    if (!sharedDrawingState.meshSidesApart || !sharedDrawingState.ascMeshFromArrays ||
        !glClientActiveTextureARBPtr || mesh.faceCount <= 0 || !mesh.faces || !mesh.vertices ||
        sides.vertices.size() != 2 * static_cast<size_t>(mesh.vertexCount)) {
        drawAscMeshTextured(mesh, firstTexture, secondTexture, shift, true, true);
        return;
    }
    bindUnitTextures(firstTexture, secondTexture);
    splitMeshSides(mesh, sides);
    drawAscMeshArrays(mesh, ArrayTexCoords::Two, shift, &sides);
    glDisable(GL_TEXTURE_2D);
}

int spectrumBinIndex(float frequency) {
    return static_cast<int>(frequency * 1024.0f * kInverseOutputRate + 1.0f);
}

bool spectrumBinAbove(const float bins[512], float frequency, float threshold) {
    const int index = spectrumBinIndex(frequency);
    if (index < 0 || index >= kBinCount) {
        return false;
    }
    return bins[index] > threshold;
}

void setSpectrumSource(SpectrumSource source) {
    spectrumSource = source != nullptr ? source : musicSpectrum;
    forgetFrameSpectrum();
}

void forgetFrameSpectrum() {
    frameSpectrum.taken = false;
    stepSpectrum.taken = false;
}

void beginBeatStep(int64_t step) {
    StepSpectrum& s = stepSpectrum;
    s.active = true;
    if (s.taken && s.step == step && s.frame == stepClockFrame())
        return;
    if (spectrumSource != musicSpectrum) {
        s.available = spectrumSource(s.bins); // a test's stand-in has no music positions
    } else {
        // The step's music time: where the music was when the step fell due, from the frame's
        // position (exact offline) less the timer time since then.
        StepFrame frame = currentStepFrame();
        if (frame.music < 0.0)
            frame.music = static_cast<double>(musicState.musicTime);
        s.available = musicSpectrumAt(stepMusicTime(frame, step), s.bins);
    }
    s.step = step;
    s.frame = stepClockFrame();
    s.taken = true;
}

void endBeatStep() {
    stepSpectrum.active = false;
}

bool spectrumAbove(uint32_t /*channel*/, float frequency, float threshold) {
    if (stepSpectrum.active) {
        const StepSpectrum& s = stepSpectrum;
        return s.available && spectrumBinAbove(s.bins, frequency, threshold);
    }
    FrameSpectrum& f = frameSpectrum;
    if (!f.taken || f.frame != stepClockFrame()) {
        f.available = spectrumSource(f.bins);
        f.frame = stepClockFrame();
        f.taken = true;
    }
    if (!f.available) {
        return false;
    }
    return spectrumBinAbove(f.bins, frequency, threshold);
}

void drawViewportQuad() {
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
}

void drawScreenQuad(GLuint texture, float brightness, float half, float cx, float cy, float depth,
                    bool destinationOpaque) {
    for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW, GL_TEXTURE}) {
        glMatrixMode(mode);
        glPushMatrix();
        glLoadIdentity();
    }

    glDepthMask(GL_FALSE);
    glColor4f(brightness, brightness, brightness, brightness);

    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The quad spans half the viewport's pixels across and up, the texture from edge to edge.
    bool magnified = false;
    int32_t width = 0, height = 0;
    const bool sized = bitmapTextureSize(texture, &width, &height);
    GLint viewport[4] = {};
    if (sized)
        glGetIntegerv(GL_VIEWPORT, viewport);
    if (sharedDrawingState.screenQuadsLinearWhereMagnified && sized)
        magnified = width <= half * viewport[2] && height <= half * viewport[3];
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    magnified ? GL_LINEAR : GL_LINEAR_MIPMAP_LINEAR);

    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);

    // Texels of the picture the quad draws, from the lower left: all of it, or where black
    // would add nothing, the box around its ink. Minified at most twice, a pixel's filter
    // reads levels 0 and 1 within a few texels of level 0 around it: 8 more on each side
    // keep every pixel that can read ink.
    float box[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    TextureInk ink;
    if (sharedDrawingState.screenQuadsTrimmedToInk && destinationOpaque && sized &&
        width <= 2 * half * viewport[2] && height <= 2 * half * viewport[3] &&
        bitmapTextureInk(texture, &ink)) {
        if (ink.empty())
            box[2] = box[3] = 0.0f; // nothing to add
        else {
            constexpr int32_t kMargin = 8;
            const auto from = [](int32_t at) { return std::max(0, (at - kMargin) / 8 * 8); };
            const auto to = [](int32_t at, int32_t size) {
                return std::min(size, (at + kMargin + 7) / 8 * 8);
            };
            // Texel counts over powers of two: the corners' coordinates are exact.
            box[0] = static_cast<float>(from(ink.x0)) / static_cast<float>(width);
            box[1] = static_cast<float>(from(ink.y0)) / static_cast<float>(height);
            box[2] = static_cast<float>(to(ink.x1, width)) / static_cast<float>(width);
            box[3] = static_cast<float>(to(ink.y1, height)) / static_cast<float>(height);
        }
    }
    if (box[2] > box[0] && box[3] > box[1]) {
        const float x0 = cx - half + 2.0f * half * box[0], x1 = cx - half + 2.0f * half * box[2];
        const float y0 = cy - half + 2.0f * half * box[1], y1 = cy - half + 2.0f * half * box[3];
        glBegin(GL_QUADS);
        glTexCoord2f(box[0], box[1]);
        glVertex3f(x0, y0, depth);
        glTexCoord2f(box[0], box[3]);
        glVertex3f(x0, y1, depth);
        glTexCoord2f(box[2], box[3]);
        glVertex3f(x1, y1, depth);
        glTexCoord2f(box[2], box[1]);
        glVertex3f(x1, y0, depth);
        glEnd();
    }
    if (magnified) // the texture's filter as the mipmapped form leaves it
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);

    glDisable(GL_TEXTURE_2D);
    glDepthMask(GL_TRUE);

    for (GLenum mode : {GL_TEXTURE, GL_MODELVIEW, GL_PROJECTION}) {
        glMatrixMode(mode);
        glPopMatrix();
    }
}

void captureBillboardAxes() {
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    sharedDrawingState.billboardAxes.right = Vec3(m[0], m[4], m[8]);
    sharedDrawingState.billboardAxes.up = Vec3(m[1], m[5], m[9]);
}

void drawBillboard(float half, float x, float y, float z) {
    const Vec3 p(x, y, z);
    const Vec3& r = sharedDrawingState.billboardAxes.right;
    const Vec3& u = sharedDrawingState.billboardAxes.up;
    const Vec3 zero;
    const Vec3 corners[4] = {
        p + half * (zero - r - u),
        p + half * (r - u),
        p + half * (r + u),
        p + half * (u - r),
    };
    const float texCoords[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};

    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        glTexCoord2f(texCoords[i][0], texCoords[i][1]);
        glVertex3f(corners[i].x, corners[i].y, corners[i].z);
    }
    glEnd();
}

void hermiteCoefficients(Vec3 out[4], const Vec3 in[4]) {
    const Vec3 p0 = in[0];
    const Vec3 p1 = in[1];
    const Vec3 t0 = in[2];
    const Vec3 t1 = in[3];
    // Per coordinate, in the order the terms are written, so each value is what
    // single-precision arithmetic of that expression gives.
    auto cubic = [](float p0, float p1, float t0, float t1) {
        return 2.0f * p0 - 2.0f * p1 + t0 + t1;
    };
    auto square = [](float p0, float p1, float t0, float t1) {
        return -3.0f * p0 + 3.0f * p1 - 2.0f * t0 - t1;
    };
    out[0] = Vec3(cubic(p0.x, p1.x, t0.x, t1.x), cubic(p0.y, p1.y, t0.y, t1.y),
                  cubic(p0.z, p1.z, t0.z, t1.z));
    out[1] = Vec3(square(p0.x, p1.x, t0.x, t1.x), square(p0.y, p1.y, t0.y, t1.y),
                  square(p0.z, p1.z, t0.z, t1.z));
    out[2] = t0;
    out[3] = p0;
}

void rotationFromAngles(float m[9], float a, float b, float c) {
    const float sa = std::sin(a), ca = std::cos(a);
    const float sb = std::sin(b), cb = std::cos(b);
    const float sc = std::sin(c), cc = std::cos(c);
    m[0] = ca * cc - sa * sb * sc;
    m[1] = sa * sb * cc + ca * sc;
    m[2] = -sa * cb;
    m[3] = -cb * sc;
    m[4] = cb * cc;
    m[5] = sb;
    m[6] = ca * sb * sc + sa * cc;
    m[7] = sa * sc - ca * sb * cc;
    m[8] = ca * cb;
}

void clearFrame(const float rgb[3], float alpha) {
    glClearColor(rgb[0], rgb[1], rgb[2], alpha);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void setScenePerspective(double fovy, double zNear, double zFar) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fovy, 1.33333, zNear, zFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void beginSceneFrame() {
    clearFrame(kShowRed, 1.0f);
    setScenePerspective(45.0, 1.0, 5000.0);
}

void setNicestHints() {
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
}

void bindUnitTextures(GLuint first, GLuint second) {
    glActiveTextureARBPtr(GL_TEXTURE0_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, first);
    glActiveTextureARBPtr(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, second);
}

void setUnitCombine(GLenum operation) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, operation);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
}

void enableSphereMap() {
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
}

void multiplyMatrices(const float a[16], const float b[16], float out[16]) {
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[col * 4 + k];
            out[col * 4 + row] = sum;
        }
}
