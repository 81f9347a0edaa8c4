#include "direction/transitions.h"

#include "platform/gl_extensions.h"

#include <cstdio>

#include "assets/shared_drawing.h"
#include "platform/step_clock.h"

DirectionState directionState;

void prepareTransitionTarget() {
    releaseTransitionTarget();
    directionState.transitionTarget = createRenderTarget(512, 512, 16);
}

void releaseTransitionTarget() {
    destroyRenderTarget(directionState.transitionTarget);
    directionState.transitionTarget = nullptr;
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

// Shaders need GL 2 and its entry points (the page's GL layer, a 1.x, has none).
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
// picture's detail is then at least three pixels wide, and every frame of the zoom stays
// within the tests' tolerance; from 2.5 the pool's water, late in the zoom, no longer does.
constexpr float kHalfSizeEnlargement = 3.0f;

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
// texture, for drawZoomCopies to lay over the screen. Enlarged three times or more, the
// picture is smooth at two pixels, so a quarter of the samples and one filtered lookup a
// pixel give its sum within the tolerance; such a copy also covers the whole view, so no
// edge of it (a step a half-size sum would smear) shows. The smaller copies are summed at
// full size. Without a shader, an even viewport, 8 bits a colour channel in the frame
// (the sum passes through it) and the depth test off, nothing is done here and every copy
// is summed at full size.
void sumCopiesAtHalfSize(float spread, float step, int level) {
    HalfSizeSum& sum = halfSizeSum;
    sum.ready = false;
    if (!directionState.zoomCopiesInOnePass || !directionState.zoomCopiesAtHalfSize || level <= 0)
        return;
    // Each copy is larger than the one before.
    int first = 0;
    while (first < kZoomCopies &&
           1.25f + spread + step * static_cast<float>(first + 1) < kHalfSizeEnlargement * 1.25f)
        ++first;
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
    const CopiesProgram& shader = copiesShader();
    if (!shader.program)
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
    glDisable(GL_BLEND);
    glColor4ub(255, 255, 255, 255);
    drawCopiesInOnePass(shader, spread, step, level, first, kZoomCopies);
    glBindTexture(GL_TEXTURE_2D, sum.texture);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, viewport[0], viewport[1], width, height);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    sum.ready = true;
    sum.first = first;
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
    clearFrame(kCauliflowerRed, 0.0f);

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
