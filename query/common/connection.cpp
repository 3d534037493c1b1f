// Taking the pooled connection and its dataset.
#include "common/Connection.h"

#include "nkfcu/NkErrorUtils.h"

namespace nkquery {

// Takes a pooled connection by data source name and opens the dataset behind it. Both functions
// return a null reference when they fail and fill failure only then, so callers must test the
// reference and not the failure's code.
CNkRef<CNkThreadDBDataSource> TakeConnection(const char* dataSource, Failure& failure) {
  CNkErrorHandle handle;
  CNkRef<CNkThreadDBDataSource> connection(
      CConnectionPool::CreateInstance(true)->GetConnection(dataSource, handle.Out()));
  if (!connection) failure = FailureOf(NkFromHandle(handle.Get()));
  return connection;
}

CNkRef<CNkDataset> OpenDatasetOf(CNkThreadDBDataSource* connection, Failure& failure) {
  CNkRef<CNkDBDataSource> database(connection->DS());
  CNkRef<CNkDataset> dataset(database->OpenDataset());
  if (!dataset) failure = FailureOf(database.get());
  return dataset;
}
}  // namespace nkquery
