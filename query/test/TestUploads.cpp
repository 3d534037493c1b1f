// Temporary uploads: the file ids, the files written whole, the records an update reads, and the
// refusals that write nothing. The first test of this binary makes the process's first upload.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>

#include "QueryTestKit.h"
#include "nkcore/testkit/TestSupport.h"
#include "nkfcu/testkit/Scoped.h"
#include "nkquery/Uploads.h"
#include "uploads/TempUploads.h"

namespace {
namespace fs = std::filesystem;

// Each test checks an upload from three sides: the JSON answer, the file under upTemp, and the
// record found again by number and file id. The upload numbers and the folder belong to the whole
// process, so only the first test may expect number 1. The later ones read the number from a fresh
// answer and count files before and after. One test forks, so that a file-size limit and a fixed
// clock stay in the child.
std::string Upload(const std::vector<uint8_t>& bytes, const char* name, const char* mime) {
  uint32_t len = 0;
  return querytest::Text(
      nkquery::UploadTempFile(bytes.data(), static_cast<uint32_t>(bytes.size()), name, mime, &len),
      &len);
}

std::string FileIdOf(const std::string& answer) {
  return nlohmann::json::parse(answer).value("FileId", std::string());
}

fs::path UploadFolder() {
  return nktest::TestInstall::Init().Root() / "upTemp";
}

std::vector<uint8_t> Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

size_t FilesIn(const fs::path& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
  return n;
}

TEST(Uploads, FirstUploadIsNumberOneAndKeepsTheBytes) {
  const std::vector<uint8_t> bytes{0, 1, 2, 255, 0};
  const std::string answer = Upload(bytes, "a.png", "image/png");
  const std::string id = FileIdOf(answer);
  // The id is the upload number, an underscore and upper-case hex digits.
  EXPECT_TRUE(std::regex_match(id, std::regex("1_[0-9A-F]+"))) << answer;
  EXPECT_EQ(answer, R"({"Error":{"ErrorCode":0},"FileId":")" + id + R"("})");
  EXPECT_EQ(Read(UploadFolder() / id), bytes);
  nkquery::TempUploadRecord record;
  ASSERT_TRUE(nkquery::FindTempUpload(1, CNkString::FromUtf8(id), record));
  EXPECT_EQ(record.srcName.ToUtf8(), "a.png");
  EXPECT_EQ(record.mimeType.ToUtf8(), "image/png");
}

TEST(Uploads, EmptyFilesAndMissingNames) {
  // An empty vector may hand over a null pointer with length 0, which counts as an empty file. A
  // null pointer with length 4 is refused in the next test.
  const std::string id = FileIdOf(Upload({}, nullptr, nullptr));
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(fs::file_size(UploadFolder() / id), 0u);
  nkquery::TempUploadRecord record;
  // stoi stops at the underscore, so an id such as 2_1F gives 2.
  ASSERT_TRUE(nkquery::FindTempUpload(std::stoi(id), CNkString::FromUtf8(id), record));
  EXPECT_TRUE(record.srcName.IsEmpty());
  EXPECT_TRUE(record.mimeType.IsEmpty());
}

TEST(Uploads, RefusalsWriteNothing) {
  const int last = std::stoi(FileIdOf(Upload({1}, "n", "m")));
  const size_t before = FilesIn(UploadFolder());
  uint32_t len = 0;
  EXPECT_EQ(querytest::Text(nkquery::UploadTempFile(nullptr, 4, "x", "y", &len), &len),
            R"({"Error":{"ErrorCode":5,"DisplayText":"保存文件失败"}})");
  // Nine bytes against a limit of 8 is the smallest upload over the limit.
  nkquery::SetUploadSizeLimit(8);
  const std::string tooLarge = Upload(std::vector<uint8_t>(9, 7), "big", "x");
  // Reset before the checks, as the limit would otherwise still apply to later uploads. The
  // one-byte upload below shows that 0 does not refuse everything.
  nkquery::SetUploadSizeLimit(0);
  EXPECT_EQ(tooLarge,
            R"({"Error":{"ErrorCode":5,"DisplayText":"上传文件超过大小限制（8 字节）"}})");
  EXPECT_EQ(FilesIn(UploadFolder()), before);
  // The numbers were not used up: the next upload follows the last good one.
  const std::string id = FileIdOf(Upload({1}, "n", "m"));
  EXPECT_EQ(std::stoi(id), last + 1);
}

// A write cut short (here by the file-size limit of a child process) answers 5, leaves no file,
// whole or partial, and registers nothing.
TEST(Uploads, ACutWriteLeavesNothing) {
  const size_t before = FilesIn(UploadFolder());
  // The child starts with a copy of the upload counter. A failed check there would not reach the
  // parent's test result, so the verdict travels as the exit status.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default this signal ends the process. Ignored, it lets the write past the limit return an
    // error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    // The 3-byte upload fits into 4096 bytes, the 100000-byte one does not.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    nktest::ScopedFakeClock clock(1700000000, 0xABC);  // file ids "<n>_ABC"
    const int last = std::stoi(FileIdOf(Upload({1, 2, 3}, "small", "x")));
    const std::string cut = Upload(std::vector<uint8_t>(100000, 7), "large", "x");
    nkquery::TempUploadRecord record;
    CNkString id;
    // With the clock fixed, the id the cut upload would have had is known although no answer gives
    // it.
    id.Format(u"%d_ABC", last + 1);
    const bool ok = cut == R"({"Error":{"ErrorCode":5,"DisplayText":"保存文件失败"}})" &&
                    !nkquery::FindTempUpload(last + 1, id, record) &&
                    FilesIn(UploadFolder()) == before + 1;
    // The small file goes too, so that the parent finds its starting count again.
    fs::remove(UploadFolder() / (std::to_string(last) + "_ABC"));
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(FilesIn(UploadFolder()), before);
}

TEST(Uploads, LookupsCompareTheFileIdExactly) {
  const std::string id = FileIdOf(Upload({9}, "z", "z"));
  const int32_t number = std::stoi(id);
  nkquery::TempUploadRecord record;
  std::string lower = id;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_TRUE(nkquery::FindTempUpload(number, CNkString::FromUtf8(id), record));
  // When the hex part has no letters, lower equals id and the lookup rightly succeeds, so the
  // expected result depends on the id.
  EXPECT_EQ(nkquery::FindTempUpload(number, CNkString::FromUtf8(lower), record), lower == id);
  EXPECT_FALSE(nkquery::FindTempUpload(number, CNkString::FromUtf8(" " + id), record));
  // The id is registered, but the number passed with it does not match.
  EXPECT_FALSE(nkquery::FindTempUpload(number + 1000, CNkString::FromUtf8(id), record));
}
}  // namespace
