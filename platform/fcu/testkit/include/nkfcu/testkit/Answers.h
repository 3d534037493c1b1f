// Host answers in tests: taking a UTF-8 JSON answer (and freeing it as the host would), reading
// its "Error" member, and comparing JSON texts by structure, with or without member order.
#pragma once
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace nktest {

struct Answer {
  bool present = false;  // the export answered a text (not NULL)
  std::string text;      // exact bytes
  nlohmann::ordered_json json;
};

// Takes the answer, frees it with nkFreeMem; fails the test when it is NULL or not JSON.
Answer TakeAnswer(char* utf8);

// "Error"."ErrorCode" (-1 when absent) and "Error"."DisplayText" ("" when absent).
int ErrorCodeOf(const Answer& a);
std::string DisplayTextOf(const Answer& a);

enum class Order { Any, Strict };

// Structural comparison; numbers compare by value (5 equals 5.0); Strict also compares the
// order of members. The failure message names the first differing path.
testing::AssertionResult SameJson(std::string_view actual, std::string_view expected,
                                  Order order = Order::Strict);

// Member keys, in order, of the object at `path` ("a/b/0/c"; "" is the root); empty when there
// is no object there.
std::vector<std::string> MemberOrder(const nlohmann::ordered_json& doc, std::string_view path);

}  // namespace nktest
