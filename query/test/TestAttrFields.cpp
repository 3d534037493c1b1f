// The field list of a class: its own fields, those of the class its objects refer to, and the
// merge by alias of the classes that use its models.
#include <gtest/gtest.h>

#include "QueryTestKit.h"
#include "nkquery/Attributes.h"

namespace {
// Answers the field list as text and checks the reported length, for errors as well as for lists.
std::string Fields(const std::string& source, int32_t classId) {
  uint32_t len = 0;
  return querytest::Text(nkquery::AttrFields(source.c_str(), classId, &len), &len);
}

// The answer is compared whole, so member order and left-out members count.
struct Case {
  const char* name;
  bool values;  // the "values" fixture, else AttributeClasses
  int32_t classId;
  const char* answer;
};
// "len" appears only for text fields (type 4), and a class to which nothing applies has no
// "fields" member at all, not an empty list. Class 4 gets none although reading one of its objects
// shows the owner's attributes: the field list does not follow owners. For class 30, NM of class
// 31 and NN of class 32 share the alias "名称", so one entry remains, with group "g1" and not "g2".
const Case kCases[] = {
    {"own fields", false, 3,
     R"({"Error":{"ErrorCode":0},"Source":{"geoClassId":3,"geoClassType":"ROAD","typeName":"道路"},)"
     R"("fields":[{"field":"WIDTH","alias":"宽度","group":"","type":3,"readOnly":false,"nullEnable":true},)"
     R"({"field":"LANES","alias":"车道数","group":"","type":2,"readOnly":false,"nullEnable":true}]})"},
    {"the fields of the class its objects refer to, under its own source", false, 5,
     R"({"Error":{"ErrorCode":0},"Source":{"geoClassId":5,"geoClassType":"POI","typeName":"兴趣点"},)"
     R"("fields":[{"field":"HEIGHT","alias":"高度","group":"基本信息","type":3,"readOnly":false,"nullEnable":true},)"
     R"({"field":"FLOORS","alias":"层数","group":"基本信息","type":2,"readOnly":false,"nullEnable":true},)"
     R"({"field":"USAGE","alias":"用途","group":"基本信息","type":4,"len":16,"readOnly":false,"nullEnable":true},)"
     R"({"field":"ADDRESS","alias":"地址","group":"其他","type":4,"len":64,"readOnly":false,"nullEnable":true},)"
     R"({"field":"BUILT","alias":"建成时间","group":"其他","type":5,"readOnly":false,"nullEnable":true},)"
     R"({"field":"PHOTO","alias":"照片","group":"其他","type":6,"readOnly":false,"nullEnable":true}]})"},
    {"nothing applies", false, 4,
     R"({"Error":{"ErrorCode":0},"Source":{"geoClassId":4,"geoClassType":"ROADMODEL","typeName":"道路模型"}})"},
    {"model users merged by alias, the first one's wins, without field names", true, 30,
     R"({"Error":{"ErrorCode":0},"Source":{"geoClassId":30,"geoClassType":"MODELS","typeName":"模型"},)"
     R"("fields":[{"alias":"名称","group":"g1","type":4,"len":16,"readOnly":false,"nullEnable":true},)"
     R"({"alias":"高","group":"","type":3,"readOnly":false,"nullEnable":true},)"
     R"({"alias":"宽","group":"","type":3,"readOnly":false,"nullEnable":true}]})"},
    {"neither fields nor owner nor model users", true, 23,
     R"({"Error":{"ErrorCode":0},"Source":{"geoClassId":23,"geoClassType":"PLAIN","typeName":"平"}})"},
};

// The rows only read, so one database of each kind serves them all.
TEST(AttrFields, WhatAppliesToEachClass) {
  const std::string classes = querytest::AttributeClassesSource();
  const std::string values = querytest::ValuesSource();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Fields(c.values ? values : classes, c.classId), c.answer);
  }
}

// RO is the reverse of the usual field in both flags, so swapped or constant flags would show.
TEST(AttrFields, ReadOnlyAndNotNullableFields) {
  const std::string answer = Fields(querytest::ValuesSource(), 10);
  EXPECT_NE(
      answer.find(
          R"({"field":"RO","alias":"只读","group":"","type":2,"readOnly":true,"nullEnable":false})"),
      std::string::npos)
      << answer;
}

// Only the start is compared, which fixes the code and leaves the message open.
TEST(AttrFields, ErrorsOfTheDataSourceAndTheClass) {
  EXPECT_EQ(Fields("no-such-source", 1).rfind(R"({"Error":{"ErrorCode":2,)", 0), 0u);
  const std::string classes = querytest::AttributeClassesSource();
  // An unknown class gives code 2 here, while a schema change on the same id answers code 5.
  EXPECT_EQ(Fields(classes, 77).rfind(R"({"Error":{"ErrorCode":2,)", 0), 0u);
}
}  // namespace
