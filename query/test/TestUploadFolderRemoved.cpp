// An upload folder removed while the process runs is not made again: every later upload answers
// 5 and registers nothing. A binary of its own, as it leaves the process without uploads.
#include <gtest/gtest.h>

#include <filesystem>

#include "QueryTestKit.h"
#include "nkcore/testkit/TestSupport.h"
#include "nkquery/Uploads.h"
#include "uploads/TempUploads.h"

TEST(UploadFolder, RemovedFolderFailsLaterUploads) {
  const uint8_t byte = 1;
  uint32_t len = 0;
  const std::string first =
      querytest::Text(nkquery::UploadTempFile(&byte, 1, "a", "b", &len), &len);
  ASSERT_EQ(first.rfind(R"({"Error":{"ErrorCode":0},"FileId":"1_)", 0), 0u) << first;
  std::filesystem::remove_all(nktest::TestInstall::Init().Root() / "upTemp");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(querytest::Text(nkquery::UploadTempFile(&byte, 1, "a", "b", &len), &len),
              R"({"Error":{"ErrorCode":5,"DisplayText":"保存文件失败"}})");
  }
  nkquery::TempUploadRecord record;
  EXPECT_FALSE(nkquery::FindTempUpload(2, CNkString(u"2_0"), record));
  EXPECT_FALSE(std::filesystem::exists(nktest::TestInstall::Init().Root() / "upTemp"));
}
