// The local JSON place source: a file of places in the query folder, matched by name pattern.
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkJsonUtils.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/ErrorCodes.h"
#include "places/PlaceSources.h"
#include "places/ProjectionParams.h"

namespace nkquery {
namespace {

// Reads the JSON file that the record's connection names in the query folder and appends a place
// for each usable element of its "poi" array whose name matches the search text. Coordinates are
// taken straight from "lon" and "lat", or converted from "x" and "y" with the projection of
// "procs". An unreadable file or a "poi" that is no array fails the call, while an unusable
// element is skipped and the loop goes on.
bool Fail(NkErrorHandle* error, const NkWChar* text) {
  return FailSource(error, nkframe::kErrBadContent, text);
}

// Takes null as well, so a looked-up key can be passed in without testing first that it exists.
bool IsNumber(CMyJsonValue* v) {
  return v != nullptr && v->IsNumber();
}

}  // namespace

bool QueryPoiLocalJson(const PoiProviderRecord& record, const NkWChar* text, double defaultHeight,
                       const std::u16string& queryFolder, PlaceList& places, NkErrorHandle* error) {
  const std::u16string path = NkUnionPath(queryFolder, record.connection.str());
  CMyJsonObj file;
  if (!NkJsonUtils::ReadJsonFile(path.c_str(), file)) return Fail(error, u"读取json数据文件错误");
  CMyJsonValue* poi = file.Value(u"poi");
  if (poi == nullptr || !poi->IsArr()) return Fail(error, u"json数据错误");
  CMyJsonValue* procs = file.Value(u"procs");
  const bool hasProcs = procs != nullptr && procs->IsObj();
  // A projection that cannot be read leaves the default one, as stored files expect.
  CNkProCoordinateSystem projection;
  // hasProcs stays true whatever the read yields, and the text in ignored is dropped, so x/y
  // places are still converted.
  if (hasProcs) {
    CNkString ignored;
    ReadProjectionParams(*procs->ValueObj(), projection, ignored);
  }
  // The stars let the text stand anywhere in a name: "park" becomes "*park*".
  const CNkString pattern = CNkString(u"*") + CNkString(text).str() + u"*";
  for (int i = 0; i < poi->ValueArrLength(); ++i) {
    CMyJsonValue* element = poi->ValueArrItem(i);
    if (element == nullptr || !element->IsObj()) continue;
    CMyJsonObj& item = *element->ValueObj();
    CMyJsonValue* name = item.Value(u"name");
    if (name == nullptr || !name->IsStr()) continue;
    const CNkString nameText = name->ValueStr();
    if (!NkStringUtils::StrIsMatching(pattern.c_str(), nameText.c_str(), false)) continue;
    CMyJsonValue* z = item.Value(u"z");
    // A z that is text or absent takes defaultHeight.
    const double height = IsNumber(z) ? z->ValueNumber() : defaultHeight;
    CMyJsonValue* lon = item.Value(u"lon");
    CMyJsonValue* lat = item.Value(u"lat");
    CMyJsonValue* x = item.Value(u"x");
    CMyJsonValue* y = item.Value(u"y");
    // Degrees win when an element has both pairs. One with only x/y needs "procs"; without it the
    // element adds nothing.
    if (IsNumber(lon) && IsNumber(lat)) {
      // The zeros are overwritten just below, so that an integer 116 stays an integer instead of
      // passing through a double.
      nlohmann::ordered_json place = MakePlace(nameText.c_str(), 0, 0, height);
      place["lon"] = lon->Json();  // the file's numbers as they are written
      place["lat"] = lat->Json();
      places.push_back(std::move(place));
    } else if (IsNumber(x) && IsNumber(y) && hasProcs) {
      double lo = 0, la = 0;
      CNkProCoordinateSystem::GaussToGeo(x->ValueNumber(), y->ValueNumber(), lo, la, projection);
      places.push_back(MakePlace(nameText.c_str(), lo, la, height));
    }
  }
  return true;
}

}  // namespace nkquery
