// Taking the pooled connection and its dataset.
#include "common/Connection.h"

#include "nkfcu/NkErrorUtils.h"

namespace nkquery {

Held<CNkThreadDBDataSource> TakeConnection(const char* dataSource, Failure& failure) {
  CNkErrorHandle handle;
  Held<CNkThreadDBDataSource> connection(
      CConnectionPool::CreateInstance(true)->GetConnection(dataSource, handle.Out()));
  if (!connection) failure = FailureOf(NkFromHandle(handle.Get()));
  return connection;
}

Held<CNkDataset> OpenDatasetOf(CNkThreadDBDataSource* connection, Failure& failure) {
  Held<CNkDBDataSource> database(connection->DS());
  Held<CNkDataset> dataset(database->OpenDataset());
  if (!dataset) failure = FailureOf(database.get());
  return dataset;
}
}  // namespace nkquery
