// What nkhost asks of libNorkaTileset.so, turned into HTTP answers: every buffer the library
// hands out is freed with nkFreeMem and every handle closed with nkCloseHandle here.
#pragma once
#include <cstdint>
#include <string>

#include "HttpMessage.h"

namespace nkhost {

struct HttpAnswer {
  int status = 200;
  std::string contentType;
  std::string body;
  SharedBody shared;  // a tile answer: the library's buffer itself, instead of body
  int dataType = -1;  // the library's data-type code of a tile answer (sent as X-Norka-Type)
};

// The HTTP status of one of the library's error codes: 0 is 200, what does not exist (2, 16) 404,
// a bad argument (6) 400, a refused
// query condition (403) 403, 12 (not supported) 501, others 500.
int StatusOfErrorCode(int code);

// The bytes a tile URL of a data source names, with the library's MIME type and data-type code
// (0 root and 1 tile tileset.json, 2 b3dm, 3 i3dm, 4 glb, 5 texture, 6 read-only data); a failure
// answers
// its error code and text as error JSON (404 for what does not exist, 400 for a bad request).
HttpAnswer AnswerTileUrl(const std::string& dataSource, const std::string& url);
// The root tileset URIs of a data source, each prefixed with base.
HttpAnswer AnswerLayerList(const std::string& dataSource, const std::string& base);
// The throughput figures of all request threads, summed: {"cacheBytes":..,"builtBytes":..,
// "sentBytes":..,"threads":n}.
HttpAnswer AnswerStatistics();

// Registers the calling request thread with the library's statistics once.
void RegisterRequestThread();
// Reports what the calling thread sent.
void ReportSent(uint32_t bytes, uint32_t milliseconds);

}  // namespace nkhost
