// The attribute exports against their floors, in one run each:
//   nkQueryAttrA of building 1 of the attribute fixture (6 registered fields) against the
//     registry rows of its class and its row by id with prepared statements (target: 4 times);
//   nkUpdateAttrA of one field against BEGIN IMMEDIATE; UPDATE … WHERE rowid=?; COMMIT
//     (target: 1.5 times);
//   nkUploadTempFileA of 64 MiB against write + fsync of the same bytes (target: 1.5 times).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "nkcore/testkit/Fixtures.h"
#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestInstall.h"
#include "norka/NorkaTileset.h"
#include "support/RatioReport.h"

namespace {
// Sets each export beside a bare SQLite or POSIX routine for comparable work and prints the ratios
// of the two times. main creates the database, registers it as "attrs" and fills the upload bytes
// before any benchmark starts, since the benchmarks rely on these globals. The query runs read row
// 1, while the export updates object 2 and the SQLite floor updates row 3, so the updates leave
// the queried row alone.
std::filesystem::path g_db, g_plainFile;
std::vector<uint8_t> g_bytes;

void BM_QueryAttr(benchmark::State& state) {
  for (auto _ : state) {
    uint32_t len = 0;
    char* answer = nkQueryAttrA("attrs", 1, 1, true, &len);
    // len starts at 0, so a call that leaves it unset fails this check too.
    if (answer == nullptr || len < 100) state.SkipWithError("no answer");
    nkFreeMem(answer);
  }
}

void BM_QueryFloor(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(g_db.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt *fields = nullptr, *row = nullptr;
  // Both statements are prepared once, outside the loop, so the floor pays for binding and
  // stepping but not for parsing SQL.
  sqlite3_prepare_v2(db,
                     "SELECT FIELDNAME, ALIASNAME, TYPE, SIZE, ENABLEEDIT, ENABLENULL, \"GROUP\" "
                     "FROM GeoColumRegistry WHERE GEOCLASS = ? ORDER BY rowid",
                     -1, &fields, nullptr);
  sqlite3_prepare_v2(db, "SELECT * FROM C_BUILDING WHERE rowid = ?", -1, &row, nullptr);
  for (auto _ : state) {
    sqlite3_bind_int(fields, 1, 1);
    int n = 0;
    while (sqlite3_step(fields) == SQLITE_ROW) {
      for (int i = 0; i < 7; ++i) benchmark::DoNotOptimize(sqlite3_column_text(fields, i));
      ++n;
    }
    // SQLite refuses to bind a statement that has been stepped and not reset, so without this the
    // next iteration could not bind again.
    sqlite3_reset(fields);
    sqlite3_bind_int(row, 1, 1);
    if (sqlite3_step(row) == SQLITE_ROW) {
      // SELECT * returns columns in table order, so 15 to 20 picks six values by position; a
      // column added before them in the fixture would shift the range.
      for (int i = 15; i < 21; ++i) benchmark::DoNotOptimize(sqlite3_column_text(row, i));
    }
    // The row is stepped only once and never reaches SQLITE_DONE, so this reset is what ends its
    // read.
    sqlite3_reset(row);
    // Guards the comparison: the floor counts only if it read all 6 registered fields.
    if (n != 6) state.SkipWithError("registry rows");
  }
  sqlite3_finalize(fields);
  sqlite3_finalize(row);
  sqlite3_close(db);
}

void BM_UpdateAttr(benchmark::State& state) {
  int floors = 0;
  for (auto _ : state) {
    // The value goes 1, 2, up to 99, then 0 and on again, so within a run no request repeats the
    // value before it and each one changes the row.
    const std::string request = R"({"Source":{"GeoClass":1,"ObjId":2},"Attrs":{"FLOORS":)" +
                                std::to_string(++floors % 100) + "}}";
    char* answer = nkUpdateAttrA("attrs", request.c_str(), nullptr);
    if (answer == nullptr || std::string(answer).find("\"ErrorCode\":0") == std::string::npos)
      state.SkipWithError("update failed");
    nkFreeMem(answer);
  }
}

void BM_UpdateFloor(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(g_db.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  // This setting belongs to the connection and is not stored in the file, so it is made after
  // every open. It governs how much syncing a commit does, and so moves the ratio.
  sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  sqlite3_stmt *begin = nullptr, *update = nullptr, *commit = nullptr;
  sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr);
  sqlite3_prepare_v2(db, "UPDATE C_BUILDING SET FLOORS = ? WHERE rowid = ?", -1, &update, nullptr);
  sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
  int floors = 0;
  for (auto _ : state) {
    sqlite3_step(begin);
    sqlite3_reset(begin);
    sqlite3_bind_int(update, 1, ++floors % 100);
    sqlite3_bind_int(update, 2, 3);
    sqlite3_step(update);
    sqlite3_reset(update);
    // If BEGIN IMMEDIATE did not get the write lock, no transaction is open and COMMIT fails as
    // well, so this check catches that case too.
    if (sqlite3_step(commit) != SQLITE_DONE) state.SkipWithError("commit");
    sqlite3_reset(commit);
  }
  sqlite3_finalize(begin);
  sqlite3_finalize(update);
  sqlite3_finalize(commit);
  sqlite3_close(db);
}

void BM_Upload(benchmark::State& state) {
  for (auto _ : state) {
    uint32_t len = 0;
    char* answer = nkUploadTempFileA(g_bytes.data(), static_cast<uint32_t>(g_bytes.size()),
                                     "big.bin", "application/octet-stream", &len);
    if (answer == nullptr || std::string(answer).find("FileId") == std::string::npos)
      state.SkipWithError("upload failed");
    nkFreeMem(answer);
  }
  // Emptied after the loop, outside the measured time, and made again at once so that the next run
  // finds the folder.
  std::filesystem::remove_all(nktest::TestInstall::Init().Root() / "upTemp");
  std::filesystem::create_directories(nktest::TestInstall::Init().Root() / "upTemp");
}

void BM_UploadFloor(benchmark::State& state) {
  int n = 0;
  for (auto _ : state) {
    // A new name for each pass (plain-1, plain-2), so each write creates a file instead of
    // overwriting one.
    const std::string path = g_plainFile.string() + std::to_string(++n);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The tests run in order and stop at the first failure, so a failed open is never written to.
    // A short write counts as a failure.
    if (fd < 0 ||
        ::write(fd, g_bytes.data(), g_bytes.size()) != static_cast<ssize_t>(g_bytes.size()) ||
        ::fsync(fd) != 0)
      state.SkipWithError("write");
    ::close(fd);
    // Inside the loop, so the removal counts toward the floor and the 64 MiB copies do not pile
    // up.
    std::filesystem::remove(path);
  }
}

BENCHMARK(BM_QueryAttr)->Name("query/nkQueryAttrA");
BENCHMARK(BM_QueryFloor)->Name("query/sqlite_floor");
BENCHMARK(BM_UpdateAttr)->Name("update/nkUpdateAttrA");
BENCHMARK(BM_UpdateFloor)->Name("update/sqlite_floor");
BENCHMARK(BM_Upload)->Name("upload/nkUploadTempFileA")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadFloor)->Name("upload/write_fsync")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const auto root = nktest::TestInstall::Init().Root();
  std::filesystem::create_directories(root / "data");
  g_db = root / "data" / "attrs.nkd";
  g_plainFile = root / "data" / "plain-";
  nktest::AttributeClasses(g_db);
  nktest::RegistryBuilder().DataSource("attrs", g_db).Apply();
  g_bytes.assign(size_t{64} << 20, 0);
  // Marks the first byte of each 4096-byte page with the low 8 bits of the page number: offset
  // 4096 gets 1, and offset 1048576, page 256, gets 0 again.
  for (size_t i = 0; i < g_bytes.size(); i += 4096) g_bytes[i] = static_cast<uint8_t>(i >> 12);

  benchmark::Initialize(&argc, argv);
  nkbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The names have to match the Name() strings of the registrations above.
  nkbench::PrintRatios(reporter, {{"query/nkQueryAttrA", "query/sqlite_floor", 4},
                                  {"update/nkUpdateAttrA", "update/sqlite_floor", 1.5},
                                  // On a shared machine the wall times wait on other processes.
                                  {"update/nkUpdateAttrA", "update/sqlite_floor", 1.5,
                                   "update/nkUpdateAttrA / update/sqlite_floor, CPU time",
                                   nkbench::Bound::AtMost, nkbench::Of::CpuTime},
                                  {"upload/nkUploadTempFileA", "upload/write_fsync", 1.5}});
  benchmark::Shutdown();
  return 0;
}
