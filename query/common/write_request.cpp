// The frame of the writing answers.
#include "common/Connection.h"
#include "common/ParseRequest.h"
#include "common/QueryErrors.h"
#include "common/WriteRequest.h"

namespace nkquery {

char* RunWriteRequest(const char* dataSource, const char* request, uint32_t* outLen,
                      RequestWork work) {
  Failure failure;
  CNkRef<CNkThreadDBDataSource> connection = TakeConnection(dataSource, failure);
  if (!connection) return ErrorAnswer(failure, outLen);
  Json parsed;
  if (!ParseRequestObject(request, parsed)) {
    return ErrorAnswer(Fail(kErrInvalid, u"无效的json"), outLen);
  }
  return work(connection.get(), parsed, outLen);
}

char* ClassTypeNameAnswer(const CNkGeoClass* geoClass, uint32_t* outLen) {
  Json answer = Json::object();
  answer["Error"] = ErrorCodeZero();
  answer["ClassTypeName"] = TextOrNull(geoClass->ClassTypeName());
  return WriteAnswer(std::move(answer), outLen);
}
}  // namespace nkquery
