// The first diagnostic record of an ODBC handle as one line.
#include "OdbcObjects.h"

namespace razuzor {

std::string FirstDiagnostic(SQLSMALLINT type, SQLHANDLE handle) {
  SQLCHAR state[6] = {0};
  SQLINTEGER native = 0;
  SQLCHAR message[1024] = {0};
  SQLSMALLINT length = 0;
  const SQLRETURN rc =
      SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
  if (!SQL_SUCCEEDED(rc)) return "";
  return "[" + std::string(reinterpret_cast<const char*>(state)) + "] " +
         std::string(reinterpret_cast<const char*>(message));
}

}  // namespace razuzor
