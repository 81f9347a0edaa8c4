// GL entry points the show calls through pointers, looked up once the window's context is
// current (loadExtensions). Multitexturing for the scenes, framebuffer objects for the
// render target. Valid for the whole run; main thread only.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

// Multitexturing (ARB names, as the scenes use them).
// Optional: without it the closing scene's crowns draw one strip at a time.
extern PFNGLMULTIDRAWELEMENTSEXTPROC glMultiDrawElementsEXTPtr;
extern PFNGLCLIENTACTIVETEXTUREARBPROC glClientActiveTextureARBPtr;
extern PFNGLMULTITEXCOORD2FARBPROC glMultiTexCoord2fARBPtr;
extern PFNGLACTIVETEXTUREARBPROC glActiveTextureARBPtr;

// Framebuffer objects, for the off-screen render target.
extern PFNGLGENFRAMEBUFFERSPROC glGenFramebuffersPtr;
extern PFNGLDELETEFRAMEBUFFERSPROC glDeleteFramebuffersPtr;
extern PFNGLBINDFRAMEBUFFERPROC glBindFramebufferPtr;
extern PFNGLFRAMEBUFFERTEXTURE2DPROC glFramebufferTexture2DPtr;
extern PFNGLGENRENDERBUFFERSPROC glGenRenderbuffersPtr;
extern PFNGLDELETERENDERBUFFERSPROC glDeleteRenderbuffersPtr;
extern PFNGLBINDRENDERBUFFERPROC glBindRenderbufferPtr;
extern PFNGLRENDERBUFFERSTORAGEPROC glRenderbufferStoragePtr;
extern PFNGLFRAMEBUFFERRENDERBUFFERPROC glFramebufferRenderbufferPtr;
extern PFNGLCHECKFRAMEBUFFERSTATUSPROC glCheckFramebufferStatusPtr;

// Sync objects (optional), for handing the render target's texture between contexts.
extern PFNGLFENCESYNCPROC glFenceSyncPtr;
extern PFNGLWAITSYNCPROC glWaitSyncPtr;
extern PFNGLDELETESYNCPROC glDeleteSyncPtr;

// Occlusion queries (optional), for the benchmark's fragment counts.
extern PFNGLGENQUERIESPROC glGenQueriesPtr;
extern PFNGLBEGINQUERYPROC glBeginQueryPtr;
extern PFNGLENDQUERYPROC glEndQueryPtr;
extern PFNGLGETQUERYOBJECTUIVPROC glGetQueryObjectuivPtr;

// Shaders (GL 2.0, optional), for the zoom's copies in one pass; Windows' GL library
// exports GL 1.1 only, so these too come through the driver.
extern PFNGLCREATESHADERPROC glCreateShaderPtr;
extern PFNGLSHADERSOURCEPROC glShaderSourcePtr;
extern PFNGLCOMPILESHADERPROC glCompileShaderPtr;
extern PFNGLGETSHADERIVPROC glGetShaderivPtr;
extern PFNGLDELETESHADERPROC glDeleteShaderPtr;
extern PFNGLCREATEPROGRAMPROC glCreateProgramPtr;
extern PFNGLATTACHSHADERPROC glAttachShaderPtr;
extern PFNGLLINKPROGRAMPROC glLinkProgramPtr;
extern PFNGLGETPROGRAMIVPROC glGetProgramivPtr;
extern PFNGLDELETEPROGRAMPROC glDeleteProgramPtr;
extern PFNGLISPROGRAMPROC glIsProgramPtr;
extern PFNGLUSEPROGRAMPROC glUseProgramPtr;
extern PFNGLGETUNIFORMLOCATIONPROC glGetUniformLocationPtr;
extern PFNGLUNIFORM1IPROC glUniform1iPtr;
extern PFNGLUNIFORM1FPROC glUniform1fPtr;
extern PFNGLUNIFORM2FVPROC glUniform2fvPtr;
extern PFNGLUNIFORM3FVPROC glUniform3fvPtr;

// Looks every entry point up with the given resolver (the current context's). Returns
// false when a required one is missing, naming it on standard error.
using GlProcResolver = void* (*)(const char* name);
bool loadExtensions(GlProcResolver resolve);
