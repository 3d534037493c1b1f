// Object lists of layer trees through the exports: leaf URLs as our own layer list writes them
// (so the URL router's names and the lists agree), display names from "config.json" by field or
// alias, model objects named through referring classes, the tree rebuilt from the request's
// names, the limits, and the saved file read back. Object ids are checked against the sqlite3
// shell.
#include <gtest/gtest.h>

#include <map>

#include "ObjListKit.h"
#include "QueriesKit.h"
#include "nkcore/testkit/TestSupport.h"
#include "norka/NorkaTileset.h"

using namespace objlisttest;

namespace {
namespace fs = std::filesystem;

class ObjLists : public ::testing::Test {
 protected:
  void SetUp() override {
    City();
    folder = nktest::Folder("lists");
  }
  void Config(const std::string& json) { WriteText(folder / "config.json", json); }
  Json Update(const Json& request, const char* name = "list") {
    return Parsed(nkObjList_UpdateA(request.dump().c_str(), folder.c_str(), name));
  }
  // The saved document of an update that must succeed.
  Json Listed(const Json& request) {
    EXPECT_EQ(Update(request), Json::parse(R"({"Error":{"ErrorCode":0}})"));
    bool found = false;
    Json saved = Parsed(nkObjList_GetA(folder.c_str(), "list", &found));
    EXPECT_TRUE(found);
    return saved;
  }
  static Json Leaf(const std::string& name, const std::string& uri) {
    return Json{{"name", name}, {"uri", uri}};
  }
  fs::path folder;
};

// The "uri" of the layer of class c in a layer list.
std::string UriOfClass(const Json& list, int c) {
  const std::string tail = "_" + std::to_string(c) + "_0.json";
  for (const Json& item : list["layers"]) {
    const Json& group = item.contains("layers") ? item["layers"] : Json::array({item});
    for (const Json& leaf : group) {
      if (!leaf.contains("uri")) continue;
      const std::string uri = leaf["uri"].get<std::string>();
      if (uri.size() > tail.size() && uri.compare(uri.size() - tail.size(), tail.size(), tail) == 0)
        return uri;
    }
  }
  ADD_FAILURE() << "no layer of class " << c << " in " << list.dump();
  return "";
}

std::vector<int> IdsOf(const Json& node) {
  std::vector<int> ids;
  if (!node.contains("objs")) return ids;
  for (const Json& o : node["objs"]) ids.push_back(o["objId"].get<int>());
  return ids;
}

std::vector<int> ShellIds(const fs::path& db, const std::string& sql) {
  std::vector<int> ids;
  const std::string out = querytest::ShellSql(db, sql);
  size_t at = 0;
  while (at < out.size()) {
    const size_t end = out.find('\n', at);
    ids.push_back(std::stoi(out.substr(at, end - at)));
    at = end == std::string::npos ? out.size() : end + 1;
  }
  return ids;
}

const char* kNamedObjects =
    "select OBJID from C_BLDG where NM is not null and NM <> '' order by OBJID;";

TEST_F(ObjLists, LeafUrlsOfOurLayerLists) {
  Config(R"({"NameField":"NM"})");
  const std::string mainUri = UriOfClass(UriList("citymain", "http://h/tiles/city.nkx/"), 40);
  const std::string layerUri =
      UriOfClass(UriList("city.nkx/layer.nkd", "http://H/Tiles/City.NKX/Layer.NKD/"), 40);
  const std::string file = mainUri.substr(mainUri.rfind('/') + 1);  // "<set>_40_0.json"
  EXPECT_EQ(file, "1_40_0.json");
  const auto mainIds = ShellIds(City().mainDb(), kNamedObjects);
  const auto layerIds = ShellIds(City().folder / "layer.nkd", kNamedObjects);
  ASSERT_EQ(mainIds, (std::vector<int>{1, 2}));
  const struct {
    std::string uri;
    std::vector<int> ids;  // empty: the leaf is left out
  } cases[] = {
      {mainUri, mainIds},                              // the package's main dataset
      {"HTTP://H/TILES/CITY.NKX/" + file, mainIds},    // ".NKX/" in capitals
      {"d:\\tiles\\city.nkx\\" + file, mainIds},       // "\" read as "/"
      {"http://h/a.nkx.b/city.nkx/" + file, mainIds},  // the first ".nkx/" decides
      {layerUri, layerIds},                            // "x.nkx/y.nkd"
      {"http://h/tiles/city.nkx/layer.nkd\\" + file, layerIds},
      {"http://h/tiles/qcity/" + file, {}},          // no ".nkx/"
      {".nkx/" + file, {}},                          // ".nkx/" at the start
      {"city.nkx/" + file, {}},                      // no "/" before the package
      {"http://h/city.nkx/1_40.json", {}},           // two parts
      {"http://h/city.nkx/1_40_0_3.json", {}},       // four parts
      {"http://h/city.nkx/1_x40_0.json", {}},        // a class id that is no number
      {"http://h/city.nkx/1_40_0.txt", {}},          // no ".json"
      {"http://h/city.nkx/1_99_0.json", {}},         // no such class
      {"http://h/nosuch.nkx/" + file, {}},           // no such package
      {"http://h/city.nkx/nosuch.nkd/" + file, {}},  // no such layer database
      {UriList("city.nkx", "http://h/city.nkx/")["layers"][0]["uri"], {}},  // "tileset.json"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    const Json doc = Listed({{"layers", {Leaf("L", c.uri)}}});
    if (c.ids.empty()) {
      EXPECT_FALSE(doc.contains("layers")) << doc.dump();
      continue;
    }
    ASSERT_EQ(doc["layers"].size(), 1u) << doc.dump();
    const Json& leaf = doc["layers"][0];
    EXPECT_EQ(leaf["name"], "L");
    EXPECT_EQ(leaf["uri"], c.uri);
    EXPECT_EQ(leaf["geoClassId"], 40);
    EXPECT_EQ(leaf["objsCount"], c.ids.size());
    EXPECT_EQ(IdsOf(leaf), c.ids);
  }
}

TEST_F(ObjLists, WholeLayerListAsRequest) {
  // The layer list itself is a layers request: every root of the main dataset is one leaf.
  Config(R"({"NameFieldAlias":"name"})");  // by alias, case ignored: the field NM
  const Json doc = Listed(UriList("citymain", "http://h/tiles/city.nkx/"));
  EXPECT_EQ(doc["NameFieldAlias"], "name");
  EXPECT_FALSE(doc.contains("NameField"));
  EXPECT_EQ(doc["Error"], Json::parse(R"({"ErrorCode":0})"));
  ASSERT_EQ(doc["layers"].size(), 1u);  // set 1 has four roots: one group
  const Json& group = doc["layers"][0];
  EXPECT_EQ(group["name"], "城市");
  ASSERT_EQ(group["layers"].size(), 4u);
  std::map<int, Json> leaves;
  for (const Json& leaf : group["layers"]) leaves[leaf["geoClassId"].get<int>()] = leaf;
  const Json& bldg = leaves[40];
  EXPECT_EQ(bldg["name"], "建筑");
  std::vector<std::string> keys;
  for (const auto& [k, v] : bldg.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "uri", "geoClassId", "objsCount", "objs"}));
  ASSERT_EQ(bldg["objs"].size(), 2u);
  // A directly collected object: its item without "fields", named by the value of NM (collected
  // under the alias "Name").
  const Json& a = bldg["objs"][0];
  keys.clear();
  for (const auto& [k, v] : a.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"objId", "name", "TypeName", "extent", "tileId"}));
  EXPECT_EQ(a["name"], "alpha");
  EXPECT_EQ(a["tileId"], 201);
  EXPECT_EQ(bldg["objs"][1]["name"], "beta");

  // TREES has no name field: its objects come through TREEUSE, as the join in the shell finds
  // them (T3 is left out: its west equals its south).
  const Json& trees = leaves[60];
  EXPECT_EQ(trees["name"], "树");
  const auto joined = ShellIds(City().mainDb(),
                               "select m.OBJID from C_TREES m, C_TREEUSE a where "
                               "m.NAME=a.REFMODELNAME and a.REFMODELCLASS='TREES' and a.NM <> '' "
                               "and m.EXTENTW <> m.EXTENTS;");
  EXPECT_EQ(IdsOf(trees), joined);
  ASSERT_EQ(trees["objs"].size(), 2u);
  const Json& t1 = trees["objs"][0];
  keys.clear();
  for (const auto& [k, v] : t1.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"objId", "tileId", "extent", "geoclass", "name"}));
  EXPECT_EQ(t1["name"], "oak");
  EXPECT_EQ(t1["geoclass"], 61);
  EXPECT_EQ(t1["extent"], Json::parse("[121.0,30.0,121.001,30.002,0.0,10.0]"));
  EXPECT_EQ(trees["objs"][1]["name"], "elm");

  // The limits: 10000 collected directly, one more through model references.
  EXPECT_EQ(leaves[41]["objsCount"], 10000);
  EXPECT_EQ(leaves[70]["objsCount"], 10001);
  EXPECT_EQ(leaves[70]["objs"][10000]["name"], "p10001");
}

TEST_F(ObjLists, DisplayNameConfigurations) {
  const std::string uri = UriOfClass(UriList("citymain", "http://h/city.nkx/"), 40);
  const Json request = {{"layers", {Leaf("L", uri)}}};
  const struct {
    const char* config;  // NULL: no config.json
    std::vector<std::string> names;
  } cases[] = {
      {nullptr, {"", "", "", ""}},                   // every object, nameless
      {"{broken", {"", "", "", ""}},                 // unreadable: as if absent
      {R"({"NameField":"nm"})", {"alpha", "beta"}},  // field name, case ignored
      {R"({"NameField":"H"})", {}},                  // not text: nothing named
      {R"({"NameField":"ZZ","NameFieldAlias":"NAME"})", {"alpha", "beta"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config ? c.config : "(none)");
    fs::remove(folder / "config.json");
    if (c.config) Config(c.config);
    const Json doc = Listed(request);
    std::vector<std::string> names;
    if (doc["layers"][0].contains("objs")) {
      for (const Json& o : doc["layers"][0]["objs"]) names.push_back(o["name"].get<std::string>());
    }
    EXPECT_EQ(names, c.names);
  }
  // A config.json that names no field is refused, and nothing is saved.
  Config(R"({"NameField":"","NameFieldAlias":7})");
  fs::remove(folder / "list.json");
  EXPECT_EQ(Update(request),
            Json::parse(R"({"Error":{"ErrorCode":2,"DisplayText":)"
                        R"("not found NameField or NameFieldAlias define in config.json"}})"));
  EXPECT_FALSE(fs::exists(folder / "list.json"));
}

TEST_F(ObjLists, TreeOfNames) {
  Config(R"({"NameField":"NM"})");
  const std::string mainUri = UriOfClass(UriList("citymain", "http://h/city.nkx/"), 40);
  const std::string layerUri =
      UriOfClass(UriList("city.nkx/layer.nkd", "http://h/city.nkx/layer.nkd/"), 40);
  const Json request = Json::parse(R"({"layers":[
      {"name":"城区","layers":[{"name":"楼","uri":")" +
                                   mainUri + R"("}]},
      {"name":"CITY","layers":[{"name":"x","uri":")" +
                                   mainUri + R"("}]},
      {"name":"city","layers":[{"name":"X","uri":")" +
                                   layerUri + R"("},
                              {"name":"a\\b","uri":")" +
                                   layerUri + R"("}]},
      {"name":"empty","layers":[]},
      "not an object",
      {"name":"nouri"}]})");
  const Json doc = Listed(request);
  ASSERT_EQ(doc["layers"].size(), 2u) << doc.dump();  // no node for "empty" or "nouri"
  EXPECT_EQ(doc["layers"][0]["name"], "城区");
  const Json& city = doc["layers"][1];
  EXPECT_EQ(city["name"], "CITY");  // "city" found the node "CITY"
  ASSERT_EQ(city["layers"].size(), 2u);
  const Json& x = city["layers"][0];
  EXPECT_EQ(x["name"], "x");
  EXPECT_EQ(x["objsCount"], 3);  // two from main, then one from the layer database
  EXPECT_EQ(IdsOf(x), (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(x["objs"][2]["name"], "lima");
  EXPECT_EQ(x["uri"], layerUri);                 // the last leaf's URL
  EXPECT_EQ(city["layers"][1]["name"], "a\\b");  // one node, not "a" holding "b"
  EXPECT_FALSE(city["layers"][1].contains("layers"));

  // A nameless leaf at the top writes on the document's root.
  const Json root = Listed({{"layers", {Leaf("", mainUri)}}});
  EXPECT_FALSE(root.contains("layers"));
  EXPECT_EQ(root["uri"], mainUri);
  EXPECT_EQ(root["objsCount"], 2);
  EXPECT_EQ(root["Error"], Json::parse(R"({"ErrorCode":0})"));
}

TEST_F(ObjLists, FailedJoinMarksItsLeaf) {
  Config(R"({"NameField":"NM"})");
  const Json doc = Listed(
      {{"layers",
        {Leaf("broken", UriOfClass(UriList("city.nkx/layer.nkd", "h/city.nkx/layer.nkd/"), 80))}}});
  const Json& leaf = doc["layers"][0];
  EXPECT_EQ(leaf["geoClassId"], 80);
  EXPECT_NE(leaf["Error"]["ErrorCode"], 0) << leaf.dump();
  EXPECT_TRUE(leaf["Error"]["DisplayText"].is_string());
  EXPECT_FALSE(leaf.contains("objs"));
  EXPECT_EQ(doc["Error"], Json::parse(R"({"ErrorCode":0})"));  // the list itself is saved
}

TEST_F(ObjLists, RequestAndNameErrors) {
  const std::string path = folder.string();
  const Json pathIsNull = Json::parse(R"({"Error":{"ErrorCode":8,"DisplayText":"Path is null"}})");
  const struct {
    const char* request;
    const char* folder;
    const char* name;
    int code;
  } cases[] = {
      {R"({"layers":[]})", nullptr, "list", 8},
      {R"({"layers":[]})", path.c_str(), nullptr, 8},
      {R"({"layers":[]})", "", "list", 8},  // an empty folder would be the file-system root
      {R"({"layers":[]})", path.c_str(), "../list", 8},
      {R"({"layers":[]})", path.c_str(), "a\\b", 8},
      {R"({"layers":[]})", path.c_str(), "..", 8},
      {R"({"layers":[]})", path.c_str(), "", 8},
      {"{not json", path.c_str(), "list", 6},
      {nullptr, path.c_str(), "list", 6},
      {R"({"layers":{}})", path.c_str(), "list", 2},
      {R"([])", path.c_str(), "list", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.request ? c.request : "(null)") + " " +
                 (c.name ? c.name : "(null)"));
    const Json answer = Parsed(nkObjList_UpdateA(c.request, c.folder, c.name));
    EXPECT_EQ(answer["Error"]["ErrorCode"], c.code);
    if (c.code == 8) {
      EXPECT_EQ(answer, pathIsNull);
    }
    bool found = true;
    if (c.code == 8) {
      EXPECT_EQ(Parsed(nkObjList_GetA(c.folder, c.name, &found)), pathIsNull);
      EXPECT_FALSE(found);
    }
  }
  EXPECT_FALSE(fs::exists(folder.parent_path() / "list.json"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 0);
}

TEST_F(ObjLists, SavedFileReadBack) {
  // Folders with and without trailing separators name one file; "/" and "\" alike.
  const Json request = {{"layers", Json::array()}};
  for (const std::string& f : {folder.string(), folder.string() + "/", folder.string() + "\\\\"}) {
    SCOPED_TRACE(f);
    fs::remove(folder / "list.json");
    EXPECT_EQ(Parsed(nkObjList_UpdateA(request.dump().c_str(), f.c_str(), "list")),
              Json::parse(R"({"Error":{"ErrorCode":0}})"));
    EXPECT_TRUE(fs::exists(folder / "list.json"));
    bool found = false;
    EXPECT_EQ(Parsed(nkObjList_GetA(f.c_str(), "list", &found)),
              Json::parse(R"({"Error":{"ErrorCode":0}})"));
    EXPECT_TRUE(found);
  }
  // An update starts from an empty document: the file holds only the new list.
  const std::string uri = UriOfClass(UriList("citymain", "http://h/city.nkx/"), 40);
  Listed({{"layers", {Leaf("one", uri)}}});
  const Json second = Listed({{"layers", {Leaf("two", uri)}}});
  ASSERT_EQ(second["layers"].size(), 1u);
  EXPECT_EQ(second["layers"][0]["name"], "two");
  EXPECT_EQ(second["layers"][0]["objsCount"], 4);

  bool found = true;
  const Json missing = Parsed(nkObjList_GetA(folder.c_str(), "nosuch", &found));
  EXPECT_FALSE(found);
  EXPECT_EQ(missing["Error"]["ErrorCode"], 2);
  EXPECT_EQ(Parsed(nkObjList_GetA(folder.c_str(), "nosuch", nullptr))["Error"]["ErrorCode"], 2);
  // A folder that does not exist is not made.
  const fs::path gone = folder / "gone";
  const Json unsaved = Parsed(nkObjList_UpdateA(request.dump().c_str(), gone.c_str(), "list"));
  EXPECT_EQ(unsaved["Error"]["ErrorCode"], 14);
  EXPECT_FALSE(fs::exists(gone));
}
}  // namespace
