// One attribute value of a row as the answers show it: integers and reals as numbers (reals cut
// to four decimals), date-times and strings as texts, an attached file as its relative URL
// "file/<class>_<object>_<field>".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/Failure.h"
#include "nkcore/table.h"

namespace nkquery {
struct FieldValue {
  bool isNumber = false;
  double number = 0;
  CNkString text;  // empty for a NULL, missing or unread value
};

FieldValue ReadFieldValue(int32_t geoClassId, const CNkRow* row, const CNkField* field);
// The same with the field's column already found in the row's layout (-1: not there).
FieldValue ReadFieldValueAt(int32_t geoClassId, const CNkRow* row, const CNkField* field,
                            int column);
// A real cut to four decimals, halves away from zero; magnitudes from 2e9 on stay as they are.
double CutToFourDecimals(double v);
// The value as a JSON value: a number, the text, or null for an empty text.
Json FieldValueJson(const FieldValue& value);
// One member per field, keyed by its alias (a literal key; a later field of the same alias wins
// at the first one's place).
void WalkFieldAliases(const CNkRow* row, const CNkFieldCollection* fields, int32_t geoClassId,
                      Json& target);

// The members WalkFieldAliases makes, resolved once for the rows of one statement (they share
// the first row's layout): one per distinct alias in order of first appearance, read from the
// last field that carries it.
struct AliasColumn {
  std::string alias;  // UTF-8
  const CNkField* field;
  int column;
};
std::vector<AliasColumn> AliasColumnsOf(const CNkRow* row, const CNkFieldCollection* fields);
// {"alias":value,…} of the row as WalkFieldAliases gives it, appended as JSON text.
void WriteFieldAliasesText(const CNkRow* row, const std::vector<AliasColumn>& columns,
                           int32_t geoClassId, std::string& out);
}  // namespace nkquery
