// Reading the registry rows of one class into fields. The three texts are read as the registry
// keeps them for display: at most 32 characters each.
#include "fields/FieldRegistry.h"

namespace nkquery {
namespace {
// 32 characters and the terminating zero.
constexpr int kTextRoom = 33;

// A column that cannot be read counts as 0, so such a field comes out as neither editable nor
// nullable.
int32_t IntOf(const CNkRow* row, int column) {
  int32_t v = 0;
  return row->GetValue(column, &v) ? v : 0;
}

// The caller uses one buffer for three columns in turn. Ending it at the start first keeps a read
// that writes nothing from passing on the previous column's text.
void ReadText(const CNkRow* row, int column, NkWChar (&buffer)[kTextRoom]) {
  buffer[0] = 0;
  row->GetValue(column, buffer, kTextRoom);
}
}  // namespace

RegistryColumns RegistryColumnsOf(const CNkRow* row) {
  // The values are matched to the members of RegistryColumns by position, so this order must
  // follow the struct's declaration.
  return {row->GetFieldIndex(u"FIELDNAME"),  row->GetFieldIndex(u"ALIASNAME"),
          row->GetFieldIndex(u"TYPE"),       row->GetFieldIndex(u"SIZE"),
          row->GetFieldIndex(u"ENABLEEDIT"), row->GetFieldIndex(u"ENABLENULL"),
          row->GetFieldIndex(u"GROUP")};
}

CNkRef<CNkField> FieldOfRegistryRow(const CNkRow* row, const RegistryColumns& c) {
  NkWChar text[kTextRoom];
  CNkRef<CNkField> field(new CNkField(u"", 0, 0, true));
  ReadText(row, c.name, text);
  field->SetName(text);
  ReadText(row, c.alias, text);
  field->SetAlias(text);
  ReadText(row, c.group, text);
  field->SetGroup(text);
  field->SetFieldType(IntOf(row, c.type));
  // The type has to be set before this test. Other types keep the length 0 given at construction.
  if (field->GetFieldType() == 4) field->SetLength(IntOf(row, c.size));
  field->SetEditEnable(IntOf(row, c.edit) != 0);
  field->SetNullenable(IntOf(row, c.nullable) != 0);
  return field;
}

CNkRef<CNkFieldCollection> LoadGeoClassFields(CNkDataset* dataset, int32_t geoClassId) {
  if (dataset == nullptr) return {};
  CNkRef<CNkTable> registry(dataset->GetGeoColumRegistryTable());
  if (!registry) return {};
  CNkQueryFilter filter(u"GEOCLASS = ?");
  filter.Bindings().Int(geoClassId);
  CNkRef<CNkCursor> cursor(registry->QueryRows(&filter));
  if (!cursor) return {};
  CNkRef<CNkFieldCollection> fields(new CNkFieldCollection());
  RegistryColumns columns{};
  bool first = true;
  while (CNkRef<CNkRow> row{cursor->NextRow()}) {
    // The positions can only be looked up on a row, so this waits for the first one and reuses
    // them for the rest.
    if (first) columns = RegistryColumnsOf(row.get());
    first = false;
    fields->Add(FieldOfRegistryRow(row.get(), columns).get());
  }
  // No rows become null, which callers such as AttrFields read as the signal to try another
  // source.
  if (fields->Count() == 0) return {};
  return fields;
}
}  // namespace nkquery
