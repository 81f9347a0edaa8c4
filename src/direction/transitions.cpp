#include "direction/transitions.h"

#include "platform/gl_extensions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "assets/shared_drawing.h"
#include "platform/step_clock.h"

DirectionState directionState;

namespace {
void forgetTransitionObjects(bool deleteThem);
} // namespace

void prepareTransitionTarget() {
    destroyRenderTarget(directionState.transitionTarget);
    directionState.transitionTarget = nullptr;
    forgetTransitionObjects(false);
    directionState.transitionTarget = createRenderTarget(512, 512, 16);
    if (!directionState.transitionTarget)
        return;
    // The zoom drawn once in its middle and once early, into a frame nobody sees and with
    // the window's state kept: the driver builds the code of the zoom's shaders now, not in
    // the zoom's first frames (a quarter of a second on llvmpipe).
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW, GL_TEXTURE}) {
        glMatrixMode(mode);
        glPushMatrix();
    }
    drawZoomTransition(nullptr, nullptr, 0.5f); // first: it makes the half-size sum's texture
    drawZoomTransition(nullptr, nullptr, 0.05f);
    for (GLenum mode : {GL_TEXTURE, GL_MODELVIEW, GL_PROJECTION}) {
        glMatrixMode(mode);
        glPopMatrix();
    }
    glPopAttrib();
}

void releaseTransitionTarget() {
    destroyRenderTarget(directionState.transitionTarget);
    directionState.transitionTarget = nullptr;
    forgetTransitionObjects(true);
}

namespace {

// Alpha byte of a weight 0..1, truncated as the integer conversion does.
GLubyte weightByte(float w) {
    return static_cast<GLubyte>(static_cast<int>(w * 255.0f));
}

// Covers a 45-degree, 4:3 view at distance 3 with a little to spare.
void drawScreenQuadAt3() {
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-1.67f, 1.25f, -3.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(1.67f, 1.25f, -3.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(1.67f, -1.25f, -3.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-1.67f, -1.25f, -3.0f);
    glEnd();
}

// Without a target: the scene straight to the screen, its state kept from the window's.
void drawSceneDirectly(SceneRoutine scene) {
    if (scene) {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        scene();
        glPopAttrib();
    }
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glMatrixMode(GL_MODELVIEW);
}

constexpr int kZoomCopies = 19;

// The zoom's additive copies summed in one pass: every copy is the same picture, centred,
// only larger, so one quad the size of the largest copy can sample all of them. Each copy's
// share is rounded to the nearest byte, where the blending of a separate quad truncates a
// few products a level lower (see kCrossFadeShader: the cost of its exact rounding is not
// worth a level in a blur); since the shares are never negative, adding their sum once
// saturates exactly as adding them one by one.
// Mesa filters an 8-bit picture in 8 bits, so a texel is a whole number of 255ths: a texel
// times a byte is the blend's product of two bytes over 255, which is never a half, so it
// rounds to the nearest without first being scaled to bytes.
const char* const kCopiesShader = R"(#version 120
uniform sampler2D picture;
uniform vec2 scales[19]; // largest copy's size / this copy's size, across and up
uniform float alpha;     // the copies' common alpha byte
uniform int count;       // the copies summed: the first count of scales
void main() {
    vec2 st = gl_TexCoord[0].st - 0.5;
    vec4 sum = vec4(0.0);
    // The same bound for every pixel (each pass gets its copies' scales from the first
    // element: an offset into the array gave wrong pictures on llvmpipe).
    for (int i = 0; i < count; ++i) {
        vec2 c = 0.5 + st * scales[i];
        if (c.x < 0.0 || c.x >= 1.0 || c.y < 0.0 || c.y >= 1.0)
            continue;
        vec4 texel = texture2D(picture, c);
        float a = floor(texel.a * alpha + 0.5);
        sum += floor(vec4(texel.rgb * a, a * a / 255.0) + 0.5);
    }
    gl_FragColor = min(sum, 255.0) / 255.0;
}
)";

struct CopiesProgram {
    bool tried = false;
    GLuint program = 0; // 0: not available, the copies are drawn one by one
    GLint scales = -1, alpha = -1, picture = -1, count = -1;
};
CopiesProgram copiesProgram;

bool shaderEntryPoints() {
    return glCreateShaderPtr && glShaderSourcePtr && glCompileShaderPtr && glGetShaderivPtr &&
           glDeleteShaderPtr && glCreateProgramPtr && glAttachShaderPtr && glLinkProgramPtr &&
           glGetProgramivPtr && glDeleteProgramPtr && glIsProgramPtr && glUseProgramPtr &&
           glGetUniformLocationPtr && glUniform1iPtr && glUniform1fPtr && glUniform2fvPtr;
}

// A program of the one fragment shader, or 0 (saying so, with what stands in) when the
// driver will not build it.
GLuint compiledFragmentProgram(const char* source, const char* instead) {
    const GLuint shader = glCreateShaderPtr(GL_FRAGMENT_SHADER);
    glShaderSourcePtr(shader, 1, &source, nullptr);
    glCompileShaderPtr(shader);
    GLint ok = GL_FALSE;
    glGetShaderivPtr(shader, GL_COMPILE_STATUS, &ok);
    GLuint program = 0;
    if (ok) {
        program = glCreateProgramPtr();
        glAttachShaderPtr(program, shader);
        glLinkProgramPtr(program);
        glGetProgramivPtr(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            glDeleteProgramPtr(program);
            program = 0;
        }
    }
    glDeleteShaderPtr(shader);
    if (!program)
        std::fprintf(stderr, "%s\n", instead);
    return program;
}

// Shaders need GL 2 and its entry points.
bool shadersAvailable() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return version && version[0] >= '2' && shaderEntryPoints();
}

const CopiesProgram& copiesShader() {
    CopiesProgram& c = copiesProgram;
    // A name from a context since destroyed (the tests make several) is made again.
    if (c.program && !glIsProgramPtr(c.program))
        c = CopiesProgram{};
    if (!c.tried) {
        c.tried = true;
        if (shadersAvailable()) {
            c.program = compiledFragmentProgram(
                kCopiesShader, "zoom: no shader for the copies; drawing them one by one");
            if (c.program) {
                c.scales = glGetUniformLocationPtr(c.program, "scales");
                c.alpha = glGetUniformLocationPtr(c.program, "alpha");
                c.picture = glGetUniformLocationPtr(c.program, "picture");
                c.count = glGetUniformLocationPtr(c.program, "count");
            }
        }
    }
    return c;
}

// The cross-fade's two blended quads in one: the first picture scaled by its alpha times
// the first weight replaces the screen, the second scaled likewise is added. Each step is
// rounded as the quads' drawing rounds it: the texel times the weight to an alpha byte (a
// product of bytes over 255 is never a half), then the blend's product of two bytes,
// which Mesa takes as (x + x / 256 + 128) / 256 in integers, truncated (a level below the
// nearest for some products, 229 x 152 among them), and the sum saturating at 255. Both
// pictures are sampled at the coordinates the quads had, so the bytes are the quads'.
const char* const kCrossFadeShader = R"(#version 120
uniform sampler2D first;
uniform sampler2D second;
uniform vec2 weights; // the pictures' alpha bytes
// The blend's product of two bytes: x / 255 as Mesa's blending rounds it.
vec4 share(vec4 x) {
    return floor((x + floor(x / 256.0) + 128.0) / 256.0);
}
void main() {
    vec4 one = floor(texture2D(first, gl_TexCoord[0].st) * 255.0 + 0.5);
    vec4 two = floor(texture2D(second, gl_TexCoord[0].st) * 255.0 + 0.5);
    vec2 a = floor(vec2(one.a, two.a) * weights / 255.0 + 0.5);
    vec4 sum = share(vec4(one.rgb, a.x) * a.x) + share(vec4(two.rgb, a.y) * a.y);
    gl_FragColor = min(sum, 255.0) / 255.0;
}
)";

struct CrossFadeProgram {
    bool tried = false;
    GLuint program = 0; // 0: not available, the pictures are laid as two blended quads
    GLint first = -1, second = -1, weights = -1;
};
CrossFadeProgram crossFadeProgram;

const CrossFadeProgram& crossFadeShader() {
    CrossFadeProgram& c = crossFadeProgram;
    if (c.program && !glIsProgramPtr(c.program))
        c = CrossFadeProgram{}; // a name from a context since destroyed
    if (!c.tried) {
        c.tried = true;
        if (shadersAvailable() && glActiveTextureARBPtr) {
            c.program = compiledFragmentProgram(
                kCrossFadeShader, "cross-fade: no shader for one pass; drawing two quads");
            if (c.program) {
                c.first = glGetUniformLocationPtr(c.program, "first");
                c.second = glGetUniformLocationPtr(c.program, "second");
                c.weights = glGetUniformLocationPtr(c.program, "weights");
            }
        }
    }
    return c;
}

void copyCorners(float e) {
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-1.67f - e, 1.25f + e, -3.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(1.67f + e, 1.25f + e, -3.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(1.67f + e, -1.25f - e, -3.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-1.67f - e, -1.25f - e, -3.0f);
}

// Sets the one-pass shader up for copies first + 1 to end (of 1 to 19) and draws the
// largest copy's quad through it; blending is the caller's.
void drawCopiesInOnePass(const CopiesProgram& shader, float spread, float step, int level,
                         int first, int end) {
    const float largest = spread + step * kZoomCopies;
    GLfloat scales[kZoomCopies][2];
    for (int i = 1; i <= kZoomCopies; ++i) {
        const float e = spread + step * static_cast<float>(i);
        scales[i - 1][0] = (1.67f + largest) / (1.67f + e);
        scales[i - 1][1] = (1.25f + largest) / (1.25f + e);
    }
    glUseProgramPtr(shader.program);
    glUniform2fvPtr(shader.scales, end - first, &scales[first][0]);
    glUniform1fPtr(shader.alpha, static_cast<float>(level));
    glUniform1iPtr(shader.picture, 0);
    glUniform1iPtr(shader.count, end - first);
    glBegin(GL_QUADS);
    copyCorners(largest);
    glEnd();
    glUseProgramPtr(0);
}

// A shader pass costs llvmpipe about as much as this many blended quads, whatever the
// number of copies it sums: it takes the general path, where a plain textured quad takes a
// fast one.
constexpr int kMostBlendedCopies = 6;

// A copy goes into the half-size sum from this enlargement over the screen quad on: the
// picture's detail is then at least 2.75 pixels wide, and every frame of the zoom stays
// within the tests' tolerance (the pool's water, late in the zoom, is the hardest: at 2.5,
// 99.35 % of its pixels within two levels, under the 99.5 % asked). Without the frame's
// pass, whose slots keep a few more copies at full size, from 3.
constexpr float kHalfSizeEnlargement = 2.75f;
constexpr float kHalfSizeEnlargementAlone = 3.0f;

// Where the current matrices and viewport put points: the copies and the base quad are
// planar, so a pixel's texture coordinates follow from its window position alone.
struct ViewMapping {
    double m[16] = {}; // projection times modelview, column-major
    GLint viewport[4] = {};

    void clip(const double p[4], double out[4]) const {
        for (int r = 0; r < 4; ++r)
            out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] * p[3];
    }
    // Window position of the point (x, y, z), in front of the eye.
    void window(double x, double y, double z, double* wx, double* wy) const {
        const double p[4] = {x, y, z, 1.0};
        double c[4];
        clip(p, c);
        *wx = viewport[0] + 0.5 * viewport[2] * (c[0] / c[3] + 1.0);
        *wy = viewport[1] + 0.5 * viewport[3] * (c[1] / c[3] + 1.0);
    }
};

ViewMapping currentViewMapping() {
    ViewMapping v;
    GLfloat projection[16], modelview[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += static_cast<double>(projection[4 * k + r]) * modelview[4 * c + k];
            v.m[4 * c + r] = sum;
        }
    glGetIntegerv(GL_VIEWPORT, v.viewport);
    return v;
}

// The copies' common centre in window coordinates, and for copy i (1 to 19, the quad
// copyCorners(spread + step * i)) its texture coordinates' change per pixel, across and up,
// at steps[i - 1].
struct CopiesMapping {
    GLfloat centre[2] = {};
    GLfloat steps[kZoomCopies][2] = {};
};

CopiesMapping copiesMapping(const ViewMapping& view, float spread, float step) {
    CopiesMapping c;
    double x = 0.0, y = 0.0;
    view.window(0.0, 0.0, -3.0, &x, &y);
    c.centre[0] = static_cast<GLfloat>(x);
    c.centre[1] = static_cast<GLfloat>(y);
    for (int i = 1; i <= kZoomCopies; ++i) {
        const double e = spread + step * static_cast<float>(i);
        double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
        view.window(-1.67 - e, -1.25 - e, -3.0, &x0, &y0);
        view.window(1.67 + e, 1.25 + e, -3.0, &x1, &y1);
        c.steps[i - 1][0] = static_cast<GLfloat>(1.0 / (x1 - x0));
        c.steps[i - 1][1] = static_cast<GLfloat>(1.0 / (y1 - y0));
    }
    return c;
}

// The rows of the map from a window position (x, y, 1) to (1, s, t) / w on the base quad
// tipped by d (drawZoomTransition's): (s, t) is the quad's texture coordinate there, and w,
// the clip w, is positive in front of the eye. False when the quad is seen edge on.
bool baseQuadRows(const ViewMapping& view, float d, GLfloat rows[3][3]) {
    // The corner at (s, t) = (0, 0), and the quad's sides along s and t.
    const double corner[4] = {-1.67 - d, -1.25, -3.0 - d, 1.0};
    const double along[2][4] = {{2.0 * (1.67 + d), 0.0, 0.0, 0.0}, {0.0, 2.5, 2.0 * d, 0.0}};
    // a maps (1, s, t) to the clip (x, y, w); its inverse takes the normalised device
    // position (x / w, y / w, 1) back to (1, s, t) / w.
    double a[3][3];
    const double* columns[3] = {corner, along[0], along[1]};
    for (int c = 0; c < 3; ++c) {
        double clip[4];
        view.clip(columns[c], clip);
        a[0][c] = clip[0];
        a[1][c] = clip[1];
        a[2][c] = clip[3];
    }
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    if (!std::isfinite(det) || std::fabs(det) < 1e-12)
        return false;
    double inverse[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // The cofactor of a[c][r] over the determinant.
            const int r0 = (c + 1) % 3, r1 = (c + 2) % 3, c0 = (r + 1) % 3, c1 = (r + 2) % 3;
            inverse[r][c] = (a[r0][c0] * a[r1][c1] - a[r0][c1] * a[r1][c0]) / det;
        }
    // Window position to normalised device position.
    const double sx = 2.0 / view.viewport[2], sy = 2.0 / view.viewport[3];
    const double ox = -1.0 - sx * view.viewport[0], oy = -1.0 - sy * view.viewport[1];
    for (int r = 0; r < 3; ++r) {
        rows[r][0] = static_cast<GLfloat>(inverse[r][0] * sx);
        rows[r][1] = static_cast<GLfloat>(inverse[r][1] * sy);
        rows[r][2] = static_cast<GLfloat>(inverse[r][0] * ox + inverse[r][1] * oy + inverse[r][2]);
    }
    return true;
}

// The zoom's copies by the pixel's window position: every copy is planar and centred on the
// same point, so one quad over the viewport serves them all. Each copy's share is rounded as
// in kCopiesShader, and the total saturates once, as the blends do one by one (the shares
// are never negative). Two forms:
// - SLOTS copies, their number fixed (llvmpipe unrolls the loop; a bound from a uniform
//   makes every pixel cost several times as much), each with its own alpha byte (0 adds
//   nothing). With LAID, the frame itself: the base quad's texel, a whole number of 255ths,
//   replaces the clear colour where the quad is, and the half-size sum is added as its
//   blended quad would add it; without, copies added to the frame (or to the half-size
//   sum) by blending.
// - Without SLOTS, the half-size sum's copies, any number, in one pass: for GLs without
//   glUniform3fv, where the slotted forms are not made.
const char* const kZoomShaderBody = R"(
uniform sampler2D picture;
uniform vec2 centre; // the copies' centre, in window coordinates
#ifdef SLOTS
// Per copy: its texture coordinates per pixel, across and up, and its alpha byte.
uniform vec3 copies[SLOTS];
#else
uniform vec2 steps[19]; // per copy: its texture coordinates per pixel, across and up
uniform float alpha;    // the copies' common alpha byte
uniform int count;      // the copies summed: the first count of steps
#endif
#ifdef LAID
uniform sampler2D halfSum;
uniform vec3 base[3];     // window position to (1, s, t) / w on the base quad
uniform vec3 clearBytes;  // the frame's clear colour, alpha 0, where the base quad is not
uniform float halfWeight; // 1: the half-size sum is added; 0: there is none
#endif
void main() {
    vec2 d = gl_FragCoord.xy - centre;
#ifdef LAID
    vec3 p = vec3(gl_FragCoord.xy, 1.0);
    vec3 q = vec3(dot(base[0], p), dot(base[1], p), dot(base[2], p));
    vec2 st = q.x > 0.0 ? q.yz / q.x : vec2(-1.0);
    vec2 onBase = clamp(st, 0.0, 1.0);
    vec4 sum = st == onBase ? floor(texture2D(picture, onBase) * 255.0 + 0.5)
                            : vec4(clearBytes, 0.0);
#else
    vec4 sum = vec4(0.0);
#endif
#ifdef SLOTS
    for (int i = 0; i < SLOTS; ++i) {
        vec2 c = 0.5 + d * copies[i].xy;
        vec4 texel = texture2D(picture, c);
        float a = floor(texel.a * copies[i].z + 0.5);
        // A copy smaller than the view adds nothing around it.
        sum += floor(vec4(texel.rgb * a, a * a / 255.0) + 0.5) * float(c == fract(c));
    }
#else
    // These copies cover the whole view.
    for (int i = 0; i < count; ++i) {
        vec4 texel = texture2D(picture, 0.5 + d * steps[i]);
        float a = floor(texel.a * alpha + 0.5);
        sum += floor(vec4(texel.rgb * a, a * a / 255.0) + 0.5);
    }
#endif
#ifdef LAID
    sum += halfWeight * floor(texture2D(halfSum, gl_TexCoord[0].st) * 255.0 + 0.5);
#endif
    gl_FragColor = min(sum, 255.0) / 255.0;
}
)";

// Copies a slotted pass sums: each pass of copies after the frame's pass, and the frame's
// pass unless kFewFrameSlots are enough. Each slot costs a filtered fetch a pixel, used or
// not.
constexpr int kCopySlots = 4;
constexpr int kFewFrameSlots = 2;

struct ZoomProgram {
    GLuint program = 0;
    GLint picture = -1, centre = -1;
    GLint copies = -1;                                               // slotted forms
    GLint steps = -1, alpha = -1, count = -1;                        // the one-pass sum's
    GLint halfSum = -1, base = -1, clearBytes = -1, halfWeight = -1; // the frame's
};

struct ZoomPrograms {
    bool tried = false;
    ZoomProgram frame;  // the frame's pass, kCopySlots slots; 0 when not available
    ZoomProgram few;    // the same with kFewFrameSlots slots; 0 when frame is
    ZoomProgram copies; // slotted copies, blended (also the half-size sum's); 0 when not available
    ZoomProgram half;   // the half-size sum in one pass where copies is 0; 0 when not available
};
ZoomPrograms zoomPrograms;

ZoomProgram zoomProgram(const std::string& defines, const char* instead) {
    const std::string source = "#version 120\n" + defines + kZoomShaderBody;
    ZoomProgram z;
    z.program = compiledFragmentProgram(source.c_str(), instead);
    if (!z.program)
        return z;
    const auto at = [&z](const char* name) { return glGetUniformLocationPtr(z.program, name); };
    z.picture = at("picture");
    z.centre = at("centre");
    z.copies = at("copies");
    z.steps = at("steps");
    z.alpha = at("alpha");
    z.count = at("count");
    z.halfSum = at("halfSum");
    z.base = at("base");
    z.clearBytes = at("clearBytes");
    z.halfWeight = at("halfWeight");
    return z;
}

const ZoomPrograms& zoomShaders() {
    ZoomPrograms& z = zoomPrograms;
    for (const ZoomProgram* p : {&z.frame, &z.few, &z.copies, &z.half})
        if (p->program && !glIsProgramPtr(p->program))
            z = ZoomPrograms{}; // names from a context since destroyed
    if (!z.tried) {
        z.tried = true;
        const bool slotted = glUniform3fvPtr && glActiveTextureARBPtr;
        if (shadersAvailable() && slotted) {
            const auto slots = [](int n) { return "#define SLOTS " + std::to_string(n) + "\n"; };
            z.copies = zoomProgram(slots(kCopySlots), "zoom: no shader for the slotted copies; "
                                                      "summing the larger ones in one pass");
            const char* instead = "zoom: no shader for one pass; drawing the quads one by one";
            if (z.copies.program) {
                z.frame = zoomProgram(slots(kCopySlots) + "#define LAID\n", instead);
                z.few = zoomProgram(slots(kFewFrameSlots) + "#define LAID\n", instead);
                if (!z.frame.program || !z.few.program)
                    z.frame = z.few = ZoomProgram{};
            }
        }
        if (shadersAvailable() && !z.copies.program)
            z.half = zoomProgram("", "zoom: no shader for the half-size sum; summing at full size");
    }
    return z;
}

// Sets the one-pass half-size sum's uniforms for copies first + 1 to end (of 1 to 19); the
// program in use.
void setCopiesUniforms(const ZoomProgram& z, const CopiesMapping& copies, int level, int first,
                       int end) {
    glUniform1iPtr(z.picture, 0);
    glUniform2fvPtr(z.centre, 1, copies.centre);
    // Each pass gets its copies from the first element: an offset into the array gave
    // wrong pictures on llvmpipe.
    if (end > first)
        glUniform2fvPtr(z.steps, end - first, &copies.steps[first][0]);
    glUniform1fPtr(z.alpha, static_cast<float>(level));
    glUniform1iPtr(z.count, end - first);
}

// Sets a program's n slots to copies first + 1 to first + n, those past end (or 19) adding
// nothing; the program in use.
void setSlotUniforms(const ZoomProgram& z, const CopiesMapping& copies, int level, int first,
                     int end, int n = kCopySlots) {
    GLfloat slots[kCopySlots][3];
    for (int k = 0; k < n; ++k) {
        const int i = first + k; // copy i + 1
        const bool on = i < end && i < kZoomCopies;
        slots[k][0] = on ? copies.steps[i][0] : 0.0f;
        slots[k][1] = on ? copies.steps[i][1] : 0.0f;
        slots[k][2] = on ? static_cast<float>(level) : 0.0f;
    }
    glUniform1iPtr(z.picture, 0);
    glUniform2fvPtr(z.centre, 1, copies.centre);
    glUniform3fvPtr(z.copies, n, &slots[0][0]);
}

// One quad over the viewport under identity matrices, the caller's matrices kept.
void drawViewportQuadKeepingMatrices() {
    for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
        glMatrixMode(mode);
        glPushMatrix();
        glLoadIdentity();
    }
    drawViewportQuad();
    for (GLenum mode : {GL_MODELVIEW, GL_PROJECTION}) {
        glMatrixMode(mode);
        glPopMatrix();
    }
    glMatrixMode(GL_MODELVIEW);
}

// The frame's pass runs: switched on, and its programs are there.
bool framePassOn() {
    const DirectionState& state = directionState;
    return state.zoomInOnePass && state.zoomCopiesInOnePass && zoomShaders().frame.program;
}

// Copies first + 1 to 19 summed into the width x height pixels from (x, y), in passes of
// slots added to cleared bytes: the shares are never negative, so saturating each pass's sum
// changes nothing. A bound from a uniform would take one pass, but costs llvmpipe more than
// the slots' passes. The viewport covers those pixels; blending and the clear colour kept.
void sumSlottedCopies(const ZoomProgram& shader, const CopiesMapping& copies, int level, int first,
                      int x, int y, int width, int height) {
    glPushAttrib(GL_SCISSOR_BIT | GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glUseProgramPtr(shader.program);
    for (int i = first; i < kZoomCopies; i += kCopySlots) {
        setSlotUniforms(shader, copies, level, i, kZoomCopies);
        drawViewportQuadKeepingMatrices();
    }
    glUseProgramPtr(0);
    glPopAttrib();
}

// The copies' sum at half the size, kept between frames.
struct HalfSizeSum {
    GLuint texture = 0;
    int width = 0, height = 0;
    bool ready = false; // filled for this frame by sumCopiesAtHalfSize
    int first = 0;      // the copies summed there: first + 1 to 19; the rest at full size
};
HalfSizeSum halfSizeSum;

// With the picture bound and the zoom's projection set, before the frame is cleared: sums
// the larger copies into the lower-left quarter of the viewport and keeps that as a
// texture, for the frame's pass (or drawZoomCopies) to lay over the screen. Enlarged three
// times or more, the picture is smooth at two pixels, so a quarter of the samples and one
// filtered lookup a pixel give its sum within the tolerance; such a copy also covers the
// whole view, so no edge of it (a step a half-size sum would smear) shows. The smaller
// copies are summed at full size. Without a shader, an even viewport, 8 bits a colour
// channel in the frame (the sum passes through it) and the depth test off, nothing is done
// here and every copy is summed at full size.
void sumCopiesAtHalfSize(float spread, float step, int level) {
    HalfSizeSum& sum = halfSizeSum;
    sum.ready = false;
    if (!directionState.zoomCopiesInOnePass || !directionState.zoomCopiesAtHalfSize || level <= 0)
        return;
    // Each copy is larger than the one before.
    const float enlargement = framePassOn() ? kHalfSizeEnlargement : kHalfSizeEnlargementAlone;
    int first = 0;
    while (first < kZoomCopies &&
           1.25f + spread + step * static_cast<float>(first + 1) < enlargement * 1.25f)
        ++first;
    // The frame's pass and those after it sum whole slots of copies at full size: the
    // smaller copies of the last slots join them there instead.
    if (framePassOn())
        first = first <= kFewFrameSlots
                    ? kFewFrameSlots
                    : std::min(kZoomCopies, (first + kCopySlots - 1) / kCopySlots * kCopySlots);
    if (first == kZoomCopies)
        return;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLint bits[3] = {};
    glGetIntegerv(GL_RED_BITS, &bits[0]);
    glGetIntegerv(GL_GREEN_BITS, &bits[1]);
    glGetIntegerv(GL_BLUE_BITS, &bits[2]);
    if (viewport[2] < 2 || viewport[3] < 2 || viewport[2] % 2 || viewport[3] % 2 ||
        glIsEnabled(GL_DEPTH_TEST) || bits[0] < 8 || bits[1] < 8 || bits[2] < 8)
        return;
    const ZoomPrograms& shaders = zoomShaders();
    if (!shaders.copies.program && !shaders.half.program)
        return;
    if (sum.texture && !glIsTexture(sum.texture))
        sum = HalfSizeSum{}; // a name from a context since destroyed
    const int width = viewport[2] / 2, height = viewport[3] / 2;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    if (!sum.texture || sum.width != width || sum.height != height) {
        if (!sum.texture)
            glGenTextures(1, &sum.texture);
        glBindTexture(GL_TEXTURE_2D, sum.texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        sum.width = width;
        sum.height = height;
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    }
    glViewport(viewport[0], viewport[1], width, height);
    const CopiesMapping copies = copiesMapping(currentViewMapping(), spread, step);
    glColor4ub(255, 255, 255, 255);
    if (!shaders.copies.program) {
        glDisable(GL_BLEND);
        glUseProgramPtr(shaders.half.program);
        setCopiesUniforms(shaders.half, copies, level, first, kZoomCopies);
        drawViewportQuadKeepingMatrices();
        glUseProgramPtr(0);
    } else {
        sumSlottedCopies(shaders.copies, copies, level, first, viewport[0], viewport[1], width,
                         height);
    }
    glBindTexture(GL_TEXTURE_2D, sum.texture);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, viewport[0], viewport[1], width, height);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    sum.ready = true;
    sum.first = first;
}

// With the picture bound and the zoom's projection set: the whole frame over the viewport,
// written over what is there: the base quad tipped by d on the clear colour, the copies the
// half-size sum left at full size (or all of them) and that sum, in one pass with the first
// slots of copies, and the rest of the full-size copies a pass of slots each. False,
// drawing nothing, where the pass is switched off or not available. Leaves blending off.
bool drawZoomInOnePass(float spread, float step, float d, int level) {
    if (!framePassOn())
        return false;
    const ZoomPrograms& shaders = zoomShaders();
    const ViewMapping view = currentViewMapping();
    GLfloat base[3][3];
    if (!baseQuadRows(view, d, base))
        return false;
    const CopiesMapping copies = copiesMapping(view, spread, step);
    const bool half = halfSizeSum.ready;
    halfSizeSum.ready = false;
    const int fullSize = level <= 0 ? 0 : half ? halfSizeSum.first : kZoomCopies;
    GLfloat clearBytes[3];
    for (int i = 0; i < 3; ++i)
        clearBytes[i] = std::round(kCauliflowerRed[i] * 255.0f);

    glDisable(GL_BLEND);
    glColor4ub(255, 255, 255, 255);
    // The sum's texture is bound even where it adds nothing: llvmpipe builds a program's
    // code for what is bound, and the preparation builds it for this.
    const GLuint halfTexture =
        halfSizeSum.texture && glIsTexture(halfSizeSum.texture) ? halfSizeSum.texture : 0;
    glActiveTextureARBPtr(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, halfTexture);
    glActiveTextureARBPtr(GL_TEXTURE0);
    const int frameSlots = fullSize <= kFewFrameSlots ? kFewFrameSlots : kCopySlots;
    const ZoomProgram& frame = fullSize <= kFewFrameSlots ? shaders.few : shaders.frame;
    glUseProgramPtr(frame.program);
    setSlotUniforms(frame, copies, level, 0, fullSize, frameSlots);
    glUniform1iPtr(frame.halfSum, 1);
    glUniform3fvPtr(frame.base, 3, &base[0][0]);
    glUniform3fvPtr(frame.clearBytes, 1, clearBytes);
    glUniform1fPtr(frame.halfWeight, half ? 1.0f : 0.0f);
    drawViewportQuadKeepingMatrices();
    glActiveTextureARBPtr(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTextureARBPtr(GL_TEXTURE0);
    if (fullSize > frameSlots) {
        // Added: the shares are never negative, so saturating again changes nothing.
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glUseProgramPtr(shaders.copies.program);
        for (int first = frameSlots; first < fullSize; first += kCopySlots) {
            setSlotUniforms(shaders.copies, copies, level, first, fullSize);
            drawViewportQuadKeepingMatrices();
        }
        glDisable(GL_BLEND);
    }
    glUseProgramPtr(0);
    return true;
}

// The half-size sum of sumCopiesAtHalfSize, filtered up over the whole viewport and added.
// Leaves identity matrices.
void addHalfSizeSum() {
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, halfSizeSum.texture);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4ub(255, 255, 255, 255);
    drawViewportQuad();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

// Blending (GL_SRC_ALPHA, GL_ONE) on; each copy 'step' larger per side than the one before.
void drawZoomCopies(float spread, float step, int level) {
    if (level <= 0)
        return;
    const CopiesProgram& shader =
        directionState.zoomCopiesInOnePass ? copiesShader() : CopiesProgram{};
    if (!shader.program) {
        glColor4ub(255, 255, 255, static_cast<GLubyte>(level));
        glBegin(GL_QUADS);
        for (int i = 1; i <= kZoomCopies; ++i)
            copyCorners(spread + step * static_cast<float>(i));
        glEnd();
        return;
    }
    const bool half = halfSizeSum.ready;
    halfSizeSum.ready = false;
    const int fullSize = half ? halfSizeSum.first : kZoomCopies; // copies 1 to fullSize
    if (fullSize <= kMostBlendedCopies) {
        // A few copies cost less as blended quads, which Mesa draws by its fast path for
        // plain textured quads, than as a shader pass over every pixel.
        glColor4ub(255, 255, 255, static_cast<GLubyte>(level));
        glBegin(GL_QUADS);
        for (int i = 1; i <= fullSize; ++i)
            copyCorners(spread + step * static_cast<float>(i));
        glEnd();
    } else {
        glBlendFunc(GL_ONE, GL_ONE); // the shares are weighted already
        drawCopiesInOnePass(shader, spread, step, level, 0, fullSize);
    }
    if (half) {
        glBlendFunc(GL_ONE, GL_ONE);
        addHalfSizeSum();
    }
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
}

// The programs and the half-size sum's texture belong to the context that was current when
// they were made. Released with the target, that context current, they are deleted; a new
// target may be made in another context, where the same names can already be other objects
// (glIsProgram cannot tell), so there they are only forgotten.
void forgetTransitionObjects(bool deleteThem) {
    if (deleteThem) {
        std::vector<GLuint> programs;
        for (GLuint p :
             {copiesProgram.program, crossFadeProgram.program, zoomPrograms.frame.program,
              zoomPrograms.few.program, zoomPrograms.copies.program, zoomPrograms.half.program})
            if (p && std::find(programs.begin(), programs.end(), p) == programs.end())
                programs.push_back(p);
        for (GLuint p : programs)
            glDeleteProgramPtr(p);
        if (halfSizeSum.texture)
            glDeleteTextures(1, &halfSizeSum.texture);
    }
    copiesProgram = CopiesProgram{};
    crossFadeProgram = CrossFadeProgram{};
    zoomPrograms = ZoomPrograms{};
    halfSizeSum = HalfSizeSum{};
}

} // namespace

void drawCrossFade(SceneRoutine outgoing, SceneRoutine incoming, float p) {
    RenderTarget* target = directionState.transitionTarget;
    if (!target) {
        drawSceneDirectly(p < 0.5f ? outgoing : incoming);
        return;
    }
    // Both pictures are drawn before the window samples either, so the target never waits
    // for the window in between.
    beginTargetDrawing(target);
    DirectionState& d = directionState;
    const uint64_t frame = stepClockFrame();
    const bool follows = d.crossFadeDrawn && d.lastTarget == target && d.lastOutgoing == outgoing &&
                         d.lastIncoming == incoming && d.lastCrossFadeFrame + 1 == frame;
    if (!follows) {
        resetTargetState(target);
        if (outgoing) { // what the incoming scene finds on every later frame
            outgoing();
            // The unseen picture goes; the clear colour it set stays, as it would.
            GLfloat left[4];
            glGetFloatv(GL_COLOR_CLEAR_VALUE, left);
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glClearColor(left[0], left[1], left[2], left[3]);
        }
    }
    d.crossFadeDrawn = true;
    d.lastTarget = target;
    d.lastOutgoing = outgoing;
    d.lastIncoming = incoming;
    d.lastCrossFadeFrame = frame;
    if (incoming)
        incoming();
    beginSecondPicture(target);
    if (outgoing)
        outgoing();
    endTargetDrawing(target);
    glEnable(GL_TEXTURE_2D);
    bindTargetTexture(target);

    const GLubyte firstWeight = weightByte(p), secondWeight = weightByte(1.0f - p);
    const CrossFadeProgram& shader = d.crossFadeInOnePass ? crossFadeShader() : CrossFadeProgram{};
    if (shader.program) { // the one pass writes every pixel: only the depth is cleared
        glClearColor(kShowRed[0], kShowRed[1], kShowRed[2], 0.0f);
        glClear(GL_DEPTH_BUFFER_BIT);
    } else {
        clearFrame(kShowRed, 0.0f);
    }
    setScenePerspective(45.0, 0.1, 100.0);
    glDisable(GL_DEPTH_TEST);
    if (shader.program) {
        glDisable(GL_BLEND);
        glActiveTextureARBPtr(GL_TEXTURE1);
        bindSecondTexture(target);
        glActiveTextureARBPtr(GL_TEXTURE0);
        glUseProgramPtr(shader.program);
        glUniform1iPtr(shader.first, 0);
        glUniform1iPtr(shader.second, 1);
        const GLfloat weights[2] = {static_cast<GLfloat>(firstWeight),
                                    static_cast<GLfloat>(secondWeight)};
        glUniform2fvPtr(shader.weights, 1, weights);
        drawScreenQuadAt3();
        glUseProgramPtr(0);
        glActiveTextureARBPtr(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTextureARBPtr(GL_TEXTURE0);
        // What the quads leave for the rest of the frame.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glColor4ub(255, 255, 255, secondWeight);
    } else {
        // The first picture replaces the screen, scaled; the second is added.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ZERO);
        glColor4ub(255, 255, 255, firstWeight);
        drawScreenQuadAt3();

        bindSecondTexture(target);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glColor4ub(255, 255, 255, secondWeight);
        glLoadIdentity();
        drawScreenQuadAt3();
    }

    releaseTargetTexture(target);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

void drawZoomTransition(SceneRoutine outgoing, SceneRoutine incoming, float p) {
    // The picture switches scenes at the middle, where the copies hide it most.
    const bool first = p >= 0.0f && p < 0.5f;
    const SceneRoutine scene = first ? outgoing : incoming;
    const float a = first ? p : 1.0f - p;

    RenderTarget* target = directionState.transitionTarget;
    if (!target) {
        drawSceneDirectly(scene);
        return;
    }
    beginTargetDrawing(target);
    resetTargetState(target);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    if (scene)
        scene();
    glPopAttrib();
    endTargetDrawing(target);
    glEnable(GL_TEXTURE_2D);
    bindTargetTexture(target);

    const float step = 0.4f * a;   // growth of each copy over the one before, per side
    const float spread = 4.0f * a; // growth of the first copy
    const float d = step + spread; // tip of the base quad
    const float level = a * 255.0f;

    setScenePerspective(50.0, 1.0, 1000.0);
    sumCopiesAtHalfSize(spread, step, static_cast<int>(level));
    // The one pass writes every pixel of the view: only the depth is cleared.
    glClearColor(kCauliflowerRed[0], kCauliflowerRed[1], kCauliflowerRed[2], 0.0f);
    glClear(GL_DEPTH_BUFFER_BIT);
    if (drawZoomInOnePass(spread, step, d, static_cast<int>(level))) {
        releaseTargetTexture(target);
        glDisable(GL_TEXTURE_2D);
        return;
    }
    glClear(GL_COLOR_BUFFER_BIT);

    // Base quad, opaque: the top edge comes forward and the bottom edge recedes as a grows.
    glColor4ub(255, 255, 255, 255);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-1.67f - d, 1.25f, -3.0f + d);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(1.67f + d, 1.25f, -3.0f + d);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(1.67f + d, -1.25f, -3.0f - d);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-1.67f - d, -1.25f, -3.0f - d);
    glEnd();

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    drawZoomCopies(spread, step, static_cast<int>(level));

    releaseTargetTexture(target);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}
