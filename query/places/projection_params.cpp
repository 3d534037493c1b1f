// The projection parameters of a place source and the degree texts of their central meridian.
#include "places/ProjectionParams.h"

#include "nkfcu/NkStringUtils.h"

namespace nkquery {
namespace {

// Reads the four projection parameters in a fixed order, ellipsoid, central meridian, false
// easting and false northing, and stops at the first one that fails. The projection is set only
// once all four are valid. A malformed meridian travels as an out-of-range number, so one range
// check catches both bad texts and bad values.
constexpr double kRefusedDegrees = 9999.0;

double NumberOf(CNkString text) {
  return NkStringUtils::WToF(text.Trim().c_str());
}

// A text must be one of four known names, in any case; an array must hold exactly two numbers, the
// axis and the inverse flattening.
bool ReadEllipsoid(CMyJsonValue* cs, CNkGeoCoordinateSystem& geo) {
  if (cs == nullptr) return false;
  if (cs->IsStr()) {
    const CNkString name = cs->ValueStr();
    if (name.CompareNoCase(u"WGS84") == 0)
      geo = CNkGeoCoordinateSystem::WGS84();
    else if (name.CompareNoCase(u"XiAn80") == 0)
      geo = CNkGeoCoordinateSystem::XiAn80();
    else if (name.CompareNoCase(u"BeiJing54") == 0)
      geo = CNkGeoCoordinateSystem::Beijing54();
    else if (name.CompareNoCase(u"CGCS2000") == 0)
      geo = CNkGeoCoordinateSystem::CGCS2000();
    else
      return false;
    return true;
  }
  if (!cs->IsArr() || cs->ValueArrLength() != 2) return false;
  CMyJsonValue* a = cs->ValueArrItem(0);
  CMyJsonValue* invF = cs->ValueArrItem(1);
  if (a == nullptr || invF == nullptr || !a->IsNumber() || !invF->IsNumber()) return false;
  // An axis and flattening that make no ellipsoid would give a projection of NaNs.
  return geo.set(a->ValueNumber(), invF->ValueNumber());
}

}  // namespace

// Splits at the first colon and then at the next one in the remainder: "114:30:36" gives 114 +
// 30/60 + 36/3600 = 114.51, and "114:30" gives 114.5. Without a colon the whole text is one
// decimal number.
double ParseDegreesText(const NkWChar* text) {
  CNkString t(text);
  t.Trim();
  const int first = t.Find(u':');
  if (first < 0) return NkStringUtils::WToF(t.c_str());
  if (first == 0) return kRefusedDegrees;
  const double degrees = NumberOf(t.Left(first));
  const CNkString rest = t.Mid(first + 1);
  const int second = rest.Find(u':');
  if (second < 0) return degrees + NumberOf(rest) / 60.0;
  return degrees + NumberOf(rest.Left(second)) / 60.0 + NumberOf(rest.Mid(second + 1)) / 3600.0;
}

bool ReadProjectionParams(CMyJsonObj& procs, CNkProCoordinateSystem& projection,
                          CNkString& errorText) {
  CNkGeoCoordinateSystem geo;
  if (!ReadEllipsoid(procs.Value(u"CS"), geo)) {
    errorText = u"读取坐标系椭球参数出错";
    return false;
  }
  CMyJsonValue* cl = procs.Value(u"CL");
  // The meridian has to be a JSON text, even for plain degrees: "114" is read, the number 114 is
  // refused.
  if (cl == nullptr || !cl->IsStr()) {
    errorText = u"读取坐标系中中央子午线出错";
    return false;
  }
  const double meridian = ParseDegreesText(cl->ValueStr().c_str());
  if (meridian > 180.0 || meridian < -180.0) {
    errorText = u"坐标系中央子午线数据错误";
    return false;
  }
  CMyJsonValue* fe = procs.Value(u"FE");
  if (fe == nullptr || !fe->IsNumber()) {
    errorText = u"坐标系伪东数据错误";
    return false;
  }
  CMyJsonValue* fn = procs.Value(u"FN");
  if (fn == nullptr || !fn->IsNumber()) {
    errorText = u"坐标系伪北数据错误";
    return false;
  }
  // The projection can still refuse the combined values; that is reported with the same text as a
  // bad ellipsoid.
  if (!projection.set(geo, meridian, fe->ValueNumber(), fn->ValueNumber(), 1.0)) {
    errorText = u"读取坐标系椭球参数出错";
    return false;
  }
  return true;
}

}  // namespace nkquery
