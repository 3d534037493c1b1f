// JSON files: every encoding the reader accepts, the error codes and texts of each failure, and
// the writer's atomic replacement (a reader never sees a partial file; a failed write keeps the
// old content and leaves nothing behind).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkJsonUtils.h"
#include "nkfcu/NkStringUtils.h"
#include "nkfcu/testkit/NkFcuTestKit.h"

namespace {
namespace fs = std::filesystem;

// The view's length decides how much is written, so zero bytes inside UTF-16 text go out too. An
// existing file is truncated first, and the stream closes on return, before a test reads the file
// back.
void WriteBytes(const fs::path& p, std::string_view bytes) {
  std::ofstream f(p, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Sizes the buffer from the file's length before reading. A missing file makes file_size throw,
// which ends the test instead of comparing as empty text.
std::string ReadBytes(const fs::path& p) {
  std::string bytes(fs::file_size(p), '\0');
  std::ifstream f(p, std::ios::binary);
  f.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

std::u16string W(const fs::path& p) {
  return NkStringUtils::FromUtf8(p.string());
}

std::string Text(const CMyJsonObj& o) {
  std::string s;
  o.AppendUTF8Json(s);
  return s;
}

// Directory iteration has no defined order, so the names are sorted before they can be compared
// with a fixed list. Tests use this to show that a save left no extra file beside its target.
std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Puts the byte order mark first, then splits each code unit into two bytes. For U+540D the
// little-endian bytes are 0D 54 and the big-endian ones 54 0D. A character outside the BMP is
// already two units in the input, so it needs no special step.
std::string Utf16(std::u16string_view s, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t c : s) {
    char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
  return out;
}

struct ReadCase {
  const char* name;
  std::string bytes;
  int codePage;
  const char* expect;  // the document, or the error's code and text
};

TEST(JsonFiles, ReadEveryEncoding) {
  const ReadCase cases[] = {
      {"UTF-8", "{\"名\":\"中文\"}", 65001, R"({"名":"中文"})"},
      {"UTF-8 with BOM", "\xEF\xBB\xBF{\"a\":1}", 65001, R"({"a":1})"},
      {"UTF-16LE with BOM", Utf16(u"{\"名\":[1,\"中文😀\"]}", false), 65001,
       R"({"名":[1,"中文😀"]})"},
      {"UTF-16BE with BOM", Utf16(u"{\"名\":\"中文\"}", true), 65001, R"({"名":"中文"})"},
      {"GBK under page 936", "{\"\xC3\xFB\":\"\xD6\xD0\xCE\xC4\"}", 936, R"({"名":"中文"})"},
      {"valid UTF-8 under page 936 stays UTF-8", "{\"名\":\"中文\"}", 936, R"({"名":"中文"})"},
      {"GBK under page 65001", "{\"\xC3\xFB\":1}", 65001,
       "5 JSON格式错误：t.json，line 1, column 3: syntax error"},
      {"empty file", "", 65001, "5 JSON格式错误：t.json，line 1, column 1: unexpected end of text"},
      {"array where an object is needed", "[1,2]", 65001, "5 JSON格式错误：t.json，not an object"},
      {"trailing comma", "{\"a\":1,\n}", 65001,
       "5 JSON格式错误：t.json，line 2, column 1: syntax error"},
  };
  nktest::TempFolder tmp;
  const fs::path file = tmp / "t.json";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    nktest::LiveObjectCheck live;
    nktest::ScopedAnsiCodePage page(c.codePage);
    WriteBytes(file, c.bytes);
    CMyJsonObj obj;
    // A marker for both outcomes: a successful read must drop it, since no expected document
    // contains it, and a failed read must keep it.
    obj.SetInt("old", 1);
    NkErrorHandle err = 12345;  // overwritten either way
    bool ok = NkJsonUtils::ReadJsonFile(W(file).c_str(), obj, &err);
    if (ok) {
      EXPECT_EQ(err, 0u);
      EXPECT_EQ(Text(obj), c.expect);
    } else {
      // Takes the handle before the ASSERT below, which returns from the test when it fails; the
      // guard's destructor closes the handle on that path too.
      nktest::HandleGuard guard(err);
      nktest::HandleInfo info = nktest::InspectHandle(err);
      ASSERT_TRUE(info.live);
      EXPECT_EQ(std::to_string(info.code) + " " + NkStringUtils::ToUtf8(info.text), c.expect);
      EXPECT_EQ(Text(obj), R"({"old":1})");  // a failed read changes nothing
    }
  }
}

TEST(JsonFiles, ReadFailures) {
  nktest::TempFolder tmp;
  fs::create_directory(tmp / "sub.json");
  { std::ofstream big(tmp / "big.json"); }
  // The file must exist before it can be resized, hence the empty stream above. The size is
  // 268,435,457 bytes, one over 256 MiB, and the answer is code 5 rather than the read failure's
  // 14.
  fs::resize_file(tmp / "big.json", (256ull << 20) + 1);  // sparse: nothing is written
  struct Case {
    fs::path path;
    const char* expect;
  };
  // The leading number is the handle's code; a number at the end of the text is part of the
  // message. Messages carry just the last path component, so no/such/x.json is reported as x.json.
  const Case cases[] = {
      {tmp / "missing.json", "2 文件不存在：missing.json"},
      {tmp / "no" / "such" / "x.json", "2 文件不存在：x.json"},
      {tmp / "sub.json", "14 读取文件失败：sub.json，错误码: 5"},
      {tmp / "big.json", "5 文件过大：big.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    nktest::LiveObjectCheck live;
    CMyJsonObj obj;
    nktest::HandleGuard err;
    EXPECT_FALSE(NkJsonUtils::ReadJsonFile(W(c.path).c_str(), obj, err.Out()));
    nktest::HandleInfo info = nktest::InspectHandle(err.Get());
    EXPECT_EQ(std::to_string(info.code) + " " + NkStringUtils::ToUtf8(info.text), c.expect);
    // Without an error slot nothing is made.
    EXPECT_FALSE(NkJsonUtils::ReadJsonFile(W(c.path).c_str(), obj));
  }
  nktest::LiveObjectCheck live;
  CMyJsonObj obj;
  nktest::HandleGuard err;
  EXPECT_FALSE(NkJsonUtils::ReadJsonFile(nullptr, obj, err.Out()));
  EXPECT_TRUE(nktest::IsErrorHandle(err.Get(), 2, u"文件不存在"));
  // The name in the message is cut at a backslash as well as at a slash, so a Windows-style path
  // also shrinks to x.json.
  EXPECT_FALSE(NkJsonUtils::ReadJsonFile(u"C:\\data\\x.json", obj, err.Out()));
  EXPECT_TRUE(nktest::IsErrorHandle(err.Get(), 2, u"文件不存在：x.json"));
}

// The Ex reader takes an array at top level, which ReadJsonFile turns down as "not an object". The
// byte order mark is skipped here too.
TEST(JsonFiles, AnyTopLevelValueIntoAValue) {
  nktest::TempFolder tmp;
  WriteBytes(tmp / "czml.json", "\xEF\xBB\xBF[{\"id\":\"document\"},{\"id\":1}]");
  CMyJsonValue v;
  NkErrorHandle err = 1;
  ASSERT_TRUE(NkJsonUtils::ReadJsonFileEx(W(tmp / "czml.json").c_str(), v, &err));
  EXPECT_EQ(err, 0u);
  EXPECT_EQ(v.ValueArrLength(), 2);
  EXPECT_EQ(v.ValueArrItem(0)->ValueObj()->Value("id")->ValueStr(), CNkString(u"document"));
  // Three bytes with nothing after the comma, so the text ends at column 4. The value still holds
  // the two items of the earlier read afterwards: a failed read leaves its target alone.
  WriteBytes(tmp / "bad.json", "[1,");
  nktest::HandleGuard bad;
  EXPECT_FALSE(NkJsonUtils::ReadJsonFileEx(W(tmp / "bad.json").c_str(), v, bad.Out()));
  EXPECT_TRUE(nktest::IsErrorHandle(bad.Get(), 5, u"JSON格式错误：bad.json，line 1, column 4"));
  EXPECT_EQ(v.ValueArrLength(), 2);
}

TEST(JsonFiles, SaveWritesCompactUtf8AndReplaces) {
  nktest::TempFolder tmp;
  const fs::path file = tmp / "out.json";
  // The old content is not JSON, so the save has to succeed without making sense of what it
  // replaces.
  WriteBytes(file, "old");
  CMyJsonObj obj;
  obj.SetString(u"名称", u"中文");
  obj.SetDouble("r", 0.1);
  // A backslash in a member name acts as a path separator: the setter creates object "a" with
  // member "b", as the nested object in the expected text shows.
  obj.SetInt("a\\b", 2);
  NkErrorHandle err = 7;
  ASSERT_TRUE(NkJsonUtils::SaveJsonFile(W(file).c_str(), obj, &err));
  EXPECT_EQ(err, 0u);
  EXPECT_EQ(ReadBytes(file), R"({"名称":"中文","r":0.1,"a":{"b":2}})");
  CMyJsonValue arr;
  arr.Json() = nlohmann::ordered_json::array({1, "x"});
  ASSERT_TRUE(NkJsonUtils::SaveJsonFile(W(tmp / "arr.json").c_str(), arr));
  EXPECT_EQ(ReadBytes(tmp / "arr.json"), R"([1,"x"])");
  EXPECT_EQ(Entries(tmp.Path()), (std::vector<std::string>{"arr.json", "out.json"}));
  // Text written by the caller is saved byte for byte in the file's place.
  ASSERT_TRUE(NkJsonUtils::SaveJsonText(W(tmp / "arr.json").c_str(), R"({"t":"文"})", &err));
  EXPECT_EQ(err, 0u);
  EXPECT_EQ(ReadBytes(tmp / "arr.json"), R"({"t":"文"})");
  EXPECT_EQ(Entries(tmp.Path()), (std::vector<std::string>{"arr.json", "out.json"}));

  // Round trip through the reader.
  CMyJsonObj back;
  ASSERT_TRUE(NkJsonUtils::ReadJsonFile(W(file).c_str(), back));
  EXPECT_EQ(Text(back), Text(obj));
}

TEST(JsonFiles, SaveIntoAMissingFolderFails) {
  nktest::TempFolder tmp;
  nktest::LiveObjectCheck live;
  CMyJsonObj obj;
  nktest::HandleGuard err;
  EXPECT_FALSE(NkJsonUtils::SaveJsonFile(W(tmp / "none" / "x.json").c_str(), obj, err.Out()));
  EXPECT_TRUE(nktest::IsErrorHandle(err.Get(), 14, u"保存文件失败：x.json，错误码: 2"));
  EXPECT_FALSE(NkJsonUtils::SaveJsonText(W(tmp / "none" / "y.json").c_str(), "{}", err.Out()));
  EXPECT_TRUE(nktest::IsErrorHandle(err.Get(), 14, u"保存文件失败：y.json，错误码: 2"));
  EXPECT_FALSE(fs::exists(tmp / "none"));  // no folder is made
  EXPECT_FALSE(NkJsonUtils::SaveJsonFile(nullptr, obj, err.Out()));
  // With a null path the name part of the message is empty. The expected text stops before the
  // number, so its value is not pinned.
  EXPECT_TRUE(nktest::IsErrorHandle(err.Get(), 14, u"保存文件失败：，错误码: "));
}

// A write that the file-size limit cuts short fails and keeps the old file whole.
TEST(JsonFiles, ShortWriteKeepsTheOldContent) {
  nktest::TempFolder tmp;
  const fs::path file = tmp / "t.json";
  WriteBytes(file, R"({"old":true})");
  // The signal setting and the size limit apply to a whole process, so a child takes them on and
  // the test process keeps its own.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The default action of SIGXFSZ kills the process. Once ignored, a write past the limit
    // returns an error instead, which is the path under test.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    CMyJsonObj big;
    // The document comes to 8202 bytes: 8 before the padding, 8192 of padding and 2 after. That is
    // far beyond the 1024 allowed, so the write cannot complete.
    big.SetString("pad", std::string(8192, 'x'));
    NkErrorHandle err = 0;
    bool saved = NkJsonUtils::SaveJsonFile(W(file).c_str(), big, &err);
    bool rightError = nkGetErrorCode(err) == 14;
    nkCloseHandle(err);
    // The exit status carries the verdict, since a gtest failure recorded in the child would not
    // reach the parent. _exit also skips the destructors, so the child's copy of the TempFolder
    // does not run its own while the parent still needs the folder.
    _exit(!saved && rightError ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // False when a signal ended the child, in which case there is no exit status to read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadBytes(file), R"({"old":true})");
  EXPECT_EQ(Entries(tmp.Path()), std::vector<std::string>{"t.json"});
}

TEST(JsonFiles, ReaderNeverSeesAPartialFile) {
  nktest::TempFolder tmp;
  const std::u16string file = W(tmp / "live.json");
  CMyJsonObj a, b;
  // The two documents differ in length, so a string of 200000 or 300000 characters identifies a
  // whole one and any other length counts as a bad read.
  a.SetString("v", std::string(200000, 'a'));
  b.SetString("v", std::string(300000, 'b'));
  // The first save comes before the reader starts; otherwise a file that does not exist yet would
  // count as a bad read.
  ASSERT_TRUE(NkJsonUtils::SaveJsonFile(file.c_str(), a));
  std::atomic<bool> done{false};
  std::atomic<int> badReads{0};
  std::thread reader([&] {
    while (!done.load()) {
      CMyJsonObj got;
      NkErrorHandle err = 0;
      if (!NkJsonUtils::ReadJsonFile(file.c_str(), got, &err)) {
        ++badReads;
        nkCloseHandle(err);
        continue;
      }
      size_t len = got.Json()["v"].get_ref<const std::string&>().size();
      if (len != 200000 && len != 300000) ++badReads;
    }
  });
  // Even rounds write b and odd rounds a, so the first round already replaces the initial a and
  // each save changes the file's length.
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(NkJsonUtils::SaveJsonFile(file.c_str(), i % 2 ? a : b));
  // The flag must be set before the join, or the reader would loop forever. Its tally is checked
  // after the join, when no more reads can add to it.
  done = true;
  reader.join();
  EXPECT_EQ(badReads.load(), 0);
}

}  // namespace
