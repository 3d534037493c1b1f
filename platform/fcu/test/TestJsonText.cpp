// The JSON text rules: what the writer produces for each kind of value and what the reader
// accepts, rejects (with its exact message) and turns into which number type.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "nkfcu/NkJson.h"

namespace {
using Json = nlohmann::ordered_json;

std::string Write(const Json& v) {
  std::string out;
  NkWriteJson(v, out);
  return out;
}

struct WriteCase {
  const char* name;
  Json value;
  // The exact text, compared byte for byte, so stray white space or another number form fails the
  // case.
  const char* text;
};

TEST(JsonWriter, NumbersAndLiterals) {
  const double inf = std::numeric_limits<double>::infinity();
  // The 64-bit extremes show that integers are not passed through double, which could not hold
  // 18446744073709551615. Real values that are whole and below 2^53 lose their decimal point, and
  // a non-finite one becomes null, so its value does not survive a round trip.
  const WriteCase cases[] = {
      {"int zero", Json(0), "0"},
      {"negative int", Json(-5), "-5"},
      {"int64 min", Json(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {"uint64 max", Json(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {"integral double", Json(5000000.0), "5000000"},
      {"semi-major axis", Json(6378137.0), "6378137"},
      {"negative zero", Json(-0.0), "0"},
      {"largest exact integral below 2^53", Json(9007199254740991.0), "9007199254740991"},
      {"2^53 is written as a real", Json(9007199254740992.0), "9007199254740992"},
      {"integral 1e16 is a real", Json(1e16), "1e+16"},
      {"tenth", Json(0.1), "0.1"},
      {"inverse flattening", Json(298.257223563), "298.257223563"},
      {"small", Json(1.5e-7), "1.5e-07"},
      {"large", Json(1e21), "1e+21"},
      {"negative fraction", Json(-2.5), "-2.5"},
      {"NaN", Json(std::nan("")), "null"},
      {"infinity", Json(inf), "null"},
      {"minus infinity", Json(-inf), "null"},
      {"true", Json(true), "true"},
      {"false", Json(false), "false"},
      {"null", Json(nullptr), "null"},
      {"empty object", Json::object(), "{}"},
      {"empty array", Json::array(), "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Write(c.value), c.text);
  }
}

TEST(JsonWriter, Strings) {
  // Bytes that are not UTF-8 become U+FFFD (EF BF BD) instead of failing the write. E4 B8 is the
  // valid start of a longer sequence and gives one replacement; C0 cannot start a sequence, nor
  // can A0 follow ED, so those inputs give one per byte. The split literals keep the letter b from
  // being read as another hex digit.
  const WriteCase cases[] = {
      {"quote, backslash, slash", Json("a\"b\\c/d"), R"("a\"b\\c/d")"},
      {"short escapes", Json("\b\f\n\r\t"), R"("\b\f\n\r\t")"},
      {"other controls lower-case hex", Json("\x01\x1f"), R"("\u0001\u001f")"},
      {"NUL", Json(std::string("a\0b", 3)), R"("a\u0000b")"},
      {"DEL kept", Json("\x7f"), "\"\x7f\""},
      {"UTF-8 as it is", Json("中文😀"), "\"中文😀\""},
      {"stray byte",
       Json("a\xff"
            "b"),
       "\"a\xEF\xBF\xBD"
       "b\""},
      {"cut sequence is one replacement", Json("\xe4\xb8"), "\"\xEF\xBF\xBD\""},
      {"overlong form", Json("\xc0\xaf"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"encoded surrogate", Json("\xed\xa0\x80"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Write(c.value), c.text);
  }
}

TEST(JsonWriter, CompactWithMembersInInsertionOrder) {
  // ordered_json keeps members in the order they were added, so zeta stays ahead of alpha; a
  // sorted object type would fail the comparison below.
  Json v = Json::object();
  v["zeta"] = 1;
  v["alpha"] = Json::array({true, nullptr, "x"});
  v["mid"] = Json::object({{"b", 2}, {"a", 1}});
  EXPECT_EQ(Write(v), R"({"zeta":1,"alpha":[true,null,"x"],"mid":{"b":2,"a":1}})");
  // Member names go through the same escaping as string values.
  EXPECT_EQ(Write(Json::object({{"k\"ey\n", 1}})), R"({"k\"ey\n":1})");
}

// Parses and writes back, or answers "ERR: " + the message.
std::string Reparse(std::string_view text) {
  Json v;
  std::string err;
  if (!NkParseJson(text, v, err)) return "ERR: " + err;
  EXPECT_TRUE(err.empty());
  return Write(v);
}

struct ParseCase {
  // A std::string rather than a pointer, so that the case with a NUL after {} keeps its third
  // byte.
  std::string text;
  std::string expect;
};

// Nested(2) is [[]]. The depth must not be negative, as it becomes the string's length.
std::string Nested(int depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonReader, AcceptsAndRejects) {
  // Columns count bytes, not characters: in the case with 中 the quote is 1, the character 2 to 4,
  // the closing quote 5, the space 6 and the x 7. A leading byte order mark is not counted.
  // Objects and arrays share the depth limit, so an object around 512 arrays is already too deep.
  // Raw bytes that are not UTF-8 are an error here, while an unpaired surrogate escape is read as
  // U+FFFD.
  const ParseCase cases[] = {
      {"{}", "{}"},
      {" \t\r\n{ \"a\" : [ 1 , 2.5 , -0 , 1E2 , \"x\" ] }\n", R"({"a":[1,2.5,0,100,"x"]})"},
      {"\"top-level string\"", R"("top-level string")"},
      {"  42 ", "42"},
      {"\xEF\xBB\xBF{\"bom\":1}", R"({"bom":1})"},
      // escapes
      {R"("\u00e9\ud83d\ude00\/\b")", "\"é😀/\\b\""},
      {R"("\ud800x")", "\"\xEF\xBF\xBDx\""},
      {R"("\udc00")", "\"\xEF\xBF\xBD\""},
      {R"("\ud800\u0041")",
       "\"\xEF\xBF\xBD"
       "A\""},
      {R"("\u0000")", R"("\u0000")"},
      // duplicates: the later value at the first key's position
      {R"({"a":1,"b":2,"a":{"c":3}})", R"({"a":{"c":3},"b":2})"},
      // numbers beyond the double range
      {"[1e400,-1e400,1e-400,0.0000001e-320]", "[null,null,0,0]"},
      // depth
      {Nested(512), Nested(512)},
      {Nested(513), "ERR: nesting deeper than 512"},
      {"{\"a\":" + Nested(512) + "}", "ERR: nesting deeper than 512"},
      // syntax errors with their positions
      {"", "ERR: line 1, column 1: unexpected end of text"},
      {"   ", "ERR: line 1, column 4: unexpected end of text"},
      {"{", "ERR: line 1, column 2: unexpected end of text"},
      {R"({"a":1,})", "ERR: line 1, column 8: syntax error"},
      {"[1,]", "ERR: line 1, column 4: syntax error"},
      {"{'a':1}", "ERR: line 1, column 2: syntax error"},
      {"// note\n{}", "ERR: line 1, column 1: syntax error"},
      {"{\n  \"a\": tru\n}", "ERR: line 2, column 11: syntax error"},
      {"{\r\n,}", "ERR: line 2, column 1: syntax error"},
      {"[01]", "ERR: line 1, column 3: syntax error"},
      {"[1.]", "ERR: line 1, column 4: syntax error"},
      {"1.", "ERR: line 1, column 3: unexpected end of text"},
      {"-", "ERR: line 1, column 2: unexpected end of text"},
      {"[-x]", "ERR: line 1, column 3: syntax error"},
      {"+1", "ERR: line 1, column 1: syntax error"},
      {"[.5]", "ERR: line 1, column 2: syntax error"},
      {"1e", "ERR: line 1, column 3: unexpected end of text"},
      {"nul", "ERR: line 1, column 4: unexpected end of text"},
      {"[NaN]", "ERR: line 1, column 2: syntax error"},
      {"{} x", "ERR: line 1, column 4: syntax error"},
      {"{}{}", "ERR: line 1, column 3: syntax error"},
      {std::string("{}\0", 3), "ERR: line 1, column 3: syntax error"},
      {"\"abc", "ERR: line 1, column 5: unexpected end of text"},
      {"\"a\x01\"", "ERR: line 1, column 3: syntax error"},
      {"\"a\tb\"", "ERR: line 1, column 3: syntax error"},
      {R"("\x")", "ERR: line 1, column 3: syntax error"},
      {R"("\u12g4")", "ERR: line 1, column 6: syntax error"},
      {"\"\\u12", "ERR: line 1, column 6: unexpected end of text"},
      {"\"\xff\"", "ERR: line 1, column 2: syntax error"},
      {"\"\xc0\xaf\"", "ERR: line 1, column 2: syntax error"},
      {"\"\xe4\xb8", "ERR: line 1, column 4: unexpected end of text"},
      {"\"中\" x", "ERR: line 1, column 7: syntax error"},
      {"{\"a\" 1}", "ERR: line 1, column 6: syntax error"},
      {"{\"a\":1 \"b\":2}", "ERR: line 1, column 8: syntax error"},
      {"{1:2}", "ERR: line 1, column 2: syntax error"},
      {"[1 2]", "ERR: line 1, column 4: syntax error"},
      {"\xEF\xBB\xBF", "ERR: line 1, column 1: unexpected end of text"},
  };
  for (const auto& c : cases) {
    // The nesting cases are over a thousand brackets long, so the trace shows the first 60 bytes.
    SCOPED_TRACE(c.text.substr(0, 60));
    EXPECT_EQ(Reparse(c.text), c.expect);
  }
}

TEST(JsonReader, FailureLeavesTheTargetUntouched) {
  // This brace list of one name and value pair builds the object {"keep":1}, not an array.
  Json v = {{"keep", 1}};
  std::string err;
  EXPECT_FALSE(NkParseJson("{\"a\":", v, err));
  EXPECT_EQ(Write(v), R"({"keep":1})");
  // err still holds the message of the failed parse above, so the check after this call shows that
  // success clears it.
  EXPECT_TRUE(NkParseJson("[]", v, err));
  EXPECT_TRUE(err.empty());
}

TEST(JsonReader, NumberTypes) {
  struct Case {
    const char* text;
    Json::value_t type;
  };
  // Whole numbers take the first type that holds them: signed 64-bit, then unsigned, then double.
  // Thus 2^63 - 1 is signed, 2^63 unsigned and 2^64 a double. A point or an exponent makes a
  // double even of a whole value such as 1e2, and -0 without a point is an integer, which loses
  // its sign.
  const Case cases[] = {
      {"0", Json::value_t::number_integer},
      {"-0", Json::value_t::number_integer},
      {"9223372036854775807", Json::value_t::number_integer},
      {"-9223372036854775808", Json::value_t::number_integer},
      {"9223372036854775808", Json::value_t::number_unsigned},
      {"18446744073709551615", Json::value_t::number_unsigned},
      {"18446744073709551616", Json::value_t::number_float},
      {"-9223372036854775809", Json::value_t::number_float},
      {"1.0", Json::value_t::number_float},
      {"1e2", Json::value_t::number_float},
      {"-0.0", Json::value_t::number_float},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Json v;
    std::string err;
    ASSERT_TRUE(NkParseJson(c.text, v, err)) << err;
    EXPECT_EQ(v.type(), c.type);
  }
  Json v;
  std::string err;
  ASSERT_TRUE(NkParseJson("18446744073709551616", v, err));
  // 2^64 is a power of two, so the double holds it exactly and an equality check is sound.
  EXPECT_EQ(v.get<double>(), 18446744073709551616.0);
}

TEST(JsonReader, RealsReadBackExactly) {
  // None of these is a whole number below 2^53. Such a value is written without a point and would
  // read back as an integer, and the get_ref below would then throw for the wrong type.
  const double values[] = {0.1,           1.0 / 3.0, 5e-324,     DBL_MAX,      -DBL_MIN,
                           1.2345678e-10, 2.5e+300,  1e15 + 0.5, 298.257223563};
  for (double d : values) {
    SCOPED_TRACE(d);
    std::string text = Write(Json(d));
    Json back;
    std::string err;
    ASSERT_TRUE(NkParseJson(text, back, err)) << err;
    // Compares the bits, so an error in the last mantissa bit fails, as would a changed sign on a
    // zero.
    EXPECT_EQ(std::memcmp(&d, &back.get_ref<const double&>(), sizeof d), 0) << text;
  }
}

TEST(JsonReader, ManyMembersWithARepeatedKey) {
  // Large objects find repeated keys through an index; the result must match the small case.
  std::string text = "{";
  // Adds k0 to k39, each followed by a comma, so the two repeated members can be appended
  // directly.
  for (int i = 0; i < 40; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += "\"k5\":\"late\",\"k39\":null}";
  Json v;
  std::string err;
  ASSERT_TRUE(NkParseJson(text, v, err)) << err;
  // The object type is a vector of pairs in insertion order, so position 5 can be checked
  // directly.
  const auto& members = v.get_ref<const Json::object_t&>();
  // 42 members were written and 40 remain: a repeat replaces the value in place. k5 keeps position
  // 5 with its late value, and k39 stays last with null.
  ASSERT_EQ(members.size(), 40u);
  EXPECT_EQ(members.begin()[5].first, "k5");
  EXPECT_EQ(members.begin()[5].second, "late");
  EXPECT_EQ(members.back().first, "k39");
  EXPECT_TRUE(members.back().second.is_null());
}

}  // namespace
