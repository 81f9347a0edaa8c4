#include "direction/render_target.h"

#include "platform/gl_extensions.h"

#include <cstdio>
#include <initializer_list>

namespace {

GLenum depthFormat(int bits) {
    if (bits > 24)
        return GL_DEPTH_COMPONENT32;
    if (bits > 16)
        return GL_DEPTH_COMPONENT24;
    return GL_DEPTH_COMPONENT16;
}

bool framebufferEntryPoints() {
    return glGenFramebuffersPtr && glDeleteFramebuffersPtr && glBindFramebufferPtr &&
           glFramebufferTexture2DPtr && glGenRenderbuffersPtr && glDeleteRenderbuffersPtr &&
           glBindRenderbufferPtr && glRenderbufferStoragePtr && glFramebufferRenderbufferPtr &&
           glCheckFramebufferStatusPtr;
}

TargetDrawingObserver targetObserver = nullptr;

// Needs storage here, since nothing attaches an image to it later.
GLuint colorTexture(int width, int height) {
    GLint previousTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    return texture;
}

// Attaches the picture and the depth buffer to a new framebuffer, left bound; true when
// complete.
bool attachPicture(GLuint texture, GLuint depthBuffer, GLuint* framebuffer) {
    glGenFramebuffersPtr(1, framebuffer);
    glBindFramebufferPtr(GL_FRAMEBUFFER, *framebuffer);
    glFramebufferTexture2DPtr(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glFramebufferRenderbufferPtr(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
    return glCheckFramebufferStatusPtr(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

bool syncObjects() {
    return glFenceSyncPtr && glWaitSyncPtr && glDeleteSyncPtr;
}

// The current context is done with the texture once what it has issued so far completes.
// The flush sends the fence on, so that another context can wait on it.
GLsync handOver() {
    if (!syncObjects()) {
        glFinish();
        return nullptr;
    }
    GLsync fence = glFenceSyncPtr(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    return fence;
}

// The current context's later commands wait for the other's; the binding that follows
// makes the other context's changes visible here.
void awaitHandOver(GLsync& fence) {
    if (!fence)
        return;
    glWaitSyncPtr(fence, 0, GL_TIMEOUT_IGNORED);
    glDeleteSyncPtr(fence);
    fence = nullptr;
}

void dropHandOver(GLsync& fence) {
    if (fence && glDeleteSyncPtr)
        glDeleteSyncPtr(fence);
    fence = nullptr;
}

} // namespace

void setTargetDrawingObserver(TargetDrawingObserver observer) {
    targetObserver = observer;
}

RenderTarget* createRenderTarget(int width, int height, int depthBits) {
    if (!framebufferEntryPoints()) {
        std::fprintf(stderr, "render target: no framebuffer objects; was the window made "
                             "with createGLWindow?\n");
        return nullptr;
    }
    auto* target = new RenderTarget;
    target->width = width;
    target->height = height;
    target->colorDepth = 32;
    target->depthBits = depthBits;
    target->windowContext = nullptr;

    // The colour textures belong to the window's context so both contexts see them.
    target->texture = colorTexture(width, height);
    target->secondTexture = colorTexture(width, height);
    // The other context must see finished texture objects.
    glFlush();

    target->targetContext = createSharedGLContext();
    if (!target->targetContext) {
        std::fprintf(stderr, "render target: no shared context; the transitions will cut\n");
        destroyRenderTarget(target);
        return nullptr;
    }

    // Framebuffer objects are not shared: make them in the context that draws into them.
    bool complete = false;
    if (makeGLContextCurrent(target->targetContext)) {
        glGenRenderbuffersPtr(1, &target->depthBuffer);
        glBindRenderbufferPtr(GL_RENDERBUFFER, target->depthBuffer);
        glRenderbufferStoragePtr(GL_RENDERBUFFER, depthFormat(depthBits), width, height);
        complete =
            attachPicture(target->secondTexture, target->depthBuffer, &target->secondFramebuffer) &&
            attachPicture(target->texture, target->depthBuffer, &target->framebuffer);
        // Texture unit 0 keeps the default texture: binding the target's own texture here
        // would let a scene sample the picture it is drawing into.
        glViewport(0, 0, width, height);
        // The state the context is made with, kept at the bottom of its stacks for
        // resetTargetState.
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    }
    makeGLContextCurrent(target->windowContext);
    if (!complete) {
        std::fprintf(stderr,
                     "render target: framebuffer %dx%d with %d depth bits is not "
                     "complete; the transitions will cut\n",
                     width, height, depthBits);
        destroyRenderTarget(target);
        return nullptr;
    }
    return target;
}

void resetTargetState(RenderTarget* /*target*/) {
    glPopClientAttrib();
    glPopAttrib();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    for (GLenum mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
        glMatrixMode(mode);
        glLoadIdentity();
    }
}

void beginTargetDrawing(RenderTarget* target) {
    makeGLContextCurrent(target->targetContext);
    awaitHandOver(target->sampled);
    glBindFramebufferPtr(GL_FRAMEBUFFER, target->framebuffer);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (targetObserver)
        targetObserver(true);
}

void beginSecondPicture(RenderTarget* target) {
    glBindFramebufferPtr(GL_FRAMEBUFFER, target->secondFramebuffer);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void endTargetDrawing(RenderTarget* target) {
    if (targetObserver)
        targetObserver(false);
    dropHandOver(target->drawn);
    target->drawn = handOver();
    makeGLContextCurrent(target->windowContext);
}

void bindTargetTexture(RenderTarget* target) {
    awaitHandOver(target->drawn);
    glBindTexture(GL_TEXTURE_2D, target->texture);
}

void bindSecondTexture(RenderTarget* target) {
    awaitHandOver(target->drawn);
    glBindTexture(GL_TEXTURE_2D, target->secondTexture);
}

void releaseTargetTexture(RenderTarget* target) {
    glBindTexture(GL_TEXTURE_2D, 0);
    dropHandOver(target->sampled);
    target->sampled = handOver();
}

void destroyRenderTarget(RenderTarget* target) {
    if (!target)
        return;
    dropHandOver(target->drawn);
    dropHandOver(target->sampled);
    if (target->targetContext) {
        if ((target->framebuffer || target->secondFramebuffer || target->depthBuffer) &&
            makeGLContextCurrent(target->targetContext)) {
            glBindFramebufferPtr(GL_FRAMEBUFFER, 0);
            for (GLuint* framebuffer : {&target->framebuffer, &target->secondFramebuffer}) {
                if (*framebuffer)
                    glDeleteFramebuffersPtr(1, framebuffer);
            }
            if (target->depthBuffer)
                glDeleteRenderbuffersPtr(1, &target->depthBuffer);
        }
        makeGLContextCurrent(target->windowContext);
        deleteGLContext(target->targetContext);
    }
    for (GLuint* texture : {&target->texture, &target->secondTexture}) {
        if (*texture)
            glDeleteTextures(1, texture);
    }
    delete target;
}
