// Attribute schema changes: every refusal of the checks (the database file's dump stays the same),
// a request that fails late and is rolled back, and the changes themselves as the sqlite3 shell
// shows them, seen at once through another pooled connection.
#include <gtest/gtest.h>

#include <thread>

#include "QueryTestKit.h"
#include "nkquery/Attributes.h"

namespace {
using querytest::Shell;

// Sends a request to the class change and takes the answer through Text, which also demands that
// the reported length be the text's length plus 1. Text gets the address of len, not its value, so
// it reads the length the call has written. Refusals go the same way, so their lengths are checked
// too.
std::string Alter(const std::string& source, const std::string& request) {
  uint32_t len = 0;
  return querytest::Text(nkquery::AlterAttrTable(source.c_str(), request.c_str(), &len), &len);
}
// Class 1 owns the table C_BUILDING. The members are raw JSON text pasted after a comma, so they
// must not be empty: "drop":[5] becomes {"Source":{"GeoClass":1},"drop":[5]}.
std::string OfBuilding(const std::string& members) {
  return R"({"Source":{"GeoClass":1},)" + members + "}";
}
// The text goes in unescaped, so it must hold no quote or backslash. The result is compared byte
// for byte, including member order and the lack of spaces.
std::string Error5(const std::string& text) {
  return R"({"Error":{"ErrorCode":5,"DisplayText":")" + text + R"("}})";
}
// Holds the type name of class 1, so it fits only requests on that class.
constexpr const char* kDone = R"({"Error":{"ErrorCode":0},"ClassTypeName":"建筑"})";
// Names at the limits: 32 characters pass as a field name and 33 do not, while 17 are too many for
// an alias or a group. These must stay above kRefusals, whose rows are built from them when the
// program starts, in order of definition.
const std::string k32(32, 'a'), k33(33, 'a'), k17(17, 'x');

// Owns its strings because many rows are joined at run time from k17, k32 and k33.
struct Refusal {
  std::string request, answer;
};
// Rows run from faults of the whole request to drop, modi and add. Lengths lose their fraction
// before the check: USAGE has length 16, so 16.9 counts as 16 and is not greater, and 0.5 counts
// as 0. Names are compared without case, so "height" meets HEIGHT and "Owner" is reserved. An item
// without a name is reported under its default one, FIELD21, since the table has 21 columns.
const Refusal kRefusals[] = {
    {"nope", Error5("无效的json")},
    {"{}", Error5("更新定义JSON中没有定义Source/GeoClass")},
    {R"({"Source":{"GeoClass":-1},"drop":["HEIGHT"]})",
     Error5("更新定义JSON中没有定义Source/GeoClass")},
    {R"({"Source":{"GeoClass":"1"},"drop":["HEIGHT"]})",
     Error5("更新定义JSON中没有定义Source/GeoClass")},
    {R"({"Source":{"GeoClass":77},"drop":["HEIGHT"]})", Error5("无效的GeoClassId: 77")},
    {R"({"Source":{"GeoClass":1}})", Error5("没有定义更新内容")},
    {OfBuilding(R"("drop":[],"modi":[],"add":[])"), Error5("没有定义更新内容")},
    // drop
    {OfBuilding(R"("drop":"HEIGHT")"), Error5("drop必须为字段名数组")},
    {OfBuilding(R"("drop":[5])"), Error5("drop必须为字段名数组")},
    {OfBuilding(R"("drop":["NOPE"])"), Error5("要删除的字段[NOPE]不存在")},
    {OfBuilding(R"("drop":["OBJID"])"), Error5("要删除的字段[OBJID]为系统字段，不允许删除")},
    {OfBuilding(R"("drop":["NAME"])"), Error5("要删除的字段[NAME]为系统字段，不允许删除")},
    // modi
    {OfBuilding(R"("modi":{})"), Error5("modi必须为对象数组")},
    {OfBuilding(R"("modi":[5])"), Error5("modi必须为对象数组")},
    {OfBuilding(R"("modi":[{}])"), Error5("modi时未定义字段名")},
    {OfBuilding(R"("modi":[{"Field":null}])"), Error5("modi时未定义字段名")},
    {OfBuilding(R"("modi":[{"Field":"NOPE"}])"), Error5("要修改的字段[NOPE]不存在")},
    {OfBuilding(R"("modi":[{"Field":"HEIGHT","Alias":""}])"),
     Error5("要修改的字段[HEIGHT]的别名长度无效")},
    {OfBuilding(R"("modi":[{"Field":"HEIGHT","Alias":")" + k17 + R"("}])"),
     Error5("要修改的字段[HEIGHT]的别名长度无效")},
    {OfBuilding(R"("modi":[{"Field":"HEIGHT","Group":")" + k17 + R"("}])"),
     Error5("要修改的字段[HEIGHT]的分组名长度无效")},
    {OfBuilding(R"("modi":[{"Field":"HEIGHT","ReadOnly":1}])"),
     Error5("要修改的字段[HEIGHT]的只读属性定义无效")},
    {OfBuilding(R"("modi":[{"Field":"HEIGHT","NullEnable":"no"}])"),
     Error5("要修改的字段[HEIGHT]的可空属性定义无效")},
    {OfBuilding(R"("modi":[{"Field":"USAGE","Len":16.9}])"),
     Error5("要修改的字段[USAGE]的字段长必须大于16")},
    // add
    {OfBuilding(R"("add":{})"), Error5("add必须为对象数组")},
    {OfBuilding(R"("add":[5])"), Error5("add必须为对象数组")},
    {OfBuilding(R"("add":[{"Field":")" + k33 + R"(","Alias":"a","FieldType":2}])"),
     Error5("要添加的字段[" + k33 + "]过长，字段名必须小于32字符")},
    {OfBuilding(R"("add":[{"Field":")" + k32 + R"(","FieldType":2}])"),  // the length passes
     Error5("要添加的字段[" + k32 + "]的别名长度无效")},
    {OfBuilding(R"("add":[{"Field":"1abc","Alias":"a","FieldType":2}])"),
     Error5("要添加的字段[1abc]字段名非法，必须以字母开头")},
    {OfBuilding(R"("add":[{"Field":"","Alias":"a","FieldType":2}])"),
     Error5("要添加的字段[]字段名非法，必须以字母开头")},
    {OfBuilding(R"("add":[{"Field":"Field_1","Alias":"a","FieldType":2}])"),
     Error5("要添加的字段[Field_1]字段名非法，必须是字母或数字")},
    {OfBuilding(R"("add":[{"Field":"高度","Alias":"a","FieldType":2}])"),
     Error5("要添加的字段[高度]字段名非法，必须以字母开头")},
    {OfBuilding(R"("add":[{"Field":"Owner","Alias":"a","FieldType":2}])"),
     Error5("要添加的字段[Owner]字段名为保留字，不允许使用")},
    {OfBuilding(R"("add":[{"Field":"AS","Alias":"a","FieldType":2}])"),
     Error5("要添加的字段[AS]字段名为保留字，不允许使用")},
    {OfBuilding(R"("add":[{"Field":"Update","Alias":"a","FieldType":2}])"),
     Error5("要添加的字段[Update]字段名为保留字，不允许使用")},
    {OfBuilding(R"("add":[{"Field":"height","Alias":"a","FieldType":2}])"),
     Error5("要添加的字段[height]已经存在")},
    {OfBuilding(R"("add":[{"Field":"NEWF","FieldType":2}])"),
     Error5("要添加的字段[NEWF]的别名长度无效")},
    {OfBuilding(R"("add":[{"Field":"NEWF","Alias":")" + k17 + R"(","FieldType":2}])"),
     Error5("要添加的字段[NEWF]的别名长度无效")},
    {OfBuilding(R"("add":[{"Field":"NEWF","Alias":"a","Group":")" + k17 + R"(","FieldType":2}])"),
     Error5("要添加的字段[NEWF]的分组名长度无效")},
    {OfBuilding(R"("add":[{"Field":"NEWF","Alias":"a","NullEnable":0,"FieldType":2}])"),
     Error5("要添加的字段[NEWF]的可空属性定义无效")},
    {OfBuilding(R"("add":[{"Field":"NEWF","Alias":"a"}])"),
     Error5("要添加的字段[NEWF]的字段类型无效")},
    {OfBuilding(R"("add":[{"Field":"NEWF","Alias":"a","FieldType":1}])"),
     Error5("要添加的字段[NEWF]的字段类型无效")},
    {OfBuilding(R"("add":[{"Field":"NEWF","Alias":"a","FieldType":8}])"),
     Error5("要添加的字段[NEWF]的字段类型无效")},
    {OfBuilding(R"("add":[{"Field":"NEWF","Alias":"a","FieldType":4}])"),
     Error5("要添加的字段[NEWF]的字段长无效")},
    {OfBuilding(R"("add":[{"Field":"NEWF","Alias":"a","FieldType":4,"Len":0.5}])"),
     Error5("要添加的字段[NEWF]的字段长无效")},
    {OfBuilding(R"("add":[{"Alias":"a","FieldType":9}])"),
     Error5("要添加的字段[FIELD21]的字段类型无效")},
    // the checks run drop, modi, add: the first failure is answered
    {OfBuilding(R"("add":[5],"modi":[5],"drop":["NOPE"])"), Error5("要删除的字段[NOPE]不存在")},
};

// All rows share one database. That works because a refusal must leave it as it was, so every row
// starts from the same state.
TEST(AlterAttrTable, RefusalsChangeNothing) {
  const std::string source = querytest::AttributeClassesSource();
  const auto file = querytest::FileOf(source);
  // The dump is the whole database as SQL, so a changed registry row shows in it as well as a
  // changed column.
  const std::string before = Shell(file, ".dump");
  for (const auto& c : kRefusals) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(Alter(source, c.request), c.answer);
    // Compared after each row, so a change is reported under the request that made it.
    EXPECT_EQ(Shell(file, ".dump"), before);
  }
}

// Two additions of one name pass the checks (they look only at the table), so the second
// column change fails: the drop and the first addition are rolled back with it.
TEST(AlterAttrTable, ALateFailureRollsEverythingBack) {
  const std::string source = querytest::AttributeClassesSource();
  const auto file = querytest::FileOf(source);
  const std::string before = Shell(file, ".dump");
  // The drop and the changes to USAGE are valid by themselves, Len 20 being above the present 16.
  // Only "dup" fails, because SQLite compares column names without case and DUP has just been
  // added.
  const std::string answer = Alter(
      source, OfBuilding(R"("drop":["ADDRESS"],"modi":[{"Field":"USAGE","Alias":"功能","Len":20}],)"
                         R"("add":[{"Field":"DUP","Alias":"a","FieldType":2},)"
                         R"({"Field":"dup","Alias":"b","FieldType":3}])"));
  // The name is spelled as in the second addition, which shows that the first one had gone
  // through.
  EXPECT_EQ(answer, R"({"Error":{"ErrorCode":5,"DisplayText":"字段名无效：dup"}})");
  // The new alias and length of USAGE must be gone too, not just the column changes.
  EXPECT_EQ(Shell(file, ".dump"), before);
}

// SQLite refuses to drop an indexed column: the column change fails with its own error after the
// registry row of the first drop was already deleted.
TEST(AlterAttrTable, ARefusedColumnDropRollsBackTheEarlierOnes) {
  const std::string source = querytest::AttributeClassesSource();
  const auto file = querytest::FileOf(source);
  // The index has to exist before the dump is taken, or the comparison at the end would see it as
  // a difference.
  Shell(file, "CREATE INDEX C_BUILDING_USAGE ON C_BUILDING (USAGE)");
  const std::string before = Shell(file, ".dump");
  // The order matters: ADDRESS has no index and is dropped first, so there is something to roll
  // back when USAGE is refused.
  const std::string answer = Alter(source, OfBuilding(R"("drop":["ADDRESS","USAGE"])"));
  // Code 13 instead of 5 tells a failure in the database from a refusal by the checks. The rest is
  // SQLite's own wording.
  EXPECT_EQ(
      answer,
      R"({"Error":{"ErrorCode":13,"DisplayText":"数据库操作失败：error in index C_BUILDING_USAGE )"
      R"(after drop column: no such column: USAGE"}})");
  EXPECT_EQ(Shell(file, ".dump"), before);
}

// Lists the registered fields of class 1 in row order, so added ones come last. quote() tells a
// NULL group from an empty text, and GROUP needs its quotes because it is an SQL keyword.
std::string Registry(const std::string& source) {
  return Shell(
      querytest::FileOf(source),
      "SELECT FIELDNAME, ALIASNAME, TYPE, SIZE, ENABLEEDIT, ENABLENULL, quote(\\\"GROUP\\\") "
      "FROM GeoColumRegistry WHERE GEOCLASS = 1 ORDER BY rowid");
}
// Column numbers start at 0, so this skips the first 15 columns and shows the attribute columns
// after them. With the six original fields that makes the 21 columns the default name counts from.
std::string Columns(const std::string& source) {
  return Shell(
      querytest::FileOf(source),
      "SELECT name || ':' || type || ':' || \\\"notnull\\\" FROM pragma_table_info('C_BUILDING') "
      "WHERE cid > 14");
}

// HEIGHT is dropped and "height" added in the same request, which works only because the drop
// counts before the addition is checked and made.
TEST(AlterAttrTable, DropModifyAndAddInOneRequest) {
  const std::string source = querytest::AttributeClassesSource();
  EXPECT_EQ(
      Alter(source,
            OfBuilding(R"("drop":["HEIGHT","PHOTO"],)"
                       R"("modi":[{"Field":"USAGE","Alias":"功能","Group":"",)"
                       R"("ReadOnly":true,"NullEnable":false,"Len":32},)"
                       R"({"Field":"FLOORS","Len":10},)"
                       R"({"Field":"BUILT","Group":"时间"}],)"
                       R"("add":[{"Field":"height","Alias":"高","Group":"基本信息","FieldType":3},)"
                       R"({"Alias":"默认","NullEnable":false,"FieldType":4,"Len":8},)"
                       R"({"Field":")" +
                       k32 +
                       R"(","Alias":"长名","FieldType":5},)"
                       R"({"Field":"ORDER","Alias":"次序","FieldType":2}])")),
      kDone);
  // ReadOnly true is stored as ENABLEEDIT 0, and an empty group as NULL. Members a change leaves
  // out keep their values, as the alias of BUILT does; an addition without them is editable and
  // nullable.
  EXPECT_EQ(Registry(source),
            "FLOORS|层数|2|0|1|1|'基本信息'\n"  // a length for an integer field changes nothing
            "USAGE|功能|4|32|0|0|NULL\n"
            "ADDRESS|地址|4|64|1|1|'其他'\n"
            "BUILT|建成时间|5|0|1|1|'时间'\n"
            "height|高|3|0|1|1|'基本信息'\n"
            "FIELD21|默认|4|8|1|0|NULL\n"  // the 21 columns the table had when checked
                + k32 +
                "|长名|5|0|1|1|NULL\n"
                "ORDER|次序|2|0|1|1|NULL\n");
  // Every added column is nullable; the not-null rule lives in the registry.
  EXPECT_EQ(Columns(source),
            "FLOORS:INTEGER:0\nUSAGE:TEXT:0\nADDRESS:TEXT:0\nBUILT:INTEGER:0\nheight:REAL:0\n"
            "FIELD21:TEXT:0\n" +
                k32 + ":INTEGER:0\nORDER:INTEGER:0\n");
  // The length is also kept in NK_COLUMNS and must follow the registry's SIZE.
  EXPECT_EQ(
      Shell(querytest::FileOf(source),
            "SELECT SIZE FROM NK_COLUMNS WHERE TABLENAME = 'C_BUILDING' AND FIELDNAME = 'USAGE'"),
      "32\n");

  // A field named by an SQL keyword can be written and read.
  uint32_t len = 0;
  // An update answers in the same form as a schema change, so kDone fits here too.
  EXPECT_EQ(
      querytest::Text(nkquery::UpdateAttr(
          source.c_str(), R"({"Source":{"GeoClass":1,"ObjId":1},"Attrs":{"ORDER":3}})", &len)),
      kDone);
  const std::string read = querytest::Text(nkquery::QueryAttr(source.c_str(), 1, 1, true, &len));
  EXPECT_NE(read.find(R"({"Field":"ORDER","Value":3,)"), std::string::npos) << read;
}

TEST(AlterAttrTable, DefaultNamesAndAChangeShownThroughAnotherConnection) {
  const std::string source = querytest::AttributeClassesSource();
  // Each call reads on a new thread, because connections are kept per thread and the test's own
  // could show its own changes. The join comes before the return, so the answer is complete.
  const auto fieldsElsewhere = [&] {
    std::string answer;
    std::thread([&] {
      uint32_t len = 0;
      answer = querytest::Text(nkquery::AttrFields(source.c_str(), 1, &len), &len);
    }).join();
    return answer;
  };
  const std::string before = fieldsElsewhere();
  // Makes sure that finding FIELD21 later proves the addition.
  EXPECT_EQ(before.find("FIELD21"), std::string::npos);
  // Two items without a name both take FIELD21: the second addition fails and nothing changes.
  const std::string twice = Alter(source, OfBuilding(R"("add":[{"Alias":"a","FieldType":2},)"
                                                     R"({"Alias":"b","FieldType":2}])"));
  // Compares only the start of the answer: the code matters here, not the message.
  EXPECT_EQ(twice.rfind(R"({"Error":{"ErrorCode":5,)", 0), 0u) << twice;
  EXPECT_EQ(fieldsElsewhere(), before);
  // The failed request left 21 columns, so the default name is FIELD21 again.
  EXPECT_EQ(Alter(source, OfBuilding(R"("add":[{"Alias":"新","FieldType":2}])")), kDone);
  const std::string after = fieldsElsewhere();
  EXPECT_NE(
      after.find(
          R"({"field":"FIELD21","alias":"新","group":"","type":2,"readOnly":false,"nullEnable":true})"),
      std::string::npos)
      << after;
  // With one column less, FIELD21 is taken: the next free number is used.
  EXPECT_EQ(Alter(source, OfBuilding(R"("drop":["HEIGHT"])")), kDone);
  // 21 columns plus FIELD21 minus HEIGHT is 21 again, so the count alone would give the name
  // already in use.
  EXPECT_EQ(Alter(source, OfBuilding(R"("add":[{"Alias":"再","FieldType":2}])")), kDone);
  EXPECT_NE(Registry(source).find("FIELD22|再|"), std::string::npos) << Registry(source);
}
}  // namespace
