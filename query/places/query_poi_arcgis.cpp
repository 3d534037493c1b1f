// The map-service place source: the features of a point layer whose name field holds the text.
#include "nkcore/dbdatasource.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkRef.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/ErrorCodes.h"
#include "places/PlaceSources.h"

namespace nkquery {
namespace {

// Asks the map service for features matching the text and converts them to places. The connection
// string gives server and path, the where clause goes out as a form-encoded POST, and the JSON
// answer is checked for point geometry before its features are read. The service's projected
// coordinates are turned into longitude and latitude with the record's projection. An answer
// without features counts as a failure, so the search keeps an error for it.
bool Fail(NkErrorHandle* error, const NkWChar* text) {
  return FailSource(error, nkframe::kErrBadContent, text);
}

double NumberOr(CMyJsonObj& feature, const NkWChar* path, double otherwise) {
  CMyJsonValue* v = feature.ValueEx(path);
  return v != nullptr && v->IsNumber() ? v->ValueNumber() : otherwise;
}

// namefield like '%text%' with the text's quotes doubled, so it stays one string literal.
CNkString WhereClause(const CNkString& nameField, const NkWChar* text) {
  CNkString quoted(text);
  // For the field NAME and the text O'Hare the clause becomes NAME like '%O''Hare%'.
  quoted.Replace(u"'", u"''");
  return nameField + u" like '%" + quoted.str() + u"%'";
}

}  // namespace

bool QueryPoiArcGis(const PoiProviderRecord& record, const NkWChar* text, double defaultHeight,
                    PlaceList& places, NkErrorHandle* error, const HttpTimeouts& timeouts) {
  CNkRef<CNkDBConnectionInfo> connection(
      CNkDBConnectionInfo::FromConnectionString(record.connection.c_str(), nullptr));
  if (!connection) return Fail(error, u"获取ArcGIS地名查询数据错误");
  const CNkString path(connection->GetDatabase());
  // A path that stops at the service is extended to its layer 0: a path ending in "/MapServer"
  // then ends in "/MapServer/0/query". One that already contains "/0/query" is used unchanged.
  if (path.Find(u"/0/query") < 0) connection->SetDatabase((path + u"/0/query").c_str());

  const std::string where = NkStringUtils::ToUtf8(WhereClause(record.nameField, text).str());
  // The clause must be encoded, since an "&" in the searched text would otherwise start a new form
  // field and a "%" would be read as an escape.
  const std::string requestBody = "where=" + UrlEncode(where) + "&f=pjson";
  std::string body;
  if (!PostHttpRequest(body, *connection.get(), u"Content-Type: application/x-www-form-urlencoded;",
                       requestBody, timeouts))
    return Fail(error, u"获取ArcGIS地名查询数据错误");

  CMyJsonObj answer;
  if (!answer.LoadUTF8(body.data(), body.size())) return Fail(error, u"ArcGIS地名查询数据错误");
  CMyJsonValue* geometryType = answer.Value(u"geometryType");
  if (geometryType == nullptr || !geometryType->IsStr())
    return Fail(error, u"获取ArcGIS地名查询数据几何类型错误");
  if (geometryType->ValueStr().CompareNoCase(u"esriGeometryPoint") != 0)
    return Fail(error, u"ArcGIS查询目前仅支持点层数据");
  CMyJsonValue* features = answer.Value(u"features");
  if (features == nullptr || !features->IsArr()) return Fail(error, u"ArcGIS地名查询数据错误");
  if (features->ValueArrLength() == 0) return Fail(error, u"ArcGIS地名查询数据为空");

  // Places are gathered here first and moved to the caller's list after the loop, so an exception
  // during the conversion leaves that list without partial results.
  PlaceList found = PlaceList::array();
  for (int i = 0; i < features->ValueArrLength(); ++i) {
    CMyJsonValue* item = features->ValueArrItem(i);
    if (item == nullptr || !item->IsObj()) continue;
    CMyJsonObj& feature = *item->ValueObj();
    CMyJsonValue* name = feature.ValueEx(u"attributes\\NAME");
    const CNkString nameText = name != nullptr && name->IsStr() ? name->ValueStr() : CNkString();
    const double x = NumberOr(feature, u"geometry\\x", 0.0);
    const double y = NumberOr(feature, u"geometry\\y", 0.0);
    // Only a missing or non-numeric height falls back to the configured one; a height of 0 sent by
    // the service is kept.
    const double z = NumberOr(feature, u"geometry\\z", defaultHeight);
    double lon = 0, lat = 0;
    CNkProCoordinateSystem::GaussToGeo(x, y, lon, lat, record.projection);
    found.push_back(
        MakePlace(name != nullptr && name->IsStr() ? nameText.c_str() : nullptr, lon, lat, z));
  }
  for (auto& place : found) places.push_back(std::move(place));
  return true;
}

}  // namespace nkquery
