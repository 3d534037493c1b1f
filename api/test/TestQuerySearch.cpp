// The multi-data-source search through nkQuerySearchA over the search kit's data sources: the
// request table, the listing and indices of "datasources" (checked with jq), the three routes of
// collection, the per-class limits, and the same condition through the sqlite3 shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "QueriesKit.h"
#include "SearchKit.h"
#include "nkfcu/NkHostApi.h"
#include "norka/NorkaTileset.h"

namespace {
using Json = nlohmann::ordered_json;
using searchtest::Jq;
using searchtest::Search;

std::string Req(const std::vector<std::string>& sources, const std::string& where,
                const std::string& rest = "") {
  Json r;
  r["datasources"] = sources;
  r["where"] = where;
  std::string text = r.dump();
  if (!rest.empty()) text.insert(text.size() - 1, "," + rest);
  return text;
}
Json Ask(const std::string& request) {
  return Json::parse(Search(request));
}
int CodeOf(const Json& a) {
  return a["Error"]["ErrorCode"].get<int>();
}
// (datasource, geoClassId, objId) of every item, in answer order.
std::vector<std::tuple<int, int, int>> Keys(const Json& a) {
  std::vector<std::tuple<int, int, int>> keys;
  for (const auto& o : a["objs"]) {
    keys.emplace_back(o["datasource"].get<int>(), o["geoClassId"].get<int>(),
                      o["objId"].get<int>());
  }
  return keys;
}
const char* kTall = "^Height$ > 30";

struct RequestCase {
  const char* what;
  std::string request;
  std::string answer;  // exact answer text
};

TEST(QuerySearch, RequestErrors) {
  const std::string noAlias =
      R"({"Error":{"ErrorCode":6,"DisplayText":"SQL查询条件语句中未包含字段别名，格式应为：^别名$"}})";
  const RequestCase cases[] = {
      {"not JSON", R"({"datasources":)", R"({"Error":{"ErrorCode":6,"DisplayText":"无效的json"}})"},
      {"no datasources", R"({"where":"^Height$ > 1"})",
       R"({"Error":{"ErrorCode":6,"DisplayText":"无效的json"}})"},
      {"datasources not an array", R"({"datasources":"srch-a","where":"^Height$ > 1"})",
       R"({"Error":{"ErrorCode":6,"DisplayText":"无效的json"}})"},
      {"a JSON array, not an object", R"([1])",
       R"({"Error":{"ErrorCode":6,"DisplayText":"无效的json"}})"},
      {"empty datasources", R"({"datasources":[],"where":"^Height$ > 1"})",
       R"({"Error":{"ErrorCode":13,"DisplayText":"缺少有效的数据源"}})"},
      {"where before the empty list", R"({"datasources":[]})",
       R"({"Error":{"ErrorCode":5,"DisplayText":"未定义查询条件where"}})"},
      {"where a number", R"({"datasources":["srch-a"],"where":3})",
       R"({"Error":{"ErrorCode":5,"DisplayText":"未定义查询条件where"}})"},
      {"guarded where", R"({"datasources":["srch-a"],"where":"delete from x"})",
       R"({"Error":{"ErrorCode":403,"DisplayText":"查询条件中出现非法操作"}})"},
      {"guarded prefix", R"({"datasources":["srch-a"],"where":"^Height$>1","prefix":"drop x"})",
       R"({"Error":{"ErrorCode":403,"DisplayText":"查询条件中出现非法操作"}})"},
      {"no alias: the first source's error", Req({"srch-a", "srch-b"}, "HGT > 30"), noAlias},
      {"no class with the alias", Req({"srch-e"}, kTall),
       R"({"Error":{"ErrorCode":2,"DisplayText":"找不到包含指定字段的GeoClass"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Search(c.request), c.answer);
  }
  // Unknown sources first: the first error kept is the first source's.
  const Json unknown = Ask(Req({"no-such", "srch-e"}, kTall));
  EXPECT_EQ(CodeOf(unknown), 2);
  EXPECT_NE(unknown.dump().find("no-such"), std::string::npos) << unknown.dump();
  EXPECT_EQ(Search(R"({"datasources":[],"where":"^Height$ > 1","NoFields":true})"),
            R"({"Error":{"ErrorCode":13,"DisplayText":"缺少有效的数据源"}})");
  char* null = nkQuerySearchA(nullptr);
  ASSERT_NE(null, nullptr);
  EXPECT_STREQ(null, R"({"Error":{"ErrorCode":6,"DisplayText":"无效的json"}})");
  nkFreeMem(null);
}

TEST(QuerySearch, OneSourceEveryRoute) {
  const std::string text = Search(Req({"srch-a"}, kTall));
  const Json a = Json::parse(text);
  ASSERT_EQ(CodeOf(a), 0) << text;
  // Direct classes in class order, then the owners, then the model objects of the references; a
  // model class that does not exist (19) leaves the later ones (20, 24) their items.
  const std::vector<std::tuple<int, int, int>> expected = {{0, 10, 4}, {0, 11, 1}, {0, 11, 2},
                                                           {0, 11, 3}, {0, 31, 1}, {0, 31, 2},
                                                           {0, 20, 1}, {0, 20, 2}, {0, 24, 1}};
  EXPECT_EQ(Keys(a), expected);
  EXPECT_EQ(Jq(text, "keys_unsorted"), R"(["objs","datasources","Error"])");
  EXPECT_EQ(Jq(text, ".datasources"), R"(["srch-a"])");
  EXPECT_EQ(
      Jq(text, "[.objs[] | keys_unsorted] | unique"),
      R"([["datasource","geoClassId","objId","name","TypeName","extent","fields","modelIds"],)"
      R"(["datasource","geoClassId","objId","name","TypeName","extent","fields","tileId"]])");
  // A house: its own fields by alias. A model object: the referring row's fields and type name.
  EXPECT_EQ(Jq(text, ".objs[0] | [.name, .TypeName, .fields, .tileId]"),
            R"(["H4","房屋",{"Height":40,"Name":"house4"},104])");
  EXPECT_EQ(Jq(text, ".objs[6:8] | map([.name, .TypeName, .fields])"),
            R"([["oak","用树",{"Height":35}],["O'Brien","用树",{"Height":45}]])");
  // The owners with the model ids of their components; P3 has no components.
  EXPECT_EQ(Jq(text, ".objs[4:6] | map([.name, .modelIds, .fields])"),
            R"([["P1",[101,1,102,2],{"Height":80}],["P2",[103,3],{"Height":90}]])");
  // The tower with a model: its extent from the walk, not a stored one.
  EXPECT_EQ(Jq(text, ".objs[1].extent | length"), "6");
}

struct ListingCase {
  const char* what;
  std::vector<std::string> sources;
  std::string datasources;  // jq .datasources
  std::string indices;      // jq: each item's source name through its index
};

TEST(QuerySearch, ListingAndIndices) {
  const std::string byIndex =
      "[.objs[] as $o | [.datasources[$o.datasource], $o.geoClassId]] | unique";
  const ListingCase cases[] = {
      {"an unreachable first source gives index 0 to the second",
       {"no-such", "srch-b"},
       R"(["srch-b"])",
       R"([["srch-b",5]])"},
      {"a second source that adds nothing leaves its place to the third",
       {"srch-b", "srch-d", "srch-c"},
       R"(["srch-b","srch-c"])",
       R"([["srch-b",5],["srch-c",8]])"},
      {"the first source to reach its end is listed even when it adds nothing",
       {"srch-d", "srch-b"},
       R"(["srch-d","srch-b"])",
       R"([["srch-b",5]])"},
      {"a source with only model-reference items is listed",
       {"srch-b", "srch-c"},
       R"(["srch-b","srch-c"])",
       R"([["srch-b",5],["srch-c",8]])"},
      {"a source that fails in alias resolution is left out",
       {"srch-e", "srch-c", "srch-b"},
       R"(["srch-c","srch-b"])",
       R"([["srch-b",5],["srch-c",8]])"},
      {"a name with / is connected and listed as written",
       {"srchdepot/b2.nkd"},
       R"(["srchdepot/b2.nkd"])",
       R"([["srchdepot/b2.nkd",5]])"},
      {"a name outside ASCII, in either code page",
       {"查询城"},
       R"(["查询城"])",
       R"([["查询城",40]])"},
      {"names differing only in case are two sources",
       {"srch-b", "SRCH-B"},
       R"(["srch-b","SRCH-B"])",
       R"([["SRCH-B",5],["srch-b",5]])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = Search(Req(c.sources, kTall));
    EXPECT_EQ(Jq(text, "keys_unsorted"), R"(["objs","datasources","Error"])") << text;
    EXPECT_EQ(Jq(text, ".datasources"), c.datasources);
    EXPECT_EQ(Jq(text, byIndex), c.indices);
    // Items come grouped by source, in listing order.
    EXPECT_EQ(Jq(text, "[.objs[].datasource] == ([.objs[].datasource] | sort)"), "true");
  }
  // The same file under two spellings answers the same items twice.
  const Json twice = Ask(Req({"srch-b", "SRCH-B"}, kTall));
  ASSERT_EQ(twice["objs"].size(), 4u);
  EXPECT_EQ(twice["objs"][2]["objId"], twice["objs"][0]["objId"]);
  // Alias lookup ignores case, so "^HEIGHT$" finds the classes, but the rewrite is exact: the
  // classes' queries fail and contribute nothing, and the source is still listed.
  EXPECT_EQ(Search(Req({"srch-b"}, "^HEIGHT$ > 30")),
            R"({"objs":[],"datasources":["srch-b"],"Error":{"ErrorCode":0}})");
}

TEST(QuerySearch, ItemLimitsPerClass) {
  const struct {
    const char* rest;
    size_t items;
  } cases[] = {{"", 10},
               {R"("retMaxItem":0)", 10},
               {R"("retMaxItem":-3)", 10},
               {R"("retMaxItem":3.9)", 3},
               {R"("retMaxItem":"50")", 10},
               {R"("retMaxItem":20000)", 10000},
               {R"("retMaxItem":1e12)", 10000},
               {R"("retMaxItem":-1e12)", 10},
               {R"("NoRecCountLimit":true,"retMaxItem":5)", 10005},
               {R"("NoRecCountLimit":"yes","retMaxItem":5)", 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rest);
    const Json a = Ask(Req({"srch-many"}, kTall, c.rest));
    ASSERT_EQ(CodeOf(a), 0);
    EXPECT_EQ(a["objs"].size(), c.items);
  }
  // The limit holds per class: TOWER's three objects give two, HOUSE and the owners add theirs,
  // and each model class gives up to two of its own: a full one does not end the next.
  const Json two = Ask(Req({"srch-a"}, "^Height$ > 0", R"("retMaxItem":2)"));
  std::map<int, int> perClass;
  for (const auto& [ds, cls, id] : Keys(two)) ++perClass[cls];
  EXPECT_EQ(perClass, (std::map<int, int>{{10, 2}, {11, 2}, {20, 2}, {24, 1}, {31, 2}}));
  const Json one = Ask(Req({"srch-a"}, "^Height$ > 0", R"("retMaxItem":1)"));
  perClass.clear();
  for (const auto& [ds, cls, id] : Keys(one)) ++perClass[cls];
  EXPECT_EQ(perClass, (std::map<int, int>{{10, 1}, {11, 1}, {20, 1}, {24, 1}, {31, 1}}));
}

TEST(QuerySearch, NoExtentNoFieldsAndPrefix) {
  const std::vector<std::string> all = {"srch-a", "srch-b", "srch-c"};
  const std::string plain = Search(Req(all, kTall));
  const std::string noExtent = Search(Req(all, kTall, R"("NoExtent":true)"));
  const std::string noFields = Search(Req(all, kTall, R"("NoFields":true)"));
  EXPECT_EQ(Jq(plain, "[.objs[] | has(\"extent\"), has(\"fields\")] | unique"), "[true]");
  EXPECT_EQ(Jq(noExtent, "[.objs[] | has(\"extent\")] | unique"), "[false]");
  EXPECT_EQ(Jq(noFields, "[.objs[] | has(\"fields\")] | unique"), "[false]");
  // Leaving members out changes nothing else.
  EXPECT_EQ(Jq(plain, "[.objs[] | del(.extent)]"), Jq(noExtent, ".objs"));
  EXPECT_EQ(Jq(plain, "[.objs[] | del(.fields)]"), Jq(noFields, ".objs"));
  // A prefix clause goes to every class query: DISTINCT still answers ids and extents.
  EXPECT_EQ(Jq(Search(Req(all, kTall, R"("prefix":"DISTINCT")")), "[.objs[] | [.objId, .extent]]"),
            Jq(plain, "[.objs[] | [.objId, .extent]]"));
}

TEST(QuerySearch, WideFormAsTheNarrow) {
  const std::string req = Req({"srch-a", "srch-b"}, "^Height$ >= 40 and ^Name$ is not null");
  const std::u16string wide(req.begin(), req.end());
  char* w = nkQuerySearchW(wide.c_str());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(std::string(w), Search(req));
  nkFreeMem(w);
  char* wnull = nkQuerySearchW(nullptr);
  ASSERT_NE(wnull, nullptr);
  EXPECT_STREQ(wnull, R"({"Error":{"ErrorCode":6,"DisplayText":"无效的json"}})");
  nkFreeMem(wnull);
}

// What the sqlite3 shell finds with the aliases replaced by each class's column, by the route
// the data-class table gives the class: (class id, object id) as the search lists them.
std::vector<std::vector<std::string>> ShellRows(const std::filesystem::path& file,
                                                const std::string& sql) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(querytest::ShellSql(file, sql));
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::stringstream in(line);
    for (std::string cell; std::getline(in, cell, '|');) cells.push_back(cell);
    if (!line.empty() && line.back() == '|') cells.emplace_back();
    rows.push_back(std::move(cells));
  }
  return rows;
}

std::set<std::pair<int, int>> ShellKeys(const std::string& source, const std::string& cond) {
  const auto file = searchtest::FileOf(source);
  std::set<std::pair<int, int>> keys;
  std::vector<std::pair<std::string, std::string>> queries;  // class id, SELECT OBJID …
  for (const auto& c :
       ShellRows(file,
                 "SELECT d.OBJID, d.TABLENAME, r.FIELDNAME, ifnull(d.MODELREF, ''), "
                 "ifnull(d.OWNER, ''), d.TYPE FROM NK_DATACLASS d JOIN GeoColumRegistry r ON "
                 "r.GEOCLASS = d.OBJID WHERE upper(r.ALIASNAME) = 'HEIGHT' ORDER BY d.OBJID;")) {
    const std::string &id = c[0], &table = c[1], &field = c[2], &modelRef = c[3], &owner = c[4],
                      &type = c[5];
    std::string where = cond;
    for (size_t at; (at = where.find("^Height$")) != std::string::npos;)
      where.replace(at, 8, "u.\"" + field + "\"");
    if (!modelRef.empty()) {  // the model objects that matching referring rows name
      const auto models =
          ShellRows(file, "SELECT TABLENAME FROM NK_DATACLASS WHERE OBJID = " + modelRef + ";");
      if (models.empty()) continue;  // no such model class: nothing to find
      queries.emplace_back(modelRef, "SELECT m.OBJID FROM " + table + " u JOIN " + models[0][0] +
                                         " m ON m.NAME = u.REFMODELNAME WHERE " + where + ";");
      continue;
    }
    const auto bare = ShellRows(file, "SELECT count(*) FROM " + table + " u WHERE (" + where +
                                          ") AND EXTENTW IS NULL AND MODEL IS NULL AND "
                                          "SIMPMODEL IS NULL;");
    if (bare[0][0] == "0") {  // every match has an extent or a model: the objects themselves
      queries.emplace_back(id, "SELECT u.OBJID FROM " + table + " u WHERE " + where + ";");
      continue;
    }
    // Otherwise the owners whose components in a sibling table carry models.
    for (const auto& s :
         ShellRows(file, "SELECT OBJID, TABLENAME FROM NK_DATACLASS WHERE OWNER = " +
                             (owner.empty() ? "NULL" : owner) + " AND OBJID <> " + id +
                             " AND OBJREF IS NULL AND MODELREF IS NULL;")) {
      queries.emplace_back(s[0], "SELECT u.OBJID FROM " + table + " u WHERE (" + where +
                                     ") AND EXISTS (SELECT 1 FROM " + s[1] +
                                     " p WHERE p.OWNER = '" + type +
                                     ".' || u.NAME AND p.MODEL IS NOT NULL);");
    }
  }
  for (const auto& [classId, sql] : queries) {
    for (const auto& row : ShellRows(file, sql))
      keys.emplace(std::stoi(classId), std::stoi(row[0]));
  }
  return keys;
}

TEST(QuerySearch, SameObjectsAsTheShell) {
  const std::vector<std::string> sources = {"srch-a", "srch-b", "srch-c", "srch-d", "srch-many"};
  for (const std::string cond : {"^Height$ > 30", "^Height$ % 3 = 0 or ^Height$ < 20",
                                 "^Height$ between 35 and 95 and ^Height$ <> 60"}) {
    SCOPED_TRACE(cond);
    const Json a = Ask(Req(sources, cond, R"("NoRecCountLimit":true)"));
    ASSERT_EQ(CodeOf(a), 0) << a.dump().substr(0, 300);
    std::map<std::string, std::set<std::pair<int, int>>> got, shell;
    for (const auto& o : a["objs"]) {
      const std::string ds = a["datasources"][o["datasource"].get<size_t>()].get<std::string>();
      got[ds].emplace(o["geoClassId"].get<int>(), o["objId"].get<int>());
    }
    for (const std::string& s : sources) {
      auto keys = ShellKeys(s, cond);
      if (!keys.empty()) shell[s] = std::move(keys);
    }
    EXPECT_EQ(got, shell);
  }
}
}  // namespace
