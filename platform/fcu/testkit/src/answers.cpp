// Host answers in tests: taking, reading "Error", structural JSON comparison.
#include "nkfcu/testkit/Answers.h"

#include "nkfcu/NkHostApi.h"

namespace nktest {
namespace {

using Json = nlohmann::ordered_json;

// Takes JSON answers over from the host side and compares JSON texts for tests. TakeAnswer copies
// the text, frees the original and parses the copy, which ErrorCodeOf and DisplayTextOf then read.
// SameJson parses both texts and hands them to the recursive Diff, where an empty string means
// equal and other text names the first difference. Parsing runs without exceptions, so bad input
// becomes a discarded value and then a test failure.
bool IsNegativeInteger(const Json& j) {
  return j.is_number_integer() && !j.is_number_unsigned() && j.get<int64_t>() < 0;
}

// Integers stay out of double, which would make 9007199254740993 and 9007199254740992 equal. If
// either side is a float, both are read as double, so 5 matches 5.0.
bool SameNumber(const Json& a, const Json& b) {
  if (a.is_number_integer() && b.is_number_integer()) {
    bool aNeg = IsNegativeInteger(a), bNeg = IsNegativeInteger(b);
    // Without this test -1 and 18446744073709551615 would share one 64-bit pattern and compare
    // equal.
    if (aNeg != bNeg) return false;
    return aNeg ? a.get<int64_t>() == b.get<int64_t>() : a.get<uint64_t>() == b.get<uint64_t>();
  }
  return a.get<double>() == b.get<double>();
}

std::string Show(const Json& j) {
  std::string s = j.dump();
  return s.size() > 200 ? s.substr(0, 200) + "..." : s;
}

// Empty when equal, else a description of the first difference.
std::string Diff(const Json& a, const Json& e, Order order, const std::string& path) {
  std::string where = path.empty() ? "/" : path;
  // Numbers come before the type check because the library gives 5 and 5.0 different types.
  if (a.is_number() && e.is_number())
    return SameNumber(a, e) ? "" : where + ": " + Show(a) + " vs expected " + Show(e);
  if (a.type() != e.type()) return where + ": " + Show(a) + " vs expected " + Show(e);
  if (a.is_object()) {
    if (a.size() != e.size())
      return where + ": " + std::to_string(a.size()) + " members vs expected " +
             std::to_string(e.size()) + " (" + Show(a) + " vs " + Show(e) + ")";
    // ai moves in step with ei; the equal sizes checked above keep it from passing the end.
    auto ai = a.begin();
    for (auto ei = e.begin(); ei != e.end(); ++ei, ++ai) {
      if (order == Order::Strict && ai.key() != ei.key())
        return where + ": member \"" + ai.key() + "\" where \"" + ei.key() + "\" is expected";
      // Looking up by key serves Order::Any. With equal counts and unique keys, finding each
      // expected key also proves that the actual object has no extra one.
      auto found = a.find(ei.key());
      if (found == a.end()) return where + ": member \"" + ei.key() + "\" missing";
      std::string d = Diff(*found, ei.value(), order, path + "/" + ei.key());
      if (!d.empty()) return d;
    }
    return "";
  }
  if (a.is_array()) {
    if (a.size() != e.size())
      return where + ": " + std::to_string(a.size()) + " elements vs expected " +
             std::to_string(e.size());
    for (size_t i = 0; i < a.size(); ++i) {
      // The index joins the path: {"a":[1,2]} against {"a":[1,3]} gives "/a/1: 2 vs expected 3".
      std::string d = Diff(a[i], e[i], order, path + "/" + std::to_string(i));
      if (!d.empty()) return d;
    }
    return "";
  }
  return a == e ? "" : where + ": " + Show(a) + " vs expected " + Show(e);
}

}  // namespace

// NULL is a non-fatal failure: the test goes on with a null json, for which the readers below
// answer -1 and "".
Answer TakeAnswer(char* utf8) {
  Answer a;
  if (!utf8) {
    ADD_FAILURE() << "the export answered NULL";
    return a;
  }
  a.present = true;
  a.text = utf8;
  // The text must be copied before this call, as utf8 is dead afterwards.
  nkFreeMem(utf8);
  a.json = Json::parse(a.text, nullptr, false);
  if (a.json.is_discarded()) ADD_FAILURE() << "answer is not JSON: " << a.text;
  return a;
}

int ErrorCodeOf(const Answer& a) {
  if (!a.json.is_object() || !a.json.contains("Error")) return -1;
  // On a const object operator[] needs an existing key, hence the contains test first.
  const Json& e = a.json["Error"];
  if (!e.is_object() || !e.contains("ErrorCode") || !e["ErrorCode"].is_number_integer()) return -1;
  return e["ErrorCode"].get<int>();
}

std::string DisplayTextOf(const Answer& a) {
  if (!a.json.is_object() || !a.json.contains("Error")) return "";
  const Json& e = a.json["Error"];
  if (!e.is_object() || !e.contains("DisplayText") || !e["DisplayText"].is_string()) return "";
  return e["DisplayText"].get<std::string>();
}

testing::AssertionResult SameJson(std::string_view actual, std::string_view expected, Order order) {
  Json a = Json::parse(actual, nullptr, false);
  if (a.is_discarded()) return testing::AssertionFailure() << "actual is not JSON: " << actual;
  Json e = Json::parse(expected, nullptr, false);
  if (e.is_discarded()) return testing::AssertionFailure() << "expected is not JSON: " << expected;
  std::string d = Diff(a, e, order, "");
  if (d.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << d << "\n  actual:   " << actual << "\n  expected: " << expected;
}

// Takes one key per round from the front of path. Objects are tried first, so "0" can also name a
// member; in an array it must be an index below the size. Fewer than ten digits keep stoul from
// overflowing.
std::vector<std::string> MemberOrder(const nlohmann::ordered_json& doc, std::string_view path) {
  const Json* at = &doc;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string key(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (at->is_object() && at->contains(key)) {
      at = &(*at)[key];
    } else if (at->is_array() && !key.empty() && key.size() < 10 &&
               key.find_first_not_of("0123456789") == std::string::npos &&
               std::stoul(key) < at->size()) {
      at = &(*at)[std::stoul(key)];
    } else {
      return {};
    }
  }
  std::vector<std::string> keys;
  if (at->is_object())
    for (auto it = at->begin(); it != at->end(); ++it) keys.push_back(it.key());
  return keys;
}

}  // namespace nktest
