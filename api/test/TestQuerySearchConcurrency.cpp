// Searches racing queries on 8 threads over shared data sources: every answer equals the answer
// of the same request made alone, so no search sees another's classes or field lists and no
// query sees a search's (the class entries of a search are its own).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "QueriesKit.h"
#include "SearchKit.h"
#include "nkfcu/NkHostApi.h"
#include "norka/NorkaTileset.h"

namespace {
struct Request {
  const char* source;  // NULL: a search
  const char* json;
};
const Request kRequests[] = {
    {nullptr, R"({"datasources":["srch-a","srch-b","srch-c"],"where":"^Height$ > 30"})"},
    {nullptr, R"({"datasources":["qcity","srch-a"],"where":"^Height$ > 0"})"},
    {nullptr, R"({"datasources":["srch-d","srch-e","srch-b"],"where":"^Height$ < 150",)"
              R"("NoFields":true})"},
    {nullptr, R"({"datasources":["no-such","srch-a"],"where":"^Height$ >= 35","retMaxItem":1})"},
    {"qcity", R"({"geoClassId":60,"where":"^Kind$ = 'oak'"})"},
    {"qcity", R"({"geoClassId":40,"where":"^Height$ > 30"})"},
    {"srch-a", R"({"geoClassId":11,"where":"^Height$ > 55"})"},
    {"srch-b", R"({"geoClassId":5,"where":"^Name$ like 'bldg%'"})"},
};

std::string Ask(const Request& r) {
  if (r.source == nullptr) return searchtest::Search(r.json);
  uint32_t len = 0;
  char* text = nkQueryByAttrA(r.source, r.json, &len);
  return querytest::Answer(text, len);
}

TEST(QuerySearchConcurrency, EightThreadsAnswerAsOne) {
  searchtest::SearchSources();
  std::vector<std::string> expected;
  for (const auto& r : kRequests) expected.push_back(Ask(r));
  for (const auto& e : expected) ASSERT_NE(e.find("\"ErrorCode\":0"), std::string::npos) << e;
  std::vector<std::vector<std::pair<size_t, std::string>>> got(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (size_t round = 0; round < 24; ++round) {
        const size_t i = (t + round) % std::size(kRequests);
        got[t].emplace_back(i, Ask(kRequests[i]));
      }
    });
  }
  for (auto& th : threads) th.join();
  for (size_t t = 0; t < 8; ++t) {
    for (const auto& [i, answer] : got[t]) {
      EXPECT_EQ(answer, expected[i]) << "thread " << t << " request " << i;
    }
  }
}
}  // namespace
