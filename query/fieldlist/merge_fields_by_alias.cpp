// The merge by alias of the field list.
#include "fieldlist/MergeByAlias.h"
#include "nkfcu/NkRef.h"

namespace nkquery {

bool MergeFieldsByAlias(CNkFieldCollection* target, const CNkFieldCollection* source,
                        AliasGroups& seen) {
  for (int i = 0; i < source->Count(); ++i) {
    const CNkField* field = source->Item(i);
    const CNkString alias(field->GetAlias());
    // The caller passes the same map for each source, so this drops repeats within one class as
    // well as across classes.
    if (seen.count(alias) != 0) continue;
    // A new field is built, with the alias as its name, so the source collection stays unchanged.
    CNkRef<CNkField> merged(new CNkField(field->GetAlias(), field->GetFieldType(),
                                         field->GetLength(), field->GetNullenable()));
    if (field->GetGroup() != nullptr) merged->SetGroup(field->GetGroup());
    merged->SetAlias(field->GetAlias());
    merged->SetEditEnable(field->GetEditEnable());
    target->Add(merged.get());
    seen.emplace(alias, CNkString(field->GetGroup()));
  }
  return target->Count() > 0;
}
}  // namespace nkquery
