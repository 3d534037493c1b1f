// The collectors on the query city: the remaining count, items that are dropped, what each
// switch leaves out, and the caller's filter given back unchanged.
#include <gtest/gtest.h>

#include "QueriesKit.h"
#include "collect/Collect.h"
#include "objects/GeoObject.h"

namespace {
using nkquery::CollectCall;
using nkquery::Json;

nkquery::ClassOfCall OpenClass(int32_t id) {
  querytest::QueryCityFile();
  nkquery::ClassOfCall call;
  nkquery::Failure f;
  EXPECT_TRUE(nkquery::OpenClassOfCall(querytest::kCity, id, call, f));
  return call;
}
CNkRef<CNkDataset> DatasetOf(const nkquery::ClassOfCall& c) {
  return CNkRef<CNkDataset>(c.geoClass()->GetDataset());
}
std::vector<std::string> Keys(const Json& j) {
  std::vector<std::string> k;
  for (const auto& [key, v] : j.items()) k.push_back(key);
  return k;
}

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
  ASSERT_TRUE(
      nkquery::CollectGeoObjects(call, c.geoClass(), filter, remaining, answer, 3, true, true));
  EXPECT_EQ(Keys(answer), (std::vector<std::string>{"objs"}));
  EXPECT_EQ(Keys(answer["objs"][0]), (std::vector<std::string>{"datasource", "geoClassId", "objId",
                                                               "name", "TypeName", "tileId"}));
  EXPECT_EQ(answer["objs"][0]["datasource"], 3);
}

TEST(Collectors, FilterComesBackUnchanged) {
  const auto c = OpenClass(40);
  auto ds = DatasetOf(c);
  for (const char16_t* where : {u"^Height$ > 30", u"^Height$ > 'x' +", u"^Name$ = 'a' ;"}) {
    CollectCall call(ds.get());
    CNkQueryFilter filter(where);
    Json answer = Json::object();
    int32_t remaining = 10;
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
  CNkQueryFilter filter(u"NOSUCH = 1");
  Json answer = Json::object();
  int32_t remaining = 10;
  EXPECT_FALSE(
      nkquery::CollectGeoObjects(call, c.geoClass(), filter, remaining, answer, -1, false, false));
  EXPECT_EQ(c.geoClass()->GetErrorCode(), 0);  // no query ran
  CNkQueryFilter one(u"OBJID = 1");
  EXPECT_TRUE(
      nkquery::CollectGeoObjects(call, c.geoClass(), one, remaining, answer, -1, true, false));
}
}  // namespace
