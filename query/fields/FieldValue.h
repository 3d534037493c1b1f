// One attribute value of a row as the answers show it: integers and reals as numbers (reals cut
// to four decimals), date-times and strings as texts, an attached file as its relative URL
// "file/<class>_<object>_<field>".
#pragma once
#include <cstdint>

#include "common/Failure.h"
#include "nkcore/table.h"

namespace nkquery {
struct FieldValue {
  bool isNumber = false;
  double number = 0;
  CNkString text;  // empty for a NULL, missing or unread value
};

FieldValue ReadFieldValue(int32_t geoClassId, const CNkRow* row, const CNkField* field);
// A real cut to four decimals, halves away from zero; magnitudes from 2e9 on stay as they are.
double CutToFourDecimals(double v);
// The value as a JSON value: a number, the text, or null for an empty text.
Json FieldValueJson(const FieldValue& value);
// One member per field, keyed by its alias (a literal key; a later field of the same alias wins
// at the first one's place).
void WalkFieldAliases(const CNkRow* row, const CNkFieldCollection* fields, int32_t geoClassId,
                      Json& target);
}  // namespace nkquery
