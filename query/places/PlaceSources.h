// The three place sources of the search. Each appends the places it finds to the caller's list
// ({"name","lon","lat","z"} objects) and answers true, or answers false and hands back an error
// handle through `error` (when not NULL; a handle already there is closed first).
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "nkfcu/NkString.h"
#include "nkquery/Places.h"
#include "places/PoiQueryConfig.h"

class CNkDBConnectionInfo;

namespace nkquery {

using PlaceList = nlohmann::ordered_json;  // an array

// A map-service layer's query endpoint, asked with one form-encoded POST.
bool QueryPoiArcGis(const PoiProviderRecord& record, const NkWChar* text, double defaultHeight,
                    PlaceList& places, NkErrorHandle* error, const HttpTimeouts& timeouts = {});
// Form encoding: letters, digits and "-_.~" kept, blank "+", every other byte "%XX".
std::string UrlEncode(std::string_view bytes);
// POST (with a body) or GET to the connection's server, port and path; true only for status 200,
// with the body bytes up to the first zero byte.
bool PostHttpRequest(std::string& body, const CNkDBConnectionInfo& connection,
                     const NkWChar* headerLine, const std::string& requestBody,
                     const HttpTimeouts& timeouts);

// A table reached through the database module.
bool QueryPoiDatabase(const PoiProviderRecord& record, const NkWChar* text, double defaultHeight,
                      const std::u16string& queryFolder, PlaceList& places, NkErrorHandle* error);
// A JSON file of places in the query folder.
bool QueryPoiLocalJson(const PoiProviderRecord& record, const NkWChar* text, double defaultHeight,
                       const std::u16string& queryFolder, PlaceList& places, NkErrorHandle* error);

// Stores a new error handle (code, text) in *error when error is not NULL; answers false.
bool FailSource(NkErrorHandle* error, int code, const NkWChar* text);

// One place; a NULL name leaves "name" out.
nlohmann::ordered_json MakePlace(const NkWChar* name, double lon, double lat, double z);

}  // namespace nkquery
