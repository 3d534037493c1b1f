// libFuzzer target of the URL router's text side: the tile grammar, the ids, the query split, the
// JSONP callback, the imagery path and the loggable URL. Every input must answer without a
// crash, and a route's names must stay single path components.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mime/MimeType.h"
#include "router/TileUrlRoute.h"
#include "router/UrlText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The URL reaches the router as ANSI text widened to UTF-16. Units no text widens to (lone
  // surrogates) are reached by an input that starts with byte 1: the rest is taken as UTF-16.
  std::u16string url;
  if (size > 0 && data[0] == 1) {
    for (size_t i = 1; i + 1 < size; i += 2)
      url += static_cast<char16_t>(data[i] | (static_cast<unsigned>(data[i + 1]) << 8));
  } else {
    for (size_t i = 0; i < size; ++i) url += static_cast<char16_t>(data[i]);  // Latin-1 widening
  }
  const nktiles::UrlParts parts = nktiles::SplitUrlQuery(url);
  const nktiles::TileUrlRoute route = nktiles::RouteTileUrl(parts.path);
  if (route.kind == nktiles::TileUrlKind::kInbuiltGlb &&
      (route.name.empty() || route.name == u"." || route.name == u".." ||
       route.name.find_first_of(u"/\\") != std::u16string::npos))
    abort();
  if (route.kind == nktiles::TileUrlKind::kError && route.errorCode != 6) abort();
  (void)nktiles::GetMimeTypeByExt(nktiles::GetFileExtension(parts.path));

  uint32_t ids[3];
  (void)nktiles::ParseUrlIds(parts.path, ids);

  std::u16string callback;
  if (nktiles::ParseJsonpCallback(parts.query, callback)) {
    if (callback.find_first_of(u"();'\"<>\\/ ") != std::u16string::npos) abort();
  }
  std::u16string path(parts.path);
  (void)nktiles::RewriteImageryTilePath(path);

  std::string narrow(reinterpret_cast<const char*>(data), size);
  narrow = narrow.substr(0, narrow.find('\0'));
  const std::string logged = nktiles::UrlForLog(narrow.c_str());
  for (char c : logged)
    if (c == '\n' || c == '\r') abort();
  return 0;
}
