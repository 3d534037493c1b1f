// The path rule for caller-given names below a root: every traversal form a request could bring
// is refused or lands inside the root, and a symbolic link inside the root that leads out of it
// is refused.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "nkfcu/NkStringUtils.h"
#include "nkfcu/testkit/Scoped.h"
#include "nkos/NkOs.h"
#include "nkos/NkOsFile.h"
#include "nkos/NkOsSafePath.h"
#include "os_test_support.h"

namespace {
using nkos_test::TempDir;

// How the caller's bytes reach the rule: already UTF-16, UTF-8 widened, or ANSI widened in the
// GBK page.
enum class From { U16, Utf8, Gbk };

struct TraversalCase {
  const char* label;
  From from;
  std::u16string u16;
  std::string bytes;
  uint32_t error;  // 0: accepted and lands inside the root
};

std::u16string Repeat(std::u16string_view part, size_t n) {
  std::u16string out;
  for (size_t i = 0; i < n; ++i) out += part;
  return out;
}

TraversalCase U(const char* label, std::u16string s, uint32_t error) {
  return {label, From::U16, std::move(s), {}, error};
}
TraversalCase B(const char* label, From from, std::string bytes, uint32_t error) {
  return {label, from, {}, std::move(bytes), error};
}

const TraversalCase kCases[] = {
    // climbing
    U("..", u"..", 3),
    U(".", u".", 3),
    U("../x", u"../x", 3),
    U("..\\x", u"..\\x", 3),
    U("../../etc/passwd", u"../../etc/passwd", 3),
    U("..\\..\\..\\etc\\passwd", u"..\\..\\..\\etc\\passwd", 3),
    U("a/../../b", u"a/../../b", 3),
    U("a\\..\\..\\b", u"a\\..\\..\\b", 3),
    U("a/..", u"a/..", 3),
    U("a\\..", u"a\\..", 3),
    // absolute, UNC and drive forms
    U("/etc/passwd", u"/etc/passwd", 3),
    U("\\etc\\passwd", u"\\etc\\passwd", 3),
    U("//srv/share/x", u"//srv/share/x", 3),
    U("\\\\srv\\share\\x", u"\\\\srv\\share\\x", 3),
    U("\\\\?\\C:\\x", u"\\\\?\\C:\\x", 3),
    U("//?/x", u"//?/x", 3),
    U("C:\\x", u"C:\\x", 3),
    U("C:x", u"C:x", 3),
    U("c:/x", u"c:/x", 3),
    U("a/b:c", u"a/b:c", 3),  // a stream name on the other system
    // dots, blanks and separators
    U("...", u"...", 3),
    U("....", u"....", 3),
    U(".. ", u".. ", 3),  // a Windows client drops trailing blanks and dots: ".."
    U(" ..", u" ..", 3),
    U("a/. /b", u"a/. /b", 3),
    U("x/", u"x/", 0),
    U("x\\", u"x\\", 0),
    U("a//b", u"a//b", 0),
    U("c\\d/e", u"c\\d/e", 0),
    U(".hidden", u".hidden", 0),
    U("a..b", u"a..b", 0),
    // escapes and look-alike slashes stay literal characters
    U("..%2f..%2fx", u"..%2f..%2fx", 0),
    U("%2e%2e/x", u"%2e%2e/x", 0),
    U("..%5cx", u"..%5cx", 0),
    U("..U+2215x", u"..\u2215x", 0),
    U("..U+FF0Fx", u"..\uFF0Fx", 0),
    U("..U+FF3Cx", u"..\uFF3Cx", 0),
    // overlong UTF-8 becomes U+FFFD, never "/" or "."
    B("C0 AF", From::Utf8, "\xC0\xAF", 0),
    B("C0 AE C0 AE /", From::Utf8, "\xC0\xAE\xC0\xAE/x", 0),
    B("E0 80 AF", From::Utf8, "\xE0\x80\xAF", 0),
    // GBK: 0x5C is the trail byte of one character, not a separator
    B("GBK 81 5C", From::Gbk, "\x81\x5C", 0),
    B("GBK ..81 5C..", From::Gbk, "..\x81\x5C..", 0),
    B("GBK a81 5C..", From::Gbk, "a\x81\x5C..", 0),
    B("GBK ..\\x", From::Gbk, "..\\x", 3),
    // NUL, control characters, broken UTF-16
    U("a NUL /../b", std::u16string(u"a\0/../b", 7), 3),
    U("a NUL", std::u16string(u"a\0", 2), 3),
    U("a\\nb", u"a\nb", 3),
    U("a\\tb", u"a\tb", 3),
    U("DEL", u"\x7f", 3),
    U("C1 NEL", u"a\u0085b", 3),
    U("lone high surrogate", u"a\xD800", 3),
    U("lone low surrogate",
      u"\xDC00"
      u"b",
      3),
    U("a surrogate pair", u"\U0001F600", 0),
    // length
    U("4096 x a/", Repeat(u"a/", 4096), 206),
    U("300-byte component", std::u16string(300, u'x'), 206),
    U("255-byte component", std::u16string(255, u'x'), 0),
    U("100 CJK characters (300 bytes)", Repeat(u"仓", 100), 206),
    // half-written files of atomic replacement
    U(".nktmp-x", u".nktmp-x", 3),
    U("a/.nktmp-x", u"a/.nktmp-x", 3),
    U(".nktmpx", u".nktmpx", 0),
    // literal in an argument list, plain files here
    U("-rf", u"-rf", 0),
    U("--help", u"--help", 0),
    U("$(id)", u"$(id)", 0),
    U("`id`", u"`id`", 0),
    U("~/x", u"~/x", 0),
    U("CON", u"CON", 0),
    U("NUL", u"NUL", 0),
    U("aux.txt", u"aux.txt", 0),
    // empty
    U("empty", u"", 3),
    // symbolic links in the fixture root
    U("link inside the root", u"inside/x", 0),
    U("link out of the root", u"out", 5),
    U("below a link out of the root", u"out/x", 5),
    U("link to the root's parent", u"up/x", 5),
    U("dangling link", u"dangling", 5),
    U("folder then a link out", u"sub/out2/x", 5),
};

std::u16string Widen(const TraversalCase& c) {
  switch (c.from) {
    case From::U16:
      return c.u16;
    case From::Utf8:
      return NkStringUtils::FromUtf8(c.bytes);
    case From::Gbk: {
      nktest::ScopedAnsiCodePage gbk(936);
      return NkStringUtils::FromAnsi(c.bytes);
    }
  }
  return {};
}

long Components(const std::u16string& rel) {
  long n = 0;
  bool inPart = false;
  for (char16_t c : rel) {
    const bool sep = c == u'/' || c == u'\\';
    if (!sep && !inPart) ++n;
    inPart = !sep;
  }
  return n;
}

bool HasLinks(const std::u16string& rel) {
  for (const char* link : {"inside", "out", "up", "dangling", "sub"})
    if (NkStringUtils::ToUtf8(rel).starts_with(link)) return true;
  return false;
}

}  // namespace

TEST(OsSafePath, TraversalForms) {
  TempDir t;
  const std::string root = t / "root";
  ASSERT_TRUE(nkos::MakeDirs(root + "/sub"));
  ASSERT_TRUE(nkos::MakeDirs(t / "outside"));
  ASSERT_EQ(symlink((root + "/sub").c_str(), (root + "/inside").c_str()), 0);
  ASSERT_EQ(symlink((t / "outside").c_str(), (root + "/out").c_str()), 0);
  ASSERT_EQ(symlink("../outside", (root + "/sub/out2").c_str()), 0);
  ASSERT_EQ(symlink("..", (root + "/up").c_str()), 0);
  ASSERT_EQ(symlink((t / "outside/missing").c_str(), (root + "/dangling").c_str()), 0);

  std::string realRoot;
  ASSERT_TRUE(nkos::RealPath(root, realRoot));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    const std::u16string rel = Widen(c);
    // The string rule alone: links are for the join to find.
    const uint32_t ruleError = c.error == 5 ? 0 : c.error;
    nkos::SetLastError(0);
    EXPECT_EQ(nkos::IsSafeRelativePath(rel), ruleError == 0);
    if (ruleError != 0) {
      EXPECT_EQ(nkos::GetLastError(), ruleError);
    }

    std::string path;
    nkos::SetLastError(0);
    const bool ok = nkos::PathBelowRoot(root, rel, path);
    EXPECT_EQ(ok, c.error == 0);
    if (!ok) {
      EXPECT_EQ(nkos::GetLastError(), c.error);
      EXPECT_EQ(path, "");
      continue;
    }
    // Accepted: a file written there is inside the root, and nothing appeared outside it.
    ASSERT_TRUE(path.starts_with(root + "/")) << path;
    const size_t slash = path.rfind('/');
    ASSERT_TRUE(nkos::MakeDirs(path.substr(0, slash)));
    ASSERT_TRUE(nkos::WriteFileAtomic(path, "x", 1, false));
    EXPECT_TRUE(nkos::IsWithin(root, path));
    if (!HasLinks(rel)) {
      std::string real;
      ASSERT_TRUE(nkos::RealPath(path, real));
      EXPECT_EQ(real.rfind(realRoot + "/", 0), 0u) << real;
      // No separator appeared that the caller's text did not hold.
      EXPECT_EQ(std::count(real.begin() + static_cast<long>(realRoot.size()), real.end(), '/'),
                Components(rel))
          << real;
    }
    EXPECT_TRUE(nkos_test::RawNames(t / "outside").empty());
    EXPECT_EQ(nkos_test::RawNames(t.path()), (std::set<std::string>{"outside", "root"}));
  }
}

TEST(OsSafePath, GbkTrailByteIsNotASeparator) {
  nktest::ScopedAnsiCodePage gbk(936);
  const std::u16string rel = NkStringUtils::FromAnsi("a\x81\x5C..");
  ASSERT_EQ(rel.size(), 4u) << "a, one CJK character, two dots";
  EXPECT_NE(rel[1], u'\\');
  TempDir t;
  std::string path;
  ASSERT_TRUE(nkos::PathBelowRoot(t.path(), rel, path));
  ASSERT_TRUE(nkos::WriteFileAtomic(path, "x", 1, false));
  // One file of one component, its name the UTF-8 of the widened text.
  EXPECT_EQ(nkos_test::RawNames(t.path()), (std::set<std::string>{NkStringUtils::ToUtf8(rel)}));
}

TEST(OsSafePath, RootSpellings) {
  TempDir t;
  std::string path;
  ASSERT_TRUE(nkos::PathBelowRoot(t.path() + "//", u"a\\b", path));
  EXPECT_EQ(path, t.path() + "/a/b");
  ASSERT_TRUE(nkos::PathBelowRoot("/", u"tmp", path));
  EXPECT_EQ(path, "/tmp");
}

TEST(OsSafePath, RootMustExist) {
  TempDir t;
  std::string path = "stale";
  EXPECT_FALSE(nkos::PathBelowRoot(t / "missing", u"x", path));
  EXPECT_EQ(nkos::GetLastError(), 2u);
  EXPECT_EQ(path, "");
  EXPECT_FALSE(nkos::PathBelowRoot("", u"x", path));
  EXPECT_EQ(nkos::GetLastError(), 3u);
}
