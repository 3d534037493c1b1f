// Paths, whole-file reads, atomic writes, appends, exclusive creation, deletion and folders.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "nkos/NkOs.h"
#include "nkos/NkOsBelow.h"
#include "nkos/NkOsFile.h"
#include "os_test_support.h"

namespace {
using nkos_test::RawNames;
using nkos_test::ReadText;
using nkos_test::TempDir;
using nkos_test::WriteText;

struct PathCase {
  std::u16string in;
  std::string out;
};
// An empty result means the path is refused. The prefix goes before the drive check, so "\\?\D:\x"
// is refused just like "C:\x", and a prefix written with forward slashes is dropped too.
const PathCase kPathCases[] = {
    {u"a\\b", "a/b"},
    {u"/srv/data/x.json", "/srv/data/x.json"},
    {u"\\\\?\\/srv\\long\\name", "/srv/long/name"},  // long-path prefix dropped
    {u"//?//srv/x", "/srv/x"},
    {u"C:\\x", ""},  // a drive form names nothing here: the operation must fail, not make "C:"
    {u"c:", ""},
    {u"\\\\?\\D:\\x", ""},
    {u"1:\\x", "1:/x"},  // only a letter makes a drive
    {u"仓库\\a", "\xE4\xBB\x93\xE5\xBA\x93/a"},
    {std::u16string(u"a\0b", 3), ""},  // a NUL would shorten the path the system sees
    {u"", ""},
};

TEST(OsPaths, ToOsPathTable) {
  for (const auto& c : kPathCases) {
    SCOPED_TRACE(std::string(c.out));
    EXPECT_EQ(nkos::ToOsPath(c.in), c.out);
  }
}

// A refused path reaches the file functions as an empty string. They must turn it into error 3
// themselves, so callers need not check the result of ToOsPath first.
TEST(OsPaths, RefusedPathFailsWithPathNotFound) {
  nkos::Buffer b;
  EXPECT_FALSE(nkos::ReadWholeFile(nkos::ToOsPath(u"C:\\trace.txt"), b, 100));
  EXPECT_EQ(nkos::GetLastError(), 3u);
  EXPECT_FALSE(nkos::MakeDirs(nkos::ToOsPath(u"c:\\x")));
  EXPECT_EQ(nkos::GetLastError(), 3u);
}

TEST(OsPaths, AnsiToOsPath) {
  EXPECT_EQ(nkos::AnsiToOsPath("a\\b\\c.txt"), "a/b/c.txt");
  EXPECT_EQ(nkos::AnsiToOsPath(nullptr), "");
}

// A plain name is a single path component: no separator of either kind, no drive form, no control
// character, and neither "." nor "..". Three dots have no special meaning to the system, so "..."
// passes.
TEST(OsPaths, IsPlainNameTable) {
  const std::pair<std::u16string, bool> cases[] = {
      {u"a.json", true}, {u"仓库", true},  {u".hidden", true}, {u"", false},
      {u".", false},     {u"..", false},   {u"a/b", false},    {u"a\\b", false},
      {u"c:", false},    {u"a\tb", false}, {u"a\x7f", false},  {std::u16string(u"a\0", 2), false},
      {u"...", true},
  };
  for (const auto& [name, plain] : cases) {
    // The trace label narrows each UTF-16 unit to one char, so a non-ASCII name looks garbled in a
    // failure message. The value under test is not affected.
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    EXPECT_EQ(nkos::IsPlainName(name), plain);
  }
}

TEST(OsPaths, IsWithinResolvesBothSides) {
  TempDir t;
  ASSERT_TRUE(nkos::MakeDirs(t / "a/b/c"));
  // "a/bc" begins with the same characters as the root "a/b", so a plain text prefix test would
  // wrongly accept it.
  ASSERT_TRUE(nkos::MakeDirs(t / "a/bc"));
  ASSERT_TRUE(nkos::MakeDirs(t / "out"));
  ASSERT_EQ(symlink((t / "out").c_str(), (t / "a/b/link").c_str()), 0);
  const std::string root = t / "a/b";
  const std::pair<std::string, bool> cases[] = {
      {t / "a/b", true},  // the root itself
      {t / "a/b/c", true},        {t / "a/b/c/../c", true},
      {t / "a/bc", false},         // not by whole components
      {t / "a/b/../bc", false},    // ".." climbing out
      {t / "a/b/link", false},     // a link pointing out
      {t / "a/b/missing", false},  // cannot be resolved
  };
  for (const auto& [path, within] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(nkos::IsWithin(root, path), within);
  }
  std::string real;
  EXPECT_FALSE(nkos::RealPath(t / "a/nothing/x", real));
  EXPECT_EQ(nkos::GetLastError(), 2u);
  // The root "/" already ends in a slash. A check that added another one before comparing would
  // look for "//" and refuse everything.
  EXPECT_TRUE(nkos::IsWithin("/", t / "a"));
}

TEST(OsFiles, ReadWholeFileCases) {
  TempDir t;
  WriteText(t / "f.bin", std::string("ab\0cd", 5));
  nkos::Buffer b;
  // The limit is inclusive: five bytes pass with a limit of 5 and fail with 4. The NUL in the
  // middle shows that the size comes from the file, not from a string length.
  ASSERT_TRUE(nkos::ReadWholeFile(t / "f.bin", b, 5));
  ASSERT_EQ(b.size, 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data), b.size), std::string("ab\0cd", 5));

  EXPECT_FALSE(nkos::ReadWholeFile(t / "f.bin", b, 4));  // over the limit
  EXPECT_EQ(nkos::GetLastError(), 223u);
  EXPECT_EQ(b.size, 5u);  // a failure leaves the buffer as it was

  EXPECT_FALSE(nkos::ReadWholeFile(t.path(), b, 100));  // a folder
  EXPECT_EQ(nkos::GetLastError(), 5u);

  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
  // The call must refuse it with the same error as a folder.
  ASSERT_EQ(mkfifo((t / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(nkos::ReadWholeFile(t / "fifo", b, 100));  // must not hang
  EXPECT_EQ(nkos::GetLastError(), 5u);

  EXPECT_FALSE(nkos::ReadWholeFile(t / "missing", b, 100));
  EXPECT_EQ(nkos::GetLastError(), 2u);
  // Here a regular file stands where a folder is needed, which gives error 3. A name that is
  // merely missing from an existing folder gives 2.
  EXPECT_FALSE(nkos::ReadWholeFile(t / "f.bin/x", b, 100));
  EXPECT_EQ(nkos::GetLastError(), 3u);

  WriteText(t / "empty", "");
  nkos::Buffer e;
  // A limit of 0 still accepts an empty file, as 0 bytes do not exceed it.
  ASSERT_TRUE(nkos::ReadWholeFile(t / "empty", e, 0));
  EXPECT_EQ(e.size, 0u);
  // Release hands the memory to the caller, who must give it back with free. The buffer forgets
  // its pointer, so it cannot free the same block again.
  uint8_t* owned = e.Release();
  EXPECT_EQ(e.data, nullptr);
  free(owned);
}

TEST(OsFiles, WriteFileAtomicReplacesWithTheGivenMode) {
  TempDir t;
  const std::string target = t / "reg.json";
  WriteText(target, "old");
  ASSERT_TRUE(nkos::WriteFileAtomic(target, "new content", 11, true, 0600));
  EXPECT_EQ(ReadText(target), "new content");
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // The mask removes the file type bits. The mode has to come from the argument, whatever mode the
  // replaced file had.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(RawNames(t.path()), std::set<std::string>{"reg.json"});  // no temporary file left
}

TEST(OsFiles, WriteFileAtomicTemporaryIsNeverWider) {
  // Watch the folder while writing: every file that shows up must already have mode 0600.
  TempDir t;
  std::atomic<bool> stop{false};
  std::atomic<int> wider{0};
  std::thread watcher([&] {
    while (!stop.load()) {
      DIR* d = opendir(t.path().c_str());
      if (d == nullptr) continue;
      while (const dirent* e = readdir(d)) {
        // Skips only "." and "..". Testing just the first character would also skip temporaries
        // such as ".nktmp-...", the very files this thread is looking for.
        if (e->d_name[0] == '.' && (e->d_name[1] == '\0' || e->d_name[1] == '.')) continue;
        struct stat st {};
        // A temporary may be renamed between readdir and fstatat, so a failed lookup is ignored.
        // The mask 0077 picks out any right given to group or others.
        if (fstatat(dirfd(d), e->d_name, &st, 0) == 0 && (st.st_mode & 0077) != 0) ++wider;
      }
      closedir(d);
    }
  });
  // One mebibyte per write, repeated 20 times, keeps each temporary around long enough for the
  // watcher to have a chance of seeing it.
  const std::string big(1 << 20, 'x');
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(nkos::WriteFileAtomic(t / "secret", big.data(), big.size(), false, 0600));
  }
  stop = true;
  watcher.join();
  EXPECT_EQ(wider.load(), 0);
}

// A writer killed while saving leaves its temporary file behind; a later process that gets the
// same pid must still save, and a stale temporary is never written into.
TEST(OsFiles, WriteFileAtomicPassesOverStaleTemporaries) {
  TempDir t;
  // The stale names carry this process's own pid, so the numbers 0 to 499 are taken for both
  // targets before the first save.
  const std::string pid = std::to_string(::getpid());
  for (const char* name : {"x.json", "y.json"}) {
    for (int n = 0; n < 500; ++n)
      WriteText(t / (".nktmp-" + std::string(name) + "-" + pid + "-" + std::to_string(n)), "stale");
  }
  ASSERT_TRUE(nkos::WriteFileAtomic(t / "x.json", "whole", 5, true));
  ASSERT_TRUE(nkos::WriteFileAtomicBelow(t.path(), "y.json", "whole", 5, true));
  EXPECT_EQ(ReadText(t / "x.json"), "whole");
  EXPECT_EQ(ReadText(t / "y.json"), "whole");
  // 2 x 500 stale files plus the two targets make 1002, so no stale file was removed and no new
  // temporary was left behind.
  EXPECT_EQ(RawNames(t.path()).size(), 1002u);
  for (const std::string& n : RawNames(t.path())) {
    // rfind with position 0 can match only at the start, so this is a "begins with" test.
    if (n.rfind(".nktmp-", 0) == 0) {
      EXPECT_EQ(ReadText(t / n), "stale") << n;
    }
  }
}

TEST(OsFiles, WriteFileAtomicFailureKeepsTarget) {
  TempDir t;
  EXPECT_FALSE(nkos::WriteFileAtomic(t / "no/such/folder/x", "a", 1, false));
  EXPECT_EQ(nkos::GetLastError(), 2u);
  // The target is a folder: the rename fails, the temporary file is removed.
  ASSERT_TRUE(nkos::MakeDir(t / "dir"));
  // The file inside shows that the failed save left the folder's content alone.
  WriteText(t / "dir/keep", "k");
  EXPECT_FALSE(nkos::WriteFileAtomic(t / "dir", "a", 1, false));
  EXPECT_EQ(RawNames(t.path()), std::set<std::string>{"dir"});
  EXPECT_EQ(ReadText(t / "dir/keep"), "k");
}

TEST(OsFiles, StatSeesSameSizeRewrite) {
  TempDir t;
  const std::string p = t / "r.json";
  ASSERT_TRUE(nkos::WriteFileAtomic(p, "aaaa", 4, false));
  nkos::FileStat a, b;
  ASSERT_TRUE(nkos::Stat(p, a));
  ASSERT_TRUE(nkos::WriteFileAtomic(p, "bbbb", 4, false));
  ASSERT_TRUE(nkos::Stat(p, b));
  EXPECT_EQ(a.size, b.size);
  // Size alone cannot reveal this rewrite. Either a new inode or a new time is enough to notice
  // it, so a reader that watches for changes has to compare both.
  EXPECT_TRUE(a.inode != b.inode || a.mtimeNs != b.mtimeNs);
  EXPECT_TRUE(b.isRegular);
  EXPECT_FALSE(b.isDir);
  EXPECT_FALSE(b.isLink);

  ASSERT_EQ(symlink(p.c_str(), (t / "l").c_str()), 0);
  nkos::FileStat l;
  ASSERT_TRUE(nkos::Stat(t / "l", l));
  // isLink describes the path itself, while the type and the inode describe what the link points
  // to. Both can therefore be true for one path.
  EXPECT_TRUE(l.isLink);
  EXPECT_TRUE(l.isRegular);  // follows the link
  EXPECT_EQ(l.inode, b.inode);
  EXPECT_FALSE(nkos::Stat(t / "none", l));
  EXPECT_EQ(nkos::GetLastError(), 2u);
}

TEST(OsFiles, AppendCreateExclusiveDelete) {
  TempDir t;
  const std::string log = t / "trace.log";
  ASSERT_TRUE(nkos::AppendToFile(log, "a\n", 2));
  ASSERT_TRUE(nkos::AppendToFile(log, "b\n", 2));
  EXPECT_EQ(ReadText(log), "a\nb\n");

  ASSERT_TRUE(nkos::CreateFileExclusive(t / "cfg.ini", "[X]\n", 4));
  // The second call must fail without touching the file, which the check for "[X]" confirms.
  EXPECT_FALSE(nkos::CreateFileExclusive(t / "cfg.ini", "[Y]\n", 4));
  EXPECT_EQ(nkos::GetLastError(), 80u);
  EXPECT_EQ(ReadText(t / "cfg.ini"), "[X]\n");

  EXPECT_TRUE(nkos::FileExists(log));
  EXPECT_TRUE(nkos::IsRegularFile(log));
  EXPECT_EQ(nkos::FileSize(log), 4);
  // -1 stands for "no size", both for a folder and, at the end of the test, for a missing file. An
  // empty file can thus be told apart from either.
  EXPECT_EQ(nkos::FileSize(t.path()), -1);
  EXPECT_TRUE(nkos::IsDirectory(t.path()));
  EXPECT_FALSE(nkos::DeleteFile(t.path()));
  EXPECT_EQ(nkos::GetLastError(), 5u);
  EXPECT_TRUE(nkos::DeleteFile(log));
  EXPECT_FALSE(nkos::FileExists(log));
  EXPECT_FALSE(nkos::DeleteFile(log));
  EXPECT_EQ(nkos::GetLastError(), 2u);
  EXPECT_EQ(nkos::FileSize(log), -1);
}

TEST(OsFolders, MakeDirAndMakeDirs) {
  TempDir t;
  EXPECT_TRUE(nkos::MakeDir(t / "one"));
  EXPECT_FALSE(nkos::MakeDir(t / "one"));
  EXPECT_EQ(nkos::GetLastError(), 183u);
  EXPECT_FALSE(nkos::MakeDir(t / "x/y"));
  EXPECT_EQ(nkos::GetLastError(), 2u);
  // MakeDirs creates the missing parents that MakeDir refused just above, and accepts doubled and
  // trailing slashes.
  EXPECT_TRUE(nkos::MakeDirs(t / "x//y/z/"));
  EXPECT_TRUE(nkos::IsDirectory(t / "x/y/z"));
  EXPECT_TRUE(nkos::MakeDirs(t / "x/y/z"));  // exists: fine
  WriteText(t / "file", "");
  // An existing folder counts as success, but an existing file under that name does not.
  EXPECT_FALSE(nkos::MakeDirs(t / "file"));
  EXPECT_EQ(nkos::GetLastError(), 183u);
  EXPECT_FALSE(nkos::MakeDirs(t / "file/sub"));
  EXPECT_EQ(nkos::GetLastError(), 3u);

  // RemoveDir takes only empty folders: "x" still holds "y", while "x/y/z" holds nothing.
  EXPECT_FALSE(nkos::RemoveDir(t / "x"));
  EXPECT_EQ(nkos::GetLastError(), 145u);
  EXPECT_TRUE(nkos::RemoveDir(t / "x/y/z"));
}

TEST(OsFolders, DeleteTreeNeverFollowsLinks) {
  TempDir t;
  ASSERT_TRUE(nkos::MakeDirs(t / "outside"));
  WriteText(t / "outside/keep.txt", "k");
  ASSERT_TRUE(nkos::MakeDirs(t / "tree/a/b"));
  WriteText(t / "tree/a/b/f1", "1");
  WriteText(t / "tree/f2", "2");
  ASSERT_EQ(symlink((t / "outside").c_str(), (t / "tree/a/link").c_str()), 0);
  ASSERT_EQ(symlink((t / "outside/keep.txt").c_str(), (t / "tree/filelink").c_str()), 0);
  // Starts at 99 so that the 0 expected below proves that DeleteTree sets the count itself.
  uint32_t failed = 99;
  EXPECT_TRUE(nkos::DeleteTree(t / "tree", &failed));
  EXPECT_EQ(failed, 0u);
  EXPECT_FALSE(nkos::FileExists(t / "tree"));
  EXPECT_EQ(ReadText(t / "outside/keep.txt"), "k");

  // A link given as the tree itself is removed, its target left alone (also written "link/").
  ASSERT_EQ(symlink((t / "outside").c_str(), (t / "dirlink").c_str()), 0);
  // With a trailing slash the system resolves the link to its target, so passing the path on
  // unchanged would lead into "outside" and delete keep.txt.
  EXPECT_TRUE(nkos::DeleteTree(t / "dirlink/", &failed));
  EXPECT_EQ(ReadText(t / "outside/keep.txt"), "k");

  EXPECT_FALSE(nkos::DeleteTree(t / "missing", &failed));
  EXPECT_EQ(nkos::GetLastError(), 2u);
}

TEST(OsFolders, DeleteTreeCountsWhatItCannotDelete) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  TempDir t;
  ASSERT_TRUE(nkos::MakeDirs(t / "tree/locked"));
  WriteText(t / "tree/locked/a", "a");
  WriteText(t / "tree/locked/b", "b");
  WriteText(t / "tree/free", "f");
  // Mode 0500 still lets the folder be listed and entered, but removing an entry needs write
  // permission on it. Both "a" and "b" therefore fail, which makes 2. The folders "locked" and
  // "tree" stay as well but are not counted.
  ASSERT_EQ(chmod((t / "tree/locked").c_str(), 0500), 0);
  uint32_t failed = 0;
  EXPECT_FALSE(nkos::DeleteTree(t / "tree", &failed));
  EXPECT_EQ(failed, 2u);
  EXPECT_FALSE(nkos::FileExists(t / "tree/free"));
  // Gives the write permission back so that the two files can be deleted afterwards.
  chmod((t / "tree/locked").c_str(), 0700);
}
}  // namespace
