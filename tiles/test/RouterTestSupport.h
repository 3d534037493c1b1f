// What the router and tile-export tests share: the install folder of the test process (made
// before the first core call, with its cache folder registered once, since the tile cache reads
// the registry's cache path once per process), folders per test, reference holders and readers
// of error handles and answers.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "nkcore/nkcore.h"
#include "nkcore/testkit/Fixtures.h"
#include "nkcore/testkit/ModelDbBuilder.h"
#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestInstall.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkStringUtils.h"
#include "nkfcu/testkit/Handles.h"

namespace routertest {

class InstallEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { nktest::TestInstall::Init(); }
};
inline ::testing::Environment* const kInstall =
    ::testing::AddGlobalTestEnvironment(new InstallEnvironment);

inline std::filesystem::path Root() {
  return nktest::TestInstall::Init().Root();
}

// The cache folder every test binary registers.
inline std::filesystem::path CacheFolder() {
  return Root() / "cache";
}

inline std::string U8(std::u16string_view s) {
  return NkStringUtils::ToUtf8(s);
}

// "code text" of an error handle, without closing it; "none" for 0.
inline std::string ErrorOf(uint64_t h) {
  if (h == 0) return "none";
  const nktest::HandleInfo info = nktest::InspectHandle(h);
  return std::to_string(info.code) + " " + U8(info.text);
}

// The bytes of an answer, freed as the host frees them.
inline std::string TakeBytes(char* bytes, uint32_t length) {
  std::string out = bytes != nullptr ? std::string(bytes, length) : std::string();
  nkFreeMem(bytes);
  return out;
}

inline std::vector<uint8_t> Bytes(std::string_view s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

}  // namespace routertest

namespace routertest {

// The data sources of the tests, written and registered once per process:
//   "small"                the SmallTileset database (set 7, see nkcore/testkit/Fixtures.h)
//   "demo/proj/small.nkd"  the same, inside depot "demo", with proj/includeGLB/box.glb
//   "other/small"          the same file under a name whose first part is no depot
//   "small2"               the same file under a name of its own, so its cache starts empty
//   "tex"                  textures "wall" (PNG and KTX2) and "plain" (PNG only), one set 1
//   "store"                a read-only tile store with tile.json beside it
//   "earth.nkd"            a read-only imagery store keeping z/y/x.jpg
struct Fixture {
  std::filesystem::path data, depot;
};

inline const char* kBoxGlb = "glTF-built-in-box";
inline const char* kStoreTilesetJson = "{\"asset\":{\"version\":\"1.0\"},\"geometricError\":1}";
inline const char* kStoreTileJson = "{\"name\":\"store\",\"tiles\":[\"a\"]}";

inline const Fixture& Fixtures() {
  static const Fixture fixture = [] {
    Fixture f;
    f.data = Root() / "data";
    f.depot = Root() / "depot";
    std::filesystem::create_directories(f.data);
    std::filesystem::create_directories(f.depot / "proj" / "includeGLB");
    nktest::SmallTileset(f.data / "small.nkd");
    nktest::SmallTileset(f.depot / "proj" / "small.nkd");
    {
      std::FILE* glb = std::fopen((f.depot / "proj" / "includeGLB" / "box.glb").c_str(), "wb");
      std::fputs(kBoxGlb, glb);
      std::fclose(glb);
    }
    nktest::ModelDbBuilder tex(f.data / "tex.nkd");
    tex.CoordSys(1, "WGS84", 6378137, 298.257223563, 120, 5000000, 0, 1);
    tex.Set(1, "CITY", "纹理");
    tex.Texture({"wall", "wall.png", Bytes("PNG-wall"), Bytes("KTX2-wall")});
    tex.Texture({"plain", "plain.png", Bytes("PNG-plain"), std::nullopt});
    tex.Write();
    nktest::TileStoreBuilder store(f.data / "store.nkt");
    store.Meta("store", {120, 121, 30, 31, 100, 0});
    store.PutJson("tileset.json", kStoreTilesetJson);
    store.Put("tiles/1/2.b3dm", ".b3dm", Bytes("b3dm-1-2"));
    store.Put("data/x", ".png", Bytes("png-x"));
    store.TileJson(kStoreTileJson);
    store.Write();
    nktest::TileStoreBuilder earth(f.data / "earth.nkd");
    earth.Meta("earth", {-180, 180, -90, 90, 0, 0});
    earth.Put("3/5/6.jpg", ".jpg", Bytes("jpg-3-5-6"));
    earth.Write();
    nktest::RegistryBuilder()
        .Depot("demo", f.depot)
        .DataSource("small", f.data / "small.nkd")
        .DataSource("other/small", f.data / "small.nkd")
        .DataSource("small2", f.data / "small.nkd")
        .DataSource("tex", f.data / "tex.nkd")
        .DataSource("store", f.data / "store.nkt")
        .DataSource("earth.nkd", f.data / "earth.nkd")
        .Cache(CacheFolder())
        .Apply();
    return f;
  }();
  return fixture;
}

}  // namespace routertest
