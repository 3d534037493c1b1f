// The MIME table of the router. The host sends the type with the bytes, so tile bodies go out as
// "text/plain" (what web clients of these tiles have always been given) and documents as JSON.
#include <string_view>

#include "mime/MimeType.h"

namespace nktiles {
namespace {

struct MimeRow {
  const char16_t* ext;
  const char16_t* mime;
};

// Looked up in this order; the first match wins.
constexpr MimeRow kMimeTable[] = {
    {u".json", u"application/json"},
    {u".czml", u"application/json"},
    {u".geojson", u"application/json"},
    {u".b3dm", u"text/plain"},
    {u".i3dm", u"text/plain"},
    {u".glb", u"text/plain"},
    {u".png", u"image/png"},
    {u".bmp", u"image/bmp"},
    {u".jpg", u"image/jpeg"},
    {u".ktx2", u"image/ktx2"},
    {u".gif", u"image/gif"},
    {u".kml", u"application/vnd.google-earth.kml+xml"},
    {u".kmz", u"application/vnd.google-earth.kmz"},
};
constexpr const char16_t* kDefaultMime = u"application/octet-stream";

bool EqualsAsciiNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::u16string_view GetFileExtension(std::u16string_view path) {
  const size_t nameStart = path.find_last_of(u"/\\");
  const std::u16string_view name =
      nameStart == std::u16string_view::npos ? path : path.substr(nameStart + 1);
  const size_t dot = name.rfind(u'.');
  return dot == std::u16string_view::npos ? std::u16string_view() : name.substr(dot);
}

const char16_t* GetMimeTypeByExt(std::u16string_view ext) {
  const size_t dot = ext.rfind(u'.');
  if (dot != std::u16string_view::npos && dot > 0) ext = ext.substr(dot);
  for (const MimeRow& row : kMimeTable)
    if (EqualsAsciiNoCase(ext, row.ext)) return row.mime;
  return kDefaultMime;
}

}  // namespace nktiles
