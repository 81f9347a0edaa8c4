// Everything fixed-function lives in one state block; draws gather their vertices on the
// CPU (WebGL has no client arrays, quads or polygon modes) and become indexed lists of
// triangles, lines or points. Each WebGL call crosses into the browser's GPU process, so
// the layer calls it as little as it can: consecutive draws that share their state are
// collected and go out as one draw, through one streamed vertex and index buffer, with
// only the uniforms and server state that differ from what WebGL already holds.
#include <GLES3/gl3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gl1_shader.h"

extern "C" {
using GLdouble = double;
// Entry points are declared with C linkage, so their symbols carry their plain names without C++
// mangling, and kEntries can hand out their addresses under the GL names.
#define GL1_API extern "C"
}

namespace {

// Desktop GL 1.x enums that GLES 3 does not define (values from the GL 1.x tables).
constexpr GLenum kQuads = 0x0007, kQuadStrip = 0x0008, kPolygon = 0x0009;
constexpr GLenum kModelview = 0x1700, kProjection = 0x1701, kTextureMatrix = 0x1702;
constexpr GLenum kModelviewMatrix = 0x0BA6, kProjectionMatrix = 0x0BA7, kTextureMatrixGet = 0x0BA8;
constexpr GLenum kLighting = 0x0B50, kLight0 = 0x4000, kColorMaterial = 0x0B57, kFog = 0x0B60;
constexpr GLenum kNormalize = 0x0BA1, kRescaleNormal = 0x803A, kTexGenS = 0x0C60, kTexGenT = 0x0C61;
constexpr GLenum kTexGenR = 0x0C62, kTexGenQ = 0x0C63, kLineSmooth = 0x0B20, kAlphaTest = 0x0BC0;
constexpr GLenum kPointSmooth = 0x0B10, kPolygonSmooth = 0x0B41;
constexpr GLenum kVertexArray = 0x8074, kNormalArray = 0x8075, kColorArray = 0x8076,
                 kTexCoordArray = 0x8078;
constexpr GLenum kAmbient = 0x1200, kDiffuse = 0x1201, kSpecular = 0x1202, kPosition = 0x1203;
constexpr GLenum kConstantAttenuation = 0x1207, kLinearAttenuation = 0x1208,
                 kQuadraticAttenuation = 0x1209;
constexpr GLenum kEmission = 0x1600, kShininess = 0x1601, kAmbientAndDiffuse = 0x1602;
constexpr GLenum kLightModelTwoSide = 0x0B52, kLightModelAmbient = 0x0B53,
                 kLightModelColorControl = 0x81F8;
constexpr GLenum kSeparateSpecular = 0x81FA;
constexpr GLenum kFogMode = 0x0B65, kFogDensity = 0x0B62, kFogStart = 0x0B63, kFogEnd = 0x0B64;
constexpr GLenum kFogColor = 0x0B66, kFogLinear = 0x2601, kFogExp = 0x0800;
constexpr GLenum kTexEnvMode = 0x2200, kTexEnvColor = 0x2201, kModulate = 0x2100, kCombine = 0x8570;
constexpr GLenum kCombineRgb = 0x8571, kCombineAlpha = 0x8572, kRgbScale = 0x8573,
                 kAlphaScale = 0x0D1C;
constexpr GLenum kSource0Rgb = 0x8580, kSource0Alpha = 0x8588, kOperand0Rgb = 0x8590,
                 kOperand0Alpha = 0x8598;
// GL_TEXTURE names both the texture matrix mode and a combiner's texture source, which is why
// kTextureSource and kTextureMatrix share one value.
constexpr GLenum kTextureSource = 0x1702, kPrevious = 0x8578, kConstant = 0x8576;
constexpr GLenum kSrcColor = 0x0300, kSrcAlpha = 0x0302;
constexpr GLenum kTexGenMode = 0x2500, kSphereMap = 0x2402, kCoordS = 0x2000, kCoordT = 0x2001;
constexpr GLenum kLine = 0x1B01, kFill = 0x1B02;
constexpr GLenum kBgr = 0x80E0, kBgra = 0x80E1, kLuminance = 0x1909, kAlpha = 0x1906,
                 kAlpha8 = 0x803C;
constexpr GLenum kT2fC4ubV3f = 0x2A29;
constexpr GLenum kMaxTextureUnits = 0x84E2, kClientActiveTexture = 0x84E1, kMatrixMode = 0x0BA0;
constexpr GLenum kStackOverflow = 0x0503, kStackUnderflow = 0x0504;
constexpr GLenum kPerspectiveHint = 0x0C50, kPointSmoothHint = 0x0C51, kLineSmoothHint = 0x0C52;
constexpr GLenum kPolygonSmoothHint = 0x0C53, kFogHint = 0x0C54;

// Bits of glPushAttrib's mask that gl1PopAttrib and restoreEnables test. Push copies the whole
// AttribState whatever the mask; pop copies back only the groups these bits name.
constexpr GLbitfield kCurrentBit = 0x1, kLineBit = 0x4, kPolygonBit = 0x8, kLightingBit = 0x40,
                     kFogBit = 0x80;
constexpr GLbitfield kDepthBit = 0x100, kViewportBit = 0x800, kTransformBit = 0x1000,
                     kEnableBit = 0x2000;
constexpr GLbitfield kColorBit = 0x4000, kTextureBit = 0x40000, kScissorBit = 0x80000;

// Fixes the per-unit array sizes throughout. It must agree with the four sampler names in
// programFor, the four-element initialisers in vertexFormat and the 3-bit-per-unit packing of key
// word 0, which fills bits 0 to 11 before fog starts at 12.
constexpr int kUnits = 4;
// Eight lights fill key word 1's bits 0 to 7, with their positional bits at 8 to 15. A ninth would
// collide with the colour-material code at bit 16.
constexpr int kLights = 8;
// The limits are compared with a stack's size, bottom entry included. The modelview stack
// therefore takes 31 pushes and the projection and texture stacks 3 each.
constexpr int kModelviewDepth = 32, kOtherDepth = 4, kAttribDepth = 16;

// Column-major, as glLoadMatrixf takes it: row r, column c is at m[c * 4 + r], so the translation
// sits in m[12..14].
struct Mat4 {
    float m[16];
};

Mat4 identity() {
    Mat4 r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
    return r;
}

// Returns a * b. multiplyCurrent passes the current matrix as `a`, so a new transform applies to
// vertices before the ones already there, as in GL.
Mat4 multiply(const Mat4& a, const Mat4& b) {
    Mat4 r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a.m[k * 4 + row] * b.m[c * 4 + k];
            r.m[c * 4 + row] = s;
        }
    return r;
}

// out = a * in for a column vector. Each output row sums that row across the four columns.
void transform(const Mat4& a, const float in[4], float out[4]) {
    for (int row = 0; row < 4; ++row)
        out[row] =
            a.m[row] * in[0] + a.m[4 + row] * in[1] + a.m[8 + row] * in[2] + a.m[12 + row] * in[3];
}

// One vertex with every attribute, before vertexFormat decides which parts travel. Each unit keeps
// all four coordinates (s, t, r, q).
struct Vertex {
    float position[4];
    float color[4];
    float normal[3];
    float tex[kUnits][4];
    // Smooth lines only: the corner's offset from the line's end in normalised device units
    // (times w); in pixels, its distance across from the line's centre, and along the line
    // from its start and to its end (negative beyond).
    float line[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
};

// `position` is held in eye space: light() transforms it by the modelview when it is set.
// `attenuation` holds the constant, linear and quadratic factors in that order.
struct Light {
    float ambient[4], diffuse[4], specular[4], position[4], attenuation[3];
};

// A Layer holds two of these, index 0 for front faces and 1 for back faces (see material()).
struct Material {
    float ambient[4], diffuse[4], specular[4], emission[4], shininess;
};

// One texture unit's environment. The three sources and operands are indexed by combiner argument.
// genS and genT are true only for sphere mapping (gl1TexGeni). `binding` is the texture name bound
// to the unit.
struct UnitEnv {
    GLint mode, combineRgb, combineAlpha, sourceRgb[3], sourceAlpha[3], operandRgb[3],
        operandAlpha[3];
    float rgbScale, alphaScale, color[4];
    bool genS, genT;
    GLuint binding;
};

// The switches of glEnable that the shader reads (WebGL's own ones live in `server`).
struct Enables {
    // light[i] is GL_LIGHT0 + i. The per-unit arrays are written for whichever unit is active when
    // glEnable is called.
    bool lighting, light[kLights], colorMaterial, fog, normalize, texture[kUnits], texGenS[kUnits],
        texGenT[kUnits];
    // These five mirror switches WebGL also holds. setEnable sets both copies, and
    // applyServerState pushes the layer's copy after a pop or a context switch.
    bool blend, depthTest, cullFace, lineSmooth, scissorTest;
};

// The state glPushAttrib saves: each group a member, copied back by its bit.
struct AttribState {
    float color[4], normal[3], tex[kUnits][4]; // CURRENT_BIT
    Enables enables;                           // ENABLE_BIT and the groups' own switches
    Light lights[kLights];                     // LIGHTING_BIT
    // [0] front, [1] back, as material() writes them.
    Material material[2];
    float modelAmbient[4];
    // Set by glLightModel. They feed both the program key and the uniforms.
    bool twoSide, separateSpecular;
    // The faces and the material term that colour material covers; gatherUniforms and programKey
    // encode them as numbers.
    GLenum colorMaterialFace, colorMaterialMode;
    GLenum fogMode; // FOG_BIT
    float fogColor[4], fogStart, fogEnd, fogDensity;
    UnitEnv units[kUnits]; // TEXTURE_BIT
    // Saved with the texture group. It also picks which unit's UnitEnv, enable bits and texture
    // matrix stack later calls change.
    GLenum activeUnit;
    GLenum blendSrc, blendDst; // COLOR_BUFFER_BIT
    float clearColor[4];
    GLenum depthFunc; // DEPTH_BUFFER_BIT
    bool depthMask;
    GLint viewport[4]; // VIEWPORT_BIT
    GLint scissor[4];  // SCISSOR_BIT; a width of -1 until glScissor (WebGL's own box stands)
    GLenum matrixMode; // TRANSFORM_BIT
    // gl1PolygonMode always sets both entries together, and only [0] is read.
    GLenum cullFaceMode, polygonMode[2]; // POLYGON_BIT
    float lineWidth;                     // LINE_BIT
};

// The mask given to glPushAttrib, kept with a full copy of the state; the mask decides what pop
// copies back.
struct Saved {
    GLbitfield mask;
    AttribState state;
};

// An array as glXxxPointer describes it. The pointer is client memory that is read only when a
// draw call runs. A stride of 0 means tightly packed (see fetch).
struct ClientArray {
    bool enabled;
    GLint size;
    GLenum type;
    GLsizei stride;
    const void* pointer;
};

// A missing entry counts as having alpha (gatherUniforms, gl1TexSubImage2D). hasAlpha turns false
// only when an image with an RGB or luminance internal format is given.
struct Texture {
    bool hasAlpha = true;
};

// Uniform locations, fetched once.
struct Uniforms {
    // Each is -1 where the compiled program does not use the uniform; uploadUniforms then skips
    // the call but still records the value.
    GLint modelview, projection, normalMatrix, texMatrix, texGen, lighting, normalize, twoSide,
        separateSpecular, colorMaterial, colorMaterialFaces, modelAmbient, lightEnabled,
        lightPosition, lightAmbient, lightDiffuse, lightSpecular, lightAttenuation, materialAmbient,
        materialDiffuse, materialSpecular, materialEmission, materialShininess, sampler[kUnits],
        texEnabled, texHasAlpha, env, sourceRgb, sourceAlpha, operandRgb, operandAlpha, scale,
        envColor, fogMode, fogColor, fogParams, lineHalfWidth;
};

// One context's state (one thread). Contexts share the WebGL context beneath; a switch
// swaps this record and pushes its server state to WebGL.
struct Layer {
    // The state glPushAttrib can save. The matrix stacks, client arrays and error flag live beside
    // it and are not saved with it.
    AttribState s;
    // Each stack's back() is the current matrix. Pops refuse at size 1, so no stack ever empties.
    // The texture stacks get their identity in resetState.
    std::vector<Mat4> modelview{identity()}, projection{identity()}, texture[kUnits];
    // At most kAttribDepth entries; gl1PushAttrib reports a stack overflow beyond that.
    std::vector<Saved> attribStack;
    ClientArray vertexArray{}, normalArray{}, colorArray{}, texArray[kUnits]{};
    // A unit index from 0 to kUnits - 1, not a GL_TEXTUREi enum.
    GLenum clientUnit = 0;
    // Never sent to WebGL. toRgba applies it while repacking, and the texture calls then set
    // WebGL's own alignment to 4 for the repacked rows.
    GLint unpackAlignment = 4;
    struct ClientSaved {
        ClientArray vertexArray, normalArray, colorArray, texArray[kUnits];
        GLenum clientUnit;
        GLint unpackAlignment;
    };
    // Has no depth limit; gl1PopClientAttrib reports underflow when it is empty.
    std::vector<ClientSaved> clientStack;
    // Holds only the first error since the last gl1GetError (setError).
    GLenum error = GL_NO_ERROR;
    GLuint framebuffer = 0; // WebGL's binding, which a context switch must restore

    bool inBegin = false;
    GLenum beginMode = 0;
    // Vertices gathered between gl1Begin and gl1End; gl1Begin clears the list.
    std::vector<Vertex> immediate;
    // Reused across draws to spare allocations. gl1DrawArrays and gl1DrawElements fill it with
    // array vertices. draw() later overwrites it with line segments, by which time its input has
    // already been copied into `converted`.
    std::vector<Vertex> scratch;
    std::vector<Vertex> converted;
    std::vector<Vertex> expanded;
    // `sequence` holds list positions into an element list, `listIndices` the list handed to
    // submit, and `elements` gl1DrawElements' indices rebased to the lowest one.
    std::vector<uint32_t> sequence, listIndices, elements;
    GLuint fragmentProgram = 0; // glUseProgram's; 0 for the fixed-function pixels
    unsigned fragmentReads = 0; // its units whose coordinates it reads, a bit each
};

// Every value the uniforms take, packed as they are uploaded. Groups the shader does not
// read in a draw (lighting while it is off, units without a texture, fog while it is off)
// are left zero, so draws that differ only there still go out as one.
struct UniformValues {
    // submit compares this whole struct with memcmp to decide whether a draw joins the batch.
    // gatherUniforms therefore zeroes it first, so skipped groups and padding compare equal.
    // normalMatrix is the inverse transpose of the modelview's upper 3x3.
    float modelview[16], projection[16], normalMatrix[9];
    float texMatrix[kUnits * 16];
    // texGen holds an S and a T flag per unit. env holds mode, combineRgb and combineAlpha per
    // unit.
    GLint texGen[kUnits * 2], texEnabled[kUnits], texHasAlpha[kUnits], env[kUnits * 3];
    GLint sourceRgb[kUnits * 3], sourceAlpha[kUnits * 3], operandRgb[kUnits * 3],
        operandAlpha[kUnits * 3];
    // scale holds RGB and alpha per unit; envColor is four floats per unit.
    float scale[kUnits * 2], envColor[kUnits * 4];
    // colorMaterial is the mode enum, or 0 when colour material is off. colorMaterialFaces is 1
    // for front, 2 for back and 3 for both.
    GLint lighting, normalize, twoSide, separateSpecular, colorMaterial, colorMaterialFaces;
    float modelAmbient[4];
    GLint lightEnabled[kLights];
    float lightPosition[kLights * 4], lightAmbient[kLights * 4], lightDiffuse[kLights * 4],
        lightSpecular[kLights * 4], lightAttenuation[kLights * 3];
    // Eight floats: front first, then back, four each. Shininess has one per face.
    float materialAmbient[8], materialDiffuse[8], materialSpecular[8], materialEmission[8],
        materialShininess[2];
    GLint fogMode;
    // fogParams is start, end and density, in that order, as fragmentMain reads them.
    float fogColor[4], fogParams[3];
    // Zero for every draw that is not a smooth line.
    float lineHalfWidth;
};

// One program of the fixed-function pipeline, made for one combination of the switches
// that cost most per pixel (see programKey).
struct Program {
    GLuint id = 0; // 0: it did not compile, nothing is drawn with it
    Uniforms u{};
    bool uploaded = false; // `values` holds what the program's uniforms are set to
    UniformValues values{};
    // A fragment program's own uniforms: their locations here, and the change they are set to.
    std::vector<GLint> userLocations;
    // Compared with UserProgram::version, which starts at 1, so a fresh variant always uploads
    // once.
    uint32_t userVersion = 0;
};

// Fragment shaders as GL 2 makes them, desktop GLSL 1.10/1.20, run over the fixed-function
// vertex stage: the layer rewrites each for WebGL (see translateFragment) and links it with
// the vertex shader of the current switches, one WebGL program per combination in use.
struct UserShader {
    // Always GL_FRAGMENT_SHADER, since gl1CreateShader refuses any other type.
    GLenum type = 0;
    std::string source; // as given
    std::string body;   // rewritten for GLSL ES 3.00, once compiled
    // Bit i is set when the source reads gl_TexCoord[i].
    unsigned reads = 0;
    // True only when both the rewrite and WebGL's compile succeed (gl1CompileShader).
    bool compiled = false;
};

struct UserUniform {
    std::string name;
    int kind = 0; // 1: glUniform1i, 2: glUniform1f, 3: glUniform2fv, 4: glUniform3fv; 0 not set yet
    std::vector<GLint> ints;
    std::vector<float> floats;
};

struct UserProgram {
    // Shader names in attach order, duplicates allowed. Linking takes the last one that still
    // exists and compiled.
    std::vector<GLuint> attached;
    std::string body;   // the linked fragment shader, rewritten
    unsigned reads = 0; // units whose gl_TexCoord it reads
    bool linked = false;
    std::vector<UserUniform> uniforms; // by the layer's location
    uint32_t version = 1;              // bumped by every uniform call
};

// The switches and modes a program is made for (see programKey): word 0 the pixel work,
// 1 the lights, 2 the generated coordinates, then each unit's combine settings.
constexpr int kCombineWords = 14; // functions rgb, alpha; sources rgb, alpha; operands
// The last word names the fragment program in use (0: the fixed-function pixels).
constexpr int kProgramWord = 3 + kUnits * kCombineWords;
using ProgramKey = std::array<uint32_t, kProgramWord + 1>;
// Declared ahead because programKey needs the format's texture-coordinate sizes before Format is
// defined below.
struct Format;
ProgramKey programKey(bool smoothLines, const Format& format);

// What WebGL holds of the server state (one context beneath all of the layer's): a change
// goes out only where it differs.
struct ServerShadow {
    // The defaults are GL's initial values, so the first applyServerState sends only what differs.
    // The viewport is the exception: gl1Init reads the real one from WebGL. The scissor box stays
    // unsent while the layer's width is -1.
    bool blend = false, depthTest = false, cullFace = false, depthMask = true;
    GLenum blendSrc = GL_ONE, blendDst = GL_ZERO, depthFunc = GL_LESS, cullFaceMode = GL_BACK;
    GLint viewport[4] = {};
    bool scissorTest = false;
    GLint scissor[4] = {};
    float clearColor[4] = {};
    float lineWidth = 1.0f;
    GLuint binding[kUnits] = {};
    // A unit index, like AttribState::activeUnit; serverActiveUnit adds GL_TEXTURE0.
    GLenum activeUnit = 0;
    GLuint framebuffer = 0;
    // The WebGL program in use. forgetVariants clears it when that program is deleted, so a reused
    // id is not taken as already current.
    GLuint program = 0;
};

// Attribute locations of the vertex shader and how many floats each takes in a batch's
// vertex; 0 takes the value in `constant` for all vertices.
enum Attribute {
    // The values are the attribute locations setFormat enables and points at. Unit i's coordinates
    // go to kTex0Attr + i, and smooth lines also use kLineAttr + 1 for their coverage.
    kPositionAttr,
    kColorAttr,
    kNormalAttr,
    kTex0Attr,
    kLineAttr = kTex0Attr + kUnits
};
constexpr int kAttributes = kLineAttr + 1; // the line's two attributes move together

// size[a] is the number of floats attribute a takes per vertex; 0 means it is set once as a
// constant. The colour and normal constants are zero when unread, so draws that differ only in
// unread values still compare equal.
struct Format {
    uint8_t size[kAttributes];
    float color[4], normal[3];
    bool operator==(const Format& o) const {
        return std::equal(size, size + kAttributes, o.size) &&
               std::equal(color, color + 4, o.color) && std::equal(normal, normal + 3, o.normal);
    }
};

// One draw being collected: what it is drawn with, its vertices (packed by `format`) and
// indices into them.
struct Batch {
    // Set by submit and cleared by flushDraws. While it is false, the next submit starts a fresh
    // batch.
    bool active = false;
    GLenum primitive = 0; // GL_TRIANGLES, GL_LINES or GL_POINTS
    ProgramKey key{};
    // True for smooth-line quads drawn while face culling is on. flushDraws suspends WebGL's
    // culling around this batch's draw only.
    bool uncull = false;
    Format format{};
    UniformValues uniforms{};
    size_t stride = 0; // floats
    // Packed by `format`, `stride` floats per vertex.
    std::vector<float> vertices;
    // Count from the batch's first vertex; flushDraws adds the buffer offset just before drawing.
    std::vector<uint32_t> indices;
};

// What every context sees: the programs, the buffers and the textures.
struct Shared {
    // Entries appear through gl1GenTextures or the first image given to a name; gl1DeleteTextures
    // removes them.
    std::map<GLuint, Texture> textures;
    // A cache by key. A key whose build failed stays with id 0 and is not retried; only
    // forgetVariants removes entries.
    std::map<ProgramKey, Program> programs;
    std::map<GLuint, UserShader> shaders;
    std::map<GLuint, UserProgram> userPrograms;
    GLuint nextUserObject = 1; // shaders and programs share their names, as in GL
    // Created by gl1Init and left bound for good, so stream's target argument alone picks which
    // buffer is written.
    GLuint buffer = 0, indexBuffer = 0, vertexArrayObject = 0;
    size_t bufferSize = 0, bufferUsed = 0, indexSize = 0, indexUsed = 0; // bytes
    // False until the first setFormat. Until then every attribute is enabled or disabled
    // explicitly rather than by difference.
    bool formatKnown = false;
    Format format{}; // what the attribute pointers and constants are set for
    ServerShadow server;
    // One batch for all contexts. gl1MakeCurrent flushes it before swapping state, so it never
    // mixes two contexts' draws.
    Batch batch;
    // Set only when gl1Init has built the plainest program; draw() does nothing before that.
    bool ready = false;
};

// Swapped with entries of `idle` by gl1MakeCurrent; every function here reads the current context
// through it.
Layer g; // the current context's state
Shared shared;

// Whether unit i's coordinates reach the pixels: a fixed-function unit that is on with a
// texture bound, or one whose gl_TexCoord the fragment program in use reads.
bool coordsRead(int i) {
    // With a fragment program in use, only the units its source reads count; the texture enables
    // and bindings are ignored.
    if (g.fragmentProgram)
        return (g.fragmentReads >> i) & 1u;
    return g.s.enables.texture[i] && g.s.units[i].binding != 0;
}

void flushDraws();

Program& programFor(const ProgramKey& key);
void uploadUserUniforms(Program& p, const ProgramKey& key);

// Keeps only the first error, as GL does, until gl1GetError hands it out.
void setError(GLenum e) {
    if (g.error == GL_NO_ERROR)
        g.error = e;
}

void copy4(float* d, const float* s) {
    std::memcpy(d, s, 4 * sizeof(float));
}
void set4(float* d, float a, float b, float c, float e) {
    d[0] = a;
    d[1] = b;
    d[2] = c;
    d[3] = e;
}

// Puts the current context into desktop GL's initial state. The modelview and projection stacks
// are left as they are; a newly made Layer starts them at identity.
void resetState() {
    AttribState& s = g.s;
    s = AttribState{};
    set4(s.color, 1, 1, 1, 1);
    // The current normal starts as (0, 0, 1) and every unit's coordinates as (0, 0, 0, 1).
    s.normal[2] = 1.0f;
    for (auto& t : s.tex)
        set4(t, 0, 0, 0, 1);
    for (int i = 0; i < kLights; ++i) {
        Light& l = s.lights[i];
        set4(l.ambient, 0, 0, 0, 1);
        // Only GL_LIGHT0 starts with white diffuse and specular; the other lights start black.
        const float on = i == 0 ? 1.0f : 0.0f;
        set4(l.diffuse, on, on, on, 1);
        set4(l.specular, on, on, on, 1);
        set4(l.position, 0, 0, 1, 0);
        // Constant attenuation 1; the linear and quadratic factors stay 0 from the
        // value-initialised AttribState.
        l.attenuation[0] = 1.0f;
    }
    for (auto& m : s.material) {
        set4(m.ambient, 0.2f, 0.2f, 0.2f, 1);
        set4(m.diffuse, 0.8f, 0.8f, 0.8f, 1);
        set4(m.specular, 0, 0, 0, 1);
        set4(m.emission, 0, 0, 0, 1);
    }
    set4(s.modelAmbient, 0.2f, 0.2f, 0.2f, 1);
    s.colorMaterialFace = GL_FRONT_AND_BACK;
    s.colorMaterialMode = kAmbientAndDiffuse;
    // The same value as kFogExp, so with fog enabled and no mode set, programKey encodes fog code
    // 2.
    s.fogMode = 0x0800;
    s.fogEnd = 1.0f;
    s.fogDensity = 1.0f;
    for (auto& unit : s.units) {
        unit.mode = kModulate;
        unit.combineRgb = unit.combineAlpha = kModulate;
        // Combiner defaults: argument 0 is the texture, 1 the previous unit's result and 2 the
        // constant colour. The RGB operands are colour, colour and alpha; the alpha operands are
        // all alpha.
        unit.sourceRgb[0] = unit.sourceAlpha[0] = kTextureSource;
        unit.sourceRgb[1] = unit.sourceAlpha[1] = kPrevious;
        unit.sourceRgb[2] = unit.sourceAlpha[2] = kConstant;
        unit.operandRgb[0] = unit.operandRgb[1] = kSrcColor;
        unit.operandRgb[2] = kSrcAlpha;
        for (auto& o : unit.operandAlpha)
            o = kSrcAlpha;
        unit.rgbScale = unit.alphaScale = 1.0f;
    }
    s.activeUnit = 0;
    s.blendSrc = GL_ONE;
    s.blendDst = GL_ZERO;
    s.depthFunc = GL_LESS;
    s.depthMask = true;
    s.matrixMode = kModelview;
    s.cullFaceMode = GL_BACK;
    s.polygonMode[0] = s.polygonMode[1] = kFill;
    s.lineWidth = 1.0f;
    // While the width is negative, serverScissor sends nothing, so WebGL keeps its own box until
    // gl1Scissor gives one.
    s.scissor[2] = -1;
    // Every texture matrix stack shrinks back to a single identity.
    for (auto& t : g.texture)
        t.assign(1, identity());
}

// Any matrix mode other than projection or texture selects the modelview stack. The texture mode
// uses the active unit's stack.
std::vector<Mat4>& currentStack() {
    if (g.s.matrixMode == kProjection)
        return g.projection;
    if (g.s.matrixMode == kTextureMatrix)
        return g.texture[g.s.activeUnit];
    return g.modelview;
}

size_t stackLimit() {
    return g.s.matrixMode == kModelview ? kModelviewDepth : kOtherDepth;
}

Mat4& currentMatrix() {
    return currentStack().back();
}

void multiplyCurrent(const Mat4& m) {
    currentMatrix() = multiply(currentMatrix(), m);
}

// Returns the shader name, or 0 after printing up to 2048 bytes of WebGL's log to stderr.
GLint compile(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "gl1: shader does not compile: %s\n", log);
        return 0;
    }
    return static_cast<GLint>(shader);
}

// The server state, set in WebGL where it differs from what WebGL holds; a change first
// sends the draws collected under the old state.
void serverSwitch(GLenum cap, bool on, bool& held) {
    // Nothing goes to WebGL, and nothing is flushed, when the shadow already holds the value.
    if (held == on)
        return;
    flushDraws();
    held = on;
    on ? glEnable(cap) : glDisable(cap);
}

void serverBlendFunc(GLenum src, GLenum dst) {
    ServerShadow& w = shared.server;
    if (w.blendSrc == src && w.blendDst == dst)
        return;
    flushDraws();
    w.blendSrc = src;
    w.blendDst = dst;
    glBlendFunc(src, dst);
}

void serverDepthFunc(GLenum func) {
    if (shared.server.depthFunc == func)
        return;
    flushDraws();
    shared.server.depthFunc = func;
    glDepthFunc(func);
}

void serverDepthMask(bool flag) {
    if (shared.server.depthMask == flag)
        return;
    flushDraws();
    shared.server.depthMask = flag;
    glDepthMask(flag ? GL_TRUE : GL_FALSE);
}

void serverCullFace(GLenum face) {
    if (shared.server.cullFaceMode == face)
        return;
    flushDraws();
    shared.server.cullFaceMode = face;
    glCullFace(face);
}

void serverViewport(const GLint v[4]) {
    GLint* held = shared.server.viewport;
    if (std::equal(v, v + 4, held))
        return;
    flushDraws();
    std::copy(v, v + 4, held);
    glViewport(v[0], v[1], v[2], v[3]);
}

void serverScissorTest(bool on) {
    if (shared.server.scissorTest == on)
        return;
    flushDraws();
    shared.server.scissorTest = on;
    on ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST);
}

void serverScissor(const GLint v[4]) {
    GLint* held = shared.server.scissor;
    // A negative width stands for "no box given" (see resetState), so nothing is sent.
    if (v[2] < 0 || std::equal(v, v + 4, held))
        return;
    flushDraws();
    std::copy(v, v + 4, held);
    glScissor(v[0], v[1], v[2], v[3]);
}

void serverClearColor(const float c[4]) {
    float* held = shared.server.clearColor;
    if (std::equal(c, c + 4, held))
        return;
    std::copy(c, c + 4, held); // clears send the draws before them
    glClearColor(c[0], c[1], c[2], c[3]);
}

void serverLineWidth(float width) {
    if (shared.server.lineWidth == width)
        return;
    flushDraws();
    shared.server.lineWidth = width;
    glLineWidth(width);
}

// No flush: the active unit only selects where later binds land and does not change how draws
// render.
void serverActiveUnit(GLenum unit) {
    if (shared.server.activeUnit == unit)
        return;
    shared.server.activeUnit = unit; // selects, draws nothing differently
    glActiveTexture(GL_TEXTURE0 + unit);
}

// glBindTexture binds to the active unit, so the unit is made active first and stays active.
// Callers that care set it again afterwards, as applyServerState does.
void serverBindTexture(GLenum unit, GLuint name) {
    if (shared.server.binding[unit] == name)
        return;
    flushDraws();
    serverActiveUnit(unit);
    shared.server.binding[unit] = name;
    glBindTexture(GL_TEXTURE_2D, name);
}

void serverFramebuffer(GLuint framebuffer) {
    if (shared.server.framebuffer == framebuffer)
        return;
    flushDraws();
    shared.server.framebuffer = framebuffer;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

// No flush: only flushDraws and programFor select programs, and flushDraws selects its own program
// right before it draws.
void serverProgram(GLuint program) {
    if (shared.server.program == program)
        return;
    shared.server.program = program;
    glUseProgram(program);
}

// The server state WebGL itself keeps, pushed after a pop, a context switch or at start.
void applyServerState() {
    const AttribState& s = g.s;
    ServerShadow& w = shared.server;
    serverSwitch(GL_BLEND, s.enables.blend, w.blend);
    serverSwitch(GL_DEPTH_TEST, s.enables.depthTest, w.depthTest);
    // Only polygonMode[0] is read; gl1PolygonMode sets both faces alike.
    const bool lines = s.polygonMode[0] == kLine;
    // Line-mode polygons are culled on the CPU; WebGL never culls lines.
    serverSwitch(GL_CULL_FACE, s.enables.cullFace && !lines, w.cullFace);
    serverBlendFunc(s.blendSrc, s.blendDst);
    serverDepthFunc(s.depthFunc);
    serverDepthMask(s.depthMask);
    serverCullFace(s.cullFaceMode);
    serverViewport(s.viewport);
    serverScissorTest(s.enables.scissorTest);
    serverScissor(s.scissor);
    serverClearColor(s.clearColor);
    serverLineWidth(s.lineWidth);
    // The textures are bound first because each bind moves WebGL's active unit; the layer's active
    // unit is restored after them.
    for (int i = 0; i < kUnits; ++i)
        serverBindTexture(i, s.units[i].binding);
    serverActiveUnit(s.activeUnit);
    // The framebuffer is per-context state, so a context switch rebinds it here.
    serverFramebuffer(g.framebuffer);
}

// a to k name the upper 3x3 row by row (a = m[0], b = m[4], c = m[8]); det is its determinant. A
// singular matrix gives all zeros. For example, a uniform scale of 2 has det 8 and yields diagonal
// entries 4 / 8 = 0.5.
void normalMatrix(const Mat4& mv, float out[9]) {
    const float* m = mv.m;
    const float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], h = m[2], i = m[6],
                k = m[10];
    const float det = a * (e * k - f * i) - b * (d * k - f * h) + c * (d * i - e * h);
    const float inv = det != 0.0f ? 1.0f / det : 0.0f;
    // Inverse transpose of the upper 3x3, column-major.
    out[0] = (e * k - f * i) * inv;
    out[1] = -(b * k - c * i) * inv;
    out[2] = (b * f - c * e) * inv;
    out[3] = -(d * k - f * h) * inv;
    out[4] = (a * k - c * h) * inv;
    out[5] = -(a * f - c * d) * inv;
    out[6] = (d * i - e * h) * inv;
    out[7] = -(a * i - b * h) * inv;
    out[8] = (a * e - b * d) * inv;
}

// The uniforms' values for a draw from the current state (see UniformValues).
void gatherUniforms(float lineHalfWidth, UniformValues& v) {
    // Only the current state is read. Units whose coordinates are not read, lights that are off,
    // and the whole lighting and fog groups while disabled stay zero.
    const AttribState& s = g.s;
    // Zeroing first lets submit compare two draws' values bytewise.
    std::memset(&v, 0, sizeof v);
    std::memcpy(v.modelview, g.modelview.back().m, sizeof v.modelview);
    std::memcpy(v.projection, g.projection.back().m, sizeof v.projection);
    normalMatrix(g.modelview.back(), v.normalMatrix);
    for (int i = 0; i < kUnits; ++i) {
        const UnitEnv& e = s.units[i];
        if (!coordsRead(i))
            continue;
        std::memcpy(v.texMatrix + i * 16, g.texture[i].back().m, sizeof(Mat4));
        // Generation counts only when both the enable bit and sphere-map mode are set for the
        // coordinate.
        v.texGen[i * 2] = s.enables.texGenS[i] && e.genS;
        v.texGen[i * 2 + 1] = s.enables.texGenT[i] && e.genT;
        if (g.fragmentProgram)
            continue; // the environments are the program's
        v.texEnabled[i] = 1;
        auto t = shared.textures.find(e.binding);
        // A name the texture map does not know is treated as having alpha.
        v.texHasAlpha[i] = t == shared.textures.end() || t->second.hasAlpha;
        v.env[i * 3] = e.mode;
        v.env[i * 3 + 1] = e.combineRgb;
        v.env[i * 3 + 2] = e.combineAlpha;
        for (int k = 0; k < 3; ++k) {
            v.sourceRgb[i * 3 + k] = e.sourceRgb[k];
            v.sourceAlpha[i * 3 + k] = e.sourceAlpha[k];
            v.operandRgb[i * 3 + k] = e.operandRgb[k];
            v.operandAlpha[i * 3 + k] = e.operandAlpha[k];
        }
        v.scale[i * 2] = e.rgbScale;
        v.scale[i * 2 + 1] = e.alphaScale;
        copy4(v.envColor + i * 4, e.color);
    }
    v.lighting = s.enables.lighting;
    v.normalize = s.enables.normalize;
    if (s.enables.lighting) {
        v.twoSide = s.twoSide;
        v.separateSpecular = s.separateSpecular;
        v.colorMaterial = s.enables.colorMaterial ? static_cast<GLint>(s.colorMaterialMode) : 0;
        // Any face value other than front or back counts as both faces, code 3, matching
        // programKey.
        v.colorMaterialFaces = s.colorMaterialFace == GL_FRONT  ? 1
                               : s.colorMaterialFace == GL_BACK ? 2
                                                                : 3;
        copy4(v.modelAmbient, s.modelAmbient);
        for (int i = 0; i < kLights; ++i) {
            const Light& l = s.lights[i];
            v.lightEnabled[i] = s.enables.light[i];
            // A disabled light's values stay zero, so changing them does not split batches.
            if (!s.enables.light[i])
                continue;
            copy4(v.lightPosition + i * 4, l.position);
            copy4(v.lightAmbient + i * 4, l.ambient);
            copy4(v.lightDiffuse + i * 4, l.diffuse);
            copy4(v.lightSpecular + i * 4, l.specular);
            std::memcpy(v.lightAttenuation + i * 3, l.attenuation, 3 * sizeof(float));
        }
        for (int f = 0; f < 2; ++f) {
            copy4(v.materialAmbient + f * 4, s.material[f].ambient);
            copy4(v.materialDiffuse + f * 4, s.material[f].diffuse);
            copy4(v.materialSpecular + f * 4, s.material[f].specular);
            copy4(v.materialEmission + f * 4, s.material[f].emission);
            v.materialShininess[f] = s.material[f].shininess;
        }
    }
    if (s.enables.fog) {
        v.fogMode = static_cast<GLint>(s.fogMode);
        copy4(v.fogColor, s.fogColor);
        v.fogParams[0] = s.fogStart;
        v.fogParams[1] = s.fogEnd;
        v.fogParams[2] = s.fogDensity;
    }
    v.lineHalfWidth = lineHalfWidth;
}

// Sets the program's uniforms to `v`, calling WebGL only for those that differ from what
// the program holds. Lighting's are left as they are while lighting is off (unread).
void uploadUniforms(Program& p, const UniformValues& v) {
    // `held` mirrors what the WebGL program holds. Uniforms go out only when their bytes differ
    // from it, or all of them on the program's first use.
    const Uniforms& u = p.u;
    UniformValues& held = p.values;
    const bool all = !p.uploaded;
    p.uploaded = true;
#define GL1_CHANGED(field) (all || std::memcmp(&v.field, &held.field, sizeof v.field) != 0)
// The shadow is updated even where the location is -1, so a uniform the program lacks is not
// compared again until its value changes.
#define GL1_UPLOAD(field, call)                                                                    \
    if (GL1_CHANGED(field)) {                                                                      \
        if (u.field >= 0) /* made constant in this program */                                      \
            call;                                                                                  \
        std::memcpy(&held.field, &v.field, sizeof v.field);                                        \
    }
    GL1_UPLOAD(modelview, glUniformMatrix4fv(u.modelview, 1, GL_FALSE, v.modelview));
    GL1_UPLOAD(projection, glUniformMatrix4fv(u.projection, 1, GL_FALSE, v.projection));
    GL1_UPLOAD(normalMatrix, glUniformMatrix3fv(u.normalMatrix, 1, GL_FALSE, v.normalMatrix));
    GL1_UPLOAD(texMatrix, glUniformMatrix4fv(u.texMatrix, kUnits, GL_FALSE, v.texMatrix));
    GL1_UPLOAD(texGen, glUniform2iv(u.texGen, kUnits, v.texGen));
    GL1_UPLOAD(texEnabled, glUniform1iv(u.texEnabled, kUnits, v.texEnabled));
    GL1_UPLOAD(texHasAlpha, glUniform1iv(u.texHasAlpha, kUnits, v.texHasAlpha));
    GL1_UPLOAD(env, glUniform3iv(u.env, kUnits, v.env));
    GL1_UPLOAD(sourceRgb, glUniform3iv(u.sourceRgb, kUnits, v.sourceRgb));
    GL1_UPLOAD(sourceAlpha, glUniform3iv(u.sourceAlpha, kUnits, v.sourceAlpha));
    GL1_UPLOAD(operandRgb, glUniform3iv(u.operandRgb, kUnits, v.operandRgb));
    GL1_UPLOAD(operandAlpha, glUniform3iv(u.operandAlpha, kUnits, v.operandAlpha));
    GL1_UPLOAD(scale, glUniform2fv(u.scale, kUnits, v.scale));
    GL1_UPLOAD(envColor, glUniform4fv(u.envColor, kUnits, v.envColor));
    GL1_UPLOAD(lighting, glUniform1i(u.lighting, v.lighting));
    GL1_UPLOAD(normalize, glUniform1i(u.normalize, v.normalize));
    // While lighting is off, these uniforms are neither sent nor recorded. The shadow keeps the
    // values last sent, so the next lit draw compares against what the program really holds.
    if (v.lighting) {
        GL1_UPLOAD(twoSide, glUniform1i(u.twoSide, v.twoSide));
        GL1_UPLOAD(separateSpecular, glUniform1i(u.separateSpecular, v.separateSpecular));
        GL1_UPLOAD(colorMaterial, glUniform1i(u.colorMaterial, v.colorMaterial));
        GL1_UPLOAD(colorMaterialFaces, glUniform1i(u.colorMaterialFaces, v.colorMaterialFaces));
        GL1_UPLOAD(modelAmbient, glUniform4fv(u.modelAmbient, 1, v.modelAmbient));
        GL1_UPLOAD(lightEnabled, glUniform1iv(u.lightEnabled, kLights, v.lightEnabled));
        GL1_UPLOAD(lightPosition, glUniform4fv(u.lightPosition, kLights, v.lightPosition));
        GL1_UPLOAD(lightAmbient, glUniform4fv(u.lightAmbient, kLights, v.lightAmbient));
        GL1_UPLOAD(lightDiffuse, glUniform4fv(u.lightDiffuse, kLights, v.lightDiffuse));
        GL1_UPLOAD(lightSpecular, glUniform4fv(u.lightSpecular, kLights, v.lightSpecular));
        GL1_UPLOAD(lightAttenuation, glUniform3fv(u.lightAttenuation, kLights, v.lightAttenuation));
        GL1_UPLOAD(materialAmbient, glUniform4fv(u.materialAmbient, 2, v.materialAmbient));
        GL1_UPLOAD(materialDiffuse, glUniform4fv(u.materialDiffuse, 2, v.materialDiffuse));
        GL1_UPLOAD(materialSpecular, glUniform4fv(u.materialSpecular, 2, v.materialSpecular));
        GL1_UPLOAD(materialEmission, glUniform4fv(u.materialEmission, 2, v.materialEmission));
        GL1_UPLOAD(materialShininess, glUniform1fv(u.materialShininess, 2, v.materialShininess));
    }
    GL1_UPLOAD(fogMode, glUniform1i(u.fogMode, v.fogMode));
    GL1_UPLOAD(fogColor, glUniform4fv(u.fogColor, 1, v.fogColor));
    GL1_UPLOAD(fogParams, glUniform3fv(u.fogParams, 1, v.fogParams));
    GL1_UPLOAD(lineHalfWidth, glUniform1f(u.lineHalfWidth, v.lineHalfWidth));
#undef GL1_UPLOAD
#undef GL1_CHANGED
}

// True when the polygon v[0..n) faces away under the current cull mode (window space).
bool culled(const Vertex* v, size_t n) {
    // Desktop GL culls polygons before line mode draws their outlines, and WebGL cannot do that
    // for lines, so the test runs here on the CPU.
    if (!g.s.enables.cullFace)
        return false;
    const Mat4 mvp = multiply(g.projection.back(), g.modelview.back());
    float area = 0.0f;
    float px = 0, py = 0, fx = 0, fy = 0;
    for (size_t i = 0; i < n; ++i) {
        float clip[4];
        transform(mvp, v[i].position, clip);
        if (clip[3] <= 0.0f)
            return false; // crosses the eye plane: leave it to the clipper
        const float x = clip[0] / clip[3], y = clip[1] / clip[3];
        if (i == 0) {
            fx = x;
            fy = y;
        } else {
            // Shoelace sum over consecutive normalised device coordinates, giving twice the signed
            // area; the closing edge back to the first vertex is added after the loop.
            area += px * y - x * py;
        }
        px = x;
        py = y;
    }
    area += px * fy - fx * py;
    // A counter-clockwise polygon (positive area) faces front. For example, (0,0), (1,0), (0,1)
    // sums to 1. Culling follows GL's default front face.
    const bool front = area > 0.0f;
    // Culling both faces drops every polygon, whatever its winding.
    if (g.s.cullFaceMode == GL_FRONT_AND_BACK)
        return true;
    return g.s.cullFaceMode == GL_FRONT ? front : !front;
}

// Appends the polygon's n edges as n vertex pairs, or nothing when culled.
void addEdges(const Vertex* v, size_t n, std::vector<Vertex>& out) {
    if (culled(v, n))
        return;
    for (size_t i = 0; i < n; ++i) {
        out.push_back(v[i]);
        out.push_back(v[(i + 1) % n]);
    }
}

// Polygons as their outlines, one line pair per edge, as GL's line polygon mode draws them.
void outline(GLenum mode, const std::vector<Vertex>& in, std::vector<Vertex>& out) {
    // Each face's edges are drawn separately, so edges shared between faces are drawn twice, once
    // per face.
    const size_t n = in.size();
    out.clear();
    if (mode == GL_TRIANGLES) {
        for (size_t i = 0; i + 2 < n; i += 3)
            addEdges(&in[i], 3, out);
    } else if (mode == kQuads) {
        for (size_t i = 0; i + 3 < n; i += 4)
            addEdges(&in[i], 4, out);
    } else if (mode == GL_TRIANGLE_STRIP) {
        // Odd triangles of a strip swap their first two vertices to keep the strip's winding for
        // the cull test.
        for (size_t i = 0; i + 2 < n; ++i) {
            Vertex t[3] = {in[i], in[i + 1], in[i + 2]};
            if (i % 2)
                std::swap(t[0], t[1]);
            addEdges(t, 3, out);
        }
    } else if (mode == GL_TRIANGLE_FAN) {
        for (size_t i = 1; i + 1 < n; ++i) {
            Vertex t[3] = {in[0], in[i], in[i + 1]};
            addEdges(t, 3, out);
        }
    } else if (mode == kQuadStrip) {
        for (size_t i = 0; i + 3 < n; i += 2) {
            // A quad strip's pair of rungs, i, i+1 and i+2, i+3, forms a quad whose perimeter runs
            // i, i+1, i+3, i+2. For example, strip 0 1 2 3 gives quad 0 1 3 2.
            Vertex q[4] = {in[i], in[i + 1], in[i + 3], in[i + 2]};
            addEdges(q, 4, out);
        }
    } else if (mode == kPolygon && n >= 3) {
        addEdges(in.data(), n, out);
    }
}

// Quads, quad strips and polygons as triangles; WebGL's own primitives pass unchanged.
GLenum triangulate(GLenum mode, const std::vector<Vertex>& in, std::vector<Vertex>& out) {
    // Incomplete trailing groups are dropped; for example, seven vertices of quads make one quad.
    const size_t n = in.size();
    out.clear();
    if (mode == kQuads) {
        // Quad i..i+3 becomes triangles (0, 1, 2) and (0, 2, 3), keeping its winding.
        for (size_t i = 0; i + 3 < n; i += 4)
            for (size_t k : {0, 1, 2, 0, 2, 3})
                out.push_back(in[i + k]);
        return GL_TRIANGLES;
    }
    if (mode == kQuadStrip) {
        // Each rung pair becomes (i, i+1, i+3) and (i, i+3, i+2), the order listElements also
        // uses.
        for (size_t i = 0; i + 3 < n; i += 2)
            for (size_t k : {0, 1, 3, 0, 3, 2})
                out.push_back(in[i + k]);
        return GL_TRIANGLES;
    }
    if (mode == kPolygon) {
        out = in;
        return GL_TRIANGLE_FAN;
    }
    out = in;
    return mode;
}

// Lines as pairs of vertices, whatever primitive they came as.
void lineSegments(GLenum mode, const std::vector<Vertex>& in, std::vector<Vertex>& out) {
    // `in` must be a line primitive or GL_LINES output from outline. Any other mode is read as a
    // strip.
    const size_t n = in.size();
    out.clear();
    if (mode == GL_LINES) {
        // A trailing odd vertex is dropped: five vertices give two segments.
        out.assign(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(n - n % 2));
        return;
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        out.push_back(in[i]);
        out.push_back(in[i + 1]);
    }
    // A loop closes back to vertex 0 only from three vertices up; two would just repeat their one
    // segment.
    if (mode == GL_LINE_LOOP && n > 2) {
        out.push_back(in[n - 1]);
        out.push_back(in[0]);
    }
}

// Smooth lines as Mesa's software rasterisers draw them: a pixel's alpha is scaled by how
// far its centre lies from the line, 1 on it falling to 0 at half the width plus half a
// pixel, and by where it lies along the line, 1/2 at an end, rising to 1 half a pixel in
// and falling to 0 half a pixel out. Each segment becomes a quad that much larger in window
// space; the shader scales the alpha.
void smoothLineQuads(const std::vector<Vertex>& segments, float halfWidth,
                     std::vector<Vertex>& out) {
    // Works in window space: each end is projected, the direction is measured in pixels, and the
    // quad's corner offsets are turned back into normalised device units.
    const Mat4 mvp = multiply(g.projection.back(), g.modelview.back());
    // Clamped to 1 so that an empty viewport does not divide by zero.
    const float vw = static_cast<float>(std::max(g.s.viewport[2], 1));
    const float vh = static_cast<float>(std::max(g.s.viewport[3], 1));
    auto clip = [&](const Vertex& v, float out4[4]) {
        for (int r = 0; r < 4; ++r)
            out4[r] = mvp.m[r] * v.position[0] + mvp.m[4 + r] * v.position[1] +
                      mvp.m[8 + r] * v.position[2] + mvp.m[12 + r] * v.position[3];
    };
    out.clear();
    for (size_t i = 0; i + 1 < segments.size(); i += 2) {
        float a[4], b[4];
        clip(segments[i], a);
        clip(segments[i + 1], b);
        // A segment reaching behind the eye has no window direction: left out, as are
        // segments of no length on the screen.
        if (a[3] <= 1e-6f || b[3] <= 1e-6f)
            continue;
        // The ends' difference in normalised device units, times half the viewport, gives pixels.
        // For example, 0.5 across an 800-pixel viewport is 200 pixels.
        const float dx = (b[0] / b[3] - a[0] / a[3]) * 0.5f * vw;
        const float dy = (b[1] / b[3] - a[1] / a[3]) * 0.5f * vh;
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length < 1e-6f)
            continue;
        // The unit direction in pixels. (-uy, ux) is its perpendicular, used for the width.
        const float ux = dx / length, uy = dy / length; // along, in pixels
        constexpr float kEnd = 0.5f;
        // Corners 0 and 1 sit at the start and 2 and 3 at the end. The across signs +, -, -, +
        // walk the quad's perimeter, so listElements' quad split into (0, 1, 2) and (0, 2, 3)
        // covers it.
        Vertex corners[4] = {segments[i], segments[i], segments[i + 1], segments[i + 1]};
        const float across[4] = {1.0f, -1.0f, -1.0f, 1.0f};
        const float along[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
        for (int k = 0; k < 4; ++k) {
            // Each corner moves halfWidth pixels sideways and half a pixel past its end.
            const float px = -uy * halfWidth * across[k] + ux * kEnd * along[k];
            const float py = ux * halfWidth * across[k] + uy * kEnd * along[k];
            Vertex& c = corners[k];
            // Converts the pixel offset to normalised device units: 2 / vw per pixel, so 0.0025
            // for an 800-pixel viewport.
            c.line[0] = px * 2.0f / vw;
            c.line[1] = py * 2.0f / vh;
            // The corner's signed distance from the centre line. The shader's clamp(uLineHalfWidth
            // - |d|) gives 1 on the line and 0 at the quad's edge. For example, a 1-pixel line has
            // halfWidth 1 and fades to 0 one pixel out.
            c.line[2] = across[k] * halfWidth;
            // -0.5 at the start corners and length + 0.5 at the end corners. clamp(0.5 + d) then
            // gives 0 at the quad's edge, 1/2 at the line's start point and 1 half a pixel in;
            // line[4] does the same from the end.
            c.line[3] = along[k] < 0.0f ? -kEnd : length + kEnd; // from the start
            c.line[4] = along[k] < 0.0f ? length + kEnd : -kEnd; // to the end
        }
        out.insert(out.end(), corners, corners + 4); // a quad: four vertices, six elements
    }
}

// Relies on GL_TRIANGLES, GL_TRIANGLE_STRIP and GL_TRIANGLE_FAN being followed directly by quads,
// quad strips and polygons in the enum values, so the range covers all six polygon modes.
bool polygonal(GLenum mode) {
    return mode >= GL_TRIANGLES && mode <= kPolygon;
}

// The list primitive a mode is drawn as, and its elements (positions in the draw's
// sequence of vertices) in the order GL gives each triangle or segment, so that faces keep
// their winding.
GLenum listPrimitive(GLenum mode) {
    // Line strips and loops are drawn as separate segments; everything not a point or a line
    // becomes triangles.
    if (mode == GL_POINTS)
        return GL_POINTS;
    if (mode == GL_LINES || mode == GL_LINE_STRIP || mode == GL_LINE_LOOP)
        return GL_LINES;
    return GL_TRIANGLES;
}

// `n` is the number of vertices in the sequence; incomplete trailing groups get no elements.
void listElements(GLenum mode, uint32_t n, std::vector<uint32_t>& out) {
    out.clear();
    auto put = [&out](uint32_t a, uint32_t b, uint32_t c) {
        out.push_back(a);
        out.push_back(b);
        out.push_back(c);
    };
    switch (mode) {
    case GL_POINTS:
        for (uint32_t i = 0; i < n; ++i)
            out.push_back(i);
        break;
    case GL_LINES:
        for (uint32_t i = 0; i + 1 < n; i += 2) {
            out.push_back(i);
            out.push_back(i + 1);
        }
        break;
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
        for (uint32_t i = 0; i + 1 < n; ++i) {
            out.push_back(i);
            out.push_back(i + 1);
        }
        if (mode == GL_LINE_LOOP && n > 2) {
            out.push_back(n - 1);
            out.push_back(0);
        }
        break;
    case GL_TRIANGLES:
        for (uint32_t i = 0; i + 2 < n; i += 3)
            put(i, i + 1, i + 2);
        break;
    case GL_TRIANGLE_STRIP:
        // Odd triangles swap their first two elements: i = 1 gives (2, 1, 3), so every triangle
        // keeps the strip's winding.
        for (uint32_t i = 0; i + 2 < n; ++i)
            if (i % 2)
                put(i + 1, i, i + 2);
            else
                put(i, i + 1, i + 2);
        break;
    case GL_TRIANGLE_FAN:
    case kPolygon:
        // A polygon is fanned from its first vertex, as a triangle fan is.
        for (uint32_t i = 1; i + 1 < n; ++i)
            put(0, i, i + 1);
        break;
    case kQuads:
        for (uint32_t i = 0; i + 3 < n; i += 4) {
            put(i, i + 1, i + 2);
            put(i, i + 2, i + 3);
        }
        break;
    case kQuadStrip:
        // Strip 0..5 gives (0, 1, 3), (0, 3, 2), (2, 3, 5), (2, 5, 4).
        for (uint32_t i = 0; i + 3 < n; i += 2) {
            put(i, i + 1, i + 3);
            put(i, i + 3, i + 2);
        }
        break;
    // An unknown mode gives no elements, and submit then drops the draw.
    default:
        break;
    }
}

// What a draw's vertices need to carry: an attribute the program does not read, or one
// every vertex has alike, is left out and set once as a constant.
Format vertexFormat(const Vertex* v, size_t n, bool smoothLines) {
    // A smaller format means less to pack and stream, and constants of unread attributes stay zero
    // so they never split a batch.
    const AttribState& s = g.s;
    Format f;
    std::memset(&f, 0, sizeof f);
    bool w1 = true, sameColor = true, sameNormal = true;
    // The initialisers assume kUnits is 4.
    bool r0[kUnits] = {true, true, true, true}, q1[kUnits] = {true, true, true, true};
    for (size_t i = 0; i < n; ++i) {
        w1 = w1 && v[i].position[3] == 1.0f;
        sameColor = sameColor && std::memcmp(v[i].color, v[0].color, sizeof v[i].color) == 0;
        sameNormal = sameNormal && std::memcmp(v[i].normal, v[0].normal, sizeof v[i].normal) == 0;
        for (int u = 0; u < kUnits; ++u) {
            r0[u] = r0[u] && v[i].tex[u][2] == 0.0f;
            q1[u] = q1[u] && v[i].tex[u][3] == 1.0f;
        }
    }
    // When every w is 1, the position travels as three floats and WebGL supplies w = 1 for the
    // missing component.
    f.size[kPositionAttr] = w1 ? 3 : 4;
    bool texGen = false;
    for (int u = 0; u < kUnits; ++u) {
        if (!coordsRead(u))
            continue;
        // Left out, r is 0 and q is 1; a program divides by q only for a size of 4.
        f.size[kTex0Attr + u] = !q1[u] ? 4 : !r0[u] ? 3 : 2;
        texGen = texGen || (s.enables.texGenS[u] && s.units[u].genS) ||
                 (s.enables.texGenT[u] && s.units[u].genT);
    }
    // Lit without colour material, the colour is not read.
    const bool colorRead = !s.enables.lighting || s.enables.colorMaterial;
    if (colorRead && !sameColor)
        f.size[kColorAttr] = 4;
    else if (colorRead && n > 0)
        copy4(f.color, v[0].color);
    // Sphere-map generation reads the normal, so texgen needs it even when lighting is off.
    const bool normalRead = s.enables.lighting || texGen;
    if (normalRead && !sameNormal)
        f.size[kNormalAttr] = 3;
    else if (normalRead && n > 0)
        std::memcpy(f.normal, v[0].normal, sizeof f.normal);
    // Five floats: the corner's offset (2) and its across, from-start and to-end distances (3).
    if (smoothLines)
        f.size[kLineAttr] = 5;
    return f;
}

// The vertex size in floats: for example position 3, colour 4 and unit 0's coordinates 2 make 9.
size_t formatStride(const Format& f) {
    size_t n = 0;
    for (uint8_t k : f.size)
        n += k;
    return n;
}

// The order here (position, colour, normal, each unit, line) must match the offsets setFormat
// gives the attribute pointers.
void packVertex(const Vertex& v, const Format& f, float* out) {
    auto put = [&out](const float* from, int count) {
        std::memcpy(out, from, count * sizeof(float));
        out += count;
    };
    put(v.position, f.size[kPositionAttr]);
    put(v.color, f.size[kColorAttr]);
    put(v.normal, f.size[kNormalAttr]);
    for (int u = 0; u < kUnits; ++u)
        put(v.tex[u], f.size[kTex0Attr + u]);
    put(v.line, f.size[kLineAttr]);
}

// The attribute pointers and constants for format f (vertex 0 at the buffer's start: a
// batch's indices count from where its vertices were written).
void setFormat(const Format& f) {
    // Every pointer is set again whenever the format changes, since the stride and offsets move
    // with it.
    if (shared.formatKnown && shared.format == f)
        return;
    const GLsizei stride = static_cast<GLsizei>(formatStride(f) * sizeof(float));
    size_t offset = 0;
    // An attribute's array is enabled or disabled only when that differs from the format WebGL was
    // last set for. A disabled attribute takes `constant` for every vertex.
    auto attribute = [&](GLuint location, int size, const float* constant) {
        const Format& held = shared.format;
        const bool known = shared.formatKnown;
        if (size > 0) {
            if (!known || held.size[location] == 0)
                glEnableVertexAttribArray(location);
            glVertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(offset * sizeof(float)));
            offset += static_cast<size_t>(size);
            return;
        }
        if (!known || held.size[location] != 0)
            glDisableVertexAttribArray(location);
        if (constant)
            glVertexAttrib4f(location, constant[0], constant[1], constant[2], constant[3]);
    };
    const float color[4] = {f.color[0], f.color[1], f.color[2], f.color[3]};
    // The constant normal has w 0; the shader's normal attribute may read only its first three
    // components.
    const float normal[4] = {f.normal[0], f.normal[1], f.normal[2], 0.0f};
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The default for positions and coordinates: a coordinate left out reads with r 0 and q 1.
    const float origin[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    attribute(kPositionAttr, f.size[kPositionAttr], origin);
    attribute(kColorAttr, f.size[kColorAttr], color);
    attribute(kNormalAttr, f.size[kNormalAttr], normal);
    for (int u = 0; u < kUnits; ++u)
        attribute(kTex0Attr + u, f.size[kTex0Attr + u], origin);
    // The line's offset and coverage are one attribute of the format, two of the shader.
    const int line = f.size[kLineAttr];
    // The line's five floats sit at one offset; the first two go to kLineAttr and the last three
    // to kLineAttr + 1.
    if (line > 0) {
        if (!shared.formatKnown || shared.format.size[kLineAttr] == 0) {
            glEnableVertexAttribArray(kLineAttr);
            glEnableVertexAttribArray(kLineAttr + 1);
        }
        glVertexAttribPointer(kLineAttr, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offset * sizeof(float)));
        glVertexAttribPointer(kLineAttr + 1, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>((offset + 2) * sizeof(float)));
    } else {
        if (!shared.formatKnown || shared.format.size[kLineAttr] != 0) {
            glDisableVertexAttribArray(kLineAttr);
            glDisableVertexAttribArray(kLineAttr + 1);
        }
        // Non-smooth draws give both line attributes zero for every vertex.
        glVertexAttrib4fv(kLineAttr, zero);
        glVertexAttrib4fv(kLineAttr + 1, zero);
    }
    shared.format = f;
    shared.formatKnown = true;
}

// Writes `bytes` at a multiple of `align` in a streamed buffer, starting it afresh (its old
// contents left to the draws that use them) when full; returns the offset.
size_t stream(GLenum target, size_t& size, size_t& used, const void* data, size_t bytes,
              size_t align) {
    // Rounds the write position up to a multiple of `align`. For example, used 100 with align 36
    // gives 108, so for vertices the offset is a whole number of vertices.
    size_t at = (used + align - 1) / align * align;
    if (at + bytes > size) {
        // A full buffer is given new storage of at least 4 MiB (1 << 22 bytes), or the write's own
        // size if larger. The size never shrinks, and writing restarts at offset 0.
        size = std::max<size_t>(std::max<size_t>(size, 1 << 22), bytes);
        glBufferData(target, static_cast<GLsizeiptr>(size), nullptr, GL_STREAM_DRAW);
        at = 0;
    }
    glBufferSubData(target, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(bytes), data);
    used = at + bytes;
    return at;
}

#ifdef GL1_STATS
// Experiment only: what each frame sends, and the window area its triangles cover.
struct KeyStats {
    // Per program key, summed over a frame until printStats clears them.
    double draws = 0, vertices = 0, triangles = 0, area = 0;
};
std::map<ProgramKey, KeyStats> frameStats;

// Clips the triangle in clip space against the near plane and the four side planes, each pass
// keeping the part where the distance is non-negative. It then sums the window-space area of what
// remains.
double clippedArea(const float a[4], const float b[4], const float c[4], const GLint* vp) {
    std::vector<std::array<float, 4>> poly = {
        {a[0], a[1], a[2], a[3]}, {b[0], b[1], b[2], b[3]}, {c[0], c[1], c[2], c[3]}};
    auto clipBy = [&poly](auto dist) {
        std::vector<std::array<float, 4>> out;
        for (size_t i = 0; i < poly.size(); ++i) {
            const auto& p = poly[i];
            const auto& q = poly[(i + 1) % poly.size()];
            const float dp = dist(p), dq = dist(q);
            if (dp >= 0)
                out.push_back(p);
            if ((dp >= 0) != (dq >= 0)) {
                const float t = dp / (dp - dq);
                std::array<float, 4> r;
                for (int k = 0; k < 4; ++k)
                    r[k] = p[k] + t * (q[k] - p[k]);
                out.push_back(r);
            }
        }
        poly = out;
    };
    clipBy([](const std::array<float, 4>& p) { return p[2] + p[3]; });
    clipBy([](const std::array<float, 4>& p) { return p[3] - p[0]; });
    clipBy([](const std::array<float, 4>& p) { return p[3] + p[0]; });
    clipBy([](const std::array<float, 4>& p) { return p[3] - p[1]; });
    clipBy([](const std::array<float, 4>& p) { return p[3] + p[1]; });
    if (poly.size() < 3)
        return 0;
    double area = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const auto& p = poly[i];
        const auto& q = poly[(i + 1) % poly.size()];
        // Window coordinates relative to the viewport's centre; the viewport's origin does not
        // change an area.
        const double px = p[0] / p[3] * 0.5 * vp[2], py = p[1] / p[3] * 0.5 * vp[3];
        const double qx = q[0] / q[3] * 0.5 * vp[2], qy = q[1] / q[3] * 0.5 * vp[3];
        area += px * qy - qx * py;
    }
    return 0.5 * area; // signed: positive counter-clockwise
}

void countBatch(const Batch& b) {
    KeyStats& k = frameStats[b.key];
    k.draws += 1;
    // Vertices are counted as floats divided by the stride.
    k.vertices += static_cast<double>(b.vertices.size() / b.stride);
    if (b.primitive != GL_TRIANGLES)
        return;
    k.triangles += static_cast<double>(b.indices.size() / 3);
    Mat4 mv, pr;
    std::memcpy(mv.m, b.uniforms.modelview, sizeof mv.m);
    std::memcpy(pr.m, b.uniforms.projection, sizeof pr.m);
    const Mat4 mvp = multiply(pr, mv);
    const int ps = b.format.size[kPositionAttr];
    auto clip = [&](uint32_t i, float out[4]) {
        const float* v = b.vertices.data() + i * b.stride;
        const float in[4] = {v[0], v[1], v[2], ps == 4 ? v[3] : 1.0f};
        transform(mvp, in, out);
    };
    // Culling is counted as the draw ran: off for uncull batches, as flushDraws does it.
    const bool cull = shared.server.cullFace && !b.uncull;
    for (size_t i = 0; i + 2 < b.indices.size(); i += 3) {
        float a[4], c1[4], c2[4];
        clip(b.indices[i], a);
        clip(b.indices[i + 1], c1);
        clip(b.indices[i + 2], c2);
        const double area = clippedArea(a, c1, c2, shared.server.viewport);
        const bool front = area > 0;
        // With GL_BACK, only front faces are counted; with GL_FRONT, only back faces; with both,
        // none.
        if (cull && (shared.server.cullFaceMode == GL_FRONT_AND_BACK ||
                     (shared.server.cullFaceMode == GL_BACK) != front))
            continue;
        k.area += std::fabs(area);
    }
}

// Prints one line per frame. Each key shows its first three words in hex with its draws, vertices,
// triangles and covered area. gl1Finish calls it.
void printStats() {
    if (frameStats.empty())
        return;
    std::string line = "GL1STATS";
    for (const auto& [key, k] : frameStats) {
        char text[256];
        std::snprintf(text, sizeof text, " | k%x.%x.%x d%.0f v%.0f t%.0f a%.0f", key[0], key[1],
                      key[2], k.draws, k.vertices, k.triangles, k.area);
        line += text;
    }
    std::printf("%s\n", line.c_str());
    frameStats.clear();
}
#endif

// Sends the draw being collected.
void flushDraws() {
    // Every state change that alters how a draw renders calls this first, so the collected draw
    // goes out under the state it was gathered with.
    Batch& b = shared.batch;
    if (!b.active)
        return;
    // Cleared before anything else, so an empty batch or a program that did not build is simply
    // dropped.
    b.active = false;
    if (b.indices.empty())
        return;
    // Normally already built by submit. A key whose build failed has id 0 and draws nothing.
    Program& program = programFor(b.key);
    if (!program.id)
        return;
#ifdef GL1_STATS
    countBatch(b);
#endif
    serverProgram(program.id);
    uploadUniforms(program, b.uniforms);
    if (b.key[kProgramWord])
        uploadUserUniforms(program, b.key);
    setFormat(b.format);
    const size_t stride = b.stride * sizeof(float);
    // Aligned to the vertex stride so that the offset is a whole number of vertices, which
    // setFormat's attribute pointers need.
    const size_t at = stream(GL_ARRAY_BUFFER, shared.bufferSize, shared.bufferUsed,
                             b.vertices.data(), b.vertices.size() * sizeof(float), stride);
    // For example, a 36-byte stride written at byte 3600 gives first = 100, so index 0 becomes
    // 100.
    const auto first = static_cast<uint32_t>(at / stride);
    if (first)
        for (uint32_t& i : b.indices)
            i += first;
    const size_t indexAt =
        stream(GL_ELEMENT_ARRAY_BUFFER, shared.indexSize, shared.indexUsed, b.indices.data(),
               b.indices.size() * sizeof(uint32_t), sizeof(uint32_t));
    // Lines are never culled; their quads must not be either.
    const bool cull = shared.server.cullFace;
    // Only WebGL is touched, not the shadow, so culling is back on before anything else reads it.
    if (b.uncull && cull)
        glDisable(GL_CULL_FACE);
    glDrawElements(b.primitive, static_cast<GLsizei>(b.indices.size()), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(indexAt));
    if (b.uncull && cull)
        glEnable(GL_CULL_FACE);
}

// Draws that differ only in their one colour each go out together, every vertex then
// carrying its colour: a run of billboards, each its own colour, is one draw, not one each.
// True when `format` can join the batch that way (the batch carrying colours from here).
bool joinColours(Batch& b, const Format& format) {
    // The batch switches to per-vertex colour only when nothing but the colour differs.
    Format a = b.format, c = format;
    // Compares the two formats with their colour attribute and constant set aside.
    a.size[kColorAttr] = c.size[kColorAttr] = 0;
    std::fill(a.color, a.color + 4, 0.0f);
    std::fill(c.color, c.color + 4, 0.0f);
    // True when either side carries a colour, or their colour constants differ.
    const bool read = b.format.size[kColorAttr] || format.size[kColorAttr] ||
                      !std::equal(b.format.color, b.format.color + 4, format.color);
    if (!(a == c) || !read)
        return false;
    // Vertices packed with the batch's format take their own colour. A new draw with a constant
    // colour packs that same colour, since every one of its vertices holds it.
    if (b.format.size[kColorAttr])
        return true; // packed with the batch's format, the colour goes with each vertex
    // Each vertex so far gets the batch's colour, after its position.
    const size_t stride = b.stride, at = b.format.size[kPositionAttr];
    const size_t count = b.vertices.size() / stride;
    std::vector<float> widened(count * (stride + 4));
    for (size_t i = 0; i < count; ++i) {
        const float* from = b.vertices.data() + i * stride;
        float* to = widened.data() + i * (stride + 4);
        std::copy(from, from + at, to);
        std::copy(b.format.color, b.format.color + 4, to + at);
        std::copy(from + at, from + stride, to + at + 4);
    }
    b.vertices.swap(widened);
    b.format.size[kColorAttr] = 4;
    // Zeroed as vertexFormat leaves the constant of a packed attribute, so later formats compare
    // alike.
    std::fill(b.format.color, b.format.color + 4, 0.0f);
    b.stride = stride + 4;
    return true;
}

// Adds vertices v[0..n) and their elements (list primitive `primitive`) to the draw being
// collected, or sends that one first when this one cannot join it.
void submit(GLenum primitive, const Vertex* v, size_t n, const std::vector<uint32_t>& elements,
            float halfWidth) {
    // `v` holds the vertices and `elements` indexes them in list order. halfWidth > 0 marks
    // smooth-line quads.
    if (elements.empty() || n == 0)
        return;
    const Format format = vertexFormat(v, n, halfWidth > 0.0f);
    const ProgramKey key = programKey(halfWidth > 0.0f, format);
    // A program that does not build drops the draw before anything is collected.
    if (!programFor(key).id)
        return;
    // Static so the sizeable struct is reused instead of being built on the stack for each draw.
    static UniformValues uniforms;
    gatherUniforms(halfWidth, uniforms);
    // Smooth-line quads must not be culled. Line-mode outlines need no uncull, since
    // applyServerState already keeps WebGL's culling off in line mode.
    const bool uncull = halfWidth > 0.0f && g.s.enables.cullFace && g.s.polygonMode[0] != kLine;
    Batch& b = shared.batch;
    // A draw joins the batch only if the primitive, program key, cull handling and every uniform
    // byte are the same.
    const bool alike = b.active && b.primitive == primitive && b.key == key && b.uncull == uncull &&
                       std::memcmp(&b.uniforms, &uniforms, sizeof uniforms) == 0;
    // joinColours may widen the batch's vertices, but only when it returns true.
    const bool joins = alike && (b.format == format || joinColours(b, format));
    if (!joins) {
        flushDraws();
        b.active = true;
        b.primitive = primitive;
        b.key = key;
        b.uncull = uncull;
        b.format = format;
        b.uniforms = uniforms;
        b.stride = formatStride(format);
        b.vertices.clear();
        b.indices.clear();
    }
    // `base` is the batch's vertex count before this draw; its elements are shifted by that much.
    const auto base = static_cast<uint32_t>(b.vertices.size() / b.stride);
    const size_t start = b.vertices.size();
    b.vertices.resize(start + n * b.stride);
    float* out = b.vertices.data() + start;
    // Packed with the batch's format, which after a colour join carries colour even when this
    // draw's own format does not.
    for (size_t i = 0; i < n; ++i, out += b.stride)
        packVertex(v[i], b.format, out);
    for (uint32_t e : elements)
        b.indices.push_back(base + e);
}

// A draw of `mode` over vertices, in the order of `elements` where given (indices into
// vertices) or else in their own order.
void draw(GLenum mode, const std::vector<Vertex>& vertices,
          const std::vector<uint32_t>* elements = nullptr) {
    // Does nothing before gl1Init has succeeded, and nothing for an empty draw.
    if (!shared.ready || vertices.empty())
        return;
    const bool lines = mode == GL_LINES || mode == GL_LINE_STRIP || mode == GL_LINE_LOOP;
    // Outlined only when the front polygon mode is line and the primitive is a polygon one.
    const bool outlined = g.s.polygonMode[0] == kLine && polygonal(mode);
    // Smoothing applies to true lines and to polygon outlines alike.
    const bool smooth = g.s.enables.lineSmooth && (lines || outlined);
    // The common path copies no vertices: it builds list elements over the vertices as given.
    if (!outlined && !smooth) {
        std::vector<uint32_t>& list = g.listIndices;
        if (elements) {
            // List positions are mapped through the caller's elements. For example, a strip over
            // elements [7, 3, 9, 4] gives positions (0, 1, 2), (2, 1, 3) and so the list 7, 3, 9,
            // 9, 3, 4.
            listElements(mode, static_cast<uint32_t>(elements->size()), g.sequence);
            list.resize(g.sequence.size());
            for (size_t i = 0; i < list.size(); ++i)
                list[i] = (*elements)[g.sequence[i]];
        } else {
            listElements(mode, static_cast<uint32_t>(vertices.size()), list);
        }
        submit(listPrimitive(mode), vertices.data(), vertices.size(), list, 0.0f);
        return;
    }
    const std::vector<Vertex>* in = &vertices;
    // Outlining and segmenting walk vertices in order, so indexed vertices are first expanded into
    // their draw order.
    if (elements) {
        g.expanded.clear();
        for (uint32_t e : *elements)
            g.expanded.push_back(vertices[e]);
        in = &g.expanded;
    }
    GLenum drawMode;
    if (outlined) {
        outline(mode, *in, g.converted);
        drawMode = GL_LINES;
    } else {
        drawMode = triangulate(mode, *in, g.converted);
    }
    float halfWidth = 0.0f;
    if (smooth) {
        // Half the width plus half a pixel: width 1 gives 1, width 3 gives 2.
        halfWidth = 0.5f * g.s.lineWidth + 0.5f;
        lineSegments(drawMode, g.converted, g.scratch);
        smoothLineQuads(g.scratch, halfWidth, g.converted);
        // smoothLineQuads yields four corners per segment, which listElements then splits as
        // quads.
        drawMode = kQuads;
    }
    // Empty when every face was culled or every segment was skipped.
    if (g.converted.empty())
        return;
    listElements(drawMode, static_cast<uint32_t>(g.converted.size()), g.listIndices);
    submit(listPrimitive(drawMode), g.converted.data(), g.converted.size(), g.listIndices,
           halfWidth);
}

// Takes the current colour, normal and every unit's coordinates, as glVertex does.
Vertex currentVertex(float x, float y, float z, float w) {
    Vertex v;
    set4(v.position, x, y, z, w);
    copy4(v.color, g.s.color);
    std::memcpy(v.normal, g.s.normal, sizeof v.normal);
    for (int i = 0; i < kUnits; ++i)
        copy4(v.tex[i], g.s.tex[i]);
    return v;
}

// Unsigned bytes are normalised to 0..1, as colour arrays use them; shorts and ints pass as plain
// numbers. Any other type reads 0.
float component(const void* base, GLenum type, size_t index) {
    switch (type) {
    case GL_FLOAT:
        return static_cast<const float*>(base)[index];
    case GL_UNSIGNED_BYTE:
        return static_cast<const uint8_t*>(base)[index] / 255.0f;
    case GL_SHORT:
        return static_cast<const int16_t*>(base)[index];
    case GL_INT:
        return static_cast<float>(static_cast<const int32_t*>(base)[index]);
    default:
        return 0.0f;
    }
}

// Every type not listed, floats and ints among them, takes 4 bytes.
size_t typeSize(GLenum type) {
    switch (type) {
    case GL_UNSIGNED_BYTE:
        return 1;
    case GL_SHORT:
        return 2;
    default:
        return 4;
    }
}

// Reads element i of a client array into out (size components, the rest from fill).
void fetch(const ClientArray& a, size_t i, float* out, int maxSize) {
    // Stride 0 means tightly packed: three floats step 12 bytes. Components past a.size keep what
    // `out` held, which arrayVertex presets.
    const size_t stride = a.stride ? static_cast<size_t>(a.stride) : a.size * typeSize(a.type);
    const auto* p = static_cast<const uint8_t*>(a.pointer) + i * stride;
    for (int k = 0; k < std::min<int>(a.size, maxSize); ++k)
        out[k] = component(p, a.type, k);
}

Vertex arrayVertex(size_t i) {
    // Starts from the current values, so a disabled array leaves that attribute at its current
    // value.
    Vertex v = currentVertex(0, 0, 0, 1);
    fetch(g.vertexArray, i, v.position, 4);
    if (g.vertexArray.size < 3)
        v.position[2] = 0.0f;
    if (g.normalArray.enabled)
        fetch(g.normalArray, i, v.normal, 3);
    if (g.colorArray.enabled) {
        // A colour array of three components gets alpha 1.
        v.color[3] = 1.0f;
        fetch(g.colorArray, i, v.color, 4);
    }
    for (int u = 0; u < kUnits; ++u)
        if (g.texArray[u].enabled) {
            // Coordinates are preset to (0, 0, 0, 1), so a two-component array gives r 0 and q 1.
            set4(v.tex[u], 0, 0, 0, 1);
            fetch(g.texArray[u], i, v.tex[u], 4);
        }
    return v;
}

// Any type other than unsigned byte or short is read as 32-bit.
size_t indexAt(GLenum type, const void* indices, size_t i) {
    switch (type) {
    case GL_UNSIGNED_BYTE:
        return static_cast<const uint8_t*>(indices)[i];
    case GL_UNSIGNED_SHORT:
        return static_cast<const uint16_t*>(indices)[i];
    default:
        return static_cast<const uint32_t*>(indices)[i];
    }
}

// RGB(A)/BGR(A) bytes at the unpack alignment to tightly packed RGBA; base formats without
// alpha read as opaque, as desktop GL samples them.
bool toRgba(GLsizei w, GLsizei h, GLenum format, GLenum type, const void* pixels, bool keepAlpha,
            std::vector<uint8_t>& out) {
    // Only unsigned bytes are converted; any other type fails, and the callers report
    // GL_INVALID_ENUM.
    if (type != GL_UNSIGNED_BYTE)
        return false;
    int channels;
    switch (format) {
    case GL_RGB:
    case kBgr:
        channels = 3;
        break;
    case GL_RGBA:
    case kBgra:
        channels = 4;
        break;
    case kLuminance:
    case kAlpha:
        channels = 1;
        break;
    default:
        return false;
    }
    // Prefilled with 255, so channels the source lacks read as opaque white. A null `pixels`
    // yields an opaque white image of the given size.
    out.assign(static_cast<size_t>(w) * h * 4, 255);
    if (!pixels)
        return true;
    const size_t row = static_cast<size_t>(w) * channels;
    // Source rows are padded to the unpack alignment. For example, three RGB pixels make 9 bytes,
    // padded to 12 at alignment 4.
    const size_t pitch = (row + g.unpackAlignment - 1) / g.unpackAlignment * g.unpackAlignment;
    const bool swap = format == kBgr || format == kBgra;
    for (GLsizei y = 0; y < h; ++y) {
        const auto* src = static_cast<const uint8_t*>(pixels) + y * pitch;
        uint8_t* dst = out.data() + static_cast<size_t>(y) * w * 4;
        for (GLsizei x = 0; x < w; ++x, src += channels, dst += 4) {
            if (format == kAlpha) { // white, so MODULATE keeps the fragment's colour
                dst[3] = src[0];
                continue;
            }
            if (channels == 1) {
                dst[0] = dst[1] = dst[2] = src[0];
                continue;
            }
            dst[0] = src[swap ? 2 : 0];
            dst[1] = src[1];
            dst[2] = src[swap ? 0 : 2];
            // Source alpha is kept only when the internal format has alpha; RGBA data for an RGB
            // texture comes out opaque.
            if (channels == 4 && keepAlpha)
                dst[3] = src[3];
        }
    }
    return true;
}

// Numbers 1 and 3 are GL 1.0's component counts for an internal format. The RGB and luminance
// formats read as having no alpha; anything else, alpha formats included, reads as having it.
bool internalHasAlpha(GLint internal) {
    if (internal == kAlpha || internal == kAlpha8)
        return true;
    return !(internal == 3 || internal == GL_RGB || internal == GL_RGB8 || internal == kLuminance ||
             internal == 1);
}

void trackColorMaterial();

// Switches that only the shader reads are just stored; WebGL's own switches are also sent through
// the shadow.
void setEnable(GLenum cap, bool on) {
    Enables& e = g.s.enables;
    // The texture and texgen switches apply to the unit active at this call.
    const GLenum unit = g.s.activeUnit;
    if (cap >= kLight0 && cap < kLight0 + kLights) {
        e.light[cap - kLight0] = on;
        return;
    }
    switch (cap) {
    case kLighting:
        e.lighting = on;
        break;
    case kColorMaterial:
        e.colorMaterial = on;
        break;
    case kFog:
        e.fog = on;
        break;
    case kNormalize:
    // Rescaling is treated as full normalisation.
    case kRescaleNormal:
        e.normalize = on;
        break;
    case GL_TEXTURE_2D:
        e.texture[unit] = on;
        break;
    case kTexGenS:
        e.texGenS[unit] = on;
        break;
    case kTexGenT:
        e.texGenT[unit] = on;
        break;
    case kLineSmooth:
        e.lineSmooth = on;
        break;
    case kTexGenR:
    case kTexGenQ:
    case kPointSmooth:
    case kPolygonSmooth:
    case kAlphaTest:
        break; // not drawn differently here
    case GL_BLEND:
        e.blend = on;
        serverSwitch(GL_BLEND, on, shared.server.blend);
        break;
    case GL_DEPTH_TEST:
        e.depthTest = on;
        serverSwitch(GL_DEPTH_TEST, on, shared.server.depthTest);
        break;
    case GL_CULL_FACE:
        e.cullFace = on;
        // Through applyServerState because WebGL's culling also depends on the polygon mode.
        applyServerState();
        break;
    case GL_SCISSOR_TEST:
        e.scissorTest = on;
        serverScissorTest(on);
        break;
    case GL_STENCIL_TEST:
    case GL_POLYGON_OFFSET_FILL:
    case GL_DITHER:
        // These go straight to WebGL and are not kept in AttribState, so glPopAttrib and context
        // switches leave them as they are.
        flushDraws();
        on ? glEnable(cap) : glDisable(cap);
        break;
    default:
        break; // desktop switches with nothing to switch here (1D textures, logic ops)
    }
}

void light(GLenum which, GLenum name, const float* v) {
    if (which < kLight0 || which >= kLight0 + kLights)
        return setError(GL_INVALID_ENUM);
    Light& l = g.s.lights[which - kLight0];
    switch (name) {
    case kAmbient:
        copy4(l.ambient, v);
        break;
    case kDiffuse:
        copy4(l.diffuse, v);
        break;
    case kSpecular:
        copy4(l.specular, v);
        break;
    case kPosition:
        // The position is transformed by the modelview current at this call and stored in eye
        // space; later matrix changes do not move the light.
        transform(g.modelview.back(), v, l.position);
        break;
    case kConstantAttenuation:
        // The scalar forms take v[0]; gl1Lightf pads the rest with zeros.
        l.attenuation[0] = v[0];
        break;
    case kLinearAttenuation:
        l.attenuation[1] = v[0];
        break;
    case kQuadraticAttenuation:
        l.attenuation[2] = v[0];
        break;
    default:
        break; // spot lights: the show has none
    }
}

void material(GLenum face, GLenum name, const float* v) {
    // f 0 is front and 1 is back. GL_FRONT writes only 0, GL_BACK only 1, and any other face
    // writes both.
    for (int f = 0; f < 2; ++f) {
        if ((f == 0 && face == GL_BACK) || (f == 1 && face == GL_FRONT))
            continue;
        Material& m = g.s.material[f];
        switch (name) {
        case kAmbient:
            copy4(m.ambient, v);
            break;
        case kDiffuse:
            copy4(m.diffuse, v);
            break;
        case kAmbientAndDiffuse:
            copy4(m.ambient, v);
            copy4(m.diffuse, v);
            break;
        case kSpecular:
            copy4(m.specular, v);
            break;
        case kEmission:
            copy4(m.emission, v);
            break;
        case kShininess:
            m.shininess = v[0];
            break;
        default:
            // An unknown name sets the error and stops, before any other face is written.
            setError(GL_INVALID_ENUM);
            return;
        }
    }
}

// While colour material is on, the current colour is written into the material, which keeps
// the last one after it is switched off.
void trackColorMaterial() {
    const AttribState& s = g.s;
    if (!s.enables.colorMaterial)
        return;
    const GLenum face = s.colorMaterialFace;
    material(face, s.colorMaterialMode, s.color);
}

void texEnv(GLenum name, const float* f, GLint i) {
    // Changes the active unit's environment. Modes, sources and operands come from the integer;
    // scales and the colour from the floats.
    UnitEnv& e = g.s.units[g.s.activeUnit];
    if (name == kTexEnvMode)
        e.mode = i;
    else if (name == kCombineRgb)
        e.combineRgb = i;
    else if (name == kCombineAlpha)
        e.combineAlpha = i;
    else if (name >= kSource0Rgb && name < kSource0Rgb + 3)
        e.sourceRgb[name - kSource0Rgb] = i;
    else if (name >= kSource0Alpha && name < kSource0Alpha + 3)
        e.sourceAlpha[name - kSource0Alpha] = i;
    else if (name >= kOperand0Rgb && name < kOperand0Rgb + 3)
        e.operandRgb[name - kOperand0Rgb] = i;
    else if (name >= kOperand0Alpha && name < kOperand0Alpha + 3)
        e.operandAlpha[name - kOperand0Alpha] = i;
    else if (name == kRgbScale)
        e.rgbScale = f[0];
    else if (name == kAlphaScale)
        e.alphaScale = f[0];
    else if (name == kTexEnvColor)
        copy4(e.color, f);
    else
        setError(GL_INVALID_ENUM);
}

void fog(GLenum name, const float* v) {
    AttribState& s = g.s;
    switch (name) {
    case kFogMode:
        // The mode arrives as a float; gl1Fogi's enum values convert exactly, so the cast gives
        // the enum back.
        s.fogMode = static_cast<GLenum>(v[0]);
        break;
    case kFogDensity:
        s.fogDensity = v[0];
        break;
    case kFogStart:
        s.fogStart = v[0];
        break;
    case kFogEnd:
        s.fogEnd = v[0];
        break;
    case kFogColor:
        copy4(s.fogColor, v);
        break;
    default:
        setError(GL_INVALID_ENUM);
        break;
    }
}

// The switches each attribute group brings back besides ENABLE_BIT.
void restoreEnables(GLbitfield mask, const Enables& from) {
    // ENABLE_BIT restores every switch listed here; otherwise each group's own bit restores just
    // the switches belonging to it.
    Enables& e = g.s.enables;
    const bool all = mask & kEnableBit;
    if (all || (mask & kLightingBit)) {
        e.lighting = from.lighting;
        e.colorMaterial = from.colorMaterial;
        std::copy(std::begin(from.light), std::end(from.light), e.light);
    }
    if (all || (mask & kFogBit))
        e.fog = from.fog;
    if (all || (mask & kTransformBit))
        e.normalize = from.normalize;
    if (all || (mask & kTextureBit)) {
        std::copy(std::begin(from.texture), std::end(from.texture), e.texture);
        std::copy(std::begin(from.texGenS), std::end(from.texGenS), e.texGenS);
        std::copy(std::begin(from.texGenT), std::end(from.texGenT), e.texGenT);
    }
    if (all || (mask & kColorBit))
        e.blend = from.blend;
    if (all || (mask & kDepthBit))
        e.depthTest = from.depthTest;
    if (all || (mask & kPolygonBit))
        e.cullFace = from.cullFace;
    if (all || (mask & kScissorBit))
        e.scissorTest = from.scissorTest;
}

// The switches a program is made for. Environments are per-pixel work in the fragment
// shader; made constant, the unused ones cost nothing (a software rasteriser pays for every
// branch otherwise). Bits: 3 per unit (0 off, 1 MODULATE, 2 REPLACE, 3 ADD, 4 DECAL,
// 5 BLEND, 6 COMBINE), then fog (2), two-sided colours, added specular, smooth lines,
// lighting, texgen.
enum : uint32_t {
    // Word 0 holds unit i's environment code at bits 3i to 3i + 2, so four units fill bits 0 to 11
    // and fog's two bits begin at 12.
    kKeyFog = 12,
    kKeyTwoSide = 14,
    kKeySpecular = 15,
    kKeySmooth = 16,
    kKeyLighting = 17,
    kKeyTexGen = 18,
    // In word 2, unit i's S and T generation take bits 2i and 2i + 1 (0 to 7), and its projective
    // flag takes bit 8 + i.
    kKeyProjective = 8, // word 2: one bit per unit
};

uint32_t environmentCode(GLint mode) {
    // Any mode not listed counts as COMBINE, code 6.
    switch (mode) {
    case kModulate:
        return 1;
    case 0x1E01: // REPLACE
        return 2;
    case 0x0104: // ADD
        return 3;
    case 0x2101: // DECAL
        return 4;
    case 0x0BE2: // BLEND
        return 5;
    default: // COMBINE
        return 6;
    }
}

uint32_t colorMaterialCode(GLenum mode) {
    // Codes 1 to 5 fit the three bits at key word 1's bit 16; an unknown mode gives 0, which
    // vertexDefines reads as no colour material.
    switch (mode) {
    case kAmbient:
        return 1;
    case kDiffuse:
        return 2;
    case kSpecular:
        return 3;
    case kEmission:
        return 4;
    case kAmbientAndDiffuse:
        return 5;
    default:
        return 0;
    }
}

ProgramKey programKey(bool smoothLines, const Format& format) {
    // Two draws share a program exactly when their keys are equal. Only state that changes the
    // generated shader text goes in; everything else travels as uniforms.
    const AttribState& s = g.s;
    ProgramKey key{};
    bool texGen = false;
    for (int i = 0; i < kUnits; ++i) {
        const UnitEnv& e = s.units[i];
        // A unit whose coordinates are not read adds nothing, so its settings never multiply
        // programs.
        if (!coordsRead(i))
            continue;
        // For example, MODULATE on unit 1 sets word 0 to 1 << 3 = 8.
        key[0] |= environmentCode(e.mode) << (3 * i);
        const bool genS = s.enables.texGenS[i] && e.genS, genT = s.enables.texGenT[i] && e.genT;
        texGen = texGen || genS || genT;
        key[2] |= (genS ? 1u : 0u) << (2 * i) | (genT ? 2u : 0u) << (2 * i);
        // Each pixel divides by q only where q can differ from 1: a coordinate with q 1
        // (a size below 4) through a matrix whose last row is 0 0 0 1.
        const float* m = g.texture[i].back().m;
        // The matrix's last row is 0 0 0 1, so q stays as given.
        const bool affine = m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f && m[15] == 1.0f;
        if (!affine || format.size[kTex0Attr + i] == 4)
            key[2] |= 1u << (kKeyProjective + i);
        // Only combining units fill their fourteen words; the others stay zero.
        if (environmentCode(e.mode) != 6)
            continue;
        // Words 3 + 14i onwards: the RGB and alpha functions, three RGB sources, three alpha
        // sources, three RGB operands and three alpha operands.
        uint32_t* c = &key[3 + i * kCombineWords];
        c[0] = static_cast<uint32_t>(e.combineRgb);
        c[1] = static_cast<uint32_t>(e.combineAlpha);
        for (int k = 0; k < 3; ++k) {
            c[2 + k] = static_cast<uint32_t>(e.sourceRgb[k]);
            c[5 + k] = static_cast<uint32_t>(e.sourceAlpha[k]);
            c[8 + k] = static_cast<uint32_t>(e.operandRgb[k]);
            c[11 + k] = static_cast<uint32_t>(e.operandAlpha[k]);
        }
    }
    if (s.enables.fog)
        key[0] |= (s.fogMode == kFogLinear ? 1u : s.fogMode == kFogExp ? 2u : 3u) << kKeyFog;
    if (s.enables.lighting) {
        key[0] |= 1u << kKeyLighting;
        if (s.twoSide)
            key[0] |= 1u << kKeyTwoSide;
        if (s.separateSpecular)
            key[0] |= 1u << kKeySpecular;
        for (int i = 0; i < kLights; ++i)
            if (s.enables.light[i])
                key[1] |= 1u << i | (s.lights[i].position[3] != 0.0f ? 1u : 0u) << (8 + i);
        if (s.enables.colorMaterial) {
            const uint32_t faces = s.colorMaterialFace == GL_FRONT  ? 1
                                   : s.colorMaterialFace == GL_BACK ? 2
                                                                    : 3;
            // The colour-material code goes at bits 16 to 18 and the faces, 1 to 3, at bits 19 and
            // 20.
            key[1] |= colorMaterialCode(s.colorMaterialMode) << 16 | faces << 19;
        }
    }
    // Normalisation takes word 1's bit 21.
    if (s.enables.normalize)
        key[1] |= 1u << 21;
    if (smoothLines)
        key[0] |= 1u << kKeySmooth;
    if (texGen)
        key[0] |= 1u << kKeyTexGen;
    if (g.fragmentProgram) {
        // The program's own pixels: of the pixel switches only which units' coordinates it
        // reads stays (environment code 1), each whole, as gl_TexCoord is.
        key[0] &= ~((1u << (kKeyFog + 2)) - 1u);
        // Keeps the texgen bits and drops the projective flags, which are then set for every unit
        // the program reads.
        key[2] &= (1u << kKeyProjective) - 1u;
        // Also clears the program word, which is set again below.
        std::fill(key.begin() + 3, key.end(), 0u);
        for (int i = 0; i < kUnits; ++i)
            if ((g.fragmentReads >> i) & 1u) {
                key[0] |= 1u << (3 * i);
                // gl_TexCoord is a vec4, so each unit read gets environment code 1 and full
                // four-component coordinates.
                key[2] |= 1u << (kKeyProjective + i);
            }
        key[kProgramWord] = g.fragmentProgram;
    }
    return key;
}

// The vertex shader's switches as definitions: lights unrolled, each directional or not.
std::string vertexDefines(const ProgramKey& key) {
    // Every definition comes from the key alone, so equal keys yield equal shader text.
    auto flag = [](uint32_t word, int bit) { return (word >> bit) & 1u ? "1" : "0"; };
    std::string d = std::string("#define LIGHTING ") + flag(key[0], kKeyLighting) +
                    "\n#define TEXGEN " + flag(key[0], kKeyTexGen) + "\n#define TWO_SIDE " +
                    flag(key[0], kKeyTwoSide) + "\n#define SEPARATE_SPECULAR " +
                    flag(key[0], kKeySpecular) + "\n#define NORMALIZE " + flag(key[1], 21) +
                    "\n#define FOG " + ((key[0] >> kKeyFog) & 3u ? "1" : "0") +
                    "\n#define SMOOTH " + flag(key[0], kKeySmooth) + "\n";
    // Indexed by colorMaterialCode, the same values as kAmbient, kDiffuse, kSpecular, kEmission
    // and kAmbientAndDiffuse.
    static const char* const kColorMaterial[] = {"0",      "0x1200", "0x1201",
                                                 "0x1202", "0x1600", "0x1602"};
    // Codes 6 and 7 cannot come from colorMaterialCode; they fall back to 0.
    const uint32_t cm = (key[1] >> 16) & 7u;
    d += std::string("#define COLOR_MATERIAL ") + kColorMaterial[cm < 6 ? cm : 0] +
         "\n#define COLOR_MATERIAL_FACES " + std::to_string((key[1] >> 19) & 3u) + "\n";
    d += "#define LIGHT_TERMS";
    // One lightTerm call per enabled light, unrolled. For example, word 1 = 0x101 gives
    // lightTerm(0, true, ...).
    for (int i = 0; i < kLights; ++i)
        if ((key[1] >> i) & 1u)
            d += std::string(" lightTerm(") + std::to_string(i) + ", " +
                 ((key[1] >> (8 + i)) & 1u ? "true" : "false") +
                 ", n, eye, ambient, diffuse, materialSpecular, face, c, s);";
    d += "\nconst ivec2 kTexGen[4] = ivec2[4](";
    for (int i = 0; i < kUnits; ++i)
        d += std::string(i ? ", " : "") + "ivec2(" + flag(key[2], 2 * i) + ", " +
             flag(key[2], 2 * i + 1) + ")";
    d += ");\n";
    std::string outputs = "#define TEX_OUTPUTS", coords = "#define TEX_COORDS";
    for (int i = 0; i < kUnits; ++i) {
        // Units with code 0 get no output, so only the coordinates that are read are interpolated.
        if (((key[0] >> (3 * i)) & 7u) == 0)
            continue;
        const std::string u = std::to_string(i);
        const bool projective = (key[2] >> (kKeyProjective + i)) & 1u;
        // A projective unit passes all four coordinates; any other passes only s and t.
        outputs += std::string(" out ") + (projective ? "vec4" : "vec2") + " vTex" + u + ";";
        coords += " vTex" + u + " = texCoord(" + u + ", aTex" + u + ", sphere)" +
                  (projective ? "" : ".xy") + ";";
    }
    return d + outputs + "\n" + coords + "\n";
}

// The fragment shader's inputs: those the vertex shader makes for `full` (see above).
std::string fragmentInputs(const ProgramKey& full) {
    // Must declare exactly the outputs vertexDefines and the vertex shader make for the same key,
    // with the same names and types, or the program does not link.
    const uint32_t key = full[0];
    const bool twoSide = key & (1u << kKeyTwoSide), specular = key & (1u << kKeySpecular);
    std::string in = "in vec4 vFront;\n";
    if (twoSide)
        in += "in vec4 vBack;\n";
    if (specular)
        in += twoSide ? "in vec4 vFrontSpecular;\nin vec4 vBackSpecular;\n"
                      : "in vec4 vFrontSpecular;\n";
    if ((key >> kKeyFog) & 3u)
        in += "in float vFogDepth;\n";
    if (key & (1u << kKeySmooth))
        in += "in vec3 vLineCoverage;\n";
    for (int i = 0; i < kUnits; ++i)
        if ((key >> (3 * i)) & 7u)
            in += std::string("in ") + ((full[2] >> (kKeyProjective + i)) & 1u ? "vec4" : "vec2") +
                  " vTex" + std::to_string(i) + ";\n";
    return in;
}

std::string fragmentMain(const ProgramKey& full) {
    const uint32_t key = full[0];
    // Indexed by environment code; index 6 is the same value as kCombine and index 1 as kModulate.
    static const char* const kModes[] = {"",       "0x2100", "0x1E01", "0x0104",
                                         "0x2101", "0x0BE2", "0x8570"};
    const bool twoSide = key & (1u << kKeyTwoSide), specular = key & (1u << kKeySpecular);
    std::string m = fragmentInputs(full) + "\nvoid main() {\n";
    m += twoSide ? "    vec4 primary = gl_FrontFacing ? vFront : vBack;\n"
                 : "    vec4 primary = vFront;\n";
    if (specular)
        m += twoSide ? "    vec4 specular = gl_FrontFacing ? vFrontSpecular : vBackSpecular;\n"
                     : "    vec4 specular = vFrontSpecular;\n";
    // `c` starts as the primary colour, and each enabled unit takes the previous unit's result in
    // order.
    m += "    vec4 c = primary;\n";
    for (int i = 0; i < kUnits; ++i) {
        const uint32_t code = (key >> (3 * i)) & 7u;
        if (code == 0)
            continue;
        const std::string u = std::to_string(i);
        // A combining unit's settings as constants too.
        const uint32_t* k = &full[3 + i * kCombineWords];
        auto ivec = [k](const char* type, int from, int count) {
            std::string v = std::string(type) + "(";
            for (int j = 0; j < count; ++j)
                v += (j ? ", " : "") + std::to_string(k[from + j]);
            return v + ")";
        };
        const bool projective = (full[2] >> (kKeyProjective + i)) & 1u;
        const std::string lookup =
            "texture(uSampler" + u + ", vTex" + u + (projective ? ".xy / vTex" + u + ".w)" : ")");
        m += "    c = environment(" + u + ", " + kModes[code] + ", " + lookup + ", c, primary, " +
             ivec("ivec2", 0, 2) + ", " + ivec("ivec3", 2, 3) + ", " + ivec("ivec3", 5, 3) + ", " +
             ivec("ivec3", 8, 3) + ", " + ivec("ivec3", 11, 3) + ");\n";
    }
    if (specular)
        m += "    c.rgb = clamp(c.rgb + specular.rgb, 0.0, 1.0);\n";
    switch ((key >> kKeyFog) & 3u) {
    case 1:
        // Linear fog: with start 0 and end 10, depth 5 gives f = 0.5.
        m += "    float f = (uFogParams.y - vFogDepth) / (uFogParams.y - uFogParams.x);\n";
        break;
    case 2:
        m += "    float f = exp(-uFogParams.z * vFogDepth);\n";
        break;
    case 3:
        m += "    float f = exp(-(uFogParams.z * vFogDepth) * (uFogParams.z * vFogDepth));\n";
        break;
    default:
        break;
    }
    if ((key >> kKeyFog) & 3u)
        m += "    c.rgb = mix(uFogColor.rgb, c.rgb, clamp(f, 0.0, 1.0));\n";
    if (key & (1u << kKeySmooth))
        m +=
            "    vec3 d = vLineCoverage;\n"
            "    c.a *= clamp(uLineHalfWidth - abs(d.x), 0.0, 1.0) * clamp(0.5 + d.y, 0.0, 1.0) *\n"
            "           clamp(0.5 + d.z, 0.0, 1.0);\n";
    return m + "    fragColor = c;\n}\n";
}

std::string userFragment(const ProgramKey& key);

// The program for `key`, made on first use; its id is 0 when it does not build.
Program& programFor(const ProgramKey& key) {
    // Keys are made by programKey or plainKey; anything drawing needs its key's program built here
    // first.
    auto found = shared.programs.find(key);
    if (found != shared.programs.end())
        return found->second;
    // The entry is made before building, so a failed build stays cached with id 0 and is not
    // retried.
    Program& program = shared.programs[key];
    const std::string defines = "#version 300 es\n" + vertexDefines(key);
    const std::string vertex = defines + gl1::kVertexShader;
    const std::string fragment =
        key[kProgramWord]
            ? userFragment(key)
            : "#version 300 es\n" + std::string(gl1::kFragmentShader) + fragmentMain(key);
    // An unknown or unlinked fragment program gives an empty text and leaves id 0.
    if (fragment.empty())
        return program;
#ifdef GL1_STATS
    {
        std::string dump = "GL1PROGRAM";
        for (uint32_t w : key)
            dump += " " + std::to_string(w);
        std::printf("%s\n", dump.c_str());
        auto flat = [](std::string t) {
            for (char& ch : t)
                if (ch == '\n')
                    ch = '\x01';
            return t;
        };
        std::printf("GL1VS %s\n", flat(vertex).c_str());
        std::printf("GL1FS %s\n", flat(fragment).c_str());
    }
#endif
    const GLint vs = compile(GL_VERTEX_SHADER, vertex.c_str());
    const GLint fs = compile(GL_FRAGMENT_SHADER, fragment.c_str());
    if (!vs || !fs)
        return program;
    const GLuint p = glCreateProgram();
    glAttachShader(p, static_cast<GLuint>(vs));
    glAttachShader(p, static_cast<GLuint>(fs));
    glLinkProgram(p);
    // The shaders can go once linked; the program keeps what it needs.
    glDeleteShader(static_cast<GLuint>(vs));
    glDeleteShader(static_cast<GLuint>(fs));
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        // The log names only key word 0.
        std::fprintf(stderr, "gl1: program %#x does not link: %s\n", key[0], log);
        glDeleteProgram(p);
        return program;
    }
    program.id = p;
    // Uniforms the program does not use get -1, which uploadUniforms skips.
    auto at = [p](const char* name) { return glGetUniformLocation(p, name); };
    Uniforms& u = program.u;
    u.modelview = at("uModelview");
    u.projection = at("uProjection");
    u.normalMatrix = at("uNormalMatrix");
    u.texMatrix = at("uTexMatrix");
    u.texGen = at("uTexGen");
    u.lighting = at("uLighting");
    u.normalize = at("uNormalize");
    u.twoSide = at("uTwoSide");
    u.separateSpecular = at("uSeparateSpecular");
    u.colorMaterial = at("uColorMaterial");
    u.colorMaterialFaces = at("uColorMaterialFaces");
    u.modelAmbient = at("uModelAmbient");
    u.lightEnabled = at("uLightEnabled");
    u.lightPosition = at("uLightPosition");
    u.lightAmbient = at("uLightAmbient");
    u.lightDiffuse = at("uLightDiffuse");
    u.lightSpecular = at("uLightSpecular");
    u.lightAttenuation = at("uLightAttenuation");
    u.materialAmbient = at("uMaterialAmbient");
    u.materialDiffuse = at("uMaterialDiffuse");
    u.materialSpecular = at("uMaterialSpecular");
    u.materialEmission = at("uMaterialEmission");
    u.materialShininess = at("uMaterialShininess");
    u.texEnabled = at("uTexEnabled");
    u.texHasAlpha = at("uTexHasAlpha");
    u.env = at("uEnv");
    u.sourceRgb = at("uSourceRgb");
    u.sourceAlpha = at("uSourceAlpha");
    u.operandRgb = at("uOperandRgb");
    u.operandAlpha = at("uOperandAlpha");
    u.scale = at("uScale");
    u.envColor = at("uEnvColor");
    u.fogMode = at("uFogMode");
    u.fogColor = at("uFogColor");
    u.fogParams = at("uFogParams");
    u.lineHalfWidth = at("uLineHalfWidth");
    // The program must be in use to set its samplers; it stays in use, and flushDraws selects its
    // own program anyway.
    serverProgram(p);
    const char* samplers[kUnits] = {"uSampler0", "uSampler1", "uSampler2", "uSampler3"};
    for (int i = 0; i < kUnits; ++i)
        glUniform1i(at(samplers[i]), i);
    return program;
}

// Rewrites a desktop GLSL 1.10/1.20 fragment shader for GLSL ES 3.00 over the layer's vertex
// stage: gl_TexCoord[N] (N constant) becomes unit N's coordinates, gl_Color the primary
// colour, gl_FragColor the output, texture2D texture. Any other built-in of desktop GL (the
// matrices, gl_FragData, varyings of a vertex shader the layer lacks) is refused with the
// reason in `log`. Comments pass unchanged.
bool translateFragment(const std::string& in, std::string& body, unsigned& reads,
                       std::string& log) {
    // Scans once, copying the text through and renaming or refusing built-ins word by word.
    body.clear();
    reads = 0;
    size_t i = 0;
    const size_t n = in.size();
    auto identifierChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
    };
    while (i < n) {
        // Comments are copied whole, so names inside them are neither renamed nor refused.
        if (in.compare(i, 2, "//") == 0) {
            const size_t end = in.find('\n', i);
            const size_t stop = end == std::string::npos ? n : end;
            body.append(in, i, stop - i);
            i = stop;
            continue;
        }
        if (in.compare(i, 2, "/*") == 0) {
            const size_t end = in.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? n : end + 2;
            body.append(in, i, stop - i);
            i = stop;
            continue;
        }
        // The #version line is dropped; fragmentHeader supplies GLSL ES 3.00's.
        if (in[i] == '#' && in.compare(i, 8, "#version") == 0) {
            const size_t end = in.find('\n', i);
            i = end == std::string::npos ? n : end; // the layer names its own version
            continue;
        }
        // A token that starts with a digit is copied up to the next non-name character, so 2u or
        // 0f is not read as a name. Other characters pass one at a time.
        if (!identifierChar(in[i]) || std::isdigit(static_cast<unsigned char>(in[i]))) {
            // Numbers pass whole, so a suffix is never taken for a name.
            const size_t start = i;
            if (std::isdigit(static_cast<unsigned char>(in[i])))
                while (i < n && identifierChar(in[i]))
                    ++i;
            else
                ++i;
            body.append(in, start, i - start);
            continue;
        }
        size_t end = i;
        while (end < n && identifierChar(in[end]))
            ++end;
        const std::string word = in.substr(i, end - i);
        i = end;
        if (word == "gl_FragColor") {
            body += "gl1FragColor";
        } else if (word == "texture2D") {
            body += "texture";
        } else if (word == "gl_Color") {
            body += "gl1Color";
        } else if (word == "varying" || word == "attribute") {
            log = "'" + word + "' needs a vertex shader, which the layer does not run";
            return false;
        } else if (word == "gl_TexCoord") {
            // Spaces may come before the bracket and after the digits but not between the bracket
            // and the digits; the index is at most two digits. For example, "gl_TexCoord [1]"
            // becomes vTex1 and sets bit 1 of `reads`.
            size_t k = i;
            while (k < n && std::isspace(static_cast<unsigned char>(in[k])))
                ++k;
            size_t digits = k + 1;
            while (digits < n && std::isdigit(static_cast<unsigned char>(in[digits])))
                ++digits;
            size_t close = digits;
            while (close < n && std::isspace(static_cast<unsigned char>(in[close])))
                ++close;
            if (k >= n || in[k] != '[' || digits == k + 1 || close >= n || in[close] != ']' ||
                digits - (k + 1) > 2) {
                log = "gl_TexCoord is read here only with a constant index";
                return false;
            }
            const int unit = std::atoi(in.substr(k + 1, digits - (k + 1)).c_str());
            if (unit >= kUnits) {
                log = "gl_TexCoord[" + std::to_string(unit) + "]: there are " +
                      std::to_string(kUnits) + " units";
                return false;
            }
            reads |= 1u << unit;
            body += "vTex" + std::to_string(unit);
            i = close + 1;
        } else if (word.compare(0, 3, "gl_") == 0 && word != "gl_FragCoord" &&
                   word != "gl_FrontFacing") {
            log = word + " is not available here";
            return false;
        } else {
            body += word;
        }
    }
    return true;
}

// The declarations a rewritten fragment shader stands on, for the vertex stage of `key`.
std::string fragmentHeader(const ProgramKey& key, unsigned reads) {
    // Declares the inputs under the names the vertex stage writes. Each unit read is a vec4, which
    // matches the projective outputs that programKey's fragment-program branch and plainKey ask
    // for.
    const bool twoSide = key[0] & (1u << kKeyTwoSide);
    std::string h = "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                    "in vec4 vFront;\n";
    // With two-sided lighting in the key, gl_Color picks the front or back colour by facing;
    // otherwise it is the front colour.
    h += twoSide ? "in vec4 vBack;\n#define gl1Color (gl_FrontFacing ? vFront : vBack)\n"
                 : "#define gl1Color vFront\n";
    for (int i = 0; i < kUnits; ++i)
        if ((reads >> i) & 1u)
            h += "in vec4 vTex" + std::to_string(i) + ";\n";
    return h + "out vec4 gl1FragColor;\n";
}

// The fragment shader of the program `key` names; empty when there is no such program.
std::string userFragment(const ProgramKey& key) {
    // The header depends on the key's vertex stage, so each variant gets its own text.
    auto found = shared.userPrograms.find(key[kProgramWord]);
    if (found == shared.userPrograms.end() || !found->second.linked)
        return {};
    return fragmentHeader(key, found->second.reads) + found->second.body;
}

// Sets a fragment program's own uniforms in its WebGL program `p` (in use) where they
// changed since it last drew.
void uploadUserUniforms(Program& p, const ProgramKey& key) {
    // Each WebGL variant of a fragment program keeps its own version, so a uniform set once
    // reaches every variant the next time that variant draws.
    auto found = shared.userPrograms.find(key[kProgramWord]);
    if (found == shared.userPrograms.end())
        return;
    UserProgram& user = found->second;
    // Nothing changed since this variant last uploaded.
    if (p.userVersion == user.version)
        return;
    p.userVersion = user.version;
    for (size_t i = 0; i < user.uniforms.size(); ++i) {
        // Locations are looked up on first need. Uniforms are only appended, and a relink clears
        // them along with every variant, so the indices stay aligned.
        if (p.userLocations.size() <= i)
            p.userLocations.push_back(glGetUniformLocation(p.id, user.uniforms[i].name.c_str()));
        const UserUniform& u = user.uniforms[i];
        const GLint at = p.userLocations[i];
        // A uniform this variant does not use is skipped, as is any whose kind is still 0.
        if (at < 0)
            continue;
        if (u.kind == 1)
            glUniform1iv(at, static_cast<GLsizei>(u.ints.size()), u.ints.data());
        else if (u.kind == 2)
            glUniform1fv(at, static_cast<GLsizei>(u.floats.size()), u.floats.data());
        else if (u.kind == 3)
            glUniform2fv(at, static_cast<GLsizei>(u.floats.size() / 2), u.floats.data());
        else if (u.kind == 4)
            glUniform3fv(at, static_cast<GLsizei>(u.floats.size() / 3), u.floats.data());
    }
}

} // namespace

// ---- public entry points ----

GL1_API int gl1Init(void) {
    // The first context's state starts from GL's defaults before anything is built.
    resetState();
    // The plainest program must build, or the browser cannot draw the show at all.
    if (!programFor(ProgramKey{}).id)
        return 0;
    // One vertex and one index buffer serve every draw; stream writes into them.
    glGenBuffers(1, &shared.buffer);
    glGenBuffers(1, &shared.indexBuffer);
    glGenVertexArrays(1, &shared.vertexArrayObject);
    // Both stay bound: nothing else in the page uses buffers.
    glBindVertexArray(shared.vertexArrayObject);
    glBindBuffer(GL_ARRAY_BUFFER, shared.buffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, shared.indexBuffer);
    GLint viewport[4];
    // Reads the canvas's viewport, so the layer and the shadow agree without sending one.
    glGetIntegerv(GL_VIEWPORT, viewport);
    std::copy(viewport, viewport + 4, g.s.viewport);
    std::copy(viewport, viewport + 4, shared.server.viewport);
    // Sends whatever the defaults differ from in the shadow, then marks the layer ready for draws.
    applyServerState();
    shared.ready = true;
    return 1;
}

GL1_API void gl1MatrixMode(GLenum mode) {
    // Not checked: any value other than projection or texture selects the modelview stack.
    g.s.matrixMode = mode;
}
GL1_API void gl1LoadIdentity(void) {
    currentMatrix() = identity();
}
GL1_API void gl1LoadMatrixf(const GLfloat* m) {
    // Sixteen floats, column-major, replace the current matrix.
    std::memcpy(currentMatrix().m, m, sizeof(Mat4));
}
GL1_API void gl1MultMatrixf(const GLfloat* m) {
    Mat4 r;
    std::memcpy(r.m, m, sizeof r.m);
    multiplyCurrent(r);
}
GL1_API void gl1PushMatrix(void) {
    auto& stack = currentStack();
    // Overflow leaves the stack unchanged, with the error set.
    if (stack.size() >= stackLimit())
        return setError(kStackOverflow);
    stack.push_back(stack.back());
}
GL1_API void gl1PopMatrix(void) {
    auto& stack = currentStack();
    // The bottom entry cannot be popped; underflow leaves the stack unchanged.
    if (stack.size() <= 1)
        return setError(kStackUnderflow);
    stack.pop_back();
}
GL1_API void gl1Translatef(GLfloat x, GLfloat y, GLfloat z) {
    Mat4 t = identity();
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    multiplyCurrent(t);
}
GL1_API void gl1Rotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    // The angle is in degrees and the axis is normalised; a zero axis leaves the matrix unchanged.
    const float len = std::sqrt(x * x + y * y + z * z);
    if (len == 0.0f)
        return;
    x /= len;
    y /= len;
    z /= len;
    const float a = angle * 3.14159265358979f / 180.0f, c = std::cos(a), s = std::sin(a),
                k = 1.0f - c;
    Mat4 r = identity();
    // The axis-angle rotation matrix in column-major order, with k = 1 - cos.
    r.m[0] = x * x * k + c;
    r.m[1] = y * x * k + z * s;
    r.m[2] = x * z * k - y * s;
    r.m[4] = x * y * k - z * s;
    r.m[5] = y * y * k + c;
    r.m[6] = y * z * k + x * s;
    r.m[8] = x * z * k + y * s;
    r.m[9] = y * z * k - x * s;
    r.m[10] = z * z * k + c;
    multiplyCurrent(r);
}
GL1_API void gl1Scalef(GLfloat x, GLfloat y, GLfloat z) {
    Mat4 t = identity();
    t.m[0] = x;
    t.m[5] = y;
    t.m[10] = z;
    multiplyCurrent(t);
}
GL1_API void gl1Ortho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
    Mat4 o = identity();
    o.m[0] = static_cast<float>(2.0 / (r - l));
    o.m[5] = static_cast<float>(2.0 / (t - b));
    // Built in double precision, then stored as floats.
    o.m[10] = static_cast<float>(-2.0 / (f - n));
    o.m[12] = static_cast<float>(-(r + l) / (r - l));
    o.m[13] = static_cast<float>(-(t + b) / (t - b));
    o.m[14] = static_cast<float>(-(f + n) / (f - n));
    multiplyCurrent(o);
}
GL1_API void gl1Frustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
    Mat4 p{};
    p.m[0] = static_cast<float>(2.0 * n / (r - l));
    p.m[5] = static_cast<float>(2.0 * n / (t - b));
    p.m[8] = static_cast<float>((r + l) / (r - l));
    p.m[9] = static_cast<float>((t + b) / (t - b));
    p.m[10] = static_cast<float>(-(f + n) / (f - n));
    // -1 in the fourth row's third column makes w the negated eye z, which gives the perspective
    // divide.
    p.m[11] = -1.0f;
    p.m[14] = static_cast<float>(-2.0 * f * n / (f - n));
    multiplyCurrent(p);
}
GL1_API void gl1uPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    // top = near * tan(fovy / 2), with fovy in degrees. For example, fovy 90 and near 1 give top
    // 1.
    const double top = zNear * std::tan(fovy * 3.14159265358979323846 / 360.0);
    gl1Frustum(-top * aspect, top * aspect, -top, top, zNear, zFar);
}
GL1_API void gl1uLookAt(GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy,
                        GLdouble cz, GLdouble ux, GLdouble uy, GLdouble uz) {
    // `f` looks from the eye to the centre, s = f x up, and u = s x f. The rows s, u and -f rotate
    // the view, and the final translation moves the eye to the origin.
    double f[3] = {cx - ex, cy - ey, cz - ez};
    const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    // An eye at the centre, or an up parallel to the view, leaves the matrix unchanged.
    if (fl == 0.0)
        return;
    for (double& v : f)
        v /= fl;
    double s[3] = {f[1] * uz - f[2] * uy, f[2] * ux - f[0] * uz, f[0] * uy - f[1] * ux};
    const double sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    if (sl == 0.0)
        return;
    for (double& v : s)
        v /= sl;
    const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2],
                         s[0] * f[1] - s[1] * f[0]};
    Mat4 m = identity();
    for (int i = 0; i < 3; ++i) {
        m.m[i * 4 + 0] = static_cast<float>(s[i]);
        m.m[i * 4 + 1] = static_cast<float>(u[i]);
        m.m[i * 4 + 2] = static_cast<float>(-f[i]);
    }
    multiplyCurrent(m);
    gl1Translatef(static_cast<float>(-ex), static_cast<float>(-ey), static_cast<float>(-ez));
}

GL1_API void gl1Begin(GLenum mode) {
    // A nested begin is an error and keeps the begin already open.
    if (g.inBegin)
        return setError(GL_INVALID_OPERATION);
    g.inBegin = true;
    // The mode is not checked here; draw() passes it to listElements, which gives unknown modes no
    // elements.
    g.beginMode = mode;
    g.immediate.clear();
}
GL1_API void gl1End(void) {
    if (!g.inBegin)
        return setError(GL_INVALID_OPERATION);
    g.inBegin = false;
    // The vertices go through draw() like any array draw and may join the collected batch.
    draw(g.beginMode, g.immediate);
}
GL1_API void gl1Vertex3f(GLfloat x, GLfloat y, GLfloat z) {
    // Outside begin/end, vertices are ignored.
    if (g.inBegin)
        g.immediate.push_back(currentVertex(x, y, z, 1.0f));
}
GL1_API void gl1Vertex2f(GLfloat x, GLfloat y) {
    gl1Vertex3f(x, y, 0.0f);
}
GL1_API void gl1Vertex3fv(const GLfloat* v) {
    gl1Vertex3f(v[0], v[1], v[2]);
}
GL1_API void gl1Color4f(GLfloat r, GLfloat gr, GLfloat b, GLfloat a) {
    set4(g.s.color, r, gr, b, a);
}
GL1_API void gl1Color3f(GLfloat r, GLfloat gr, GLfloat b) {
    gl1Color4f(r, gr, b, 1.0f);
}
GL1_API void gl1Color3fv(const GLfloat* c) {
    gl1Color4f(c[0], c[1], c[2], 1.0f);
}
GL1_API void gl1Color4fv(const GLfloat* c) {
    gl1Color4f(c[0], c[1], c[2], c[3]);
}
GL1_API void gl1Color4ub(GLubyte r, GLubyte gr, GLubyte b, GLubyte a) {
    gl1Color4f(r / 255.0f, gr / 255.0f, b / 255.0f, a / 255.0f);
}
GL1_API void gl1Color3ub(GLubyte r, GLubyte gr, GLubyte b) {
    gl1Color4ub(r, gr, b, 255);
}
GL1_API void gl1Color4ubv(const GLubyte* c) {
    gl1Color4ub(c[0], c[1], c[2], c[3]);
}
GL1_API void gl1Normal3f(GLfloat x, GLfloat y, GLfloat z) {
    g.s.normal[0] = x;
    g.s.normal[1] = y;
    g.s.normal[2] = z;
}
GL1_API void gl1Normal3fv(const GLfloat* n) {
    gl1Normal3f(n[0], n[1], n[2]);
}
GL1_API void gl1MultiTexCoord2f(GLenum unit, GLfloat s, GLfloat t) {
    // Unsigned subtraction: a value below GL_TEXTURE0 wraps to a large index and is refused.
    const GLenum i = unit - GL_TEXTURE0;
    if (i >= kUnits)
        return setError(GL_INVALID_ENUM);
    // Two-component coordinates set r 0 and q 1.
    set4(g.s.tex[i], s, t, 0.0f, 1.0f);
}
GL1_API void gl1TexCoord2f(GLfloat s, GLfloat t) {
    set4(g.s.tex[0], s, t, 0.0f, 1.0f);
}
GL1_API void gl1TexCoord2fv(const GLfloat* st) {
    gl1TexCoord2f(st[0], st[1]);
}

// The texture-coordinate array is the one of the client active unit; any other name gives null.
ClientArray* clientArray(GLenum array) {
    switch (array) {
    case kVertexArray:
        return &g.vertexArray;
    case kNormalArray:
        return &g.normalArray;
    case kColorArray:
        return &g.colorArray;
    case kTexCoordArray:
        return &g.texArray[g.clientUnit];
    default:
        return nullptr;
    }
}
GL1_API void gl1EnableClientState(GLenum array) {
    if (ClientArray* a = clientArray(array))
        a->enabled = true;
    else
        setError(GL_INVALID_ENUM);
}
GL1_API void gl1DisableClientState(GLenum array) {
    if (ClientArray* a = clientArray(array))
        a->enabled = false;
    else
        setError(GL_INVALID_ENUM);
}
GL1_API void gl1ClientActiveTexture(GLenum unit) {
    const GLenum i = unit - GL_TEXTURE0;
    if (i >= kUnits)
        return setError(GL_INVALID_ENUM);
    g.clientUnit = i;
}
GL1_API void gl1VertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    // Replaces the description but keeps the array's enabled flag.
    g.vertexArray = {g.vertexArray.enabled, size, type, stride, pointer};
}
GL1_API void gl1NormalPointer(GLenum type, GLsizei stride, const void* pointer) {
    // Normals always take three components.
    g.normalArray = {g.normalArray.enabled, 3, type, stride, pointer};
}
GL1_API void gl1ColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    g.colorArray = {g.colorArray.enabled, size, type, stride, pointer};
}
GL1_API void gl1TexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    ClientArray& a = g.texArray[g.clientUnit];
    a = {a.enabled, size, type, stride, pointer};
}
GL1_API void gl1DrawArrays(GLenum mode, GLint first, GLsizei count) {
    // Negative first or count is GL_INVALID_VALUE.
    if (first < 0 || count < 0)
        return setError(GL_INVALID_VALUE);
    // With no enabled vertex array, nothing is drawn and no error is set.
    if (!g.vertexArray.enabled || !g.vertexArray.pointer)
        return;
    g.scratch.clear();
    // The vertices are read from client memory now, so the caller may change it once the call
    // returns.
    for (GLsizei i = 0; i < count; ++i)
        g.scratch.push_back(arrayVertex(static_cast<size_t>(first + i)));
    draw(mode, g.scratch);
}
GL1_API void gl1DrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    if (count < 0)
        return setError(GL_INVALID_VALUE);
    if (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT && type != GL_UNSIGNED_INT)
        return setError(GL_INVALID_ENUM);
    if (!g.vertexArray.enabled || !g.vertexArray.pointer || !indices || count == 0)
        return;
    // One pass finds the range of indices in use.
    size_t low = indexAt(type, indices, 0), high = low;
    for (GLsizei i = 1; i < count; ++i) {
        const size_t k = indexAt(type, indices, i);
        low = std::min(low, k);
        high = std::max(high, k);
    }
    g.scratch.clear();
    // A mesh's vertices go once, each with the indices that use it, when they lie together;
    // scattered ones go as the draw reads them.
    if (high - low < 2 * static_cast<size_t>(count) + 64) {
        for (size_t k = low; k <= high; ++k)
            g.scratch.push_back(arrayVertex(k));
        g.elements.resize(static_cast<size_t>(count));
        for (GLsizei i = 0; i < count; ++i)
            g.elements[i] = static_cast<uint32_t>(indexAt(type, indices, i) - low);
        draw(mode, g.scratch, &g.elements);
        return;
    }
    for (GLsizei i = 0; i < count; ++i)
        g.scratch.push_back(arrayVertex(indexAt(type, indices, i)));
    draw(mode, g.scratch);
}
GL1_API void gl1MultiDrawElements(GLenum mode, const GLsizei* count, GLenum type,
                                  const void* const* indices, GLsizei drawCount) {
    // Each sub-draw goes separately; the batching merges them where their state allows.
    for (GLsizei i = 0; i < drawCount; ++i)
        gl1DrawElements(mode, count[i], type, indices[i]);
}

GL1_API void gl1Enable(GLenum cap) {
    setEnable(cap, true);
}
GL1_API void gl1Disable(GLenum cap) {
    setEnable(cap, false);
}
GL1_API void gl1ActiveTexture(GLenum unit) {
    const GLenum i = unit - GL_TEXTURE0;
    // Out-of-range units are GL_INVALID_ENUM; a valid one also becomes WebGL's active unit.
    if (i >= kUnits)
        return setError(GL_INVALID_ENUM);
    g.s.activeUnit = i;
    serverActiveUnit(i);
}
GL1_API void gl1BlendFunc(GLenum src, GLenum dst) {
    g.s.blendSrc = src;
    g.s.blendDst = dst;
    serverBlendFunc(src, dst);
}
GL1_API void gl1DepthFunc(GLenum func) {
    g.s.depthFunc = func;
    serverDepthFunc(func);
}
GL1_API void gl1DepthMask(GLboolean flag) {
    g.s.depthMask = flag != GL_FALSE;
    serverDepthMask(g.s.depthMask);
}
GL1_API void gl1CullFace(GLenum face) {
    g.s.cullFaceMode = face;
    serverCullFace(face);
}
GL1_API void gl1PolygonMode(GLenum face, GLenum mode) {
    // Only line and fill modes are kept, always for both faces.
    if (mode != kLine && mode != kFill)
        return setError(GL_INVALID_ENUM); // points: unused
    if (face != GL_FRONT_AND_BACK)
        return setError(GL_INVALID_ENUM); // the show sets both
    g.s.polygonMode[0] = g.s.polygonMode[1] = mode;
    // Through applyServerState because line mode turns WebGL's culling off and fill mode turns it
    // back on.
    applyServerState();
}
GL1_API void gl1ShadeModel(GLenum) {} // smooth only: the show never asks for flat
GL1_API void gl1Hint(GLenum target, GLenum mode) {
    switch (target) {
    case kPerspectiveHint:
    case kPointSmoothHint:
    case kLineSmoothHint:
    case kPolygonSmoothHint:
    case kFogHint:
        return; // WebGL interpolates in perspective and has no smooth lines
    default:
        // Other hints go to WebGL after the collected draw.
        flushDraws();
        glHint(target, mode);
    }
}
GL1_API void gl1LineWidth(GLfloat width) {
    // Also sent to WebGL; smooth lines instead take their quad width from the stored value.
    g.s.lineWidth = width;
    serverLineWidth(width);
}
GL1_API void gl1Viewport(GLint x, GLint y, GLsizei w, GLsizei h) {
    g.s.viewport[0] = x;
    g.s.viewport[1] = y;
    g.s.viewport[2] = w;
    g.s.viewport[3] = h;
    serverViewport(g.s.viewport);
}
GL1_API void gl1ClearColor(GLfloat r, GLfloat gr, GLfloat b, GLfloat a) {
    set4(g.s.clearColor, r, gr, b, a);
    serverClearColor(g.s.clearColor);
}
GL1_API void gl1Clear(GLbitfield mask) {
    // Only the colour, depth and stencil bits go to WebGL. The clear uses the clear colour already
    // held by the shadow.
    flushDraws();
    glClear(mask & (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
}

GL1_API void gl1PushAttrib(GLbitfield mask) {
    // Saves the whole state whatever the mask; the mask is kept to decide what pop restores.
    if (g.attribStack.size() >= kAttribDepth)
        return setError(kStackOverflow);
    g.attribStack.push_back({mask, g.s});
}
GL1_API void gl1PopAttrib(void) {
    if (g.attribStack.empty())
        return setError(kStackUnderflow);
    // Copied out before the pop, since the stack's element goes away.
    const Saved saved = g.attribStack.back();
    g.attribStack.pop_back();
    const GLbitfield m = saved.mask;
    const AttribState& o = saved.state;
    AttribState& s = g.s;
    // The switches come back first, by the same mask.
    restoreEnables(m, o.enables);
    if (m & kCurrentBit) {
        copy4(s.color, o.color);
        std::memcpy(s.normal, o.normal, sizeof s.normal);
        std::memcpy(s.tex, o.tex, sizeof s.tex);
    }
    if (m & kLightingBit) {
        std::copy(std::begin(o.lights), std::end(o.lights), s.lights);
        std::copy(std::begin(o.material), std::end(o.material), s.material);
        copy4(s.modelAmbient, o.modelAmbient);
        s.twoSide = o.twoSide;
        s.separateSpecular = o.separateSpecular;
        s.colorMaterialFace = o.colorMaterialFace;
        s.colorMaterialMode = o.colorMaterialMode;
    }
    if (m & kFogBit) {
        s.fogMode = o.fogMode;
        copy4(s.fogColor, o.fogColor);
        s.fogStart = o.fogStart;
        s.fogEnd = o.fogEnd;
        s.fogDensity = o.fogDensity;
    }
    if (m & kTextureBit) {
        std::copy(std::begin(o.units), std::end(o.units), s.units);
        // The active unit comes back with the texture group.
        s.activeUnit = o.activeUnit;
    }
    if (m & kColorBit) {
        s.blendSrc = o.blendSrc;
        s.blendDst = o.blendDst;
        copy4(s.clearColor, o.clearColor);
    }
    if (m & kDepthBit) {
        s.depthFunc = o.depthFunc;
        s.depthMask = o.depthMask;
    }
    if (m & kViewportBit)
        std::copy(o.viewport, o.viewport + 4, s.viewport);
    if (m & kScissorBit)
        std::copy(o.scissor, o.scissor + 4, s.scissor);
    if (m & kTransformBit)
        s.matrixMode = o.matrixMode;
    if (m & kPolygonBit) {
        s.cullFaceMode = o.cullFaceMode;
        s.polygonMode[0] = o.polygonMode[0];
        s.polygonMode[1] = o.polygonMode[1];
    }
    if (m & kLineBit)
        s.lineWidth = o.lineWidth;
    // Sends the restored server state; each setting that changes flushes the collected draw first.
    applyServerState();
}

GL1_API void gl1GetIntegerv(GLenum name, GLint* out) {
    // Values the layer keeps come from its state; everything else is asked of WebGL.
    switch (name) {
    case GL_VIEWPORT:
        std::copy(g.s.viewport, g.s.viewport + 4, out);
        return;
    case kMaxTextureUnits:
        *out = kUnits;
        return;
    case GL_TEXTURE_BINDING_2D:
        *out = static_cast<GLint>(g.s.units[g.s.activeUnit].binding);
        return;
    case GL_ACTIVE_TEXTURE:
        *out = static_cast<GLint>(GL_TEXTURE0 + g.s.activeUnit);
        return;
    case kClientActiveTexture:
        *out = static_cast<GLint>(GL_TEXTURE0 + g.clientUnit);
        return;
    case kMatrixMode:
        *out = static_cast<GLint>(g.s.matrixMode);
        return;
    default:
        glGetIntegerv(name, out);
    }
}
GL1_API void gl1GetFloatv(GLenum name, GLfloat* out) {
    switch (name) {
    case kModelviewMatrix:
        std::memcpy(out, g.modelview.back().m, sizeof(Mat4));
        return;
    case kProjectionMatrix:
        std::memcpy(out, g.projection.back().m, sizeof(Mat4));
        return;
    case kTextureMatrixGet:
        std::memcpy(out, g.texture[g.s.activeUnit].back().m, sizeof(Mat4));
        return;
    default:
        glGetFloatv(name, out);
    }
}
GL1_API GLenum gl1GetError(void) {
    // Flushes first so that the draws issued so far have reached WebGL.
    flushDraws();
    // The layer's own error comes first; WebGL's is reported only when the layer has none, and
    // otherwise stays for a later call.
    if (g.error != GL_NO_ERROR) {
        const GLenum e = g.error;
        g.error = GL_NO_ERROR;
        return e;
    }
    return glGetError();
}
GL1_API void gl1Finish(void) {
    // WebGL's finish returns before the drawing is done; reading a pixel back waits for it
    // (a timed frame must include its drawing).
    flushDraws();
    glFinish();
    // Reading an incomplete framebuffer is itself an error, so the wait is skipped.
    if (glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return;
    GLint packBuffer = 0;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    // With a pack buffer bound, glReadPixels would write into that buffer, so the read-back is
    // skipped.
    if (packBuffer != 0)
        return;
    GLubyte pixel[4];
    // A one-pixel read waits for the drawing before it.
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
#ifdef GL1_STATS
    printStats();
#endif
}
GL1_API void gl1Flush(void) {
    flushDraws();
    glFlush();
}
GL1_API void gl1ReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type,
                           void* out) {
    flushDraws();
    if (format == GL_RGBA && type == GL_UNSIGNED_BYTE)
        return glReadPixels(x, y, w, h, format, type, out);
    // WebGL reads RGBA bytes only: read those, then pack what was asked for.
    if (type != GL_UNSIGNED_BYTE || (format != GL_RGB && format != kBgr && format != kBgra))
        return setError(GL_INVALID_ENUM);
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    // WebGL's pack alignment is set to 4 for the RGBA read, whose rows are always a multiple of 4
    // bytes. The output is then padded to the alignment WebGL reports, rounded up per row: five
    // RGB pixels, 15 bytes, pad to 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    const int channels = format == kBgra ? 4 : 3;
    // BGR and BGRA swap red and blue.
    const bool swap = format != GL_RGB;
    const size_t pitch =
        (static_cast<size_t>(w) * channels + alignment - 1) / alignment * alignment;
    for (GLsizei row = 0; row < h; ++row) {
        auto* dst = static_cast<uint8_t*>(out) + row * pitch;
        const uint8_t* src = rgba.data() + static_cast<size_t>(row) * w * 4;
        for (GLsizei col = 0; col < w; ++col, src += 4, dst += channels) {
            dst[0] = src[swap ? 2 : 0];
            dst[1] = src[1];
            dst[2] = src[swap ? 0 : 2];
            if (channels == 4)
                dst[3] = src[3];
        }
    }
}

GL1_API void gl1Lightf(GLenum which, GLenum name, GLfloat value) {
    // Scalar values are padded to four floats for light().
    const float v[4] = {value, 0, 0, 0};
    light(which, name, v);
}
GL1_API void gl1Lightfv(GLenum which, GLenum name, const GLfloat* value) {
    light(which, name, value);
}
GL1_API void gl1LightModelfv(GLenum name, const GLfloat* value) {
    if (name == kLightModelAmbient)
        copy4(g.s.modelAmbient, value);
    else if (name == kLightModelTwoSide)
        g.s.twoSide = value[0] != 0.0f;
    else if (name == kLightModelColorControl)
        g.s.separateSpecular = static_cast<GLenum>(value[0]) == kSeparateSpecular;
}
GL1_API void gl1LightModeli(GLenum name, GLint value) {
    if (name == kLightModelTwoSide)
        g.s.twoSide = value != 0;
    else if (name == kLightModelColorControl)
        g.s.separateSpecular = static_cast<GLenum>(value) == kSeparateSpecular;
}
GL1_API void gl1Materialf(GLenum face, GLenum name, GLfloat value) {
    const float v[4] = {value, 0, 0, 0};
    material(face, name, v);
}
GL1_API void gl1Materialfv(GLenum face, GLenum name, const GLfloat* value) {
    material(face, name, value);
}
GL1_API void gl1ColorMaterial(GLenum face, GLenum mode) {
    // Not checked; gatherUniforms and programKey read any face other than front or back as both.
    g.s.colorMaterialFace = face;
    g.s.colorMaterialMode = mode;
}
GL1_API void gl1Fogf(GLenum name, GLfloat value) {
    const float v[4] = {value, 0, 0, 0};
    fog(name, v);
}
GL1_API void gl1Fogfv(GLenum name, const GLfloat* value) {
    fog(name, value);
}
GL1_API void gl1Fogi(GLenum name, GLint value) {
    // Enum values survive the float conversion exactly.
    gl1Fogf(name, static_cast<float>(value));
}

GL1_API void gl1GenTextures(GLsizei n, GLuint* names) {
    glGenTextures(n, names);
    // Each new name gets a record with alpha assumed.
    for (GLsizei i = 0; i < n; ++i)
        shared.textures[names[i]] = Texture{};
}
GL1_API void gl1DeleteTextures(GLsizei n, const GLuint* names) {
    // Flushes first, since the collected draw may sample these textures.
    flushDraws();
    for (GLsizei i = 0; i < n; ++i) {
        shared.textures.erase(names[i]);
        // Bindings of the deleted names in this context's units fall back to 0.
        for (auto& unit : g.s.units)
            if (unit.binding == names[i])
                unit.binding = 0;
        for (GLuint& bound : shared.server.binding) // WebGL unbinds it from every unit
            if (bound == names[i])
                bound = 0;
    }
    glDeleteTextures(n, names);
}
GL1_API void gl1BindTexture(GLenum target, GLuint name) {
    // Recorded for the active unit whatever the target. 2D binds go through the shadow; other
    // targets flush and bind directly.
    g.s.units[g.s.activeUnit].binding = name;
    if (target == GL_TEXTURE_2D)
        return serverBindTexture(g.s.activeUnit, name);
    flushDraws();
    glBindTexture(target, name);
}
GL1_API void gl1TexParameteri(GLenum target, GLenum name, GLint value) {
    // GL 1.x's CLAMP has no WebGL counterpart; edge clamping is what the show's data expects.
    if (value == 0x2900)
        value = GL_CLAMP_TO_EDGE;
    // Flushes first, since parameters change how the collected draw samples.
    flushDraws();
    glTexParameteri(target, name, value);
}
GL1_API void gl1PixelStorei(GLenum name, GLint value) {
    if (name == GL_UNPACK_ALIGNMENT) {
        // Only 1, 2, 4 and 8 are accepted; the value is kept for toRgba and not sent to WebGL.
        if (value != 1 && value != 2 && value != 4 && value != 8)
            return setError(GL_INVALID_VALUE);
        g.unpackAlignment = value;
        return;
    }
    glPixelStorei(name, value);
}
GL1_API void gl1TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei w, GLsizei h,
                           GLint border, GLenum format, GLenum type, const void* pixels) {
    // Negative sizes or a border are GL_INVALID_VALUE.
    if (w < 0 || h < 0 || border != 0)
        return setError(GL_INVALID_VALUE);
    flushDraws();
    const bool alpha = internalHasAlpha(internalFormat);
    std::vector<uint8_t> rgba;
    // Formats or types toRgba cannot convert are GL_INVALID_ENUM.
    if (!toRgba(w, h, format, type, pixels, alpha, rgba))
        return setError(GL_INVALID_ENUM);
    // Recorded under the active unit's binding, creating a record if the name has none.
    shared.textures[g.s.units[g.s.activeUnit].binding].hasAlpha = alpha;
    // The repacked rows are tightly packed RGBA, so alignment 4 matches every width.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Every image is stored as RGBA8, whatever internal format was asked for.
    glTexImage2D(target, level, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
}
GL1_API void gl1TexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h,
                              GLenum format, GLenum type, const void* pixels) {
    if (w < 0 || h < 0)
        return setError(GL_INVALID_VALUE);
    flushDraws();
    auto t = shared.textures.find(g.s.units[g.s.activeUnit].binding);
    // Keeps the alpha rule of the texture's last full image.
    const bool alpha = t == shared.textures.end() || t->second.hasAlpha;
    std::vector<uint8_t> rgba;
    if (!pixels || !toRgba(w, h, format, type, pixels, alpha, rgba))
        return setError(GL_INVALID_ENUM);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(target, level, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
}
GL1_API void gl1CopyTexSubImage2D(GLenum target, GLint level, GLint dx, GLint dy, GLint x, GLint y,
                                  GLsizei w, GLsizei h) {
    flushDraws();
    glCopyTexSubImage2D(target, level, dx, dy, x, y, w, h);
}
GL1_API GLint gl1uBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei w, GLsizei h,
                                 GLenum format, GLenum type, const void* pixels) {
    // Errors are returned rather than set, as the GLU call does.
    if (w < 1 || h < 1)
        return GL_INVALID_VALUE;
    if (!pixels)
        return GL_INVALID_VALUE;
    flushDraws();
    const bool alpha = internalHasAlpha(internalFormat);
    std::vector<uint8_t> rgba;
    if (!toRgba(w, h, format, type, pixels, alpha, rgba))
        return GL_INVALID_ENUM;
    shared.textures[g.s.units[g.s.activeUnit].binding].hasAlpha = alpha;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Level 0 is uploaded at its given size, and WebGL generates the smaller levels from it.
    glTexImage2D(target, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glGenerateMipmap(target);
    return 0;
}
GL1_API const GLubyte* gl1uErrorString(GLenum error) {
    // Every text is a string literal, so the pointer stays valid.
    const char* text;
    switch (error) {
    case GL_NO_ERROR:
        text = "no error";
        break;
    case GL_INVALID_ENUM:
        text = "invalid enumerant";
        break;
    case GL_INVALID_VALUE:
        text = "invalid value";
        break;
    case GL_INVALID_OPERATION:
        text = "invalid operation";
        break;
    case kStackOverflow:
        text = "stack overflow";
        break;
    case kStackUnderflow:
        text = "stack underflow";
        break;
    case GL_OUT_OF_MEMORY:
        text = "out of memory";
        break;
    default:
        text = "unknown error";
        break;
    }
    return reinterpret_cast<const GLubyte*>(text);
}
GL1_API void gl1TexEnvi(GLenum, GLenum name, GLint value) {
    // The target is ignored; both the integer and the float form reach texEnv.
    const float f[4] = {static_cast<float>(value), 0, 0, 0};
    texEnv(name, f, value);
}
GL1_API void gl1TexEnvf(GLenum, GLenum name, GLfloat value) {
    const float f[4] = {value, 0, 0, 0};
    texEnv(name, f, static_cast<GLint>(value));
}
GL1_API void gl1TexEnvfv(GLenum, GLenum name, const GLfloat* value) {
    // The first value, as an integer, serves enum parameters; the array serves the colour.
    texEnv(name, value, static_cast<GLint>(value[0]));
}
GL1_API void gl1TexGeni(GLenum coord, GLenum name, GLint value) {
    // Only the generation mode is accepted.
    if (name != kTexGenMode)
        return setError(GL_INVALID_ENUM);
    UnitEnv& e = g.s.units[g.s.activeUnit];
    // Sphere map is the only generation the show uses; others leave the coordinate as given.
    if (coord == kCoordS)
        e.genS = value == static_cast<GLint>(kSphereMap);
    else if (coord == kCoordT)
        e.genT = value == static_cast<GLint>(kSphereMap);
}

// WebGL 2 has no 32-bit integer depth format; its float one holds as much.
GL1_API void gl1RenderbufferStorage(GLenum target, GLenum format, GLsizei w, GLsizei h) {
    // Flushes first, since the collected draw may write to this storage.
    flushDraws();
    glRenderbufferStorage(target, format == 0x81A7 ? GL_DEPTH_COMPONENT32F : format, w, h);
}

// ---- fragment programs (GL 2's shader objects, fragment shaders only) ----

namespace {

// Null for names that are not shaders; the pointer stays valid until that entry is erased.
UserShader* userShader(GLuint name) {
    auto found = shared.shaders.find(name);
    return found == shared.shaders.end() ? nullptr : &found->second;
}

UserProgram* userProgram(GLuint name) {
    auto found = shared.userPrograms.find(name);
    return found == shared.userPrograms.end() ? nullptr : &found->second;
}

// The WebGL programs made for a fragment program, for every vertex stage it was used with.
void forgetVariants(GLuint name) {
    // Deleting every variant lets a relinked program build afresh with its new text.
    for (auto it = shared.programs.begin(); it != shared.programs.end();) {
        if (it->first[kProgramWord] != name) {
            ++it;
            continue;
        }
        // Forgets the program in use when it is deleted, so the next serverProgram call is not
        // skipped for a reused id.
        if (shared.server.program == it->second.id)
            shared.server.program = 0;
        // Entries whose build failed hold id 0 and are only erased.
        if (it->second.id)
            glDeleteProgram(it->second.id);
        it = shared.programs.erase(it);
    }
}

// The current program's uniform at `location` for a call of `kind`, or null (an error set
// where GL sets one; -1 is silently ignored, as in GL).
UserUniform* uniformAt(GLint location) {
    // Needs a fragment program in use; otherwise it is GL_INVALID_OPERATION.
    UserProgram* p = userProgram(g.fragmentProgram);
    if (!p) {
        setError(GL_INVALID_OPERATION);
        return nullptr;
    }
    // -1 is ignored without an error, as in GL.
    if (location == -1)
        return nullptr;
    if (location < 0 || static_cast<size_t>(location) >= p->uniforms.size()) {
        setError(GL_INVALID_OPERATION);
        return nullptr;
    }
    flushDraws(); // the draws before drew with the old value
    // The bump makes every variant upload again when it next draws.
    ++p->version;
    return &p->uniforms[static_cast<size_t>(location)];
}

// The plainest vertex stage for a user program reading the coordinates of units `reads`.
ProgramKey plainKey(GLuint program, unsigned reads) {
    // What programKey gives for a fragment program with every other switch off: each unit read
    // gets code 1 and a projective flag.
    ProgramKey plain{};
    plain[kProgramWord] = program;
    for (int i = 0; i < kUnits; ++i)
        if ((reads >> i) & 1u) {
            plain[0] |= 1u << (3 * i);
            plain[2] |= 1u << (kKeyProjective + i);
        }
    return plain;
}

} // namespace

GL1_API GLuint gl1CreateShader(GLenum type) {
    // Only fragment shaders are made; anything else is GL_INVALID_ENUM and returns 0.
    if (type != GL_FRAGMENT_SHADER) {
        setError(GL_INVALID_ENUM); // vertex processing is the fixed-function one
        return 0;
    }
    // Names come from the counter shared with programs, so a shader and a program never share a
    // name.
    const GLuint name = shared.nextUserObject++;
    shared.shaders[name].type = type;
    return name;
}
GL1_API void gl1ShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings,
                             const GLint* lengths) {
    UserShader* s = userShader(shader);
    // An unknown shader is GL_INVALID_OPERATION; a negative count is GL_INVALID_VALUE.
    if (!s || count < 0)
        return setError(s ? GL_INVALID_VALUE : GL_INVALID_OPERATION);
    s->source.clear();
    for (GLsizei i = 0; i < count; ++i) {
        // Null strings are skipped, and a negative length means the string ends at its NUL.
        if (!strings[i])
            continue;
        if (lengths && lengths[i] >= 0)
            s->source.append(strings[i], static_cast<size_t>(lengths[i]));
        else
            s->source += strings[i];
    }
}
GL1_API void gl1CompileShader(GLuint shader) {
    UserShader* s = userShader(shader);
    if (!s)
        return setError(GL_INVALID_OPERATION);
    std::string log;
    s->compiled = translateFragment(s->source, s->body, s->reads, log);
    if (s->compiled) { // WebGL's compiler has the last word
        ProgramKey plain{};
        // Compiled once against the plainest header as a check; the variants used for drawing are
        // built when linked and drawn.
        const std::string text = fragmentHeader(plain, s->reads) + s->body;
        s->compiled = compile(GL_FRAGMENT_SHADER, text.c_str()) != 0;
    } else {
        std::fprintf(stderr, "gl1: fragment shader refused: %s\n", log.c_str());
    }
}
GL1_API void gl1GetShaderiv(GLuint shader, GLenum name, GLint* out) {
    const UserShader* s = userShader(shader);
    if (!s)
        return setError(GL_INVALID_OPERATION);
    // Only the compile status and the type are answered.
    if (name == GL_COMPILE_STATUS)
        *out = s->compiled ? GL_TRUE : GL_FALSE;
    else if (name == GL_SHADER_TYPE)
        *out = static_cast<GLint>(s->type);
    else
        setError(GL_INVALID_ENUM);
}
GL1_API void gl1DeleteShader(GLuint shader) {
    // Name 0 is ignored; an unknown name is GL_INVALID_VALUE. Programs that attached it skip it
    // when they link.
    if (shader && !shared.shaders.erase(shader))
        setError(GL_INVALID_VALUE);
}
GL1_API GLuint gl1CreateProgram(void) {
    const GLuint name = shared.nextUserObject++;
    // Makes an unlinked program at version 1.
    shared.userPrograms[name];
    return name;
}
GL1_API void gl1AttachShader(GLuint program, GLuint shader) {
    UserProgram* p = userProgram(program);
    // Both names must exist; attaching one twice adds it twice.
    if (!p || !userShader(shader))
        return setError(GL_INVALID_OPERATION);
    p->attached.push_back(shader);
}
GL1_API void gl1LinkProgram(GLuint program) {
    UserProgram* p = userProgram(program);
    if (!p)
        return setError(GL_INVALID_OPERATION);
    // Flushes before the variants go, since the collected draw may use one of them.
    flushDraws();
    forgetVariants(program);
    p->linked = false;
    p->uniforms.clear();
    // Versions bump on every link, so any variant built later uploads its uniforms.
    ++p->version;
    const UserShader* fragment = nullptr;
    // The last attached shader that compiled wins.
    for (GLuint name : p->attached)
        if (const UserShader* s = userShader(name); s && s->compiled)
            fragment = s;
    // With no compiled shader, the program stays unlinked.
    if (!fragment)
        return;
    p->body = fragment->body;
    p->reads = fragment->reads;
    p->linked = true;
    // Linked with the plainest vertex stage, as a check.
    p->linked = programFor(plainKey(program, p->reads)).id != 0;
}
GL1_API void gl1GetProgramiv(GLuint program, GLenum name, GLint* out) {
    const UserProgram* p = userProgram(program);
    // Only the link status is answered.
    if (!p)
        return setError(GL_INVALID_OPERATION);
    if (name == GL_LINK_STATUS)
        *out = p->linked ? GL_TRUE : GL_FALSE;
    else
        setError(GL_INVALID_ENUM);
}
GL1_API void gl1DeleteProgram(GLuint program) {
    // Program 0 is ignored; an unknown name is GL_INVALID_VALUE.
    if (!program)
        return;
    if (!userProgram(program))
        return setError(GL_INVALID_VALUE);
    flushDraws();
    forgetVariants(program);
    shared.userPrograms.erase(program);
    // Deleting the program in use returns drawing to the fixed-function pixels.
    if (g.fragmentProgram == program)
        g.fragmentProgram = 0;
}
GL1_API GLboolean gl1IsProgram(GLuint program) {
    return userProgram(program) ? GL_TRUE : GL_FALSE;
}
GL1_API void gl1UseProgram(GLuint program) {
    const UserProgram* p = program ? userProgram(program) : nullptr;
    // Program 0 returns to the fixed-function pixels. Nothing needs flushing, since the program is
    // part of each draw's key.
    if (program && (!p || !p->linked))
        return setError(GL_INVALID_OPERATION);
    g.fragmentProgram = program;
    g.fragmentReads = p ? p->reads : 0;
}
GL1_API GLint gl1GetUniformLocation(GLuint program, const GLchar* name) {
    UserProgram* p = userProgram(program);
    // Locations are asked only of a linked program.
    if (!p || !p->linked) {
        setError(GL_INVALID_OPERATION);
        return -1;
    }
    // "x[0]" is "x"; the names are those of the program's active uniforms.
    std::string wanted = name;
    // For example, "colors[0]" and "colors" give the same location.
    if (wanted.size() > 3 && wanted.compare(wanted.size() - 3, 3, "[0]") == 0)
        wanted.resize(wanted.size() - 3);
    for (size_t i = 0; i < p->uniforms.size(); ++i)
        if (p->uniforms[i].name == wanted)
            return static_cast<GLint>(i);
    // A name the plain variant does not use gets -1, as GL gives for unused uniforms.
    const Program& check = programFor(plainKey(program, p->reads));
    if (!check.id || glGetUniformLocation(check.id, wanted.c_str()) < 0)
        return -1;
    // A location is the index of the uniform's entry; the entry stays unset (kind 0) until a
    // glUniform call.
    p->uniforms.push_back({wanted, 0, {}, {}});
    return static_cast<GLint>(p->uniforms.size() - 1);
}
GL1_API void gl1Uniform1i(GLint location, GLint value) {
    // A later call of another kind replaces the kind and the values.
    if (UserUniform* u = uniformAt(location)) {
        u->kind = 1;
        u->ints.assign(1, value);
    }
}
GL1_API void gl1Uniform1f(GLint location, GLfloat value) {
    if (UserUniform* u = uniformAt(location)) {
        u->kind = 2;
        u->floats.assign(1, value);
    }
}
namespace {
// glUniform2fv and glUniform3fv: count vectors of `size` floats, kept as `kind`.
void setUniformVectors(GLint location, GLsizei count, const GLfloat* value, int size, int kind) {
    // size * count floats are copied from `value`.
    if (count < 0)
        return setError(GL_INVALID_VALUE);
    if (UserUniform* u = uniformAt(location)) {
        u->kind = kind;
        u->floats.assign(value, value + size * count);
    }
}
} // namespace
GL1_API void gl1Uniform2fv(GLint location, GLsizei count, const GLfloat* value) {
    // Stored as kind 3 and uploaded as count two-component vectors.
    setUniformVectors(location, count, value, 2, 3);
}
GL1_API void gl1Uniform3fv(GLint location, GLsizei count, const GLfloat* value) {
    // Stored as kind 4 and uploaded as count three-component vectors.
    setUniformVectors(location, count, value, 3, 4);
}

GL1_API void gl1BindFramebuffer(GLenum target, GLuint framebuffer);
GL1_API void gl1FramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget,
                                     GLuint texture, GLint level);
GL1_API void gl1FramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbuffertarget,
                                        GLuint renderbuffer);
GL1_API void gl1DeleteFramebuffers(GLsizei n, const GLuint* framebuffers);
GL1_API void gl1DeleteRenderbuffers(GLsizei n, const GLuint* renderbuffers);
GL1_API GLsync gl1FenceSync(GLenum condition, GLbitfield flags);
GL1_API void gl1WaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout);

namespace {

struct Entry {
    // One name glGetProcAddress answers, with the function it hands out.
    const char* name;
    void* function;
};

#define GL1_ENTRY(name, function)                                                                  \
    { name, reinterpret_cast<void*>(&function) }
// The names looked up by gl1GetProcAddress, compared exactly; ARB and EXT names point at the same
// functions.
const Entry kEntries[] = {
    GL1_ENTRY("glActiveTexture", gl1ActiveTexture),
    GL1_ENTRY("glActiveTextureARB", gl1ActiveTexture),
    GL1_ENTRY("glClientActiveTexture", gl1ClientActiveTexture),
    GL1_ENTRY("glClientActiveTextureARB", gl1ClientActiveTexture),
    GL1_ENTRY("glMultiTexCoord2f", gl1MultiTexCoord2f),
    GL1_ENTRY("glMultiTexCoord2fARB", gl1MultiTexCoord2f),
    GL1_ENTRY("glMultiDrawElements", gl1MultiDrawElements),
    GL1_ENTRY("glMultiDrawElementsEXT", gl1MultiDrawElements),
    GL1_ENTRY("glBegin", gl1Begin),
    GL1_ENTRY("glEnd", gl1End),
    GL1_ENTRY("glEnable", gl1Enable),
    GL1_ENTRY("glDisable", gl1Disable),
    GL1_ENTRY("glDrawArrays", gl1DrawArrays),
    GL1_ENTRY("glDrawElements", gl1DrawElements),
    GL1_ENTRY("glGetIntegerv", gl1GetIntegerv),
    GL1_ENTRY("glGetFloatv", gl1GetFloatv),
    GL1_ENTRY("glBindTexture", gl1BindTexture),
    GL1_ENTRY("glTexImage2D", gl1TexImage2D),
    GL1_ENTRY("glTexSubImage2D", gl1TexSubImage2D),
    GL1_ENTRY("glPushAttrib", gl1PushAttrib),
    GL1_ENTRY("glPopAttrib", gl1PopAttrib),
    // Framebuffer objects are WebGL 2's own; they pass straight through.
    GL1_ENTRY("glGenFramebuffers", glGenFramebuffers),
    GL1_ENTRY("glDeleteFramebuffers", gl1DeleteFramebuffers),
    GL1_ENTRY("glBindFramebuffer", gl1BindFramebuffer),
    GL1_ENTRY("glFramebufferTexture2D", gl1FramebufferTexture2D),
    GL1_ENTRY("glFramebufferRenderbuffer", gl1FramebufferRenderbuffer),
    GL1_ENTRY("glCheckFramebufferStatus", glCheckFramebufferStatus),
    GL1_ENTRY("glGenRenderbuffers", glGenRenderbuffers),
    GL1_ENTRY("glDeleteRenderbuffers", gl1DeleteRenderbuffers),
    GL1_ENTRY("glBindRenderbuffer", glBindRenderbuffer),
    GL1_ENTRY("glRenderbufferStorage", gl1RenderbufferStorage),
    // Fences too: the render target's hand-over waits on one instead of a finish.
    GL1_ENTRY("glFenceSync", gl1FenceSync),
    GL1_ENTRY("glWaitSync", gl1WaitSync),
    GL1_ENTRY("glDeleteSync", glDeleteSync),
    // Fragment shaders over the fixed-function vertex stage.
    GL1_ENTRY("glCreateShader", gl1CreateShader),
    GL1_ENTRY("glShaderSource", gl1ShaderSource),
    GL1_ENTRY("glCompileShader", gl1CompileShader),
    GL1_ENTRY("glGetShaderiv", gl1GetShaderiv),
    GL1_ENTRY("glDeleteShader", gl1DeleteShader),
    GL1_ENTRY("glCreateProgram", gl1CreateProgram),
    GL1_ENTRY("glAttachShader", gl1AttachShader),
    GL1_ENTRY("glLinkProgram", gl1LinkProgram),
    GL1_ENTRY("glGetProgramiv", gl1GetProgramiv),
    GL1_ENTRY("glDeleteProgram", gl1DeleteProgram),
    GL1_ENTRY("glIsProgram", gl1IsProgram),
    GL1_ENTRY("glUseProgram", gl1UseProgram),
    GL1_ENTRY("glGetUniformLocation", gl1GetUniformLocation),
    GL1_ENTRY("glUniform1i", gl1Uniform1i),
    GL1_ENTRY("glUniform1f", gl1Uniform1f),
    GL1_ENTRY("glUniform2fv", gl1Uniform2fv),
    GL1_ENTRY("glUniform3fv", gl1Uniform3fv),
};
#undef GL1_ENTRY

} // namespace

GL1_API void gl1PushClientAttrib(GLbitfield) {
    // Both groups are saved whatever the mask: restoring what was not changed is harmless.
    Layer::ClientSaved saved{g.vertexArray, g.normalArray,    g.colorArray, {},
                             g.clientUnit,  g.unpackAlignment};
    std::copy(std::begin(g.texArray), std::end(g.texArray), saved.texArray);
    g.clientStack.push_back(saved);
}

GL1_API void gl1PopClientAttrib(void) {
    if (g.clientStack.empty())
        return setError(kStackUnderflow);
    // The reference is read before the pop removes its element.
    const Layer::ClientSaved& saved = g.clientStack.back();
    g.vertexArray = saved.vertexArray;
    g.normalArray = saved.normalArray;
    g.colorArray = saved.colorArray;
    std::copy(std::begin(saved.texArray), std::end(saved.texArray), g.texArray);
    g.clientUnit = saved.clientUnit;
    g.unpackAlignment = saved.unpackAlignment;
    g.clientStack.pop_back();
}

// The one interleaved layout the show uses: texture coordinate, colour bytes, position.
GL1_API void gl1InterleavedArrays(GLenum format, GLsizei stride, const void* pointer) {
    // Any other layout is GL_INVALID_ENUM.
    if (format != kT2fC4ubV3f)
        return setError(GL_INVALID_ENUM);
    // Two floats, four bytes and three floats make 24 bytes, the step when the stride is 0.
    const GLsizei size = 2 * sizeof(float) + 4 + 3 * sizeof(float);
    const GLsizei step = stride ? stride : size;
    const auto* base = static_cast<const uint8_t*>(pointer);
    // Normals are turned off. Other units' coordinate arrays are left as they were.
    gl1DisableClientState(kNormalArray);
    g.clientUnit = g.s.activeUnit; // as desktop GL: the active client unit takes the coordinates
    // The coordinates lie at offset 0, the colour bytes at 8 and the position at 12.
    g.texArray[g.clientUnit] = {true, 2, GL_FLOAT, step, base};
    g.colorArray = {true, 4, GL_UNSIGNED_BYTE, step, base + 2 * sizeof(float)};
    g.vertexArray = {true, 3, GL_FLOAT, step, base + 2 * sizeof(float) + 4};
}

GL1_API void gl1Vertex2i(GLint x, GLint y) {
    gl1Vertex2f(static_cast<GLfloat>(x), static_cast<GLfloat>(y));
}

GL1_API void gl1TexCoord2i(GLint s, GLint t) {
    gl1TexCoord2f(static_cast<GLfloat>(s), static_cast<GLfloat>(t));
}

GL1_API void gl1Recti(GLint x1, GLint y1, GLint x2, GLint y2) {
    // Drawn as one quad through the begin/end path, so inside another begin it only sets the
    // error.
    gl1Begin(kQuads);
    gl1Vertex2i(x1, y1);
    gl1Vertex2i(x2, y1);
    gl1Vertex2i(x2, y2);
    gl1Vertex2i(x1, y2);
    gl1End();
}

GL1_API const GLubyte* gl1GetString(GLenum name) {
    // Names not listed give null.
    const char* text = nullptr;
    switch (name) {
    case GL_VENDOR:
        text = "zavudoze";
        break;
    case GL_RENDERER:
        text = "fixed-function layer over WebGL 2";
        break;
    case GL_VERSION:
        // 2.1 for its fragment shaders (GLSL 1.20); vertex processing stays fixed-function.
        text = "2.1 (WebGL 2; fragment shaders only)";
        break;
    case 0x8B8C: // SHADING_LANGUAGE_VERSION
        text = "1.20";
        break;
    case GL_EXTENSIONS:
        text = "GL_ARB_multitexture GL_EXT_multi_draw_arrays GL_ARB_framebuffer_object";
        break;
    default:
        break;
    }
    return reinterpret_cast<const GLubyte*>(text);
}

GL1_API void gl1OpaqueAlpha(void) {
    // Clears only alpha to 1, then turns the colour mask fully on and restores the shadow's clear
    // colour, so WebGL ends as the shadow says.
    flushDraws();
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const float* c = shared.server.clearColor;
    glClearColor(c[0], c[1], c[2], c[3]);
}

GL1_API void gl1BindFramebuffer(GLenum target, GLuint framebuffer) {
    // Recorded in the context, so a context switch binds it again. GL_FRAMEBUFFER goes through the
    // shadow; the read and draw targets flush and bind directly.
    g.framebuffer = framebuffer;
    if (target == GL_FRAMEBUFFER)
        return serverFramebuffer(framebuffer);
    flushDraws();
    glBindFramebuffer(target, framebuffer);
}

// Calls that change what draws write to, or mark a point in the stream of commands, send
// the collected draw first.
GL1_API void gl1FramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget,
                                     GLuint texture, GLint level) {
    flushDraws();
    glFramebufferTexture2D(target, attachment, textarget, texture, level);
}
GL1_API void gl1FramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbuffertarget,
                                        GLuint renderbuffer) {
    flushDraws();
    glFramebufferRenderbuffer(target, attachment, renderbuffertarget, renderbuffer);
}
GL1_API void gl1DeleteFramebuffers(GLsizei n, const GLuint* framebuffers) {
    flushDraws();
    // A deleted framebuffer that was bound leaves the shadow at 0.
    for (GLsizei i = 0; i < n; ++i)
        if (framebuffers[i] == shared.server.framebuffer)
            shared.server.framebuffer = 0; // WebGL falls back to the canvas
    glDeleteFramebuffers(n, framebuffers);
}
GL1_API void gl1DeleteRenderbuffers(GLsizei n, const GLuint* renderbuffers) {
    flushDraws();
    glDeleteRenderbuffers(n, renderbuffers);
}
GL1_API GLsync gl1FenceSync(GLenum condition, GLbitfield flags) {
    // Flushes first, so the fence follows every draw issued before it.
    flushDraws();
    return glFenceSync(condition, flags);
}
GL1_API void gl1WaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout) {
    flushDraws();
    glWaitSync(sync, flags, timeout);
}
GL1_API void gl1Scissor(GLint x, GLint y, GLsizei w, GLsizei h) {
    // Negative sizes are GL_INVALID_VALUE.
    if (w < 0 || h < 0)
        return setError(GL_INVALID_VALUE);
    // Kept as state: glPopAttrib restores it, and a context switch pushes it again.
    const GLint box[4] = {x, y, w, h};
    std::copy(box, box + 4, g.s.scissor);
    serverScissor(box);
}
GL1_API void gl1ColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
    // Not kept in AttribState; the mask goes straight to WebGL after the collected draw.
    flushDraws();
    glColorMask(r, g, b, a);
}

namespace {

// Contexts not current, by handle; the current one lives in `g`.
std::map<int, Layer> idle;
// The handle of the context now in `g`.
int current = 0; // 0: the first context, made by gl1Init
// Handles start at 1, so none collides with the first context's 0.
int nextContext = 1;

} // namespace

GL1_API int gl1CreateContext(void) {
    // The new context starts as gl1Init's does, with the caller's current viewport, and waits in
    // `idle` until made current.
    const int handle = nextContext++;
    // A fresh state made the way gl1Init makes the first, then put aside.
    Layer made;
    // resetState works only on `g`, so the fresh Layer is swapped in for it, and `made` briefly
    // holds the current context.
    std::swap(g, made);
    resetState();
    // `made` holds the current context at this point, so the new one takes the current viewport.
    std::copy(made.s.viewport, made.s.viewport + 4, g.s.viewport);
    std::swap(g, made);
    idle.emplace(handle, std::move(made));
    return handle;
}

GL1_API int gl1MakeCurrent(int context) {
    if (context == current)
        return 1;
    auto next = idle.find(context);
    if (next == idle.end())
        return 0;
    // The collected draw goes out under the state it was gathered with.
    flushDraws(); // drawn with the state it was collected under
    Layer incoming = std::move(next->second);
    idle.erase(next);
    // The outgoing context is kept under its handle.
    idle.emplace(current, std::move(g));
    g = std::move(incoming);
    current = context;
    // Only settings that differ between the two contexts reach WebGL, since the shadow is shared.
    applyServerState();
    return 1;
}

GL1_API void gl1DeleteContext(int context) {
    // The current context cannot be deleted; unknown handles are ignored.
    if (context != current)
        idle.erase(context);
}

GL1_API void* gl1GetProcAddress(const char* name) {
    // A linear search; names not in the table give null.
    for (const Entry& e : kEntries)
        if (std::strcmp(e.name, name) == 0)
            return e.function;
    return nullptr;
}
