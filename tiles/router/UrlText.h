// Pieces of a URL that the router reads apart from the tile grammar: the query, the JSONP
// callback of a read-only data source, the tile path of an imagery store, and the form of a URL
// that may be written to a log.
#pragma once
#include <string>
#include <string_view>

namespace nktiles {

struct UrlParts {
  std::u16string_view path;
  std::u16string_view query;  // empty when there is none
};
// Splits at the first '?' when it stands after the first character; a '?' at position 0 keeps
// the whole text as the path.
UrlParts SplitUrlQuery(std::u16string_view url);

// The JSONP callback named by the query's "callback" parameter: its value trimmed and cut before
// a ' ', '/' or '\'. The name is echoed into a script, so it must be a plain dotted identifier
// ([A-Za-z_$][A-Za-z0-9_$.]*, at most 128 characters); false when there is none such.
bool ParseJsonpCallback(std::u16string_view query, std::u16string& callback);
// True when the query asks for JSONP at all ("callback=" somewhere in it).
bool QueryAsksForJsonp(std::u16string_view query);

// Imagery stores keep their tiles as "z/y/x.jpg" while clients ask "z/x/y": the last two
// components of the path swap places and ".jpg" is added. Either separator is taken. False (and
// the path left alone) when the path has fewer than two components after its first character.
bool RewriteImageryTilePath(std::u16string& path);

// The URL as it may appear in a log: parameter values of the query replaced by "***" (they may
// carry access tokens) and control characters written as \xHH, so a URL cannot forge log lines.
std::string UrlForLog(const char* url);
// Any other text as it may appear in a log: control characters as \xHH; "null" for NULL.
std::string TextForLog(const char* text);

}  // namespace nktiles
