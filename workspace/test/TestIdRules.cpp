// Id rules of the store: positive ids of images and files, anonymous object ids of documents,
// and the Draco variants of layer addresses.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "prjjson/ObjIds.h"
#include "projects/LayerUris.h"
#include "store/StoreIds.h"

namespace nkworkspace {
namespace {

TEST(StoreIds, NextFreeId) {
  struct Case {
    std::vector<int> ids;
    int next;
  };
  const Case kCases[] = {
      {{}, 1}, {{1, 2, 4}, 3}, {{2, 3}, 1}, {{4, 1, 2}, 3}, {{1, 1, 2}, 3}, {{1, 2, 3}, 4},
  };
  for (const Case& c : kCases) EXPECT_EQ(NextFreeId(c.ids), c.next);
}

TEST(StoreIds, ParseStoredId) {
  struct Case {
    std::u16string digits;
    int id;
  };
  const Case kCases[] = {
      {u"3", 3},           {u"42", 42}, {u"03", -1}, {u"0", -1},
      {u"", -1},           {u"+5", -1}, {u"-5", -1}, {u"2147483647", INT_MAX},
      {u"2147483648", -1}, {u"3a", -1},
  };
  for (const Case& c : kCases) EXPECT_EQ(ParseStoredId(c.digits), c.id);
}

TEST(ObjIds, Allocation) {
  struct Case {
    const char* array;
    int next;
  };
  const Case kCases[] = {
      {"[]", 0},
      {R"([{"objId":0},{"objId":1},{"objId":3}])", 2},
      {R"([{"a":1}])", 1},                    // an object without an id holds 0
      {R"([1,"x",{"objId":0}])", 1},          // non-objects are ignored
      {R"([{"objId":"1"},{"objId":1}])", 2},  // a text id holds 0
      {R"([{"objId":0.9},{"objId":1.5}])", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.array);
    EXPECT_EQ(NextFreeObjId(Json::parse(c.array)), c.next);
  }
  EXPECT_EQ(NextFreeObjId(Json::object()), 0);
}

TEST(ObjIds, Matching) {
  const Json array = Json::parse(R"([{"objId":0},{"x":1},{"objId":2.7},{"objId":2},7])");
  EXPECT_EQ(FindObjId(array, 0), 0);
  EXPECT_EQ(FindObjId(array, -1), 1);  // no numeric id reads -1
  EXPECT_EQ(FindObjId(array, 2), 2);   // truncated toward zero, first match
  EXPECT_EQ(FindObjId(array, 7), -1);  // 7 is no object
  EXPECT_EQ(ObjIdOfNumber(Json(3e12)), INT_MAX);
  EXPECT_EQ(ObjIdOfNumber(Json(-3e12)), INT_MIN);
  EXPECT_EQ(ObjIdOfNumber(Json(-7.9)), -7);
  EXPECT_EQ(ObjIdOfNumber(Json(true)), std::nullopt);
}

TEST(ObjIds, Placement) {
  Json array = Json::parse("[0,1,3]");
  InsertAtObjId(array, 2, Json(2));
  EXPECT_EQ(array.dump(), "[0,1,2,3]");
  InsertAtObjId(array, 9, Json(9));
  InsertAtObjId(array, -4, Json(-4));  // below 0 appends
  EXPECT_EQ(array.dump(), "[0,1,2,3,9,-4]");
}

TEST(LayerUris, DracoVariants) {
  struct Case {
    const char* uri;
    bool draco;
    const char* expect;
  };
  const Case kCases[] = {
      {"city.json", true, "city_verr.json"},
      {"city.json", false, "city.json"},
      {"city_ver5f1ar.json", false, "city.json"},  // a Draco suffix goes
      {"city_ver5f1ak.JSON", false, "city.json"},
      {"city_ver5f1ar.json", true, "city_ver5f1ar.json"},
      {"city_ver5f1an.json", false, "city_ver5f1an.json"},
      {"city_ver.json", true, "city_verr.json"},  // a bare suffix gets its letter
      {"city_ver.json", false, "city_ver.json"},
      {"CITY.JSON", true, "CITY_verr.json"},  // the extension is written in lower case
      {"CITY.JSON", false, "CITY.json"},
      {"city.b3dm", true, "city.b3dm"},
      {"http://h/city_verona/7_3_0.json", true, "http://h/city_verona/7_3_0_verr.json"},
      {"http://h/city_verona/7_3_0_ver5f1ar.json", false, "http://h/city_verona/7_3_0.json"},
      {"http://h/x_ver1/plain.json", false, "http://h/x_ver1/plain.json"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(AdjustLayerUri(c.uri, c.draco), c.expect);
  }
}

TEST(LayerUris, InheritedSettings) {
  Json layers = Json::parse(R"([
    {"uri":"A.JSON"},
    {"uri":"b.json","config":{"draco":null}},
    {"uri":"g.json","config":{"draco":true},"layers":[
      {"uri":"c1.json","config":{"draco":false}},
      {"uri":"c2.json"},
      {"uri":"c3_ver1r.json","config":{"draco":"yes"}},
      {"uri":"e.json","layers":[]}
    ]},
    {"uri":"f_ver2k.json","config":{"draco":false}}
  ])");
  UpdateLayerUris(layers);
  EXPECT_EQ(layers[0]["uri"], "A.JSON");  // no setting anywhere: exactly as stored
  EXPECT_EQ(layers[1]["uri"], "b.json");
  EXPECT_EQ(layers[2]["uri"], "g.json");  // a group keeps its own address
  EXPECT_EQ(layers[2]["layers"][0]["uri"], "c1.json");
  EXPECT_EQ(layers[2]["layers"][1]["uri"], "c2_verr.json");
  EXPECT_EQ(layers[2]["layers"][2]["uri"], "c3_ver1r.json");
  EXPECT_EQ(layers[2]["layers"][3]["uri"], "e_verr.json");  // an empty group is a leaf
  EXPECT_EQ(layers[3]["uri"], "f.json");
}

}  // namespace
}  // namespace nkworkspace
