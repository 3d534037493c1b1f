// Model databases (".nkd", SQLite schema version 1) and read-only tile stores written with plain
// SQLite, not through NorkaCore, so a test can also build what the core would refuse (a broken
// tile tree, a bad model blob) and check how callers answer. Each Write goes to a temporary file
// that is then renamed over the target; errors throw std::runtime_error.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "nkcore/testkit/GltfModelBuilder.h"

namespace nktest {

struct TileSpec {
  int32_t id = {};
  std::optional<int32_t> parent = {};
  std::optional<int32_t> geoClass = {};
  double geometricError = 0;
  std::string bv = {};  // {"region":[w,s,e,n,minH,maxH]} radians, or box / sphere
  std::optional<std::string> contentBv = {};
  bool add = false, simplified = false, instanced = false;
  uint32_t lastUpdate = 1700000000;
  Vec3 centerLbh{120.1, 30.25, 0};
};

struct FieldSpec {
  std::string name = {}, alias = {}, group = {};
  int type = {};  // 2 int, 3 real, 4 text, 5 date-time, 6 blob
  int size = 0;
  bool edit = true, nullable = true, registered = true;
};

using Value = std::variant<std::monostate, int64_t, double, std::string, std::vector<uint8_t>>;

struct ObjectSpec {
  int32_t id = {};
  std::string name = {}, owner = {};
  int32_t tile = -1;                                 // -1 = none (stored NULL)
  std::optional<std::array<double, 6>> extent = {};  // W, S, E, N (degrees), minH, maxH
  std::optional<std::vector<uint8_t>> model = {}, simplified = {}, compiled = {};
  std::optional<std::string> refModelName = {}, refModelClass = {};
  std::map<std::string, Value> attrs = {};
};

struct MaterialSpec {
  std::string name = {}, tech = {}, def = {}, def2 = {};
  std::vector<std::string> textures = {};
};

struct TechniqueSpec {
  std::string name = {}, techDef = {}, techDef2 = {}, programDef = {}, glslVs = {}, glslFs = {},
              hlslVs = {}, hlslFs = {};
};

struct TextureSpec {
  std::string name = {}, imageName = {};
  std::vector<uint8_t> image = {};
  std::optional<std::vector<uint8_t>> ktx2 = {};
  int format = 6408, mag = 9729, min = 9987, wrapS = 10497, wrapT = 10497;
};

class ModelDbBuilder {
 public:
  explicit ModelDbBuilder(std::filesystem::path file);
  ModelDbBuilder& CoordSys(uint32_t id, std::string name, double a, double invF, double cm,
                           double fe, double fn, double k);
  // Tables "<prefix>TILESET", "<prefix>BLOCK", "<prefix>MATERIAL"; the prefix defaults to "S<id>_".
  ModelDbBuilder& Set(uint32_t id, std::string type, std::string typeName,
                      std::optional<uint32_t> coordSys = 1, std::string tablePrefix = "");
  ModelDbBuilder& Tile(uint32_t setId, TileSpec tile);
  ModelDbBuilder& Block(uint32_t setId, int32_t id, std::string name, std::vector<uint8_t> model);
  ModelDbBuilder& Material(uint32_t setId, MaterialSpec material);
  ModelDbBuilder& Technique(TechniqueSpec technique);
  ModelDbBuilder& DefaultTechniques();  // the tool's "nk_textured" and "nk_colored"
  ModelDbBuilder& Texture(TextureSpec texture);
  // The class table is "C_<TYPE>" (characters other than letters, digits and '_' become '_').
  ModelDbBuilder& Class(int32_t id, std::string type, std::string typeName,
                        std::optional<uint32_t> setId, std::vector<FieldSpec> fields = {},
                        std::optional<int32_t> owner = {}, std::optional<int32_t> objRef = {},
                        std::optional<int32_t> modelRef = {});
  ModelDbBuilder& Object(int32_t classId, ObjectSpec object);
  ModelDbBuilder& Log(int32_t date, std::string desc, std::string type = "import");
  ModelDbBuilder& WithoutKtxColumn();          // NK_TEXTURE as older files have it
  ModelDbBuilder& Sql(std::string statement);  // run after everything else, for fault fixtures
  void Write();

  // Table names the builder chose.
  static std::string ClassTableName(const std::string& type);

  struct Data;

 private:
  std::filesystem::path m_file;
  std::shared_ptr<Data> m_data;
};

class TileStoreBuilder {
 public:
  explicit TileStoreBuilder(std::filesystem::path file);
  TileStoreBuilder& Meta(std::string mapName, std::array<double, 6> extent,
                         std::string root = "tileset.json");
  TileStoreBuilder& Put(std::string path, std::string type,
                        std::vector<uint8_t> data);  // path as stored
  TileStoreBuilder& PutJson(std::string path, std::string json);
  TileStoreBuilder& TileJson(std::string json);  // "tile.json" beside the store
  void Write();

 private:
  struct Entry {
    std::string path, type;
    std::vector<uint8_t> data;
  };
  std::filesystem::path m_file;
  std::optional<std::string> m_mapName, m_root, m_tileJson;
  std::optional<std::array<double, 6>> m_extent;
  std::vector<Entry> m_entries;
};

class PackageBuilder {
 public:
  explicit PackageBuilder(std::filesystem::path folder);  // "…/name.nkx"
  PackageBuilder& Manifest(std::string json);
  TileStoreBuilder& Store();                        // "tiles.nkt"
  ModelDbBuilder& Layer(std::string relativePath);  // "a/b/x_1.nkd"
  ModelDbBuilder& MainDataset();                    // "main.nkd"
  void Write();

 private:
  std::filesystem::path m_folder;
  std::optional<std::string> m_manifest;
  std::unique_ptr<TileStoreBuilder> m_store;
  std::vector<std::pair<std::string, std::unique_ptr<ModelDbBuilder>>> m_layers;
};

}  // namespace nktest
