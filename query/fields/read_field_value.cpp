// Reading one field value by its registry type.
#include <algorithm>
#include <cmath>

#include "fields/FieldValue.h"
#include "nkcore/dataclass.h"
#include "nkfcu/NkJson.h"
#include "nkfcu/NkTimeUtils.h"

namespace nkquery {

double CutToFourDecimals(double v) {
  // Written as a negated range so that NaN, which fails both comparisons, is returned unchanged as
  // well.
  if (!(v > -2000000000.0 && v < 2000000000.0)) return v;
  double a = std::fabs(v);
  const double t = std::trunc(a);
  // Adding half of the last kept digit before truncating does the rounding: for 1.23456 the
  // fraction 0.23456 becomes 0.23461, then 2346 after scaling and truncating, giving 1.2346.
  a = t + std::trunc((a - t + 0.00005) * 10000) / 10000;
  // The work is done on the magnitude, so the sign is put back here; -1.23456 gives -1.2346.
  return std::copysign(a, v);
}

FieldValue ReadFieldValue(int32_t geoClassId, const CNkRow* row, const CNkField* field) {
  return ReadFieldValueAt(geoClassId, row, field, row->GetFieldIndex(field->GetName()));
}

FieldValue ReadFieldValueAt(int32_t geoClassId, const CNkRow* row, const CNkField* field,
                            int column) {
  FieldValue out;
  // The untouched default is no number and an empty text, which both JSON writers show as null.
  // Failed reads and unknown types below end the same way.
  if (column < 0 || row->IsNull(column)) return out;
  switch (field->GetFieldType()) {
    case 1:
    case 2: {
      int32_t v = 0;
      if (row->GetValue(column, &v)) out = {true, static_cast<double>(v), {}};
      break;
    }
    case 3: {
      double v = 0;
      if (row->GetValue(column, &v)) out = {true, CutToFourDecimals(v), {}};
      break;
    }
    case 5: {
      int32_t v = 0;
      if (row->GetValue(column, &v)) out.text = NkTimeUtils::FormatTime(v);
      break;
    }
    case 4:
      // The whole text, whatever length the registry declares.
      if (row->GetValue(column, out.text)) out.text.Replace(u"%%c", u"\u03A6");
      break;
    case 6: {
      // A geo row supplies its object id; any other row falls back to its row id, narrowed to 32
      // bits.
      const auto* geo = nk_cast<CNkGeoRow>(row);
      const int32_t objId = geo ? geo->GetObjId() : static_cast<int32_t>(row->GetId());
      // The stored content is not read, only checked for NULL above. The URL uses the field's
      // name, not its alias: class 3, object 17 and field PHOTO give "file/3_17_PHOTO".
      out.text.Format(u"file/%d_%d_%s", geoClassId, objId, field->GetName());
      break;
    }
    default:
      break;
  }
  return out;
}

Json FieldValueJson(const FieldValue& value) {
  // Numbers are tested first, because their text is empty too and a 0 would otherwise turn into
  // null.
  if (value.isNumber) return Json(value.number);
  if (value.text.IsEmpty()) return Json(nullptr);
  return Json(value.text.ToUtf8());
}

void WalkFieldAliases(const CNkRow* row, const CNkFieldCollection* fields, int32_t geoClassId,
                      Json& target) {
  for (int i = 0; i < fields->Count(); ++i) {
    const CNkField* field = fields->Item(i);
    target[U8(field->GetAlias())] = FieldValueJson(ReadFieldValue(geoClassId, row, field));
  }
}
// The entries point into the field collection, so it must outlive them, and the columns fit only
// rows with the layout of this row.
std::vector<AliasColumn> AliasColumnsOf(const CNkRow* row, const CNkFieldCollection* fields) {
  std::vector<AliasColumn> columns;
  for (int i = 0; i < fields->Count(); ++i) {
    const CNkField* field = fields->Item(i);
    AliasColumn c{U8(field->GetAlias()), field, row->GetFieldIndex(field->GetName())};
    auto same = std::find_if(columns.begin(), columns.end(),
                             [&](const AliasColumn& e) { return e.alias == c.alias; });
    if (same == columns.end()) {
      columns.push_back(std::move(c));
    } else {
      // Only the source is replaced, the position stays: fields with aliases A, B, A give the
      // members A, B, with A read from the third field.
      same->field = c.field;
      same->column = c.column;
    }
  }
  return columns;
}

// The branches repeat those of FieldValueJson in text form; a change to one has to be made in the
// other, or the two ways of writing a row will differ.
void WriteFieldAliasesText(const CNkRow* row, const std::vector<AliasColumn>& columns,
                           int32_t geoClassId, std::string& out) {
  out.push_back('{');
  char number[kNkJsonNumberMax];
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i != 0) out.push_back(',');
    NkWriteJsonString(columns[i].alias, out);
    out.push_back(':');
    const FieldValue v = ReadFieldValueAt(geoClassId, row, columns[i].field, columns[i].column);
    if (v.isNumber) {
      out.append(number, NkWriteJsonNumber(v.number, number));
    } else if (v.text.IsEmpty()) {
      out.append("null");
    } else {
      NkWriteJsonString(v.text.ToUtf8(), out);
    }
  }
  out.push_back('}');
}
}  // namespace nkquery
