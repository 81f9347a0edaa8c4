/*
 * Holds the GLSL source for the two shader stages that replace fixed-function drawing, as raw
 * strings that a program is compiled from once its switch definitions are added. The vertex text
 * turns each vertex into a clip position and writes a front colour, optional back and specular
 * colours, a fog depth, smooth-line coverage and texture coordinates. Macros such as LIGHT_TERMS,
 * TEX_OUTPUTS and TEX_COORDS expand into per-light or per-unit code, so outputs exist only for the
 * switches in use. The fragment text reads those outputs alongside uniforms for textures,
 * environments, fog and line width. Attribute locations 0 to 8 are fixed in the text, so buffers
 * bound to them must keep that order.
 */
#include "gl1_shader.h"

namespace gl1 {

// Smooth-line corners are offset after projection and scaled by w, so after the divide the shift
// is aLineOffset in device coordinates at any depth. In lightTerm, attenuation k=(1,0,0.25) at
// distance 2 gives 1/(1+0+1)=0.5. Specular is added only when the diffuse factor is positive, and
// the half vector uses the fixed eye direction (0,0,1). A shininess of 0 gives factor 1 instead of
// calling pow(0,0). The primary alpha comes from the diffuse alpha, and the back face is shaded
// with the negated normal. For the sphere map, eye direction (0,0,-1) with normal (0,0,1) reflects
// to (0,0,1), so m=4 and s=t=0.5.
const char* const kVertexShader = R"(
precision highp float;
precision highp int;

layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec3 aNormal;
layout(location = 3) in vec4 aTex0;
layout(location = 4) in vec4 aTex1;
layout(location = 5) in vec4 aTex2;
layout(location = 6) in vec4 aTex3;
layout(location = 7) in vec2 aLineOffset;   // smooth lines: corner offset (times w)
layout(location = 8) in vec3 aLineCoverage; // pixels across, from the start, to the end

uniform mat4 uModelview;
uniform mat4 uProjection;
uniform mat3 uNormalMatrix;
uniform mat4 uTexMatrix[4];

// The switches are the program's own definitions (see vertexDefines in gl1.cpp): LIGHTING,
// TEXGEN, TWO_SIDE, SEPARATE_SPECULAR, NORMALIZE, FOG, SMOOTH, COLOR_MATERIAL (GL enum of
// the tracked parameter, 0 when off), COLOR_MATERIAL_FACES (bit 0 front, bit 1 back),
// LIGHT_TERMS (one lightTerm per light that is on), kTexGen (sphere map on s, t per unit),
// TEX_OUTPUTS and TEX_COORDS (the coordinates of the units that are on). A software
// rasteriser sets up every output for every triangle: only what the pixels read is made.
uniform vec4 uModelAmbient;
uniform vec4 uLightPosition[8]; // eye space
uniform vec4 uLightAmbient[8];
uniform vec4 uLightDiffuse[8];
uniform vec4 uLightSpecular[8];
uniform vec3 uLightAttenuation[8];
uniform vec4 uMaterialAmbient[2];
uniform vec4 uMaterialDiffuse[2];
uniform vec4 uMaterialSpecular[2];
uniform vec4 uMaterialEmission[2];
uniform float uMaterialShininess[2];

out vec4 vFront;
#if TWO_SIDE
out vec4 vBack;
#endif
#if SEPARATE_SPECULAR
out vec4 vFrontSpecular;
#if TWO_SIDE
out vec4 vBackSpecular;
#endif
#endif
#if FOG
out float vFogDepth;
#endif
#if SMOOTH
out vec3 vLineCoverage;
#endif
TEX_OUTPUTS

#if LIGHTING
// Light i's share of the primary colour (c) and the specular one (s); `positional` is
// the light's w != 0, a constant of the program.
void lightTerm(int i, bool positional, vec3 n, vec3 eye, vec4 ambient, vec4 diffuse,
               vec4 materialSpecular, int face, inout vec3 c, inout vec3 s) {
    vec4 p = uLightPosition[i];
    vec3 l;
    float att = 1.0;
    if (!positional) {
        l = normalize(p.xyz);
    } else {
        vec3 d = p.xyz / p.w - eye;
        float dist = length(d);
        l = d / dist;
        vec3 k = uLightAttenuation[i];
        att = 1.0 / (k.x + k.y * dist + k.z * dist * dist);
    }
    float nl = max(dot(n, l), 0.0);
    c += att * (uLightAmbient[i].rgb * ambient.rgb + nl * uLightDiffuse[i].rgb * diffuse.rgb);
    if (nl > 0.0) {
        vec3 h = normalize(l + vec3(0.0, 0.0, 1.0));
        float nh = max(dot(n, h), 0.0);
        float f = uMaterialShininess[face] == 0.0 ? 1.0 : pow(nh, uMaterialShininess[face]);
        s += att * f * uLightSpecular[i].rgb * materialSpecular.rgb;
    }
}

void shade(int face, vec3 n, vec3 eye, out vec4 primary, out vec4 specular) {
    vec4 ambient = uMaterialAmbient[face];
    vec4 diffuse = uMaterialDiffuse[face];
    vec4 materialSpecular = uMaterialSpecular[face];
    vec4 emission = uMaterialEmission[face];
#if COLOR_MATERIAL != 0
    if ((COLOR_MATERIAL_FACES & (1 << face)) != 0) {
        if (COLOR_MATERIAL == 0x1200 || COLOR_MATERIAL == 0x1602) ambient = aColor;
        if (COLOR_MATERIAL == 0x1201 || COLOR_MATERIAL == 0x1602) diffuse = aColor;
        if (COLOR_MATERIAL == 0x1202) materialSpecular = aColor;
        if (COLOR_MATERIAL == 0x1600) emission = aColor;
    }
#endif
    vec3 c = emission.rgb + ambient.rgb * uModelAmbient.rgb;
    vec3 s = vec3(0.0);
    LIGHT_TERMS
#if SEPARATE_SPECULAR
    primary = vec4(clamp(c, 0.0, 1.0), clamp(diffuse.a, 0.0, 1.0));
    specular = vec4(clamp(s, 0.0, 1.0), 0.0);
#else
    primary = vec4(clamp(c + s, 0.0, 1.0), clamp(diffuse.a, 0.0, 1.0));
    specular = vec4(0.0);
#endif
}
#endif

vec4 texCoord(int unit, vec4 t, vec3 reflected) {
    if (kTexGen[unit].x != 0) t.x = reflected.x;
    if (kTexGen[unit].y != 0) t.y = reflected.y;
    return uTexMatrix[unit] * t;
}

void main() {
    vec4 eye = uModelview * aPosition;
    gl_Position = uProjection * eye;
#if SMOOTH
    gl_Position.xy += aLineOffset * gl_Position.w;
    vLineCoverage = aLineCoverage;
#endif
#if LIGHTING || TEXGEN || FOG
    vec3 e = eye.xyz / eye.w;
#endif
#if FOG
    vFogDepth = abs(e.z);
#endif
#if LIGHTING || TEXGEN
    vec3 n = uNormalMatrix * aNormal;
#if NORMALIZE
    n = normalize(n);
#endif
#endif

#if LIGHTING
    vec4 frontSpecular;
    shade(0, n, e, vFront, frontSpecular);
#if SEPARATE_SPECULAR
    vFrontSpecular = frontSpecular;
#endif
#if TWO_SIDE
    vec4 backSpecular;
    shade(1, -n, e, vBack, backSpecular);
#if SEPARATE_SPECULAR
    vBackSpecular = backSpecular;
#endif
#endif
#else
    vFront = aColor;
#endif

#if TEXGEN
    // Sphere map: the eye vector reflected about the unit normal, scaled into 0..1.
    vec3 u = normalize(e);
    vec3 nn = normalize(n);
    vec3 r = u - 2.0 * nn * dot(nn, u);
    float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z + 1.0) * (r.z + 1.0));
    vec3 sphere = vec3(r.x / m + 0.5, r.y / m + 0.5, 0.0);
#else
    vec3 sphere = vec3(0.0);
#endif
    TEX_COORDS
}
)";

// `source` returns the unit's environment colour for any value other than the three it tests.
// `operandAlphaOf` tests only one operand value, and every other value keeps c.a. Both combine
// functions fall through to a product. REPLACE and DECAL read uTexHasAlpha, so a texture without
// alpha keeps the incoming alpha, and DECAL then copies the texture's rgb unchanged. ADD clamps
// only rgb. COMBINE scales rgb by uScale.x and alpha by uScale.y before clamping to 0..1. For
// example, the a0+a1-0.5 branch with 0.3 and 0.4 gives 0.2, and a scale of 2 makes that 0.4. With
// 0.8 and 0.9 it gives 1.2, which clamps to 1.0.
const char* const kFragmentShader = R"(
precision highp float;
precision highp int;

uniform sampler2D uSampler0;
uniform sampler2D uSampler1;
uniform sampler2D uSampler2;
uniform sampler2D uSampler3;
uniform int uTexEnabled[4];
uniform int uTexHasAlpha[4];
uniform vec2 uScale[4];         // rgb, alpha
uniform vec4 uEnvColor[4];
uniform int uFogMode;           // GL enum, 0 when off
uniform vec4 uFogColor;
uniform vec3 uFogParams;        // start, end, density
uniform float uLineHalfWidth;   // > 0 while smooth lines draw

out vec4 fragColor;

vec4 source(int which, vec4 tex, vec4 previous, vec4 primary, vec4 constant) {
    if (which == 0x1702) return tex;        // TEXTURE
    if (which == 0x8578) return previous;   // PREVIOUS
    if (which == 0x8577) return primary;    // PRIMARY_COLOR
    return constant;                        // CONSTANT
}

vec3 operandRgbOf(int op, vec4 c) {
    if (op == 0x0301) return 1.0 - c.rgb;
    if (op == 0x0302) return vec3(c.a);
    if (op == 0x0303) return vec3(1.0 - c.a);
    return c.rgb;
}

float operandAlphaOf(int op, vec4 c) { return op == 0x0303 ? 1.0 - c.a : c.a; }

vec3 combineRgb(int f, vec3 a0, vec3 a1, vec3 a2) {
    if (f == 0x1E01) return a0;
    if (f == 0x0104) return a0 + a1;
    if (f == 0x8574) return a0 + a1 - 0.5;
    if (f == 0x8575) return a0 * a2 + a1 * (1.0 - a2);
    if (f == 0x84E7) return a0 - a1;
    return a0 * a1;
}

float combineAlpha(int f, float a0, float a1, float a2) {
    if (f == 0x1E01) return a0;
    if (f == 0x0104) return a0 + a1;
    if (f == 0x8574) return a0 + a1 - 0.5;
    if (f == 0x8575) return a0 * a2 + a1 * (1.0 - a2);
    if (f == 0x84E7) return a0 - a1;
    return a0 * a1;
}

// The program passes constants for `mode` and a combining unit's settings (functions rgb
// and alpha, three sources and operands each), so only its own environment is computed.
vec4 environment(int u, int mode, vec4 t, vec4 p, vec4 primary, ivec2 fn, ivec3 sourceRgb,
                 ivec3 sourceAlpha, ivec3 operandRgb, ivec3 operandAlpha) {
    bool alpha = uTexHasAlpha[u] != 0;
    if (mode == 0x2100) return p * t;                                          // MODULATE
    if (mode == 0x1E01) return vec4(t.rgb, alpha ? t.a : p.a);                 // REPLACE
    if (mode == 0x0104) return vec4(clamp(p.rgb + t.rgb, 0.0, 1.0), p.a * t.a); // ADD
    if (mode == 0x2101) return vec4(alpha ? mix(p.rgb, t.rgb, t.a) : t.rgb, p.a); // DECAL
    if (mode == 0x0BE2)                                                        // BLEND
        return vec4(mix(p.rgb, uEnvColor[u].rgb, t.rgb), p.a * t.a);
    // COMBINE
    vec4 s0 = source(sourceRgb.x, t, p, primary, uEnvColor[u]);
    vec4 s1 = source(sourceRgb.y, t, p, primary, uEnvColor[u]);
    vec4 s2 = source(sourceRgb.z, t, p, primary, uEnvColor[u]);
    vec3 rgb = combineRgb(fn.x, operandRgbOf(operandRgb.x, s0), operandRgbOf(operandRgb.y, s1),
                          operandRgbOf(operandRgb.z, s2));
    vec4 a0 = source(sourceAlpha.x, t, p, primary, uEnvColor[u]);
    vec4 a1 = source(sourceAlpha.y, t, p, primary, uEnvColor[u]);
    vec4 a2 = source(sourceAlpha.z, t, p, primary, uEnvColor[u]);
    float a = combineAlpha(fn.y, operandAlphaOf(operandAlpha.x, a0), operandAlphaOf(operandAlpha.y, a1),
                           operandAlphaOf(operandAlpha.z, a2));
    return clamp(vec4(rgb * uScale[u].x, a * uScale[u].y), 0.0, 1.0);
}

)";

} // namespace gl1
