// JSON as a tileset answer uses it: building a document of 200 child tiles with UTF-8 keys and
// typed setters (fresh keys appended with AppendNew), writing it into the answer buffer, and
// reading such a text back.
#include <benchmark/benchmark.h>

#include <string>

#include "nkfcu/NkExports.h"
#include "nkfcu/NkJson.h"

namespace {

// Fills one document shape through Build and times three uses of it: building and writing
// together, writing a finished document, and parsing its text. The difference between the first
// two is roughly the cost of building and destroying the document. The writing runs count child
// tiles as items, while the reading run reports bytes.
constexpr int kChildren = 200;

void Build(CMyJsonObj& doc) {
  doc.SetString("asset\\version", std::string_view("1.0"));
  doc.SetDouble("geometricError", 500.0);
  doc.SetString("root\\refine", std::string_view("ADD"));
  doc.SetDouble("root\\geometricError", 250.0);
  auto* children = CMyJsonValue::NewArray();
  for (int i = 0; i < kChildren; ++i) {
    auto* child = CMyJsonValue::NewObject();
    CMyJsonObj* c = child->ValueObj();
    auto* region = CMyJsonValue::NewArray();
    // West and east shift together by 1e-6 a child, so the width stays the same; the top height
    // runs from 300 to 499.
    region->Json() = nlohmann::ordered_json::array({1.9896753472735358 + i * 1e-6,
                                                    0.5463987924765235, 1.98970145343894 + i * 1e-6,
                                                    0.5464209082958311, -12.5, 300.0 + i});
    c->AppendNew("boundingVolume", CMyJsonValue::NewObject());
    // The path steps into the object appended just above, so the append has to come first.
    c->SetItem("boundingVolume\\region", region);
    // Runs from 62.5 for the first child to 0.3125 for the last, so the written numbers differ in
    // length.
    c->AppendNew("geometricError", new CMyJsonValue(62.5 / (i + 1)));
    // The view points into a temporary string, which lives only until this call returns.
    c->SetString("content\\uri", std::string_view("7_0_" + std::to_string(i) + ".b3dm"));
    children->PushArr(child);
  }
  doc.SetItem("root\\children", children);
}

void BuildAndWriteTileset(benchmark::State& state) {
  for (auto _ : state) {
    CMyJsonObj doc;
    Build(doc);
    char* text = doc.CreateUTF8Json();
    benchmark::DoNotOptimize(text);
    nkFreeMem(text);
  }
  state.SetItemsProcessed(state.iterations() * kChildren);
}

void WriteTileset(benchmark::State& state) {
  CMyJsonObj doc;
  Build(doc);
  for (auto _ : state) {
    char* text = doc.CreateUTF8Json();
    benchmark::DoNotOptimize(text);
    nkFreeMem(text);
  }
  state.SetItemsProcessed(state.iterations() * kChildren);
}

void ReadTileset(benchmark::State& state) {
  CMyJsonObj doc;
  Build(doc);
  std::string text;
  doc.AppendUTF8Json(text);
  for (auto _ : state) {
    // A fresh document for each pass, so its destruction is timed with the parse.
    CMyJsonObj back;
    benchmark::DoNotOptimize(back.LoadUTF8(text.data(), text.size()));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

BENCHMARK(BuildAndWriteTileset);
BENCHMARK(WriteTileset);
BENCHMARK(ReadTileset);

}  // namespace
