// The field-definition list of a class and the field values of one row.
#include "collect/Collect.h"
#include "fields/FieldValue.h"

namespace nkquery {
// Writes the field definitions of a class into an answer and the field values of one row into an
// item. For a null or empty collection WriteFieldsJson adds no "fields" member at all, and
// WriteRowFieldsJson does the same for a null one.
void WriteFieldsJson(bool write, const CNkFieldCollection* fields, Json& answer) {
  if (!write || fields == nullptr || fields->Count() == 0) return;
  Json list = Json::array();
  for (int i = 0; i < fields->Count(); ++i) {
    const CNkField* f = fields->Item(i);
    if (f == nullptr) continue;
    Json def;
    def["field"] = U8(f->GetName());
    // U8 turns a null alias into "", so each definition has the member, unlike "group", which is
    // left out when null or empty.
    def["alias"] = U8(f->GetAlias());
    if (f->GetGroup() != nullptr && f->GetGroup()[0] != 0) def["group"] = U8(f->GetGroup());
    def["type"] = f->GetFieldType();
    if (f->GetFieldType() == 4) def["len"] = f->GetLength();
    list.push_back(std::move(def));
  }
  answer["fields"] = std::move(list);
}

void WriteRowFieldsJson(const CNkGeoRow* row, const CNkFieldCollection* fields, int32_t geoClassId,
                        Json& item) {
  if (fields == nullptr) return;
  Json values = Json::object();
  WalkFieldAliases(row, fields, geoClassId, values);
  item["fields"] = std::move(values);
}
}  // namespace nkquery
