// The tileset statistics job as the host drives it: the first poll starts a worker and answers
// progress 0, later polls answer the progress and then the stored result; the figures of a class
// and of all classes; one job per key however the polls race; restart; expiry; the unload while
// a job runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ModelDbTestSupport.h"
#include "nkcore/testkit/GltfModelBuilder.h"
#include "nkframe/Cleanups.h"
#include "tileset_info/TilesetInfoJob.h"
#include "tileset_info/TilesetInfoTable.h"
#include "tileset_info/TilesetInfoWorkers.h"

namespace nktiles {
namespace {
using mdbtest::Folder;
using nktest::Answer;
using nktest::TakeAnswer;
using Json = nlohmann::ordered_json;

Answer Poll(const std::string& ds, uint32_t classId, bool restart = false) {
  return TakeAnswer(GetTilesetInfoJson(ds.c_str(), classId, nullptr, restart));
}
bool Finished(const Answer& a) {
  return !a.json.contains("progress");
}

// Polls until the job has stored its result.
Answer PollUntilDone(const std::string& ds, uint32_t classId) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    Answer a = Poll(ds, classId);
    if (Finished(a) || std::chrono::steady_clock::now() > deadline) return a;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Holds class jobs after a given number of rows until the test lets them go on (or the unload
// stops them).
struct RowGate {
  std::mutex mutex;
  std::condition_variable cv;
  int64_t allowed = 0;
  int64_t reached = 0;
};
RowGate g_gate;
void GateHook(int64_t rowsDone) {
  std::unique_lock<std::mutex> lock(g_gate.mutex);
  g_gate.reached = rowsDone;
  g_gate.cv.notify_all();
  // The unload raises its stop flag without telling this gate, so the wait looks at it often.
  while (g_gate.allowed < rowsDone && !TilesetInfoStopping())
    g_gate.cv.wait_for(lock, std::chrono::milliseconds(5));
}
void Allow(int64_t rows) {
  std::lock_guard<std::mutex> lock(g_gate.mutex);
  g_gate.allowed = rows;
  g_gate.cv.notify_all();
}
// A fresh gate: nothing reached, nothing allowed.
void ResetGate() {
  std::lock_guard<std::mutex> lock(g_gate.mutex);
  g_gate.allowed = 0;
  g_gate.reached = 0;
}
void WaitReached(int64_t rows) {
  std::unique_lock<std::mutex> lock(g_gate.mutex);
  g_gate.cv.wait_for(lock, std::chrono::seconds(30), [&] { return g_gate.reached >= rows; });
}

std::atomic<int64_t> g_now{1700000000};
int64_t TestClock() {
  return g_now.load();
}

class TilesetInfoJob : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGate();
    const auto dir = Folder("db");
    nktest::SmallTileset(dir / "small.nkd");
    MakeCountsDb(dir / "counts.nkd");
    nktest::RegistryBuilder()
        .DataSource("small", dir / "small.nkd")
        .DataSource("counts", dir / "counts.nkd")
        .Apply();
  }
  void TearDown() override {
    Allow(1 << 30);
    SetTilesetInfoRowHook(nullptr);
    StopTilesetInfoWorkers();  // what the unload does; leaves an empty table for the next test
    SetTilesetInfoClock(nullptr);
  }

  // Class 1 "A": 19 tiles with one box each; class 2 "B": 20 tiles; class 3 "EMPTY": a root and
  // no object; class 4 "<GROUP>": no set, never counted.
  static void MakeCountsDb(const std::filesystem::path& file) {
    nktest::ModelDbBuilder b(file);
    b.CoordSys(1, "WGS84", 6378137, 298.257223563, 120, 5e6, 0, 1).DefaultTechniques();
    b.Set(1, "S", "s");
    b.Class(1, "A", "甲", 1).Class(2, "B", "乙", 1).Class(3, "EMPTY", "空", 1);
    b.Class(4, "<GROUP>", "组", std::nullopt);
    const std::string bv = R"({"region":[2.09,0.52,2.1,0.53,0,10]})";
    auto box = nktest::GltfModelBuilder().Box("box", "wall", {1, 1, 1}, {0, 0, 0}).Blob();
    int32_t obj = 1;
    for (int cls = 1; cls <= 2; ++cls) {
      const int32_t root = cls * 100 + 1;
      const int tiles = cls == 1 ? 19 : 20;
      for (int i = 0; i < tiles; ++i) {
        nktest::TileSpec t{root + i};
        if (i > 0) t.parent = root;
        t.geoClass = cls;
        t.bv = bv;
        b.Tile(1, t);
        nktest::ObjectSpec o{obj, "O" + std::to_string(obj), "", root + i};
        o.model = box;
        b.Object(cls, o);
        ++obj;
      }
    }
    nktest::TileSpec emptyRoot{301};
    emptyRoot.geoClass = 3;
    emptyRoot.bv = bv;
    b.Tile(1, emptyRoot);
    b.Write();
  }
};

TEST_F(TilesetInfoJob, FirstPollStartsAndLaterPollsGetTheResult) {
  Answer first = Poll("small", 5);
  EXPECT_EQ(first.text,
            R"({"datasource":"small","geoClassId":5,"Error":{"ErrorCode":0},"progress":0})");
  Answer done = PollUntilDone("small", 5);
  EXPECT_EQ(
      nktest::MemberOrder(done.json, ""),
      (std::vector<std::string>{"datasource", "geoClassId", "geoClassType", "geoClassTypeName",
                                "time", "tileCount", "geosCount", "meshesCount", "primitivesCount",
                                "vertexesCount", "trisCount", "maxVertexesTile", "maxTrisTile",
                                "maxMaterialsTile", "tiles", "materials", "releasedMaterials"}));
  // Six boxes (24 vertices, 12 triangles each) in five tiles; tile 150 holds two.
  EXPECT_EQ(done.json["geoClassType"], "BUILDING");
  EXPECT_EQ(done.json["geoClassTypeName"], "建筑");
  EXPECT_EQ(done.json["tileCount"], 5);
  EXPECT_EQ(done.json["geosCount"], 6);
  EXPECT_EQ(done.json["meshesCount"], 6);
  EXPECT_EQ(done.json["primitivesCount"], 6);
  EXPECT_EQ(done.json["vertexesCount"], 144);
  EXPECT_EQ(done.json["trisCount"], 72);
  EXPECT_EQ(done.json["maxVertexesTile"]["tileId"], 150);
  EXPECT_EQ(done.json["maxTrisTile"]["tileId"], 150);
  EXPECT_EQ(done.json["maxMaterialsTile"]["tileId"], 1);  // a tie keeps the first tile
  std::vector<int> ids;
  for (const auto& t : done.json["tiles"]) ids.push_back(t["tileId"].get<int>());
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 14, 150, 160}));
  EXPECT_TRUE(nktest::SameJson(
      done.json["tiles"][3].dump(),
      R"({"tileId":150,"geosCount":2,"vertexesCount":48,"trisCount":24,"meshesCount":2,)"
      R"("primitivesCount":2,"usedMaterialsCount":1,)"
      R"("src":{"meshesCount":2,"primitivesCount":2,"usedMaterialsCount":1}})"));
  EXPECT_TRUE(nktest::SameJson(done.json["materials"].dump(),
                               R"({"count":1,"nk_colored":{"count":1,"materials":["wall"]}})"));
  EXPECT_EQ(done.json["releasedMaterials"], done.json["materials"]);
  // The same text on every later poll.
  EXPECT_EQ(Poll("small", 5).text, done.text);
}

TEST_F(TilesetInfoJob, BlockReferencesInsteadOfMaterials) {
  Answer done = (Poll("small", 6), PollUntilDone("small", 6));
  EXPECT_EQ(done.json["glbDefCount"], 1);
  EXPECT_EQ(done.json["glbRefCount"], 1);
  EXPECT_EQ(done.json["maxGlbRefTile"]["tileId"], 7);
  EXPECT_EQ(done.json["maxGlbRefTile"]["meshesCount"], 1);  // node references, not meshes
  EXPECT_EQ(done.json["onlyOneRefGlbCount"], 1);
  EXPECT_EQ(done.json["onlyOneRefGlbs"], Json::parse(R"(["box1"])"));
  EXPECT_FALSE(done.json.contains("materials"));
  EXPECT_FALSE(done.json.contains("meshesCount"));
}

TEST_F(TilesetInfoJob, ClassErrorsAreStoredResults) {
  Poll("counts", 3);
  EXPECT_EQ(PollUntilDone("counts", 3).text,
            R"({"datasource":"counts","geoClassId":3,"geoClassType":"EMPTY",)"
            R"("geoClassTypeName":"空","Error":{"ErrorCode":16,"DisplayText":"数据为空"}})");
  Poll("counts", 99);
  EXPECT_EQ(PollUntilDone("counts", 99).text,
            R"({"Error":{"ErrorCode":2,"DisplayText":"OpenGeoClassById失败!未发现地理类 99"},)"
            R"("datasource":"counts","geoClassId":99})");
}

TEST_F(TilesetInfoJob, TileListOnlyBelowTwentyTiles) {
  Poll("counts", 1);
  Poll("counts", 2);
  Answer a = PollUntilDone("counts", 1);
  Answer b = PollUntilDone("counts", 2);
  EXPECT_EQ(a.json["tileCount"], 19);
  EXPECT_EQ(a.json["tiles"].size(), 19u);
  EXPECT_EQ(b.json["tileCount"], 20);
  EXPECT_FALSE(b.json.contains("tiles"));
}

TEST_F(TilesetInfoJob, AllClassesAndEachClassUnderItsOwnKey) {
  Answer first = TakeAnswer(GetTilesetInfoJson("counts", kAllGeoClasses, nullptr, false));
  EXPECT_EQ(first.text,
            R"({"datasource":"counts","geoClassId":-1,"Error":{"ErrorCode":0},"progress":0})");
  Answer all = PollUntilDone("counts", kAllGeoClasses);
  EXPECT_EQ(nktest::MemberOrder(all.json, ""),
            (std::vector<std::string>{"time", "datasource", "tilesCount", "geoClassCount",
                                      "geoCount", "meshesCount", "triCount", "vsCount",
                                      "glbDefCount", "glbRefCount", "materialsCount", "allDatas"}));
  EXPECT_EQ(all.json["geoClassCount"], 3);  // A, B and EMPTY; "<GROUP>" is not counted
  EXPECT_EQ(all.json["tilesCount"], 39);
  EXPECT_EQ(all.json["geoCount"], 39);
  EXPECT_EQ(all.json["vsCount"], 39 * 24);
  EXPECT_EQ(all.json["triCount"], 39 * 12);
  EXPECT_EQ(all.json["materialsCount"], 2);
  ASSERT_EQ(all.json["allDatas"].size(), 3u);
  EXPECT_EQ(all.json["allDatas"][2]["Error"]["ErrorCode"], 16);
  // The class results were stored as well: a poll of class 2 answers at once, starting nothing.
  const uint64_t started = TilesetInfoWorkersStarted();
  Answer b = Poll("counts", 2);
  EXPECT_TRUE(Finished(b));
  EXPECT_EQ(b.json, all.json["allDatas"][1]);
  EXPECT_EQ(TilesetInfoWorkersStarted(), started);
}

TEST_F(TilesetInfoJob, ByTypeAndKeysIgnoreCase) {
  Answer first = TakeAnswer(GetTilesetInfoJsonByType("small", "building", false));
  EXPECT_EQ(first.text, R"({"datasource":"small","geoClassId":5,"geoClassType":"building",)"
                        R"("Error":{"ErrorCode":0},"progress":0})");
  Answer done = PollUntilDone("SMALL", 5);  // the same entry under another spelling
  EXPECT_EQ(done.json["geoClassType"], "building");
  EXPECT_EQ(done.json["datasource"], "small");

  struct Case {
    const char* ds;
    const char* type;
    std::string text;
  };
  const Case cases[] = {
      {"", "BUILDING", R"({"Error":{"ErrorCode":6,"DisplayText":"szDatasource不能为空"}})"},
      {"small", nullptr, R"({"Error":{"ErrorCode":6,"DisplayText":"szGeoClassType不能为空"}})"},
      {"small", "NOPE",
       R"({"Error":{"ErrorCode":2,"DisplayText":"OpenGeoClassByType失败!未发现地理类 NOPE"}})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TakeAnswer(GetTilesetInfoJsonByType(c.ds, c.type, false)).text, c.text);
  }
  EXPECT_EQ(Poll("", 5).text, R"({"Error":{"ErrorCode":6,"DisplayText":"szDatasource不能为空"}})");
}

TEST_F(TilesetInfoJob, RestartAndExpiry) {
  SetTilesetInfoClock(&TestClock);
  g_now = 1700000000;
  Poll("small", 5);
  const std::string done = PollUntilDone("small", 5).text;
  uint64_t started = TilesetInfoWorkersStarted();
  // Restart on a finished entry starts again.
  EXPECT_EQ(Poll("small", 5, true).json["progress"], 0);
  EXPECT_EQ(TilesetInfoWorkersStarted(), started + 1);
  PollUntilDone("small", 5);
  started = TilesetInfoWorkersStarted();
  // Twelve hours keep the result; a second more drops it and the poll starts a new job.
  g_now += kTilesetInfoKeepSeconds;
  EXPECT_TRUE(Finished(Poll("small", 5)));
  g_now += 1;
  EXPECT_EQ(Poll("small", 5).json["progress"], 0);
  EXPECT_EQ(TilesetInfoWorkersStarted(), started + 1);
}

// Held jobs: progress only grows, racing first polls start one job, restart starts no second.
TEST_F(TilesetInfoJob, OneJobPerKeyAndProgressNeverGoesBack) {
  Allow(0);
  SetTilesetInfoRowHook(&GateHook);
  const uint64_t started = TilesetInfoWorkersStarted();
  std::vector<std::thread> pollers;
  std::atomic<int> firstAnswers{0};
  for (int i = 0; i < 8; ++i) {
    pollers.emplace_back([&] {
      Answer a = Poll("counts", 1);
      if (a.json.contains("Error")) ++firstAnswers;
      EXPECT_EQ(a.json["progress"], 0);
    });
  }
  for (auto& t : pollers) t.join();
  EXPECT_EQ(TilesetInfoWorkersStarted(), started + 1);
  EXPECT_EQ(firstAnswers.load(), 1);

  uint32_t last = 0;
  for (int64_t rows = 1; rows <= 19; ++rows) {
    Allow(rows);
    WaitReached(rows + 1 <= 19 ? rows + 1 : 19);
    Answer a = Poll("counts", 1, rows == 5);  // a restart while running changes nothing
    if (Finished(a)) break;
    const uint32_t p = a.json["progress"].get<uint32_t>();
    EXPECT_GE(p, last) << "after " << rows << " rows";
    EXPECT_LT(p, 100u);
    last = p;
  }
  EXPECT_GT(last, 50u);
  Allow(1 << 30);
  EXPECT_EQ(PollUntilDone("counts", 1).json["geosCount"], 19);
  EXPECT_EQ(TilesetInfoWorkersStarted(), started + 1);
}

// The unload stops a running job, joins it and empties the table; a later poll starts afresh.
TEST_F(TilesetInfoJob, UnloadWhileAJobRuns) {
  Allow(3);
  SetTilesetInfoRowHook(&GateHook);
  Poll("counts", 2);
  WaitReached(4);
  nkframe::RunCleanups();  // returns only when the worker has ended
  Allow(1 << 30);
  Answer again = Poll("counts", 2);
  EXPECT_EQ(again.json["progress"], 0);
  EXPECT_TRUE(again.json.contains("Error"));  // a first answer: the old entry is gone
  EXPECT_EQ(PollUntilDone("counts", 2).json["geosCount"], 20);
}
}  // namespace
}  // namespace nktiles
