// The JSON answers of the library's attribute, workspace and place-search exports as HTTP answers,
// and the calls nkhost makes of them. Every text the library hands out is freed with nkFreeMem
// here.
#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "LibraryAnswers.h"

namespace nkhost {

// A JSON text of the library (NULL when memory ran out) as an answer; the text is freed. The
// status follows a leading "Error" member's code (its error JSON and its answers that open with
// their outcome); an answer that opens otherwise is a document and 200.
HttpAnswer JsonTextAnswer(char* text, size_t length);

// The UTF-8 JSON text of a request made for the library; empty when a text in it is not UTF-8.
std::string Utf8JsonText(const nlohmann::json& request);

// The attributes of one object of a data source, in field-list form (nkQueryAttrA).
HttpAnswer AnswerObjectAttributes(const std::string& dataSource, int32_t geoClassId, int32_t objId);
// The projects of a depot (nkPrjListA); their layer addresses start with urlPrefix.
HttpAnswer AnswerProjectList(const std::string& depot, const std::string& urlPrefix);
// The layer list of one project of a depot (nkPrjLayerA).
HttpAnswer AnswerProjectLayers(const std::string& depot, const std::string& project);
// The places of the depot's own query folder whose name holds text, UTF-8 (nkQueryPOIA).
HttpAnswer AnswerPlaceSearch(const std::string& depot, const std::string& text);

}  // namespace nkhost
