// The operation log table: all rows in OBJID order, and saving a row (update or insert).
#include "nkcore/oplog.h"
#include "common/access.h"
#include "db/sql_text.h"
#include "tables/table_state.h"

NK_IMPLEMENT_CLASS(CNkDataOPLogTable, CNkTable)

using namespace nkcore;

CNkDataOPLogTable::CNkDataOPLogTable(TableState* state) : CNkTable(state) {}
CNkDataOPLogTable::~CNkDataOPLogTable() = default;

CNkCursor* CNkDataOPLogTable::GetAllLogs(bool readOnly) {
  {
    // An empty log answers no cursor: callers read "no cursor" as "no history".
    ConnLock lock(m_table->conn->mutex);
    Stmt st;
    if (!PrepareInternal(*m_table->conn, "SELECT 1 FROM " + QuoteIdent(m_table->name) + " LIMIT 1",
                         st, this))
      return nullptr;
    if (sqlite3_step(st.get()) != SQLITE_ROW) return nullptr;
  }
  return QueryRows(nullptr, readOnly);
}

bool CNkDataOPLogTable::SaveDataOPLog(CNkRow* row) {
  if (row != nullptr && Access::Row(row)->isNew) return InsertRow(row);
  return UpdateRow(row);
}
