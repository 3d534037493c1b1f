// The first crawl of a synthetic city of 2000 buildings (trees and roads too) with a cache folder
// registered: every tileset document and tile body fetched once through nkGetDataByURLExA, as a
// crawler would, each answer built and stored in the cache.
//   crawl/first_crawl    the crawl, each iteration under a data-source name of its own (the same
//                        file), so every iteration meets an empty cache folder and a new connection
//   crawl/floor          the sum of the answers' floors: per body its rows read with the plain
//                        SQLite C API (the model column and the attributes) and its bytes written
//                        with write(); per document its bytes written; per stored file a write
//                        of a temporary file and its rename
// Prints the ratio after the runs (target: at most 3) of wall time, and of this process's CPU
// time beside it: on a shared machine other processes on the pinned CPU stretch wall times.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/SyntheticCity.h"
#include "nkcore/testkit/TestInstall.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkStringUtils.h"
#include "norka/NorkaTileset.h"
#include "router/TileUrlRoute.h"
#include "support/RatioReport.h"
#include "test/TilesetUris.h"

namespace {

constexpr int kCrawls = 3;  // iterations of crawl/first_crawl, each with a data source of its own
// Repetitions go on to further sources: a source crawled once answers from its cache after.
constexpr int kSources = kCrawls * 10;
int g_crawled = 0;
const std::vector<std::string> kRoots = {"/1_1_0.json", "/1_2_0.json", "/2_3_0.json",
                                         "/2_4_0.json"};

struct Answer {
  std::string url;
  size_t bytes = 0;
  bool body = false;
  std::string table, column;  // of a body's rows
  uint32_t tileId = 0;
};

struct Crawl {
  std::filesystem::path db, cache, scratch;
  std::vector<Answer> answers;
  std::vector<size_t> storedSizes;         // the files the crawl stored, by size
  std::map<uint32_t, std::string> tables;  // class id: table
};
Crawl g_crawl;

std::string Source(int crawl) {
  return "crawl" + std::to_string(crawl);
}

std::string Ask(const std::string& source, const std::string& url) {
  uint32_t length = 0;
  int type = 0;
  CNkObject* mime = nullptr;
  uint64_t error = 0;
  char* bytes = nkGetDataByURLExA(source.c_str(), url.c_str(), &length, &type, &mime, &error);
  std::string out = bytes != nullptr ? std::string(bytes, length) : std::string();
  nkFreeMem(bytes);
  nkCloseHandle(reinterpret_cast<uint64_t>(mime));
  nkCloseHandle(error);
  return out;
}

// The crawl of data source 0: documents from the class roots down, bodies as they are named.
void Discover() {
  sqlite3* db = nullptr;
  sqlite3_open_v2(g_crawl.db.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT ID, TABLENAME FROM NK_DATACLASS", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW)
    g_crawl.tables[static_cast<uint32_t>(sqlite3_column_int(st, 0))] =
        reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
  sqlite3_finalize(st);
  sqlite3_close(db);

  std::vector<std::string> queue(kRoots.rbegin(), kRoots.rend());
  std::set<std::string> seen(queue.begin(), queue.end());
  while (!queue.empty()) {
    Answer a;
    a.url = queue.back();
    queue.pop_back();
    const std::string bytes = Ask(Source(0), a.url);
    a.bytes = bytes.size();
    const nktiles::TileUrlRoute route = nktiles::RouteTileUrl(NkStringUtils::FromUtf8(a.url));
    a.body = route.kind == nktiles::TileUrlKind::kTileBody;
    if (a.body) {
      a.table = g_crawl.tables[route.classId];
      a.column = route.compiled ? "COMPMODEL" : "MODEL";
      a.tileId = route.tileId;
    }
    g_crawl.answers.push_back(a);
    if (a.body) continue;
    for (const std::string& uri : crawltest::Uris(bytes)) {
      const std::string next = crawltest::Resolve(a.url, uri);
      if ((next.ends_with(".json") || next.ends_with(".b3dm") || next.ends_with(".i3dm")) &&
          seen.insert(next).second)
        queue.push_back(next);
    }
  }
  for (const auto& e : std::filesystem::recursive_directory_iterator(g_crawl.cache))
    if (e.is_regular_file() && e.path().filename() != "cache.dat")
      g_crawl.storedSizes.push_back(static_cast<size_t>(e.file_size()));
}

void BM_FirstCrawl(benchmark::State& state) {
  int crawl = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    if (g_crawled == kSources) {
      state.SkipWithError("more repetitions than data sources with an empty cache");
      break;
    }
    ++crawl;
    const std::string source = Source(++g_crawled);
    for (const Answer& a : g_crawl.answers) {
      const std::string answer = Ask(source, a.url);
      if (answer.size() != a.bytes) state.SkipWithError(("another answer for " + a.url).c_str());
      bytes += answer.size();
    }
  }
  state.counters["answers"] = static_cast<double>(g_crawl.answers.size());
  state.counters["stored"] = static_cast<double>(g_crawl.storedSizes.size());
  state.counters["MB"] = static_cast<double>(bytes) / crawl / 1e6;
}

// The columns a body's build reads: the model and the attributes, not the other blobs.
std::string RowColumns(sqlite3* db, const Answer& a) {
  std::string columns;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, ("SELECT name, type FROM pragma_table_info('" + a.table + "')").c_str(),
                     -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    if (type == "BLOB" && name != a.column) continue;
    columns += (columns.empty() ? "\"" : ", \"") + name + "\"";
  }
  sqlite3_finalize(st);
  return columns;
}

void BM_CrawlFloor(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(g_crawl.db.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  std::map<std::string, sqlite3_stmt*> rows;  // per table and column
  for (const Answer& a : g_crawl.answers) {
    sqlite3_stmt*& st = rows[a.table + "." + a.column];
    if (!a.body || st != nullptr) continue;
    const std::string sql =
        "SELECT " + RowColumns(db, a) + " FROM \"" + a.table + "\" WHERE TILE = ?1 ORDER BY OBJID";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  }
  size_t largest = 0;
  for (const Answer& a : g_crawl.answers) largest = std::max(largest, a.bytes);
  for (size_t s : g_crawl.storedSizes) largest = std::max(largest, s);
  const std::vector<char> bytes(largest, 'x');
  const std::filesystem::path out = g_crawl.scratch / "answer";
  const int answerFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int round = 0;
  for (auto _ : state) {
    const std::filesystem::path folder = g_crawl.scratch / std::to_string(++round);
    std::filesystem::create_directories(folder);
    for (const Answer& a : g_crawl.answers) {
      if (a.body) {
        sqlite3_stmt* st = rows[a.table + "." + a.column];
        sqlite3_bind_int64(st, 1, a.tileId);
        size_t read = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
          for (int c = 0, n = sqlite3_column_count(st); c < n; ++c) {
            benchmark::DoNotOptimize(sqlite3_column_blob(st, c));
            read += static_cast<size_t>(sqlite3_column_bytes(st, c));
          }
        sqlite3_reset(st);
        benchmark::DoNotOptimize(read);
      }
      if (::pwrite(answerFd, bytes.data(), a.bytes, 0) != static_cast<ssize_t>(a.bytes))
        state.SkipWithError("write failed");
    }
    int n = 0;
    for (size_t size : g_crawl.storedSizes) {
      const std::string name = (folder / std::to_string(++n)).string();
      const std::string temporary = name + ".tmp";
      const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0 || ::write(fd, bytes.data(), size) != static_cast<ssize_t>(size))
        state.SkipWithError("store failed");
      ::close(fd);
      ::rename(temporary.c_str(), name.c_str());
    }
  }
  ::close(answerFd);
  for (auto& [key, st] : rows) sqlite3_finalize(st);
  sqlite3_close(db);
}

BENCHMARK(BM_FirstCrawl)
    ->Name("crawl/first_crawl")
    ->Iterations(kCrawls)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrawlFloor)->Name("crawl/floor")->Iterations(kCrawls)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const auto root = nktest::TestInstall::Init().Root();
  g_crawl.db = root / "data" / "city.nkd";
  g_crawl.cache = root / "cache";
  g_crawl.scratch = root / "floor";
  std::filesystem::create_directories(root / "data");
  std::filesystem::create_directories(g_crawl.scratch);
  nktest::CityOptions options;
  options.buildings = 2000;
  nktest::SyntheticCity(g_crawl.db, options);
  nktest::RegistryBuilder registry;
  for (int crawl = 0; crawl <= kSources; ++crawl) registry.DataSource(Source(crawl), g_crawl.db);
  registry.Cache(g_crawl.cache);
  registry.Apply();
  Discover();
  size_t bodies = 0;
  for (const Answer& a : g_crawl.answers) bodies += a.body ? 1 : 0;
  std::printf("%zu answers (%zu bodies), %zu stored files\n", g_crawl.answers.size(), bodies,
              g_crawl.storedSizes.size());

  benchmark::Initialize(&argc, argv);
  nkbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string runs = "/iterations:" + std::to_string(kCrawls);
  const std::string crawl = "crawl/first_crawl" + runs, floor = "crawl/floor" + runs;
  nkbench::PrintRatios(reporter,
                       {{crawl.c_str(), floor.c_str(), 3, "first crawl / floors"},
                        {crawl.c_str(), floor.c_str(), 3, "first crawl / floors, CPU time",
                         nkbench::Bound::AtMost, nkbench::Of::CpuTime}});
  benchmark::Shutdown();
  return 0;
}
