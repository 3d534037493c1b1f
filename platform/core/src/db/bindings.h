// Binding values to '?' parameters.
#pragma once
#include "db/conn_state.h"
#include "nkcore/dbdatasource.h"
#include "tables/table_state.h"

namespace nkcore {
// Binds every value from parameter first on; false with 13 on err when SQLite refuses.
bool BindAll(ConnState& c, sqlite3_stmt* s, const CNkSqlBindings& b, int first, CNkObject* err);
int BindValue(sqlite3_stmt* s, int index, const Value& v);
// All bytes of a blob object (a memory blob or a database blob).
bool BlobBytes(const CNkBlob* blob, std::string& out);
}  // namespace nkcore
