// The URL export on several request threads at once: every thread walks the same documents,
// bodies and textures of one data source in its own order, through one tile cache, and every
// answer equals the answer of a single thread. The threads work on a name of the same database
// whose cache starts empty, so they build, store and read the same bodies at once.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <random>
#include <thread>

#include "RouterTestSupport.h"
#include "TilesetUris.h"
#include "router/UrlRouter.h"

namespace nktiles {
namespace {

using routertest::Fixtures;

struct Answer {
  bool ok = false;
  std::string bytes;
  int type = -1;
  bool operator==(const Answer&) const = default;
};

Answer Ask(const std::string& url, const char* ds = "small") {
  Answer a;
  uint32_t length = 0;
  CNkObject* mime = nullptr;
  NkErrorHandle error = 0;
  char* bytes = GetDataByURLEx(ds, url.c_str(), &length, &a.type, &mime, &error);
  a.ok = bytes != nullptr;
  if (bytes != nullptr) a.bytes.assign(bytes, length);
  nkFreeMem(bytes);
  nkCloseHandle(reinterpret_cast<uint64_t>(mime));
  nkCloseHandle(error);
  return a;
}

// Every URL the documents of set 7 lead to (glTF 1.0, so no body goes through glTF 2.0), with
// the textures and a few errors.
std::vector<std::string> CrawlUrls() {
  std::vector<std::string> urls, queue = {"/7_0_0.json", "/7_12.json"};
  while (!queue.empty()) {
    const std::string url = queue.back();
    queue.pop_back();
    if (std::find(urls.begin(), urls.end(), url) != urls.end()) continue;
    urls.push_back(url);
    if (!url.ends_with(".json")) continue;
    const Answer a = Ask(url);
    if (!a.ok) continue;
    const auto doc = nlohmann::json::parse(a.bytes);
    std::vector<nlohmann::json> tiles = {doc["root"]};
    while (!tiles.empty()) {
      const nlohmann::json tile = tiles.back();
      tiles.pop_back();
      if (tile.contains("content"))
        queue.push_back(crawltest::Resolve(url, tile["content"]["uri"]));
      for (const auto& child : tile.value("children", nlohmann::json::array()))
        tiles.push_back(child);
    }
  }
  for (const char* extra :
       {"/images/brick.png", "/images/brick.ktx2", "/1__2.json", "/7_9999.json"})
    urls.push_back(extra);
  return urls;
}

TEST(UrlRouterConcurrency, ThreadsGetTheAnswersOfOneThread) {
  Fixtures();
  const std::vector<std::string> urls = CrawlUrls();
  ASSERT_GT(urls.size(), 8u);
  std::map<std::string, Answer> reference;
  for (const auto& url : urls) reference[url] = Ask(url);
  size_t bodies = 0;
  for (const auto& [url, a] : reference) bodies += a.ok && (a.type == 2 || a.type == 3);
  EXPECT_GT(bodies, 0u) << "the crawl reached tile bodies";

  constexpr int kThreads = 8, kRounds = 4;
  std::vector<std::vector<std::string>> mismatches(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 order(static_cast<unsigned>(t));
      for (int round = 0; round < kRounds; ++round) {
        std::vector<std::string> mine = urls;
        std::shuffle(mine.begin(), mine.end(), order);
        for (const auto& url : mine)
          if (!(Ask(url, "small2") == reference.at(url))) mismatches[t].push_back(url);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(mismatches[t].empty()) << mismatches[t].front();
}

}  // namespace
}  // namespace nktiles
