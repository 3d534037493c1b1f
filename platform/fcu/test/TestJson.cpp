// The JSON model: key paths and literal keys, in-place replacement, arrays, value readers,
// loading, views and their ownership, and a tileset document written member for member.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "nkfcu/NkExports.h"
#include "nkfcu/NkJson.h"
#include "nkfcu/NkStringUtils.h"
#include "nkfcu/testkit/Scoped.h"

namespace {
using Json = nlohmann::ordered_json;

// Tests compare whole documents as compact text, so member order and number formatting are checked
// along with the values.
std::string Text(const CMyJsonObj& o) {
  std::string out;
  o.AppendUTF8Json(out);
  return out;
}
std::string Text(const CMyJsonValue& v) {
  std::string out;
  v.AppendUTF8Json(out);
  return out;
}
// Makes a lookup result comparable without a null check first. A missing value gives NULL in
// capitals, which cannot be mistaken for the lowercase null of a JSON null.
std::string Text(const CMyJsonValue* v) {
  return v ? Text(*v) : "NULL";
}

// Loads a document that the test itself writes; a typo there fails loudly.
void LoadInto(CMyJsonObj& o, const char* text) {
  // ASSERT_TRUE returns from this helper only, which is why the helper is void; the calling test
  // carries on after a failed load.
  ASSERT_TRUE(o.LoadUTF8(text)) << text << ": " << o.GetErrMsg().ToUtf8();
}

enum class Op { Set, Get, Del };
// One row of the path table. A Set row stores the number 1, so that is the value to look for in
// its expected document.
struct PathCase {
  const char* start;
  Op op;
  const char* key;
  bool ok;             // answer of Set and Del; for Get whether a value is found
  const char* expect;  // Set/Del: the document afterwards; Get: the value found
};

TEST(JsonModel, KeyPaths) {
  // Keys are ordinary C++ literals, so "a\\b" is the three characters a, backslash, b. The
  // documents are raw strings, where the doubled backslash is the JSON escape for a single one.
  const PathCase cases[] = {
      {"{}", Op::Set, "a", true, R"({"a":1})"},
      {"{}", Op::Set, "a\\b\\c", true, R"({"a":{"b":{"c":1}}})"},
      {R"({"a":{"z":0}})", Op::Set, "a\\b", true, R"({"a":{"z":0,"b":1}})"},
      // a step that is no object becomes one where it stands
      {R"({"x":0,"a":5,"y":0})", Op::Set, "a\\b", true, R"({"x":0,"a":{"b":1},"y":0})"},
      {R"({"a":[1,2]})", Op::Set, "a\\0", true, R"({"a":{"0":1}})"},
      // replacement keeps the position
      {R"({"a":2,"b":3})", Op::Set, "a", true, R"({"a":1,"b":3})"},
      {R"({"a":{"b":2,"c":3},"d":4})", Op::Set, "a\\b", true, R"({"a":{"b":1,"c":3},"d":4})"},
      // empty segments make the path invalid and change nothing
      {R"({"a":{}})", Op::Set, "", false, R"({"a":{}})"},
      {R"({"a":{}})", Op::Set, "\\a", false, R"({"a":{}})"},
      {R"({"a":{}})", Op::Set, "a\\", false, R"({"a":{}})"},
      {R"({"a":{}})", Op::Set, "a\\\\b", false, R"({"a":{}})"},
      {R"({"a":{"b":[1]}})", Op::Get, "a\\b", true, "[1]"},
      {R"({"a":{"b":[1]}})", Op::Get, "a", true, R"({"b":[1]})"},
      {R"({"a":{"b":[1]}})", Op::Get, "a\\b\\0", false, "NULL"},  // arrays are no steps
      {R"({"a":1})", Op::Get, "a\\b", false, "NULL"},
      {R"({"a":1})", Op::Get, "b", false, "NULL"},
      {R"({"a":{"":1}})", Op::Get, "a\\", false, "NULL"},
      {R"({"":1})", Op::Get, "", false, "NULL"},
      {R"({"a\\b":1})", Op::Get, "a\\b", false, "NULL"},  // a literal key is no path
      {R"({"a":{"b":1,"c":2}})", Op::Del, "a\\b", true, R"({"a":{"c":2}})"},
      {R"({"a":1,"b":2,"c":3})", Op::Del, "b", true, R"({"a":1,"c":3})"},
      {R"({"a":1})", Op::Del, "x", false, R"({"a":1})"},
      {R"({"a":1})", Op::Del, "a\\b", false, R"({"a":1})"},
      {R"({"a":{"b":1}})", Op::Del, "a\\", false, R"({"a":{"b":1}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " key " + c.key);
    for (bool wide : {false, true}) {
      SCOPED_TRACE(wide ? "UTF-16 key" : "UTF-8 key");
      // Set and Del change the document, so each key width starts again from a freshly loaded one.
      CMyJsonObj o;
      LoadInto(o, c.start);
      std::u16string wkey = NkStringUtils::FromUtf8(c.key);
      switch (c.op) {
        case Op::Set: {
          // SetItem takes over v even when it answers false, so there is no delete here and v must
          // not be used after the call.
          auto* v = new CMyJsonValue(1);
          bool ok = wide ? o.SetItem(wkey.c_str(), v) : o.SetItem(c.key, v);
          EXPECT_EQ(ok, c.ok);
          // In rows that must fail, the expected text equals the start text, which shows that a
          // refused path leaves no half-built objects behind.
          EXPECT_EQ(Text(o), c.expect);
          break;
        }
        case Op::Get: {
          CMyJsonValue* v = wide ? o.Value(wkey.c_str()) : o.Value(c.key);
          EXPECT_EQ(v != nullptr, c.ok);
          // A missing value reads as NULL here, so the same comparison serves the rows that find
          // something and those that do not.
          EXPECT_EQ(Text(v), c.expect);
          break;
        }
        case Op::Del: {
          EXPECT_EQ(wide ? o.DelItem(wkey.c_str()) : o.DelItem(c.key), c.ok);
          EXPECT_EQ(Text(o), c.expect);
          break;
        }
      }
    }
  }
}

// Mixes UTF-8 and UTF-16 keys on one object to show that both reach the same members: ErrorCode is
// created through a narrow key and changed from 0 to 5 through a wide one.
TEST(JsonModel, TypedSettersFollowTheSamePathRules) {
  CMyJsonObj o;
  EXPECT_TRUE(o.SetInt("Error\\ErrorCode", 0));
  EXPECT_TRUE(o.SetString(u"Error\\DisplayText", u"中文"));
  EXPECT_TRUE(o.SetDouble(u"geo\\x", 0.1));
  EXPECT_TRUE(o.SetFloat("geo\\y", 0.1f));  // the float's own short text, not 0.10000000149
  EXPECT_TRUE(o.SetBool("geo\\ok", true));
  EXPECT_TRUE(o.SetNull(u"nothing"));
  EXPECT_TRUE(o.SetString("s", std::string_view("a\"b")));
  // The cast selects the UTF-16 string overload. A null text is stored as JSON null and counts as
  // success, whereas the null key further down is refused.
  EXPECT_TRUE(o.SetString("n", static_cast<const NkWChar*>(nullptr)));
  EXPECT_TRUE(o.SetInt(u"Error\\ErrorCode", 5));  // replaced in place
  // The trailing backslash leaves an empty last segment. The expected document has no "bad"
  // member, so the path is rejected before anything is created.
  EXPECT_FALSE(o.SetInt("bad\\", 1));
  EXPECT_FALSE(o.SetBool(static_cast<const char*>(nullptr), true));
  EXPECT_EQ(Text(o),
            R"({"Error":{"ErrorCode":5,"DisplayText":"中文"},"geo":{"x":0.1,"y":0.1,"ok":true},)"
            R"("nothing":null,"s":"a\"b","n":null})");
  EXPECT_EQ(Text(CMyJsonValue(0.1f)), "0.1");
  // This is the largest float. Widened to double first, it would print as 3.4028234663852886e+38,
  // so the short text shows that float precision is kept.
  EXPECT_EQ(Text(CMyJsonValue(3.4028235e38f)), "3.4028235e+38");
}

// AddItem and AppendNew take the key literally, so "mat\\01" is one member name here, while
// SetItem would read it as member "01" inside "mat".
TEST(JsonModel, LiteralKeysTakeBackslashesAsTheyAre) {
  CMyJsonObj o;
  EXPECT_TRUE(o.AddItem(u"mat\\01", new CMyJsonValue(1)));
  // Without a value the member is stored as null.
  EXPECT_TRUE(o.AddItem("tech"));  // the key alone
  EXPECT_TRUE(o.AppendNew("a\\b", new CMyJsonValue(u"x")));
  EXPECT_EQ(Text(o), R"({"mat\\01":1,"tech":null,"a\\b":"x"})");
  // Without the second argument ValueEx reads the key as a path and looks for "01" inside a member
  // "mat", which does not exist. Passing true matches the whole key literally.
  EXPECT_EQ(o.ValueEx(u"mat\\01"), nullptr);
  ASSERT_NE(o.ValueEx(u"mat\\01", true), nullptr);
  EXPECT_EQ(o.ValueEx(u"mat\\01", true)->ValueInt(), 1);
  EXPECT_EQ(o.ValueEx("a\\b", true)->ValueStr().ToUtf8(), "x");
  // AddItem replaces in place as SetItem does: an object never holds a key twice.
  EXPECT_TRUE(o.AddItem(u"mat\\01", new CMyJsonValue(2)));
  // With false the key is a path again, so nothing matches and the member, now holding 2, stays.
  EXPECT_FALSE(o.DelItemEx(u"mat\\01", false));
  EXPECT_EQ(Text(o), R"({"mat\\01":2,"tech":null,"a\\b":"x"})");
  EXPECT_TRUE(o.DelItemEx(u"mat\\01", true));
  // A key without a backslash means the same in both modes, so path mode finds this member too.
  EXPECT_TRUE(o.DelItemEx(u"tech", false));
  EXPECT_EQ(Text(o), R"({"a\\b":"x"})");
  EXPECT_FALSE(o.AddItem(static_cast<const NkWChar*>(nullptr), new CMyJsonValue(1)));
}

// Members are indexed in document order, not sorted: "b" comes before "a". The third key is not
// ASCII, so the key conversion is exercised as well.
TEST(JsonModel, ItemWalksMembersInOrder) {
  CMyJsonObj o;
  LoadInto(o, R"({"b":1,"a":"x","中":[2]})");
  EXPECT_EQ(o.ValueCount(), 3);
  const char* keys[] = {"b", "a", "中"};
  for (int i = 0; i < 3; ++i) {
    CNkString key;
    // The key is handed back through the second argument, which may be left out, as the calls
    // below do.
    ASSERT_NE(o.Item(i, &key), nullptr);
    EXPECT_EQ(key.ToUtf8(), keys[i]);
  }
  EXPECT_EQ(Text(o.Item(2)), "[2]");
  EXPECT_EQ(o.Item(3), nullptr);
  EXPECT_EQ(o.Item(-1), nullptr);
}

TEST(JsonModel, Arrays) {
  auto* arr = CMyJsonValue::NewArray();
  EXPECT_TRUE(arr->PushArr(new CMyJsonValue(1)));
  auto* inner = CMyJsonValue::NewArray();
  inner->PushArr(new CMyJsonValue(2));
  inner->PushArr(new CMyJsonValue(3));
  // The clone has to be made before the next call, because AddToArr consumes inner.
  auto* inner2 = inner->Clone();
  // AddToArr spreads an array into its elements and adds other values as one element; PushArr adds
  // one element whatever it is given.
  EXPECT_TRUE(arr->AddToArr(inner));  // flattened: 2 and 3 become elements
  EXPECT_TRUE(arr->PushArr(inner2));  // one element [2,3]
  EXPECT_TRUE(arr->AddToArr(new CMyJsonValue(u"s")));
  EXPECT_EQ(Text(*arr), R"([1,2,3,[2,3],"s"])");
  EXPECT_TRUE(arr->InsertArr(0, new CMyJsonValue(0)));
  EXPECT_TRUE(arr->InsertArr(99, new CMyJsonValue(9)));  // past the end appends
  // The array had 5 elements; inserting at 0 makes 6 and the insert at 99 makes 7, so index 7 is
  // exactly the length here.
  EXPECT_TRUE(arr->InsertArr(7, new CMyJsonValue(8)));   // at the length appends too
  // Only indexes past the end are brought back to the end; a negative one is refused.
  EXPECT_FALSE(arr->InsertArr(-1, new CMyJsonValue(7)));
  EXPECT_EQ(Text(*arr), R"([0,1,2,3,[2,3],"s",9,8])");
  // Takes out [2,3] at index 4, which leaves 7 elements, so index 7 on the next line is already
  // out of range.
  EXPECT_TRUE(arr->RemoveArr(4));
  EXPECT_FALSE(arr->RemoveArr(7));
  EXPECT_EQ(arr->ValueArrLength(), 7);
  EXPECT_EQ(Text(arr->ValueArrItem(6)), "8");
  EXPECT_EQ(arr->ValueArrItem(7), nullptr);

  // Not an array: nothing is added, the item is still consumed.
  CMyJsonValue notArray(5);
  EXPECT_FALSE(notArray.AddToArr(new CMyJsonValue(1)));
  EXPECT_FALSE(notArray.PushArr(new CMyJsonValue(1)));
  EXPECT_EQ(notArray.ValueArrLength(), 0);
  EXPECT_EQ(notArray.ValueArrItem(0), nullptr);

  // NewArray copies: the caller keeps its items, also when they are elements of the source.
  CMyJsonValue* items[] = {arr->ValueArrItem(0), arr->ValueArrItem(1), nullptr};
  // The first two entries are views into arr, and the null entry becomes a JSON null instead of
  // being skipped.
  auto* copy = CMyJsonValue::NewArray(items, 3);
  EXPECT_EQ(Text(*copy), "[0,1,null]");
  // The source still has its 0 and 1, so the elements were copied and not moved out.
  EXPECT_EQ(Text(*arr), R"([0,1,2,3,"s",9,8])");
  delete copy;
  delete arr;
}

TEST(JsonModel, ValueReaders) {
  // What each reader answers per JSON type. None of them fails: a type that does not fit gives 0
  // or, for null, an empty string.
  struct Case {
    const char* json;
    // Fractions are cut toward zero, so -7.9 gives -7, and values outside the int range stop at
    // its nearest end, so 3e9 gives 2147483647.
    int asInt;
    // Strings come without their quotes, while arrays and objects come as their compact JSON text.
    const char* asStr;
    // Only real numbers count: the string "12" is not parsed and reads as 0.
    double asNumber;
  };
  const Case cases[] = {
      {"7.9", 7, "7.9", 7.9},
      {"-7.9", -7, "-7.9", -7.9},
      {"3e9", 2147483647, "3000000000", 3e9},
      {"-3e9", -2147483647 - 1, "-3000000000", -3e9},
      {"5000000000", 2147483647, "5000000000", 5e9},
      {"18446744073709551615", 2147483647, "18446744073709551615", 18446744073709551615.0},
      {"42", 42, "42", 42},
      {"1e21", 2147483647, "1e+21", 1e21},
      {"true", 0, "true", 0},
      {"false", 0, "false", 0},
      {"null", 0, "", 0},
      {"\"12\"", 0, "12", 0},
      {R"({"a":[1,2.5]})", 0, R"({"a":[1,2.5]})", 0},
      {"[]", 0, "[]", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    CMyJsonObj o;
    // The loader accepts only an object at the top, so the tested value is wrapped as member "v".
    LoadInto(o, (std::string(R"({"v":)") + c.json + "}").c_str());
    CMyJsonValue* v = o.Value("v");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->ValueInt(), c.asInt);
    EXPECT_EQ(v->ValueStr().ToUtf8(), c.asStr);
    EXPECT_EQ(v->ValueNumber(), c.asNumber);
  }
  // JSON text cannot express NaN or infinity, so these values are built directly. NaN has no
  // nearest int and gives 0, while infinity is clamped like any number that is too large.
  EXPECT_EQ(CMyJsonValue(std::nan("")).ValueInt(), 0);
  EXPECT_EQ(CMyJsonValue(std::numeric_limits<double>::infinity()).ValueInt(), 2147483647);
  EXPECT_TRUE(CMyJsonValue(true).ValueBool());
  // There is no conversion by truth value: the number 1 is not true.
  EXPECT_FALSE(CMyJsonValue(1).ValueBool());
}

TEST(JsonModel, TypeTests) {
  struct Case {
    const char* json;
    // empty means null only, so [] and {} are not empty. integer follows the stored type and not
    // the value: 1.0 is a number but no integer.
    bool empty, number, integer, str, boolean, arr, obj;
  };
  const Case cases[] = {
      {"null", true, false, false, false, false, false, false},
      {"1", false, true, true, false, false, false, false},
      {"18446744073709551615", false, true, true, false, false, false, false},
      {"1.0", false, true, false, false, false, false, false},
      {"true", false, false, false, false, true, false, false},
      {"\"1\"", false, false, false, true, false, false, false},
      {"[]", false, false, false, false, false, true, false},
      {"{}", false, false, false, false, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    CMyJsonObj o;
    LoadInto(o, (std::string(R"({"v":)") + c.json + "}").c_str());
    CMyJsonValue* v = o.Value(u"v");
    EXPECT_EQ(v->IsEmpty(), c.empty);
    EXPECT_EQ(v->IsNumber(), c.number);
    EXPECT_EQ(v->IsInt(), c.integer);
    EXPECT_EQ(v->IsStr(), c.str);
    EXPECT_EQ(v->IsBool(), c.boolean);
    EXPECT_EQ(v->IsArr(), c.arr);
    EXPECT_EQ(v->IsObj(), c.obj);
    // ValueObj doubles as a type test, giving null for everything but an object.
    EXPECT_EQ(v->ValueObj() != nullptr, c.obj);
  }
}

TEST(JsonModel, LoadReplacesOrEmptiesWithAReason) {
  struct Case {
    const char* text;
    const char* err;  // "" = success
  };
  // Columns count from 1. In the row with the trailing comma, column 8 is the closing brace; in
  // the cut-off row the text has 5 characters, so column 6 is just past its end.
  const Case cases[] = {
      {R"({"a":1})", ""},
      {"[1]", "not an object"},
      {"\"x\"", "not an object"},
      {"{\"a\":1,}", "line 1, column 8: syntax error"},
      {"{\"a\":", "line 1, column 6: unexpected end of text"},
      {"", "line 1, column 1: unexpected end of text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CMyJsonObj o;
    // The earlier member makes both outcomes visible: a success must drop it in favour of the new
    // document, and a failure must leave {} and not the old content.
    o.SetInt("old", 1);
    bool ok = o.LoadUTF8(c.text);
    EXPECT_EQ(ok, *c.err == 0);
    EXPECT_EQ(o.GetErrMsg().ToUtf8(), c.err);
    // The row that succeeds is already written compactly, so its input can serve as the expected
    // output.
    EXPECT_EQ(Text(o), ok ? c.text : "{}");
    // The UTF-16 entry gives the same answer.
    CMyJsonObj w;
    EXPECT_EQ(w.Load(NkStringUtils::FromUtf8(c.text).c_str()), ok);
    EXPECT_EQ(w.GetErrMsg().ToUtf8(), c.err);
  }
  CMyJsonObj o;
  EXPECT_FALSE(o.Load(nullptr));
  EXPECT_EQ(o.GetErrMsg().ToUtf8(), "text is NULL");
  EXPECT_FALSE(o.LoadUTF8(nullptr));
  EXPECT_EQ(o.GetErrMsg().ToUtf8(), "text is NULL");
  // A byte count reads only that much; a success clears the message.
  EXPECT_TRUE(o.LoadUTF8("{\"a\":1}garbage", 7));
  EXPECT_TRUE(o.GetErrMsg().IsEmpty());
  EXPECT_TRUE(o.Load(u"{\"名\":\"中文\"}"));
  EXPECT_EQ(o.Value(u"名")->ValueStr(), CNkString(u"中文"));
  // A depth beyond the limit is refused.
  std::string deep = "{\"a\":" + std::string(512, '[') + std::string(512, ']') + "}";
  // The outer object is a level of its own, so 512 arrays inside it make 513 levels, one over the
  // limit.
  EXPECT_FALSE(o.LoadUTF8(deep.c_str()));
  EXPECT_EQ(o.GetErrMsg().ToUtf8(), "nesting deeper than 512");
}

TEST(JsonModel, StringsFromEveryEncoding) {
  // 0xD800 is a high surrogate without its partner and has no UTF-8 form, so it is replaced by
  // U+FFFD, the bytes EF BF BD.
  const NkWChar lone[] = {u'a', 0xD800, u'b', 0};
  // The literal is split because a hex escape takes every hex digit that follows; joined, the b
  // would be read as part of \xBD.
  EXPECT_EQ(Text(CMyJsonValue(lone)),
            "\"a\xEF\xBF\xBD"
            "b\"");
  EXPECT_EQ(Text(CMyJsonValue(static_cast<const NkWChar*>(nullptr))), "null");
  CMyJsonValue* u8 = CMyJsonValue::FromUTF8("中\n");
  EXPECT_EQ(Text(*u8), "\"中\\n\"");
  delete u8;
  CMyJsonValue* a = CMyJsonValue::FromAnsi("abc");
  EXPECT_EQ(Text(*a), "\"abc\"");
  delete a;
  // Declared outside the block because the guard covers just the conversion; the text is compared
  // after the block has ended.
  CMyJsonValue* gbk = nullptr;
  {
    nktest::ScopedAnsiCodePage page(936);
    gbk = CMyJsonValue::FromAnsi("\xD6\xD0\xCE\xC4");  // "中文" in GBK
  }
  EXPECT_EQ(Text(*gbk), "\"中文\"");
  delete gbk;
  // A null text still yields a value, holding JSON null, which the caller must delete like any
  // other.
  CMyJsonValue* none = CMyJsonValue::FromAnsi(nullptr);
  EXPECT_TRUE(none->IsEmpty());
  delete none;
}

TEST(JsonModel, TextAnswers) {
  CMyJsonObj o;
  LoadInto(o, R"({"a":[1,"中"],"b":{}})");
  char* u8 = o.CreateUTF8Json(false);  // the flag changes nothing: always compact
  EXPECT_STREQ(u8, R"({"a":[1,"中"],"b":{}})");
  // The narrow text is a buffer the caller owns and must release with nkFreeMem. CreateJson gives
  // a string object, which needs no such call.
  nkFreeMem(u8);
  EXPECT_EQ(o.CreateJson(), CNkString(u"{\"a\":[1,\"中\"],\"b\":{}}"));
  char* v8 = o.Value("a")->CreateUTF8Json();
  EXPECT_STREQ(v8, R"([1,"中"])");
  nkFreeMem(v8);
  EXPECT_EQ(o.Value("a")->CreateJson(true), CNkString(u"[1,\"中\"]"));
}

// Values and objects reached through lookups are views into the root's tree: they are not deleted
// by the caller, and edits through them show up in the root's text.
TEST(JsonModel, ViewsBelongToTheirRoot) {
  CMyJsonObj o;
  LoadInto(o, R"({"a":{"b":[10,20]},"c":1})");
  CMyJsonValue* a = o.Value("a");
  EXPECT_EQ(o.Value(u"a"), a);  // one view per node
  EXPECT_EQ(o.ValueEx("a", true), a);
  EXPECT_EQ(o.Item(0), a);
  CMyJsonObj* ao = a->ValueObj();
  EXPECT_EQ(a->ValueObj(), ao);
  CMyJsonValue* b = ao->Value("b");
  // Reaching the node step by step or by path from the root ends at the same view, so pointers can
  // be compared for identity.
  EXPECT_EQ(o.Value("a\\b"), b);
  EXPECT_EQ(b->ValueArrItem(1), b->ValueArrItem(1));
  // A view edits the tree of its root.
  EXPECT_TRUE(b->PushArr(new CMyJsonValue(30)));
  EXPECT_TRUE(ao->SetInt("n", 3));  // "a" changed: views of its members are to be fetched again
  EXPECT_EQ(Text(ao->Value("b")), "[10,20,30]");
  EXPECT_EQ(Text(o), R"({"a":{"b":[10,20,30],"n":3},"c":1})");
  // Load is for owning objects only.
  EXPECT_FALSE(ao->Load(u"{}"));

  // After a change, look up again: the old view may point at a moved node.
  EXPECT_TRUE(o.SetInt("d", 4));
  // ordered_json keeps members in a vector, so adding this many makes it reallocate and move its
  // nodes, which is the case the renewed lookup is for.
  for (int i = 0; i < 100; ++i) o.SetInt(("k" + std::to_string(i)).c_str(), i);
  a = o.Value("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Text(a), R"({"b":[10,20,30],"n":3})");
  EXPECT_EQ(o.Value("k99")->ValueInt(), 99);
  EXPECT_TRUE(o.DelItem("a"));
  // Erasing "a" shifts the members behind it, so "c" is looked up by name again.
  EXPECT_EQ(Text(o.Value("c")), "1");
  EXPECT_EQ(o.Value("a"), nullptr);
}

TEST(JsonModel, OwningValuesAreConsumedAndViewsCopied) {
  CMyJsonObj o;
  LoadInto(o, R"({"a":{"x":[1]}})");
  // A view passed where a value is taken is copied, never deleted (it belongs to the root),
  // even when the target lies inside the node the view shows.
  EXPECT_TRUE(o.SetItem("b", o.Value("a")));
  // The path turns x from [1] into an object, so the copy of "a" must be made first. That is why
  // the inner x still reads [1] in the expected text.
  EXPECT_TRUE(o.SetItem("a\\x\\y", o.Value("a")));
  EXPECT_EQ(Text(o), R"({"a":{"x":{"y":{"x":[1]}}},"b":{"x":[1]}})");
  CMyJsonValue* arr = o.Value("b\\x");
  // Source and target are the same array. The elements to add are settled before it grows, so [1]
  // becomes [1,1] and the loop does not chase its own additions.
  EXPECT_TRUE(arr->AddToArr(arr));  // its own elements once more
  EXPECT_EQ(Text(o.Value("b")), R"({"x":[1,1]})");
  // Every failed call still consumes its owning value (the leak check of the sanitizer build
  // would report one that did not).
  EXPECT_FALSE(o.SetItem("a\\", new CMyJsonValue(1)));
  EXPECT_FALSE(o.SetItem(static_cast<const NkWChar*>(nullptr), new CMyJsonValue(1)));
  EXPECT_FALSE(o.AppendNew(nullptr, new CMyJsonValue(1)));
  // "a" is an object, so the array call refuses it.
  EXPECT_FALSE(o.Value("a")->InsertArr(0, new CMyJsonValue(1)));
  // A null value with a good key is no failure; it stores JSON null.
  EXPECT_TRUE(o.SetItem("n", nullptr));
  EXPECT_EQ(Text(o.Value("n")), "null");
}

TEST(JsonModel, ValueFromObjectTakesItsContent) {
  auto* obj = new CMyJsonObj();
  obj->SetInt("a\\b", 1);
  // Fetched before the move so that the check below can show that this very view survives under
  // the new owner.
  CMyJsonValue* inner = obj->Value("a");
  CMyJsonValue moved(obj);  // obj is deleted here; its nodes and views move over
  EXPECT_EQ(Text(moved), R"({"a":{"b":1}})");
  EXPECT_EQ(moved.ValueObj()->Value("a"), inner);
  // A view is copied and stays usable.
  CMyJsonObj root;
  root.SetInt("x\\y", 2);
  CMyJsonObj* view = root.Value("x")->ValueObj();
  CMyJsonValue copied(view);
  EXPECT_EQ(Text(copied), R"({"y":2})");
  // The view still has its member, so the content was copied out of root and not moved.
  EXPECT_EQ(view->ValueCount(), 1);
  // The cast is needed because a bare nullptr would fit both the object and the string
  // constructor.
  CMyJsonValue fromNull(static_cast<CMyJsonObj*>(nullptr));
  EXPECT_TRUE(fromNull.IsEmpty());
}

// Original and clones are edited at the same member with different numbers, 1, 2 and 3, so any
// shared node would show up in one of the texts.
TEST(JsonModel, ClonesAreIndependent) {
  CMyJsonObj o;
  LoadInto(o, R"({"a":{"b":1}})");
  CMyJsonObj* c = o.Clone();
  c->SetInt("a\\b", 2);
  // Cloning a view gives a value that owns its own tree, so it has to be deleted here, unlike the
  // view itself.
  CMyJsonValue* vc = o.Value("a")->Clone();
  vc->ValueObj()->SetInt("b", 3);
  EXPECT_EQ(Text(o), R"({"a":{"b":1}})");
  EXPECT_EQ(Text(*c), R"({"a":{"b":2}})");
  EXPECT_EQ(Text(*vc), R"({"b":3})");
  delete c;
  delete vc;
  CMyJsonValue* obj = CMyJsonValue::NewObject();
  EXPECT_TRUE(obj->ValueObj()->AddItem(u"k", new CMyJsonValue(int64_t{-1})));
  EXPECT_EQ(Text(*obj), R"({"k":-1})");
  delete obj;
}

TEST(JsonModel, DirectTreeAccess) {
  CMyJsonObj o;
  // An object's root must stay a JSON object, so an array is refused and the content stays as it
  // was.
  EXPECT_FALSE(o.Adopt(Json::array({1})));
  EXPECT_EQ(Text(o), "{}");
  Json tree = Json::object();
  tree["z"] = 1.5;
  tree["a"] = Json::array({uint64_t{1}, "x"});
  EXPECT_TRUE(o.Adopt(std::move(tree)));
  // Json() gives access to the live tree and not a copy, so the new member appears in the text.
  o.Json()["m"] = false;
  EXPECT_EQ(Text(o), R"({"z":1.5,"a":[1,"x"],"m":false})");
  CMyJsonValue v;
  // A value, unlike an object, may hold any type, so its whole node can be replaced by an array.
  v.Json() = Json::array({1, 2});
  EXPECT_EQ(Text(v), "[1,2]");
}

// The shape of a tileset answer: members in the order they were set, numbers as written.
TEST(JsonModel, TilesetDocument) {
  CMyJsonObj doc;
  doc.SetString("asset\\version", std::string_view("1.0"));
  doc.SetString("asset\\gltfUpAxis", std::string_view("Z"));
  // Setting this before "root" fixes its place as second member; the later change to 250 touches
  // only the number.
  doc.SetDouble("geometricError", 500.0);
  auto* region = CMyJsonValue::NewArray();
  for (double d :
       {1.9896753472735358, 0.5463987924765235, 1.98970145343894, 0.5464209082958311, -12.5, 300.0})
    region->PushArr(new CMyJsonValue(d));
  // Creates "root" and "boundingVolume" on the way and takes over the array, which is why it is
  // filled beforehand.
  doc.SetItem("root\\boundingVolume\\region", region);
  doc.SetDouble("root\\geometricError", 62.5);
  doc.SetString("root\\refine", std::string_view("ADD"));
  doc.SetString("root\\content\\uri", std::string_view("7_0_1.b3dm"));
  auto* children = CMyJsonValue::NewArray();
  for (int i = 0; i < 2; ++i) {
    auto* child = new CMyJsonObj();
    // A placeholder number that the array replaces two steps later, so a member can change its
    // type without losing its place.
    child->SetFloat("boundingVolume\\sphere", 0.0f);
    auto* sphere = CMyJsonValue::NewArray();
    for (float f : {-2.4e6f, 4.7e6f, 3.6e6f, 12.25f}) sphere->PushArr(new CMyJsonValue(f));
    child->SetItem("boundingVolume\\sphere", sphere);
    child->SetDouble("geometricError", 1e-3);
    // The empty object settles the position of "content", and the path on the next line then fills
    // it instead of creating a second one.
    child->AppendNew("content", CMyJsonValue::NewObject());
    child->SetString("content\\uri", std::string_view(i ? "7_0_3.b3dm" : "7_0_2.b3dm"));
    // The new value takes over child and deletes it, and PushArr takes over the value, so the loop
    // has nothing left to free.
    children->PushArr(new CMyJsonValue(child));
  }
  doc.SetItem("root\\children", children);
  doc.SetDouble("geometricError", 250.0);  // in place: stays second after "asset"
  char* text = doc.CreateUTF8Json(true);
  // Whole numbers are written without a fraction or exponent: 300.0 gives 300 and -2.4e6f gives
  // -2400000.
  EXPECT_STREQ(text, R"({"asset":{"version":"1.0","gltfUpAxis":"Z"},"geometricError":250,)"
                     R"("root":{"boundingVolume":{"region":[1.9896753472735358,0.5463987924765235,)"
                     R"(1.98970145343894,0.5464209082958311,-12.5,300]},"geometricError":62.5,)"
                     R"("refine":"ADD","content":{"uri":"7_0_1.b3dm"},"children":[)"
                     R"({"boundingVolume":{"sphere":[-2400000,4700000,3600000,12.25]},)"
                     R"("geometricError":0.001,"content":{"uri":"7_0_2.b3dm"}},)"
                     R"({"boundingVolume":{"sphere":[-2400000,4700000,3600000,12.25]},)"
                     R"("geometricError":0.001,"content":{"uri":"7_0_3.b3dm"}}]}})");
  nkFreeMem(text);
}

}  // namespace
