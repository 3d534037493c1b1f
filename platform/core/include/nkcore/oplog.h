// The operation log of a model database (NK_DATAOPLOG): one row per import or edit.
#pragma once
#include "nkcore/process.h"
#include "nkcore/table.h"

class NKCORE_API CNkDataOPLogTable : public CNkTable {
  NK_DECLARE_CLASS(CNkDataOPLogTable)
 public:
  CNkCursor* GetAllLogs(bool readOnly);  // +1, by OBJID ascending; NULL when there is no row
  bool SaveDataOPLog(CNkRow* row);       // UpdateRow, or InsertRow for a new row buffer

 protected:
  CNkDataOPLogTable(nkcore::TableState* state);
  ~CNkDataOPLogTable() override;
  friend struct nkcore::Access;
};
