// The calling thread's pooled connection of a data source and the dataset behind it: the first
// steps of every attribute answer.
#pragma once
#include "common/Failure.h"
#include "nkcore/dataset.h"
#include "nkcore/dbdatasource.h"
#include "nkcore/pool.h"
#include "nkfcu/NkRef.h"

namespace nkquery {
// The connection for the ANSI name, or the error of the pool's handle (closed here).
CNkRef<CNkThreadDBDataSource> TakeConnection(const char* dataSource, Failure& failure);
// The connection's dataset; a data source that has none answers its own error.
CNkRef<CNkDataset> OpenDatasetOf(CNkThreadDBDataSource* connection, Failure& failure);

// One read transaction of the connection's database for a whole answer: its reads see one state,
// and the registry fields kept with the connection serve inside it. Ends only what it began.
class ReadScope {
 public:
  explicit ReadScope(CNkThreadDBDataSource* connection)
      : m_database(connection->DS()), m_began(m_database->BeginRead()) {}
  ~ReadScope() {
    if (m_began) m_database->EndRead();
  }

 private:
  CNkRef<CNkDBDataSource> m_database;
  bool m_began;
};
}  // namespace nkquery
