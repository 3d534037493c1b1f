// The one rule for lock names over depot resources: spellings of one depot folder or data source
// meet in one lock, different resources never do.
#include <gtest/gtest.h>

#include <string>

#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestSupport.h"
#include "nkframe/CNamedEventLock.h"
#include "nkframe/LockNames.h"

namespace {

// Lock names are plain strings, so two spellings share a lock exactly when the name functions
// return equal text for them. The tables pair spellings with whether they should meet, and the
// tests compare the resulting names. The last test takes real locks under such names to show that
// equal names exclude each other.
struct Spelling {
  std::u16string depot;
  std::u16string folder;
};
struct MeetCase {
  const char* why;
  Spelling a, b;
  bool meet;
};

const MeetCase kDepotCases[] = {
    {"depot case", {u"Main", u"P01"}, {u"mAIN", u"P01"}, true},
    {"registered CJK depot", {u"仓库", u"P01"}, {u"仓库", u"P01"}, true},
    {"slash against backslash", {u"Main", u"a/b"}, {u"Main", u"a\\b"}, true},
    {"repeated separators", {u"Main", u"a//b"}, {u"Main", u"a\\\\b"}, true},
    {"trailing separator", {u"Main", u"a/b/"}, {u"Main", u"a/b"}, true},
    {"leading separator", {u"Main", u"/a/b"}, {u"Main", u"a/b"}, true},
    {"unknown depot kept as given", {u"Other", u"P01"}, {u"Other", u"P01"}, true},
    {"unknown depot in another case", {u"Other", u"P01"}, {u"OTHER", u"P01"}, false},
    {"folder case differs", {u"Main", u"P01"}, {u"Main", u"p01"}, false},
    {"another folder", {u"Main", u"a/b"}, {u"Main", u"a/c"}, false},
    {"a folder and its parent", {u"Main", u"a/b"}, {u"Main", u"a"}, false},
    {"another depot", {u"Main", u"P01"}, {u"仓库", u"P01"}, false},
};

class LockNames : public ::testing::Test {
 protected:
  // Runs once for the suite, as the tests only read the registry. Just these two depots are
  // registered, which is what makes "Other" an unknown depot in the table.
  static void SetUpTestSuite() {
    nktest::RegistryBuilder()
        .Depot("Main", nktest::Folder("main"))
        .Depot("仓库", nktest::Folder("cjk"))
        .Apply();
  }
};

TEST_F(LockNames, SpellingsOfOneResourceMeet) {
  for (const MeetCase& c : kDepotCases) {
    SCOPED_TRACE(c.why);
    const std::u16string a = nkframe::DepotLockName(u"nkTest_", c.a.depot, c.a.folder);
    const std::u16string b = nkframe::DepotLockName(u"nkTest_", c.b.depot, c.b.folder);
    EXPECT_EQ(a == b, c.meet) << nktest::U8(a.c_str()) << " / " << nktest::U8(b.c_str());
  }
  // The whole name, step by step: "main" becomes the registered spelling "Main", the outer
  // separators of the folder are dropped, and prefix, depot and folder are joined with '_' before
  // the folder.
  EXPECT_EQ(nkframe::DepotLockName(u"nkRPC_", u"main", u"//a\\b//"), u"nkRPC_Main_a\\b");
}

TEST_F(LockNames, DataSourceSpellings) {
  // Case is ignored in the whole source name, folders included, whereas the folder part of a depot
  // lock keeps its case.
  const struct {
    std::u16string a, b;
    bool meet;
  } kCases[] = {
      {u"City", u"city", true},   {u"CITY/", u"city", true}, {u"data/City", u"DATA\\city", true},
      {u"City", u"City2", false}, {u"城市", u"城市", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(nktest::U8(c.a.c_str()) + " / " + nktest::U8(c.b.c_str()));
    EXPECT_EQ(nkframe::CanonicalSourceName(c.a) == nkframe::CanonicalSourceName(c.b), c.meet);
  }
}

// Names that meet are one lock: a holder under one spelling keeps out a holder under another.
TEST_F(LockNames, MeetingNamesExclude) {
  CNamedEventLock first;
  ASSERT_TRUE(first.Acquire(nkframe::DepotLockName(u"nkTest_", u"Main", u"a/b/"), 0));
  CNamedEventLock second;
  // Both spellings give nkTest_Main_a\b. The refusal comes although the same thread holds the
  // first lock, so a second lock object does not share in the holding.
  EXPECT_FALSE(second.Acquire(nkframe::DepotLockName(u"nkTest_", u"MAIN", u"a\\b"), 0));
  CNamedEventLock other;
  EXPECT_TRUE(other.Acquire(nkframe::DepotLockName(u"nkTest_", u"Main", u"a/c"), 0));
}

}  // namespace
