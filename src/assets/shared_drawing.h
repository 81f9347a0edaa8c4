// Drawing routines and small arithmetic that several scenes share: ASC meshes in immediate
// mode, the bass beat test, an additive screen quad, camera-facing billboards, the cubic
// Hermite coefficients, a rotation from three angles, and the frame and combiner set-ups.
// Rendering thread only; each call works on the caller's current GL state and keeps nothing
// between calls except the billboard axes.
#pragma once

#include <GL/gl.h>

#include <vector>

#include <cstdint>

#include "assets/asc_mesh.h"
#include "assets/vec3.h"

// Draws every face, corners a, b, c, with texture coordinate, normal and position; binds
// no texture and sets no colour. Leaves 2D texturing disabled on the active unit.
void drawAscMesh(const AscMesh& mesh);
inline void drawAscMesh(const AscMesh* mesh) {
    drawAscMesh(*mesh);
}

// twoUnits: firstTexture on unit 0, secondTexture on unit 1 (its coordinates moved by
// (-shift, +shift)); unit 1 stays the active unit and unit 0 keeps texturing enabled.
// Otherwise textured binds firstTexture on the active unit, or draws untextured. The
// texture environment is the caller's.
void drawAscMeshTextured(const AscMesh& mesh, GLuint firstTexture, GLuint secondTexture,
                         float shift, bool twoUnits, bool textured);
inline void drawAscMeshTextured(const AscMesh* mesh, GLuint firstTexture, GLuint secondTexture,
                                float shift, bool twoUnits, bool textured) {
    drawAscMeshTextured(*mesh, firstTexture, secondTexture, shift, twoUnits, textured);
}

// Beat test: true when the spectrum bin nearest above frequency (Hz) of what is heard in
// this frame is strictly louder than threshold; false when no spectrum can be had. The
// spectrum is taken once per frame of the step clock, by the first test, and shared by
// every later test of the frame. channel names the music stream; there is only one, so it
// is not looked at.
bool spectrumAbove(uint32_t channel, float frequency, float threshold);

// The threshold every beat test of the show uses.
constexpr float kBeatThreshold = 0.225f;

// The next beat test takes a new spectrum even within the same frame.
void forgetFrameSpectrum();

// Between these two, beat tests belong to step `step` of the current frame
// (platform/step_clock.h): they answer from the spectrum at the step's own music time (the
// frame's position less the timer time since the step fell due), taken once for the step
// and shared by its tests, so a step hears the same beat at any frame rate. A test's spectrum
// source stands in for it.
void beginBeatStep(int64_t step);
void endBeatStep();

// The bin the beat test reads: trunc(frequency x 1024 / 44100 + 1).
int spectrumBinIndex(float frequency);

// The comparison itself, on a 512-bin spectrum; false for a bin outside it.
bool spectrumBinAbove(const float bins[512], float frequency, float threshold);

// Where spectrumAbove gets its spectrum: fills 512 bins, false when there is none.
// musicSpectrum by default; tests replace it.
using SpectrumSource = bool (*)(float bins[512]);
void setSpectrumSource(SpectrumSource source); // nullptr restores the default; forgets the frame's

// One quad over the whole viewport under identity matrices, texture coordinates 0 to 1 from
// corner to corner; the caller sets the matrices, texture and blending.
void drawViewportQuad();

// Adds texture over the square of half-size half around (cx, cy) in normalised device
// coordinates at depth, scaled by brightness. All three matrices are restored; blending
// stays on with (GL_ONE, GL_ONE). The quad is clockwise on screen, so back-face culling
// drops it. destinationOpaque: the caller knows the alpha under the quad is already 255, so
// the quad's alpha can change nothing; the parts of the picture that are black (and add
// nothing to the colour) may then be left out.
void drawScreenQuad(GLuint texture, float brightness, float half, float cx, float cy, float depth,
                    bool destinationOpaque = false);

// Stores the current modelview matrix's right and up axes for the billboards that follow.
void captureBillboardAxes();

// One GL_QUADS square of half-size half around (x, y, z), facing the camera captured last.
// Sets no colour, texture or blending.
void drawBillboard(float half, float x, float y, float z);

// What drawAscMeshSidesApart needs besides the mesh: its vertices twice, the second time with
// the normals negated, and the faces pointed at the copy for the side they show, refilled per
// draw.
struct MeshSides {
    std::vector<AscVertex> vertices; // the mesh's, then the same with negated normals
    std::vector<GLfloat> clip;       // per mesh vertex: clip x, y, w
    std::vector<GLuint> corners;     // per face, in the mesh's order
};

// Fills sides.vertices from the mesh's vertices as they stand now.
void prepareMeshSides(const AscMesh& mesh, MeshSides& sides);

// The mesh as drawAscMeshTextured(mesh, first, second, shift, true, true) draws it under
// two-sided lighting, for a caller that has two-sided lighting on (left on): in one call lit
// one-sided, the faces showing their back (clockwise in the window, by the current matrices)
// through the copy of their corners with negated normals. That is all two-sided lighting does
// for a back face, and it spares the renderer's two-sided stage. The faces keep their order,
// so ties in the depth test fall as before; a sphere map on unit 1 does not change with the
// normal's sign. A face lands on another side than the GL's only when it is edge-on (no
// area). The exact form instead when sharedDrawingState.meshSidesApart or ascMeshFromArrays is
// off, or without prepared sides.
void drawAscMeshSidesApart(const AscMesh& mesh, GLuint firstTexture, GLuint secondTexture,
                           float shift, MeshSides& sides);

// The axes drawBillboard uses, as captureBillboardAxes stored them.
struct BillboardAxes {
    Vec3 right; // world-space camera right, written by captureBillboardAxes
    Vec3 up;    // world-space camera up
};

struct SharedDrawingState {
    BillboardAxes billboardAxes;
    // true: drawAscMesh and drawAscMeshTextured send the mesh through vertex arrays in one
    // call; false: corner by corner in immediate mode, the plain form kept for the
    // equivalence tests and the benchmarks. The picture and the current normal and texture
    // coordinates left behind are the same either way.
    bool ascMeshFromArrays = true;
    // true: drawAscMeshSidesApart draws the two sides in two one-sided batches; false: the
    // exact two-sided form it is tested against.
    bool meshSidesApart = true;
    // true: drawScreenQuad samples a texture that is nowhere minified (as many pixels as it
    // has texels across and up, or more) with the linear filter on level 0, which is what
    // the magnification filter draws there anyway, at half the cost of the trilinear path;
    // false: the mipmapped filter throughout, the form kept for the equivalence test.
    bool screenQuadsLinearWhereMagnified = true;
    // true: drawScreenQuad over an opaque destination draws only the box around its picture's
    // ink (bitmapTextureInk), where it is minified at most twice; false: the whole quad, the
    // form kept for the equivalence test.
    bool screenQuadsTrimmedToInk = true;
};
extern SharedDrawingState sharedDrawingState;

// in: P0, P1, T0, T1. out: coefficients of s^3, s^2, s and 1 of the curve from P0 (s = 0)
// to P1 (s = 1).
void hermiteCoefficients(Vec3 out[4], const Vec3 in[4]);

// m: 3 x 3, row order, for p' = M p. M = Ry(a) Rx(b) Rz(c), angles in radians.
void rotationFromAngles(float m[9], float a, float b, float c);

// out = a b for GL's column-order 4 x 4 matrices (out may not be a or b).
void multiplyMatrices(const float a[16], const float b[16], float out[16]);

// ---- Frame set-up shared by the scenes and the transitions --------------------------------

// The show's dark red, (168, 10, 10) / 255, RGB: most scenes and the cross-fade clear to it.
constexpr float kShowRed[3] = {168 / 255.0f, 10 / 255.0f, 10 / 255.0f};
// The lighter red the cauliflower scene and the zoom clear to, RGB.
constexpr float kCauliflowerRed[3] = {0.666f, 0.035f, 0.035f};

// Clears the colour buffer to rgb with alpha, and the depth buffer.
void clearFrame(const float rgb[3], float alpha);

// Loads the scenes' 4:3 perspective (aspect 1.33333) of fovy degrees into the projection
// and an identity model-view, which is left the current matrix.
void setScenePerspective(double fovy, double zNear, double zFar);

// The usual start of a scene's frame: cleared to the dark red (alpha 1), a 45-degree
// perspective from 1 to 5000.
void beginSceneFrame();

// The nicest perspective correction and line smoothing.
void setNicestHints();

// 2D texturing on units 0 and 1 with first and second bound; unit 1 is left active, for
// its environment.
void bindUnitTextures(GLuint first, GLuint second);

// On the active unit: the combine environment, rgb = operation(PREVIOUS, TEXTURE) on their
// colours (GL_MODULATE, GL_ADD, GL_ADD_SIGNED, ...). Alpha is left to the default.
void setUnitCombine(GLenum operation);

// Sphere-map generation of s and t on the active unit, enabled.
void enableSphereMap();
