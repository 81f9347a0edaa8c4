/*
 * Holds the GL entry points the rest of the show calls through, each starting as nullptr, and
 * fills them in one pass. loadExtensions walks a fixed table that pairs each GL name with the
 * address of its pointer and a required flag, and stores whatever the resolver returns. A missing
 * optional entry leaves its pointer null, so callers test the pointer before use. A missing
 * required one is reported, but the walk goes on, so one run names every absent function. It must
 * run with a context current, since the resolver asks that context's driver.
 */
#include "platform/gl_extensions.h"

#include <cstdio>

// Each pointer stays nullptr until loadExtensions runs; afterwards it is nullptr exactly when the
// driver had no such name. The header's extern declarations must match these types.
PFNGLMULTIDRAWELEMENTSEXTPROC glMultiDrawElementsEXTPtr = nullptr;
PFNGLCLIENTACTIVETEXTUREARBPROC glClientActiveTextureARBPtr = nullptr;
PFNGLMULTITEXCOORD2FARBPROC glMultiTexCoord2fARBPtr = nullptr;
PFNGLACTIVETEXTUREARBPROC glActiveTextureARBPtr = nullptr;
PFNGLGENFRAMEBUFFERSPROC glGenFramebuffersPtr = nullptr;
PFNGLDELETEFRAMEBUFFERSPROC glDeleteFramebuffersPtr = nullptr;
PFNGLBINDFRAMEBUFFERPROC glBindFramebufferPtr = nullptr;
PFNGLFRAMEBUFFERTEXTURE2DPROC glFramebufferTexture2DPtr = nullptr;
PFNGLGENRENDERBUFFERSPROC glGenRenderbuffersPtr = nullptr;
PFNGLDELETERENDERBUFFERSPROC glDeleteRenderbuffersPtr = nullptr;
PFNGLBINDRENDERBUFFERPROC glBindRenderbufferPtr = nullptr;
PFNGLRENDERBUFFERSTORAGEPROC glRenderbufferStoragePtr = nullptr;
PFNGLFRAMEBUFFERRENDERBUFFERPROC glFramebufferRenderbufferPtr = nullptr;
PFNGLCHECKFRAMEBUFFERSTATUSPROC glCheckFramebufferStatusPtr = nullptr;
PFNGLFENCESYNCPROC glFenceSyncPtr = nullptr;
PFNGLWAITSYNCPROC glWaitSyncPtr = nullptr;
PFNGLDELETESYNCPROC glDeleteSyncPtr = nullptr;
PFNGLGENQUERIESPROC glGenQueriesPtr = nullptr;
PFNGLBEGINQUERYPROC glBeginQueryPtr = nullptr;
PFNGLENDQUERYPROC glEndQueryPtr = nullptr;
PFNGLGETQUERYOBJECTUIVPROC glGetQueryObjectuivPtr = nullptr;
PFNGLCREATESHADERPROC glCreateShaderPtr = nullptr;
PFNGLSHADERSOURCEPROC glShaderSourcePtr = nullptr;
PFNGLCOMPILESHADERPROC glCompileShaderPtr = nullptr;
PFNGLGETSHADERIVPROC glGetShaderivPtr = nullptr;
PFNGLDELETESHADERPROC glDeleteShaderPtr = nullptr;
PFNGLCREATEPROGRAMPROC glCreateProgramPtr = nullptr;
PFNGLATTACHSHADERPROC glAttachShaderPtr = nullptr;
PFNGLLINKPROGRAMPROC glLinkProgramPtr = nullptr;
PFNGLGETPROGRAMIVPROC glGetProgramivPtr = nullptr;
PFNGLDELETEPROGRAMPROC glDeleteProgramPtr = nullptr;
PFNGLISPROGRAMPROC glIsProgramPtr = nullptr;
PFNGLUSEPROGRAMPROC glUseProgramPtr = nullptr;
PFNGLGETUNIFORMLOCATIONPROC glGetUniformLocationPtr = nullptr;
PFNGLUNIFORM1IPROC glUniform1iPtr = nullptr;
PFNGLUNIFORM1FPROC glUniform1fPtr = nullptr;
PFNGLUNIFORM2FVPROC glUniform2fvPtr = nullptr;
PFNGLUNIFORM3FVPROC glUniform3fvPtr = nullptr;

namespace {

// One row of the lookup table: the GL name passed to the resolver, the pointer variable it fills,
// and whether its absence makes loadExtensions return false.
struct EntryPoint {
    const char* name;
    // Written through as void*, the type the resolver returns, so each row's cast must name the
    // variable declared for that same GL function.
    void** slot;
    bool required;
};

// Looked up in this order.
const EntryPoint kEntryPoints[] = {
    {"glMultiDrawElementsEXT", reinterpret_cast<void**>(&glMultiDrawElementsEXTPtr), false},
    {"glClientActiveTextureARB", reinterpret_cast<void**>(&glClientActiveTextureARBPtr), true},
    {"glMultiTexCoord2fARB", reinterpret_cast<void**>(&glMultiTexCoord2fARBPtr), true},
    {"glActiveTextureARB", reinterpret_cast<void**>(&glActiveTextureARBPtr), true},
    {"glGenFramebuffers", reinterpret_cast<void**>(&glGenFramebuffersPtr), true},
    {"glDeleteFramebuffers", reinterpret_cast<void**>(&glDeleteFramebuffersPtr), true},
    {"glBindFramebuffer", reinterpret_cast<void**>(&glBindFramebufferPtr), true},
    {"glFramebufferTexture2D", reinterpret_cast<void**>(&glFramebufferTexture2DPtr), true},
    {"glGenRenderbuffers", reinterpret_cast<void**>(&glGenRenderbuffersPtr), true},
    {"glDeleteRenderbuffers", reinterpret_cast<void**>(&glDeleteRenderbuffersPtr), true},
    {"glBindRenderbuffer", reinterpret_cast<void**>(&glBindRenderbufferPtr), true},
    {"glRenderbufferStorage", reinterpret_cast<void**>(&glRenderbufferStoragePtr), true},
    {"glFramebufferRenderbuffer", reinterpret_cast<void**>(&glFramebufferRenderbufferPtr), true},
    {"glCheckFramebufferStatus", reinterpret_cast<void**>(&glCheckFramebufferStatusPtr), true},
    {"glFenceSync", reinterpret_cast<void**>(&glFenceSyncPtr), false},
    {"glWaitSync", reinterpret_cast<void**>(&glWaitSyncPtr), false},
    {"glDeleteSync", reinterpret_cast<void**>(&glDeleteSyncPtr), false},
    {"glGenQueries", reinterpret_cast<void**>(&glGenQueriesPtr), false},
    {"glBeginQuery", reinterpret_cast<void**>(&glBeginQueryPtr), false},
    {"glEndQuery", reinterpret_cast<void**>(&glEndQueryPtr), false},
    {"glGetQueryObjectuiv", reinterpret_cast<void**>(&glGetQueryObjectuivPtr), false},
    {"glCreateShader", reinterpret_cast<void**>(&glCreateShaderPtr), false},
    {"glShaderSource", reinterpret_cast<void**>(&glShaderSourcePtr), false},
    {"glCompileShader", reinterpret_cast<void**>(&glCompileShaderPtr), false},
    {"glGetShaderiv", reinterpret_cast<void**>(&glGetShaderivPtr), false},
    {"glDeleteShader", reinterpret_cast<void**>(&glDeleteShaderPtr), false},
    {"glCreateProgram", reinterpret_cast<void**>(&glCreateProgramPtr), false},
    {"glAttachShader", reinterpret_cast<void**>(&glAttachShaderPtr), false},
    {"glLinkProgram", reinterpret_cast<void**>(&glLinkProgramPtr), false},
    {"glGetProgramiv", reinterpret_cast<void**>(&glGetProgramivPtr), false},
    {"glDeleteProgram", reinterpret_cast<void**>(&glDeleteProgramPtr), false},
    {"glIsProgram", reinterpret_cast<void**>(&glIsProgramPtr), false},
    {"glUseProgram", reinterpret_cast<void**>(&glUseProgramPtr), false},
    {"glGetUniformLocation", reinterpret_cast<void**>(&glGetUniformLocationPtr), false},
    {"glUniform1i", reinterpret_cast<void**>(&glUniform1iPtr), false},
    {"glUniform1f", reinterpret_cast<void**>(&glUniform1fPtr), false},
    {"glUniform2fv", reinterpret_cast<void**>(&glUniform2fvPtr), false},
    {"glUniform3fv", reinterpret_cast<void**>(&glUniform3fvPtr), false},
};

} // namespace

// Overwrites every slot on each call, so a second call rebinds all pointers to the resolver's
// current answers. complete starts true and only a missing required entry clears it. A driver
// lacking glCheckFramebufferStatus prints one line and returns false. One lacking only
// glFenceSync, glWaitSync and glDeleteSync returns true with those three pointers null.
bool loadExtensions(GlProcResolver resolve) {
    bool complete = true;
    for (const EntryPoint& e : kEntryPoints) {
        *e.slot = resolve(e.name);
        // Optional entries are passed over silently; their null pointers are how later code learns
        // the feature is absent.
        if (!*e.slot && e.required) {
            std::fprintf(stderr, "gl: the driver lacks %s, which the show needs\n", e.name);
            complete = false;
        }
    }
    // A false result undoes nothing: the pointers that were found stay set.
    return complete;
}
