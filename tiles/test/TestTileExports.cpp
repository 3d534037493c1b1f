// The tile exports on the small fixture database: which tile a document request names, what is
// cached and what is not, what the throughput record is told, and the errors of each export.
#include <nlohmann/json.hpp>

#include <filesystem>

#include "RouterTestSupport.h"
#include "nkos/NkOs.h"
#include "nktiles/TileExports.h"
#include "statistics/CStatisticsTable.h"

namespace nktiles {
namespace {

using nktest::HandleGuard;
using routertest::ErrorOf;
using routertest::Fixtures;
using routertest::TakeBytes;

constexpr uint32_t kAny = 0xFFFFFFFFu;

struct Document {
  std::string error = "none";
  uint32_t length = 0;
  std::string text;
  nlohmann::ordered_json json;
};

Document AskDocument(const char* ds, uint32_t set, uint32_t cls, uint32_t tile, int version = 512,
                     bool embed = false, bool compiled = true, bool draco = false) {
  Fixtures();
  Document d;
  HandleGuard error;
  char* text = GetTilesetDataByIdEx(ds, set, cls, tile, version, embed, compiled, draco, &d.length,
                                    error.Out());
  d.error = ErrorOf(error.Get());
  if (text != nullptr) {
    EXPECT_EQ(d.length, std::strlen(text) + 1) << "a document's length counts its NUL";
    d.text = TakeBytes(text, d.length - 1);
    d.json = nlohmann::ordered_json::parse(d.text);
  }
  return d;
}

// Statistics of the calling thread: cache and built totals in bytes.
struct Totals {
  uint32_t cache = 0, built = 0;
};
Totals ThreadTotals() {
  StatisticsInitThread(nkos::CurrentThreadId());
  uint32_t figures[kStatisticsFigureCount][64] = {};
  uint32_t* arrays[kStatisticsFigureCount];
  for (int i = 0; i < kStatisticsFigureCount; ++i) arrays[i] = figures[i];
  StatisticsGetInfo(64, arrays);
  // The tests report from one thread only, so the records' figures are summed.
  Totals t;
  for (int i = 0; i < 64; ++i) {
    t.cache += figures[1][i];
    t.built += figures[5][i];
  }
  return t;
}

TEST(TilesetById, WhichTileADocumentRequestNames) {
  const struct {
    uint32_t cls, tile;
    const char* expect;  // the root tile's first child URI, or the error
  } cases[] = {
      {kAny, kAny, "root of set 7"},                      // the first root of the set
      {5, kAny, "root of set 7"},                         // the first root of class 5
      {6, kAny, "2 未发现根瓦片"},                        // class 6 has no root
      {kAny, 150, "tile 150"},                            // a tile, whatever the class asked
      {999, 150, "tile 150"},        {kAny, 9999, "2 "},  // no such tile: the table's own error
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cls) + "/" + std::to_string(c.tile));
    const Document d = AskDocument("small", 7, c.cls, c.tile);
    if (d.text.empty()) {
      EXPECT_EQ(d.error.substr(0, std::strlen(c.expect)), c.expect);
      EXPECT_EQ(d.length, 0u);
      continue;
    }
    EXPECT_EQ(d.error, "none");
    const bool root = std::string(c.expect).starts_with("root");
    EXPECT_EQ(d.json.contains("Norka"), root) << d.text;  // only root documents carry it
    if (!root) {
      // Tile 150 is a leaf of class 5: its own body is its content, with the variant letter n.
      const std::string uri = d.json["root"]["content"]["uri"];
      EXPECT_NE(uri.find("7_5_150_"), std::string::npos) << uri;
      EXPECT_TRUE(uri.ends_with("n.b3dm")) << uri;
    }
  }
}

TEST(TilesetById, TileDocumentsAreCachedRootDocumentsNever) {
  const Totals before = ThreadTotals();
  const Document first = AskDocument("small", 7, kAny, 2, 512, true, false, true);  // "k"
  ASSERT_EQ(first.error, "none");
  const Totals afterBuild = ThreadTotals();
  EXPECT_EQ(afterBuild.built - before.built, first.length);
  EXPECT_EQ(afterBuild.cache, before.cache);

  const Document second = AskDocument("small", 7, 5, 2, 512, true, false, true);
  EXPECT_EQ(second.text, first.text);
  const Totals afterHit = ThreadTotals();
  EXPECT_EQ(afterHit.cache - afterBuild.cache, second.length) << "the second answer is a hit";
  EXPECT_EQ(afterHit.built, afterBuild.built);

  // Another variant of the same tile is a different entry.
  const Document plain = AskDocument("small", 7, kAny, 2, 256);
  EXPECT_NE(plain.text, first.text);
  EXPECT_EQ(ThreadTotals().cache, afterHit.cache);

  for (int i = 0; i < 2; ++i) AskDocument("small", 7, kAny, kAny);
  EXPECT_EQ(ThreadTotals().cache, afterHit.cache) << "root documents are never cached";
}

TEST(TilesetById, Errors) {
  EXPECT_EQ(AskDocument("nosuch", 7, kAny, kAny).error.substr(0, 2), "2 ");
  EXPECT_EQ(AskDocument("small", 8, kAny, kAny).error.substr(0, 2), "2 ");
  EXPECT_EQ(AskDocument("store", 7, kAny, kAny).error,
            "12 ReadOnly DataSource Unsupport fun nkGetTilesetDataById");
  EXPECT_EQ(AskDocument(nullptr, 7, kAny, kAny).error.substr(0, 2), "6 ");
}

struct Image {
  std::string error = "none";
  std::string bytes;
  bool answered = false;
};
Image AskImage(const char* ds, const char* file) {
  Fixtures();
  Image image;
  uint32_t length = 77;
  HandleGuard error;
  char* bytes = GetTextureImage(ds, file, &length, error.Out());
  image.answered = bytes != nullptr;
  image.error = ErrorOf(error.Get());
  image.bytes = TakeBytes(bytes, length);
  if (!image.answered) {
    EXPECT_EQ(length, 0u);
  }
  return image;
}

TEST(TextureImage, StoredImageOrKtx2ByExtension) {
  const struct {
    const char* file;
    const char* bytes;
    const char* error;
  } cases[] = {
      {"wall.png", "PNG-wall", "none"},
      {"wall.jpg", "PNG-wall", "none"},  // any extension but .ktx2 asks the stored image
      {"wall.ktx2", "KTX2-wall", "none"},
      {"wall.KTX2", "KTX2-wall", "none"},
      {"wall.x.ktx2", "KTX2-wall", "none"},  // the name ends at the first '.'
      {"plain.ktx2", "", "none"},            // no KTX2 form: NULL without an error
      {"nosuch.png", "", "2 "},
      {"", "", "2 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Image image = AskImage("tex", c.file);
    EXPECT_EQ(image.bytes, c.bytes);
    EXPECT_EQ(image.error.substr(0, std::strlen(c.error)), c.error);
  }
  // Served once from the table, then from the cache's image store.
  const Totals before = ThreadTotals();
  EXPECT_EQ(AskImage("tex", "wall.png").bytes, "PNG-wall");
  EXPECT_EQ(ThreadTotals().cache - before.cache, 8u);
}

TEST(TextureImage, NameLengthAndReadOnlySources) {
  const std::string name62 = std::string(58, 'a') + ".png";  // 62 bytes: a miss, no refusal
  EXPECT_EQ(AskImage("tex", (name62 + "x").c_str()).error.substr(0, 2), "2 ");  // 63 accepted
  EXPECT_EQ(AskImage("tex", (name62 + "xy").c_str()).error, "6 url 参数无效");  // 64 refused
  EXPECT_EQ(AskImage("tex", nullptr).error, "6 url 参数无效");
  EXPECT_EQ(AskImage("store", "wall.png").error,
            "12 ReadOnly DataSource Unsupport fun GetTextureImage!!!");
  EXPECT_EQ(AskImage("tex", "../../x.png").error.substr(0, 2), "2 ");
}

TEST(InstancedGltf, BlockNameLimitsAndErrors) {
  Fixtures();
  const auto ask = [](const char* ds, uint32_t set, const char* name) {
    uint32_t length = 5;
    HandleGuard error;
    char* bytes = GetInstancedGltf(ds, set, name, 512, false, false, nullptr, &length, error.Out());
    nkFreeMem(bytes);
    return ErrorOf(error.Get());
  };
  const std::string name32(32, 'b'), name33(33, 'b');
  EXPECT_EQ(ask("small", 7, name33.c_str()), "6 blockName 参数无效");
  EXPECT_EQ(ask("small", 7, nullptr), "6 blockName 参数无效");
  EXPECT_EQ(ask("small", 7, name32.c_str()).substr(0, 2), "2 ");  // accepted, then not found
  EXPECT_EQ(ask("store", 7, "box1"), "1 ReadOnly DataSource Unsupport fun nkGetInstancedGltf");
  EXPECT_EQ(ask("small", 99, "box1").substr(0, 2), "2 ");
}

TEST(TileData, ReadOnlyAndMissingTiles) {
  Fixtures();
  const auto ask = [](const char* ds, uint32_t set, uint32_t tile) {
    uint32_t length = 5, simply = 7;
    HandleGuard error;
    char* bytes = GetTileDataEx(ds, set, 5, tile, 3, 512, false, false, true, nullptr, &length,
                                &simply, error.Out());
    nkFreeMem(bytes);
    return ErrorOf(error.Get());
  };
  EXPECT_EQ(ask("store", 7, 1), "12 ReadOnly DataSource Unsupport fun nkGetTileData");
  EXPECT_EQ(ask("small", 7, 9999).substr(0, 2), "2 ");
  EXPECT_EQ(ask("small", 99, 1).substr(0, 2), "2 ");
}

struct Body {
  std::string error = "none";
  std::string bytes;
};
Body AskBody(uint32_t cls, int level, const char* textureFolder = nullptr, uint32_t tile = 2) {
  Fixtures();
  Body b;
  uint32_t length = 0, simply = 9;
  HandleGuard error;
  char* bytes = GetTileDataEx("small", 7, cls, tile, level, 256, false, false, true, textureFolder,
                              &length, &simply, error.Out());
  b.error = ErrorOf(error.Get());
  b.bytes = TakeBytes(bytes, length);
  if (b.error == "none") {
    EXPECT_LE(simply, 1u) << "the simplified flag is written";
  }
  return b;
}

// Bodies are cached under the tile's own class and only at the level URLs ask (3): a request of
// another level, or with a texture folder, is built every time and stored nowhere, and a class id
// that differs from the tile's makes no second entry.
TEST(TileData, WhatIsCached) {
  Totals t0 = ThreadTotals();
  const Body first = AskBody(5, 3);
  ASSERT_EQ(first.error, "none");
  ASSERT_FALSE(first.bytes.empty());
  Totals t1 = ThreadTotals();
  EXPECT_EQ(t1.built - t0.built, first.bytes.size());

  const Body again = AskBody(5, 3);
  const Body otherClass = AskBody(9991, 3);
  EXPECT_EQ(again.bytes, first.bytes);
  EXPECT_EQ(otherClass.bytes, first.bytes);
  Totals t2 = ThreadTotals();
  EXPECT_EQ(t2.cache - t1.cache, 2 * first.bytes.size()) << "both were hits of one entry";
  EXPECT_EQ(t2.built, t1.built);

  const Body level2 = AskBody(5, 2);
  ASSERT_EQ(level2.error, "none");
  EXPECT_NE(level2.bytes, first.bytes) << "below level 3 a body has no feature table";
  Totals t3 = ThreadTotals();
  EXPECT_EQ(t3.cache, t2.cache);
  EXPECT_EQ(AskBody(5, 3).bytes, first.bytes) << "the level-2 body was not stored";

  const std::filesystem::path folder = routertest::Root() / "textures_out";
  std::filesystem::create_directories(folder);
  const std::string textures = folder.string() + "/";
  const Totals t4 = ThreadTotals();
  EXPECT_EQ(AskBody(5, 3, textures.c_str()).error, "none");
  EXPECT_EQ(AskBody(5, 3, textures.c_str()).error, "none");
  const Totals t5 = ThreadTotals();
  EXPECT_EQ(t5.cache, t4.cache) << "a texture folder never asks the cache";
  EXPECT_GT(t5.built, t4.built);
}

TEST(InstancedGltf, BuiltOnceThenCached) {
  Fixtures();
  const auto ask = [] {
    uint32_t length = 0;
    HandleGuard error;
    char* bytes = GetInstancedGltf("small", 7, "BOX1", 512, false, false, nullptr, &length,
                                   error.Out());  // block names ignore case
    EXPECT_EQ(ErrorOf(error.Get()), "none");
    return TakeBytes(bytes, length);
  };
  const Totals t0 = ThreadTotals();
  const std::string first = ask();
  ASSERT_GE(first.size(), 12u);
  EXPECT_EQ(first.substr(0, 4), "glTF");
  const Totals t1 = ThreadTotals();
  EXPECT_EQ(ask(), first);
  const Totals t2 = ThreadTotals();
  EXPECT_EQ(t1.built - t0.built, first.size());
  EXPECT_EQ(t2.cache - t1.cache, first.size());
}

}  // namespace
}  // namespace nktiles
