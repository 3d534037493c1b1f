// Searches on several threads at once, the first of them racing to load libRaZuzOR.so: every
// one answers the same places.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "PlacesTestKit.h"
#include "nkfcu/NkHostApi.h"
#include "nkfcu/testkit/Answers.h"
#include "nkquery/Places.h"

namespace {

// Eight threads each run the same place search four times against one database source, and the
// main thread compares all 32 answers once they have finished. The environment registered here
// sets up the depot and links the module before the test body runs, so the searches themselves are
// what first needs it.
const auto* const kInstall =
    ::testing::AddGlobalTestEnvironment(new placetest::InstallEnvironment(true));

TEST(PlacesConcurrency, ThreadsShareOneModuleLoad) {
  const std::string folder = placetest::NewFolder();
  nktest::PlacesOdbcFixture places(placetest::QueryFolder(folder));
  placetest::WriteText(
      placetest::QueryFolder(folder) / "POIConfig.json",
      "{\"poi\":[" +
          placetest::DatabaseSource(
              R"({"namefield":"NAME","jwd_or_xy":"jwd","valuefield":["LON","LAT"]})") +
          "]}");
  constexpr int kThreads = 8, kSearches = 4;
  std::vector<std::string> answers(kThreads * kSearches);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kSearches; ++i) {
        char* a = nkquery::QueryPOI(R"({"poi":"西湖"})", placetest::kDepot, folder.c_str());
        // Thread t writes only slots t * 4 to t * 4 + 3 (thread 2 fills 8 to 11) of a vector that
        // is already full size, so no lock is needed. The text is copied before the answer is
        // freed.
        answers[static_cast<size_t>(t * kSearches + i)] = a != nullptr ? a : "(null)";
        nkFreeMem(a);
      }
    });
  for (auto& th : threads) th.join();
  for (const std::string& a : answers)
    EXPECT_TRUE(nktest::SameJson(a,
                                 R"({"Error":{"ErrorCode":0,"DisplayText":"地名查询成功"},)"
                                 R"("poi":[{"name":"西湖","lon":120.14,"lat":30.25,"z":100}]})"));
}

}  // namespace
