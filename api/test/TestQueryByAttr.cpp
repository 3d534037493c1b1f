// The query exports over the query city: the guard and class-resolution tables, the retMaxItem
// clamps, the collectors' answers (owners, components, model references, dropped items), and the
// same condition through nkQueryByAttrA and through the sqlite3 shell.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "QueriesKit.h"
#include "nkfcu/NkString.h"
#include "norka/NorkaTileset.h"

namespace {
using Json = nlohmann::ordered_json;
using querytest::kCity;

// The length comes in by reference because the export writes it while call() runs, after Take's
// arguments are already bound. A copy would still hold the 0 from before the call when Answer
// checks it.
template <class Call>
std::string Take(Call call, const uint32_t& len) {
  char* text = call();
  return querytest::Answer(text, len);
}

// Every request goes through Json::parse, which throws on malformed text, so an answer that is not
// JSON fails the test without a check of its own. QueryCityFile runs before the export; its
// result, the path the shell tests use, is not needed here.
Json ByAttr(const std::string& request, const char* source = kCity) {
  querytest::QueryCityFile();
  uint32_t len = 0;
  const std::string text = Take([&] { return nkQueryByAttrA(source, request.c_str(), &len); }, len);
  return Json::parse(text);
}
Json Extent(const std::string& request) {
  querytest::QueryCityFile();
  uint32_t len = 0;
  return Json::parse(Take([&] { return nkQueryGetExtentA(kCity, request.c_str(), &len); }, len));
}
// Needs an answer that carries Error.ErrorCode, success included: operator[] on a const Json
// neither adds nor reports a missing key.
int CodeOf(const Json& a) {
  return a["Error"]["ErrorCode"].get<int>();
}
// Gives an empty string when Error or DisplayText is absent, so a plain success compares equal to
// "".
std::string TextOf(const Json& a) {
  const auto e = a.find("Error");
  if (e == a.end()) return {};
  const auto t = e->find("DisplayText");
  // dump() writes the string as a quoted JSON literal, and substr cuts the two quotes. Escapes
  // stay as written, so a message with a quote or backslash has to be expected in its escaped
  // form. Chinese text comes through unchanged.
  return t == e->end() ? std::string() : t->dump().substr(1, t->dump().size() - 2);
}
// Keeps the answer's order and gives an empty list when objs is absent, so comparing with a vector
// checks order as well as membership.
std::vector<int> IdsOf(const Json& a) {
  std::vector<int> ids;
  if (a.contains("objs"))
    for (const auto& o : a["objs"]) ids.push_back(o["objId"].get<int>());
  return ids;
}
// Puts rest directly after the opening brace: "H > 30" becomes {"geoClassId":40,"where":"H > 30"}.
// The where text is escaped by dump(), but rest is raw JSON, so it must be one or more complete
// members without a trailing comma.
std::string Req(const std::string& where, const std::string& rest = R"("geoClassId":40)") {
  return Json{{"where", where}}.dump().insert(1, rest + ",");
}

// A code of 0 means only that the guard lets the condition through, not that the query succeeds;
// text is compared for the other codes alone.
struct GuardCase {
  const char* what;
  std::string where;
  int code;
  const char* text;
};

TEST(QueryGuard, Table) {
  // The 8 is the fixed text around the filler: 7 characters of "NM <> '" and the closing quote. So
  // 1016 x's make exactly 1024 units. The emoji case below takes 10 off, 8 plus the two units of
  // the emoji, and so reaches 1025 units with only 1024 characters.
  const std::string k1024 = "NM <> '" + std::string(1024 - 8, 'x') + "'";
  const std::string k1025 = "NM <> '" + std::string(1025 - 8, 'x') + "'";
  const GuardCase cases[] = {
      {"blanks and tabs around pass untrimmed", " \t H > 30 \t ", 0, ""},
      {"only blanks, tabs and (", " \t ( ((", 5, "请指定查询条件"},
      {"empty", "", 5, "请指定查询条件"},
      {"1024 units pass", k1024, 0, ""},
      {"1025 units are refused", k1025, 5, "查询条件太长"},
      {"a character outside the BMP counts two units",
       "NM <> '" + std::string(1025 - 10, 'x') + "\U0001F600'", 5, "查询条件太长"},
      {"excess made of blanks passes", "   " + k1024 + "\t\t  ", 0, ""},
      {"DELETE at the start in capitals", "DELETE FROM x", 403, "查询条件中出现非法操作"},
      {"( right before the word", "H > 1 or (drop x", 403, "查询条件中出现非法操作"},
      {"word at the very end passes the guard", "NM = 'drop'", 0, ""},
      {"word inside a quoted literal", "NM = ' update '", 403, "查询条件中出现非法操作"},
      {"tab before the word", "H > 1\tinsert x", 403, "查询条件中出现非法操作"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Json a = ByAttr(Req(c.where));
    if (c.code == 0) {
      // Other codes are accepted here, since a condition that passes the guard can still end in an
      // error or in code 8 for an empty answer.
      EXPECT_NE(CodeOf(a), 5) << a.dump();
      EXPECT_NE(CodeOf(a), 403) << a.dump();
    } else {
      EXPECT_EQ(CodeOf(a), c.code) << a.dump();
      EXPECT_EQ(TextOf(a), c.text);
    }
  }
}

// Holds the whole request, because several cases need broken JSON or members of the wrong type,
// which Req cannot build.
struct ClassCase {
  const char* what;
  std::string request;
  int code;
  std::string text;
};

TEST(QueryClassResolution, Table) {
  // 4294967336 is 2^32 + 40: cut to 32 bits it would become 40, a class that exists, so the error
  // shows that the range is checked first. The message repeats the full number. "bldg" finds the
  // class as "BLDG" would, whatever the case.
  const ClassCase cases[] = {
      {"id names the class", R"({"where":"H > 30","geoClassId":40})", 0, ""},
      {"id truncated", R"({"where":"H > 30","geoClassId":40.9})", 0, ""},
      {"type names the class", R"({"where":"H > 30","geoClassType":"bldg"})", 0, ""},
      {"id wins over a good type", R"({"where":"H > 30","geoClassId":99,"geoClassType":"BLDG"})", 2,
       "未发现指定的geoClassId 99"},
      {"id as a string is ignored", R"({"where":"H > 30","geoClassId":"40"})", 2,
       "未发现geoClassId 或 geoClassType定义"},
      {"id outside 32 bits names no class", R"({"where":"H > 30","geoClassId":4294967336})", 2,
       "未发现指定的geoClassId 4294967336"},
      {"unknown type", R"({"where":"H > 30","geoClassType":"NOPE"})", 2,
       "未发现指定的geoClassType NOPE"},
      {"owner type as a number means no owner",
       R"({"where":"H > 30","geoClassId":40,"OwnerGeoClassType":5})", 0, ""},
      {"unknown owner id", R"({"where":"H > 30","geoClassId":40,"OwnerGeoClassId":77})", 2,
       "未发现指定的OwnerGeoClassId 77"},
      {"unknown owner type", R"({"where":"H > 30","geoClassId":40,"OwnerGeoClassType":"Q"})", 2,
       "未发现指定的OwnerGeoClassType Q"},
      {"where is a number", R"({"where":5,"geoClassId":40})", 5, "未定义查询条件where"},
      {"no JSON", R"({"where":)", 5, "无效的json"},
      {"empty prefix is not guarded", R"({"where":"H > 30","prefix":"","geoClassId":40})", 0, ""},
      {"prefix with a forbidden word", R"({"where":"H > 30","prefix":"x drop y","geoClassId":40})",
       403, "查询条件中出现非法操作"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Json a = ByAttr(c.request);
    EXPECT_EQ(CodeOf(a), c.code) << a.dump();
    if (c.code != 0) {
      EXPECT_EQ(TextOf(a), c.text);
    }
  }
  // The pool's error comes before the class keys are looked at.
  const Json a = ByAttr(R"({"where":"H > 30"})", "no-such-source");
  // The request has no class key either, so looking at the keys first would have produced exactly
  // the message excluded below.
  EXPECT_NE(CodeOf(a), 0);
  EXPECT_NE(TextOf(a), "未发现geoClassId 或 geoClassType定义");
  // The extent query resolves the owner too.
  EXPECT_EQ(TextOf(Extent(R"({"where":"H > 30","geoClassId":40,"OwnerGeoClassId":77})")),
            "未发现指定的OwnerGeoClassId 77");
}

TEST(QueryByAttr, RetMaxItem) {
  // Each value is raw JSON spliced into the request, so "\"20\"" is a string and null a real null.
  // Zero, negatives, non-numbers and anything beyond a signed 32-bit integer fall back to 10; the
  // rest is truncated and capped at 200. 2147483647 still fits and is capped, while 2147483648 is
  // one too many and gives 10.
  const struct {
    const char* value;
    size_t items;
  } cases[] = {{"0", 10},  {"-5", 10},     {"200", 200},       {"201", 200},
               {"3.9", 3}, {"\"20\"", 10}, {"1e12", 10},       {"-1e12", 10},
               {"1", 1},   {"null", 10},   {"2147483648", 10}, {"2147483647", 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const Json a =
        ByAttr(std::string(R"({"where":"N > 0","geoClassId":41,"retMaxItem":)") + c.value + "}");
    EXPECT_EQ(CodeOf(a), 0);
    EXPECT_EQ(a["objs"].size(), c.items);
  }
}

TEST(QueryByAttr, ObjectItemsAndAliases) {
  const Json a = ByAttr(Req("^Height$ >= 35 and ^Height$ < 45", R"("geoClassId":40)"));
  EXPECT_EQ(IdsOf(a), (std::vector<int>{2, 3}));
  ASSERT_TRUE(a.contains("fields"));
  EXPECT_EQ(
      a["fields"].dump(),
      R"([{"field":"H","alias":"Height","type":3},{"field":"NM","alias":"Name","group":"g","type":4,"len":20}])");
  // ordered_json keeps members in the order of the answer text, so these lists pin the order of
  // the keys too; the plain json type would sort them.
  std::vector<std::string> keys;
  for (const auto& [k, v] : a.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"fields", "objs", "Error"}));
  const Json& b = a["objs"][0];
  keys.clear();
  for (const auto& [k, v] : b.items()) keys.push_back(k);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"objId", "name", "TypeName", "extent", "fields", "tileId"}));
  // West greater than east is written with the smaller value first.
  EXPECT_EQ(b["extent"].dump(), "[120.1,30.3,120.2,30.4,0,5]");
  EXPECT_EQ(b["fields"].dump(), R"({"Height":35,"Name":"beta"})");
  EXPECT_EQ(b["tileId"], 102);
  // Case counts in the rewrite: ^height$ stays and the query fails on it.
  EXPECT_NE(CodeOf(ByAttr(Req("^height$ > 1"))), 0);
  // "^$" marks nothing.
  EXPECT_EQ(CodeOf(ByAttr(Req("H > 30 and '^$' = '^$'"))), 0);
}

TEST(QueryByAttr, DroppedItemsAnswerEmptyNotSuccess) {
  // Object 6 has neither extent nor model: the items gathered before it are dropped.
  const Json a = ByAttr(Req("H <= 10"));  // objects 1 and 6
  EXPECT_FALSE(a.contains("objs"));
  EXPECT_EQ(CodeOf(a), 8);
  EXPECT_EQ(TextOf(a), "数据为空");
  // No match at all: the field list and 8.
  const Json none = ByAttr(Req("H > 1000"));
  EXPECT_TRUE(none.contains("fields"));
  EXPECT_EQ(CodeOf(none), 8);
  // A count of 1 gives exactly one item.
  EXPECT_EQ(IdsOf(ByAttr(Req("H > 30", R"("geoClassId":40,"retMaxItem":1)"))),
            (std::vector<int>{2}));
}

TEST(QueryByAttr, OwnersAndComponents) {
  const Json a = ByAttr(Req("PN is not null", R"("geoClassId":51,"OwnerGeoClassId":50)"));
  // Stops the test on failure, because the lines below index objs, which an error answer may not
  // have.
  ASSERT_EQ(CodeOf(a), 0) << a.dump();
  std::map<std::string, size_t> listed;
  // modelIds holds two numbers for each component counted, so 102 entries stand for 51 components
  // and 4 for two.
  for (const auto& o : a["objs"]) listed[o["name"].get<std::string>()] = o["modelIds"].size();
  EXPECT_EQ(listed.at("P1"), 102u);   // 51 of 60 components
  EXPECT_EQ(listed.at("P2"), 4u);     // the second component gives no positions, still listed
  EXPECT_EQ(listed.count("P3"), 0u);  // components without models: no item
  EXPECT_EQ(listed.at("P'4"), 2u);    // the quote is bound, not spliced
  EXPECT_EQ(a["objs"][0]["fields"].dump(), R"({"ParkName":"P1"})");
  // 11 unnamed owners first: the walk stops, success without objs.
  const Json b = ByAttr(Req("OBJID > 0", R"("geoClassId":51,"OwnerGeoClassId":52)"));
  EXPECT_EQ(CodeOf(b), 0);
  EXPECT_FALSE(b.contains("objs"));
}

TEST(QueryByAttr, ModelReferencesWithoutAnEarlierSearch) {
  // TREES has no fields: its referring class TREEUSE answers, with its own registry's fields.
  const Json a = ByAttr(Req("^Kind$ = 'oak'", R"("geoClassId":60)"));
  ASSERT_EQ(CodeOf(a), 0) << a.dump();
  ASSERT_EQ(a["objs"].size(), 2u);
  EXPECT_EQ(a["objs"][0]["name"], "T1");
  // The quote in this name would end an SQL literal early if the name were pasted into the
  // statement.
  EXPECT_EQ(a["objs"][1]["name"], "O'Brien");
  EXPECT_EQ(a["objs"][0]["fields"].dump(), R"({"Kind":"oak"})");
  EXPECT_EQ(IdsOf(ByAttr(Req("^Kind$ = 'oak'", R"("geoClassId":60,"retMaxItem":1)"))).size(), 1u);
}

TEST(QueryByAttr, ObjectsOwnedByTheReferringClass) {
  const Json a = ByAttr(Req("^FlatNo$ = 'x'", R"("geoClassId":62)"));
  ASSERT_EQ(CodeOf(a), 0) << a.dump();
  EXPECT_EQ(IdsOf(a), (std::vector<int>{10, 11, 20, 21, 30, 31}));
  EXPECT_FALSE(a.contains("fields"));  // the class was not collected directly
  // Index 2 is object 20, the first one named by the second referring row, so the fields are
  // checked beyond the first row.
  EXPECT_EQ(a["objs"][2]["fields"].dump(), R"({"FlatNo":"x"})");
  // Three referring rows naming two objects each, and a count of 2: exactly two items.
  EXPECT_EQ(IdsOf(ByAttr(Req("^FlatNo$ = 'x'", R"("geoClassId":62,"retMaxItem":2)"))),
            (std::vector<int>{10, 11}));
  // Nothing refers: 8.
  EXPECT_EQ(CodeOf(ByAttr(Req("^FlatNo$ = 'y'", R"("geoClassId":62)"))), 8);
}

TEST(QueryByAttr, SameRowsAsTheShell) {
  const std::string where = "^Number$ % 7 = 3 and ^Number$ > 20";
  // The count of 25 matches the shell's LIMIT; without it the answer would stop at the default of
  // 10.
  const Json a = ByAttr(Req(where, R"("geoClassId":41,"retMaxItem":25)"));
  const std::string shell = querytest::ShellSql(
      querytest::QueryCityFile(),
      R"(SELECT OBJID FROM C_MANY WHERE "N" % 7 = 3 and "N" > 20 ORDER BY rowid LIMIT 25;)");
  std::string ids;
  // Rebuilds the shell's output, one id and a newline per row, so a single string comparison
  // covers ids, count and rowid order.
  for (int id : IdsOf(a)) ids += std::to_string(id) + "\n";
  EXPECT_EQ(ids, shell);
  // Keeps the comparison from passing on two empty or short results.
  EXPECT_EQ(IdsOf(a).size(), 25u);
}

TEST(QueryGetExtent, StoredExtentsAgainstTheShell) {
  const Json a = Extent(Req("N <= 3", R"("geoClassId":41)"));
  ASSERT_EQ(CodeOf(a), 0);
  // The columns are listed in the order of the answer's extent array, west, south, east, north,
  // lowest, highest, and json_array makes each row a line that parses by itself.
  const std::string shell = querytest::ShellSql(
      querytest::QueryCityFile(),
      "SELECT json_array(EXTENTW, EXTENTS, EXTENTE, EXTENTN, EXTENTMINH, EXTENTMAXH) FROM C_MANY "
      "WHERE N <= 3 ORDER BY rowid;");
  std::istringstream lines(shell);
  std::string line;
  size_t i = 0;
  while (std::getline(lines, line)) {
    // Must stop the test before objs is indexed past its end when the shell finds more rows than
    // the answer has.
    ASSERT_LT(i, a["objs"].size());
    const Json s = Json::parse(line);
    for (int k = 0; k < 6; ++k)
      EXPECT_DOUBLE_EQ(a["objs"][i]["extent"][k].get<double>(), s[k].get<double>());
    ++i;
  }
  // Without this count an empty shell output would skip the loop and compare nothing.
  EXPECT_EQ(i, 3u);
  // Matching nothing: success without objs.
  EXPECT_EQ(Extent(Req("N > 1000", R"("geoClassId":41)")).dump(), R"({"Error":{"ErrorCode":0}})");
}

TEST(QueryExports, NullLengthAndWideForms) {
  querytest::QueryCityFile();
  // With nowhere to write the length the export returns NULL instead of an error document, unlike
  // the NULL request at the end of this test, which still gets a JSON answer.
  EXPECT_EQ(nkQueryByAttrA(kCity, R"({"where":"H>1","geoClassId":40})", nullptr), nullptr);
  EXPECT_EQ(nkQueryGetExtentW(u"qcity", R"({"where":"H>1","geoClassId":40})", nullptr), nullptr);
  uint32_t la = 0, lw = 0;
  const std::string req = Req("H > 30");
  const std::string a = Take([&] { return nkQueryByAttrA(kCity, req.c_str(), &la); }, la);
  const std::string w = Take([&] { return nkQueryByAttrW(u"qcity", req.c_str(), &lw); }, lw);
  EXPECT_EQ(a, w);
  const std::string ea = Take([&] { return nkQueryGetExtentA(kCity, req.c_str(), &la); }, la);
  const std::string ew = Take([&] { return nkQueryGetExtentW(u"qcity", req.c_str(), &lw); }, lw);
  EXPECT_EQ(ea, ew);
  // A name outside ASCII: the W form narrows it to the ANSI page, as a caller of the A form does.
  const std::string ansi = CNkString(u"查询城").ToAnsi();
  const std::string cjkA = Take([&] { return nkQueryByAttrA(ansi.c_str(), req.c_str(), &la); }, la);
  const std::string cjkW = Take([&] { return nkQueryByAttrW(u"查询城", req.c_str(), &lw); }, lw);
  // Both are compared with the answer for the ASCII name rather than with each other, so two
  // identical errors could not pass.
  EXPECT_EQ(cjkA, a);
  EXPECT_EQ(cjkW, a);
  EXPECT_EQ(Take([&] { return nkQueryByAttrA(kCity, nullptr, &la); }, la),
            R"({"Error":{"ErrorCode":5,"DisplayText":"无效的json"}})");
}
}  // namespace
