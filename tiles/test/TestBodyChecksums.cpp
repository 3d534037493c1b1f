// Every body of the synthetic city, in both blob forms and every variant (the six letters, with
// images by URI and embedded, the block glbs and the images written beside the bodies), compared
// byte for byte against the checksums in data/body_checksums.txt. A faster way of building a body
// must not change one byte of it. NK_WRITE_BODY_CHECKSUMS=FILE writes the list anew instead
// (data/README.md says when that is right).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "BodyTestKit.h"
#include "b3dm/B3dmBody.h"
#include "i3dm/I3dmBody.h"
#include "nkcore/testkit/SyntheticCity.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkExports.h"

namespace {

const auto* const kInstall =
    ::testing::AddGlobalTestEnvironment(new bodytest::InstallEnvironment(true));

// FNV-1a, 64 bits, with the length beside it: enough to tell one byte changed.
std::string Checksum(const uint8_t* data, size_t size) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
  char text[40];
  std::snprintf(text, sizeof text, "%zu %016llx", size, static_cast<unsigned long long>(h));
  return text;
}

struct Variant {
  const char* name;
  uint32_t version;
  bool draco, compiled;
  int level;
};
const Variant kVariants[] = {
    {"o", 256, false, true, 3}, {"o2", 256, false, true, 2}, {"m", 256, false, false, 3},
    {"n", 512, false, true, 3}, {"n2", 512, false, true, 2}, {"j", 512, false, false, 3},
    {"r", 512, true, true, 3},  {"k", 512, true, false, 3},
};

using Sums = std::map<std::string, std::string>;  // body name -> checksum

void BuildCity(int blobForm, Sums& sums) {
  const std::string tag = "form" + std::to_string(blobForm);
  const std::filesystem::path folder = bodytest::Folder(tag);
  nktest::CityOptions o;
  o.buildings = 24;
  o.blobForm = blobForm;
  o.pois = false;
  nktest::SyntheticCity(folder / "city.nkd", o);
  CNkRef<CNkDataset> dataset = bodytest::OpenDataset(tag, folder / "city.nkd");
  ASSERT_TRUE(dataset);
  const std::filesystem::path images = folder / "images";
  std::filesystem::create_directories(images);
  for (uint32_t setId : {1u, 2u}) {
    CNkRef<CNkSetOfTileset> set = bodytest::OpenSet(dataset.get(), setId);
    ASSERT_TRUE(set);
    for (CNkRef<CNkTile>& tile : bodytest::AllTiles(set.get())) {
      for (const Variant& v : kVariants) {
        for (bool embed : {false, true}) {
          const std::string name = tag + "/" + std::to_string(setId) + "_" +
                                   std::to_string(tile->GetTileId()) + "_" + v.name +
                                   (embed ? "_e" : "");
          uint32_t len = 0;
          NkErrorHandle err = 0;
          uint8_t* body = nktiles::BuildB3dmTile(tile.share(), v.level, v.version, v.draco, embed,
                                                 v.compiled, images.c_str(), &len, &err);
          if (body == nullptr) {
            sums[name] = "none";
            NkErrorUtils::CloseError(err);
            continue;
          }
          sums[name] = Checksum(body, len);
          nkFreeMem(body);
        }
      }
    }
  }
  CNkRef<CNkSetOfTileset> set = bodytest::OpenSet(dataset.get(), 1);
  CNkRef<CNkGeoBlockTable> blocks(set->GeoBlockTable());
  ASSERT_TRUE(blocks);
  CNkRef<CNkGeoBlockRow> tree(blocks->GetGeoRowByName(u"tree"));
  ASSERT_TRUE(tree);
  for (auto [name, version, draco] :
       {std::tuple{"n", 512, false}, std::tuple{"r", 512, true}, std::tuple{"o", 256, false}}) {
    for (bool embed : {false, true}) {
      uint32_t len = 0;
      NkErrorHandle err = 0;
      uint8_t* glb = nktiles::BuildBlockGlb(blocks.get(), tree.get(), version, draco, embed,
                                            images.c_str(), &len, &err);
      ASSERT_NE(glb, nullptr) << bodytest::Describe(err);
      sums[tag + "/blk_tree_" + name + (embed ? "_e" : "")] = Checksum(glb, len);
      nkFreeMem(glb);
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(images)) {
    const std::vector<uint8_t> bytes = bodytest::ReadFile(entry.path());
    sums[tag + "/images/" + entry.path().filename().string()] =
        Checksum(bytes.data(), bytes.size());
  }
}

TEST(BodyChecksums, EveryBodyAsBefore) {
  Sums sums;
  for (int blobForm : {0, 1}) {
    BuildCity(blobForm, sums);
    if (HasFatalFailure()) return;
  }
  ASSERT_GT(sums.size(), 400u);
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // Positions are computed in floating point, whose last bits follow the optimisation: the
  // list holds the bodies of the optimised build without sanitizers (the release preset).
  GTEST_SKIP() << "built " << sums.size() << " bodies; checksums hold for the release build only";
#endif

  if (const char* out = std::getenv("NK_WRITE_BODY_CHECKSUMS")) {
    std::ofstream f(out, std::ios::binary | std::ios::trunc);
    for (const auto& [name, sum] : sums) f << name << ' ' << sum << '\n';
    ASSERT_TRUE(f.good()) << out;
    GTEST_SKIP() << "wrote " << sums.size() << " checksums to " << out;
  }

  std::ifstream f(std::filesystem::path(NK_TILES_TEST_DATA) / "body_checksums.txt");
  ASSERT_TRUE(f.is_open());
  Sums want;
  std::string line;
  while (std::getline(f, line)) {
    const size_t at = line.find(' ');
    if (at != std::string::npos) want[line.substr(0, at)] = line.substr(at + 1);
  }
  EXPECT_EQ(sums.size(), want.size());
  int changed = 0;
  for (const auto& [name, sum] : want) {
    const auto it = sums.find(name);
    if (it == sums.end()) {
      ADD_FAILURE() << name << " was not built";
    } else if (it->second != sum) {
      if (++changed <= 20) ADD_FAILURE() << name << ": " << it->second << ", was " << sum;
    }
  }
  EXPECT_EQ(changed, 0) << "bodies changed";
  for (const auto& [name, sum] : sums) EXPECT_TRUE(want.count(name)) << name << " is new: " << sum;
}

}  // namespace
