// The rules for names that callers give: paths below a root, the store's name rule and the lock
// names of the store's collections.
#include <gtest/gtest.h>

#include <string>

#include "WorkspaceTestKit.h"
#include "names/LockNames.h"
#include "names/SafeNames.h"
#include "nkfcu/NkStringUtils.h"
#include "nkfcu/testkit/Scoped.h"

namespace nkworkspace {
namespace {

struct PathCase {
  std::u16string name;
  bool safe;
};

std::u16string Repeat(std::u16string_view part, size_t n) {
  std::u16string out;
  for (size_t i = 0; i < n; ++i) out += part;
  return out;
}

TEST(SafeRelativeName, TraversalForms) {
  const PathCase kCases[] = {
      {u"p1", true},
      {u"a/b", true},
      {u"a\\b", true},
      {u"x/", true},    // a trailing separator stays inside
      {u"a//b", true},  // as does an empty component
      {u"", false},
      {u"..", false},
      {u".", false},
      {u"...", false},  // made only of dots
      {u"....", false},
      {u"../x", false},
      {u"..\\x", false},
      {u"a/../../b", false},
      {u"a\\..\\..\\b", false},
      {u"a/..", false},
      {u"/abs", false},
      {u"\\abs", false},
      {u"//srv/x", false},
      {u"\\\\srv\\x", false},
      {u"\\\\?\\C:\\x", false},
      {u"C:\\x", false},
      {u"C:x", false},
      {u"c:/x", false},
      {u".. ", false},  // dots and blanks only: a climb where trailing blanks are trimmed
      {u" ..", false},
      {u"%2e%2e/x", true},  // escapes stay literal
      {u"..%2f..%2fx", true},
      {u"..\u2215x", true},  // look-alike slashes stay literal
      {u"..\uFF0Fx", true},
      {u"..\uFF3Cx", true},
      {u"\uFFFD", true},  // what an overlong "/" becomes when widened
      {std::u16string(u"a\0/../b", 7), false},
      {u"a\nb", false},
      {u"a\tb", false},
      {u"\x7f", false},
      {Repeat(u"a/", 2048), false},  // 4096 units
      {Repeat(u"a", 255), true},
      {Repeat(u"a", 300), false},      // one component above 255 bytes
      {Repeat(u"\u4E2D", 86), false},  // 258 UTF-8 bytes
      {u".nktmp-x", false},            // hides as a temporary file
      {u"a/.nktmp-x", false},
      {u"CON", true},  // device names are plain files here
  };
  for (const PathCase& c : kCases) {
    SCOPED_TRACE(NkStringUtils::ToUtf8(c.name.substr(0, 40)));
    EXPECT_EQ(IsSafeRelativeName(c.name), c.safe);
  }
}

TEST(SafeRelativeName, GbkTrailByteIsNoSeparator) {
  nktest::ScopedAnsiCodePage gbk(936);
  // 0x81 0x5C is one GBK character; its second byte is "\" in ASCII.
  const std::u16string wide = NkStringUtils::FromAnsi(
      "..\x81\x5C"
      "x");
  EXPECT_EQ(wide.size(), 4u);
  EXPECT_TRUE(IsSafeRelativeName(wide));
  EXPECT_TRUE(IsSafeRelativeName(NkStringUtils::FromAnsi("\x81\x5C")));
}

struct NameCase {
  std::string name;
  bool valid;
};

TEST(PrjName, Rule) {
  const NameCase kCases[] = {
      {"P01", true},
      {"a_b-c.d{e}[f]", true},
      {std::string(64, 'a'), true},
      {std::string(65, 'a'), false},
      {"", false},
      {"a b", false},
      {"a/b", false},
      {"a\\b", false},
      {"a:b", false},
      {"\xE4\xB8\xAD", false},  // non-ASCII
      {".", false},
      {"..", false},
      {"...", false},
      {".nktmp-x", false},
      {".hidden", true},
      {"null", true},
  };
  for (const NameCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsValidPrjName(c.name.c_str()), c.valid);
    const std::u16string wide = NkStringUtils::FromUtf8(c.name);
    // The wide rule takes one unit less.
    EXPECT_EQ(IsValidPrjNameW(wide), c.valid && c.name.size() <= 63);
  }
  EXPECT_FALSE(IsValidPrjName(nullptr));
  EXPECT_TRUE(IsValidPrjNameW(std::u16string(63, u'a')));
  EXPECT_FALSE(IsValidPrjNameW(std::u16string(64, u'a')));
  EXPECT_FALSE(IsValidPrjNameW(u"\u4E2D"));
}

TEST(PrjLockName, OneNamePerCollection) {
  nkwstest::MakeDepot("Main");
  struct LockCase {
    const char* depot;
    const char* prj;
    const char* app;
    StoreKind kind;
    std::u16string name;
  };
  const LockCase kCases[] = {
      {"Main", "P1", "viewer", StoreKind::Data, u"norka_Main_P1_viewer_prjData"},
      {"MAIN", "P1", "viewer", StoreKind::Data, u"norka_Main_P1_viewer_prjData"},  // registered
      {"main", "P1", nullptr, StoreKind::Image, u"norka_Main_P1_prjImage"},
      {"Main", "NULL", nullptr, StoreKind::File, u"norka_Main_null_prjFile"},
      {"null", "P1", "a", StoreKind::Data, u"norka_null_null_a_prjData"},  // root ignores prj
      {"NuLL", "P2", "a", StoreKind::Data, u"norka_null_null_a_prjData"},
      {"Other", "P1", nullptr, StoreKind::Data, u"norka_Other_P1_prjData"},  // unknown: as given
  };
  for (const LockCase& c : kCases) {
    SCOPED_TRACE(std::string(c.depot) + "/" + c.prj);
    EXPECT_EQ(MakePrjLockName(c.depot, c.prj, c.app, c.kind), c.name);
  }
}

}  // namespace
}  // namespace nkworkspace
