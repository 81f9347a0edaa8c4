#include "direction/transitions.h"

#include "platform/gl_extensions.h"

#include <cstdio>

#include "assets/shared_drawing.h"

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
// share is rounded to a byte as the blending of a separate quad rounds it; since the shares
// are never negative, adding their sum once saturates exactly as adding them one by one.
// Mesa filters an 8-bit picture in 8 bits, so a texel is a whole number of 255ths: a texel
// times a byte is the blend's product of two bytes over 255, which is never a half, so it
// rounds as the blend rounds it without first being scaled to bytes.
const char* const kCopiesShader = R"(#version 120
uniform sampler2D picture;
uniform vec2 scales[19]; // largest copy's size / this copy's size, across and up
uniform float alpha;     // the copies' common alpha byte
void main() {
    vec2 st = gl_TexCoord[0].st - 0.5;
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 19; ++i) {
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
    GLint scales = -1, alpha = -1, picture = -1;
};
CopiesProgram copiesProgram;

bool shaderEntryPoints() {
    return glCreateShaderPtr && glShaderSourcePtr && glCompileShaderPtr && glGetShaderivPtr &&
           glDeleteShaderPtr && glCreateProgramPtr && glAttachShaderPtr && glLinkProgramPtr &&
           glGetProgramivPtr && glDeleteProgramPtr && glIsProgramPtr && glUseProgramPtr &&
           glGetUniformLocationPtr && glUniform1iPtr && glUniform1fPtr && glUniform2fvPtr;
}

GLuint compiledCopiesProgram() {
    const GLuint shader = glCreateShaderPtr(GL_FRAGMENT_SHADER);
    glShaderSourcePtr(shader, 1, &kCopiesShader, nullptr);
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
        std::fprintf(stderr, "zoom: no shader for the copies; drawing them one by one\n");
    return program;
}

const CopiesProgram& copiesShader() {
    CopiesProgram& c = copiesProgram;
    // A name from a context since destroyed (the tests make several) is made again.
    if (c.program && !glIsProgramPtr(c.program))
        c = CopiesProgram{};
    if (!c.tried) {
        c.tried = true;
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        if (version && version[0] >= '2' && shaderEntryPoints()) {
            c.program = compiledCopiesProgram();
            if (c.program) {
                c.scales = glGetUniformLocationPtr(c.program, "scales");
                c.alpha = glGetUniformLocationPtr(c.program, "alpha");
                c.picture = glGetUniformLocationPtr(c.program, "picture");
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
    const float largest = spread + step * kZoomCopies;
    GLfloat scales[kZoomCopies][2];
    for (int i = 1; i <= kZoomCopies; ++i) {
        const float e = spread + step * static_cast<float>(i);
        scales[i - 1][0] = (1.67f + largest) / (1.67f + e);
        scales[i - 1][1] = (1.25f + largest) / (1.25f + e);
    }
    glUseProgramPtr(shader.program);
    glUniform2fvPtr(shader.scales, kZoomCopies, &scales[0][0]);
    glUniform1fPtr(shader.alpha, static_cast<float>(level));
    glUniform1iPtr(shader.picture, 0);
    glBlendFunc(GL_ONE, GL_ONE); // the shares are weighted already
    glBegin(GL_QUADS);
    copyCorners(largest);
    glEnd();
    glUseProgramPtr(0);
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
    if (incoming)
        incoming();
    beginSecondPicture(target);
    if (outgoing)
        outgoing();
    endTargetDrawing(target);
    glEnable(GL_TEXTURE_2D);
    bindTargetTexture(target);

    clearFrame(kShowRed, 0.0f);
    setScenePerspective(45.0, 0.1, 100.0);

    // The first picture replaces the screen, scaled; the second is added.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ZERO);
    glDisable(GL_DEPTH_TEST);
    glColor4ub(255, 255, 255, weightByte(p));
    drawScreenQuadAt3();

    bindSecondTexture(target);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4ub(255, 255, 255, weightByte(1.0f - p));
    glLoadIdentity();
    drawScreenQuadAt3();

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

    clearFrame(kCauliflowerRed, 0.0f);
    setScenePerspective(50.0, 1.0, 1000.0);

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
