// The process's tile cache takes its folder from the registry once, and a lookup writes one trace
// line per name it compares when tracing is on. Its own test process: NORKA_HOME and the debug
// sink are read once per process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "cache/CNkTileBuffer.h"
#include "cache/TileCachePaths.h"

namespace nktiles {
namespace {
namespace fs = std::filesystem;

TEST(TileCacheInstance, FolderFromTheRegistryAndTraceLines) {
  const char* home = std::getenv("NORKA_HOME");
  const char* log = std::getenv("NORKA_DEBUG_LOG");
  ASSERT_TRUE(home && log);
  fs::create_directories(home);
  fs::remove(log);
  std::ofstream(fs::path(home) / "NorkaCore.json")
      << R"({"format":"NorkaCore-registry","version":1,"cachePath":"tilecache",)"
      << R"("diagnostics":{"debugLog":"file","trace":true}})";

  CNkTileBuffer* cache = CNkTileBuffer::GetInstance();
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(CNkTileBuffer::GetInstance(), cache);
  const std::string expected = fs::absolute(home).lexically_normal().string() + "/tilecache/";
  ASSERT_NE(cache->CacheFolder(), nullptr);
  EXPECT_EQ(fs::path(cache->CacheFolder()).lexically_normal(),
            fs::path(expected).lexically_normal());

  const TileCacheKey key{0x1C0, 1, 3, 12, 250};
  cache->AddItem("Models/City.nkd", &key, "body", 4);
  cache->AddItem("Other.nkd", &key, "body", 4);
  std::string folder;
  ASSERT_TRUE(MakeTileBufferDatasetName("Models/City.nkd", folder));
  EXPECT_TRUE(fs::exists(fs::path(cache->CacheFolder()) / folder / "12/300/3_12_250_0r_ver1.b3dm"));
  EXPECT_TRUE(cache->FindItem("Models\\City.nkd", &key, nullptr, nullptr));

  std::string text(static_cast<size_t>(fs::file_size(log)), '\0');
  std::ifstream(log, std::ios::binary).read(text.data(), static_cast<std::streamsize>(text.size()));
  // Newest entry first: "Other.nkd" is compared before the match.
  const std::regex other(R"(ZTRDBG \d{4}-\d\d-\d\d \d\d:\d\d:\d\d ,CNkTileBuffer::FindItem -  )"
                         R"(Other\.nkd  AND  Models\\City\.nkd)");
  const std::regex city(R"(CNkTileBuffer::FindItem -  Models/City\.nkd  AND  Models\\City\.nkd)");
  EXPECT_TRUE(std::regex_search(text, other)) << text;
  EXPECT_TRUE(std::regex_search(text, city)) << text;
}

}  // namespace
}  // namespace nktiles
