// Materials of a set: name, technique, glTF 1.0 and KHR_techniques_webgl definitions, textures.
#include <nlohmann/json.hpp>

#include "common/access.h"
#include "common/errors.h"
#include "common/text.h"
#include "model/factories.h"
#include "model/row_fields.h"
#include "nkcore/dataset.h"
#include "nkcore/material.h"
#include "nkfcu/NkCollection.h"
#include "nkfcu/NkJson.h"

// Finds materials by name and reads their definitions, texture names and technique from the row. A
// material stores its technique only as a name, so GetTech goes through the connection's dataset
// to the technique table and looks it up there. Definitions are parsed again on each call, and
// nothing parsed is kept in the material.
NK_IMPLEMENT_CLASS(CNkMaterialTable, CNkTable)
NK_IMPLEMENT_CLASS(CNkMaterial, CNkRow)

using namespace nkcore;

CNkMaterialTable::CNkMaterialTable(TableState* state) : CNkTable(state) {}
CNkMaterialTable::~CNkMaterialTable() = default;

CNkMaterial* CNkMaterialTable::GetMaterial(const NkWChar* name, bool ignoreCase) {
  if (name == nullptr) {
    Raise(this, 6, err::kBadValue, {u"name"});
    return nullptr;
  }
  // Without a COLLATE clause SQLite compares by the collation declared for NAME, so ignoring case
  // depends on that declaration. COLLATE BINARY overrides it for an exact match.
  return static_cast<CNkMaterial*>(FirstRowWhere(
      this, ignoreCase ? "NAME = ?1" : "NAME = ?1 COLLATE BINARY", U8(name), this, u"材质"));
}

CNkMaterial::CNkMaterial(RowState* state) : CNkRow(state) {}
CNkMaterial::~CNkMaterial() = default;

const NkWChar* CNkMaterial::GetName() const {
  ConnLock lock(m_row->conn->mutex);
  return OrEmpty(TextField(*m_row, "NAME"));
}

const NkWChar* CNkMaterial::GetTechName() const {
  ConnLock lock(m_row->conn->mutex);
  return OrEmpty(TextField(*m_row, "TECH"));
}

CNkTechnique* CNkMaterial::GetTech() {
  CNkDataset* d = DatasetOf(*m_row->conn);
  CNkTechniqueTable* t = d->GetTechniqueTable();
  CNkTechnique* tech = nullptr;
  if (t == nullptr) {
    CopyError(this, d);
  } else {
    // GetTechName turns a missing TECH into a non-null text, so the lookup does not fail with the
    // null-name error 6.
    tech = t->GetTechnique(GetTechName(), true);
    // The error has to be copied while t is still held, because the Release below may end the
    // table that carries it.
    if (tech == nullptr) CopyError(this, t);
    t->Release();
  }
  d->Release();
  return tech;
}

CMyJsonObj* CNkMaterial::GetMaterialDef() {
  ConnLock lock(m_row->conn->mutex);
  return JsonField(*m_row, "DEF", this);
}

CMyJsonObj* CNkMaterial::GetMaterialDef_KHR_techniques_webgl() {
  ConnLock lock(m_row->conn->mutex);
  return JsonField(*m_row, "DEF2", this);
}

CNkStringCollection* CNkMaterial::GetTextureNames() {
  ConnLock lock(m_row->conn->mutex);
  auto* names = new CNkStringCollection();
  bool isNull = false;
  std::string text = Utf8Field(*m_row, "TEXTURES", &isNull);
  nlohmann::ordered_json arr;
  std::string err;
  // A NULL column, malformed JSON or a value that is not an array gives an empty collection and
  // raises no error. Elements that are not strings are skipped, so ["a", 3, "b"] yields "a" and
  // "b" in that order.
  if (!isNull && NkParseJson(text, arr, err) && arr.is_array())
    for (const auto& v : arr)
      if (v.is_string()) names->Add(CNkString(U16(v.get<std::string>())));
  return names;
}
