// What the tests of the tile bodies share: the install folder (with libNorkaDraco.so linked in,
// unless a binary asks for it to be missing), fixture databases opened through the pool, and the
// outside tools run from the npm folder (gltf-validator, 3d-tiles-tools, draco3d).
#pragma once
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "body_context/TileBuildContext.h"
#include "nkcore/nkcore.h"
#include "nkcore/testkit/ModelDbBuilder.h"
#include "nkfcu/NkRef.h"

namespace bodytest {

using Json = nlohmann::ordered_json;

// Makes the install folder before the first core call; withDraco links the module into it.
void InitInstall(bool withDraco);
// Registered once per test binary (nkGetInstallPath reads NORKA_HOME once).
class InstallEnvironment : public ::testing::Environment {
 public:
  explicit InstallEnvironment(bool withDraco) : m_draco(withDraco) {}
  void SetUp() override { InitInstall(m_draco); }

 private:
  bool m_draco;
};
std::filesystem::path InstallRoot();
// A fresh folder for the running test.
std::filesystem::path Folder(const std::string& name);

// Registers file as data source `name` and opens its dataset through the pool.
CNkRef<CNkDataset> OpenDataset(const std::string& name, const std::filesystem::path& file);
CNkRef<CNkSetOfTileset> OpenSet(CNkDataset* dataset, uint32_t setId);
CNkRef<CNkTile> OpenTile(CNkSetOfTileset* set, uint32_t tileId);
// Every tile of the set, in id order.
std::vector<CNkRef<CNkTile>> AllTiles(CNkSetOfTileset* set);

// Code and text of an error handle ("16 Tile …"), "(none)" for 0.
std::string Describe(NkErrorHandle h);

// Runs node on script with args, from the npm folder (NK_NPM_DIR); answers stdout. An empty
// answer means node or the folder is missing.
std::string RunNode(const std::string& script, const std::vector<std::string>& args);
std::string NpmDir();

// Writes bytes to path.
void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size);
std::vector<uint8_t> ReadFile(const std::filesystem::path& path);
std::string ReadFileText(const std::filesystem::path& path);

// A 1 x 1 PNG image.
std::vector<uint8_t> TinyPng();

// Coordinate system 1 (WGS84, 120, 5000000), the default techniques and "nk_bare", set 1 with
// materials "Wall", "roof" and "bare" as MakeSmallDb describes them.
void AddBaseMaterials(nktest::ModelDbBuilder& b);

// A small database: coordinate system 1 (WGS84, 120, 5000000), the default techniques, set 1
// with materials "Wall" (nk_colored), "roof" (nk_textured, texture "brick", image "brick.png"),
// "bare" (technique "nk_bare": POSITION only, no batch id), class 1 "BUILDING" and tile 1 (class
// 1) at centre (120.0, 30.25, 0). For the failure paths: "ghost" (technique "nk_missing"),
// "lost" (texture "nosuch"); for sampler sharing: "pair" (textures "brick2", same sampler
// numbers as brick, and "glass", another mag filter); "ktx" (texture "tiled" with a KTX2 image).
struct SmallDb {
  std::filesystem::path file;
};
// tileModels: the model blobs of tile 1's rows (ids and names "B" + id from 1), none by default.
SmallDb MakeSmallDb(const std::string& name,
                    const std::vector<std::vector<uint8_t>>& tileModels = {});

}  // namespace bodytest
