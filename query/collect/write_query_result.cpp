// The answer of a query by attribute without an owner class: the class's own objects, or the
// objects that referring classes lead to.
#include "collect/Collect.h"

namespace nkquery {
Json WriteQueryResult(CollectCall& call, CNkGeoClass* geoClass, CNkQueryFilter& filter,
                      int32_t maxItems) {
  Json answer = Json::object();
  int32_t remaining = maxItems;
  geoClass->ClearError();
  if (geoClass->ObjRefClassId() == -1) {
    if (!CollectGeoObjects(call, geoClass, filter, remaining, answer, -1, false, false) &&
        geoClass->GetErrorCode() == 0) {
      for (int32_t referring : geoClass->GetClassIdsOfModelRefThis()) {
        CollectOwnedObjects(call, geoClass, referring, filter, remaining, answer);
      }
    }
  } else {
    CollectOwnedObjects(call, geoClass, geoClass->ObjRefClassId(), filter, remaining, answer);
  }
  if (remaining != maxItems) {
    answer["Error"] = ErrorCodeZero();
  } else if (geoClass->GetErrorCode() != 0) {
    answer["Error"]["ErrorCode"] = geoClass->GetErrorCode();
    answer["Error"]["DisplayText"] = U8(geoClass->GetErrorMsg());
  } else {
    answer["Error"]["ErrorCode"] = 8;
    answer["Error"]["DisplayText"] = "数据为空";
  }
  return answer;
}
}  // namespace nkquery
