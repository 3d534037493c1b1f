// The default techniques of every model database the tool and the fixtures write: "nk_textured"
// (one diffuse texture) and "nk_colored" (one colour), each in glTF 1.0 form (technique and
// program) and KHR_techniques_webgl form, with GLSL shaders and no HLSL. Their attributes have the
// semantics POSITION, NORMAL, TEXCOORD_0 (textured only) and "_BATCHID".
#pragma once
#include <string>
#include <vector>

namespace nktest {

struct TechniqueText {
  const char* name;
  const char* techDef;     // glTF 1.0 technique JSON
  const char* techDef2;    // KHR_techniques_webgl technique JSON
  const char* programDef;  // glTF 1.0 program JSON
  const char* glslVs;
  const char* glslFs;
};

const std::vector<TechniqueText>& DefaultTechniqueTexts();

// Material definitions for the two techniques: glTF 1.0 (DEF) and KHR_techniques_webgl (DEF2).
struct MaterialTexts {
  std::string def, def2;
};
MaterialTexts TexturedMaterial(const std::string& texture);
MaterialTexts ColoredMaterial(double r, double g, double b);

}  // namespace nktest
