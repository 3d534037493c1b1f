// The frame of the two writing answers (attribute update, schema change): the connection, the
// parsed request, and the success answer naming the class's type.
#pragma once
#include "common/Failure.h"
#include "nkcore/dataclass.h"
#include "nkcore/pool.h"

namespace nkquery {
using RequestWork = char* (*)(CNkThreadDBDataSource* connection, Json& request, uint32_t* outLen);
// The pool's error, 5 "无效的json" for a request that is no JSON object, else work's answer.
char* RunWriteRequest(const char* dataSource, const char* request, uint32_t* outLen,
                      RequestWork work);
// {"Error":{"ErrorCode":0},"ClassTypeName":…}
char* ClassTypeNameAnswer(const CNkGeoClass* geoClass, uint32_t* outLen);
}  // namespace nkquery
