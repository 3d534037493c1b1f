// The shared pieces of the tile-body tests.
#include "BodyTestKit.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "NorkaDracoApi.h"
#include "nkcore/testkit/DefaultTechniques.h"
#include "nkcore/testkit/ModelDbBuilder.h"
#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestInstall.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkos/NkOsModule.h"

namespace bodytest {

// Sets up what the tile-body tests run on: an install root, an emptied folder per test, small
// model databases and the objects opened from them. The pieces chain: MakeSmallDb writes a file,
// OpenDataset registers and opens it, OpenSet takes the dataset, and OpenTile or AllTiles take the
// set. Opened objects come back as CNkRef, which is empty when a step finds nothing, so a caller
// checks it before going on. RunNode and the file helpers let a test hand finished bytes to a
// script and read the output.
void InitInstall(bool withDraco) {
  const std::filesystem::path root = nktest::TestInstall::Init().Root();
  const std::filesystem::path link = root / kNorkaDracoModuleName;
  // create_symlink throws when the path already exists, so a repeated call has to stop here.
  if (!withDraco || std::filesystem::exists(link)) return;
  // The module is built into the build's install folder, beside libNorkaCore.so.
  const std::string bin = nkos::ModuleFolderOf(reinterpret_cast<const void*>(&nkGetInstallPath));
  // Folder and name are joined without a separator, so ModuleFolderOf has to return the folder
  // with its trailing slash.
  std::filesystem::create_symlink(bin + kNorkaDracoModuleName, link);
}

std::filesystem::path InstallRoot() {
  return nktest::TestInstall::Init().Root();
}

// The path is <root>/t/<suite>_<test>/<name>, or "x" for the test part when no test is running.
// The folder is emptied on each call, so asking twice for the same name within one test deletes
// what the first call's user wrote there.
std::filesystem::path Folder(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test = info ? std::string(info->test_suite_name()) + "_" + info->name() : "x";
  // Parameterized tests have slashes in their names, which would otherwise nest folders: suite
  // "All/Body" with test "Works/0" becomes "All_Body_Works_0".
  for (auto& c : test)
    if (c == '/') c = '_';
  std::filesystem::path p = InstallRoot() / "t" / test / name;
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

// One registry builder serves the whole process and is never deleted; each call adds its source to
// it and applies it again. A failed connection is recorded as a test failure but does not stop the
// test: the caller gets an empty reference.
CNkRef<CNkDataset> OpenDataset(const std::string& name, const std::filesystem::path& file) {
  static nktest::RegistryBuilder* registry = new nktest::RegistryBuilder();
  registry->DataSource(name, file);
  registry->Apply();
  NkErrorHandle err = 0;
  CNkThreadDBDataSource* conn =
      CConnectionPool::CreateInstance(true)->GetConnection(name.c_str(), &err);
  // Describe needs a live handle, so the message is made before CloseError.
  EXPECT_NE(conn, nullptr) << Describe(err);
  NkErrorUtils::CloseError(err);
  if (conn == nullptr) return CNkRef<CNkDataset>();
  // The thread connection is only the way to the data source: ds is taken from it before the
  // release, and the dataset is then opened through ds.
  CNkRef<CNkDBDataSource> ds(conn->DS());
  conn->Release();
  return CNkRef<CNkDataset>(ds->OpenDataset());
}

CNkRef<CNkSetOfTileset> OpenSet(CNkDataset* dataset, uint32_t setId) {
  return CNkRef<CNkSetOfTileset>(dataset->OpenSetOfTilesetById(setId));
}

CNkRef<CNkTile> OpenTile(CNkSetOfTileset* set, uint32_t tileId) {
  CNkRef<CNkTilesetTable> table(set->TilesetTable());
  return CNkRef<CNkTile>(table ? table->GetRow(tileId) : nullptr);
}

// Gives an empty vector when the set has no table or the query gives no cursor.
std::vector<CNkRef<CNkTile>> AllTiles(CNkSetOfTileset* set) {
  std::vector<CNkRef<CNkTile>> out;
  CNkRef<CNkTilesetTable> table(set->TilesetTable());
  if (!table) return out;
  CNkRef<CNkCursor> rows(table->QueryRows(nullptr, true));
  // The condition only guards against a null cursor; the loop ends at the break, when NextRow has
  // no more rows.
  while (rows) {
    CNkRow* r = rows->NextRow();
    if (r == nullptr) break;
    // Each row arrives with a reference to give up: a tile passes it to the CNkRef in out, and a
    // row of another type is released by hand.
    if (CNkTile* t = nk_cast<CNkTile>(r))
      out.emplace_back(t);
    else
      r->Release();
  }
  return out;
}

// Reads the handle without closing it, so that stays with the caller. Code 7 with text "no tile"
// gives "7 no tile".
std::string Describe(NkErrorHandle h) {
  if (h == 0) return "(none)";
  CNkObject* o = NkFromHandle(h);
  if (o == nullptr) return "(dead handle)";
  return std::to_string(o->GetErrorCode()) + " " + CNkString(o->GetErrorMsg()).ToUtf8();
}

std::string NpmDir() {
  const char* dir = std::getenv("NK_NPM_DIR");
  return dir ? dir : "";
}

// The script sees the npm folder as process.argv[2] and args from process.argv[3] on. Its exit
// status is dropped and stderr is mixed into the output, so a script has to print its verdict. An
// empty answer can also mean that NK_NPM_DIR is unset or that the shell did not start.
std::string RunNode(const std::string& script, const std::vector<std::string>& args) {
  if (NpmDir().empty()) return "";
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "body_check.js";
  // The temporary stream closes at the end of this statement, so the script is on disk before node
  // reads it.
  std::ofstream(file) << script;
  std::string cmd = "node '" + file.string() + "' '" + NpmDir() + "'";
  for (const std::string& a : args) cmd += " '" + a + "'";
  cmd += " 2>&1";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A file that cannot be opened gives an empty vector, just like an empty file.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string ReadFileText(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<uint8_t> TinyPng() {
  static const uint8_t kPng[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
      0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
      0x00, 0x90, 0x77, 0x53, 0xDE, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x08,
      0xD7, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18, 0xDD, 0x8D,
      0xB0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  return std::vector<uint8_t>(std::begin(kPng), std::end(kPng));
}

// The material "roof" names the texture "brick", which is not added here; the caller supplies it,
// as MakeSmallDb does.
void AddBaseMaterials(nktest::ModelDbBuilder& b) {
  b.CoordSys(1, "WGS84 GK", 6378137, 298.257223563, 120, 5000000, 0, 1);
  b.DefaultTechniques();
  // This technique declares a position and nothing else, so "bare" is a material without normals,
  // texture coordinates or uniforms.
  b.Technique(
      {"nk_bare",
       R"({"attributes":{"a_position":"position"},"parameters":{"position":)"
       R"({"semantic":"POSITION","type":35665}},"program":"","uniforms":{}})",
       R"({"program":0,"attributes":{"a_position":{"semantic":"POSITION"}},"uniforms":{}})",
       R"({"attributes":["a_position"],"fragmentShader":"","vertexShader":"","d3dfs":"","d3dvs":""})",
       "attribute vec3 a_position; void main(void) { gl_Position = vec4(a_position, 1.0); }",
       "precision highp float; void main(void) { gl_FragColor = vec4(1.0); }", "", ""});
  b.Set(1, "CITY", "city");
  const auto colored = nktest::ColoredMaterial(0.8, 0.7, 0.6);
  const auto textured = nktest::TexturedMaterial("brick");
  b.Material(1, {"Wall", "nk_colored", colored.def, colored.def2, {}});
  b.Material(1, {"roof", "nk_textured", textured.def, textured.def2, {"brick"}});
  b.Material(1, {"bare",
                 "nk_bare",
                 R"({"technique":"nk_bare","values":{}})",
                 R"({"extensions":{"KHR_techniques_webgl":{"technique":"nk_bare","values":{}}}})",
                 {}});
}

// Every model becomes an object of its own in tile 1 of class 1, numbered from 1 in the order
// given: two models become object 1 "B1" and object 2 "B2". Tests that look objects up by id or
// name depend on that order.
SmallDb MakeSmallDb(const std::string& name, const std::vector<std::vector<uint8_t>>& tileModels) {
  SmallDb db{Folder(name) / (name + ".nkd")};
  nktest::ModelDbBuilder b(db.file);
  AddBaseMaterials(b);
  const auto colored = nktest::ColoredMaterial(0.8, 0.7, 0.6);
  const auto textured = nktest::TexturedMaterial("brick");
  // "ghost" and "lost" refer to a technique and a texture that this function does not add, while
  // "pair" is the one material with two textures.
  b.Material(1, {"ghost", "nk_missing", colored.def, colored.def2, {}});
  b.Material(1, {"lost", "nk_textured", textured.def, textured.def2, {"nosuch"}});
  b.Material(1, {"pair", "nk_textured", textured.def, textured.def2, {"brick2", "glass"}});
  b.Material(1, {"ktx", "nk_textured", textured.def, textured.def2, {"tiled"}});
  b.Texture({"brick", "brick.png", TinyPng(), std::nullopt});
  b.Texture({"brick2", "brick2.jpg", TinyPng(), std::nullopt});
  nktest::TextureSpec glass{"glass", "glass", TinyPng(), std::nullopt};
  glass.mag = 9728;
  b.Texture(glass);
  b.Texture({"tiled", "tiled.png", TinyPng(), std::vector<uint8_t>{0xAB, 'K', 'T', 'X'}});
  b.Class(1, "BUILDING", "building", 1u);
  nktest::TileSpec tile;
  tile.id = 1;
  tile.geoClass = 1;
  // A region is west, south, east and north in radians, then the lowest and highest height. 120
  // degrees is about 2.0944 and 30.25 degrees about 0.5280, so the box surrounds centerLbh, which
  // is in degrees; move both together.
  tile.bv = R"({"region":[2.0943,0.5279,2.0945,0.5281,0,100]})";
  tile.centerLbh = {120.0, 30.25, 0};
  b.Tile(1, tile);
  int id = 0;
  for (const auto& model : tileModels) {
    ++id;
    b.Object(1, {.id = id, .name = "B" + std::to_string(id), .tile = 1, .model = model});
  }
  b.Write();
  return db;
}

}  // namespace bodytest
