// A crawling process of the crawl test: crawls the tileset documents of the data source "city"
// (the registry of NORKA_HOME, whose cache folder the test's processes share), then asks random
// documents and bodies through the URL export from several threads until a stop file appears.
// Every answer is checked:
//   - a body that names a building whose deletion had committed before the request began is a
//     fault (the deletions come from the log of CrawlDeletionLog.h);
//   - every document, and every fourth body, is compared with a fresh build past the cache when
//     the database did not change while the request and the build ran.
// Usage: nktiles_crawl_worker <deletion log> <stop file> <ready file> <threads>
// Prints "requests=N compared=M faults=F" and exits 1 when there was a fault.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CrawlDeletionLog.h"
#include "TilesetUris.h"
#include "b3dm/B3dmBody.h"
#include "documents/TilesetDocument.h"
#include "nkcore/nkcore.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkRef.h"
#include "nkfcu/NkStringUtils.h"
#include "router/TileUrlRoute.h"
#include "router/UrlRouter.h"
#include "variants/TileVariant.h"

namespace {
using crawltest::NowNs;

constexpr const char* kSource = "city";
constexpr int64_t kRecheckNs = 3'000'000'000;  // log lines come within milliseconds

struct Answer {
  bool ok = false;
  std::string bytes;
};

Answer Ask(const std::string& url) {
  Answer a;
  uint32_t length = 0;
  int type = 0;
  CNkObject* mime = nullptr;
  uint64_t error = 0;
  char* bytes = nktiles::GetDataByURLEx(kSource, url.c_str(), &length, &type, &mime, &error);
  nkCloseHandle(mime);
  nkCloseHandle(error);
  if (bytes != nullptr) {
    a.ok = true;
    a.bytes.assign(bytes, length);
  }
  nkFreeMem(bytes);
  return a;
}

// The answer built now from the database, past the cache: the document or the body of the tile.
Answer Fresh(const nktiles::TileUrlRoute& r) {
  Answer a;
  CNkRef<CNkThreadDBDataSource> c(
      CConnectionPool::CreateInstance(true)->GetConnection(kSource, nullptr));
  if (!c) return a;
  CNkRef<CNkDBDataSource> ds(c->DS());
  CNkRef<CNkDataset> dataset(ds->OpenDataset());
  CNkRef<CNkSetOfTileset> set(dataset ? dataset->OpenSetOfTilesetById(r.setId) : nullptr);
  CNkRef<CNkTilesetTable> table(set ? set->TilesetTable() : nullptr);
  if (!table) return a;
  CNkTile* tile = table->GetRow(r.tileId);
  if (tile == nullptr) return a;
  uint32_t length = 0;
  if (r.kind == nktiles::TileUrlKind::kTileset) {
    const bool gltf2 = r.version == nktiles::kGltf2VersionCode;
    const CNkString suffix = nktiles::MakeTileVariantSuffix(gltf2, gltf2 && r.draco, !r.compiled);
    char* text = nktiles::WriteTilesetJson(tile, r.embed, suffix.c_str(), &length, nullptr);
    if (text != nullptr) a = {true, std::string(text)};
    nkFreeMem(text);
  } else {
    uint8_t* body = nktiles::BuildB3dmTile(tile, 3, r.version, r.draco, r.embed, r.compiled,
                                           nullptr, &length, nullptr);
    if (body != nullptr) a = {true, std::string(reinterpret_cast<char*>(body), length)};
    nkFreeMem(body);
  }
  return a;
}

// Building ids named in a body ("B" and six digits, the city's object names).
std::set<int> BuildingNames(const std::string& body) {
  std::set<int> ids;
  for (size_t i = body.find('B'); i != std::string::npos; i = body.find('B', i + 1)) {
    if (i + 7 > body.size()) break;
    int id = 0;
    bool digits = true;
    for (size_t k = i + 1; k < i + 7 && digits; ++k) {
      digits = body[k] >= '0' && body[k] <= '9';
      id = id * 10 + (body[k] - '0');
    }
    if (digits && (i + 7 == body.size() || body[i + 7] < '0' || body[i + 7] > '9')) ids.insert(id);
  }
  return ids;
}

// Every document and tile body below the class roots.
std::vector<std::string> Crawl() {
  std::vector<std::string> urls,
      queue = {"/1_1_0.json", "/1_2_0.json", "/2_3_0.json", "/2_4_0.json",
               // glTF 2.0 with Draco: slower builds, so rebuilds overlap more
               "/1_1_0_verr.json", "/1_2_0_verr.json"};
  std::set<std::string> seen(queue.begin(), queue.end());
  while (!queue.empty()) {
    const std::string url = queue.back();
    queue.pop_back();
    urls.push_back(url);
    if (!url.ends_with(".json")) continue;
    const Answer doc = Ask(url);
    for (const std::string& uri : crawltest::Uris(doc.bytes)) {
      const std::string next = crawltest::Resolve(url, uri);
      if ((next.ends_with(".json") || next.ends_with(".b3dm") || next.ends_with(".i3dm")) &&
          seen.insert(next).second)
        queue.push_back(next);
    }
  }
  return urls;
}

struct Recent {
  int64_t start;
  std::string url;
  std::set<int> names;
  size_t checked;  // deletions of the log checked against
};

class Worker {
 public:
  Worker(std::string logFile, const std::vector<std::string>& urls)
      : m_logFile(std::move(logFile)), m_urls(urls) {}

  void Run(unsigned seed, const std::string& stopFile) {
    crawltest::DeletionLog log(m_logFile);
    std::mt19937 rng(seed);
    std::deque<Recent> recent;
    int n = 0;
    while (true) {
      // The test ends it with the stop file; a worker whose test died stops by itself.
      if (++n % 32 == 0 && (std::filesystem::exists(stopFile) || ::getppid() != m_parent)) break;
      const std::string& url = m_urls[rng() % m_urls.size()];
      const nktiles::TileUrlRoute route = nktiles::RouteTileUrl(NkStringUtils::FromUtf8(url));
      const int64_t start = NowNs();
      const Answer served = Ask(url);
      ++m_requests;
      const bool document = route.kind == nktiles::TileUrlKind::kTileset;
      const bool root = route.tileId == 0 || route.tileId == 0xFFFFFFFFu;
      if (served.ok && !document) recent.push_back({start, url, BuildingNames(served.bytes), 0});
      if (!root && (document || rng() % 4 == 0)) {
        const Answer fresh = Fresh(route);
        const int64_t end = NowNs();
        log.Refresh();
        if (log.UnchangedBetween(start, end)) {
          ++m_compared;
          if (served.ok != fresh.ok || served.bytes != fresh.bytes)
            Fault(url + " differs from a fresh build (" + std::to_string(served.bytes.size()) +
                  " and " + std::to_string(fresh.bytes.size()) + " bytes)");
        }
      } else {
        log.Refresh();
      }
      // Names against the deletions read so far, for the answers of the last seconds.
      const auto& deletions = log.Deletions();
      const int64_t now = NowNs();
      while (!recent.empty() && now - recent.front().start > kRecheckNs) recent.pop_front();
      for (Recent& r : recent) {
        for (; r.checked < deletions.size(); ++r.checked) {
          const crawltest::Deletion& d = deletions[r.checked];
          if (d.end == 0) break;  // still running: check it once it has returned
          if (d.end < r.start && r.names.count(d.objId))
            Fault(r.url + " names building " + std::to_string(d.objId) + " " +
                  std::to_string((r.start - d.end) / 1000000) + " ms after its deletion");
        }
      }
    }
  }

  void Fault(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_faults++ < 10) std::fprintf(stderr, "fault: %s\n", text.c_str());
  }
  int Faults() const { return m_faults; }
  long Requests() const { return m_requests; }
  long Compared() const { return m_compared; }

 private:
  std::string m_logFile;
  const std::vector<std::string>& m_urls;
  const pid_t m_parent = ::getppid();
  std::mutex m_mutex;
  int m_faults = 0;
  std::atomic<long> m_requests{0}, m_compared{0};
};
}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <log> <stop file> <ready file> <threads>\n", argv[0]);
    return 2;
  }
  const std::vector<std::string> urls = Crawl();
  if (urls.size() < 10) {
    std::fprintf(stderr, "the crawl found only %zu URLs\n", urls.size());
    return 3;
  }
  crawltest::AppendLine(argv[3], std::to_string(urls.size()));
  Worker worker(argv[1], urls);
  std::vector<std::thread> threads;
  const int count = std::atoi(argv[4]);
  for (int i = 0; i < count; ++i)
    threads.emplace_back(
        [&, i] { worker.Run(static_cast<unsigned>(::getpid() * 31 + i), argv[2]); });
  for (std::thread& t : threads) t.join();
  std::printf("requests=%ld compared=%ld faults=%d urls=%zu\n", worker.Requests(),
              worker.Compared(), worker.Faults(), urls.size());
  return worker.Faults() == 0 ? 0 : 1;
}
