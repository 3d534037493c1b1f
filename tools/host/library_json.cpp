// nkhost's calls of the library's JSON exports (see LibraryJson.h).
#include <cstring>
#include <nlohmann/json.hpp>
#include <string_view>

#include "LibraryJson.h"
#include "norka/NorkaTileset.h"

namespace nkhost {

// Takes over the text and frees it, so callers must not use it afterwards. The length excludes the
// terminating NUL; a null text gives 500.
HttpAnswer JsonTextAnswer(char* text, size_t length) {
  HttpAnswer answer;
  answer.contentType = "application/json";
  if (text == nullptr) {
    answer.status = 500;
    answer.body = "{\"Error\":{\"ErrorCode\":1}}";
    return answer;
  }
  answer.body.assign(text, length);
  nkFreeMem(text);
  static constexpr std::string_view kLead = "{\"Error\":{\"ErrorCode\":";
  const std::string_view body = answer.body;
  // Only a body that begins with this exact lead is read as an error; an "Error" member further on
  // leaves the status alone. A shorter body simply compares unequal.
  if (body.substr(0, kLead.size()) == kLead) {
    int code = 0;
    // For "16}" the code goes 1, then 1 * 10 + 6 = 16, which gives 404. Code 0 gives 200, so an
    // answer may carry the error member and still be a success.
    for (size_t i = kLead.size(); i < body.size() && body[i] >= '0' && body[i] <= '9'; ++i)
      code = code * 10 + (body[i] - '0');
    answer.status = StatusOfErrorCode(code);
  }
  return answer;
}

// Strict handling makes dump throw on invalid UTF-8, which callers see as an empty string.
std::string Utf8JsonText(const nlohmann::json& request) {
  try {
    return request.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception&) {
    return {};
  }
}

HttpAnswer AnswerObjectAttributes(const std::string& dataSource, int32_t geoClassId,
                                  int32_t objId) {
  uint32_t length = 0;
  char* json = nkQueryAttrA(dataSource.c_str(), geoClassId, objId, true, &length);
  // The length counts the terminating NUL.
  return JsonTextAnswer(json, length > 0 ? length - 1 : 0);
}

HttpAnswer AnswerProjectList(const std::string& depot, const std::string& urlPrefix) {
  char* json = nkPrjListA(depot.c_str(), urlPrefix.c_str());
  return JsonTextAnswer(json, json != nullptr ? std::strlen(json) : 0);
}

HttpAnswer AnswerProjectLayers(const std::string& depot, const std::string& project) {
  char* json = nkPrjLayerA(depot.c_str(), project.c_str());
  return JsonTextAnswer(json, json != nullptr ? std::strlen(json) : 0);
}

// The text travels as a JSON object, such as {"poi":"mill"}; dump escapes any quotes in it.
HttpAnswer AnswerPlaceSearch(const std::string& depot, const std::string& text) {
  // The folder "" is the depot's own query folder.
  const std::string query = nlohmann::json{{"poi", text}}.dump();
  char* json = nkQueryPOIA(query.c_str(), depot.c_str(), "");
  return JsonTextAnswer(json, json != nullptr ? std::strlen(json) : 0);
}

}  // namespace nkhost
