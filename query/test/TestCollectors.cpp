// The collectors on the query city: the remaining count, items that are dropped, what each
// switch leaves out, and the caller's filter given back unchanged.
#include <gtest/gtest.h>

#include <tuple>

#include "QueriesKit.h"
#include "collect/Collect.h"
#include "nkcore/testkit/ModelDbBuilder.h"
#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestInstall.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkJson.h"
#include "objects/GeoObject.h"

namespace {
using nkquery::CollectCall;
using nkquery::Json;

// Registering the city file comes first because the class is then opened by source name. The check
// is an EXPECT since gtest's ASSERT macros only compile in functions that return void, so a failed
// open is reported and the call is still returned.
nkquery::ClassOfCall OpenClass(int32_t id) {
  querytest::QueryCityFile();
  nkquery::ClassOfCall call;
  nkquery::Failure f;
  EXPECT_TRUE(nkquery::OpenClassOfCall(querytest::kCity, id, call, f));
  return call;
}
// Callers hold the result in a local declared before the CollectCall that takes its raw pointer.
// Locals are destroyed in reverse order, so the dataset reference outlasts the call.
CNkRef<CNkDataset> DatasetOf(const nkquery::ClassOfCall& c) {
  return CNkRef<CNkDataset>(c.geoClass()->GetDataset());
}
// Gives the member names in iteration order. The expected lists below are not alphabetical, so
// comparing them also pins the order in which the collector adds members.
std::vector<std::string> Keys(const Json& j) {
  std::vector<std::string> k;
  for (const auto& [key, v] : j.items()) k.push_back(key);
  return k;
}

// Pins that the count goes down by one per item and stops the collection only after an item has
// been written. A start of 0 therefore still yields one item and ends at -1, and -3 yields one and
// ends at -4. In each row, after equals start minus items: 300 - 250 = 50, where the matches run
// out before the count does.
TEST(Collectors, RemainingCount) {
  const auto c = OpenClass(41);
  auto ds = DatasetOf(c);
  const struct {
    int32_t start;
    size_t items;
    int32_t after;
  } cases[] = {{0, 1, -1}, {1, 1, 0}, {5, 5, 0}, {-3, 1, -4}, {300, 250, 50}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.start);
    // A new call, filter and answer for each row, so nothing collected for one start value can
    // reach the next.
    CollectCall call(ds.get());
    CNkQueryFilter filter(u"N > 0");
    Json answer = Json::object();
    int32_t remaining = k.start;
    ASSERT_TRUE(nkquery::CollectGeoObjects(call, c.geoClass(), filter, remaining, answer, -1, false,
                                           false));
    EXPECT_EQ(answer["objs"].size(), k.items);
    EXPECT_EQ(remaining, k.after);
  }
}

// The extent query below finds object 1 with this same filter, yet the collector answers false
// without an "objs" member. One object that has nothing to show thus costs the whole answer, and
// the caller's count must stay at 10 so that it can go on with another class.
TEST(Collectors, DroppedItemsKeepTheCount) {
  const auto c = OpenClass(40);
  auto ds = DatasetOf(c);
  CollectCall call(ds.get());
  CNkQueryFilter filter(u"H <= 10");  // object 6 has neither extent nor model
  Json answer = Json::object();
  int32_t remaining = 10;
  EXPECT_FALSE(
      nkquery::CollectGeoObjects(call, c.geoClass(), filter, remaining, answer, -1, false, false));
  EXPECT_EQ(remaining, 10);
  EXPECT_FALSE(answer.contains("objs"));
  // The extent query skips that object instead.
  Json extents = Json::object();
  EXPECT_TRUE(nkquery::CollectObjectsExtent(call, c.geoClass(), filter, extents));
  // The whole text is compared, so member order matters too. The six numbers are the low longitude
  // and latitude, the high longitude and latitude, then the lowest and highest height.
  EXPECT_EQ(
      extents.dump(),
      R"({"objs":[{"objId":1,"name":"A","extent":[120.001,30.002,120.003,30.004,1.0,21.0]}],"Error":{"ErrorCode":0}})");
}

TEST(Collectors, SwitchesAndTheSearchIndex) {
  const auto c = OpenClass(40);
  auto ds = DatasetOf(c);
  CollectCall call(ds.get());
  CNkQueryFilter filter(u"OBJID = 2");
  Json answer = Json::object();
  int32_t remaining = 10;
  // The last three arguments are the search index, then the switches that leave out the fields and
  // the extent. Index 3 must come back as "datasource", and with both switches on neither fields
  // nor extent may appear among the keys.
  ASSERT_TRUE(
      nkquery::CollectGeoObjects(call, c.geoClass(), filter, remaining, answer, 3, true, true));
  // A successful collection adds "objs" and nothing else; in particular it writes no "Error"
  // member, unlike the extent query.
  EXPECT_EQ(Keys(answer), (std::vector<std::string>{"objs"}));
  EXPECT_EQ(Keys(answer["objs"][0]), (std::vector<std::string>{"datasource", "geoClassId", "objId",
                                                               "name", "TypeName", "tileId"}));
  EXPECT_EQ(answer["objs"][0]["datasource"], 3);
}

TEST(Collectors, FilterComesBackUnchanged) {
  const auto c = OpenClass(40);
  auto ds = DatasetOf(c);
  // The first condition is well formed, the second breaks off after "+", and the third ends in a
  // semicolon. The clause has to be put back on failing paths as well as on the good one.
  for (const char16_t* where : {u"^Height$ > 30", u"^Height$ > 'x' +", u"^Name$ = 'a' ;"}) {
    CollectCall call(ds.get());
    CNkQueryFilter filter(where);
    Json answer = Json::object();
    int32_t remaining = 10;
    // The result is ignored on purpose: whether the query succeeds is not the point here, only the
    // clause it leaves behind.
    nkquery::CollectGeoObjects(call, c.geoClass(), filter, remaining, answer, -1, false, false);
    EXPECT_EQ(CNkString(filter.GetWhereClause()).str(), std::u16string(where));
  }
  // A failing extent query writes 8 into its answer.
  CollectCall call(ds.get());
  CNkQueryFilter bad(u"NOSUCH = 1");
  Json answer = Json::object();
  EXPECT_FALSE(nkquery::CollectObjectsExtent(call, c.geoClass(), bad, answer));
  EXPECT_EQ(answer.dump(), R"({"Error":{"ErrorCode":8,"DisplayText":"数据为空"}})");
}

TEST(Collectors, ClassWithoutFieldsAnswersFalseBeforeAnyQuery) {
  const auto c = OpenClass(60);  // TREES registers no fields
  auto ds = DatasetOf(c);
  CollectCall call(ds.get());
  // This column does not exist, so a query that did run would leave an error code on the class.
  // That makes the zero checked below proof that the collector returned earlier.
  CNkQueryFilter filter(u"NOSUCH = 1");
  Json answer = Json::object();
  int32_t remaining = 10;
  EXPECT_FALSE(
      nkquery::CollectGeoObjects(call, c.geoClass(), filter, remaining, answer, -1, false, false));
  EXPECT_EQ(c.geoClass()->GetErrorCode(), 0);  // no query ran
  // With the fields switched off, the same class without fields is collected normally, so the
  // early false depends on fields being asked for.
  CNkQueryFilter one(u"OBJID = 1");
  EXPECT_TRUE(
      nkquery::CollectGeoObjects(call, c.geoClass(), one, remaining, answer, -1, true, false));
}

// The answer written straight as text is the tree's text, byte for byte, on every route: items
// found, none found, a dropped item (the referring classes then), an owner route, a failing
// query; also with aliases that two fields share, and names that need escapes.
std::string TreeText(const Json& tree) {
  std::string text;
  // Uses the writer of the real answers and not dump(), because the two differ in number format:
  // this one writes integral doubles without a fraction.
  NkWriteJson(tree, text);
  return text;
}
// Registered beside the city (whose registration it keeps).
std::string SharedAliasesSource() {
  // The static initialiser builds the file and applies the registry once per process; later calls
  // only return the name.
  static const std::string name = [] {
    const auto file = nktest::TestInstall::Init().MakeFolder("aliases") / "dup.nkd";
    nktest::ModelDbBuilder b(file);
    b.CoordSys(1, "WGS84", 6378137, 298.257223563, 120, 500000, 0, 1);
    b.Set(1, "CITY", "城市");
    // A and C share the alias "Same" with different types, D has an empty alias, and E never gets
    // a value below. These are the cases where a text writer could repeat, lose or reorder a
    // member that the tree holds once.
    b.Class(1, "DUP", "重名", 1,
            {{"A", "Same", "", 3},
             {"B", "Other", "", 4, 20},
             {"C", "Same", "", 2},
             {"D", "", "", 5},
             {"E", "附件", "", 6}});
    // Covers a quote, a backslash, control characters, multi-byte text and a byte that is not
    // valid UTF-8. The space after \xff is needed: without it the "b" of "byte" would be read as
    // another hex digit.
    const char* names[] = {"plain", "q\"uote\\back\nline\t\x01", "中文", "bad\xff byte"};
    for (int i = 1; i <= 4; ++i) {
      nktest::ObjectSpec o;
      o.id = i;
      // Object 2 has no name, though its field B still holds the escaped text, and object 3 has a
      // tile of -1.
      if (i != 2) o.name = names[i - 1];
      o.tile = i == 3 ? -1 : i;
      // The values need many digits, as in 120.1000001 for object 1 and a height of 1e21, so both
      // writers must agree on rounding and exponent form.
      o.extent = std::array<double, 6>{120.1 + i * 1e-7, 30.2, 120.3, 30.4 + 1.0 / 3, -0.5, 1e21};
      o.attrs = {{"A", 12.34567 * i},
                 {"B", std::string(names[i - 1])},
                 {"C", int64_t{i}},
                 {"D", int64_t{946684800 + i}}};
      // Object 4 has no value in A, so of the two fields called "Same" only C has one.
      if (i == 4) o.attrs.erase("A");
      b.Object(1, o);
    }
    b.Write();
    nktest::RegistryBuilder()
        .DataSource(querytest::kCity, querytest::QueryCityFile())
        .DataSource(querytest::kCityCjk, querytest::QueryCityFile())
        .DataSource("dupalias", file)
        .Database(5000, 300, 600)
        .Apply();
    return std::string("dupalias");
  }();
  return name;
}

TEST(Collectors, TextAnswerIsTheTreeText) {
  querytest::QueryCityFile();
  const std::string dup = SharedAliasesSource();
  const struct {
    std::string source;
    int32_t classId;
    const char16_t* where;
    int32_t maxItems;
  } cases[] = {
      {querytest::kCity, 41, u"N > 0", 200},
      {querytest::kCity, 41, u"N > 0", 3},
      {querytest::kCity, 41, u"N > 9999", 10},
      {querytest::kCity, 40, u"H > 0", 10},
      {querytest::kCity, 40, u"H <= 10", 10},
      {querytest::kCity, 60, u"KIND IS NOT NULL", 10},
      {querytest::kCity, 62, u"FN = 'x'", 4},
      {querytest::kCity, 41, u"NOPE > 1", 10},
      {querytest::kCity, 41, u"^N$ < 5", 10},
      {dup, 1, u"1 = 1", 10},
      {dup, 1, u"^Same$ > 0", 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.source + " " + std::to_string(k.classId) + " " + CNkString(k.where).ToUtf8());
    // The tree side opens its own class, call and filter, so fields loaded or clauses rewritten
    // there cannot influence the text side.
    const auto tree = [&] {
      nkquery::ClassOfCall c;
      nkquery::Failure f;
      EXPECT_TRUE(nkquery::OpenClassOfCall(k.source.c_str(), k.classId, c, f));
      auto ds = DatasetOf(c);
      CollectCall call(ds.get());
      CNkQueryFilter filter(k.where);
      return TreeText(nkquery::WriteQueryResult(call, c.geoClass(), filter, k.maxItems));
    }();
    nkquery::ClassOfCall c;
    nkquery::Failure f;
    ASSERT_TRUE(nkquery::OpenClassOfCall(k.source.c_str(), k.classId, c, f));
    auto ds = DatasetOf(c);
    CollectCall call(ds.get());
    CNkQueryFilter filter(k.where);
    uint32_t len = 0;
    char* text = nkquery::QueryResultAnswer(call, c.geoClass(), filter, k.maxItems, &len);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), tree);
    // The length includes the terminating zero. Checking it also catches a zero byte inside the
    // text, where the std::string built above would stop.
    EXPECT_EQ(len, tree.size() + 1);
    // The answer's buffer belongs to the caller and is released with nkFreeMem.
    nkFreeMem(text);
  }
  // The switches and the search index of the items as text.
  for (const auto& [index, noFields, noExtent] :
       {std::tuple{-1, true, false}, {2, false, true}, {0, true, true}}) {
    for (const std::string& source : {std::string(querytest::kCity), dup}) {
      const int32_t classId = source == dup ? 1 : 40;
      SCOPED_TRACE(source + " " + std::to_string(index));
      const auto c = [&] {
        nkquery::ClassOfCall call;
        nkquery::Failure f;
        EXPECT_TRUE(nkquery::OpenClassOfCall(source.c_str(), classId, call, f));
        return call;
      }();
      auto ds = DatasetOf(c);
      CollectCall call(ds.get());
      // Keeps object 6 of the city out, since it would make the collection fail; the four objects
      // of the alias file all match.
      CNkQueryFilter filter(u"OBJID < 6");
      Json answer = Json::object();
      int32_t left = 10, leftText = 10;
      ASSERT_TRUE(nkquery::CollectGeoObjects(call, c.geoClass(), filter, left, answer, index,
                                             noFields, noExtent));
      // The item writer appends the objects with their commas but no closing bracket, so the
      // caller supplies both brackets.
      std::string items = "[";
      ASSERT_TRUE(nkquery::CollectGeoObjectItems(call, c.geoClass(), filter, leftText, items, index,
                                                 noFields, noExtent));
      EXPECT_EQ(items + "]", TreeText(answer["objs"]));
      EXPECT_EQ(leftText, left);
    }
  }
}
}  // namespace
