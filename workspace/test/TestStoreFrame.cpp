// The store's frame: whole-file reads within the stored size range, atomic writes, clearing a
// folder, and the lock that fails an operation instead of letting it run unlocked.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "WorkspaceTestKit.h"
#include "nkfcu/NkHostApi.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/CNamedEventLock.h"
#include "nkworkspace/ProjectJson.h"
#include "store/StoreFiles.h"
#include "store/StoreLock.h"

namespace nkworkspace {
namespace {
namespace fs = std::filesystem;

// Checks the layer below the project store: reading and writing whole files within a size range,
// emptying a folder, and taking the lock that guards a document. The file tests use a plain folder
// and turn each result into one string, so code and text are compared together. The lock tests
// hold a named lock themselves and then ask for it through the store, first directly with a short
// wait and then through the exported call.
std::u16string U16(const fs::path& p) {
  return NkStringUtils::FromUtf8(p.string());
}

// A MaybeFailure that holds a value means failure, and an empty one means success, shown here as
// "ok".
std::string Describe(const MaybeFailure& f) {
  return f ? std::to_string(f->code) + " " + f->text.ToUtf8() : std::string("ok");
}

TEST(StoreFiles, ReadLimits) {
  const fs::path dir = nktest::Folder("files");
  struct Case {
    uint64_t size;
    bool readable;
  };
  // Both ends of the range are allowed: 11 bytes is the smallest readable file and
  // kMaxStoredBytes, 52428800, the largest. The neighbours 10 and 52428801 pin the limits against
  // an off-by-one change.
  const Case kCases[] = {
      {0, false}, {10, false}, {11, true}, {kMaxStoredBytes, true}, {kMaxStoredBytes + 1, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.size);
    const fs::path file = dir / ("f" + std::to_string(c.size));
    nkwstest::WriteText(file, std::string(c.size, 'x'));
    nkos::Buffer bytes;
    const MaybeFailure f = ReadFileToBuffer(U16(file), bytes);
    if (c.readable) {
      ASSERT_FALSE(f) << Describe(f);
      EXPECT_EQ(bytes.size, c.size);
    } else {
      EXPECT_EQ(Describe(f),
                "5 " + file.string() + " file length " + std::to_string(c.size) + " is invalid");
      // A refused file must leave the buffer without data, so a caller can't take old or partial
      // bytes for content.
      EXPECT_EQ(bytes.data, nullptr);
    }
  }
}

TEST(StoreFiles, WhatCannotBeRead) {
  const fs::path dir = nktest::Folder("files");
  fs::create_directories(dir / "folder");
  // Opening a fifo for reading normally blocks until a writer appears. None does here, so a plain
  // open would hang the test.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    fs::path file;
    std::string expect;
  };
  // Code 2 is kept for paths that do not exist, including one whose parent is missing; something
  // that exists but is no regular file gives 14.
  const Case kCases[] = {
      {dir / "missing", "2 Can't open " + (dir / "missing").string() + ", error: 0x2"},
      {dir / "no" / "x", "2 Can't open " + (dir / "no" / "x").string() + ", error: 0x2"},
      {dir / "folder", "14 Can't open " + (dir / "folder").string() + ", error: 0x5"},
      {dir / "fifo", "14 Can't open " + (dir / "fifo").string() + ", error: 0x5"},  // no hang
  };
  for (const Case& c : kCases) {
    nkos::Buffer bytes;
    EXPECT_EQ(Describe(ReadFileToBuffer(U16(c.file), bytes)), c.expect);
  }
}

TEST(StoreFiles, Writes) {
  const fs::path dir = nktest::Folder("files");
  const std::string data(20, 'd');
  // The length 20 is valid, so only the null pointer can cause this failure.
  EXPECT_EQ(Describe(WriteBufferToFile(U16(dir / "a"), nullptr, 20)), "6 数据为NULL");
  // The string really has 20 bytes, and the length passed in decides alone. The oversized length
  // below must be refused before the data is touched, since reading that far would run past the
  // string.
  EXPECT_EQ(Describe(WriteBufferToFile(U16(dir / "a"), data.data(), 10)),
            "5 数据长度 10 无效，应为11到52428800字节");
  EXPECT_EQ(Describe(WriteBufferToFile(U16(dir / "a"), data.data(), kMaxStoredBytes + 1)),
            "5 数据长度 52428801 无效，应为11到52428800字节");
  EXPECT_FALSE(fs::exists(dir / "a"));
  ASSERT_EQ(Describe(WriteBufferToFile(U16(dir / "a"), data.data(), data.size())), "ok");
  EXPECT_EQ(nkwstest::ReadText(dir / "a"), data);
  // A folder under the target name makes the final step of the write fail, and it must still be
  // there afterwards.
  fs::create_directories(dir / "taken");
  const MaybeFailure f = WriteBufferToFile(U16(dir / "taken"), data.data(), data.size());
  ASSERT_TRUE(f);
  EXPECT_EQ(f->code, 14);
  // rfind with position 0 is a prefix test; the error number that follows is left open.
  EXPECT_EQ(f->text.ToUtf8().rfind("保存 " + (dir / "taken").string() + " 失败，错误码: ", 0), 0u);
  EXPECT_TRUE(fs::is_directory(dir / "taken"));
}

// Only files directly in the folder go. The subfolder "keep" and the file inside it stay, so the
// deletion must not recurse.
TEST(StoreFiles, DeleteFolderFiles) {
  const fs::path depot = nkwstest::MakeDepot("Main");
  const fs::path folder = depot / "P1" / "prjData" / "app" / "IdFiles";
  for (const char* name : {"1", "2.txt", "3.a.b"}) nkwstest::WriteText(folder / name, "x");
  fs::create_directories(folder / "keep");
  nkwstest::WriteText(folder / "keep" / "inner", "x");
  EXPECT_EQ(Describe(DeletePrjFolderFiles("Main", "P1", "app", u"IdFiles")), "ok");
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    left.push_back(fs::relative(e.path(), folder).string());
  // Directory iteration has no fixed order, so the names are sorted before the comparison.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"keep", "keep/inner"}));
  EXPECT_EQ(Describe(DeletePrjFolderFiles("Main", "..", "app", u"IdFiles")), "6 prjCode参数无效");
}

TEST(StoreLock, TimeOutFailsTheOperation) {
  const fs::path depot = nkwstest::MakeDepot("Main");
  CNamedEventLock holder;
  // Another spelling of the depot names the same lock.
  ASSERT_TRUE(holder.Acquire(u"norka_Main_P1_viewer_prjData", 1000));
  // Holder and waiter live on one thread, so the lock has to exclude by object: a lock that let
  // its own thread in again would not time out here.
  StoreLock waiter;
  EXPECT_EQ(Describe(waiter.Acquire("MAIN", "P1", "viewer", StoreKind::Data, 50)),
            "14 项目数据被锁定，请稍后重试");
  StoreLock other;  // another collection of the same project is free
  EXPECT_EQ(Describe(other.Acquire("Main", "P1", "viewer", StoreKind::Image, 50)), "ok");
  holder.Release();
  // An object whose wait timed out can be used again once the lock is free.
  EXPECT_EQ(Describe(waiter.Acquire("main", "P1", "viewer", StoreKind::Data, 50)), "ok");
}

// The export waits the full 20 s for a lock held elsewhere, then answers without writing.
TEST(StoreLock, ExportAnswersTheTimeOut) {
  const fs::path depot = nkwstest::MakeDepot("Main");
  CNamedEventLock holder;
  ASSERT_TRUE(holder.Acquire(u"norka_Main_P1_viewer_prjData", 1000));
  EXPECT_EQ(nktest::TakeAnswer(SetPrjJson("main", "P1", "viewer", "k", "{}")).text,
            R"({"Error":{"ErrorCode":14,"DisplayText":"项目数据被锁定，请稍后重试"}})");
  // The lock comes before any write, so a timed-out call leaves no document behind, not even an
  // empty one.
  EXPECT_FALSE(fs::exists(depot / "P1" / "prjData" / "viewer.json"));
}

}  // namespace
}  // namespace nkworkspace
