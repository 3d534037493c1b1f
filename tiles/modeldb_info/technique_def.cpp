// One technique: its definitions and shader texts, and a single shader text by its type name.
#include <strings.h>
#include <cstring>
#include <memory>

#include "modeldb_info/JsonAnswer.h"
#include "modeldb_info/ModelDbOpening.h"
#include "nkcore/material.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkJson.h"
#include "nkframe/ExportFrame.h"
#include "nktiles/ModelDbInfo.h"

namespace nktiles {
namespace {
// Answers two questions about one named technique: its definitions with the shader texts as JSON,
// or a single shader text as it stands. Both exports check their arguments, open the dataset and
// find the technique through OpenTechnique. They share kShaders, whose names are the JSON keys in
// one and the accepted type names in the other.
struct ShaderName {
  const char* name;
  CNkTechnique::EShaderType type;
};
constexpr ShaderName kShaders[] = {
    {"glsl_vs", CNkTechnique::GLSL_VS},
    {"glsl_fs", CNkTechnique::GLSL_FS},
    {"hlsl_vs", CNkTechnique::HLSL_VS},
    {"hlsl_fs", CNkTechnique::HLSL_FS},
};

// The technique of the dataset by name, or the error answer. A dataset without a technique table
// answers like an unknown technique, with the dataset's reason.
CNkRef<CNkTechnique> OpenTechnique(ModelDbOpening& db, const NkWChar* name, char** failure) {
  CNkRef<CNkTechniqueTable> table(db.dataset->GetTechniqueTable());
  if (!table) {
    *failure = ErrorAnswer(ErrorOfObject(db.dataset.get(), u"得到指定的Tech失败!"));
    return {};
  }
  CNkRef<CNkTechnique> tech(table->GetTechnique(name, true));
  // *failure is written only when the returned reference is empty, so callers test the reference
  // first and then return the text.
  if (!tech) *failure = ErrorAnswer(ErrorOfObject(table.get(), u"得到指定的Tech失败!"));
  return tech;
}

// Takes ownership of the object: the unique_ptr deletes it on return, after its Json has been
// moved out. A null pointer becomes a JSON null, so the key still appears.
Json JsonOrNull(CMyJsonObj* taken) {
  std::unique_ptr<CMyJsonObj> obj(taken);
  return obj ? Json(std::move(obj->Json())) : Json(nullptr);
}
}  // namespace

char* GetTechDefJson(const char* dataSource, const char* techName) {
  if (IsEmptyText(techName)) return ErrorAnswer(4, u"Tech名不能为空");
  if (IsEmptyText(dataSource)) return ErrorAnswer(6, u"数据源参数为空!");
  ModelDbOpening db;
  ModelDbError error;
  if (!OpenModelDataset(dataSource, db, error)) return ErrorAnswer(error);
  const nkframe::WideFromAnsi name(techName);
  char* failure = nullptr;
  CNkRef<CNkTechnique> tech = OpenTechnique(db, name, &failure);
  if (!tech) return failure;

  Json answer = Json::object();
  answer["Error"] = ErrorCodeZero();
  answer["name"] = U8(name);
  answer["techDef"] = JsonOrNull(tech->GetTechDef());
  answer["programDef"] = JsonOrNull(tech->GetProgramDef());
  for (const ShaderName& s : kShaders) {
    const char* text = tech->GetShaderUTF8(s.type);
    // Building a std::string from a null pointer is undefined, so a shader without text is written
    // as a JSON null.
    answer[s.name] = text ? Json(std::string(text)) : Json(nullptr);
  }
  return WriteJsonAnswer(std::move(answer));
}

char* GetTechShader(const char* dataSource, const char* techName, const char* shaderType) {
  if (IsEmptyText(techName)) return ErrorAnswer(4, u"Tech名不能为空");
  if (IsEmptyText(shaderType)) return ErrorAnswer(4, u"shaderType名不能为空");
  if (IsEmptyText(dataSource)) return ErrorAnswer(6, u"数据源参数为空!");
  ModelDbOpening db;
  ModelDbError error;
  if (!OpenModelDataset(dataSource, db, error)) return ErrorAnswer(error);
  const nkframe::WideFromAnsi name(techName);
  char* failure = nullptr;
  CNkRef<CNkTechnique> tech = OpenTechnique(db, name, &failure);
  if (!tech) return failure;

  const nkframe::WideFromAnsi typeText(shaderType);
  // Names compare without regard to case, so "GLSL_VS" finds glsl_vs. A name outside the table
  // leaves this null and gives error 6.
  const ShaderName* found = nullptr;
  for (const ShaderName& s : kShaders)
    if (strcasecmp(s.name, shaderType) == 0) found = &s;
  if (found == nullptr) {
    return ErrorAnswer(6, (CNkString(u"无效的ShaderType:") + typeText.get()).c_str());
  }
  const char* text = tech->GetShaderUTF8(found->type);
  // A known type without text is told apart from an unknown one by its code, 2 instead of 6.
  if (text == nullptr) {
    return ErrorAnswer(2, (CNkString(u"未定义shader，ShaderType:") + typeText.get()).c_str());
  }
  // One allocator for every answer: the host frees this with nkFreeMem like the JSON answers.
  return NkAnswerDup(text);
}
}  // namespace nktiles
