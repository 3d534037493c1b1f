// The place-name search and the query schemes of a depot folder. Depot and folder names are
// ANSI; every text answer is a new UTF-8 JSON text for nkFreeMem (error JSON on failure).
#pragma once
#include <cstdint>

namespace nkquery {

struct HttpTimeouts {  // of the map-service request
  uint32_t connectMs = 10000;
  uint32_t totalMs = 30000;
};
struct PlaceSearchOptions {
  HttpTimeouts http;
};

// {"poi": text} → {"Error":…,"poi":[{"name","lon","lat","z"}…]} from the sources that the
// folder's "query/POIConfig.json" declares.
char* QueryPOI(const char* queryJson, const char* depot, const char* folder,
               const PlaceSearchOptions& options = {});
// {"Error":…,"schemes":[…]}: the "schemes" of the folder's "query/Schemes.json", unchanged.
char* QuerySchemeGet(const char* depot, const char* folder);
// The bytes of a picture of the folder's "query/" (*len their count); NULL with *len 0 when
// there is no such picture; an error JSON text (and *len untouched) for a NULL argument or an
// unknown depot.
char* QuerySchemeIcon(const char* depot, const char* folder, const char* icon, int* len);

}  // namespace nkquery
