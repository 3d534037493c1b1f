// Tile bodies of the synthetic city in every variant, checked byte for byte where the format is
// fixed (b3dm and i3dm headers, feature and batch tables) and by outside tools (3d-tiles-tools
// reads every body and hands out its glb, gltf-validator finds no error in any glTF 2.0 glb,
// draco3d decodes every Draco primitive to the counts of the uncompressed body); and the answers
// to bad input.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "BodyTestKit.h"
#include "b3dm/B3dmBody.h"
#include "glb/GlbLayout.h"
#include "i3dm/I3dmBody.h"
#include "nkcore/testkit/ModelDbBuilder.h"
#include "nkcore/testkit/SyntheticCity.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkJson.h"

namespace {

using bodytest::Json;

// The pointer is never read. Its initializer registers the environment during static
// initialization, before RUN_ALL_TESTS can start, and googletest then owns and deletes the object,
// so nothing here may free it.
const auto* const kInstall =
    ::testing::AddGlobalTestEnvironment(new bodytest::InstallEnvironment(true));

// Copies the four bytes instead of casting the pointer, since an offset into a body need not be
// aligned. The caller must have checked that at + 4 lies within the vector.
uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Strips the trailing spaces that pad a JSON table to its alignment before parsing. A parse
// failure is recorded without ending the test, because ASSERT cannot be used in a function that
// returns a value.
Json ParseJson(const std::vector<uint8_t>& b, size_t at, size_t n) {
  std::string text(reinterpret_cast<const char*>(b.data() + at), n);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  Json j;
  std::string err;
  EXPECT_TRUE(NkParseJson(text, j, err)) << err << ": " << text;
  return j;
}

// One set of build arguments. The letter also names the output file and later selects the Draco
// checks.
struct Variant {
  const char* letter;
  uint32_t version;
  bool draco, compiled, embed;
  int level;
};
// "n" and "r" differ only in draco, and so do "j" and "k"; the primitive comparison at the end of
// the test depends on these pairs. Level 2 is the one entry below 3, the case where a b3dm has an
// empty feature table.
const Variant kVariants[] = {
    {"n", 512, false, true, false, 3}, {"j", 512, false, false, true, 3},
    {"r", 512, true, true, false, 3},  {"k", 512, true, false, true, 3},
    {"", 256, false, true, false, 2},  {"m", 256, false, false, true, 4},
};

// What a tile's rows say the batch table must hold.
struct Expected {
  // Parallel lists with one entry per row, in cursor order. The b3dm batch table must match them
  // in order as well as in content.
  std::vector<std::string> ids, names, owners;
};
// A null cursor skips the loop and gives empty lists, which the test takes as a tile that must
// yield no body.
Expected RowsOf(CNkTile* tile) {
  Expected e;
  CNkRef<CNkCursor> rows(tile->GetRows(true));
  while (rows) {
    CNkRef<CNkRow> r(rows->NextRow());
    if (!r) break;
    auto* row = nk_cast<CNkGeoRow>(r.get());
    NkWChar a[64] = {}, b[64] = {};
    row->GetOwner(a, b);
    // Class 12 and object 250 give "12_250".
    e.ids.push_back(std::to_string(tile->GetGeoClassId()) + "_" + std::to_string(row->GetObjId()));
    e.names.push_back(CNkString(row->GetName()).ToUtf8());
    // An owner needs both parts. Otherwise an empty string is pushed, so that the three lists stay
    // the same length.
    e.owners.push_back(a[0] && b[0] ? CNkString(a).ToUtf8() + "_" + CNkString(b).ToUtf8() : "");
  }
  return e;
}

class CityBodies : public ::testing::Test {
 protected:
  // Runs once before the tests of the suite, so s_folder is set and city.nkd is written by the
  // time a test opens it.
  static void SetUpTestSuite() {
    s_folder = new std::filesystem::path(bodytest::Folder("city"));
    nktest::CityOptions o;
    o.buildings = 16;
    o.pois = false;
    nktest::SyntheticCity(*s_folder / "city.nkd", o);
  }
  static std::filesystem::path* s_folder;
};
std::filesystem::path* CityBodies::s_folder = nullptr;

// Deliberate choices of the format that the validator reports as warnings.
const std::set<std::string> kAcceptedWarnings = {
    "UNSUPPORTED_EXTENSION",  // KHR_techniques_webgl (archived) and CESIUM_RTC
    "UNDECLARED_EXTENSION",   // "Norka" carries the coordinate system; clients read the member
    "UNEXPECTED_PROPERTY",    // texture format/internalFormat/target/type, material "technique"
    "UNUSED_EXTENSION",       // KHR_texture_basisu listed in every glTF 2.0 body
    "INVALID_EXTENSION_NAME_FORMAT",  // "Norka" has no vendor prefix; clients know it so
};

// Works in stages that must keep their order: build and check each body, write it below "out", add
// the block glbs that the i3dm bodies refer to, run the Node script over the folder, then match
// its report to the files through "built".
TEST_F(CityBodies, EveryTileInEveryVariant) {
  CNkRef<CNkDataset> dataset = bodytest::OpenDataset("city", *s_folder / "city.nkd");
  ASSERT_TRUE(dataset);
  const std::filesystem::path out = bodytest::Folder("bodies");
  const std::string images = (out / "images").string();
  std::filesystem::create_directories(images);
  std::map<std::string, std::string> built;  // file -> variant letter
  int b3dms = 0, i3dms = 0, empty = 0;
  for (uint32_t setId : {1u, 2u}) {
    CNkRef<CNkSetOfTileset> set = bodytest::OpenSet(dataset.get(), setId);
    ASSERT_TRUE(set);
    for (CNkRef<CNkTile>& tile : bodytest::AllTiles(set.get())) {
      const Expected rows = RowsOf(tile.get());
      for (const Variant& v : kVariants) {
        // The variant without a letter is written as "o", so tile 7 of set 1 gives "1_7_o" and
        // "1_7_r".
        const std::string name = std::to_string(setId) + "_" + std::to_string(tile->GetTileId()) +
                                 "_" + (v.letter[0] ? v.letter : "o");
        SCOPED_TRACE(name);
        // Starts at a nonzero value, so the check for 0 below proves that a failed build sets the
        // length.
        uint32_t len = 7;
        NkErrorHandle err = 0;
        // Images referenced by URI are also written where the validator finds them.
        uint8_t* body = nktiles::BuildB3dmTile(tile.share(), v.level, v.version, v.draco, v.embed,
                                               v.compiled, images.c_str(), &len, &err);
        if (rows.ids.empty()) {  // a tile without objects, or without a class
          EXPECT_EQ(body, nullptr);
          EXPECT_EQ(len, 0u);
          const std::string why = bodytest::Describe(err);
          EXPECT_TRUE(why.rfind("16 Tile ", 0) == 0 || why.find("没有地理类") != std::string::npos)
              << why;
          NkErrorUtils::CloseError(err);
          ++empty;
          continue;
        }
        ASSERT_NE(body, nullptr) << bodytest::Describe(err);
        EXPECT_EQ(err, 0u) << bodytest::Describe(err);
        // Copied and freed at once, so an ASSERT that leaves the test further down does not leak
        // the body.
        std::vector<uint8_t> b(body, body + len);
        nkFreeMem(body);
        // 32 bytes is the i3dm header, the longer of the two (b3dm has 28), so the header reads
        // below stay in bounds for both.
        ASSERT_GE(b.size(), 32u);
        EXPECT_EQ(Word(b, 4), 1u);
        EXPECT_EQ(Word(b, 8), b.size());
        const std::string magic(reinterpret_cast<const char*>(b.data()), 4);
        std::filesystem::path file;
        if (tile->GetIsInstancedTile()) {
          ASSERT_EQ(magic, "i3dm");
          const uint32_t fj = Word(b, 12), fb = Word(b, 16), bj = Word(b, 20);
          EXPECT_EQ(Word(b, 24), 0u);
          EXPECT_EQ(Word(b, 28), 0u);  // the glTF is a URI
          EXPECT_EQ(fj % 4, 0u);
          // Only the sum is checked: it decides whether the URI after both tables starts on a
          // multiple of 4.
          EXPECT_EQ((fb + bj) % 4, 0u);
          const Json ft = ParseJson(b, 32, fj);
          const size_t n = ft["INSTANCES_LENGTH"].get<size_t>();
          // Three packed arrays of n float triples, 12 bytes each: with n = 10 they start at 0,
          // 120 and 240.
          EXPECT_EQ(ft["POSITION"]["byteOffset"], 0);
          EXPECT_EQ(ft["NORMAL_UP"]["byteOffset"], 12 * n);
          EXPECT_EQ(ft["NORMAL_RIGHT"]["byteOffset"], 24 * n);
          EXPECT_EQ(ft["RTC_CENTER"].size(), 3u);
          const Json bt = ParseJson(b, 32 + fj + fb, bj);
          EXPECT_EQ(bt["ID"].size(), n);
          // The URI runs to the end of the body, so a stray byte after it would fail the
          // comparison.
          const std::string uri(reinterpret_cast<const char*>(b.data() + 32 + fj + fb + bj),
                                b.size() - 32 - fj - fb - bj);
          // Embedding does not change the block's name: "j" refers to the same glb as "n", "k" to
          // the same as "r", and both version 256 variants to the one without a letter.
          const std::string letter = v.version == 512 ? (v.draco ? "r" : "n") : "";
          EXPECT_EQ(uri, "../../blk/1_tree" + (letter.empty() ? "" : "_" + letter) + ".glb");
          // Two folders deep, so that "../../blk/" in the URI resolves to "blk" directly below
          // "out".
          file = out / "tiles" / "x" / (name + ".i3dm");
          ++i3dms;
        } else {
          ASSERT_EQ(magic, "b3dm");
          const uint32_t fj = Word(b, 12), bj = Word(b, 20);
          EXPECT_EQ(Word(b, 16), 0u);
          EXPECT_EQ(Word(b, 24), 0u);
          EXPECT_EQ(fj % 4, 0u);
          EXPECT_EQ(bj % 4, 0u);
          if (v.level < 3) {
            EXPECT_EQ(fj, 0u);
          } else {
            // Five rows give {"BATCH_LENGTH":5}, which is 18 bytes padded to 20, so the batch
            // table then starts at 28 + 20 = 48.
            const std::string ft = "{\"BATCH_LENGTH\":" + std::to_string(rows.ids.size()) + "}";
            ASSERT_EQ(fj, nktiles::PaddedTo4(ft.size()));
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 28), ft.size()), ft);
          }
          const Json bt = ParseJson(b, 28 + fj, bj);
          EXPECT_EQ(bt["ID"], Json(rows.ids));
          EXPECT_EQ(bt["NAME"], Json(rows.names));
          EXPECT_EQ(bt["OWNER"], Json(rows.owners));
          nktiles::GlbParts glb;
          std::string why;
          EXPECT_TRUE(nktiles::ReadGlb(b.data() + 28 + fj + bj, b.size() - 28 - fj - bj, glb, why))
              << why;
          EXPECT_EQ(glb.version, v.version == 512 ? 2 : 1);
          file = out / "tiles" / "x" / (name + ".b3dm");
          ++b3dms;
        }
        std::filesystem::create_directories(file.parent_path());
        bodytest::WriteFile(file, b.data(), b.size());
        built[std::filesystem::relative(file, out).string()] = v.letter;
      }
    }
  }
  // Without these minimums the loops could pass without having checked a single body.
  EXPECT_GT(b3dms, 20);
  EXPECT_GT(i3dms, 0);

  // The block glbs that the i3dm URIs name.
  CNkRef<CNkSetOfTileset> set = bodytest::OpenSet(dataset.get(), 1);
  CNkRef<CNkGeoBlockTable> blocks(set->GeoBlockTable());
  ASSERT_TRUE(blocks);
  CNkRef<CNkGeoBlockRow> tree(blocks->GetGeoRowByName(u"tree"));
  ASSERT_TRUE(tree);
  std::filesystem::create_directories(out / "blk");
  // These are the three names that the six variants can produce in an i3dm URI.
  for (auto [file, version, draco] :
       {std::tuple{"1_tree_n.glb", 512, false}, std::tuple{"1_tree_r.glb", 512, true},
        std::tuple{"1_tree.glb", 256, false}}) {
    SCOPED_TRACE(file);
    uint32_t len = 0;
    NkErrorHandle err = 0;
    uint8_t* glb = nktiles::BuildBlockGlb(blocks.get(), tree.get(), version, draco, false, nullptr,
                                          &len, &err);
    ASSERT_NE(glb, nullptr) << bodytest::Describe(err);
    uint32_t jsonLength = 0;
    // In both glb versions the JSON length is at byte 12 and the JSON text starts at byte 20.
    std::memcpy(&jsonLength, glb + 12, 4);
    const std::string json(reinterpret_cast<const char*>(glb + 20), jsonLength);
    EXPECT_EQ(json.find("CESIUM_RTC"), std::string::npos);  // a block stays in its own frame
    bodytest::WriteFile(out / "blk" / file, glb, len);
    nkFreeMem(glb);
  }

  // Must come after all files are written, since the script gets only the folder.
  const std::string report = bodytest::RunNode(
      bodytest::ReadFileText(std::filesystem::path(NK_TILES_TEST_DATA) / "check_bodies.js"),
      {out.string()});
  Json entries;
  std::string err;
  ASSERT_TRUE(NkParseJson(report, entries, err)) << report.substr(0, 2000);
  std::map<std::string, Json> byFile;
  for (const Json& e : entries) byFile[e["file"].get<std::string>()] = e;
  for (const auto& [file, letter] : built) {
    SCOPED_TRACE(file);
    // Checked first because operator[] would insert an empty entry for a missing file.
    ASSERT_TRUE(byFile.count(file));
    const Json& e = byFile[file];
    EXPECT_FALSE(e.contains("error")) << e.dump();
    // 20 bytes is a glb header plus one chunk header, so a glb with content must be longer.
    EXPECT_GT(e.value("glbBytes", 0), 20);  // 3d-tiles-tools handed out the glb
    for (const Json& issue : e.value("issues", Json::array())) {
      // Severity 1 is a warning in gltf-validator. Errors (0) fail here, and so do infos and hints
      // (2 and 3).
      EXPECT_EQ(issue["severity"], 1) << issue.dump();
      EXPECT_TRUE(kAcceptedWarnings.count(issue["code"].get<std::string>())) << issue.dump();
    }
    const Json& draco = e.value("draco", Json::array());
    const bool dracoVariant = letter == "r" || letter == "k";
    EXPECT_EQ(!draco.empty(), dracoVariant);  // an i3dm's through its block glb
    for (const Json& d : draco) {
      EXPECT_TRUE(d["ok"].get<bool>()) << d.dump();
      EXPECT_EQ(d["points"], d["positionCount"]) << d.dump();
      // Three indices per triangle: 12 decoded faces need an indexCount of 36.
      EXPECT_EQ(d["faces"].get<int>() * 3, d["indexCount"].get<int>()) << d.dump();
      EXPECT_EQ(d["decoded"], d["attributes"]) << d.dump();
    }
    if (dracoVariant && !draco.empty()) {
      // The same tile without Draco: the same primitives with the same counts.
      std::string plain = file;
      // Searches from the end to hit the letter before the extension: "1_7_r.b3dm" becomes
      // "1_7_n.b3dm", and "_k." becomes "_j.".
      plain.replace(plain.rfind(letter == "r" ? "_r." : "_k."), 3, letter == "r" ? "_n." : "_j.");
      ASSERT_TRUE(byFile.count(plain));
      EXPECT_EQ(e["primitives"], byFile[plain]["primitives"]);
    }
  }
  for (const char* blk : {"blk/1_tree_n.glb", "blk/1_tree_r.glb"}) {
    ASSERT_TRUE(byFile.count(blk));
    // The accepted codes are all warnings, so an error in a block glb fails here too, without a
    // severity check.
    for (const Json& issue : byFile[blk].value("issues", Json::array()))
      EXPECT_TRUE(kAcceptedWarnings.count(issue["code"].get<std::string>())) << issue.dump();
  }
  std::cout << "bodies: " << b3dms << " b3dm, " << i3dms << " i3dm, " << empty << " empty\n";
}

}  // namespace
