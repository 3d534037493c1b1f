// Dropping and modifying fields: the column through the core, the registry rows by statements
// whose values are all bound.
#include <algorithm>
#include <string>

#include "alter/AlterSteps.h"
#include "common/RequestIds.h"
#include "nkfcu/NkRef.h"

namespace nkquery {
namespace {
// Applies the "drop" and "modi" items, changing the class's column through the core and its
// registry rows through SQL. Table names cannot be bound, so they are quoted with inner quotes
// doubled (a"b becomes "a""b"), while the values go through CNkSqlBindings. Both steps read
// members without type checks where CheckAlterRequest has already made them, so they must run
// after it. Run turns a failed statement into the database's error.
std::u16string QuotedTable(const CNkTable* table) {
  std::u16string name(table->TableName());
  std::u16string out = u"\"";
  for (char16_t c : name) {
    out += c;
    if (c == u'"') out += c;
  }
  return out + u"\"";
}

// The registry rows of one field of the class.
constexpr const char16_t* kFieldRows = u" WHERE GEOCLASS = ? AND FIELDNAME = ? COLLATE NOCASE";

bool Run(const AlterTarget& target, const std::u16string& sql, const CNkSqlBindings& values,
         Failure& failure) {
  if (target.database->ExecuteSQL(sql.c_str(), values)) return true;
  failure = FailureOf(target.database);
  return false;
}
}  // namespace

bool DropAttrFields(const AlterTarget& target, const Json& request, Failure& failure) {
  const Json* drop = MemberOf(request, "drop");
  if (drop == nullptr) return true;
  for (const Json& item : *drop) {
    const CNkString name = CNkString::FromUtf8(item.get<std::string>());
    if (!target.geoClass->DelField(name.c_str())) {
      failure = FailureOf(target.geoClass);
      return false;
    }
    CNkSqlBindings values;
    // Bound in the order of the placeholders in kFieldRows, class id before name.
    values.Int(target.geoClass->ClassId()).Text(name.c_str());
    if (!Run(target, u"DELETE FROM " + QuotedTable(target.registry) + kFieldRows, values,
             failure)) {
      return false;
    }
  }
  return true;
}

bool ModifyAttrFields(const AlterTarget& target, const Json& request, Failure& failure) {
  const Json* modi = MemberOf(request, "modi");
  if (modi == nullptr) return true;
  for (const Json& item : *modi) {
    const CNkString name = CNkString::FromUtf8(item["Field"].get<std::string>());
    std::u16string assignments;
    CNkSqlBindings values;
    // Appends one "column = ?" to the SET list. Each call must be paired with exactly one bound
    // value, in the same order, or later values land on the wrong columns.
    auto assign = [&](const char16_t* column) {
      if (!assignments.empty()) assignments += u", ";
      assignments += column;
      assignments += u" = ?";
    };
    const Json* alias = MemberOf(item, "Alias");
    if (alias && alias->is_string()) {
      assign(u"ALIASNAME");
      values.Text(CNkString::FromUtf8(alias->get<std::string>()).c_str());
    }
    if (const Json* group = MemberOf(item, "Group")) {
      // Quoted because GROUP is an SQL keyword.
      assign(u"\"GROUP\"");
      // An empty string or a value of another type, JSON null included, removes the group by
      // storing NULL.
      if (group->is_string() && !group->get<std::string>().empty()) {
        values.Text(CNkString::FromUtf8(group->get<std::string>()).c_str());
      } else {
        values.Null();
      }
    }
    const Json* readOnly = MemberOf(item, "ReadOnly");
    if (readOnly && readOnly->is_boolean()) {
      assign(u"ENABLEEDIT");
      // The registry stores the opposite sense, so ReadOnly true becomes ENABLEEDIT 0.
      values.Int(readOnly->get<bool>() ? 0 : 1);
    }
    const Json* nullEnable = MemberOf(item, "NullEnable");
    if (nullEnable && nullEnable->is_boolean()) {
      assign(u"ENABLENULL");
      values.Int(nullEnable->get<bool>() ? 1 : 0);
    }
    CNkRef<CNkFieldCollection> columns(target.geoClass->GetFields());
    if (!columns) {
      failure = FailureOf(target.geoClass);
      return false;
    }
    const int index = columns->FindField(name.c_str());
    // A name that is not found leaves the column null, and Len is then ignored.
    CNkField* column = index >= 0 ? columns->Item(index) : nullptr;
    const auto length = TruncatedNumber(MemberOf(item, "Len"));
    const bool resize = length && column && column->GetFieldType() == 4;
    if (resize) {
      // Only an upper bound is needed, since the check has required a length above the column's
      // current one.
      const auto size = static_cast<int32_t>(std::min<int64_t>(*length, INT32_MAX));
      assign(u"SIZE");
      values.Int(size);
      column->SetLength(size);
      if (!target.geoClass->ModifyField(column)) {
        failure = FailureOf(target.geoClass);
        return false;
      }
    }
    // An item with nothing to set, such as one holding only "Field", would give an UPDATE with an
    // empty SET list.
    if (assignments.empty()) continue;
    // The WHERE values come last, after those of SET. With Alias and ReadOnly given, the four
    // values are alias, edit flag, class id and name.
    values.Int(target.geoClass->ClassId()).Text(name.c_str());
    if (!Run(target,
             u"UPDATE " + QuotedTable(target.registry) + u" SET " + assignments + kFieldRows,
             values, failure)) {
      return false;
    }
  }
  return true;
}
}  // namespace nkquery
