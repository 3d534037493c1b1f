// Annotations, roam paths and plans against their floors, ratios printed after the runs:
//   add/annotations1000  a text add to a document of 1000 annotations (restored between runs),
//   floor/read_save      against reading that document and saving it atomically (at most 1.5)
//   clip/clips5MB        one clip from a 5 MB clips.json, against
//   floor/read_clips     reading that document (at most 1.3)
//   roam/points100k      the road-axis items of a line of 100 000 points, against
//   floor/read_czml      reading its JSON (at most 2.5)
//   plan/xml10MB         reading a plan whose Plan.xml is 10 MB, against
//   floor/read_base64    reading Plan.xml and base64-encoding it (at most 1.5)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestInstall.h"
#include "nkfcu/NkHostApi.h"
#include "nkfcu/NkJsonUtils.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/Codecs.h"
#include "nkos/NkOsFile.h"
#include "nkworkspace/Annotations.h"
#include "nkworkspace/Plans.h"
#include "nkworkspace/RoamPaths.h"
#include "support/JsonFileFloors.h"
#include "support/RatioReport.h"

namespace {
namespace fs = std::filesystem;

// Times the scene content calls against floors that read, save or encode the same files.
// MakeFixtures writes all documents under this depot and registers it as "D", the name the calls
// pass. The benchmarks then share those files. Only BM_Add changes one, and it puts the original
// text back after each add, so the order of the runs does not alter what they measure.
fs::path g_depot;
// The untouched annotation document, kept in memory so that BM_Add can restore the file from it.
std::string g_annotations;

// The temporary stream closes at the end of the statement, so the file is complete when this
// returns. An existing file is replaced.
void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::u16string U16(const fs::path& p) {
  return NkStringUtils::FromUtf8(p.string());
}

// The one place that names this file: the fixture, the restore in BM_Add and the floor must all
// mean the same document.
fs::path AnnotationFile() {
  return g_depot / "P1" / "annotations" / "annotation.json";
}

void MakeFixtures() {
  g_depot = nktest::TestInstall::Init().Root() / "depot";
  g_annotations = R"({"annotations":[)";
  for (int i = 1; i <= 1000; ++i) {
    if (i > 1) g_annotations += ',';
    g_annotations += R"({"id":)" + std::to_string(i) +
                     R"(,"userId":"u7","userName":"用户","depot":"D","projectId":"P1",)"
                     R"("date":"2026-01-01 12:00:00","type":0,"position":"120.1,30.2,15",)"
                     R"("content":"annotation number )" +
                     std::to_string(i) + "\"}";
  }
  // Matches the highest id written above, since the loop runs from 1 to 1000.
  g_annotations += R"(],"lastId":1000})";
  Write(AnnotationFile(), g_annotations);

  std::string clips = R"({"pathclips":[)";
  // The shift binds tighter than the comparison, so the limit is 5 242 880 bytes. Size is checked
  // before each clip and a clip takes some 670 bytes, which gives over 7000 clips; BM_Clip relies
  // on id 5000 being among them.
  for (int i = 0; clips.size() < 5u << 20; ++i) {
    if (i) clips += ',';
    clips += R"({"id":)" + std::to_string(i) + R"(,"name":"clip","bodyDuration":10,"clipItems":[)";
    for (int k = 0; k < 4; ++k) {
      if (k) clips += ',';
      clips += R"({"itemId":)" + std::to_string(k) +
               R"(,"itemName":"i","mapDuration":2,"duration":3,"isCustom":0,"cameraPoints":[)"
               R"({"x":120.123456,"y":30.654321,"z":55.5,"heading":1.2,"pitch":-0.5}]})";
    }
    clips += "]}";
  }
  clips += "]}";
  Write(g_depot / "F1" / "pathclip" / "clips.json", clips);

  // A fixed seed gives the same line in every run, so timings can be compared.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> jitter(0, 1e-3);
  std::string czml =
      R"([{"id":"document","version":"1.0"},{"id":"axis","polyline":{"positions":{"cartographicDegrees":[)";
  // Each point is longitude, latitude and height. Longitude goes from 120 to about 121 in steps of
  // 0.00001, with up to 0.001 of jitter on both coordinates; height cycles from 10 to 59.
  // to_string writes six decimals, enough to keep the step.
  for (int i = 0; i < 100000; ++i) {
    if (i) czml += ',';
    czml += std::to_string(120 + i * 1e-5 + jitter(random)) + ',' +
            std::to_string(30 + jitter(random)) + ',' + std::to_string(10 + i % 50);
  }
  czml += "]}}}]";
  Write(g_depot / "F1" / "axis" / "road.czml", czml);

  // Grows by whole task elements until it reaches 10 485 760 bytes, so the XML stays well formed
  // and passes the limit by less than one element.
  std::string xml = "<?xml version=\"1.0\"?><plan>";
  while (xml.size() < 10u << 20) xml += "<task id=\"1\" start=\"2026-01-01\" end=\"2026-02-01\"/>";
  xml += "</plan>";
  Write(g_depot / "F1" / "ProjPlan" / "Project" / "Big" / "Plan.xml", xml);
  Write(g_depot / "F1" / "ProjPlan" / "Project" / "Big" / "Plan.json", R"({"tasks":1})");
  // Goes into the install root, not into the depot.
  Write(nktest::TestInstall::Init().Root() / "VazuConfig.ini", "[VAZU]\r\nSpeed=20");
  nktest::RegistryBuilder().Depot("D", g_depot).Apply();
}

// An add makes the document longer, so without the restore each round would work on a larger file
// than the one before.
void BM_Add(benchmark::State& state) {
  const std::string path = AnnotationFile().string();
  for (auto _ : state) {
    bool ok = false;
    nkFreeMem(
        nkworkspace::AddDynAnnotation("u", "n", "D", "P1", 0, "new", "1,2,3", nullptr, 0, &ok));
    // The check and the restoring write stay outside the measured time.
    state.PauseTiming();
    if (!ok) state.SkipWithError("add failed");
    nkos::WriteFileAtomic(path, g_annotations.data(), g_annotations.size(), false);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Add)->Name("add/annotations1000")->UseRealTime();

// Reads the same file as BM_Add, which has left it with its original 1000 annotations.
void BM_ReadSave(benchmark::State& state) {
  nkbench::ReadAndSaveJson(state, U16(AnnotationFile()));
}
BENCHMARK(BM_ReadSave)->Name("floor/read_save")->UseRealTime();

void BM_Clip(benchmark::State& state) {
  for (auto _ : state) {
    bool ok = false;
    // Id 5000 lies about two thirds into the file, so the clip is neither the first nor the last.
    nkFreeMem(nkworkspace::GetRoamPathClip("D", "F1", 5000, &ok));
    if (!ok) state.SkipWithError("no clip");
  }
}
BENCHMARK(BM_Clip)->Name("clip/clips5MB")->UseRealTime();

void BM_ReadClips(benchmark::State& state) {
  nkbench::ReadJson(state, U16(g_depot / "F1" / "pathclip" / "clips.json"));
}
BENCHMARK(BM_ReadClips)->Name("floor/read_clips")->UseRealTime();

void BM_Roam(benchmark::State& state) {
  for (auto _ : state) nkFreeMem(nkworkspace::GetRoamPathInfo("D", "F1", "road"));
}
BENCHMARK(BM_Roam)->Name("roam/points100k")->UseRealTime();

// The document's top level is an array, so it is read into a CMyJsonValue and its array length is
// used to keep the result alive.
void BM_ReadCzml(benchmark::State& state) {
  const std::u16string path = U16(g_depot / "F1" / "axis" / "road.czml");
  for (auto _ : state) {
    CMyJsonValue doc;
    NkJsonUtils::ReadJsonFileEx(path.c_str(), doc);
    benchmark::DoNotOptimize(doc.ValueArrLength());
  }
}
BENCHMARK(BM_ReadCzml)->Name("floor/read_czml")->UseRealTime();

// "Big" is the folder MakeFixtures wrote under ProjPlan/Project, the same one whose Plan.xml the
// floor encodes.
void BM_Plan(benchmark::State& state) {
  for (auto _ : state) {
    nkFreeMem(nkworkspace::ProjPlanQuery(
        "D", "F1", R"({"Type":"获取特定Project进度数据","ProjectName":"Big"})"));
  }
}
BENCHMARK(BM_Plan)->Name("plan/xml10MB")->UseRealTime();

void BM_ReadBase64(benchmark::State& state) {
  const std::string path = (g_depot / "F1" / "ProjPlan" / "Project" / "Big" / "Plan.xml").string();
  for (auto _ : state) {
    nkos::Buffer bytes;
    // The 1 GiB limit is far above the 10 MiB file.
    nkos::ReadWholeFile(path, bytes, 1u << 30);
    // Base64 makes 4 characters of every 3 bytes, so about 14 million here. This buffer is
    // released with std::free, unlike the nkworkspace answers, which go to nkFreeMem.
    NkWChar* text = Base64Encode(bytes.data, static_cast<uint32_t>(bytes.size));
    benchmark::DoNotOptimize(text);
    std::free(text);
  }
}
BENCHMARK(BM_ReadBase64)->Name("floor/read_base64")->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  MakeFixtures();
  benchmark::Initialize(&argc, argv);
  nkbench::RatioReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  // Names are given as reported, with the "/real_time" that UseRealTime adds. The limits are upper
  // bounds: an add of 12 ms over a floor of 10 ms is 1.2, within 1.5.
  nkbench::PrintRatios(
      r,
      {{"add/annotations1000/real_time", "floor/read_save/real_time", 1.5, "add / read+save"},
       {"clip/clips5MB/real_time", "floor/read_clips/real_time", 1.3, "clip / read"},
       {"roam/points100k/real_time", "floor/read_czml/real_time", 2.5, "roam items / read"},
       {"plan/xml10MB/real_time", "floor/read_base64/real_time", 1.5, "plan read / read+base64"}});
  benchmark::Shutdown();
  return 0;
}
