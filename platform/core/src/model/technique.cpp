// Techniques: glTF 1.0 technique and program JSON, the KHR_techniques_webgl form, shader texts.
#include "common/access.h"
#include "common/errors.h"
#include "common/text.h"
#include "model/row_fields.h"
#include "nkcore/material.h"

// Finds techniques by name and serves their JSON definitions and shader texts. The definition
// getters parse their column on every call and return a new object, or null with the error on the
// technique. Shader texts are instead kept in the technique once read, because the caller gets a
// bare pointer that needs an owner.
NK_IMPLEMENT_CLASS(CNkTechniqueTable, CNkTable)
NK_IMPLEMENT_CLASS(CNkTechnique, CNkRow)

using namespace nkcore;

CNkTechniqueTable::CNkTechniqueTable(TableState* state) : CNkTable(state) {}
CNkTechniqueTable::~CNkTechniqueTable() = default;

CNkTechnique* CNkTechniqueTable::GetTechnique(const NkWChar* name, bool ignoreCase) {
  if (name == nullptr) {
    Raise(this, 6, err::kBadValue, {u"name"});
    return nullptr;
  }
  // The name is bound as a parameter and never becomes part of the SQL, so quotes in it need no
  // escaping. A miss puts error 2 on the table, not on a technique.
  return static_cast<CNkTechnique*>(FirstRowWhere(
      this, ignoreCase ? "NAME = ?1" : "NAME = ?1 COLLATE BINARY", U8(name), this, u"技术"));
}

CNkTechnique::CNkTechnique(RowState* state) : CNkRow(state) {}
CNkTechnique::~CNkTechnique() = default;

const NkWChar* CNkTechnique::GetName() const {
  ConnLock lock(m_row->conn->mutex);
  return OrEmpty(TextField(*m_row, "NAME"));
}

CMyJsonObj* CNkTechnique::GetTechDef() {
  ConnLock lock(m_row->conn->mutex);
  return JsonField(*m_row, "TECHDEF", this);
}

CMyJsonObj* CNkTechnique::GetTechDef_GLTF2() {
  ConnLock lock(m_row->conn->mutex);
  return JsonField(*m_row, "TECHDEF2", this);
}

CMyJsonObj* CNkTechnique::GetProgramDef() {
  ConnLock lock(m_row->conn->mutex);
  return JsonField(*m_row, "PROGRAMDEF", this);
}

const char* CNkTechnique::GetShaderUTF8(EShaderType t) {
  // The enum value is the index here and in the three member arrays, so this order must match
  // EShaderType.
  static constexpr const char* kColumns[4] = {"GLSL_VS", "GLSL_FS", "HLSL_VS", "HLSL_FS"};
  const int i = static_cast<int>(t);
  if (i < 0 || i > 3) return nullptr;
  ConnLock lock(m_row->conn->mutex);
  if (!m_shaderRead[i]) {
    bool isNull = false;
    m_shaders[i] = Utf8Field(*m_row, kColumns[i], &isNull);
    m_shaderNull[i] = isNull;
    m_shaderRead[i] = true;
  }
  // A column without text gives null, while an empty shader text gives a valid pointer to an empty
  // string.
  return m_shaderNull[i] ? nullptr : m_shaders[i].c_str();
}
