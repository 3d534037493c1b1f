// Class search by alias and the one-query field load. Aliases and ids go in as bound values.
#include <algorithm>
#include <iterator>

#include "aliases/ClassesByAlias.h"
#include "aliases/FieldAliases.h"
#include "common/QueryErrors.h"
#include "fields/FieldRegistry.h"

namespace nkquery {
namespace {
// Finds classes by the aliases marked in a condition, then loads their field definitions.
// FindGeoClassesByAlias queries the registry once per alias, intersects the id lists and enters
// the remaining classes into the call with empty field lists. LoadFieldDefsByClass has to run
// after it: it takes the ids back from the call and fills those lists from a single query.
constexpr int kErrRegistry = 13;

// Every marked alias in order of appearance, repeats included.
std::vector<CNkString> AllMarkedAliases(const NkWChar* text) {
  std::vector<CNkString> out;
  const CNkString s(text);
  int at = s.Find(u'^');
  while (at >= 0) {
    const int end = s.Find(u'$', at + 1);
    if (end < 0) break;
    // In "^Height$ > 30" the marks stand at 0 and 7, so Mid(1, 6) yields "Height"; in "^$" the end
    // is at + 1 and nothing is added.
    if (end > at + 1) out.push_back(s.Mid(at + 1, end - at - 1));
    // The scan resumes right after the caret, not after the dollar sign, so "^a^b$" yields "a^b"
    // and then "b".
    at = s.Find(u'^', at + 1);
  }
  return out;
}

// The ascending class ids that register the alias; empty when the query fails.
std::optional<std::vector<int32_t>> ClassesOfAlias(CNkTable* registry, CNkString alias) {
  // The ordering serves both the duplicate check below and the intersection in
  // FindGeoClassesByAlias, which needs ascending lists.
  CNkQueryFilter filter(u"upper(ALIASNAME) = ? order by GEOCLASS");
  filter.SetQueryFields(u"GEOCLASS");
  filter.Bindings().Text(alias.MakeUpper().c_str());
  CNkRef<CNkCursor> cursor(registry->QueryRows(&filter));
  if (!cursor) return std::nullopt;
  std::vector<int32_t> ids;
  while (CNkRef<CNkRow> row{cursor->NextRow()}) {
    int32_t id = 0;
    // Equal ids arrive next to each other, so a look at the last one is enough: 3, 3, 5 becomes 3,
    // 5.
    if (row->GetValue(0, &id) && (ids.empty() || ids.back() != id)) ids.push_back(id);
  }
  return ids;
}
}  // namespace

bool FindGeoClassesByAlias(CollectCall& call, const NkWChar* condition, Failure& failure) {
  const std::vector<CNkString> aliases = AllMarkedAliases(condition);
  if (aliases.empty()) {
    failure = Fail(kErrParameter, u"SQL查询条件语句中未包含字段别名，格式应为：^别名$");
    return false;
  }
  CNkRef<CNkTable> registry(call.dataset()->GetGeoColumRegistryTable());
  if (!registry) {
    failure = Fail(kErrRegistry, u"打开GeoColumRegistry表失败");
    return false;
  }
  std::optional<std::vector<int32_t>> result;
  for (const CNkString& alias : aliases) {
    auto ids = ClassesOfAlias(registry.get(), alias);
    if (!ids) continue;
    if (!result) {
      result = std::move(ids);
      continue;
    }
    std::vector<int32_t> both;
    // The output is ascending again and can go into the next round: {2, 5, 9} with {5, 9, 12}
    // leaves {5, 9}.
    std::set_intersection(result->begin(), result->end(), ids->begin(), ids->end(),
                          std::back_inserter(both));
    result = std::move(both);
  }
  // Having no list at all, because no query succeeded, ends in the same failure as an empty
  // intersection.
  if (!result || result->empty()) {
    failure = Fail(kErrNotFound, u"找不到包含指定字段的GeoClass");
    return false;
  }
  for (int32_t id : *result) call.Enter(id, CNkRef<CNkFieldCollection>(new CNkFieldCollection()));
  return true;
}

bool LoadFieldDefsByClass(CollectCall& call, Failure& failure) {
  const std::vector<int32_t> ids = call.ClassIds();
  CNkRef<CNkTable> registry(call.dataset()->GetGeoColumRegistryTable());
  if (!registry || ids.empty()) {
    failure = Fail(kErrNotFound, u"找不到字段定义");
    return false;
  }
  CNkString where(u"GEOCLASS in (");
  CNkQueryFilter filter;
  // Placeholders and bound values grow in step, so three ids give "GEOCLASS in (?,?,?)" with three
  // bindings.
  for (size_t i = 0; i < ids.size(); ++i) {
    where += i == 0 ? u"?" : u",?";
    filter.Bindings().Int(ids[i]);
  }
  where += u")";
  filter.SetWhereClause(where.c_str());
  CNkRef<CNkCursor> cursor(registry->QueryRows(&filter));
  if (!cursor) {
    failure = {kErrNotFound, CNkString(u"ColumRegistryTable查询失败：") + where.str()};
    return false;
  }
  int added = 0;
  RegistryColumns columns{};
  int classColumn = -1;
  bool first = true;
  while (CNkRef<CNkRow> row{cursor->NextRow()}) {
    // Column positions are looked up on the first row and reused for the rest of the cursor.
    if (first) {
      columns = RegistryColumnsOf(row.get());
      classColumn = row->GetFieldIndex(u"GEOCLASS");
      first = false;
    }
    int32_t id = 0;
    if (!row->GetValue(classColumn, &id)) continue;
    // The binary search relies on ClassIds being ascending.
    CNkFieldCollection* list =
        std::binary_search(ids.begin(), ids.end(), id) ? call.FieldsOf(id) : nullptr;
    if (list == nullptr) continue;
    list->Add(FieldOfRegistryRow(row.get(), columns).get());
    ++added;
  }
  // Skipped rows are not counted, so this also fails when rows came back but none of them reached
  // a list.
  if (added == 0) {
    failure = Fail(kErrNotFound, u"字段定义集合为空");
    return false;
  }
  return true;
}
}  // namespace nkquery
