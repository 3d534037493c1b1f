// The display-name field of a class.
#include "objlist/ObjListSteps.h"

namespace nkquery {

const CNkField* FindNameFieldOfClass(CollectCall& call, int32_t classId, const NameConfig& names) {
  const CNkFieldCollection* fields = call.FieldsOf(classId);
  if (fields == nullptr || fields->Count() == 0) return nullptr;
  if (!names.field.IsEmpty()) {
    // A configured field that this class lacks does not end the search; the alias is still tried
    // below.
    const int at = fields->FindField(names.field.c_str());
    if (at >= 0) return fields->Item(at);
  }
  // An empty alias must stop here, or it would equal the first field that has no alias text.
  if (names.alias.IsEmpty()) return nullptr;
  for (int i = 0; i < fields->Count(); ++i) {
    const CNkField* f = fields->Item(i);
    if (f != nullptr && CNkString(f->GetAlias()).CompareNoCase(names.alias.c_str()) == 0) return f;
  }
  return nullptr;
}
}  // namespace nkquery
