// Folder-scan patterns, their order, and the names a scan never lists.
#include <sys/stat.h>
#include <unistd.h>

#include "nkfcu/NkStringUtils.h"
#include "nkos/NkOs.h"
#include "nkos/NkOsFile.h"
#include "os_test_support.h"

namespace {
using nkos_test::TempDir;
using nkos_test::WriteText;

struct MatchCase {
  std::u16string pattern, name;
  bool match;
};
const MatchCase kMatchCases[] = {
    {u"*", u"noext", true},
    {u"*.*", u"noext", true},  // "*.*" is every name, also without a
                               // dot
    {u"*.*", u"a.b.c", true},
    {u"*.json", u"A.JSON", true},
    {u"*.json", u"a.json.bak", false},
    {u"*.json", u".json", true},
    {u"3.*", u"3", true},
    {u"3.*", u"3.txt", true},
    {u"3.*", u"3.a.b", true},
    {u"3.*", u"30.txt", false},
    {u"abc", u"ABC", true},
    {u"abc", u"abcd", false},
    {u"a?c", u"abc", true},
    {u"a?c", u"ac", false},
    {u"a?c", u"a😀c", true},  // "?" is one code point, also a surrogate pair
    {u"??", u"😀", false},
    {u"*.prj", u"x.PRJ", true},
    {u"*a*b*", u"xxaxxbxx", true},
    {u"*a*b", u"ab_a_c", false},
    {u"仓*", u"仓库", true},
    {u"", u"a", false},
};

TEST(OsScan, WildcardTable) {
  for (const auto& c : kMatchCases) {
    SCOPED_TRACE(NkStringUtils::ToUtf8(c.pattern) + " ~ " + NkStringUtils::ToUtf8(c.name));
    EXPECT_EQ(nkos::WildcardMatch(c.pattern, c.name), c.match);
  }
}

// Keeps the order of the scan, so comparing against a list checks the sorting as well as the
// selection.
std::vector<std::string> Names(const std::vector<nkos::DirEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(NkStringUtils::ToUtf8(e.name));
  return names;
}

TEST(OsScan, OrderAndHiddenNames) {
  TempDir t;
  for (const char* n : {"b.json", "A.JSON", "a.json", "_x.json", "c.txt", "Z", "3", "3.txt",
                        "30.txt", "仓库.json"}) {
    WriteText(t / n, "x");
  }
  // This name does not end in ".json", so only the "*.*" scan below shows that it is left out; the
  // next one would match both patterns.
  WriteText(t / ".nktmp-b.json-1-0", "half");  // a replacement being written
  WriteText(t / "bad\xFF.json", "x");          // not UTF-8: cannot be named back
  // A folder is matched by name just like a file, so it appears among the "*.json" results.
  ASSERT_TRUE(nkos::MakeDir(t / "sub.json"));

  std::vector<nkos::DirEntry> out;
  ASSERT_TRUE(nkos::ScanDir(t.path(), u"*.json", out));
  // Upper-cased names first ("A.JSON" = "A.JSON" is broken by the exact names), "_" after
  // letters as in UTF-16 order of "_" (0x5F) against upper-case letters.
  EXPECT_EQ(Names(out), (std::vector<std::string>{"A.JSON", "a.json", "b.json", "sub.json",
                                                  "_x.json", "仓库.json"}));
  // The same vector is passed again: the exact list shows that a scan replaces earlier results
  // instead of appending to them.
  ASSERT_TRUE(nkos::ScanDir(t.path(), u"3.*", out));
  EXPECT_EQ(Names(out), (std::vector<std::string>{"3", "3.txt"}));
  ASSERT_TRUE(nkos::ScanDir(t.path(), u"*.*", out));
  // Ten files from the loop plus the folder; listing the half-written and the non-UTF-8 name too
  // would give 13.
  EXPECT_EQ(out.size(), 10u + 1u);
}

TEST(OsScan, EntryKindsFollowLinks) {
  TempDir t;
  ASSERT_TRUE(nkos::MakeDir(t / "dir"));
  WriteText(t / "file", "12345");
  ASSERT_EQ(symlink((t / "dir").c_str(), (t / "dirlink").c_str()), 0);
  // symlink() does not need its target to exist, so this link leads nowhere.
  ASSERT_EQ(symlink((t / "gone").c_str(), (t / "dangling").c_str()), 0);
  std::vector<nkos::DirEntry> out;
  ASSERT_TRUE(nkos::ScanDir(t.path(), u"*", out));
  // Must stop the test on a mismatch, since the checks below index the entries by this order.
  ASSERT_EQ(Names(out), (std::vector<std::string>{"dangling", "dir", "dirlink", "file"}));
  // With no target to follow, the link is still listed, but not as a folder.
  EXPECT_TRUE(out[0].isLink);
  EXPECT_FALSE(out[0].isDir);
  EXPECT_TRUE(out[1].isDir);
  EXPECT_FALSE(out[1].isLink);
  // isDir comes from the link's target and isLink from the entry itself, so both are set here.
  EXPECT_TRUE(out[2].isDir);
  EXPECT_TRUE(out[2].isLink);
  EXPECT_EQ(out[3].size, 5u);
  EXPECT_GT(out[3].mtime, 0);
}

TEST(OsScan, MissingFolder) {
  TempDir t;
  // Starts with one entry, so the last check proves that a failed scan empties the vector.
  std::vector<nkos::DirEntry> out(1);
  EXPECT_FALSE(nkos::ScanDir(t / "none", u"*", out));
  EXPECT_EQ(nkos::GetLastError(), 2u);
  EXPECT_TRUE(out.empty());
}
}  // namespace
