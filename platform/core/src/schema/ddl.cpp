// Field type codes as SQL column types, and the names new columns may have.
#include "schema/catalogue.h"

namespace nkcore {

const char* SqlTypeOf(int fieldType) {
  switch (fieldType) {
    case 2:
    case 5:  // date-time: seconds since 1970
      return "INTEGER";
    case 3:
      return "REAL";
    case 4:
    case 7:
      return "TEXT";
    case 6:
      return "BLOB";
    default:
      return nullptr;
  }
}

bool ValidFieldName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!letter(name[0])) return false;
  for (char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
  return true;
}

}  // namespace nkcore
