// JSON answers built with the frame's setters, and the error JSON of an error handle with the
// length the exports hand back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkJson.h"
#include "nkframe/JsonSetters.h"
#include "nkframe/Replies.h"

namespace {
// Answers are built on a CMyJsonObj with the SetJson functions and compared as UTF-8 text, so the
// order of members counts as well as their values. Text renders the object, releases the buffer
// with nkFreeMem and turns a null result into a visible "<null>". The error tests pass a handle to
// GetErrorJsonOfHandle, after which the caller has two things to release: the text with nkFreeMem
// and the handle with nkCloseHandle.
std::string Text(const CMyJsonObj& obj) {
  char* t = obj.CreateUTF8Json(true);
  std::string s = t ? t : "<null>";
  nkFreeMem(t);
  return s;
}

TEST(JsonSetters, PathKeysNestAndReplaceInPlace) {
  CMyJsonObj answer;
  // The backslash separates levels: this key creates the object Error and puts ErrorCode inside
  // it.
  EXPECT_TRUE(SetJsonInt(&answer, u"Error\\ErrorCode", 0, false, false));
  EXPECT_TRUE(SetJsonString(&answer, u"name", u"道路", true, false));
  EXPECT_TRUE(SetJsonInt(&answer, u"count", 3, false, true));
  EXPECT_TRUE(SetJsonString(&answer, u"name", u"河流", false, false));  // keeps its place
  // A null string is stored as JSON null and counts as success; the member is not skipped.
  EXPECT_TRUE(SetJsonString(&answer, u"none", nullptr, false, false));
  EXPECT_EQ(Text(answer),
            "{\"Error\":{\"ErrorCode\":0},\"name\":\"河流\",\"count\":3,\"none\":null}");
  EXPECT_FALSE(SetJsonInt(&answer, u"a\\\\b", 1, false, false));  // empty path segment
}

TEST(JsonSetters, ArrayCopiesTheItemsTheCallerKeeps) {
  // The items live on the stack, so the setter must copy them and never take ownership of the
  // pointers.
  CMyJsonValue one(1), two(u"二");
  CMyJsonValue* items[] = {&one, &two};
  CMyJsonObj answer;
  EXPECT_TRUE(SetJsonArray(&answer, u"objs", items, 2, false, false));
  EXPECT_TRUE(SetJsonArray(&answer, u"empty", nullptr, 0, false, false));
  EXPECT_EQ(Text(answer), "{\"objs\":[1,\"二\"],\"empty\":[]}");
  EXPECT_EQ(one.ValueInt(), 1);  // still the caller's, still valid
}

TEST(JsonSetters, NoObjectNoLeak) {
  EXPECT_FALSE(SetJsonInt(nullptr, u"a", 1, false, false));
  EXPECT_FALSE(SetJsonString(nullptr, u"a", u"x", false, false));
  EXPECT_FALSE(SetJsonArray(nullptr, u"a", nullptr, 0, false, false));
}

TEST(ErrorJsonOfHandle, TextAndLengthAndTheHandleStaysOpen) {
  NkErrorHandle h = NkErrorUtils::CreateError(16, u"瓦片 3 没有包围体");
  // A start value that no right answer gives, so a length left unwritten is noticed.
  uint32_t len = 77;
  char* text = GetErrorJsonOfHandle(h, &len);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "{\"Error\":{\"ErrorCode\":16,\"DisplayText\":\"瓦片 3 没有包围体\"}}");
  EXPECT_EQ(len, std::strlen(text) + 1);
  nkFreeMem(text);
  EXPECT_EQ(nkGetErrorCode(h), 16);  // not closed by the answer
  nkCloseHandle(h);
}

TEST(ErrorJsonOfHandle, EmptyHandleStillAnswers) {
  uint32_t len = 77;
  char* text = GetErrorJsonOfHandle(0, &len);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(len, std::strlen(text) + 1);
  EXPECT_NE(std::strstr(text, "\"ErrorCode\":1"), nullptr);
  nkFreeMem(text);
}
}  // namespace
