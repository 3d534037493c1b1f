// The definition of one material of a set of tilesets.
#include <memory>

#include "modeldb_info/JsonAnswer.h"
#include "modeldb_info/ModelDbOpening.h"
#include "nkcore/material.h"
#include "nkcore/tileset.h"
#include "nkfcu/NkCollection.h"
#include "nkfcu/NkJson.h"
#include "nkframe/ExportFrame.h"
#include "nktiles/ModelDbInfo.h"

namespace nktiles {

// Answers one material's definition together with its technique, table and texture names. It walks
// from dataset to set of tilesets, material table, material and technique, and stops at the first
// step that yields nothing. Where a lookup fails, the error usually comes from the object that was
// asked, since the missing result cannot carry one.
char* GetMaterialDefJson(const char* dataSource, uint32_t sotId, const char* materialName) {
  // The material name is tested before the data source.
  if (IsEmptyText(materialName)) return ErrorAnswer(4, u"材质名不能为空");
  if (IsEmptyText(dataSource)) return ErrorAnswer(6, u"数据源参数为空!");
  ModelDbOpening db;
  ModelDbError error;
  if (!OpenModelDataset(dataSource, db, error)) return ErrorAnswer(error);

  CNkRef<CNkSetOfTileset> set(db.dataset->OpenSetOfTilesetById(sotId));
  if (!set) return ErrorAnswer(ErrorOfObject(db.dataset.get(), u"OpenSetOfTilesetById失败!"));
  CNkRef<CNkMaterialTable> table(set->MaterialTable());
  if (!table) return ErrorAnswer(14, u"打开指定的材质表失败");
  const nkframe::WideFromAnsi name(materialName);
  CNkRef<CNkMaterial> material(table->GetMaterial(name, true));
  if (!material) return ErrorAnswer(ErrorOfObject(table.get(), u"打开该材质失败!"));
  CNkRef<CNkTechnique> tech(material->GetTech());
  if (!tech) return ErrorAnswer(ErrorOfObject(material.get(), u"打开本材质所属的Tech失败"));
  // The definition is held by unique_ptr, not CNkRef, so it is deleted rather than released.
  std::unique_ptr<CMyJsonObj> def(material->GetMaterialDef());
  if (!def) return ErrorAnswer(5, u"本材质未定义");
  CNkRef<CNkStringCollection> textures(material->GetTextureNames());

  Json answer = Json::object();
  answer["Error"] = ErrorCodeZero();
  answer["sotId"] = sotId;
  answer["materialTable"] = U8(set->MaterialTableName());
  answer["name"] = U8(name);
  answer["tech"] = U8(tech->GetName());
  // Moves the tree out of def, which must not be read after this.
  answer["def"] = std::move(def->Json());
  // A missing collection and an empty one both answer null, so a reader never meets an empty array
  // here.
  if (textures && textures->Count() > 0) {
    Json names = Json::array();
    for (int i = 0; i < textures->Count(); ++i) names.push_back(textures->Item(i).ToUtf8());
    answer["textures"] = std::move(names);
  } else {
    answer["textures"] = nullptr;
  }
  return WriteJsonAnswer(std::move(answer));
}
}  // namespace nktiles
