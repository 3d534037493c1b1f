// The steps both queries share: the request parsed and guarded, the filter made, the connection,
// the dataset and the classes opened. Holds them until the answer is written.
#pragma once
#include "common/Failure.h"
#include "nkcore/pool.h"
#include "nkfcu/NkRef.h"
#include "objects/GeoObject.h"

namespace nkquery {
struct QueryRequest {
  Json request;
  CNkQueryFilter filter;
  CNkRef<CNkThreadDBDataSource> connection;
  CNkRef<CNkDataset> dataset;
  OpenedClass queried;
  OpenedClass owner;  // empty when the request names none
};
// False with the failure to answer.
bool OpenQueryRequest(const char* dataSource, const char* requestUtf8, QueryRequest& out,
                      Failure& failure);
// "retMaxItem" truncated toward zero: 10 when absent, not a number, outside 32 bits or below 1;
// at most 200.
int32_t MaxItemsOf(const Json& request);
}  // namespace nkquery
