// Integer values of ini files.
#include "nkfcu/NkStringUtils.h"
#include "nkos/NkOsIni.h"
#include "os_test_support.h"

namespace {
using nkos_test::TempDir;
using nkos_test::WriteText;

// The default is signed but the result is unsigned, so a default of -1 is expected back as
// 0xFFFFFFFF.
struct IniCase {
  const char* what;
  std::string text;
  std::u16string section, key;
  int32_t defaultValue;
  uint32_t expect;
};

// The default applies only when the key is not found. A key that is found but has no usable number
// gives 0: "UV=abc" with default 5 yields 0, while a section without the key yields the default.
// Only the first section of a name is searched: in "first section counts" the first [A] has no UV,
// so the UV=2 in the second [A] is ignored and 5 comes back.
const IniCase kIniCases[] = {
    {"plain", "[DRACO]\nSPEED=10\n", u"DRACO", u"SPEED", 7, 10},
    {"names ignore case", "[draco]\nspeed=3\n", u"DRACO", u"Speed", 7, 3},
    {"blanks trimmed", "[ VAZU ]\n  Speed \t=\t 4 \n", u"VAZU", u"Speed", 10, 4},
    {"section only", "[VAZU]\n", u"VAZU", u"Speed", 10, 10},
    {"missing section", "[OTHER]\nSpeed=1\n", u"VAZU", u"Speed", 10, 10},
    {"key before any section", "Speed=1\n[VAZU]\n", u"VAZU", u"Speed", 10, 10},
    {"letters give 0", "[A]\nUV=abc\n", u"A", u"UV", 5, 0},
    {"empty value gives 0", "[A]\nUV=\n", u"A", u"UV", 5, 0},
    {"negative gives 0", "[A]\nUV=-5\n", u"A", u"UV", 5, 0},
    {"plus sign", "[A]\nUV=+6\n", u"A", u"UV", 5, 6},
    {"trailing text ignored", "[A]\nUV=15 ; bits\n", u"A", u"UV", 5, 15},
    {"quotes removed", "[A]\nUV=\"12\"\n", u"A", u"UV", 5, 12},
    {"capped", "[A]\nUV=99999999999999999999\n", u"A", u"UV", 5, 2147483647},
    {"largest", "[A]\nUV=2147483647\n", u"A", u"UV", 5, 2147483647},
    {"CRLF and BOM", "\xEF\xBB\xBF[A]\r\nUV=8\r\n", u"A", u"UV", 5, 8},
    {"first key counts", "[A]\nUV=1\nUV=2\n", u"A", u"UV", 5, 1},
    {"first section counts", "[A]\nX=1\n[B]\n[A]\nUV=2\n", u"A", u"UV", 5, 5},
    {"comment line", "[A]\n;UV=3\n", u"A", u"UV", 5, 5},
    {"line without =", "[A]\nUV\nUV=4\n", u"A", u"UV", 5, 4},
    {"negative default as u32", "[A]\n", u"A", u"UV", -1, 0xFFFFFFFFu},
};

TEST(OsIni, Table) {
  TempDir t;
  const std::string path = t / "norka.ini";
  for (const auto& c : kIniCases) {
    SCOPED_TRACE(c.what);
    // Every case rewrites the same path, so a value remembered from an earlier read of that file
    // would make a later case fail.
    WriteText(path, c.text);
    const std::u16string wpath = NkStringUtils::FromUtf8(path);
    EXPECT_EQ(nkos::GetPrivateProfileIntW(c.section.c_str(), c.key.c_str(), c.defaultValue,
                                          wpath.c_str()),
              c.expect);
  }
}

// None of these calls can reach a key, whether the file is missing, an argument is null or the
// path is a folder, and each must fall back to the default. The folder case uses 3 instead of 10,
// so its result cannot be confused with the earlier ones.
TEST(OsIni, MissingFileAndNullArguments) {
  TempDir t;
  const std::u16string missing = NkStringUtils::FromUtf8(t / "none.ini");
  EXPECT_EQ(nkos::GetPrivateProfileIntW(u"A", u"B", 10, missing.c_str()), 10u);
  EXPECT_EQ(nkos::GetPrivateProfileIntW(nullptr, u"B", 10, missing.c_str()), 10u);
  EXPECT_EQ(nkos::GetPrivateProfileIntW(u"A", u"B", 10, nullptr), 10u);
  const std::u16string folder = NkStringUtils::FromUtf8(t.path());
  EXPECT_EQ(nkos::GetPrivateProfileIntW(u"A", u"B", 3, folder.c_str()), 3u);
}
}  // namespace
