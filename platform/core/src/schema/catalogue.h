// The column catalogue (NK_COLUMNS) joined with the table's real columns, and the SQL types the
// field type codes stand for.
#pragma once
#include <string>
#include <vector>

#include "tables/table_state.h"

namespace nkcore {

struct FieldInfo {
  std::string name;
  int type = 4;
  int size = 0;
  bool system = false;
  bool nullable = true;
};

// The table's columns in order with their catalogue data (or the fallback by declared type).
bool ReadFieldInfos(TableState& t, std::vector<FieldInfo>& out, CNkObject* err);
bool TableExists(ConnState& c, const char* name);
// SQL type of a field type code (2 INTEGER, 3 REAL, 4 TEXT, 5 INTEGER, 6 BLOB, 7 TEXT); NULL
// otherwise.
const char* SqlTypeOf(int fieldType);
// A new column name: [A-Za-z][A-Za-z0-9_]{0,63}.
bool ValidFieldName(const std::string& name);

}  // namespace nkcore
