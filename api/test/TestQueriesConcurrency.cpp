// Queries on 8 threads over one data source: each thread's answers equal the single-threaded
// answers of the same requests (object lists with fields, owners with components, model
// references, extents with block instances).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "QueriesKit.h"
#include "norka/NorkaTileset.h"

namespace {
struct Request {
  bool extent;
  std::string json;
};
// The last entry holds a stacked statement. Its answer is compared like the others, so it must
// also come out the same when other queries run beside it.
const Request kRequests[] = {
    {false, R"({"geoClassId":40,"where":"^Height$ > 30"})"},
    {true, R"({"geoClassId":40,"where":"OBJID >= 2"})"},
    {false, R"({"geoClassId":51,"OwnerGeoClassId":50,"where":"PN is not null"})"},
    {false, R"({"geoClassId":60,"where":"^Kind$ = 'oak'"})"},
    {false, R"({"geoClassId":41,"where":"N % 3 = 0","retMaxItem":50})"},
    {false, R"({"geoClassId":40,"where":"OBJID=1;DROP TABLE C_BLDG"})"},
};

std::string Ask(const Request& r) {
  uint32_t len = 0;
  char* text = r.extent ? nkQueryGetExtentA(querytest::kCity, r.json.c_str(), &len)
                        : nkQueryByAttrA(querytest::kCity, r.json.c_str(), &len);
  return querytest::Answer(text, len);
}

// The expected answers are collected before any thread starts. The outer vector gets its 8 slots
// up front and a thread appends to its own slot alone, so no lock is needed; the slots are read
// after the joins.
TEST(QueriesConcurrency, EightThreadsAnswerAsOne) {
  querytest::QueryCityFile();
  std::vector<std::string> expected;
  for (const auto& r : kRequests) expected.push_back(Ask(r));
  std::vector<std::vector<std::string>> got(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        // Shifts the start by thread, so different requests overlap: in round 0 thread 0 asks
        // request 0, thread 5 request 5 and thread 7 request 1. In 20 rounds a thread goes through
        // the 6 requests at least three times.
        const size_t i = static_cast<size_t>(t + round) % std::size(kRequests);
        got[t].push_back(std::to_string(i) + ":" + Ask(kRequests[i]));
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) {
    for (const std::string& g : got[t]) {
      // The index stored before the first colon tells which expected answer applies; later colons
      // belong to the JSON text.
      const size_t i = std::stoul(g.substr(0, g.find(':')));
      EXPECT_EQ(g.substr(g.find(':') + 1), expected[i]) << "thread " << t << " request " << i;
    }
  }
}
}  // namespace
