// The documents of a whole synthetic city, crawled as a client does: every child URI resolved
// against the document that holds it must land on the one place the layout gives that child's
// document, every body URI beside its tile's document; and 3d-tiles-tools reads each tree as
// 3D Tiles 1.0 with its external tilesets, resolving the same documents and bodies.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <set>

#include "TilesCoreTest.h"
#include "documents/TilesetDocument.h"
#include "nkcore/testkit/SyntheticCity.h"

using namespace tilestest;
namespace fs = std::filesystem;

namespace {

struct TileFacts {
  int32_t id, geoClass;
  uint32_t stamp;
  bool simplified, instanced;
};

TileFacts FactsOf(CNkTile& t) {
  return {static_cast<int32_t>(t.GetTileId()), static_cast<int32_t>(t.GetGeoClassId()),
          t.GetLastUpdateTime(), t.GetIsSimply(), t.GetIsInstancedTile()};
}

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", v);
  return buf;
}
int32_t Bucket(int32_t t) {
  return ((t - 1) / 100 + 1) * 100;
}

// Where the layout puts a tile's document and its body, relative to the top of its tree.
fs::path DocumentPlace(int32_t set, const TileFacts& t, const std::string& suffix) {
  const std::string stamp = "_ver" + Hex(t.stamp) + suffix + ".json";
  if (t.geoClass == -1)
    return fs::path("subTilesets") / (std::to_string(set) + "_" + std::to_string(t.id) + stamp);
  return fs::path(std::to_string(t.geoClass)) / std::to_string(Bucket(t.id)) /
         (std::to_string(set) + "_" + std::to_string(t.geoClass) + "_" + std::to_string(t.id) +
          stamp);
}
fs::path BodyPlace(int32_t set, const TileFacts& t, bool embed, const std::string& suffix) {
  fs::path folder = fs::path(std::to_string(t.geoClass)) / std::to_string(Bucket(t.id));
  if (embed) folder /= "embed";
  return folder / (std::to_string(set) + "_" + std::to_string(t.geoClass) + "_" +
                   std::to_string(t.id) + (t.simplified ? "_1" : "_0") + "_ver" + Hex(t.stamp) +
                   suffix + (t.instanced ? ".i3dm" : ".b3dm"));
}

std::vector<CNkRef<CNkTile>> Rows(CNkTilesetTable& table, const std::u16string& where) {
  std::vector<CNkRef<CNkTile>> tiles;
  CNkQueryFilter filter(where.c_str());
  CNkRef<CNkCursor> rows(table.QueryRows(&filter, true));
  EXPECT_TRUE(rows);
  if (!rows) return tiles;
  while (CNkRow* row = rows->NextRow()) {
    if (nk_cast<CNkTile>(row) == nullptr) {
      row->Release();
      continue;
    }
    tiles.emplace_back(static_cast<CNkTile*>(row));
  }
  return tiles;
}

void WriteFile(const fs::path& file, const char* text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// The documents of one set written where their URIs lead; answers the root documents. Each body
// URI the documents name is added to `bodies` (relative to the top).
struct Crawl {
  std::vector<fs::path> roots;
  std::set<std::string> bodies;
  size_t documents = 0;
};
void CrawlSet(CNkSetOfTileset& set, const fs::path& top, bool embed, const NkWChar* suffixText,
              Crawl& crawl) {
  const int32_t setId = static_cast<int32_t>(set.GetId());
  const std::string suffix = suffixText ? U8(suffixText) : "";
  CNkRef<CNkTilesetTable> table(set.TilesetTable());
  ASSERT_TRUE(table);
  struct Pending {
    fs::path file;
    CNkRef<CNkTile> tile;
  };
  std::deque<Pending> queue;
  for (auto& root : Rows(*table, u"PARENT is NULL order by GEOCLASS")) {
    const TileFacts f = FactsOf(*root.get());
    fs::path file = top / (std::to_string(setId) + "_" + std::to_string(f.geoClass) + "_0.json");
    crawl.roots.push_back(file);
    root->AddRef();
    queue.push_back({file, CNkRef<CNkTile>(root.get())});
  }
  while (!queue.empty()) {
    Pending p = std::move(queue.front());
    queue.pop_front();
    const TileFacts self = FactsOf(*p.tile.get());
    SCOPED_TRACE("tile " + std::to_string(self.id) + " at " + p.file.string());
    uint32_t len = 0;
    nktest::HandleGuard err;
    p.tile->AddRef();
    Answer<char> text(nktiles::WriteTilesetJson(p.tile.get(), embed, suffixText, &len, err.Out()));
    ASSERT_TRUE(text) << ErrorOf(err.Get());
    WriteFile(p.file, text.get());
    ++crawl.documents;
    Json doc = Parse(text.get());
    const Json& root = doc["root"];
    if (root.contains("content")) {
      const fs::path body =
          (p.file.parent_path() / root["content"]["uri"].get<std::string>()).lexically_normal();
      // A body lies in its class folder, whether its document is the top or lies beside it.
      const fs::path expected = (top / BodyPlace(setId, self, embed, suffix)).lexically_normal();
      EXPECT_EQ(body, expected);
      crawl.bodies.insert(body.lexically_relative(top).string());
    }
    auto children = Rows(*table, u"PARENT=" + NkStringUtils::FromUtf8(std::to_string(self.id)));
    const Json empty = Json::array();
    const Json& listed = root.contains("children") ? root["children"] : empty;
    ASSERT_EQ(listed.size(), children.size());
    for (size_t i = 0; i < children.size(); ++i) {
      const TileFacts child = FactsOf(*children[i].get());
      const fs::path resolved =
          (p.file.parent_path() / listed[i]["content"]["uri"].get<std::string>())
              .lexically_normal();
      EXPECT_EQ(resolved, (top / DocumentPlace(setId, child, suffix)).lexically_normal())
          << "child " << child.id;
      children[i]->AddRef();
      queue.push_back({resolved, CNkRef<CNkTile>(children[i].get())});
    }
  }
}

std::string RunChecker(const std::vector<fs::path>& tops) {
  const char* npm = std::getenv("NK_NPM_DIR");
  if (npm == nullptr) return "NK_NPM_DIR not set";
  if (!fs::exists(fs::path(npm) / "node_modules" / "3d-tiles-tools"))
    return "3d-tiles-tools missing in " + std::string(npm) + " (run scripts/setup)";
  std::string cmd = std::string("node '") + NK_TILESET_CHECKER + "' '" + npm + "'";
  for (const auto& t : tops) cmd += " '" + t.string() + "'";
  cmd += " 2>&1";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

class TilesetTreeOutside : public ::testing::TestWithParam<std::pair<bool, const NkWChar*>> {};

TEST_P(TilesetTreeOutside, SyntheticCityReadsAs3DTiles) {
  const auto [embed, suffix] = GetParam();
  auto dir = Folder("city");
  nktest::CityOptions options;
  options.buildings = 48;
  nktest::SyntheticCity(dir / "city.nkd", options);  // what `nkmodeldb city` writes
  nktest::RegistryBuilder().DataSource("city", dir / "city.nkd").Apply();

  nktest::HandleGuard err;
  CNkRef<CNkThreadDBDataSource> c(
      CConnectionPool::CreateInstance(true)->GetConnection("city", err.Out()));
  ASSERT_TRUE(c) << ErrorOf(err.Get());
  CNkRef<CNkDBDataSource> ds(c->DS());
  CNkRef<CNkDataset> dataset(ds->OpenDataset());
  ASSERT_TRUE(dataset);
  CNkRef<CNkCursor> sets(dataset->GetAllSetOfTilesets());
  ASSERT_TRUE(sets);
  Crawl crawl;
  size_t tiles = 0;
  while (CNkRow* row = sets->NextRow()) {
    CNkRef<CNkRow> held(row);
    auto* set = nk_cast<CNkSetOfTileset>(row);
    ASSERT_NE(set, nullptr);
    CNkRef<CNkTilesetTable> table(set->TilesetTable());
    tiles += Rows(*table.get(), u"").size();
    CrawlSet(*set, dir / "trees" / ("set" + std::to_string(set->GetId())), embed, suffix, crawl);
  }
  // Every tile of the city was reached through the URIs, from the roots down.
  EXPECT_EQ(crawl.documents, tiles);
  EXPECT_GE(crawl.roots.size(), 4u);  // buildings, trees, roads, road models

  const std::string output = RunChecker(crawl.roots);
  Json reports;
  std::string parseError;
  ASSERT_TRUE(NkParseJson(output, reports, parseError)) << output;
  ASSERT_EQ(reports.size(), crawl.roots.size());
  std::set<std::string> bodiesSeen;
  size_t externals = 0;
  for (const Json& r : reports) {
    SCOPED_TRACE(r["top"].get<std::string>());
    EXPECT_EQ(r["problems"], Json::array());
    // Each child stub led to a document that the reader opened as an external tileset.
    EXPECT_EQ(r["externals"], r["stubs"]);
    externals += r["externals"].get<size_t>();
    for (const Json& b : r["bodies"]) bodiesSeen.insert(b.get<std::string>());
  }
  EXPECT_EQ(externals + crawl.roots.size(), tiles);
  // The reader resolved exactly the bodies the layout puts beside their documents.
  EXPECT_EQ(bodiesSeen, crawl.bodies);
}

// The reader sees faults: a child whose document is missing, a box of eleven numbers, a root
// without refine and a child more detailed than its parent claims.
TEST(TilesetTreeChecker, SeesFaults) {
  auto dir = Folder("faults");
  WriteFile(dir / "top.json", R"({"asset":{"version":"0.0"},"geometricError":10,"root":{
    "boundingVolume":{"sphere":[0,0,0,1]},"geometricError":10,"children":[
      {"boundingVolume":{"box":[0,0,0,1,0,0,0,1,0,0,0]},"geometricError":1,
       "content":{"uri":"a/missing.json"}},
      {"boundingVolume":{"sphere":[0,0,0,1]},"geometricError":20,
       "content":{"uri":"b/present.json"}}]}})");
  WriteFile(dir / "b" / "present.json", R"({"asset":{"version":"0.0"},"geometricError":20,
    "root":{"boundingVolume":{"sphere":[0,0,0,1]},"geometricError":20,"refine":"ADD",
    "content":{"uri":"x.b3dm"}}})");
  Json reports;
  std::string parseError;
  const std::string output = RunChecker({dir / "top.json"});
  ASSERT_TRUE(NkParseJson(output, reports, parseError)) << output;
  ASSERT_EQ(reports.size(), 1u);
  const std::string problems = reports[0]["problems"].dump();
  for (const char* expected :
       {"no document at", "box of 11 values", "root refine", "geometricError above its parent's"})
    EXPECT_NE(problems.find(expected), std::string::npos) << expected << " in " << problems;
  EXPECT_EQ(reports[0]["stubs"], 2);
  EXPECT_EQ(reports[0]["externals"], 1);
  EXPECT_EQ(reports[0]["bodies"], Json::array({"b/x.b3dm"}));
}

INSTANTIATE_TEST_SUITE_P(
    Variants, TilesetTreeOutside,
    ::testing::Values(std::make_pair(false, static_cast<const NkWChar*>(nullptr)),
                      std::make_pair(true, static_cast<const NkWChar*>(u"k"))));

}  // namespace
