// Field values as the answers show them: the four-decimal cut of reals, and every type code read
// from stored rows (numbers, texts, date-times, file URLs, NULL and missing columns).
#include <gtest/gtest.h>

#include <cmath>

#include "QueryTestKit.h"
#include "fields/FieldRegistry.h"
#include "fields/FieldValue.h"
#include "nkcore/dataclass.h"
#include "nkcore/pool.h"
#include "nkcore/testkit/TestSupport.h"
#include "nkfcu/NkJson.h"
#include "nkquery/Attributes.h"

namespace {
using nkquery::Json;

struct CutCase {
  double in, out;
};
// Halves away from zero, in the double as stored.
const CutCase kCuts[] = {
    {12.34567, 12.3457}, {-12.34567, -12.3457},
    {12.34563, 12.3456}, {12.34565, 12.3456},  // stored just below the half
    {0.99996, 1.0},                            // the carry reaches the whole part
    {2.5e9, 2.5e9},                            // outside ±2e9: as read
    {-2.5e9, -2.5e9},    {1999999999.99999, 2000000000.0},
    {0.00004, 0.0},      {7.0, 7.0},
};

TEST(FieldValues, RealsAreCutToFourDecimals) {
  for (const auto& c : kCuts) {
    SCOPED_TRACE(c.in);
    EXPECT_DOUBLE_EQ(nkquery::CutToFourDecimals(c.in), c.out);
  }
  EXPECT_TRUE(std::signbit(nkquery::CutToFourDecimals(-0.00004)));
}

// The "Value" of the field with that alias in the dictionary answer of one object.
std::string ValueOf(const std::string& source, int32_t objId, const std::string& alias) {
  uint32_t len = 0;
  const std::string text =
      querytest::Text(nkquery::QueryAttr(source.c_str(), 10, objId, false, &len), &len);
  const Json answer = Json::parse(text);
  for (const Json& group : answer["Attrs"]) {
    if (group["Dictionary"].contains(alias)) return group["Dictionary"][alias]["Value"].dump();
  }
  return "absent in " + text;
}

struct ValueCase {
  int32_t objId;
  const char* alias;
  const char* value;  // JSON text
};
const ValueCase kValues[] = {
    {1, "实数", "12.3457"},
    {2, "实数", "-12.3457"},
    {3, "实数", "1"},
    {4, "实数", "2500000000"},
    {5, "实数", "12.3456"},
    {6, "实数", "12.3456"},
    {1, "整数", "7"},
    {3, "整数", "null"},                     // NULL
    {1, "文字", "\"DNΦ200\""},               // "%%c" shows as Φ
    {2, "文字", "null"},                     // an empty text is no value
    {1, "时间", "\"2000-01-01 00:00:00\""},  // TZ=UTC in the tests
    {1, "附件", "\"file/10_1_P\""},
    {2, "附件", "\"file/10_2_P\""},  // an empty blob is still a file
    {3, "附件", "null"},             // NULL
    {1, "只读", "1"},
    {1, "七", "null"},    // a type no reader knows
    {3, "编号", "3"},     // a system field reads as an integer
    {1, "缺列", "null"},  // registered, but the table has no such column
};

TEST(FieldValues, EveryTypeFromStoredRows) {
  const std::string source = querytest::ValuesSource();
  for (const auto& c : kValues) {
    SCOPED_TRACE(std::to_string(c.objId) + " " + c.alias);
    EXPECT_EQ(ValueOf(source, c.objId, c.alias), c.value);
  }
}

TEST(FieldValues, WalkSetsOneMemberPerAlias) {
  const std::string source = querytest::ValuesSource();
  CNkRef<CNkThreadDBDataSource> connection(
      CConnectionPool::CreateInstance(true)->GetConnection(source.c_str(), nullptr));
  ASSERT_TRUE(connection);
  CNkRef<CNkDBDataSource> database(connection->DS());
  CNkRef<CNkDataset> dataset(database->OpenDataset());
  ASSERT_TRUE(dataset);
  CNkRef<CNkGeoClass> geoClass(dataset->OpenGeoClassById(10, false));
  ASSERT_TRUE(geoClass);
  CNkRef<CNkGeoRow> row(geoClass->GetGeoRow(2));
  ASSERT_TRUE(row);
  const auto fields = nkquery::LoadGeoClassFields(dataset.get(), 10);
  ASSERT_TRUE(fields);
  Json target = Json::object();
  nkquery::WalkFieldAliases(row.get(), fields.get(), 10, target);
  std::string written;
  NkWriteJson(target, written);  // the answers' writer: integral doubles without a fraction
  EXPECT_EQ(written, R"({"实数":-12.3457,"整数":null,"文字":null,"时间":null,"附件":"file/10_2_P",)"
                     R"("只读":null,"七":null,"非空":null,"缺列":null,"编号":2})");
}
}  // namespace
