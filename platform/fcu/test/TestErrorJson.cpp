// Error handles and error JSON: exact texts for codes, texts, failed objects and handles, and
// who closes what (no live object may be left behind by any case).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkJson.h"
#include "nkfcu/NkStringUtils.h"
#include "nkfcu/testkit/Handles.h"

namespace {

// With code 0 and no message SetError is not called at all, which gives an object that never
// failed. The caller owns the new object and has to release it.
CNkObject* Failed(int code, const NkWChar* msg) {
  auto* o = new CNkObject;
  if (code || msg) o->SetError(code, msg);
  return o;
}

// Copies the answer before freeing it. A null answer becomes "NULL", so the comparison fails with
// a readable text instead of building a string from a null pointer.
std::string Take(char* answer) {
  std::string s = answer ? answer : "NULL";
  nkFreeMem(answer);
  return s;
}

// nkGetErrorW hands out a buffer that the caller frees, so the text is converted first.
std::string TextOf(NkErrorHandle h) {
  NkWChar* w = nkGetErrorW(h);
  std::string s = w ? NkStringUtils::ToUtf8(w) : "NULL";
  nkFreeMem(w);
  return s;
}

// make is a function, not a finished answer, so that a case creates its objects inside the loop,
// under the live-object check.
struct JsonCase {
  const char* name;
  std::function<char*()> make;
  const char* expect;
};

TEST(ErrorJson, ExactTexts) {
  // A low surrogate without its high partner has no UTF-8 form; it must come out as U+FFFD, the
  // bytes EF BF BD. The lambda captures this array by reference.
  const NkWChar lone[] = {u'a', 0xDC00, 0};
  const JsonCase cases[] = {
      {"success",
       [] { return NkErrorUtils::CreateErrorUTF8Json(0, static_cast<const NkWChar*>(nullptr)); },
       R"({"Error":{"ErrorCode":0}})"},
      {"empty text", [] { return NkErrorUtils::CreateErrorUTF8Json(5, u""); },
       R"({"Error":{"ErrorCode":5}})"},
      {"text", [] { return NkErrorUtils::CreateErrorUTF8Json(2, u"无效的token"); },
       R"({"Error":{"ErrorCode":2,"DisplayText":"无效的token"}})"},
      {"UTF-8 text", [] { return NkErrorUtils::CreateErrorUTF8Json(6, "Path is null"); },
       R"({"Error":{"ErrorCode":6,"DisplayText":"Path is null"}})"},
      {"UTF-8 NULL",
       [] { return NkErrorUtils::CreateErrorUTF8Json(8, static_cast<const char*>(nullptr)); },
       R"({"Error":{"ErrorCode":8}})"},
      {"escapes", [] { return NkErrorUtils::CreateErrorUTF8Json(5, u"a\"b\\c\nd\te/"); },
       R"({"Error":{"ErrorCode":5,"DisplayText":"a\"b\\c\nd\te/"}})"},
      {"lone surrogate", [&] { return NkErrorUtils::CreateErrorUTF8Json(5, lone); },
       "{\"Error\":{\"ErrorCode\":5,\"DisplayText\":\"a\xEF\xBF\xBD\"}}"},
      {"negative code", [] { return NkErrorUtils::CreateErrorUTF8Json(-1, u"x"); },
       R"({"Error":{"ErrorCode":-1,"DisplayText":"x"}})"},
      {"object: text then message",
       [] {
         // The caller's text goes first and the object's message follows with no separator added.
         CNkObject* o = Failed(13, u"no such table: X");
         char* s = NkErrorUtils::CreateErrorUTF8JsonByObj(o, u"OpenDataset失败!");
         // Released before the answer is compared, so the JSON must own its text.
         o->Release();
         return s;
       },
       R"({"Error":{"ErrorCode":13,"DisplayText":"OpenDataset失败!no such table: X"}})"},
      {"object: message alone",
       [] {
         CNkObject* o = Failed(9, u"m");
         char* s = NkErrorUtils::CreateErrorUTF8JsonByObj(o, nullptr);
         o->Release();
         return s;
       },
       R"({"Error":{"ErrorCode":9,"DisplayText":"m"}})"},
      {"object: code without any text",
       [] {
         // An empty text counts as none: DisplayText is left out, and a code other than 0 does not
         // bring in the default text.
         CNkObject* o = Failed(7, nullptr);
         char* s = NkErrorUtils::CreateErrorUTF8JsonByObj(o, u"");
         o->Release();
         return s;
       },
       R"({"Error":{"ErrorCode":7}})"},
      {"object that did not fail",
       [] {
         // Asking for an error from an object without one must not read as success, so code 0
         // becomes 1 and the default text is filled in.
         CNkObject* o = Failed(0, nullptr);
         char* s = NkErrorUtils::CreateErrorUTF8JsonByObj(o, nullptr);
         o->Release();
         return s;
       },
       R"({"Error":{"ErrorCode":1,"DisplayText":"未知错误"}})"},
      {"object code 0 with a message",
       [] {
         // The code is promoted to 1 here too, but the message that exists is kept in place of the
         // default text.
         CNkObject* o = Failed(0, u"half");
         char* s = NkErrorUtils::CreateErrorUTF8JsonByObj(o, nullptr);
         o->Release();
         return s;
       },
       R"({"Error":{"ErrorCode":1,"DisplayText":"half"}})"},
      {"NULL object", [] { return NkErrorUtils::CreateErrorUTF8JsonByObj(nullptr, nullptr); },
       R"({"Error":{"ErrorCode":1,"DisplayText":"未知错误"}})"},
      {"NULL object with text",
       [] { return NkErrorUtils::CreateErrorUTF8JsonByObj(nullptr, u"t"); },
       R"({"Error":{"ErrorCode":1,"DisplayText":"t"}})"},
      {"handle 0", [] { return NkErrorUtils::CreateErrorUTF8JsonByHandle(0); },
       R"({"Error":{"ErrorCode":1,"DisplayText":"未知错误"}})"},
      {"handle all-ones", [] { return NkErrorUtils::CreateErrorUTF8JsonByHandle(~uint64_t{0}); },
       R"({"Error":{"ErrorCode":1,"DisplayText":"未知错误"}})"},
      {"handle that is no object", [] { return NkErrorUtils::CreateErrorUTF8JsonByHandle(0x1001); },
       R"({"Error":{"ErrorCode":1,"DisplayText":"未知错误"}})"},
      {"handle with code 0 kept as given",
       [] {
         // Unlike the object route, a handle made with an explicit 0 is not promoted.
         NkErrorHandle h = NkErrorUtils::CreateError(0, static_cast<const NkWChar*>(nullptr));
         char* s = NkErrorUtils::CreateErrorUTF8JsonByHandle(h);
         nkCloseHandle(h);
         return s;
       },
       R"({"Error":{"ErrorCode":0}})"},
      {"handle made from an object",
       [] {
         CNkObject* o = Failed(0, nullptr);
         // The promotion to 1 happens while the handle is being made, and the given text stands in
         // for the missing message.
         NkErrorHandle h = NkErrorUtils::CreateErrorFromObj(o, u"打开失败:");
         // The object is let go before the handle is read, so the handle must not rely on this
         // reference.
         o->Release();
         char* s = NkErrorUtils::CreateErrorUTF8JsonByHandle(h);
         nkCloseHandle(h);
         return s;
       },
       R"({"Error":{"ErrorCode":1,"DisplayText":"打开失败:"}})"},
      {"plain object used as a handle",
       [] {
         CNkObject* o = Failed(16, u"y");
         char* s = NkErrorUtils::CreateErrorUTF8JsonByHandle(NkToHandle(o));
         // Closing takes the place of Release here; doing both would give up the single reference
         // twice.
         nkCloseHandle(o);
         return s;
       },
       R"({"Error":{"ErrorCode":16,"DisplayText":"y"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before make() runs and destroyed at the end of the iteration, after Take has freed
    // the answer, so whatever the case created must be gone by then.
    nktest::LiveObjectCheck live;
    EXPECT_EQ(Take(c.make()), c.expect);
  }
  char* ok = NkErrorUtils::CreateErrorUTF8Json(0, static_cast<const NkWChar*>(nullptr));
  // The text {"Error":{"ErrorCode":0}} has 25 characters, so the terminator must follow the last
  // brace directly.
  EXPECT_EQ(std::strlen(ok), 25u);
  nkFreeMem(ok);
}

// Checks the same promotion rules through the exported getters instead of the JSON text.
TEST(ErrorHandles, CodeAndTextAsTheHostReadsThem) {
  // nullObj is separate because code 0 with a null message already describes an object that exists
  // but did not fail.
  struct Case {
    const char* name;
    int objCode;
    const NkWChar* objMsg;
    bool nullObj;
    const NkWChar* text;
    int code;
    const char* msg;
  };
  const Case cases[] = {
      {"code and message kept", 13, u"no such table", false, u"Open失败!", 13,
       "Open失败!no such table"},
      {"code 0 promoted", 0, u"", false, nullptr, 1, "未知错误"},
      {"code 0 with text", 0, nullptr, false, u"t", 1, "t"},
      {"NULL object", 0, nullptr, true, nullptr, 1, "未知错误"},
      {"code without text", 4, nullptr, false, nullptr, 4, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    nktest::LiveObjectCheck live;
    CNkObject* o = c.nullObj ? nullptr : Failed(c.objCode, c.objMsg);
    NkErrorHandle h = NkErrorUtils::CreateErrorFromObj(o, c.text);
    // The handle is read after this, so it must carry its own code and text.
    if (o) o->Release();
    EXPECT_EQ(nkGetErrorCode(h), c.code);
    // A code without text must give an empty string, not a null pointer, which TextOf would show
    // as "NULL".
    EXPECT_EQ(TextOf(h), c.msg);
    NkErrorUtils::CloseError(h);
  }
  nktest::LiveObjectCheck live;
  // CreateError keeps code 0 as given; the promotion to 1 belongs to CreateErrorFromObj.
  NkErrorHandle made = NkErrorUtils::CreateError(0, u"kept");
  EXPECT_EQ(nkGetErrorCode(made), 0);
  EXPECT_EQ(TextOf(made), "kept");
  nkCloseHandle(made);
  // The narrow overload takes UTF-8, so the Chinese text must survive the way to wide characters
  // and back.
  NkErrorHandle u8 = NkErrorUtils::CreateError(5, "JSON格式错误");
  EXPECT_EQ(nkGetErrorCode(u8), 5);
  EXPECT_EQ(TextOf(u8), "JSON格式错误");
  nkCloseHandle(u8);
}

// CreateErrorJson borrows the handle and returns an object that the caller deletes.
TEST(ErrorHandles, ErrorJsonObject) {
  nktest::LiveObjectCheck live;
  NkErrorHandle h = NkErrorUtils::CreateError(13, u"no such table");
  CMyJsonObj* obj = NkErrorUtils::CreateErrorJson(h, u"查询失败:");
  std::string text;
  obj->AppendUTF8Json(text);
  EXPECT_EQ(text, R"({"Error":{"ErrorCode":13,"DisplayText":"查询失败:no such table"}})");
  // The doubled backslash is a single one in the string; it separates the steps of the path into
  // the nested object.
  EXPECT_EQ(obj->Value(u"Error\\ErrorCode")->ValueInt(), 13);
  delete obj;
  obj = NkErrorUtils::CreateErrorJson(h);
  // AppendUTF8Json adds to what is there, so the text is emptied before each reuse.
  text.clear();
  obj->AppendUTF8Json(text);
  EXPECT_EQ(text, R"({"Error":{"ErrorCode":13,"DisplayText":"no such table"}})");
  delete obj;
  EXPECT_EQ(nkGetErrorCode(h), 13);  // the handle stays open
  nkCloseHandle(h);
  obj = NkErrorUtils::CreateErrorJson(0);
  text.clear();
  obj->AppendUTF8Json(text);
  EXPECT_EQ(text, R"({"Error":{"ErrorCode":1,"DisplayText":"未知错误"}})");
  delete obj;
}

// A slot owns the handle stored in it: storing another closes the old one, which the live-object
// check would otherwise find left over.
TEST(ErrorHandles, StoreErrorAndTheOwner) {
  nktest::LiveObjectCheck live;
  NkErrorHandle slot = 0;
  NkErrorUtils::StoreError(&slot, NkErrorUtils::CreateError(2, u"first"));
  NkErrorHandle first = slot;
  // Closing the old handle without comparing it first would leave the slot holding a closed one,
  // and the next line reads it.
  NkErrorUtils::StoreError(&slot, first);  // the same handle again: not closed
  EXPECT_EQ(nkGetErrorCode(slot), 2);
  NkErrorUtils::StoreError(&slot, NkErrorUtils::CreateError(3, u"second"));  // closes "first"
  EXPECT_EQ(nkGetErrorCode(slot), 3);
  NkErrorUtils::StoreError(nullptr, NkErrorUtils::CreateError(4, u"dropped"));  // closed at once
  // Storing 0 empties the slot and closes "second".
  NkErrorUtils::StoreError(&slot, 0);
  EXPECT_EQ(slot, 0u);

  NkErrorHandle handedOver = 0;
  {
    CNkErrorHandle owner(NkErrorUtils::CreateError(5, u"a"));
    NkErrorUtils::StoreError(owner.Out(), NkErrorUtils::CreateError(6, u"b"));  // Out closes "a"
    EXPECT_EQ(nkGetErrorCode(owner.Get()), 6);
    // Release takes the handle away from the owner, whose destructor must then leave it open.
    handedOver = owner.Release();
  }
  // Read after the owner is gone, which shows that ownership really moved. The closer below then
  // ends the handle with its scope.
  EXPECT_EQ(nkGetErrorCode(handedOver), 6);
  { CNkErrorHandle closer(handedOver); }
}

}  // namespace
