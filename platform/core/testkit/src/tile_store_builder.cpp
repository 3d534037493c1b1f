// TileStoreBuilder and PackageBuilder: read-only tile stores and package folders.
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "nkcore/testkit/ModelDbBuilder.h"
#include "nkfcu/NkJson.h"
#include "sqlite_writer.h"

namespace nktest {

// Writes tile stores as SQLite files and package folders that combine a manifest, a store and
// model databases. The builders collect everything in memory, and files appear only when Write
// runs. A store is filled under a temporary name in one transaction, then renamed over its target,
// so a failure while filling leaves an existing store as it was. PackageBuilder hands out
// references to builders it owns and writes them all in its own Write.
TileStoreBuilder::TileStoreBuilder(std::filesystem::path file) : m_file(std::move(file)) {}

TileStoreBuilder& TileStoreBuilder::Meta(std::string mapName, std::array<double, 6> extent,
                                         std::string root) {
  m_mapName = std::move(mapName);
  m_extent = extent;
  m_root = std::move(root);
  return *this;
}

TileStoreBuilder& TileStoreBuilder::Put(std::string path, std::string type,
                                        std::vector<uint8_t> data) {
  m_entries.push_back({std::move(path), std::move(type), std::move(data)});
  return *this;
}

TileStoreBuilder& TileStoreBuilder::PutJson(std::string path, std::string json) {
  return Put(std::move(path), ".json", std::vector<uint8_t>(json.begin(), json.end()));
}

TileStoreBuilder& TileStoreBuilder::TileJson(std::string json) {
  m_tileJson = std::move(json);
  return *this;
}

void TileStoreBuilder::Write() {
  if (!m_file.parent_path().empty()) std::filesystem::create_directories(m_file.parent_path());
  const std::string temp = detail::TempNameFor(m_file.string());
  // Opening does not empty an existing file, so a leftover with this name would make CREATE TABLE
  // fail.
  std::filesystem::remove(temp);
  {
    // This scope finalizes both statements and closes the database before the file is renamed.
    detail::Db db(temp);
    db.Exec(
        "PRAGMA application_id = 1313559635; PRAGMA user_version = 1; BEGIN;"
        "CREATE TABLE NK_META (KEY TEXT PRIMARY KEY NOT NULL, VALUE TEXT) WITHOUT ROWID;"
        "CREATE TABLE NK_TILES (OBJID INTEGER PRIMARY KEY, PATH TEXT NOT NULL UNIQUE, TYPE TEXT "
        "NOT NULL,"
        " DATA BLOB NOT NULL);");
    detail::Stmt meta(db.get(), "INSERT INTO NK_META (KEY, VALUE) VALUES (?1, ?2)");
    meta.Text(1, "kind").Text(2, "tilestore").Run();
    meta.Text(1, "schema").Text(2, "1").Run();
    if (m_mapName) meta.Text(1, "mapName").Text(2, *m_mapName).Run();
    if (m_extent) {
      nlohmann::ordered_json a = nlohmann::ordered_json::array();
      for (double v : *m_extent) a.push_back(v);
      std::string text;
      NkWriteJson(a, text);
      meta.Text(1, "extent").Text(2, text).Run();
    }
    if (m_root) meta.Text(1, "root").Text(2, *m_root).Run();
    detail::Stmt put(db.get(), "INSERT INTO NK_TILES (PATH, TYPE, DATA) VALUES (?1, ?2, ?3)");
    // PATH is unique, so putting the same path twice makes Run throw here rather than in Put.
    for (const auto& e : m_entries) put.Text(1, e.path).Text(2, e.type).Blob(3, e.data).Run();
    db.Exec("COMMIT");
  }
  detail::ReplaceFile(temp, m_file.string());
  if (m_tileJson) {
    std::ofstream out(m_file.parent_path() / "tile.json", std::ios::binary);
    out << *m_tileJson;
  }
}

PackageBuilder::PackageBuilder(std::filesystem::path folder) : m_folder(std::move(folder)) {}

PackageBuilder& PackageBuilder::Manifest(std::string json) {
  m_manifest = std::move(json);
  return *this;
}

TileStoreBuilder& PackageBuilder::Store() {
  // Made on first use, so later calls add to the same store, and a package that never asks for one
  // gets no tiles.nkt.
  if (!m_store) m_store = std::make_unique<TileStoreBuilder>(m_folder / "tiles.nkt");
  return *m_store;
}

ModelDbBuilder& PackageBuilder::Layer(std::string relativePath) {
  // Paths are compared as plain strings: "a.nkd" and "./a.nkd" would become two builders for one
  // file.
  for (auto& [rel, b] : m_layers)
    if (rel == relativePath) return *b;
  // The builders sit behind unique_ptr so that references returned earlier stay valid when the
  // vector grows.
  m_layers.emplace_back(relativePath, std::make_unique<ModelDbBuilder>(m_folder / relativePath));
  return *m_layers.back().second;
}

ModelDbBuilder& PackageBuilder::MainDataset() {
  return Layer("main.nkd");
}

void PackageBuilder::Write() {
  std::filesystem::create_directories(m_folder);
  if (m_manifest) {
    std::ofstream out(m_folder / "nkx.json", std::ios::binary);
    out << *m_manifest;
    if (!out) throw std::runtime_error("cannot write the manifest of " + m_folder.string());
  }
  if (m_store) m_store->Write();
  for (auto& [rel, b] : m_layers) b->Write();
}

}  // namespace nktest
