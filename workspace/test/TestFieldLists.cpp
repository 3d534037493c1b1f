// Attribute field lists of several model databases, merged by alias from each one's field
// registry; connection names of request names; the errors of bad requests and databases.
#include <gtest/gtest.h>

#include "ContentTestKit.h"
#include "WorkspaceTestKit.h"
#include "content/ContentCalls.h"
#include "content/ModelDatabase.h"
#include "nkcore/testkit/ModelDbBuilder.h"
#include "nkworkspace/ProjectContent.h"

namespace nkworkspace {
namespace {
namespace fs = std::filesystem;
using nkwstest::Jq;
using nkwstest::TakeText;

// Writes a model database of one class, "BUILDING", whose registry rows come from fields. The
// folder is made first, as the depots here have no files of their own yet.
void Database(const fs::path& file, std::vector<nktest::FieldSpec> fields) {
  fs::create_directories(file.parent_path());
  nktest::ModelDbBuilder(file).Class(1, "BUILDING", "Buildings", std::nullopt, fields).Write();
}

// SetUp writes two databases that overlap in one alias, and Fields sends a request text through
// AttrGetFields, so a test compares plain JSON text.
class FieldLists : public ::testing::Test {
 protected:
  void SetUp() override {
    depot = nkwstest::MakeDepot("Main");
    // HEIGHT has both flags false and an empty group: its answer reads readOnly true, as the
    // inverse of the stored edit flag, nullEnable false, and has no "group" member at all.
    Database(depot / "a.nkd", {{"F_NAME", "Name", "基本", 4, 32, true, true},
                               {"HEIGHT", "Height", "", 3, 8, false, false}});
    // NAME2 differs from F_NAME in group, type, length and the edit flag, while its alias differs
    // only in case. The merged entry therefore shows which database gave the values.
    Database(depot / "b.nkd", {{"NAME2", "NAME", "other", 2, 4, false, true},
                               {"F_OWNER", "Owner", "g", 4, 16, true, true}});
  }
  std::string Fields(const std::string& request) {
    return TakeText(AttrGetFields(request.c_str()));
  }
  fs::path depot;
};

TEST_F(FieldLists, MergedByAliasIgnoringCase) {
  // a.nkd is asked for twice and b.nkd with a backslash, so the request covers both the dropping
  // of duplicates and the change of separators.
  const std::string answer = Fields(R"({"datasources":["Main/a.nkd","Main\\b.nkd","Main/a.nkd"]})");
  EXPECT_EQ(Jq(".Error.ErrorCode", answer), "0");
  // The first database read gives the values; every database is listed once, with '/'.
  EXPECT_EQ(Jq(R"([.fields[] | select(.alias == "Name")])", answer),
            R"([{"alias":"Name","group":"基本","readOnly":false,"nullEnable":true,"type":4,)"
            R"("len":32,"datasources":["Main/a.nkd","Main/b.nkd"]}])")
      << answer;
  EXPECT_EQ(Jq(R"([.fields[] | select(.alias == "Height")])", answer),
            R"([{"alias":"Height","readOnly":true,"nullEnable":false,"type":3,"len":8,)"
            R"("datasources":["Main/a.nkd"]}])");
  EXPECT_EQ(Jq(R"([.fields[] | select(.alias == "Owner") | .datasources])", answer),
            R"([["Main/b.nkd"]])");
  // The answer agrees with the registries as the sqlite3 shell reads them.
  const std::string aliases = nkwstest::Run(
      "for f in a b; do sqlite3 '" + depot.string() +
      "'/$f.nkd 'select ALIASNAME from GeoColumRegistry order by rowid'; done | sort -fu | wc -l");
  // sort -fu folds case, so Name, Height, NAME and Owner count as three aliases, the number of
  // merged fields.
  EXPECT_EQ(Jq(".fields | length", answer), aliases);
}

TEST_F(FieldLists, BadRequestsAndDatabases) {
  nkwstest::WriteText(depot / "broken.nkd", "no database");
  Database(depot / "noalias.nkd", {{"X", "X", "", 4, 8, true, true}});
  // The table is copied without ALIASNAME and renamed back, which leaves a readable database whose
  // registry lacks the one column that the merge goes by.
  nkwstest::Run("sqlite3 '" + (depot / "noalias.nkd").string() +
                "' 'drop index if exists GeoColumRegistryAlias; create table t as select GEOCLASS, "
                "FIELDNAME, TYPE, SIZE, ENABLEEDIT, ENABLENULL, \"GROUP\" from GeoColumRegistry; "
                "drop table GeoColumRegistry; alter table t rename to GeoColumRegistry'");
  struct Case {
    const char* request;  // NULL: a NULL request
    const char* answer;   // the whole answer, or only its code
  };
  // Entries that are empty or no text are passed over, and a list with nothing left gets its own
  // message. A path that climbs or is absolute fails the whole request with 2, even after a good
  // first entry.
  const Case kCases[] = {
      {nullptr, R"({"Error":{"ErrorCode":5,"DisplayText":"指定数据源参数错误"}})"},
      {"not json", R"({"Error":{"ErrorCode":5,"DisplayText":"指定数据源参数错误"}})"},
      {R"({"datasources":"Main/a.nkd"})",
       R"({"Error":{"ErrorCode":5,"DisplayText":"指定数据源参数错误"}})"},
      {R"({"datasources":["", 3, null]})",
       R"({"Error":{"ErrorCode":5,"DisplayText":"未获取有效的数据源"}})"},
      {R"({"datasources":["Main/noalias.nkd"]})",
       R"({"Error":{"ErrorCode":13,"DisplayText":"查询数据源Main/noalias.nkd的字段集合出错！"}})"},
      {R"({"datasources":["Main/a.nkd","Main/../x/a.nkd"]})", "2"},
      {R"({"datasources":["/etc/passwd"]})", "2"},
      {R"({"datasources":["Main/broken.nkd"]})", "13"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.request ? c.request : "NULL");
    const std::string answer = TakeText(AttrGetFields(c.request));
    // A code has one or two digits and a whole answer is far longer, so the length tells which
    // comparison the case wants.
    if (std::string(c.answer).size() <= 2)
      EXPECT_EQ(Jq(".Error.ErrorCode", answer), c.answer) << answer;
    else
      EXPECT_EQ(answer, c.answer);
  }
}

TEST(ConnectionNames, Rule) {
  // Slashes become backslashes, separators at the end go, and everything up to a ".nkx" component
  // is cut: "pkg.nkx/sub/layer.nkd" gives "sub\layer.nkd".
  const std::pair<std::u16string, std::u16string> kCases[] = {
      {u"Main/p/a.nkd", u"Main\\p\\a.nkd"},
      {u"Main\\p\\a.nkd\\\\", u"Main\\p\\a.nkd"},
      {u"D:\\pkg.nkx\\layer.nkd", u"layer.nkd"},  // a layer of a package: its own file name
      {u"pkg.nkx/sub/layer.nkd", u"sub\\layer.nkd"},
      {u".nkx\\layer.nkd", u".nkx\\layer.nkd"},  // only after the first character
      {u"", u""},
  };
  for (const auto& [name, expect] : kCases) EXPECT_EQ(ConnectionNameOf(name), expect);
}

}  // namespace
}  // namespace nkworkspace
