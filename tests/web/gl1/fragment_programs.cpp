// Fragment shaders in desktop GLSL 1.20 over the fixed-function vertex stage, as the show's
// transitions use them: a loop over a uniform array summing scaled lookups (the zoom's
// copies), two pictures through two units at one coordinate (the cross-fade), gl_Color and
// a second unit's coordinates with that unit's texture off, a texture matrix reaching
// gl_TexCoord, a picture placed by the pixel's window position through vec3 uniforms (the
// zoom's frame pass), uniforms changed between draws of one program (the draws must not be
// sent together), and fixed-function draws before, between and after.
#include "harness.h"

#include <cstdio>

namespace {

// Sums `count` copies of the picture, each `scales[i]` times smaller about the centre, the
// way the zoom sums its copies: floor-rounded bytes, saturating.
const char* const kCopies = R"(#version 120
uniform sampler2D picture;
uniform vec2 scales[6];
uniform float alpha;
uniform int count;
void main() {
    vec2 st = gl_TexCoord[0].st - 0.5;
    vec4 sum = vec4(0.0);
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

// Two pictures at one coordinate, weighted.
const char* const kTwoPictures = R"(#version 120
uniform sampler2D first;
uniform sampler2D second;
uniform vec2 weights;
void main() {
    vec4 one = texture2D(first, gl_TexCoord[0].st);
    vec4 two = texture2D(second, gl_TexCoord[0].st);
    gl_FragColor = vec4(one.rgb * weights.x + two.bgr * weights.y, 1.0);
}
)";

// The primary colour times a picture at unit 1's coordinates (unit 1's texture is off).
const char* const kColoured = R"(#version 120
uniform sampler2D picture; // unit 0
void main() {
    /* gl_TexCoord[0] is not read: only unit 1's coordinates are */
    gl_FragColor = gl_Color * texture2D(picture, gl_TexCoord[1].st);
}
)";

// The picture at texture coordinates taken from the pixel's window position by two rows of
// an affine map, tinted.
const char* const kWindowMapped = R"(#version 120
uniform sampler2D picture;
uniform vec3 rows[2]; // window position (x, y, 1) to (s, t)
uniform vec3 tint;
void main() {
    vec3 p = vec3(gl_FragCoord.xy, 1.0);
    vec2 st = vec2(dot(rows[0], p), dot(rows[1], p));
    gl_FragColor = vec4(texture2D(picture, st).rgb * tint, 1.0);
}
)";

struct Shaders {
    PFNGLCREATESHADERPROC createShader;
    PFNGLSHADERSOURCEPROC shaderSource;
    PFNGLCOMPILESHADERPROC compileShader;
    PFNGLGETSHADERIVPROC getShaderiv;
    PFNGLDELETESHADERPROC deleteShader;
    PFNGLCREATEPROGRAMPROC createProgram;
    PFNGLATTACHSHADERPROC attachShader;
    PFNGLLINKPROGRAMPROC linkProgram;
    PFNGLGETPROGRAMIVPROC getProgramiv;
    PFNGLUSEPROGRAMPROC useProgram;
    PFNGLGETUNIFORMLOCATIONPROC uniformLocation;
    PFNGLUNIFORM1IPROC uniform1i;
    PFNGLUNIFORM1FPROC uniform1f;
    PFNGLUNIFORM2FVPROC uniform2fv;
    PFNGLUNIFORM3FVPROC uniform3fv;
};

template <typename T> void load(const Procs& gl, const char* name, T& slot) {
    slot = reinterpret_cast<T>(gl.lookup(name));
}

// A program of the one fragment shader, or 0 (the frame then misses its part, and fails).
GLuint build(const Shaders& s, const char* source) {
    const GLuint shader = s.createShader(GL_FRAGMENT_SHADER);
    s.shaderSource(shader, 1, &source, nullptr);
    s.compileShader(shader);
    GLint ok = GL_FALSE;
    s.getShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        std::fprintf(stderr, "fragment shader does not compile\n");
        return 0;
    }
    const GLuint program = s.createProgram();
    s.attachShader(program, shader);
    s.linkProgram(program);
    s.deleteShader(shader);
    s.getProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        std::fprintf(stderr, "fragment program does not link\n");
        return 0;
    }
    return program;
}

// A quad with unit 0's coordinates 0..1 and unit 1's mirrored.
void quad(const Procs& gl, float x, float y, float w, float h) {
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    glBegin(GL_QUADS);
    for (const auto& c : corners) {
        gl.multiTexCoord2f(GL_TEXTURE0_ARB, c[0], c[1]);
        gl.multiTexCoord2f(GL_TEXTURE1_ARB, 1.0f - c[0], c[1]);
        glVertex2f(x + c[0] * w, y + c[1] * h);
    }
    glEnd();
}

} // namespace

void drawFeature(const Procs& gl) {
    Shaders s{};
    load(gl, "glCreateShader", s.createShader);
    load(gl, "glShaderSource", s.shaderSource);
    load(gl, "glCompileShader", s.compileShader);
    load(gl, "glGetShaderiv", s.getShaderiv);
    load(gl, "glDeleteShader", s.deleteShader);
    load(gl, "glCreateProgram", s.createProgram);
    load(gl, "glAttachShader", s.attachShader);
    load(gl, "glLinkProgram", s.linkProgram);
    load(gl, "glGetProgramiv", s.getProgramiv);
    load(gl, "glUseProgram", s.useProgram);
    load(gl, "glGetUniformLocation", s.uniformLocation);
    load(gl, "glUniform1i", s.uniform1i);
    load(gl, "glUniform1f", s.uniform1f);
    load(gl, "glUniform2fv", s.uniform2fv);
    load(gl, "glUniform3fv", s.uniform3fv);
    glClearColor(0.15f, 0.1f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!s.createShader || !s.useProgram || !s.uniform2fv || !s.uniform3fv) {
        std::fprintf(stderr, "no fragment shader entry points\n");
        return;
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, kWidth, 0.0, kHeight, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    GLuint textures[2];
    glGenTextures(2, textures);
    for (int t = 0; t < 2; ++t) {
        const std::vector<uint8_t> picture = testPicture(64, 64, 4, t + 2);
        glBindTexture(GL_TEXTURE_2D, textures[t]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     picture.data());
    }
    const GLuint copies = build(s, kCopies), two = build(s, kTwoPictures),
                 coloured = build(s, kColoured), mapped = build(s, kWindowMapped);
    if (!copies || !two || !coloured || !mapped)
        return;

    // A fixed-function quad first: what the programs' draws follow.
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    glColor3f(0.6f, 0.9f, 0.7f);
    quad(gl, 4.0f, 4.0f, 60.0f, 60.0f);

    // The copies, added over it: two draws of one program, its uniforms changed between
    // them (count and alpha), so each must go out with its own.
    s.useProgram(copies);
    const GLfloat scales[6][2] = {{1.0f, 1.0f}, {1.3f, 1.2f}, {1.7f, 1.5f},
                                  {2.2f, 1.9f}, {2.9f, 2.4f}, {3.8f, 3.1f}};
    s.uniform1i(s.uniformLocation(copies, "picture"), 0);
    s.uniform2fv(s.uniformLocation(copies, "scales"), 6, &scales[0][0]);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    s.uniform1f(s.uniformLocation(copies, "alpha"), 90.0f);
    s.uniform1i(s.uniformLocation(copies, "count"), 6);
    quad(gl, 20.0f, 20.0f, 100.0f, 100.0f);
    s.uniform1f(s.uniformLocation(copies, "alpha"), 200.0f);
    s.uniform1i(s.uniformLocation(copies, "count"), 2);
    quad(gl, 130.0f, 20.0f, 80.0f, 100.0f);
    glDisable(GL_BLEND);

    // Two pictures through units 0 and 1, both read at unit 0's coordinates, which a
    // texture matrix on unit 0 scales about the centre.
    s.useProgram(two);
    s.uniform1i(s.uniformLocation(two, "first"), 0);
    s.uniform1i(s.uniformLocation(two, "second"), 1);
    const GLfloat weights[2] = {0.7f, 0.4f};
    s.uniform2fv(s.uniformLocation(two, "weights"), 1, weights);
    gl.activeTexture(GL_TEXTURE1_ARB);
    glBindTexture(GL_TEXTURE_2D, textures[1]);
    gl.activeTexture(GL_TEXTURE0_ARB);
    glMatrixMode(GL_TEXTURE);
    glTranslatef(0.5f, 0.5f, 0.0f);
    glScalef(0.6f, 0.8f, 1.0f);
    glTranslatef(-0.5f, -0.5f, 0.0f);
    glMatrixMode(GL_MODELVIEW);
    quad(gl, 220.0f, 20.0f, 90.0f, 100.0f);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);

    // The primary colour and unit 1's coordinates.
    s.useProgram(coloured);
    s.uniform1i(s.uniformLocation(coloured, "picture"), 0);
    glColor3f(1.0f, 0.5f, 0.8f);
    quad(gl, 20.0f, 130.0f, 120.0f, 90.0f);

    // The picture by window position: the quad's own coordinates are not read.
    s.useProgram(mapped);
    s.uniform1i(s.uniformLocation(mapped, "picture"), 0);
    // s from 0 to 0.9 and t from 0.05 to 0.95 over the quad, both skewed.
    const GLfloat rows[2][3] = {
        {0.7f / 70.0f, 0.2f / 90.0f, -0.7f * 230.0f / 70.0f - 0.2f * 130.0f / 90.0f},
        {-0.3f / 70.0f, 0.6f / 90.0f, 0.3f * 230.0f / 70.0f - 0.6f * 130.0f / 90.0f + 0.35f}};
    s.uniform3fv(s.uniformLocation(mapped, "rows"), 2, &rows[0][0]);
    const GLfloat tint[3] = {1.0f, 0.7f, 0.9f};
    s.uniform3fv(s.uniformLocation(mapped, "tint"), 1, tint);
    quad(gl, 230.0f, 130.0f, 70.0f, 90.0f);

    // Fixed-function again, textured and coloured: none of the programs' state stays.
    s.useProgram(0);
    glColor3f(0.4f, 0.8f, 1.0f);
    quad(gl, 155.0f, 130.0f, 70.0f, 90.0f);

    gl.activeTexture(GL_TEXTURE1_ARB);
    glBindTexture(GL_TEXTURE_2D, 0);
    gl.activeTexture(GL_TEXTURE0_ARB);
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(2, textures);
}
