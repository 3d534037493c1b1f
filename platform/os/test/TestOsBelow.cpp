// Files below a root: links planted inside the root (to a file, to a folder, deeper down) never
// lead a read, a write, a new folder or a deletion out of it; bad relative paths are refused.
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include <filesystem>

#include "nkfcu/testkit/ForkAndRun.h"
#include "nkos/NkOs.h"
#include "nkos/NkOsBelow.h"
#include "os_test_support.h"

namespace {
using nkos_test::RawNames;
using nkos_test::ReadText;
using nkos_test::TempDir;
using nkos_test::WriteText;
namespace fs = std::filesystem;

constexpr uint32_t kLink = 1921, kBadPath = 161;

// root/ holds a/f (a file) and links to the outside: lf -> out/secret, ld -> out, a/ld -> out.
class Below : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root + "/a");
    fs::create_directories(out + "/dir");
    WriteText(root + "/a/f", "inside");
    WriteText(out + "/secret", "outside");
    fs::create_symlink(out + "/secret", root + "/lf");
    fs::create_symlink(out, root + "/ld");
    fs::create_symlink(out, root + "/a/ld");
    outsideBefore = Snapshot();
  }
  // Every entry below out/ with its content, to see that nothing there changed.
  std::string Snapshot() const {
    std::string s;
    for (const auto& e : fs::recursive_directory_iterator(out))
      s += e.path().string() + "=" + (e.is_regular_file() ? ReadText(e.path().string()) : "") + ";";
    return s;
  }
  TempDir temp;
  std::string root = temp / "root", out = temp / "out";
  std::string outsideBefore;
};

TEST_F(Below, ReadsRefuseLinksAndBadPaths) {
  const struct {
    const char* relative;
    uint32_t error;  // 0: read "inside"
  } cases[] = {
      {"a/f", 0},
      {"lf", kLink},
      {"ld/secret", kLink},
      {"a/ld/secret", kLink},
      {"../out/secret", kBadPath},
      {"/etc/passwd", kBadPath},
      {"a//f", kBadPath},
      {"./a/f", kBadPath},
      {"a/f/", kBadPath},
      {"", kBadPath},
      {"missing", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    nkos::Buffer b;
    const bool ok = nkos::ReadWholeFileBelow(root, c.relative, b, 1000);
    EXPECT_EQ(ok, c.error == 0);
    if (ok)
      EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data), b.size), "inside");
    else
      EXPECT_EQ(nkos::GetLastError(), c.error);
  }
}

TEST_F(Below, WritesNeverLandOutside) {
  const struct {
    const char* relative;
    uint32_t error;  // 0: written inside
  } cases[] = {
      {"lf", 0},  // the link itself is replaced by the new file
      {"a/new", 0}, {"ld/new", kLink}, {"a/ld/secret", kLink}, {"../out/new", kBadPath},
  };
  nkos::HeldRoot held(root);
  for (const bool throughHeldRoot : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.relative) + (throughHeldRoot ? " (held root)" : ""));
      const bool written = throughHeldRoot
                               ? held.WriteFileAtomic(c.relative, "new", 3, false)
                               : nkos::WriteFileAtomicBelow(root, c.relative, "new", 3, false);
      EXPECT_EQ(written, c.error == 0);
      if (c.error != 0) {
        EXPECT_EQ(nkos::GetLastError(), c.error);
      } else {
        EXPECT_FALSE(fs::is_symlink(root + "/" + c.relative));
        EXPECT_EQ(ReadText(root + "/" + c.relative), "new");
      }
      if (!throughHeldRoot && std::string(c.relative) == "lf") {
        fs::remove(root + "/lf");
        fs::create_symlink(out + "/secret", root + "/lf");  // planted again for the held root
      }
    }
  EXPECT_EQ(Snapshot(), outsideBefore);
  EXPECT_EQ(RawNames(root + "/a").count("new"), 1u);
  for (const std::string& n : RawNames(root + "/a")) EXPECT_NE(n.rfind(".nktmp-", 0), 0u) << n;
  // A root removed and made again after it was opened: the held root writes into the new one.
  fs::remove_all(root);
  fs::create_directories(root + "/a");
  EXPECT_TRUE(held.WriteFileAtomic("a/again", "new", 3, false));
  EXPECT_EQ(ReadText(root + "/a/again"), "new");
  EXPECT_FALSE(held.WriteFileAtomic("b/missing", "new", 3, false));
  EXPECT_EQ(nkos::GetLastError(), 2u);
}

TEST_F(Below, FoldersAndDeletionsStayInside) {
  EXPECT_TRUE(nkos::MakeDirsBelow(root, "a/b/c"));
  EXPECT_TRUE(fs::is_directory(root + "/a/b/c"));
  EXPECT_TRUE(nkos::MakeDirsBelow(root, "a/b/c"));  // existing folders are fine
  EXPECT_FALSE(nkos::MakeDirsBelow(root, "ld/x"));
  EXPECT_EQ(nkos::GetLastError(), kLink);
  EXPECT_FALSE(nkos::MakeDirsBelow(root, "a/ld/x/y"));
  EXPECT_FALSE(nkos::MakeDirsBelow(root, "a/../../x"));
  EXPECT_EQ(nkos::GetLastError(), kBadPath);

  EXPECT_FALSE(nkos::DeleteFileBelow(root, "ld/secret"));
  EXPECT_EQ(nkos::GetLastError(), kLink);
  EXPECT_FALSE(nkos::DeleteFileBelow(root, "a"));  // a folder
  EXPECT_TRUE(nkos::DeleteFileBelow(root, "lf"));  // the link goes, its target stays
  EXPECT_FALSE(fs::exists(fs::symlink_status(root + "/lf")));
  EXPECT_EQ(Snapshot(), outsideBefore);
}

TEST_F(Below, ListsRegularFilesOnly) {
  std::vector<std::string> names;
  ASSERT_TRUE(nkos::ListFilesBelow(root, "a", names));
  EXPECT_EQ(names, std::vector<std::string>{"f"});
  ASSERT_TRUE(nkos::ListFilesBelow(root, "", names));
  EXPECT_TRUE(names.empty());  // lf is a link, ld and a are folders
  EXPECT_FALSE(nkos::ListFilesBelow(root, "ld", names));
  EXPECT_EQ(nkos::GetLastError(), kLink);
}

// Makes openat2 answer ENOSYS for this process, as old kernels and some sandboxes do.
bool RefuseOpenat2() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

// Where the kernel has no openat2 the components are walked one by one: the same answers.
TEST_F(Below, WithoutOpenat2TheWalkRefusesLinksToo) {
  const int status = nktest::ForkAndRun([&] {
    if (!RefuseOpenat2()) return 100;
    nkos::Buffer b;
    int failed = 0;
    const auto expectError = [&](bool ok, uint32_t error, int bit) {
      if (ok || nkos::GetLastError() != error) failed |= bit;
    };
    if (!nkos::ReadWholeFileBelow(root, "a/f", b, 100)) failed |= 1;
    expectError(nkos::ReadWholeFileBelow(root, "lf", b, 100), kLink, 2);
    expectError(nkos::ReadWholeFileBelow(root, "a/ld/secret", b, 100), kLink, 4);
    expectError(nkos::WriteFileAtomicBelow(root, "ld/new", "x", 1, false), kLink, 8);
    expectError(nkos::MakeDirsBelow(root, "a/ld/x"), kLink, 16);
    if (!nkos::MakeDirsBelow(root, "a/b/c") || !fs::is_directory(root + "/a/b/c")) failed |= 32;
    std::vector<std::string> names;
    expectError(nkos::ListFilesBelow(root, "ld", names), kLink, 64);
    nkos::HeldRoot held(root);
    expectError(held.WriteFileAtomic("a/ld/new", "x", 1, false), kLink, 128);
    if (!held.WriteFileAtomic("a/b/new", "x", 1, false)) failed |= 256;
    return failed;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Snapshot(), outsideBefore);
}

// A file kept open for appends knows whether its name still leads to it, and reads back what
// others appended.
TEST_F(Below, AnAppendFileKeptOpenSeesItsReplacement) {
  WriteText(root + "/a/log", "one");
  nkos::AppendFileBelow kept, other;
  ASSERT_TRUE(kept.Open(root, "a/log"));
  ASSERT_TRUE(other.Open(root, "a/log"));
  ASSERT_TRUE(other.Append("two", 3));
  EXPECT_TRUE(kept.StillNamed(root, "a/log"));
  EXPECT_EQ(kept.Size(), 6u);
  std::vector<uint8_t> tail;
  ASSERT_TRUE(kept.ReadAt(3, 3, tail));
  EXPECT_EQ(std::string(tail.begin(), tail.end()), "two");
  EXPECT_FALSE(kept.ReadAt(4, 3, tail));  // past the end
  ASSERT_TRUE(nkos::WriteFileAtomicBelow(root, "a/log", "new", 3, false));
  EXPECT_FALSE(kept.StillNamed(root, "a/log"));
  ASSERT_TRUE(kept.Open(root, "a/log"));
  fs::remove(root + "/a/log");
  EXPECT_FALSE(kept.StillNamed(root, "a/log"));
  fs::create_symlink(out + "/secret", root + "/a/log");
  EXPECT_FALSE(kept.StillNamed(root, "a/log"));
}

TEST_F(Below, TheRootItselfMayBeALink) {
  fs::create_symlink(root, temp / "rootlink");
  nkos::Buffer b;
  EXPECT_TRUE(nkos::ReadWholeFileBelow(temp / "rootlink", "a/f", b, 100));
  EXPECT_TRUE(nkos::ReadWholeFileBelow(temp / "rootlink/", "a/f", b, 100));
}
}  // namespace
