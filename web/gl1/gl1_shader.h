// The shaders that stand in for the fixed-function pipeline, one program made from them for
// each combination of switches in use (gl1.cpp adds the definitions): per-vertex lighting
// (eight lights, two-sided, separate specular, colour material), sphere-map texgen and
// texture matrices for four units, the texture environments incl. COMBINE, and fog.
// GL enums reach the shader unchanged as ints.
#pragma once

namespace gl1 {

extern const char* const kVertexShader;
extern const char* const kFragmentShader;

} // namespace gl1
