// The project data store and the depot project list against their floors, ratios printed after
// the runs:
//   set/doc1000        a keyed set on a document of 1000 named objects, against
//   floor/read_save    reading that document and saving it atomically (target at most 1.5)
//   get/doc1000        a get by key on that document, against
//   floor/read         reading it (target at most 1.3)
//   writers/projects   anonymous sets of 32 threads on 32 projects against one thread on one
//                      (rate ratio, target at least 4)
//   list/depot1000     the project list of a depot of 1000 project files, against
//   floor/scan_read    scanning the folder and reading each file (target at most 1.3)
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestInstall.h"
#include "nkfcu/NkHostApi.h"
#include "nkfcu/NkJsonUtils.h"
#include "nkfcu/NkStringUtils.h"
#include "nkos/NkOsFile.h"
#include "nkworkspace/ProjectJson.h"
#include "nkworkspace/ProjectLists.h"
#include "support/JsonFileFloors.h"
#include "support/RatioReport.h"

namespace {
namespace fs = std::filesystem;

constexpr int kObjects = 1000;
constexpr int kProjects = 1000;
constexpr int kWriters = 32;
fs::path g_store, g_list;

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

void MakeFixtures() {
  const fs::path root = nktest::TestInstall::Init().Root();
  g_store = root / "store";
  g_list = root / "list";
  std::string doc = R"({"namedObjs":{)";
  for (int i = 0; i < kObjects; ++i) {
    if (i) doc += ',';
    doc += "\"k" + std::to_string(i) + R"(":{"name":"object )" + std::to_string(i) +
           R"(","position":[120.5,30.25,12],"tags":["a","b"]})";
  }
  doc += "}}";
  Write(g_store / "P1" / "prjData" / "app.json", doc);
  for (int i = 0; i < kProjects; ++i) {
    Write(g_list / ("p" + std::to_string(i) + ".json"),
          R"({"name":"Project )" + std::to_string(i) +
              R"(","screenshot":"s.png","layers":[{"uri":"a.json"}],"camera_param":{"x":1}})");
  }
  nktest::RegistryBuilder().Depot("Store", g_store).Depot("List", g_list).Apply();
}

std::u16string DocPath() {
  return NkStringUtils::FromUtf8((g_store / "P1" / "prjData" / "app.json").string());
}

void BM_SetOnDocument(benchmark::State& state) {
  for (auto _ : state) {
    char* a = nkworkspace::SetPrjJson("Store", "P1", "app", "k500", R"({"name":"changed"})");
    nkFreeMem(a);
  }
}
BENCHMARK(BM_SetOnDocument)->Name("set/doc1000")->UseRealTime();

void BM_ReadAndSave(benchmark::State& state) {
  nkbench::ReadAndSaveJson(state, DocPath());
}
BENCHMARK(BM_ReadAndSave)->Name("floor/read_save")->UseRealTime();

void BM_GetByKey(benchmark::State& state) {
  for (auto _ : state) nkFreeMem(nkworkspace::GetPrjJsonByKey("Store", "P1", "app", "k500"));
}
BENCHMARK(BM_GetByKey)->Name("get/doc1000")->UseRealTime();

void BM_Read(benchmark::State& state) {
  nkbench::ReadJson(state, DocPath());
}
BENCHMARK(BM_Read)->Name("floor/read")->UseRealTime();

void BM_Writers(benchmark::State& state) {
  const std::string project = "W" + std::to_string(state.thread_index());
  for (auto _ : state) {
    nkFreeMem(nkworkspace::SetPrjJson("Store", project.c_str(), "app", "k", R"({"v":1})"));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Writers)->Name("writers/projects")->Threads(1)->Threads(kWriters)->UseRealTime();

void BM_DepotList(benchmark::State& state) {
  for (auto _ : state) nkFreeMem(nkworkspace::PrjListA("List", "http://h/"));
}
BENCHMARK(BM_DepotList)->Name("list/depot1000")->UseRealTime();

void BM_ScanAndRead(benchmark::State& state) {
  const std::string folder = g_list.string() + "/";
  for (auto _ : state) {
    std::vector<nkos::DirEntry> entries;
    nkos::ScanDir(folder, u"*.json", entries);
    for (const nkos::DirEntry& e : entries) {
      CMyJsonObj doc;
      NkJsonUtils::ReadJsonFile(NkStringUtils::FromUtf8(folder).append(e.name).c_str(), doc);
    }
  }
}
BENCHMARK(BM_ScanAndRead)->Name("floor/scan_read")->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  MakeFixtures();
  benchmark::Initialize(&argc, argv);
  nkbench::RatioReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  const std::string many = "writers/projects/real_time/threads:" + std::to_string(kWriters);
  nkbench::PrintRatios(
      r, {{"set/doc1000/real_time", "floor/read_save/real_time", 1.5, "set / read+save"},
          {"get/doc1000/real_time", "floor/read/real_time", 1.3, "get / read"},
          {many.c_str(), "writers/projects/real_time/threads:1", 4, "32 writers / 1 writer",
           nkbench::Bound::AtLeast, nkbench::Of::Rate},
          {"list/depot1000/real_time", "floor/scan_read/real_time", 1.3, "list / scan+read"}});
  benchmark::Shutdown();
  return 0;
}
