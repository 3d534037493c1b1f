// Read-only data sources answer from their own store: "*.json" documents as UTF-8 text, JSONP
// ("?callback=name") of the "tile.json" beside the store, and any other path as stored bytes
// whose type the store names. Imagery stores ("earth.nkd") keep z/y/x.jpg for a client's z/x/y.
#include <strings.h>

#include <string>

#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkJson.h"
#include "nkfcu/NkJsonUtils.h"
#include "nkfcu/NkRef.h"
#include "nkfcu/NkString.h"
#include "nkframe/ErrorOut.h"
#include "router/ReadOnlyUrl.h"
#include "router/UrlRouter.h"
#include "router/UrlText.h"

namespace nktiles {
namespace {

// Serves requests to a read-only data source in one of three ways, which GetReadOnlyData tries in
// order: a ".json" path is a document of the store, a path without extension but with a callback
// query is JSONP, and the rest is tile data. The answer carries the bytes, the extension for the
// MIME type and whether a MIME object is wanted. Null bytes mean failure, with the reason put in
// outError.
bool IsImageryStore(const char* dataSource) {
  std::string lower(dataSource);
  // Only A to Z are folded, so "D:/Earth.NKD" matches, as does a name with more text after it.
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return lower.find("earth.nkd") != std::string::npos;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  return CNkString(a).CompareNoCase(CNkString(b).c_str()) == 0;
}

char* JsonText(const CMyJsonObj& json, uint32_t* outLen) {
  char* text = json.CreateUTF8Json(true);
  *outLen = static_cast<uint32_t>(std::char_traits<char>::length(text));
  return text;
}

// callback(<the JSON of tile.json beside the store>);
char* JsonpAnswer(CNkDBDataSource* ds, std::u16string_view query, uint32_t* outLen,
                  NkErrorHandle* outError) {
  std::u16string callback;
  if (!ParseJsonpCallback(query, callback)) {
    nkframe::StoreNewError(outError, 6, u"callback 参数无效");
    return nullptr;
  }
  CNkRef<CNkDBConnectionInfo> info(ds->GetConnectionInfo());
  std::u16string folder(info ? info->GetDatabase() : u"");
  for (char16_t& c : folder)
    if (c == u'\\') c = u'/';
  // Cuts the database path to its folder: "D:/maps/a.nkd" becomes "D:/maps". A path with no slash,
  // or only one at position 0, is kept whole.
  if (const size_t last = folder.rfind(u'/'); last != std::u16string::npos && last > 0)
    folder.resize(last);
  CMyJsonObj json;
  if (!NkJsonUtils::ReadJsonFile((folder + u"/tile.json").c_str(), json, outError)) return nullptr;
  std::u16string script = callback;
  script += u'(';
  script += json.CreateJson(true).str();
  script += u");";
  const std::string utf8 = CNkString(script).ToUtf8();
  *outLen = static_cast<uint32_t>(utf8.size());
  return NkAnswerDup(utf8);
}

}  // namespace

ReadOnlyAnswer GetReadOnlyData(UrlRequestProgress& progress, const char* dataSource,
                               CNkDBDataSource* ds, std::u16string_view path,
                               std::u16string_view query, std::u16string_view ext, uint32_t* outLen,
                               NkErrorHandle* outError) {
  ReadOnlyAnswer answer;
  answer.ext = ext;
  const std::u16string storePath(path);
  if (EqualsNoCase(ext, u".json")) {
    progress.step = UrlStep::kReadOnlyJson;
    CMyJsonObj json;
    if (ds->GetTileJson(storePath.c_str(), json))
      answer.bytes = JsonText(json, outLen);
    else
      nkframe::StoreObjectError(outError, ds);
    progress.step = UrlStep::kReadOnlyJsonDone;
    return answer;
  }
  // With an extension other than ".json", a callback in the query is ignored and the path is read
  // as tile data.
  if (ext.empty() && !query.empty() && QueryAsksForJsonp(query)) {
    answer.withMime = false;
    answer.bytes = JsonpAnswer(ds, query, outLen, outError);
    return answer;
  }
  progress.step = UrlStep::kReadOnlyTileData;
  std::u16string tilePath = storePath;
  // The rewrite changes tilePath, so it must stay the last test. "/5/10/20" becomes
  // "/5/20/10.jpg", and the MIME type follows the new extension.
  if (ext.empty() && IsImageryStore(dataSource) && RewriteImageryTilePath(tilePath))
    answer.ext = u".jpg";
  CNkString typeText;
  uint8_t* bytes = ds->GetTileData(tilePath.c_str(), &typeText, outLen);
  if (bytes == nullptr) {
    *outLen = 0;
    nkframe::StoreObjectError(outError, ds);
  } else if (!typeText.IsEmpty()) {
    // A type named by the store wins over the URL's extension and over the ".jpg" set above.
    answer.ext = typeText.str();
  }
  answer.bytes = reinterpret_cast<char*>(bytes);
  progress.step = UrlStep::kReadOnlyDataDone;
  return answer;
}

}  // namespace nktiles
