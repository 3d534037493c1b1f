// Geo classes by type name and by id.
#include "HandleFixtures.h"
#include "TilesCoreTest.h"
#include "nktiles/GeoClassLookup.h"

using namespace tilestest;

namespace {

class GeoClassLookup : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WriteHandleFixtures(nktest::TestInstall::Init().MakeFolder("geoclass"));
  }
};

TEST_F(GeoClassLookup, ByType) {
  const uint32_t kNone = nktiles::kNoGeoClass;
  const struct {
    const char* source;
    const char* type;
    uint32_t id;
  } cases[] = {
      {"small", "BUILDING", 5},
      {"small", "building", 5},  // case ignored
      {"small", "TREE", 6},
      {"small", "NOSUCH", kNone},
      {"small", nullptr, kNone},
      {"small", "", kNone},
      {"small", "BUILDING' OR '1'='1", kNone},  // a type is a value, never SQL
      {"nosuch", "BUILDING", kNone},
      {nullptr, "BUILDING", kNone},
      {"ro", "BUILDING", kNone},  // a read-only source has no dataset
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source ? c.source : "NULL") + " " + (c.type ? c.type : "NULL"));
    EXPECT_EQ(nktiles::GetGeoClassIdByType(c.source, c.type), c.id);
    // Once the connection is open, a lookup leaves nothing alive, failures no error handle.
    nktest::LiveObjectCheck live;
    EXPECT_EQ(nktiles::GetGeoClassIdByType(c.source, c.type), c.id);
  }
}

TEST_F(GeoClassLookup, ById) {
  const struct {
    const char* source;
    uint32_t id;
    const char* type;  // NULL: no answer
  } cases[] = {
      {"small", 5, "BUILDING"},       {"small", 6, "TREE"},
      {"small", 99, nullptr},         {"small", 0, nullptr},
      {"small", 0xFFFFFFFF, nullptr}, {"multi", 3, "ROAD"},
      {"nosuch", 5, nullptr},         {"ro", 5, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + std::to_string(c.id));
    nkFreeMem(nktiles::GetGeoClassTypeById(c.source, c.id));  // opens the connection
    nktest::LiveObjectCheck live;
    Answer<char> type(nktiles::GetGeoClassTypeById(c.source, c.id));
    if (c.type == nullptr) {
      EXPECT_FALSE(type);
    } else {
      ASSERT_TRUE(type);
      EXPECT_STREQ(type.get(), c.type);
    }
  }
}

}  // namespace
