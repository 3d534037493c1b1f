// Attribute updates: the refusals (each leaves the database as it was), the values each field
// type takes, ANSI byte counts per code page, and attachments from uploads, byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>

#include "QueryTestKit.h"
#include "nkcore/testkit/TestSupport.h"
#include "nkfcu/NkStringUtils.h"
#include "nkfcu/testkit/Scoped.h"
#include "nkquery/Attributes.h"
#include "nkquery/Uploads.h"
#include "uploads/TempUploads.h"

namespace {
using querytest::Shell;
namespace fs = std::filesystem;

constexpr const char* kDone = R"({"Error":{"ErrorCode":0},"ClassTypeName":"取值"})";

std::string Update(const std::string& source, const std::string& request) {
  uint32_t len = 0;
  return querytest::Text(nkquery::UpdateAttr(source.c_str(), request.c_str(), &len), &len);
}
std::string OfObject1(const std::string& attrs) {
  return R"({"Source":{"GeoClass":10,"ObjId":1},"Attrs":)" + attrs + "}";
}
std::string Column(const std::string& source, const std::string& expr) {
  return Shell(querytest::FileOf(source), "SELECT " + expr + " FROM C_VALUES WHERE OBJID = 1");
}
std::string Upload(const std::vector<uint8_t>& bytes, const char* name, const char* mime) {
  uint32_t len = 0;
  const std::string answer = querytest::Text(
      nkquery::UploadTempFile(bytes.data(), static_cast<uint32_t>(bytes.size()), name, mime, &len),
      &len);
  return nlohmann::json::parse(answer).value("FileId", std::string());
}

struct Refusal {
  const char* request;
  const char* answer;
};
const char* const kNoSource =
    R"({"Error":{"ErrorCode":5,"DisplayText":"更新定义JSON中没有定义Source/GeoClass和ObjId"}})";
const char* const kNoAttrs =
    R"({"Error":{"ErrorCode":5,"DisplayText":"更新定义JSON中没有定义Attrs Obj"}})";
const char* const kNoObject = R"({"Error":{"ErrorCode":2,"DisplayText":"指定对象不存在"}})";
const char* const kNotNumber = R"({"Error":{"ErrorCode":5,"DisplayText":"属性 I 必须为数字"}})";
const char* const kNotDate =
    R"x({"Error":{"ErrorCode":5,"DisplayText":"属性 D 必须为日期(YYYY-MM-DD hh:mm:ss)"}})x";
const char* const kNoFile = R"({"Error":{"ErrorCode":5}})";
const Refusal kRefusals[] = {
    {"not json", R"({"Error":{"ErrorCode":5,"DisplayText":"无效的json"}})"},
    {"[1]", R"({"Error":{"ErrorCode":5,"DisplayText":"无效的json"}})"},
    {R"({"Attrs":{}})", kNoSource},
    {R"({"Source":{"GeoClass":10},"Attrs":{}})", kNoSource},
    {R"({"Source":{"GeoClass":10,"ObjId":-1},"Attrs":{}})", kNoSource},
    {R"({"Source":{"GeoClass":-1.5,"ObjId":1},"Attrs":{}})", kNoSource},  // -1 once truncated
    {R"({"Source":{"GeoClass":"10","ObjId":1},"Attrs":{}})", kNoSource},
    {R"({"Source":{"GeoClass":10,"ObjId":1}})", kNoAttrs},
    {R"({"Source":{"GeoClass":10,"ObjId":1},"Attrs":[]})", kNoAttrs},
    {R"({"Source":{"GeoClass":23,"ObjId":1},"Attrs":{}})",
     R"({"Error":{"ErrorCode":5,"DisplayText":"更新数据无效，指定类没有属性字段"}})"},
    {R"({"Source":{"GeoClass":10,"ObjId":99},"Attrs":{}})", kNoObject},
    // a missing object answers before any refusal of its values and before any upload is read
    {R"({"Source":{"GeoClass":10,"ObjId":99},"Attrs":{"I":5}})", kNoObject},
    {R"({"Source":{"GeoClass":10,"ObjId":99},"Attrs":{"NOPE":1}})", kNoObject},
    {R"({"Source":{"GeoClass":10,"ObjId":99},"Attrs":{"I":1,"X":1}})", kNoObject},
    {R"({"Source":{"GeoClass":10,"ObjId":99},"Attrs":{"P":"999999_1A2B"}})", kNoObject},
    {R"({"Source":{"GeoClass":10,"ObjId":-5},"Attrs":{"I":5}})", kNoObject},
    {R"({"Source":{"GeoClass":10,"ObjId":1e20},"Attrs":{}})", kNoObject},
    {R"({"Source":{"GeoClass":10,"ObjId":4294967297},"Attrs":{}})", kNoObject},  // not object 1
    {R"({"Source":{"GeoClass":10,"ObjId":1},"Attrs":{"NOPE":1}})",
     R"({"Error":{"ErrorCode":5,"DisplayText":"属性字段 NOPE 无效"}})"},
    {R"({"Source":{"GeoClass":10,"ObjId":1},"Attrs":{"RO":2}})",
     R"({"Error":{"ErrorCode":5,"DisplayText":"属性字段 RO 不允许编辑"}})"},
    {R"({"Source":{"GeoClass":10,"ObjId":1},"Attrs":{"NN":null}})",
     R"({"Error":{"ErrorCode":5,"DisplayText":"属性字段 NN 不允许为空"}})"},
    {R"({"Source":{"GeoClass":10,"ObjId":1},"Attrs":{"I":"7"}})", kNotNumber},
    {R"({"Source":{"GeoClass":10,"ObjId":1},"Attrs":{"I":3000000000}})", kNotNumber},
    {R"({"Source":{"GeoClass":10,"ObjId":1},"Attrs":{"I":-2147483649}})", kNotNumber},
    {R"({"Source":{"GeoClass":10,"ObjId":1},"Attrs":{"I":1e300}})", kNotNumber},
    {R"({"Source":{"GeoClass":10,"ObjId":1},"Attrs":{"R":"x"}})",
     R"({"Error":{"ErrorCode":5,"DisplayText":"属性 R 必须为数字"}})"},
    {R"({"Source":{"GeoClass":10,"ObjId":1},"Attrs":{"S":5}})",
     R"({"Error":{"ErrorCode":5,"DisplayText":"属性 S 必须为字符串"}})"},
    {R"({"Source":{"GeoClass":10,"ObjId":1},"Attrs":{"S":"123456789"}})",
     R"({"Error":{"ErrorCode":5,"DisplayText":"属性 S 字符串长度不允许超过 8 字符"}})"},
    {R"({"Source":{"GeoClass":10,"ObjId":1},"Attrs":{"D":"2000-13-01 00:00:00"}})", kNotDate},
    {R"({"Source":{"GeoClass":10,"ObjId":1},"Attrs":{"D":"2040-01-01 00:00:00"}})", kNotDate},
    {R"({"Source":{"GeoClass":10,"ObjId":1},"Attrs":{"D":5}})", kNotDate},
    {R"({"Source":{"GeoClass":10,"ObjId":1},"Attrs":{"OBJID":5}})",
     R"({"Error":{"ErrorCode":5,"DisplayText":"属性字段 OBJID 不支持更新"}})"},
    {R"({"Source":{"GeoClass":10,"ObjId":1},"Attrs":{"Q":"x"}})",
     R"({"Error":{"ErrorCode":5,"DisplayText":"属性字段 Q 不支持更新"}})"},
    {R"({"Source":{"GeoClass":10,"ObjId":1},"Attrs":{"X":1}})",  // registered, no column
     R"({"Error":{"ErrorCode":5,"DisplayText":"字段 X 不存在"}})"},
    {R"({"Source":{"GeoClass":10,"ObjId":1},"Attrs":{"P":"999999_1A2B"}})", kNoFile},
    {R"({"Source":{"GeoClass":10,"ObjId":1},"Attrs":{"P":5}})", kNoFile},
    {R"({"Source":{"GeoClass":10,"ObjId":1},"Attrs":{"P":"x_1"}})", kNoFile},
    {R"({"Source":{"GeoClass":10,"ObjId":1},"Attrs":{"P":"_1"}})", kNoFile},
    // the first member passed, the second fails: nothing is written
    {R"({"Source":{"GeoClass":10,"ObjId":1},"Attrs":{"I":1,"NOPE":2}})",
     R"({"Error":{"ErrorCode":5,"DisplayText":"属性字段 NOPE 无效"}})"},
};

TEST(UpdateAttr, RefusalsLeaveTheDatabaseAsItWas) {
  const std::string source = querytest::ValuesSource();
  const fs::path file = querytest::FileOf(source);
  const std::string before = Shell(file, ".dump");
  ASSERT_NE(before.find("CREATE TABLE"), std::string::npos);
  for (const auto& c : kRefusals) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(Update(source, c.request), c.answer);
    EXPECT_EQ(Shell(file, ".dump"), before);
  }
}

struct Accepted {
  const char* attrs;
  const char* column;
  const char* stored;  // the sqlite3 shell's text
};
const Accepted kAccepted[] = {
    {R"({"I":12.9})", "I", "12\n"},  // truncated toward zero
    {R"({"I":-12.9})", "I", "-12\n"},
    {R"({"I":2147483647})", "I", "2147483647\n"},
    {R"({"R":1.5})", "R", "1.5\n"},
    {R"({"S":"abcdefgh"})", "S", "abcdefgh\n"},
    {R"({"D":"2001-02-03 04:05:06"})", "D", "981173106\n"},  // TZ=UTC
    {R"({"I":null})", "quote(I)", "NULL\n"},
    {R"({"S":"x","I":3})", "S || I", "x3\n"},
};

TEST(UpdateAttr, EveryTypeTakesItsValues) {
  const std::string source = querytest::ValuesSource();
  for (const auto& c : kAccepted) {
    SCOPED_TRACE(c.attrs);
    EXPECT_EQ(Update(source, OfObject1(c.attrs)), kDone);
    EXPECT_EQ(Column(source, c.column), c.stored);
  }
  // No member writes the row unchanged; a fractional class id names its whole part.
  EXPECT_EQ(Update(source, R"({"Source":{"GeoClass":10.7,"ObjId":1},"Attrs":{}})"), kDone);
}

TEST(UpdateAttr, StringLengthsCountAnsiBytes) {
  const std::string source = querytest::ValuesSource();  // S is declared 8 long
  const char* const refused =
      R"({"Error":{"ErrorCode":5,"DisplayText":"属性 S 字符串长度不允许超过 8 字符"}})";
  {
    nktest::ScopedAnsiCodePage page(936);  // 2 bytes per character
    EXPECT_EQ(Update(source, OfObject1(R"({"S":"中文测试"})")), kDone);
    EXPECT_EQ(Update(source, OfObject1(R"({"S":"中文测试字"})")), refused);
  }
  {
    nktest::ScopedAnsiCodePage page(65001);  // 3 bytes per character
    EXPECT_EQ(Update(source, OfObject1(R"({"S":"中文"})")), kDone);
    EXPECT_EQ(Update(source, OfObject1(R"({"S":"中文测"})")), refused);
  }
  EXPECT_EQ(Column(source, "S"), "中文\n");
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}
std::string U32(uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}
// The description in the selected page, converted by iconv, not by our converters.
std::string InSelectedPage(const std::string& utf8) {
  if (NkStringUtils::GetAnsiCodePage() != 936) return utf8;
  const fs::path in = nktest::Folder("iconv") / "in.txt";
  std::ofstream(in, std::ios::binary) << utf8;
  std::string out;
  if (FILE* pipe = ::popen(("iconv -f UTF-8 -t GBK '" + in.string() + "'").c_str(), "r")) {
    char chunk[256];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    ::pclose(pipe);
  }
  return out;
}

TEST(UpdateAttr, AttachmentBytesAreHeaderDescriptionAndFile) {
  const std::string source = querytest::ValuesSource();
  std::vector<uint8_t> file(100);
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7 + 3);
  const std::string name = NkStringUtils::ToAnsi(u"照片 \"a\".png");
  const std::string id = Upload(file, name.c_str(), "image/png");
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(Update(source, OfObject1(R"({"P":")" + id + R"("})")), kDone);

  const std::string description =
      InSelectedPage(R"({"SrcName":"照片 \"a\".png","MimeType":"image/png"})");
  const std::string expected = "NKFI" + U32(1) + U32(static_cast<uint32_t>(description.size())) +
                               U32(100) + description + std::string(file.begin(), file.end());
  EXPECT_EQ(Column(source, "hex(P)"), Hex(expected) + "\n");

  // The sqlite3 shell's writefile() gives the uploaded file back.
  const fs::path out = nktest::Folder("out") / "photo.png";
  Column(source, "writefile('" + out.string() + "', substr(P, " +
                     std::to_string(17 + description.size()) + "))");
  std::ifstream in(out, std::ios::binary);
  EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), file);

  // The same id can be used again; the upload stays.
  EXPECT_EQ(Update(source, R"({"Source":{"GeoClass":10,"ObjId":2},"Attrs":{"P":")" + id + R"("}})"),
            kDone);
}

TEST(UpdateAttr, FileIdsAreComparedExactly) {
  const std::string source = querytest::ValuesSource();
  std::string id;
  {
    nktest::ScopedFakeClock clock(1700000000, 0x1A2B);
    id = Upload({1, 2}, nullptr, nullptr);
  }
  ASSERT_EQ(id.substr(id.find('_')), "_1A2B");
  std::string lower = id;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto attempt = [&](const std::string& value) {
    return Update(source, OfObject1(R"({"P":")" + value + R"("})"));
  };
  EXPECT_EQ(attempt(lower), kNoFile);
  EXPECT_EQ(attempt(" " + id), kNoFile);  // the number passes, the name does not
  EXPECT_EQ(attempt(id + "x"), kNoFile);
  EXPECT_EQ(attempt(id), kDone);
  // A NULL source name and MIME type are described as empty texts.
  const std::string description = R"({"SrcName":"","MimeType":""})";
  EXPECT_EQ(Column(source, "hex(P)"),
            Hex("NKFI" + U32(1) + U32(static_cast<uint32_t>(description.size())) + U32(2) +
                description + std::string("\x01\x02")) +
                "\n");
}

TEST(UpdateAttr, AnUploadWhoseFileIsGoneIsForgotten) {
  const std::string source = querytest::ValuesSource();
  const std::string id = Upload({5}, "gone", "x/y");
  fs::remove(nktest::TestInstall::Init().Root() / "upTemp" / id);
  EXPECT_EQ(Update(source, OfObject1(R"({"P":")" + id + R"("})")), kNoFile);
  nkquery::TempUploadRecord record;
  EXPECT_FALSE(nkquery::FindTempUpload(std::stoi(id), CNkString::FromUtf8(id), record));
  EXPECT_EQ(Column(source, "hex(P)"), "010203\n");
}

// The fields and the class an update checks against are kept with the thread's connection between
// calls; every registry or table change shows in the next update at once, whoever made it: this
// connection, another pooled connection (another thread) or another process (the sqlite3 shell),
// and an alteration that rolled back leaves nothing behind.
TEST(UpdateAttr, RegistryChangesShowInTheNextUpdate) {
  const std::string source = querytest::ValuesSource();
  const fs::path file = querytest::FileOf(source);
  const auto alter = [&](const std::string& members) {
    uint32_t len = 0;
    return querytest::Text(
        nkquery::AlterAttrTable(source.c_str(),
                                (R"({"Source":{"GeoClass":10},)" + members + "}").c_str(), &len),
        &len);
  };
  const auto shell = [&](const std::string& sql) { return Shell(file, sql); };
  const auto elsewhere = [&](const std::string& members) {
    std::string answer;
    std::thread([&] { answer = alter(members); }).join();
    return answer;
  };
  const auto here = [&](const std::string& members) { return alter(members); };
  const std::string error5 = R"({"Error":{"ErrorCode":5,"DisplayText":")";
  struct Step {
    const char* what;
    std::function<std::string()> change;
    std::string changed;  // the change's own answer
    std::string attrs, answer;
  };
  const Step steps[] = {
      {"nothing yet", [] { return std::string(); }, "", R"({"I":1})", kDone},
      {"another process makes I read-only",
       [&] { return shell("UPDATE GeoColumRegistry SET ENABLEEDIT = 0 WHERE FIELDNAME = 'I'"); },
       "", R"({"I":2})", error5 + R"(属性字段 I 不允许编辑"}})"},
      {"another process gives it back",
       [&] { return shell("UPDATE GeoColumRegistry SET ENABLEEDIT = 1 WHERE FIELDNAME = 'I'"); },
       "", R"({"I":2})", kDone},
      {"nothing yet, S too long", [] { return std::string(); }, "", R"({"S":"abcdefghij"})",
       error5 + R"(属性 S 字符串长度不允许超过 8 字符"}})"},
      {"this connection lengthens S, then fails to add NEWH twice",
       [&] {
         return here(R"("modi":[{"Field":"S","Len":12}],"add":[{"Field":"NEWH","FieldType":2},)"
                     R"({"Field":"NEWH","FieldType":2}])");
       },
       "(refused)", R"({"S":"abcdefghij"})", error5 + R"(属性 S 字符串长度不允许超过 8 字符"}})"},
      {"another connection lengthens S",
       [&] { return elsewhere(R"("modi":[{"Field":"S","Len":12}])"); }, kDone,
       R"({"S":"abcdefghij"})", kDone},
      {"another connection adds NEWF",
       [&] { return elsewhere(R"("add":[{"Field":"NEWF","Alias":"新","FieldType":2}])"); }, kDone,
       R"({"NEWF":5})", kDone},
      {"this connection drops NEWF", [&] { return here(R"("drop":["NEWF"])"); }, kDone,
       R"({"NEWF":6})", error5 + R"(属性字段 NEWF 无效"}})"},
      {"this connection fails to add NEWG twice",
       [&] {
         return here(R"("add":[{"Field":"NEWG","Alias":"a","FieldType":2},)"
                     R"({"Field":"NEWG","Alias":"b","FieldType":2}])");
       },
       "(refused)", R"({"NEWG":7})", error5 + R"(属性字段 NEWG 无效"}})"},
      {"this connection adds NEWG",
       [&] { return here(R"("add":[{"Field":"NEWG","Alias":"g","FieldType":2}])"); }, kDone,
       R"({"NEWG":7})", kDone},
      {"another process adds the column SH and registers it",
       [&] {
         return shell(
             "ALTER TABLE C_VALUES ADD COLUMN SH INTEGER; INSERT INTO GeoColumRegistry "
             "(GEOCLASS, FIELDNAME, TYPE, SIZE) VALUES (10, 'SH', 2, 4)");
       },
       "", R"({"SH":9})", kDone},
      {"another process removes the registry row of S",
       [&] { return shell("DELETE FROM GeoColumRegistry WHERE FIELDNAME = 'S'"); }, "",
       R"({"S":"a"})", error5 + R"(属性字段 S 无效"}})"},
      // Refused updates, a read of another process, then its change: the reading process once
      // checkpointed and deleted the write-ahead log on closing, because opening the file on
      // another thread here had dropped this process's file locks.
      {"another process reads, then makes I read-only",
       [&] {
         shell("SELECT count(*) FROM C_VALUES");
         return shell("UPDATE GeoColumRegistry SET ENABLEEDIT = 0 WHERE FIELDNAME = 'I'");
       },
       "", R"({"I":4})", error5 + R"(属性字段 I 不允许编辑"}})"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const std::string changed = step.change();
    if (step.changed == "(refused)") {
      EXPECT_EQ(changed.rfind(error5, 0), 0u) << changed;
    } else {
      EXPECT_EQ(changed, step.changed);
    }
    EXPECT_EQ(Update(source, OfObject1(step.attrs)), step.answer);
    EXPECT_EQ(Update(source, OfObject1(step.attrs)), step.answer);  // and again, kept
  }
  EXPECT_EQ(Column(source, "I || '/' || NEWG || '/' || SH"), "2/7/9\n");
}
}  // namespace
