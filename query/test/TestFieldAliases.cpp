// Conditions that name fields by alias: the class search (case ignored), the one-query field
// load, and the rewrite (case kept, names quoted as identifiers).
#include <gtest/gtest.h>

#include "QueriesKit.h"
#include "aliases/ClassesByAlias.h"
#include "aliases/FieldAliases.h"
#include "common/Connection.h"

namespace {
using nkquery::CollectCall;
using nkquery::Failure;

// Members are destroyed in reverse order, so the dataset is released before the connection it was
// opened from. Keep this order.
struct Opened {
  CNkRef<CNkThreadDBDataSource> connection;
  CNkRef<CNkDataset> dataset;
};
Opened Open() {
  querytest::QueryCityFile();
  Failure f;
  Opened o;
  o.connection = nkquery::TakeConnection(querytest::kCity, f);
  o.dataset = nkquery::OpenDatasetOf(o.connection.get(), f);
  return o;
}

TEST(FieldAliases, ClassSearch) {
  const Opened o = Open();
  // Code 2 means that no class has all the aliases named: classes 51 and 61 have Kind and class 40
  // has Height, but none has both. Code 6 means that the condition holds no usable alias, either
  // because it is empty or because there is none.
  const struct {
    const char16_t* condition;
    int code;
    std::vector<int32_t> ids;
  } cases[] = {
      {u"^Height$ > 30 AND ^Name$ LIKE 'A%'", 0, {40}},
      {u"^HEIGHT$ > 30", 0, {40}},  // case ignored in the search
      {u"^Kind$ = 'oak'", 0, {51, 61}},
      {u"^Kind$ = 'oak' and ^Height$ > 1", 2, {}},
      {u"^Nope$ = 1", 2, {}},
      {u"^$ = 1", 6, {}},
      {u"H > 1", 6, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(CNkString(c.condition).ToUtf8());
    CollectCall call(o.dataset.get());
    Failure f;
    EXPECT_EQ(nkquery::FindGeoClassesByAlias(call, c.condition, f), c.code == 0);
    EXPECT_EQ(f.code, c.code);
    // The ids are compared in order, and a failed search must leave the list empty.
    EXPECT_EQ(call.ClassIds(), c.ids);
  }
}

TEST(FieldAliases, FieldLoadFillsEveryClassInOneQuery) {
  const Opened o = Open();
  CollectCall call(o.dataset.get());
  Failure f;
  ASSERT_TRUE(nkquery::FindGeoClassesByAlias(call, u"^Kind$ = 'oak'", f));
  // Works on the class ids that the search left in the call, so the search has to come first. The
  // new call further down has none and gets the error text.
  ASSERT_TRUE(nkquery::LoadFieldDefsByClass(call, f));
  ASSERT_EQ(call.FieldsOf(51)->Count(), 1);
  // The two classes keep the alias Kind in different columns, which shows that each class received
  // its own definition.
  EXPECT_EQ(CNkString(call.FieldsOf(51)->Item(0)->GetName()).ToUtf8(), "K");
  EXPECT_EQ(CNkString(call.FieldsOf(61)->Item(0)->GetName()).ToUtf8(), "KIND");
  CollectCall empty(o.dataset.get());
  EXPECT_FALSE(nkquery::LoadFieldDefsByClass(empty, f));
  EXPECT_EQ(f.text.ToUtf8(), "找不到字段定义");
}

TEST(FieldAliases, Rewrite) {
  CNkRef<CNkFieldCollection> fields(new CNkFieldCollection());
  CNkRef<CNkField> h(new CNkField(u"H", 3, 0, true));
  h->SetAlias(u"Height");
  // A quote inside a column name must be doubled when the name is quoted, so A"B becomes "A""B" in
  // the clause.
  CNkRef<CNkField> q(new CNkField(u"A\"B", 4, 8, true));
  q->SetAlias(u"Quoted");
  fields->Add(h.get());
  fields->Add(q.get());
  // The result is true as soon as one alias was replaced, even if others stay as they were. On
  // false the clause is untouched.
  const struct {
    const char16_t* where;
    bool changed;
    const char* after;
  } cases[] = {
      {u"^Height$ > 1 and ^Height$ < 9", true, R"("H" > 1 and "H" < 9)"},
      {u"^height$ > 1", false, "^height$ > 1"},  // case counts here
      {u"^Height$ > 1 or ^height$ = 0", true, R"("H" > 1 or ^height$ = 0)"},
      {u"^Quoted$ = 'x'", true, R"("A""B" = 'x')"},
      {u"^$ = 1 and ^Height$ = 2", true, R"(^$ = 1 and "H" = 2)"},
      {u"H > 1", false, "H > 1"},
      {u"^Unknown$ = 1", false, "^Unknown$ = 1"},
  };
  for (const auto& c : cases) {
    CNkQueryFilter filter(c.where);
    SCOPED_TRACE(CNkString(c.where).ToUtf8());
    EXPECT_EQ(nkquery::ReplaceFieldAliases(fields.get(), filter), c.changed);
    EXPECT_EQ(CNkString(filter.GetWhereClause()).ToUtf8(), c.after);
  }
  CNkQueryFilter filter(u"^Height$ = 1");
  // Without a field collection there is nothing to replace, and the answer is false.
  EXPECT_FALSE(nkquery::ReplaceFieldAliases(nullptr, filter));
}
}  // namespace
