#include "gl1_shader.h"

namespace gl1 {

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
uniform ivec2 uTexGen[4];       // sphere map on s, t

uniform bool uLighting;
uniform bool uNormalize;
uniform bool uTwoSide;
uniform bool uSeparateSpecular;
uniform int uColorMaterial;     // GL enum of the tracked parameter, 0 when off
uniform int uColorMaterialFaces; // bit 0 front, bit 1 back
uniform vec4 uModelAmbient;
uniform int uLightEnabled[8];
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
out vec4 vBack;
out vec4 vFrontSpecular;
out vec4 vBackSpecular;
out vec4 vTex[4];
out float vFogDepth;
out vec3 vLineCoverage;

void shade(int face, vec3 n, vec3 eye, out vec4 primary, out vec4 specular) {
    vec4 ambient = uMaterialAmbient[face];
    vec4 diffuse = uMaterialDiffuse[face];
    vec4 spec = uMaterialSpecular[face];
    vec4 emission = uMaterialEmission[face];
    if (uColorMaterial != 0 && (uColorMaterialFaces & (1 << face)) != 0) {
        if (uColorMaterial == 0x1200 || uColorMaterial == 0x1602) ambient = aColor;
        if (uColorMaterial == 0x1201 || uColorMaterial == 0x1602) diffuse = aColor;
        if (uColorMaterial == 0x1202) spec = aColor;
        if (uColorMaterial == 0x1600) emission = aColor;
    }
    vec3 c = emission.rgb + ambient.rgb * uModelAmbient.rgb;
    vec3 s = vec3(0.0);
    for (int i = 0; i < 8; ++i) {
        if (uLightEnabled[i] == 0) continue;
        vec4 p = uLightPosition[i];
        vec3 l;
        float att = 1.0;
        if (p.w == 0.0) {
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
            s += att * f * uLightSpecular[i].rgb * spec.rgb;
        }
    }
    if (uSeparateSpecular) {
        primary = vec4(clamp(c, 0.0, 1.0), clamp(diffuse.a, 0.0, 1.0));
        specular = vec4(clamp(s, 0.0, 1.0), 0.0);
    } else {
        primary = vec4(clamp(c + s, 0.0, 1.0), clamp(diffuse.a, 0.0, 1.0));
        specular = vec4(0.0);
    }
}

vec4 texCoord(int unit, vec4 t, vec3 reflected) {
    if (uTexGen[unit].x != 0) t.x = reflected.x;
    if (uTexGen[unit].y != 0) t.y = reflected.y;
    return uTexMatrix[unit] * t;
}

void main() {
    vec4 eye = uModelview * aPosition;
    gl_Position = uProjection * eye;
    gl_Position.xy += aLineOffset * gl_Position.w;
    vLineCoverage = aLineCoverage;
    vec3 n = uNormalMatrix * aNormal;
    if (uNormalize) n = normalize(n);
    vec3 e = eye.xyz / eye.w;
    vFogDepth = abs(e.z);

#if LIGHTING
    if (uLighting) {
        shade(0, n, e, vFront, vFrontSpecular);
        if (uTwoSide) shade(1, -n, e, vBack, vBackSpecular);
        else { vBack = vFront; vBackSpecular = vFrontSpecular; }
    } else
#endif
    {
        vFront = aColor; vBack = aColor;
        vFrontSpecular = vec4(0.0); vBackSpecular = vec4(0.0);
    }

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
    vTex[0] = texCoord(0, aTex0, sphere);
    vTex[1] = texCoord(1, aTex1, sphere);
    vTex[2] = texCoord(2, aTex2, sphere);
    vTex[3] = texCoord(3, aTex3, sphere);
}
)";

const char* const kFragmentShader = R"(
precision highp float;
precision highp int;

uniform sampler2D uSampler0;
uniform sampler2D uSampler1;
uniform sampler2D uSampler2;
uniform sampler2D uSampler3;
uniform int uTexEnabled[4];
uniform int uTexHasAlpha[4];
uniform ivec3 uEnv[4];          // mode, combine rgb, combine alpha
uniform ivec3 uSourceRgb[4];
uniform ivec3 uSourceAlpha[4];
uniform ivec3 uOperandRgb[4];
uniform ivec3 uOperandAlpha[4];
uniform vec2 uScale[4];         // rgb, alpha
uniform vec4 uEnvColor[4];
uniform int uFogMode;           // GL enum, 0 when off
uniform vec4 uFogColor;
uniform vec3 uFogParams;        // start, end, density
uniform float uLineHalfWidth;   // > 0 while smooth lines draw

in vec4 vFront;
in vec4 vBack;
in vec4 vFrontSpecular;
in vec4 vBackSpecular;
in vec4 vTex[4];
in float vFogDepth;
in vec3 vLineCoverage;
out vec4 fragColor;

vec4 source(int which, vec4 tex, vec4 previous, vec4 primary, vec4 constant) {
    if (which == 0x1702) return tex;        // TEXTURE
    if (which == 0x8578) return previous;   // PREVIOUS
    if (which == 0x8577) return primary;    // PRIMARY_COLOR
    return constant;                        // CONSTANT
}

vec3 operandRgb(int op, vec4 c) {
    if (op == 0x0301) return 1.0 - c.rgb;
    if (op == 0x0302) return vec3(c.a);
    if (op == 0x0303) return vec3(1.0 - c.a);
    return c.rgb;
}

float operandAlpha(int op, vec4 c) { return op == 0x0303 ? 1.0 - c.a : c.a; }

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

// `mode` is a constant where the program is made for one environment per unit.
vec4 environment(int u, int mode, vec4 t, vec4 p, vec4 primary) {
    bool alpha = uTexHasAlpha[u] != 0;
    if (mode == 0x2100) return p * t;                                          // MODULATE
    if (mode == 0x1E01) return vec4(t.rgb, alpha ? t.a : p.a);                 // REPLACE
    if (mode == 0x0104) return vec4(clamp(p.rgb + t.rgb, 0.0, 1.0), p.a * t.a); // ADD
    if (mode == 0x2101) return vec4(alpha ? mix(p.rgb, t.rgb, t.a) : t.rgb, p.a); // DECAL
    if (mode == 0x0BE2)                                                        // BLEND
        return vec4(mix(p.rgb, uEnvColor[u].rgb, t.rgb), p.a * t.a);
    // COMBINE
    vec4 s0 = source(uSourceRgb[u].x, t, p, primary, uEnvColor[u]);
    vec4 s1 = source(uSourceRgb[u].y, t, p, primary, uEnvColor[u]);
    vec4 s2 = source(uSourceRgb[u].z, t, p, primary, uEnvColor[u]);
    vec3 rgb = combineRgb(uEnv[u].y, operandRgb(uOperandRgb[u].x, s0), operandRgb(uOperandRgb[u].y, s1),
                          operandRgb(uOperandRgb[u].z, s2));
    vec4 a0 = source(uSourceAlpha[u].x, t, p, primary, uEnvColor[u]);
    vec4 a1 = source(uSourceAlpha[u].y, t, p, primary, uEnvColor[u]);
    vec4 a2 = source(uSourceAlpha[u].z, t, p, primary, uEnvColor[u]);
    float a = combineAlpha(uEnv[u].z, operandAlpha(uOperandAlpha[u].x, a0), operandAlpha(uOperandAlpha[u].y, a1),
                           operandAlpha(uOperandAlpha[u].z, a2));
    return clamp(vec4(rgb * uScale[u].x, a * uScale[u].y), 0.0, 1.0);
}

vec4 lookup(int u, sampler2D s) {
    vec4 t = vTex[u];
    return texture(s, t.xy / t.w);
}

)";

} // namespace gl1
