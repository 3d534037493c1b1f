// The direct tile path against the object path: every tile of the synthetic city (two sizes,
// both blob forms, compiled and not, images by URI and embedded) and hand-made tiles of the
// merge's edge cases are built both ways and must agree byte for byte (or give the same error);
// the tiles of plain rows must really have taken the direct path; gltf-validator reads a direct
// body without error.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <map>

#include "BodyTestKit.h"
#include "b3dm/B3dmBody.h"
#include "direct/DirectGlb.h"
#include "nkcore/testkit/DefaultTechniques.h"
#include "nkcore/testkit/GltfModelBuilder.h"
#include "nkcore/testkit/ModelDbBuilder.h"
#include "nkcore/testkit/SyntheticCity.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkGeoCoordSys.h"
#include "nkfcu/NkJson.h"

namespace {

using nktest::GltfModelBuilder;
using nktest::Vec3;

// Builds the same tile twice, once with the direct path switched off and once with it on, and
// fails when the two bodies or errors differ. Build makes one such run and BothWaysAgree compares
// a pair, so the tests mostly supply tiles: a generated city, or a Cases database filled from the
// house and sheet builders. A rise in the direct path's counter shows which way a body was made,
// so a tile that quietly falls back is noticed too. The environment object is registered during
// static initialization, before the tests run, and googletest owns and deletes it.
const auto* const kInstall =
    ::testing::AddGlobalTestEnvironment(new bodytest::InstallEnvironment(true));

// Result of one build. A failed build leaves the body empty and puts the description in error, so
// two failures compare as equal only when they describe the same error.
struct Outcome {
  std::vector<uint8_t> body;
  std::string error;
  bool direct = false;
};

// The body versions: glTF 2.0 and glTF 1.0 (KHR_binary_glTF).
constexpr uint32_t kVersions[] = {512, 256};

// images: the texture folder, "" for none (then a kept material step may answer).
Outcome Build(CNkTile* tile, bool direct, bool compiled, bool embed, const std::string& images,
              uint32_t version = 512, bool draco = false) {
  // The switch and the counter lie outside the tile and the call, so the order matters: set the
  // switch, note the counter, build, then read the counter again. Building something else in
  // between would credit that work to this tile.
  nktiles::SetDirectPathEnabled(direct);
  const uint64_t before = nktiles::DirectGlbCount();
  uint32_t len = 0;
  NkErrorHandle err = 0;
  // Build does not release this reference itself. Callers keep their own through CNkRef and go on
  // using the tile after the call, for example for the second half of a comparison.
  tile->AddRef();
  uint8_t* body = nktiles::BuildB3dmTile(tile, 3, version, draco, embed, compiled,
                                         images.empty() ? nullptr : images.c_str(), &len, &err);
  // Switched back on before anything is examined, so a run with the path off leaves nothing behind
  // for the next build.
  nktiles::SetDirectPathEnabled(true);
  Outcome o;
  o.direct = nktiles::DirectGlbCount() > before;
  // The bytes are copied into the vector first because the buffer is handed to nkFreeMem on the
  // next line. A null body skips the copy, and its length is not used.
  if (body != nullptr) o.body.assign(body, body + len);
  nkFreeMem(body);
  o.error = bodytest::Describe(err);
  NkErrorUtils::CloseError(err);
  return o;
}

// Both ways agree; answers whether the direct way built it.
bool BothWaysAgree(CNkTile* tile, bool compiled, bool embed, const std::string& images,
                   uint32_t version = 512, bool draco = false) {
  // The object path runs first and serves as the reference. Its direct flag must stay false,
  // otherwise both bodies would come from the same code and their agreement would prove nothing.
  const Outcome a = Build(tile, false, compiled, embed, images, version, draco);
  const Outcome b = Build(tile, true, compiled, embed, images, version, draco);
  EXPECT_FALSE(a.direct);
  EXPECT_EQ(a.error, b.error);
  EXPECT_EQ(a.body.size(), b.body.size());
  if (a.body != b.body) {
    // Finds the first differing byte. If one body is a prefix of the other, the loop stops at the
    // shorter one's size, which is then the reported position.
    size_t at = 0;
    while (at < a.body.size() && at < b.body.size() && a.body[at] == b.body[at]) ++at;
    // Shows up to 80 bytes on either side of the difference: one at byte 100 prints bytes 20 to
    // 179, one at byte 50 prints 0 to 129. Each end is clamped to the size of its own vector,
    // since the two bodies may differ in length.
    const size_t from = at > 80 ? at - 80 : 0;
    auto text = [&](const std::vector<uint8_t>& v) {
      return std::string(v.begin() + static_cast<std::ptrdiff_t>(std::min(from, v.size())),
                         v.begin() + static_cast<std::ptrdiff_t>(std::min(at + 80, v.size())));
    };
    ADD_FAILURE() << "bodies differ at byte " << at << "\nobject: " << text(a.body)
                  << "\ndirect: " << text(b.body);
  }
  // The checks above do not stop the test, so this answer is returned even after a mismatch and
  // the caller's counts stay complete.
  return b.direct;
}

// Draco on as well: glTF 2.0 bodies are compressed, glTF 1.0 ones take none.
// Whether the direct glTF 2.0 Draco body of the tile really holds compressed primitives.
bool Holds(CNkTile* tile, bool compiled) {
  // Builds the tile once more, with images embedded. The search text includes the opening of the
  // extension's object, because the bare extension name also appears in the document's list of
  // used extensions and would match without a single compressed primitive.
  const Outcome o = Build(tile, true, compiled, true, "", 512, true);
  const std::string text(o.body.begin(), o.body.end());
  return text.find("\"KHR_draco_mesh_compression\":{\"bufferView\"") != std::string::npos;
}

TEST(DirectPath, EveryCityTileAsTheObjectPath) {
  // Direct builds per pair of version and Draco setting. A missing key starts at zero, so adding
  // the bool counts successes.
  std::map<std::pair<uint32_t, bool>, int> direct;
  int glbDirect = 0, total = 0, compressed = 0;
  for (int buildings : {12, 48}) {
    for (int form : {1, 0}) {
      const std::string tag = "city" + std::to_string(buildings) + "_" + std::to_string(form);
      const std::filesystem::path folder = bodytest::Folder(tag);
      nktest::CityOptions o;
      o.buildings = buildings;
      o.blobForm = form;
      // The seed depends on the size alone, so the two blob forms of one size are generated from
      // options that differ only in blobForm.
      o.seed = static_cast<uint64_t>(buildings);
      o.matModeShare = 0.5;
      nktest::SyntheticCity(folder / "city.nkd", o);
      CNkRef<CNkDataset> dataset = bodytest::OpenDataset(tag, folder / "city.nkd");
      ASSERT_TRUE(dataset);
      const std::string images = (folder / "images").string();
      std::filesystem::create_directories(images);
      for (uint32_t setId : {1u, 2u}) {
        CNkRef<CNkSetOfTileset> set = bodytest::OpenSet(dataset.get(), setId);
        ASSERT_TRUE(set);
        for (CNkRef<CNkTile>& tile : bodytest::AllTiles(set.get())) {
          for (uint32_t version : kVersions)
            for (bool draco : {false, true})
              for (bool compiled : {true, false})
                for (bool embed : {false, true}) {
                  // Each tile is compared in 16 settings: two versions, Draco on or off, compiled
                  // or not, embedded or not. That makes 32 builds, so the trace is needed to tell
                  // which setting failed.
                  SCOPED_TRACE(tag + " set " + std::to_string(setId) + " tile " +
                               std::to_string(tile->GetTileId()) + " version " +
                               std::to_string(version) + (draco ? " draco" : "") +
                               (compiled ? " compiled" : "") + (embed ? " embedded" : ""));
                  // Without a texture folder the kept material steps answer.
                  const bool took = BothWaysAgree(tile.get(), compiled, embed,
                                                  compiled && !embed ? images : "", version, draco);
                  direct[{version, draco}] += took;
                  // Only glTF 2.0 bodies built directly with Draco on are searched for compressed
                  // primitives; the other settings have none to find or were not built by the path
                  // under test.
                  if (took && draco && version == 512) compressed += Holds(tile.get(), compiled);
                  glbDirect += took && form == 0;
                  ++total;
                }
        }
      }
    }
  }
  // The building tiles of both cities go the direct way, in both versions, Draco on or off.
  for (uint32_t version : kVersions)
    for (bool draco : {false, true})
      EXPECT_GT((direct[{version, draco}]), 40) << version << " " << draco << " " << total;
  // Form 0 is the glb form. A tile that goes direct in all its settings adds 16 here, so passing
  // 80 takes at least six such tiles. The compressed count gains at most four per tile and form,
  // so passing 40 takes at least eleven.
  EXPECT_GT(glbDirect, 80) << total;
  EXPECT_GT(compressed, 40) << total;
}

// Houses around (lon, 30.25, 0); their ECI centre is the tile's when lon is 120. Texture
// coordinates unless asked otherwise only where the technique reads them ("Wall" is colored).
std::vector<uint8_t> House(const std::string& material, double lon = 120.001, bool normals = true,
                           std::optional<bool> uvs = {}, bool matMode = false,
                           std::optional<Vec3> translation = {}) {
  double c[3];
  // The ECI centre is computed from the same longitude that is stored as the geographic centre, so
  // the two agree and changing lon is enough to move a house.
  CNkGeoCoordinateSystem::LonLat2ECI(lon, 30.25, 0, c[0], c[1], c[2]);
  return GltfModelBuilder()
      .EciCenter({c[0], c[1], c[2]})
      .LbhCenter({lon, 30.25, 0})
      .MatMode(matMode)
      .Box("h", material, {10, 10, 10}, {0, 0, 5}, normals, uvs.value_or(material != "Wall"))
      .Node("n", {"h"}, {}, translation)
      .Blob(1);
}

// The glb form of a house, its JSON chunk's first `from` replaced by `to` (the chunk padded
// again): the irregular texts only this form can hold.
// Or its byte at `at` replaced by `byte`.
std::vector<uint8_t> GlbHouse(const std::string& material, double lon, const std::string& from = "",
                              const std::string& to = "", size_t at = std::string::npos,
                              char byte = 0) {
  // Builds the same box as House but as Blob(0), whose JSON is plain text that can be edited in
  // place. The edits happen after the builder has finished, so they can produce documents the
  // builder would not write.
  double c[3];
  CNkGeoCoordinateSystem::LonLat2ECI(lon, 30.25, 0, c[0], c[1], c[2]);
  const std::vector<uint8_t> glb =
      GltfModelBuilder()
          .EciCenter({c[0], c[1], c[2]})
          .LbhCenter({lon, 30.25, 0})
          .Box("h", material, {10, 10, 10}, {0, 0, 5}, true, material != "Wall")
          .Node("n", {"h"})
          .Blob(0);
  auto le32 = [](const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  };
  // In a glb the 12-byte file header is followed by the JSON chunk's length at byte 12 and its
  // type at byte 16, so the text starts at byte 20 and the binary chunk directly after it.
  const uint32_t jsonLength = le32(glb.data() + 12);
  std::string json(reinterpret_cast<const char*>(glb.data() + 20), jsonLength);
  if (!from.empty()) {
    const size_t found = json.find(from);
    // A search text that is absent fails the test at once. Otherwise the house would stay unedited
    // and its case would pass or fail for the wrong reason.
    EXPECT_NE(found, std::string::npos) << from << " in " << json;
    if (found != std::string::npos) json.replace(found, from.size(), to);
  }
  // With the default position npos the condition is false and nothing is overwritten. An offset
  // beyond the end of the JSON likewise leaves the text as it was.
  if (at < json.size()) json[at] = byte;
  while (json.size() % 4) json.push_back(' ');
  const size_t binAt = 20 + size_t{jsonLength};
  // The binary chunk is carried over unchanged behind the resized text. If a 1000-byte JSON chunk
  // grows by 2 bytes, padding makes it 1004 and the whole file 4 bytes longer.
  std::vector<uint8_t> out(20 + json.size() + (glb.size() - binAt));
  std::memcpy(out.data(), glb.data(), 20);
  std::memcpy(out.data() + 20, json.data(), json.size());
  std::memcpy(out.data() + 20 + json.size(), glb.data() + binAt, glb.size() - binAt);
  auto put32 = [&](size_t field, size_t v) {
    const auto u = static_cast<uint32_t>(v);
    std::memcpy(out.data() + field, &u, 4);
  };
  // The first 20 bytes were copied with the old sizes, so the total length at byte 8 and the JSON
  // chunk length at byte 12 must be rewritten to match the new layout.
  put32(8, out.size());
  put32(12, json.size());
  return out;
}

// A packed house whose second view is moved onto the first one's bytes.
std::vector<uint8_t> AliasedPackedHouse() {
  // Patches the packed bytes directly. The section count is read at byte 56 and the directory
  // starts at byte 64 with 12 bytes per entry, so entry 1 lies at byte 76. An entry holds a
  // four-character tag and then the section's offset.
  std::vector<uint8_t> b = House("Wall", 120.002);
  uint32_t sections = 0;
  std::memcpy(&sections, b.data() + 56, 4);
  for (uint32_t i = 0; i < sections; ++i) {
    const size_t entry = 64 + 12 * size_t{i};
    if (std::memcmp(b.data() + entry, "VIEW", 4) != 0) continue;
    uint32_t views = 0;
    std::memcpy(&views, b.data() + entry + 4, 4);
    // View records are 16 bytes apart with the start position 4 bytes in, so this copies the first
    // record's start into the second. The house must have at least two views.
    std::memcpy(b.data() + views + 16 + 4, b.data() + views + 4, 4);
  }
  return b;
}

// A grid of n x n quads in one primitive: 4 n^2 vertices.
std::vector<uint8_t> Sheet(const std::string& material, int n) {
  // Each quad brings its own four corners and shares none with its neighbours, which is what makes
  // the vertex count easy to predict: n = 60 gives 14400 vertices and 21600 indices.
  double c[3];
  CNkGeoCoordinateSystem::LonLat2ECI(120.002, 30.25, 0, c[0], c[1], c[2]);
  std::vector<Vec3> pos;
  std::vector<uint32_t> idx;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const auto base = static_cast<uint32_t>(pos.size());
      const double x = i, y = j;
      pos.push_back({x, y, 0});
      pos.push_back({x + 1, y, 0});
      pos.push_back({x + 1, y + 1, 0});
      pos.push_back({x, y + 1, 0});
      // Two triangles per quad, 0-1-2 and 0-2-3, offset by the number of vertices present before
      // this quad was added.
      for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(base + k);
    }
  return GltfModelBuilder()
      .EciCenter({c[0], c[1], c[2]})
      .Triangles("s", material, pos, idx)
      .Node("n", {"s"})
      .Blob(1);
}

// One mesh of four boxes in which "roof" comes first and again last, with two other materials
// between. Parts of one material are thus not adjacent within the row, and the "bare" box has
// neither normals nor texture coordinates.
std::vector<uint8_t> ThreeMaterials() {
  double c[3];
  CNkGeoCoordinateSystem::LonLat2ECI(120.003, 30.25, 0, c[0], c[1], c[2]);
  return GltfModelBuilder()
      .EciCenter({c[0], c[1], c[2]})
      .Box("m", "roof", {4, 4, 1}, {0, 0, 10})
      .Box("m", "Wall", {4, 4, 10}, {0, 0, 5}, true, false)
      .Box("m", "bare", {1, 1, 1}, {0, 0, 12}, false, false)
      .Box("m", "roof", {2, 2, 1}, {0, 0, 11})
      .Node("n", {"m"})
      .Blob(1);
}

// Class 1, tiles 1..n as listed below, all at (120.0, 30.25, 0).
struct Cases {
  // The constructor fills a database through the builder, writes it, and only then opens it, so
  // every tile must be added before Write. Tile ids count up from 1 in the order of the calls and
  // are the keys of both maps; inserting a case shifts the ids after it, and one test opens tile 1
  // by number.
  std::filesystem::path file;
  CNkRef<CNkDataset> dataset;
  CNkRef<CNkSetOfTileset> set;
  std::string images;
  std::map<int, std::string> names;
  std::map<int, bool> plain;  // whether the tile should go the direct way
  // source: the data source, one per test (a name is registered once per process).
  // mutations: tiles of one glb-form house each, a byte of its JSON chunk replaced, instead.
  explicit Cases(const std::string& source, bool mutations = false) {
    const std::filesystem::path folder = bodytest::Folder(source);
    file = folder / "cases.nkd";
    images = (folder / "images").string();
    std::filesystem::create_directories(images);
    nktest::ModelDbBuilder b(file);
    bodytest::AddBaseMaterials(b);
    b.Texture({"brick", "brick.png", bodytest::TinyPng(), std::nullopt});
    b.Class(1, "BUILDING", "building", 1u);
    // Object ids run on across tiles instead of restarting in each. Odd ones get an owner and even
    // ones an empty string, so a tile of several rows mixes both.
    int id = 0, tileId = 0;
    auto tile = [&](const std::string& name, bool isPlain,
                    const std::vector<std::vector<uint8_t>>& models) {
      ++tileId;
      nktest::TileSpec t;
      t.id = tileId;
      t.geoClass = 1;
      t.bv = R"({"region":[2.0943,0.5279,2.0945,0.5281,0,100]})";
      t.centerLbh = {120.0, 30.25, 0};
      b.Tile(1, t);
      names[tileId] = name;
      plain[tileId] = isPlain;
      for (const auto& m : models) {
        ++id;
        b.Object(1, {.id = id,
                     .name = "B" + std::to_string(id),
                     .owner = id % 2 ? "ROAD.R" + std::to_string(id) : "",
                     .tile = tileId,
                     .model = m});
      }
    };
    if (mutations) {
      // The explicit length 16 keeps the final zero byte, which would otherwise end the string
      // early. The list mixes JSON punctuation, number characters, bytes that are not valid UTF-8
      // on their own, and control characters.
      const std::string bytes("\"\\,:}]0-e. x\x80\xff\t\0", 16);
      // Gives 320 tiles, for offsets 0 to 1595. Since 5 and 16 have no common factor, all 16 bytes
      // come up within every 80 offsets; offset 5, for instance, receives "]". The plain flag
      // passed here is not read by the mutation test.
      for (size_t at = 0; at < 1600; at += 5)
        tile("mutation at " + std::to_string(at), false,
             {GlbHouse("roof", 120.001, "", "", at, bytes[at % bytes.size()])});
      b.Write();
      dataset = bodytest::OpenDataset(source, file);
      set = bodytest::OpenSet(dataset.get(), 1);
      return;
    }
    tile("alike houses", true,
         {House("Wall"), House("Wall", 120.002), House("roof", 120.003), House("Wall", 120.0005),
          House("roof", 120.0007)});
    tile("not alike: normals, uvs", true,
         {House("roof"), House("roof", 120.001, false), House("roof", 120.002, true, false),
          House("roof", 120.003), House("roof", 120.004, false)});
    // Four sheets hold 57600 vertices and the fifth brings the sum to 72000, past 65535, so the
    // rows cannot all share one range of 16-bit indices. The house at the end comes after that
    // limit has been crossed.
    tile("the 65535-vertex budget", true,
         {Sheet("Wall", 60), Sheet("Wall", 60), Sheet("Wall", 60), Sheet("Wall", 60),
          Sheet("Wall", 60), House("Wall")});
    tile("several materials per row", true, {ThreeMaterials(), House("roof"), ThreeMaterials()});
    // Equal translations appear next to each other and again later, under the same and another
    // material. The last one differs from the first by only 0.00001 in z, so a path that treated
    // the two as equal could place that house differently from the other path.
    tile("equal and unequal root transforms", true,
         {House("Wall", 120.001, true, {}, false, Vec3{1, 2, 3}),
          House("Wall", 120.002, true, {}, false, Vec3{1, 2, 3}),
          House("Wall", 120.003, true, {}, false, Vec3{5, 2, 3}),
          House("roof", 120.004, true, true, false, Vec3{5, 2, 3}), House("Wall", 120.005),
          House("Wall", 120.006, true, {}, false, Vec3{1, 2, 3.00001})});
    tile("rows without material", true,
         {House(""), House("Wall"), House(""), House("Wall"), House("")});
    tile("matrix-mode rows and a row at the tile centre", true,
         {House("Wall", 120.001, true, {}, true), House("Wall", 120.0),
          House("roof", 120.002, true, true, true), House("Wall", 120.003)});
    tile("an empty tile", false, {});
    tile("a missing material", false, {House("Wall"), House("nosuch")});
    tile("a first-row missing material", false, {House("nosuch"), House("Wall")});
    tile("attributes the technique does not read", false, {House("Wall"), House("bare")});
    tile("material names alike but for case", false, {House("Wall"), House("WALL")});
    // This blob is eight bytes long and ends well before byte 56, where a packed house has its
    // section count.
    tile("a broken blob", false,
         {House("Wall"), std::vector<uint8_t>{'N', 'K', 'G', 'M', 1, 0, 0, 0}});
    tile("glb-form rows beside packed ones", true,
         {GlbHouse("Wall", 120.001), GlbHouse("roof", 120.002), House("Wall", 120.003),
          GlbHouse("", 120.004)});
    // Odd spellings that must still go direct: a stride of 12, which is the natural size of three
    // floats; a byte order mark and whitespace; nested extras with escapes and a lone surrogate; a
    // negative zero; 1.20005E+2 for 120.005; and a second scene chosen by index, where taking the
    // first would lose the house. The non-ASCII bytes sit in an ordinary literal between raw ones
    // because raw strings do not interpret \x escapes.
    tile("glb-form texts read alike", true,
         {GlbHouse("Wall", 120.001, "\"target\":34962}", "\"byteStride\":12,\"target\":34962}"),
          GlbHouse("roof", 120.002, "{\"asset\"", "\xEF\xBB\xBF \n{\t\"asset\""),
          GlbHouse("Wall", 120.003, "\"mode\":4}",
                   R"("mode" : 4 , "extras":{"k":[1,{"\u00e9":"\ud800x\u4e2d)"
                   "\xC3\xA9\xE4\xB8\xAD"
                   R"("}, -0.5e-3, true, null]}})"),
          GlbHouse("roof", 120.004, "30.25,0]", "30.25,-0]"),
          GlbHouse("Wall", 120.005, "[120.005,", "[1.20005E+2,"),
          GlbHouse("roof", 120.006, R"("scene":0,"scenes":[{"nodes":[0]}])",
                   R"("scene":1,"scenes":[{"nodes":[]},{"nodes":[0]}])")});
    tile("a glb-form row of unnamed accessors", false,
         {House("Wall"), GlbHouse("Wall", 120.002, "{\"name\":\"h_0_POSITION\",", "{")});
    tile("a glb-form row of an escaped material name", false,
         {House("Wall"),
          GlbHouse("Wall", 120.002, "{\"name\":\"Wall\"}", R"({"name":"W\u0061ll"})")});
    tile("a glb-form row of two accessors of one name", false,
         {House("Wall"), GlbHouse("Wall", 120.002, R"("name":"h_0_NORMAL","bufferView")",
                                  R"("name":"h_0_POSITION","bufferView")")});
    tile("a glb-form row of two views of one name", false,
         {House("Wall"), GlbHouse("Wall", 120.002, R"("name":"h_0_NORMAL","buffer":)",
                                  R"("name":"h_0_POSITION","buffer":)")});
    // The first value is the builder's 4, triangles, and the repeated one is 1, lines, so the
    // result depends on which of the two a reader keeps.
    tile("a glb-form row of a repeated member", false,
         {House("Wall"), GlbHouse("Wall", 120.002, "\"mode\":4", "\"mode\":4,\"mode\":1")});
    tile("a glb-form row of a JSON syntax error", false,
         {House("Wall"), GlbHouse("Wall", 120.002, "\"buffers\":[", "\"buffers\":[,")});
    // C0 AF is an overlong two-byte encoding of "/", which UTF-8 forbids.
    tile("a glb-form row of bad UTF-8", false,
         {House("Wall"), GlbHouse("Wall", 120.002, "nktest::", "\xC0\xAF")});
    // 288 bytes are 24 vertices of three 4-byte floats. At 280 the last vertex would reach 8 bytes
    // past the end of the view.
    tile("a glb-form row of a view shorter than its accessor", false,
         {House("Wall"), GlbHouse("Wall", 120.002, "\"byteLength\":288", "\"byteLength\":280")});
    // The index of the chosen scene stays 0, and that scene now lists node 0 twice.
    tile("a glb-form row of two scenes, the first chosen", false,
         {House("Wall"), GlbHouse("Wall", 120.002, R"("scenes":[{"nodes":[0]}])",
                                  R"("scenes":[{"nodes":[0,0]},{"nodes":[0]}])")});
    tile("a packed row of views over the same bytes", false, {House("Wall"), AliasedPackedHouse()});
    tile("a glb-form row with attributes the technique does not read", false,
         {House("Wall"),
          GltfModelBuilder().Box("h", "Wall", {1, 1, 1}, {0, 0, 0}).Node("n", {"h"}).Blob(0)});
    tile("a row of two nodes", false,
         {House("Wall"), GltfModelBuilder()
                             .Box("h", "Wall", {1, 1, 1}, {0, 0, 0})
                             .Node("n", {"h"})
                             .Node("k", {"h"})
                             .Blob(1)});
    tile("a row without a model", false, {House("Wall"), {}});
    b.Write();
    dataset = bodytest::OpenDataset(source, file);
    set = bodytest::OpenSet(dataset.get(), 1);
  }
};

TEST(DirectPath, EdgeCasesAsTheObjectPath) {
  Cases cases("cases_edges");
  ASSERT_TRUE(cases.set);
  for (const auto& [tileId, name] : cases.names) {
    SCOPED_TRACE(name);
    CNkRef<CNkTile> tile = bodytest::OpenTile(cases.set.get(), static_cast<uint32_t>(tileId));
    ASSERT_TRUE(tile);
    for (uint32_t version : kVersions)
      for (bool draco : {false, true})
        for (bool embed : {false, true}) {
          SCOPED_TRACE(std::to_string(version) + (draco ? " draco" : ""));
          // Compiled is fixed to true here, which leaves eight settings per tile.
          const bool took =
              BothWaysAgree(tile.get(), true, embed, embed ? "" : cases.images, version, draco);
          // Agreement alone would also hold if each tile fell back to the object path, so the way
          // taken is checked against the flag given with the case, and it must be the same in
          // every setting.
          EXPECT_EQ(took, cases.plain[tileId]);
        }
  }
}

// Glb-form texts a byte away from a plain one: whichever way each goes, both agree.
TEST(DirectPath, MutatedGlbTextsAsTheObjectPath) {
  Cases cases("cases_mutations", true);
  ASSERT_TRUE(cases.set);
  int direct = 0;
  for (const auto& [tileId, name] : cases.names) {
    SCOPED_TRACE(name);
    CNkRef<CNkTile> tile = bodytest::OpenTile(cases.set.get(), static_cast<uint32_t>(tileId));
    ASSERT_TRUE(tile);
    direct += BothWaysAgree(tile.get(), true, true, "");
  }
  // Bytes in names and numbers keep most texts plain; the rest go the object path.
  EXPECT_GT(direct, 0);
  // Both bounds are needed: zero would mean the mutations never reached the direct path's reading
  // of the text, and all 320 that none was turned away.
  EXPECT_LT(direct, static_cast<int>(cases.names.size()));
}

// The material step kept with the connection answers only at the data version it was read at:
// a material changed by another connection shows in the next body.
TEST(DirectPath, KeptMaterialsFollowAnotherConnectionsChange) {
  Cases cases("cases_kept");
  CNkRef<CNkTile> tile = bodytest::OpenTile(cases.set.get(), 1);
  ASSERT_TRUE(tile);
  // The empty folder name reaches the builder as a null pointer, the condition under which a kept
  // material step may answer. Passing a folder here would bypass what this test is about.
  const Outcome first = Build(tile.get(), true, true, false, "");
  const Outcome again = Build(tile.get(), true, true, false, "");  // from the kept step
  ASSERT_TRUE(first.direct && again.direct);
  EXPECT_EQ(first.body, again.body);
  sqlite3* db = nullptr;
  // A second SQLite connection makes the change, so the connection that serves the tile has to
  // notice it from the database file.
  ASSERT_EQ(sqlite3_open(cases.file.c_str(), &db), SQLITE_OK);
  const std::string def2 = nktest::ColoredMaterial(0.1, 0.2, 0.3).def2;
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE S1_MATERIAL SET DEF2 = ?1 WHERE NAME = 'Wall'", -1, &st,
                               nullptr),
            SQLITE_OK);
  sqlite3_bind_text(st, 1, def2.c_str(), -1, SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
  sqlite3_finalize(st);
  // Exactly one row must have changed. If the name matched nothing, the comparison of bodies below
  // would fail for a reason unrelated to the kept materials.
  EXPECT_EQ(sqlite3_changes(db), 1);
  sqlite3_close(db);
  const Outcome changed = Build(tile.get(), true, true, false, "");
  EXPECT_TRUE(changed.direct);
  EXPECT_NE(changed.body, first.body);
  // A different body is not enough: it must also equal what the object path builds from the
  // changed material.
  EXPECT_TRUE(BothWaysAgree(tile.get(), true, false, ""));
}

// Writes each plain tile twice, as "1.b3dm" with images by URI and "1e.b3dm" with images embedded,
// then has a Node script check the folder and report in JSON.
TEST(DirectPath, ValidatorReadsADirectBody) {
  Cases cases("cases_validator");
  const std::filesystem::path out = bodytest::Folder("direct_bodies");
  std::filesystem::create_directories(out / "tiles");
  std::filesystem::create_directories(out / "images");
  int written = 0;
  for (const auto& [tileId, name] : cases.names) {
    if (!cases.plain[tileId]) continue;
    CNkRef<CNkTile> tile = bodytest::OpenTile(cases.set.get(), static_cast<uint32_t>(tileId));
    for (bool embed : {false, true}) {
      // Images by URI are written beside the bodies, where the validator looks for them.
      const Outcome o = Build(tile.get(), true, true, embed, (out / "images").string());
      ASSERT_TRUE(o.direct) << name;
      ASSERT_FALSE(o.body.empty()) << o.error;
      bodytest::WriteFile(out / "tiles" / (std::to_string(tileId) + (embed ? "e" : "") + ".b3dm"),
                          o.body.data(), o.body.size());
      ++written;
    }
  }
  const std::string report = bodytest::RunNode(
      bodytest::ReadFileText(std::filesystem::path(NK_TILES_TEST_DATA) / "check_bodies.js"),
      {out.string()});
  bodytest::Json entries;
  std::string err;
  ASSERT_TRUE(NkParseJson(report, entries, err)) << report.substr(0, 2000);
  // One entry per written body is required, so a body the script skipped cannot pass unnoticed.
  ASSERT_EQ(entries.size(), static_cast<size_t>(written));
  const std::set<std::string> accepted = {"UNSUPPORTED_EXTENSION", "UNDECLARED_EXTENSION",
                                          "UNEXPECTED_PROPERTY", "UNUSED_EXTENSION",
                                          "INVALID_EXTENSION_NAME_FORMAT"};
  for (const auto& e : entries) {
    SCOPED_TRACE(e["file"].get<std::string>());
    EXPECT_FALSE(e.contains("error")) << e.dump();
    // A glb's file header and first chunk header take 12 + 8 = 20 bytes, so a larger size means
    // there is content behind them. A missing field counts as 0 and fails.
    EXPECT_GT(e.value("glbBytes", 0), 20);
    for (const auto& issue : e.value("issues", bodytest::Json::array())) {
      // Severity 1 is the validator's warning level. Errors (0) fail, and so do informational
      // messages and hints (2 and 3); even a warning must carry one of the accepted codes.
      EXPECT_EQ(issue["severity"], 1) << issue.dump();
      EXPECT_TRUE(accepted.count(issue["code"].get<std::string>())) << issue.dump();
    }
  }
}

}  // namespace
