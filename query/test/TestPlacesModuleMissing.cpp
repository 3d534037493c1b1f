// A process whose install folder has no libRaZuzOR.so: the database source answers its error,
// other sources still answer, and a module that arrives later is loaded by the next search.
#include <gtest/gtest.h>

#include "PlacesTestKit.h"
#include "nkfcu/testkit/Answers.h"
#include "nkquery/Places.h"

namespace {

const auto* const kInstall =
    ::testing::AddGlobalTestEnvironment(new placetest::InstallEnvironment(false));

TEST(PlacesModuleMissing, AnswersTheLoadErrorUntilTheModuleArrives) {
  const std::string folder = placetest::NewFolder();
  nktest::PlacesOdbcFixture places(placetest::QueryFolder(folder));
  const std::string db = placetest::DatabaseSource(
      R"({"namefield":"NAME","jwd_or_xy":"jwd","valuefield":["LON","LAT"]})");
  placetest::WriteText(placetest::QueryFolder(folder) / "POIConfig.json", "{\"poi\":[" + db + "]}");
  for (int i = 0; i < 2; ++i) {
    const nktest::Answer a = nktest::TakeAnswer(
        nkquery::QueryPOI(R"({"poi":"西湖"})", placetest::kDepot, folder.c_str()));
    EXPECT_EQ(nktest::ErrorCodeOf(a), 9);
    EXPECT_EQ(nktest::DisplayTextOf(a), "加载RaZuzOR.dll错误");
  }
  // The local JSON source after a failed database source still answers.
  placetest::WriteText(placetest::QueryFolder(folder) / "p.json",
                       R"({"poi":[{"name":"西湖","lon":1,"lat":2}]})");
  placetest::WriteText(placetest::QueryFolder(folder) / "POIConfig.json",
                       "{\"poi\":[" + db + R"(,{"type":"LocalJson","connection":"p.json"}]})");
  nktest::Answer a =
      nktest::TakeAnswer(nkquery::QueryPOI(R"({"poi":"西湖"})", placetest::kDepot, folder.c_str()));
  EXPECT_TRUE(
      nktest::SameJson(a.json["poi"].dump(), R"([{"name":"西湖","lon":1,"lat":2,"z":100}])"));

  placetest::LinkModule();
  placetest::WriteText(placetest::QueryFolder(folder) / "POIConfig.json", "{\"poi\":[" + db + "]}");
  a = nktest::TakeAnswer(nkquery::QueryPOI(R"({"poi":"西湖"})", placetest::kDepot, folder.c_str()));
  EXPECT_EQ(nktest::ErrorCodeOf(a), 0) << a.text;
  EXPECT_TRUE(nktest::SameJson(a.json["poi"].dump(),
                               R"([{"name":"西湖","lon":120.14,"lat":30.25,"z":100}])"));
}

}  // namespace
