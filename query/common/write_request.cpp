// The frame of the writing answers.
#include "common/Connection.h"
#include "common/ParseRequest.h"
#include "common/QueryErrors.h"
#include "common/WriteRequest.h"
#include "nkfcu/NkJson.h"

namespace nkquery {

char* RunWriteRequest(const char* dataSource, const char* request, uint32_t* outLen,
                      RequestWork work) {
  Failure failure;
  // The connection is taken before the request is parsed, so a bad data source is the error
  // answered even when the JSON is malformed too.
  CNkRef<CNkThreadDBDataSource> connection = TakeConnection(dataSource, failure);
  if (!connection) return ErrorAnswer(failure, outLen);
  Json parsed;
  if (!ParseRequestObject(request, parsed)) {
    return ErrorAnswer(Fail(kErrInvalid, u"无效的json"), outLen);
  }
  // The work borrows the connection: the local reference holds it only until this call returns, so
  // the pointer must not be kept.
  return work(connection.get(), parsed, outLen);
}

char* ClassTypeNameAnswer(const CNkGeoClass* geoClass, uint32_t* outLen) {
  // Written as text: every update answers it.
  std::string text = R"({"Error":{"ErrorCode":0},"ClassTypeName":)";
  // A class without a type name answers a bare JSON null, not a quoted text.
  if (geoClass->ClassTypeName() == nullptr) {
    text += "null";
  } else {
    NkWriteJsonString(U8(geoClass->ClassTypeName()), text);
  }
  text += '}';
  return TextAnswer(text, outLen);
}
}  // namespace nkquery
