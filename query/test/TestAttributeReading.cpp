// The attribute JSON of one object, by id and by object key: member order, groups in both
// modes, owners (a chain that loops ends), the key's split and its byte counts per code page.
#include <gtest/gtest.h>

#include <cstring>

#include "QueryTestKit.h"
#include "nkcore/testkit/TestSupport.h"
#include "nkfcu/NkStringUtils.h"
#include "nkfcu/testkit/Scoped.h"
#include "nkquery/Attributes.h"

namespace {
using querytest::Text;

class AttributeReading : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_values = new std::string(querytest::ValuesSource());
    s_classes = new std::string(querytest::AttributeClassesSource());
  }
  static std::string ById(const std::string& source, int32_t classId, int32_t objId,
                          bool fieldList = true) {
    uint32_t len = 0;
    return Text(nkquery::QueryAttr(source.c_str(), classId, objId, fieldList, &len), &len);
  }
  static std::string ByKey(const std::string& source, const std::string& ansiKey,
                           bool fieldList = true) {
    uint32_t len = 0;
    return Text(nkquery::QueryAttr2(source.c_str(), ansiKey.c_str(), fieldList, &len), &len);
  }
  static inline std::string* s_values = nullptr;
  static inline std::string* s_classes = nullptr;
};

TEST_F(AttributeReading, FieldListModeGroupsFieldsInOrderOfFirstAppearance) {
  // I's group "base" joins "Base", named after the first met; S, RO, Q, NN, X have no group.
  EXPECT_EQ(
      ById(*s_values, 10, 1),
      R"({"Source":{"GeoClass":10,"TypeName":"取值","ObjId":1},"Error":{"ErrorCode":0},"Attrs":[)"
      R"({"GroupName":"Base","Fields":[)"
      R"({"Field":"R","Value":12.3457,"NullEnable":true,"ReadOnly":false,"FieldType":3,"Alias":"实数"},)"
      R"({"Field":"I","Value":7,"NullEnable":true,"ReadOnly":false,"FieldType":2,"Alias":"整数"},)"
      R"({"Field":"D","Value":"2000-01-01 00:00:00","NullEnable":true,"ReadOnly":false,"FieldType":5,"Alias":"时间"}]},)"
      R"({"GroupName":"","Fields":[)"
      R"({"Field":"S","Value":"DNΦ200","NullEnable":true,"Len":8,"ReadOnly":false,"FieldType":4,"Alias":"文字"},)"
      R"({"Field":"RO","Value":1,"NullEnable":false,"ReadOnly":true,"FieldType":2,"Alias":"只读"},)"
      R"({"Field":"Q","Value":null,"NullEnable":true,"ReadOnly":false,"FieldType":7,"Alias":"七"},)"
      R"({"Field":"NN","Value":null,"NullEnable":false,"ReadOnly":false,"FieldType":2,"Alias":"非空"},)"
      R"({"Field":"X","Value":null,"NullEnable":true,"ReadOnly":false,"FieldType":2,"Alias":"缺列"},)"
      R"({"Field":"OBJID","Value":1,"NullEnable":false,"ReadOnly":false,"FieldType":1,"Alias":"编号"}]},)"
      R"({"GroupName":"其他","Fields":[)"
      R"({"Field":"P","Value":"file/10_1_P","NullEnable":true,"ReadOnly":false,"FieldType":6,"Alias":"附件"}]}]})");
}

TEST_F(AttributeReading, DictionaryModeKeysItemsByAlias) {
  EXPECT_EQ(
      ById(*s_classes, 3, 1, false),
      R"({"Source":{"GeoClass":3,"TypeName":"道路","ObjId":1},"Error":{"ErrorCode":0},"Attrs":[)"
      R"({"GroupName":"","Dictionary":{)"
      R"("宽度":{"Field":"WIDTH","Value":12.5,"NullEnable":true,"ReadOnly":false,"FieldType":3},)"
      R"("车道数":{"Field":"LANES","Value":4,"NullEnable":true,"ReadOnly":false,"FieldType":2}}}]})");
}

// A second field with the alias of another: field-list mode keeps both items, dictionary mode
// keeps one key, the later field's item at the first one's place.
TEST_F(AttributeReading, TwoFieldsOfOneAlias) {
  const std::string source = querytest::AttributeClassesSource();
  uint32_t len = 0;
  ASSERT_EQ(Text(nkquery::AlterAttrTable(
                source.c_str(),
                R"({"Source":{"GeoClass":3},"add":[{"Field":"W2","Alias":"宽度","FieldType":2}]})",
                &len)),
            R"({"Error":{"ErrorCode":0},"ClassTypeName":"道路"})");
  const std::string list = ById(source, 3, 1, true);
  EXPECT_NE(list.find(R"("Alias":"宽度"},{"Field":"LANES")"), std::string::npos) << list;
  EXPECT_NE(
      list.find(
          R"({"Field":"W2","Value":null,"NullEnable":true,"ReadOnly":false,"FieldType":2,"Alias":"宽度"})"),
      std::string::npos)
      << list;
  EXPECT_EQ(
      ById(source, 3, 1, false),
      R"({"Source":{"GeoClass":3,"TypeName":"道路","ObjId":1},"Error":{"ErrorCode":0},"Attrs":[)"
      R"({"GroupName":"","Dictionary":{)"
      R"("宽度":{"Field":"W2","Value":null,"NullEnable":true,"ReadOnly":false,"FieldType":2},)"
      R"("车道数":{"Field":"LANES","Value":4,"NullEnable":true,"ReadOnly":false,"FieldType":2}}}]})");
}

struct Case {
  const char* name;
  int32_t classId, objId;
  const char* answer;
};
const Case kOwners[] = {
    {"a field-less class shows its owner's attributes", 4, 1,
     R"({"Source":{"GeoClass":3,"TypeName":"道路","ObjId":1,"IsOwnerAttr":true},"Error":{"ErrorCode":0},)"
     R"("Attrs":[{"GroupName":"","Fields":[)"
     R"({"Field":"WIDTH","Value":12.5,"NullEnable":true,"ReadOnly":false,"FieldType":3,"Alias":"宽度"},)"
     R"({"Field":"LANES","Value":4,"NullEnable":true,"ReadOnly":false,"FieldType":2,"Alias":"车道数"}]}]})"},
    {"the owner object is missing", 4, 3,
     R"({"Error":{"ErrorCode":2,"DisplayText":"指定类没有定义属性,且其Owner不存在"}})"},
    {"no such object", 1, 99, R"({"Error":{"ErrorCode":2,"DisplayText":"指定对象不存在"}})"},
};
const Case kValueOwners[] = {
    {"an owner chain that loops ends", 20, 1,
     R"({"Error":{"ErrorCode":2,"DisplayText":"指定类没有定义属性,且其Owner不存在"}})"},
    {"the owner's class type does not open", 22, 1,
     R"({"Error":{"ErrorCode":5,"DisplayText":"指定类没有定义属性,且其Owner的GeoClassType无效"}})"},
    {"neither fields nor owner", 23, 1,
     R"({"Source":{"GeoClass":23,"TypeName":"平","ObjId":1},"Error":{"ErrorCode":0}})"},
};

TEST_F(AttributeReading, OwnersAndMissingObjects) {
  for (const auto& c : kOwners) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ById(*s_classes, c.classId, c.objId), c.answer);
  }
  for (const auto& c : kValueOwners) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ById(*s_values, c.classId, c.objId), c.answer);
  }
}

TEST_F(AttributeReading, ErrorsOfTheDataSourceAndTheClass) {
  EXPECT_EQ(ById("no-such-source", 1, 1).rfind(R"({"Error":{"ErrorCode":2,)", 0), 0u);
  const std::string noClass = ById(*s_classes, 77, 1);
  EXPECT_EQ(noClass.rfind(R"({"Error":{"ErrorCode":2,"DisplayText":")", 0), 0u) << noClass;
}

// Keys in UTF-16, narrowed to the selected page before the call.
struct KeyCase {
  const char16_t* key;
  const char* source;  // "values", "classes" or a source that does not exist
  const char* startsWith;
};
const KeyCase kKeys[] = {
    {u"VALUES_V1", "values", R"({"Source":{"GeoClass":10,"TypeName":"取值","ObjId":1},)"},
    {u"VALUES_中文名", "values", R"({"Source":{"GeoClass":10,"TypeName":"取值","ObjId":3},)"},
    // split at the first "_": class ROADMODEL, object R0001_0, shown through its owner
    {u"ROADMODEL_R0001_0", "classes",
     R"({"Source":{"GeoClass":3,"TypeName":"道路","ObjId":1,"IsOwnerAttr":true},)"},
    {u"NOSUCH_V1", "values",
     R"({"Error":{"ErrorCode":6,"DisplayText":"指定的GeoClassType不存在"}})"},
    {u"VALUES_NOPE", "values", R"({"Error":{"ErrorCode":2,"DisplayText":"指定对象不存在"}})"},
    // refused before any data source is touched
    {u"VALUESV1", "none", R"({"Error":{"ErrorCode":6,"DisplayText":"参数无效"}})"},
    {u"_V1", "none", R"({"Error":{"ErrorCode":6,"DisplayText":"参数无效"}})"},
    {u"VALUES_", "none", R"({"Error":{"ErrorCode":6,"DisplayText":"参数无效"}})"},
    {u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA_V1", "none",
     R"({"Error":{"ErrorCode":6,"DisplayText":"参数无效"}})"},
    {u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA_V1", "none", R"({"Error":{"ErrorCode":2,)"},
};

TEST_F(AttributeReading, ObjectKeys) {
  for (const auto& c : kKeys) {
    const std::string ansi = NkStringUtils::ToAnsi(c.key);
    SCOPED_TRACE(NkStringUtils::ToUtf8(c.key));
    const std::string source = std::string(c.source) == "values"    ? *s_values
                               : std::string(c.source) == "classes" ? *s_classes
                                                                    : std::string("none");
    const std::string answer = ByKey(source, ansi);
    EXPECT_EQ(answer.substr(0, std::strlen(c.startsWith)), c.startsWith) << answer;
  }
}

// 16 Chinese characters are 32 bytes in GBK (a part that fits) and 48 in UTF-8 (too long); the
// split is made on the UTF-16 text, so a trail byte 0x5F of a GBK character is no separator.
TEST_F(AttributeReading, KeyPartsAreCountedInBytesOfTheAnsiPage) {
  const std::u16string name16(16, u'中');
  {
    nktest::ScopedAnsiCodePage page(936);
    EXPECT_EQ(ByKey(*s_values, NkStringUtils::ToAnsi(u"VALUES_" + name16)),
              R"({"Error":{"ErrorCode":2,"DisplayText":"指定对象不存在"}})");
    // "丁" is 0xB6 0xA1, "乗" 0x81 0x5F in GBK: the second holds a "_" byte.
    EXPECT_EQ(ByKey(*s_values, NkStringUtils::ToAnsi(u"VALUES乗V1")),
              R"({"Error":{"ErrorCode":6,"DisplayText":"参数无效"}})");
  }
  {
    nktest::ScopedAnsiCodePage page(65001);
    EXPECT_EQ(ByKey(*s_values, NkStringUtils::ToAnsi(u"VALUES_" + name16)),
              R"({"Error":{"ErrorCode":6,"DisplayText":"参数无效"}})");
  }
}
}  // namespace

// The registry fields are kept with the thread's connection between answers; a change another
// process (the sqlite3 shell) makes to the registry shows in the next answer at once.
TEST_F(AttributeReading, RegistryChangesShowInTheNextAnswer) {
  const std::string source = querytest::ValuesSource();
  const std::filesystem::path file = querytest::FileOf(source);
  const std::string before = ById(source, 10, 1);
  std::string renamed = before;
  const std::string alias = R"("Alias":"整数")";
  ASSERT_NE(renamed.find(alias), std::string::npos);
  renamed.replace(renamed.find(alias), alias.size(), R"("Alias":"整型")");
  EXPECT_EQ(ById(source, 10, 1), before);  // kept
  querytest::Shell(file, "UPDATE GeoColumRegistry SET ALIASNAME = '整型' WHERE FIELDNAME = 'I'");
  EXPECT_EQ(ById(source, 10, 1), renamed);
  EXPECT_EQ(ById(source, 10, 1), renamed);
  querytest::Shell(file, "UPDATE GeoColumRegistry SET ALIASNAME = '整数' WHERE FIELDNAME = 'I'");
  EXPECT_EQ(ById(source, 10, 1), before);
}
