// A technique of the material document with its program and shaders. Each shader text becomes
// an owned buffer view (target 0) of the tile model.
#include <cstring>
#include "body_kit/BuildErrors.h"
#include "body_kit/ModelViews.h"
#include "materials/DocumentDicts.h"
#include "materials/KeptMaterials.h"
#include "nkfcu/NkJson.h"
#include "variants/TileVariant.h"

// GCC 12 sees a null object behind nlohmann iterators after inlining; the trees here exist.
#pragma GCC diagnostic ignored "-Wnull-dereference"

namespace nktiles {
namespace {

struct ShaderRow {
  const char* member;
  CNkTechnique::EShaderType type;
  const char* prefix;
  int glType;
};
// The order decides the shader names: the fragment shader of the first technique is GLFS0.
constexpr ShaderRow kShaderRows[] = {
    {"fragmentShader", CNkTechnique::GLSL_FS, "GLFS", 35632},
    {"vertexShader", CNkTechnique::GLSL_VS, "GLVS", 35633},
    {"d3dfs", CNkTechnique::HLSL_FS, "HLFS", 35632},
    {"d3dvs", CNkTechnique::HLSL_VS, "HLVS", 35633},
};

}  // namespace

bool AddTechniques(CNkGeoModel* tileModel, uint32_t version, const KeptTechnique& technique,
                   MaterialDocument& doc) {
  Json& root = doc.Json();
  Dict(root, "techniques");
  Dict(root, "programs");
  Dict(root, "shaders");
  const std::string& techName = technique.name;
  if (root["techniques"].contains(techName)) return true;

  const bool gltf2 = version == kGltf2VersionCode;
  const std::string programName = "pm" + std::to_string(root["programs"].size());
  Json& program = root["programs"][programName] = gltf2 ? Json::object() : technique.programDef;
  Json& tech = root["techniques"][techName] = gltf2 ? technique.techDef2 : technique.techDef;
  tech["program"] = programName;

  for (const ShaderRow& row : kShaderRows) {
    program.erase(row.member);
    const int i = static_cast<int>(row.type);
    if (!technique.hasShader[i]) continue;
    const char* text = technique.shaders[i].c_str();
    if (text[0] == 0) continue;  // a view needs at least one byte
    const CNkString view = AddCopiedView(tileModel, text, std::strlen(text), 0);
    Json& shaders = root["shaders"];
    const std::string name = row.prefix + std::to_string(shaders.size());
    Json shader = {{"type", row.glType}};
    if (gltf2)
      shader["bufferView"] = view.ToUtf8();
    else {
      shader["uri"] = "data:,";
      shader["extensions"] = {{"KHR_binary_glTF", {{"bufferView", view.ToUtf8()}}}};
    }
    shaders[name] = std::move(shader);
    program[row.member] = name;
  }
  return true;
}

}  // namespace nktiles
