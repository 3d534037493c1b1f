// The attribute exports through the library's C interface: every W form answers what its A form
// answers (CJK and NULL texts, under the code page the process runs with), a NULL out-length is
// refused where one is required, and the file query answers nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <regex>

#include "QueryTestKit.h"
#include "nkcore/testkit/TestSupport.h"
#include "nkfcu/NkStringUtils.h"
#include "norka/NorkaTileset.h"

namespace {
using Text16 = std::optional<std::u16string>;

// Runs each attribute export in its narrow and wide form and compares the text and the reported
// length together. Take makes the call, copies the answer and frees it, while A, W and AnsiOf turn
// optional wide texts into arguments and keep NULL as NULL. Reading tests share two sources made
// once for the suite. Writing and upload tests give each form its own database, since the first
// call would otherwise change what the second one sees.
struct Answer {
  std::string text;
  uint32_t len;
  // Compares both members, so an EXPECT_EQ on two answers also fails when only the lengths differ.
  bool operator==(const Answer&) const = default;
};
// Lets GoogleTest print the length and text of an answer when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Answer& a) {
  return os << a.len << " " << a.text;
}
template <class Call>
Answer Take(Call&& call) {
  // An unlikely starting value shows up in the result if an export never writes its length.
  uint32_t len = 12345;
  char* p = call(&len);
  // The copy has to be made before nkFreeMem releases p. A NULL answer is recorded as "(null)",
  // together with whatever length was reported.
  Answer a{p ? std::string(p) : "(null)", len};
  nkFreeMem(p);
  return a;
}
std::string Ansi(const std::u16string& s) {
  return NkStringUtils::ToAnsi(s);
}
// The pointer refers to the text inside s, so it is valid only as long as that optional lives and
// is not changed.
const char* A(const std::optional<std::string>& s) {
  return s ? s->c_str() : nullptr;
}
const NkWChar* W(const Text16& s) {
  return s ? s->c_str() : nullptr;
}
// Keeps a missing text missing instead of making it empty, so both forms are really called with
// NULL.
std::optional<std::string> AnsiOf(const Text16& s) {
  return s ? std::optional<std::string>(Ansi(*s)) : std::nullopt;
}

class AttrExports : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The sources are created here and not in static
  // initializers, so the pointers are null until then and Sources() must not be called earlier.
  static void SetUpTestSuite() {
    s_cjk = new std::u16string(
        NkStringUtils::FromUtf8(querytest::NewSource("属性库", querytest::WriteValues)));
    s_plain = new std::u16string(NkStringUtils::FromUtf8(querytest::ValuesSource()));
  }
  // Two existing sources, one with a CJK name, then a name that does not exist and NULL, so error
  // answers are compared as well.
  static std::vector<Text16> Sources() {
    return {*s_cjk, *s_plain, std::u16string(u"没有的库"), std::nullopt};
  }
  static inline std::u16string* s_cjk = nullptr;
  static inline std::u16string* s_plain = nullptr;
};

TEST_F(AttrExports, ReadingWEqualsA) {
  // Two keys follow the pattern of a name, an underscore and a value; the others are a run of 16
  // CJK characters after the underscore, a key without underscore and NULL.
  const std::vector<Text16> keys = {std::u16string(u"VALUES_中文名"), std::u16string(u"VALUES_V1"),
                                    std::u16string(u"VALUES_" + std::u16string(16, u'中')),
                                    std::u16string(u"VALUESV1"), std::nullopt};
  for (const Text16& ds : Sources()) {
    const auto dsA = AnsiOf(ds);
    SCOPED_TRACE(ds ? NkStringUtils::ToUtf8(*ds) : "NULL");
    for (bool fieldList : {true, false}) {
      const Answer a = Take([&](uint32_t* n) { return nkQueryAttrA(A(dsA), 10, 1, fieldList, n); });
      EXPECT_EQ(Take([&](uint32_t* n) { return nkQueryAttrW(W(ds), 10, 1, fieldList, n); }), a);
      EXPECT_EQ(a.len, a.text.size() + 1);
      for (const Text16& key : keys) {
        const auto keyA = AnsiOf(key);
        const Answer ka =
            Take([&](uint32_t* n) { return nkQueryAttr2A(A(dsA), A(keyA), fieldList, n); });
        EXPECT_EQ(Take([&](uint32_t* n) { return nkQueryAttr2W(W(ds), W(key), fieldList, n); }),
                  ka);
      }
    }
    const Answer f = Take([&](uint32_t* n) { return nkAttrFieldsA(A(dsA), 10, n); });
    EXPECT_EQ(Take([&](uint32_t* n) { return nkAttrFieldsW(W(ds), 10, n); }), f);
  }
  // Pins one real answer, since equal forms alone could both be wrong. The arguments 10 and 3 must
  // come back as GeoClass and ObjId.
  const Answer hit = Take([&](uint32_t* n) { return nkQueryAttrW(W(*s_cjk), 10, 3, true, n); });
  // rfind with position 0 can only match at the start, so this tests for a prefix.
  EXPECT_EQ(hit.text.rfind(R"({"Source":{"GeoClass":10,"TypeName":"取值","ObjId":3},)", 0), 0u);
}

TEST_F(AttrExports, WritingWEqualsA) {
  // Each form on a database of its own, with the same requests in the same order.
  const std::vector<std::string> updates = {
      R"({"Source":{"GeoClass":10,"ObjId":1},"Attrs":{"S":"中文","I":5}})",
      R"({"Source":{"GeoClass":10,"ObjId":1},"Attrs":{"NOPE":1}})", "not json", ""};
  const std::vector<std::string> alters = {
      R"({"Source":{"GeoClass":10},"add":[{"Field":"NEW","Alias":"新","FieldType":2}]})",
      R"({"Source":{"GeoClass":10},"drop":["NOPE"]})", "{}"};
  // The same base name and the same values are used twice, so both databases start with equal
  // content and any later difference comes from the calls.
  const std::u16string a16 =
      NkStringUtils::FromUtf8(querytest::NewSource("写甲", querytest::WriteValues));
  const std::u16string w16 =
      NkStringUtils::FromUtf8(querytest::NewSource("写甲", querytest::WriteValues));
  const std::string aName = Ansi(a16);
  for (const std::string& r : updates) {
    SCOPED_TRACE(r);
    const Answer a = Take([&](uint32_t* n) { return nkUpdateAttrA(aName.c_str(), r.c_str(), n); });
    // Only the database name is wide in this form; the request is the same narrow text for both.
    EXPECT_EQ(Take([&](uint32_t* n) { return nkUpdateAttrW(w16.c_str(), r.c_str(), n); }), a);
  }
  for (const std::string& r : alters) {
    SCOPED_TRACE(r);
    const Answer a =
        Take([&](uint32_t* n) { return nkAlterAttrTableA(aName.c_str(), r.c_str(), n); });
    EXPECT_EQ(Take([&](uint32_t* n) { return nkAlterAttrTableW(w16.c_str(), r.c_str(), n); }), a);
  }
  EXPECT_EQ(Take([&](uint32_t* n) { return nkUpdateAttrA(nullptr, "{}", n); }),
            Take([&](uint32_t* n) { return nkUpdateAttrW(nullptr, "{}", n); }));
  EXPECT_EQ(Take([&](uint32_t* n) { return nkAlterAttrTableA(aName.c_str(), nullptr, n); }),
            Take([&](uint32_t* n) { return nkAlterAttrTableW(w16.c_str(), nullptr, n); }));
  // Reads the stored rows and the column registry directly, because equal answers do not prove
  // that the same data was written.
  const auto dump = [](const std::u16string& name) {
    std::string text = querytest::Shell(querytest::FileOf(NkStringUtils::ToUtf8(name)),
                                        "SELECT * FROM C_VALUES; SELECT * FROM GeoColumRegistry");
    return text;
  };
  EXPECT_EQ(dump(a16), dump(w16));
}

TEST_F(AttrExports, UploadsWEqualsA) {
  const uint8_t bytes[] = {1, 2, 3};
  // Matches an optionally negative number, an underscore and uppercase hexadecimal digits.
  const std::regex id("\"FileId\":\"-?[0-9]+_[0-9A-F]+\"");
  // Takes the answer by value, so the caller's copy keeps its real FileId for the attachment step
  // below.
  const auto masked = [&](Answer a) {
    a.text = std::regex_replace(a.text, id, "\"FileId\":\"*\"");
    // The length depends on how many characters the FileId has, so only zero or non-zero is kept:
    // 60 and 61 both become 1.
    a.len = a.len > 0 ? 1 : 0;
    return a;
  };
  const std::vector<std::pair<Text16, Text16>> names = {
      {std::u16string(u"照片.png"), std::u16string(u"图像/png")}, {std::nullopt, std::nullopt}};
  const std::u16string a16 =
      NkStringUtils::FromUtf8(querytest::NewSource("传甲", querytest::WriteValues));
  const std::u16string w16 =
      NkStringUtils::FromUtf8(querytest::NewSource("传甲", querytest::WriteValues));
  for (const auto& [src, mime] : names) {
    const Answer a = Take([&](uint32_t* n) {
      // The strings made by AnsiOf are temporaries, but they last until the whole call has
      // returned, so the pointers from A stay valid for it.
      return nkUploadTempFileA(bytes, 3, A(AnsiOf(src)), A(AnsiOf(mime)), n);
    });
    const Answer w =
        Take([&](uint32_t* n) { return nkUploadTempFileW(bytes, 3, W(src), W(mime), n); });
    EXPECT_EQ(masked(w), masked(a));
    // The attachments made from the two uploads hold the same bytes.
    const auto attach = [&](const std::u16string& ds, const Answer& upload) {
      const std::string fileId = nlohmann::json::parse(upload.text).value("FileId", "");
      // Writes the FileId as the value of field P, which makes the update replace it with the
      // uploaded bytes.
      const std::string request =
          R"({"Source":{"GeoClass":10,"ObjId":1},"Attrs":{"P":")" + fileId + R"("}})";
      const std::string name = Ansi(ds);
      // Both uploads are attached through the narrow update, so a difference in the stored bytes
      // can only stem from the upload forms.
      EXPECT_EQ(
          Take([&](uint32_t* n) { return nkUpdateAttrA(name.c_str(), request.c_str(), n); }).text,
          R"({"Error":{"ErrorCode":0},"ClassTypeName":"取值"})");
      // hex turns the stored bytes into text, so that zeros or unprintable values survive the
      // shell output.
      return querytest::Shell(querytest::FileOf(NkStringUtils::ToUtf8(ds)),
                              "SELECT hex(P) FROM C_VALUES WHERE OBJID = 1");
    };
    EXPECT_EQ(attach(w16, w), attach(a16, a));
  }
}

TEST_F(AttrExports, RequiredOutLengthsAndTheFileQuery) {
  const std::string ds = Ansi(*s_plain);
  // The source, class and object are valid here, so the NULL answer is due to the missing
  // out-length alone.
  EXPECT_EQ(nkQueryAttrA(ds.c_str(), 10, 1, true, nullptr), nullptr);
  EXPECT_EQ(nkQueryAttrW(s_plain->c_str(), 10, 1, true, nullptr), nullptr);
  EXPECT_EQ(nkQueryAttr2A(ds.c_str(), "VALUES_V1", true, nullptr), nullptr);
  EXPECT_EQ(nkQueryAttr2W(s_plain->c_str(), u"VALUES_V1", true, nullptr), nullptr);
  EXPECT_EQ(nkAttrFieldsA(ds.c_str(), 10, nullptr), nullptr);
  EXPECT_EQ(nkAttrFieldsW(s_plain->c_str(), 10, nullptr), nullptr);
  // A real byte with length 1 keeps the upload arguments valid apart from the NULL out-length.
  const uint8_t byte = 0;
  EXPECT_EQ(nkUploadTempFileA(&byte, 1, "a", "b", nullptr), nullptr);
  EXPECT_EQ(nkUploadTempFileW(&byte, 1, u"a", u"b", nullptr), nullptr);
  // The writing exports take a NULL out-length.
  char* answer = nkUpdateAttrA(ds.c_str(), "x", nullptr);
  ASSERT_NE(answer, nullptr);
  nkFreeMem(answer);
  // Set to 99 so that the check for 0 proves the export cleared it.
  uint32_t len = 99;
  int anything = 0;
  // Pointers to an unrelated variable show that the first two arguments do not matter to the
  // answer.
  EXPECT_EQ(nkQueryFileA(&anything, &anything, &len), nullptr);
  EXPECT_EQ(len, 0u);
  len = 99;
  EXPECT_EQ(nkQueryFileW(nullptr, nullptr, &len), nullptr);
  EXPECT_EQ(len, 0u);
  // In contrast to the queries above, a NULL out-length is allowed here; the call must simply
  // return NULL without writing.
  EXPECT_EQ(nkQueryFileW(nullptr, nullptr, nullptr), nullptr);
}
}  // namespace
