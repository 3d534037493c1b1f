// The kept material values of a connection: one object kept with it, maps of parsed materials
// and techniques, all read at one data version.
#include <map>
#include <mutex>

#include "body_kit/BuildErrors.h"
#include "materials/DocumentDicts.h"
#include "materials/KeptMaterials.h"
#include "nkcore/dbdatasource.h"
#include "nkfcu/NkCollection.h"
#include "nkfcu/NkJson.h"
#include "nkfcu/NkRef.h"
#include "variants/TileVariant.h"

namespace nktiles {
namespace {

constexpr const char* kKey = "nktiles.materials";
// Enough for the materials of a large city; past it the entries start again.
constexpr size_t kMaxEntries = 4096;

// The connection may be carried to another thread (a handle), so the maps have their own lock.
class MaterialEntries : public CNkObject {
  NK_DECLARE_CLASS(MaterialEntries)
 public:
  std::mutex mutex;
  uint32_t version = 0;
  // By material table and name (as asked), and by technique name (as a material names it).
  std::map<std::u16string, std::shared_ptr<const KeptMaterial>, std::less<>> materials;
  std::map<std::u16string, std::shared_ptr<const KeptTechnique>, std::less<>> techniques;
};
NK_IMPLEMENT_CLASS(MaterialEntries, CNkObject)

// The connection's entries at `version` (emptied when they were read at another), made on first
// use.
CNkRef<MaterialEntries> EntriesAt(CNkDBDataSource* database, uint32_t version) {
  CNkRef<MaterialEntries> entries(nk_cast<MaterialEntries>(database->KeptObject(kKey)));
  if (entries) {
    entries->AddRef();  // KeptObject lends its pointer
  } else {
    entries.reset(new MaterialEntries());
    entries->version = version;
    database->KeepObject(kKey, entries.get());
  }
  std::lock_guard lock(entries->mutex);
  if (entries->version != version || entries->materials.size() >= kMaxEntries) {
    entries->materials.clear();
    entries->techniques.clear();
    entries->version = version;
  }
  return entries;
}

bool NeededThere(const KeptTechnique& t, bool gltf2) {
  return t.hasTechDef && (gltf2 ? t.hasTechDef2 : t.hasProgramDef);
}
bool NeededThere(const KeptMaterial& m, bool gltf2) {
  return (gltf2 ? m.hasDef2 : m.hasDef) && NeededThere(*m.technique, gltf2);
}

// A definition read from its row (taken over), moved into out; false when the row had none or
// not JSON (the row then holds the error).
bool ReadDefinition(CMyJsonObj* read, Json& out, bool& has) {
  std::unique_ptr<CMyJsonObj> def(read);
  has = def != nullptr;
  if (has) out = std::move(def->Json());
  return has;
}

CNkString Text(const char* u8format, const NkWChar* name) {
  return CNkString::Formatted(u8format, name);
}

std::shared_ptr<const KeptTechnique> ReadTechnique(TileBuildContext& ctx, CNkMaterial* material,
                                                   const NkWChar* name) {
  CNkRef<CNkTechnique> row(material->GetTech());
  if (!row) {
    nkframe::StoreObjectError(ctx.errorOut, material, Text("获取材质'%s'的Tech失败：", name));
    return nullptr;
  }
  auto t = std::make_shared<KeptTechnique>();
  t->name = U8(row->GetName());
  if (!ReadDefinition(row->GetTechDef(), t->techDef, t->hasTechDef)) {
    nkframe::StoreObjectError(ctx.errorOut, row.get(), Text("获取材质'%s'的Tech json失败：", name));
    return nullptr;
  }
  const bool gltf2 = ctx.IsGltf2();
  const bool hasTechDef2 = ReadDefinition(row->GetTechDef_GLTF2(), t->techDef2, t->hasTechDef2);
  const bool hasProgramDef = ReadDefinition(row->GetProgramDef(), t->programDef, t->hasProgramDef);
  // The last read's error is on the row: the needed one is read again for it.
  if (gltf2 ? !hasTechDef2 : !hasProgramDef) {
    std::unique_ptr<CMyJsonObj> again(gltf2 ? row->GetTechDef_GLTF2() : row->GetProgramDef());
    nkframe::StoreObjectError(ctx.errorOut, row.get());
    return nullptr;
  }
  for (int i = 0; i < 4; ++i) {
    const char* text = row->GetShaderUTF8(static_cast<CNkTechnique::EShaderType>(i));
    t->hasShader[i] = text != nullptr;
    if (text != nullptr) t->shaders[i] = text;
  }
  return t;
}

// A read of its own when the build holds none: SQLite moves the data version only when a
// transaction reads the file, and the row and the version must come from one snapshot.
class OwnRead {
 public:
  explicit OwnRead(CNkDBDataSource* database)
      : m_database(database), m_began(database != nullptr && database->BeginRead()) {}
  ~OwnRead() {
    if (m_began) m_database->EndRead();
  }
  OwnRead(const OwnRead&) = delete;
  OwnRead& operator=(const OwnRead&) = delete;

 private:
  CNkDBDataSource* m_database;
  bool m_began;
};

}  // namespace

std::shared_ptr<const KeptMaterial> MaterialValues(TileBuildContext& ctx, CNkMaterialTable* table,
                                                   const NkWChar* name) {
  const bool gltf2 = ctx.IsGltf2();
  CNkRef<CNkDBDataSource> database(table->GetDataSource());
  const OwnRead read(database.get());
  // The material's row is read first: it takes the snapshot the version then names.
  CNkRef<CNkMaterial> row(table->GetMaterial(name, true));
  if (!row) {
    nkframe::StoreObjectError(ctx.errorOut, table, Text("获取材质'%s'失败：", name));
    return nullptr;
  }
  uint32_t version = 0;
  CNkRef<MaterialEntries> entries;
  if (database && database->TransactionDataVersion(version))
    entries = EntriesAt(database.get(), version);
  std::u16string key = CNkString(ctx.setOfTileset->MaterialTableName()).c_str();
  key += u'\0';
  key += CNkString(name).c_str();
  if (entries) {
    std::lock_guard lock(entries->mutex);
    const auto at = entries->materials.find(key);
    if (at != entries->materials.end() && NeededThere(*at->second, gltf2)) return at->second;
  }

  auto m = std::make_shared<KeptMaterial>();
  const std::u16string techKey = CNkString(row->GetTechName()).c_str();
  if (entries) {
    std::lock_guard lock(entries->mutex);
    const auto at = entries->techniques.find(techKey);
    if (at != entries->techniques.end() && NeededThere(*at->second, gltf2))
      m->technique = at->second;
  }
  if (!m->technique) {
    m->technique = ReadTechnique(ctx, row.get(), name);
    if (!m->technique) return nullptr;
  }
  const bool hasDef = ReadDefinition(row->GetMaterialDef(), m->def, m->hasDef);
  const bool hasDef2 =
      ReadDefinition(row->GetMaterialDef_KHR_techniques_webgl(), m->def2, m->hasDef2);
  if (gltf2 ? !hasDef2 : !hasDef) {
    std::unique_ptr<CMyJsonObj> again(gltf2 ? row->GetMaterialDef_KHR_techniques_webgl()
                                            : row->GetMaterialDef());
    nkframe::StoreObjectError(ctx.errorOut, row.get());
    return nullptr;
  }
  CNkRef<CNkStringCollection> textures(row->GetTextureNames());
  for (int i = 0; textures && i < textures->Count(); ++i)
    m->textureNames.push_back(textures->Item(i));

  if (entries) {
    std::lock_guard lock(entries->mutex);
    entries->techniques[techKey] = m->technique;
    entries->materials[key] = m;
  }
  return m;
}

}  // namespace nktiles
