// Four processes of eight threads each crawl a city through one cache folder while this process
// deletes buildings for at least 60 s and 50 deletions: each second three buildings of one tile
// back to back, so that the rebuilds after one deletion are still running when the next commits.
// After a deletion has committed, no process may serve a body that still holds the building,
// and every answer compared with a fresh build of the database must equal it (crawl_worker.cpp
// does the checks).
#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "CrawlDeletionLog.h"
#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/SyntheticCity.h"
#include "nkcore/testkit/TestInstall.h"
#include "nkfcu/testkit/Answers.h"
#include "nktiles/ObjectDeletion.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using crawltest::NowNs;

constexpr int kWorkers = 4;
constexpr int kBuildings = 400;
constexpr int kBurst = 3;
constexpr int64_t kMinRunNs = 60'000'000'000;
constexpr int kMinDeletions = 50;

pid_t Spawn(const std::vector<std::string>& args, const fs::path& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The buildings ordered by their tile.
std::vector<int> BuildingsByTile(const fs::path& city) {
  std::vector<int> ids;
  sqlite3* db = nullptr;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_open_v2(city.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "SELECT OBJID FROM C_BUILDING ORDER BY TILE, OBJID", -1, &st,
                         nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) ids.push_back(sqlite3_column_int(st, 0));
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return ids;
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

TEST(CrawlDuringDeletions, NoProcessServesADeletedBuilding) {
  const fs::path root = nktest::TestInstall::Init().Root();
  fs::create_directories(root / "data");
  nktest::CityOptions options;
  options.buildings = kBuildings;
  nktest::SyntheticCity(root / "data" / "city.nkd", options);
  nktest::RegistryBuilder()
      .DataSource("city", root / "data" / "city.nkd")
      .Cache(root / "cache")
      .Apply();
  const std::string log = (root / "deletions.log").string(), stop = (root / "stop").string();
  std::ofstream(log).close();

  std::vector<pid_t> workers;
  for (int i = 0; i < kWorkers; ++i) {
    const std::string ready = (root / ("ready" + std::to_string(i))).string();
    workers.push_back(Spawn({NK_CRAWL_WORKER, log, stop, ready, "8"},
                            root / ("worker" + std::to_string(i) + ".out")));
    ASSERT_GT(workers.back(), 0);
  }
  // The deletions start once every process has crawled the tree.
  for (int i = 0; i < kWorkers; ++i) {
    const fs::path ready = root / ("ready" + std::to_string(i));
    for (int wait = 0; wait < 1200 && !fs::exists(ready); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fs::exists(ready)) << "worker " << i << " did not finish its crawl";
  }

  const std::vector<int> ids = BuildingsByTile(root / "data" / "city.nkd");
  ASSERT_EQ(ids.size(), static_cast<size_t>(kBuildings));
  const int64_t started = NowNs();
  int deletions = 0;
  while ((NowNs() - started < kMinRunNs || deletions < kMinDeletions) &&
         deletions < static_cast<int>(ids.size())) {
    const int id = ids[static_cast<size_t>(deletions)];
    ASSERT_TRUE(crawltest::AppendLine(log, "begin " + std::to_string(NowNs())));
    const nktiles::ObjectIdMultimap objects{{1, id}};
    const nktest::Answer answer = nktest::TakeAnswer(nktiles::DeleteObjsInDB("city", &objects));
    ASSERT_EQ(nktest::ErrorCodeOf(answer), 0) << answer.text;
    ASSERT_TRUE(
        crawltest::AppendLine(log, "end " + std::to_string(NowNs()) + " " + std::to_string(id)));
    if (++deletions % kBurst == 0) std::this_thread::sleep_for(std::chrono::milliseconds(800));
  }
  const int64_t ran = NowNs() - started;
  std::ofstream(stop).close();

  for (int i = 0; i < kWorkers; ++i) {
    int status = 0;
    ASSERT_EQ(waitpid(workers[static_cast<size_t>(i)], &status, 0),
              workers[static_cast<size_t>(i)]);
    const std::string report = ReadText(root / ("worker" + std::to_string(i) + ".out"));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "worker " << i << ": " << report << " (status " << status << ")";
    long requests = 0, compared = 0;
    std::sscanf(report.c_str(), "requests=%ld compared=%ld", &requests, &compared);
    EXPECT_GT(requests, 0) << report;
    EXPECT_GT(compared, 0) << report;
    std::printf("worker %d: %s", i, report.c_str());
  }
  EXPECT_GE(deletions, kMinDeletions);
  EXPECT_GE(ran, kMinRunNs);
  std::printf("%d deletions in %.1f s\n", deletions, static_cast<double>(ran) / 1e9);
}
