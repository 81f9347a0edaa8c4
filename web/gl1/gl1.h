// Fixed-function OpenGL 1.x over WebGL 2: the entry points the show calls, kept in one
// state block and drawn by shaders made for the switches in use. GL 2's fragment shaders
// (desktop GLSL 1.20) run over the fixed-function vertex stage, through gl1GetProcAddress
// (glCreateShader ... glUniform3fv); vertex shaders are refused. Draws are collected and sent to
// WebGL together; anything that reads or changes what they draw to sends them first (gl1Finish,
// reads, the frame's end through gl1OpaqueAlpha), so code that calls WebGL itself must call one of
// those first. Single-threaded; call gl1Init once with the page's WebGL 2 context current, before
// any other call. Code written for desktop GL reaches these through gl1_names.h (a forced include
// that maps glX to gl1X) or through gl1GetProcAddress for the entry points it loads at run time.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#ifdef __cplusplus
extern "C" {
#endif

// Builds the shader and buffers; false (with the reason on standard error) if WebGL refused.
int gl1Init(void);
// The layer's function for a GL/GLU entry point name ("glActiveTextureARB"), or null.
void* gl1GetProcAddress(const char* name);
// Contexts: each keeps its own fixed-function and WebGL state (matrices, switches, viewport,
// bindings, framebuffer) over the one WebGL context; textures and buffers are shared. The
// first context (handle 0) is the one gl1Init made. gl1MakeCurrent is false for a handle
// that does not exist; the current context cannot be deleted.
int gl1CreateContext(void);
int gl1MakeCurrent(int context);
void gl1DeleteContext(int context);
void gl1BindFramebuffer(GLenum target, GLuint framebuffer);
// Sets the bound framebuffer's alpha to 1 everywhere, leaving colours and state as they were
// (a page composites the canvas with its alpha; a window's picture has none).
void gl1OpaqueAlpha(void);
// glRenderbufferStorage with desktop depth formats mapped to WebGL 2 ones.
void gl1RenderbufferStorage(GLenum target, GLenum format, GLsizei w, GLsizei h);

// Matrices (column-major, as desktop GL).
void gl1MatrixMode(GLenum mode);
void gl1LoadIdentity(void);
void gl1LoadMatrixf(const GLfloat* m);
void gl1MultMatrixf(const GLfloat* m);
void gl1PushMatrix(void);
void gl1PopMatrix(void);
void gl1Translatef(GLfloat x, GLfloat y, GLfloat z);
void gl1Rotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z);
void gl1Scalef(GLfloat x, GLfloat y, GLfloat z);
void gl1Ortho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f);
void gl1Frustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f);
void gl1uPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar);
void gl1uLookAt(GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy, GLdouble cz,
                GLdouble ux, GLdouble uy, GLdouble uz);

// Immediate mode.
void gl1Begin(GLenum mode);
void gl1End(void);
void gl1Vertex2f(GLfloat x, GLfloat y);
void gl1Vertex2i(GLint x, GLint y);
void gl1TexCoord2i(GLint s, GLint t);
void gl1Recti(GLint x1, GLint y1, GLint x2, GLint y2);
void gl1Vertex3f(GLfloat x, GLfloat y, GLfloat z);
void gl1Vertex3fv(const GLfloat* v);
void gl1Color3f(GLfloat r, GLfloat g, GLfloat b);
void gl1Color3fv(const GLfloat* c);
void gl1Color3ub(GLubyte r, GLubyte g, GLubyte b);
void gl1Color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void gl1Color4fv(const GLfloat* c);
void gl1Color4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a);
void gl1Color4ubv(const GLubyte* c);
void gl1Normal3f(GLfloat x, GLfloat y, GLfloat z);
void gl1Normal3fv(const GLfloat* n);
void gl1TexCoord2f(GLfloat s, GLfloat t);
void gl1TexCoord2fv(const GLfloat* st);
void gl1MultiTexCoord2f(GLenum unit, GLfloat s, GLfloat t);

// Client arrays.
void gl1EnableClientState(GLenum array);
void gl1PushClientAttrib(GLbitfield mask);
void gl1PopClientAttrib(void);
// GL_T2F_C4UB_V3F only.
void gl1InterleavedArrays(GLenum format, GLsizei stride, const void* pointer);
void gl1DisableClientState(GLenum array);
void gl1ClientActiveTexture(GLenum unit);
void gl1VertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer);
void gl1NormalPointer(GLenum type, GLsizei stride, const void* pointer);
void gl1ColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer);
void gl1TexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer);
void gl1DrawArrays(GLenum mode, GLint first, GLsizei count);
void gl1DrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
void gl1MultiDrawElements(GLenum mode, const GLsizei* count, GLenum type,
                          const void* const* indices, GLsizei drawCount);

// Switches and server state.
void gl1Enable(GLenum cap);
void gl1Disable(GLenum cap);
void gl1ActiveTexture(GLenum unit);
void gl1BlendFunc(GLenum src, GLenum dst);
void gl1DepthFunc(GLenum func);
void gl1DepthMask(GLboolean flag);
void gl1CullFace(GLenum face);
void gl1PolygonMode(GLenum face, GLenum mode);
void gl1ShadeModel(GLenum mode);
void gl1Hint(GLenum target, GLenum mode);
void gl1LineWidth(GLfloat width);
void gl1Viewport(GLint x, GLint y, GLsizei w, GLsizei h);
void gl1ClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void gl1ColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a);
void gl1Scissor(GLint x, GLint y, GLsizei w, GLsizei h);
void gl1Clear(GLbitfield mask);
void gl1PushAttrib(GLbitfield mask);
void gl1PopAttrib(void);
void gl1GetIntegerv(GLenum name, GLint* out);
void gl1GetFloatv(GLenum name, GLfloat* out);
GLenum gl1GetError(void);
// The layer's own version (1.3, so code that wants GL 2 shaders takes its 1.x path) and
// vendor, renderer and extension strings; null for other names.
const GLubyte* gl1GetString(GLenum name);
void gl1Finish(void);
void gl1Flush(void);
void gl1ReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* out);

// Lighting and fog.
void gl1Lightf(GLenum light, GLenum name, GLfloat value);
void gl1Lightfv(GLenum light, GLenum name, const GLfloat* value);
void gl1LightModelfv(GLenum name, const GLfloat* value);
void gl1LightModeli(GLenum name, GLint value);
void gl1Materialf(GLenum face, GLenum name, GLfloat value);
void gl1Materialfv(GLenum face, GLenum name, const GLfloat* value);
void gl1ColorMaterial(GLenum face, GLenum mode);
void gl1Fogf(GLenum name, GLfloat value);
void gl1Fogfv(GLenum name, const GLfloat* value);
void gl1Fogi(GLenum name, GLint value);

// Textures: BGR/BGRA and RGB/RGBA bytes with any unpack alignment; base formats 3/4.
void gl1GenTextures(GLsizei n, GLuint* names);
void gl1DeleteTextures(GLsizei n, const GLuint* names);
void gl1BindTexture(GLenum target, GLuint name);
void gl1TexParameteri(GLenum target, GLenum name, GLint value);
void gl1PixelStorei(GLenum name, GLint value);
void gl1TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei w, GLsizei h,
                   GLint border, GLenum format, GLenum type, const void* pixels);
void gl1TexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h,
                      GLenum format, GLenum type, const void* pixels);
void gl1CopyTexSubImage2D(GLenum target, GLint level, GLint dx, GLint dy, GLint x, GLint y,
                          GLsizei w, GLsizei h);
GLint gl1uBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei w, GLsizei h, GLenum format,
                         GLenum type, const void* pixels);
const GLubyte* gl1uErrorString(GLenum error);
void gl1TexEnvi(GLenum target, GLenum name, GLint value);
void gl1TexEnvf(GLenum target, GLenum name, GLfloat value);
void gl1TexEnvfv(GLenum target, GLenum name, const GLfloat* value);
void gl1TexGeni(GLenum coord, GLenum name, GLint value);

#ifdef __cplusplus
}
#endif
