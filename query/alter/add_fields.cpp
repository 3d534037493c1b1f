// Adding fields: the column through the core, then its registry row.
#include <algorithm>

#include "alter/AlterSteps.h"
#include "common/RequestIds.h"
#include "nkfcu/NkRef.h"

namespace nkquery {
namespace {
// Creates each field of the request's "add" array in the class, then records it in the registry
// table. The items have already passed CheckAddFields, so the reads of FieldType and NullEnable
// below do no checking of their own. A failing step ends the loop with the error of the class or
// registry that refused, and undoing the earlier items is left to the caller's rollback.
CNkString TextOf(const Json* value) {
  return value && value->is_string() ? CNkString::FromUtf8(value->get<std::string>()) : CNkString();
}
}  // namespace

bool AddAttrFields(const AlterTarget& target, const Json& request, Failure& failure) {
  const Json* add = MemberOf(request, "add");
  if (add == nullptr) return true;
  for (const Json& item : *add) {
    CNkRef<CNkRow> entry(target.registry->CreateRowBuffer());
    if (!entry) {
      failure = FailureOf(target.registry);
      return false;
    }
    const CNkString name = TextOf(MemberOf(item, "Field"));
    const auto type = static_cast<int>(*TruncatedNumber(MemberOf(item, "FieldType")));
    const CNkString alias = TextOf(MemberOf(item, "Alias"));
    const CNkString group = TextOf(MemberOf(item, "Group"));
    CNkRef<CNkField> field(new CNkField(name.c_str(), type, 0, true));
    if (!alias.IsEmpty()) field->SetAlias(alias.c_str());
    if (!group.IsEmpty()) field->SetGroup(group.c_str());
    // Only type 4 has the range of Len checked beforehand, so for other types the clamp keeps the
    // cast in range: 3000000000 becomes 2147483647.
    if (const auto length = TruncatedNumber(MemberOf(item, "Len"))) {
      field->SetLength(static_cast<int>(std::clamp<int64_t>(*length, INT32_MIN, INT32_MAX)));
    }
    if (!target.geoClass->AddField(field.get())) {
      failure = FailureOf(target.geoClass);
      return false;
    }
    const Json* nullEnable = MemberOf(item, "NullEnable");
    const bool nullable = nullEnable == nullptr || nullEnable->get<bool>();
    entry->SetValue(u"GEOCLASS", target.geoClass->ClassId());
    entry->SetValue(u"FIELDNAME", name.c_str());
    entry->SetValue(u"ALIASNAME", alias.c_str());
    entry->SetValue(u"TYPE", type);
    // Read back from the field rather than the request, so SIZE has a value even when no Len was
    // given.
    entry->SetValue(u"SIZE", field->GetLength());
    entry->SetValue(u"ENABLEEDIT", 1);
    entry->SetValue(u"ENABLENULL", nullable ? 1 : 0);
    if (!group.IsEmpty()) entry->SetValue(u"GROUP", group.c_str());
    if (!target.registry->InsertRow(entry.get())) {
      failure = FailureOf(target.registry);
      return false;
    }
  }
  return true;
}
}  // namespace nkquery
