// Ellipsoids, geocentric conversions, local east-north-up frames and the Gauss projection,
// all on GeographicLib. Bad numbers never throw: they give NaN results or a refused set().
#include "nkfcu/NkGeoCoordSys.h"

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/TransverseMercator.hpp>
#include <GeographicLib/TransverseMercatorExact.hpp>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// invF 0 is a sphere: a stored 0 must not turn into a division by zero.
bool IsValidEllipsoid(double a, double invF) {
  return std::isfinite(a) && a > 0 && std::isfinite(invF) && (invF == 0 || invF > 1);
}

double Flattening(double invF) {
  return invF == 0 ? 0.0 : 1.0 / invF;
}

// Empty for an invalid ellipsoid, so callers answer NaN instead of letting GeographicLib throw.
std::optional<GeographicLib::Geocentric> MakeGeocentric(const CNkGeoCoordinateSystem& cs) {
  if (!IsValidEllipsoid(cs.SemimajorAxis(), cs.InverseFlattening())) return std::nullopt;
  return GeographicLib::Geocentric(cs.SemimajorAxis(), Flattening(cs.InverseFlattening()));
}

}  // namespace

CNkGeoCoordinateSystem::CNkGeoCoordinateSystem() : m_a(6378137.0), m_invF(298.257223563) {}

CNkGeoCoordinateSystem::CNkGeoCoordinateSystem(double a, double invF) : m_a(a), m_invF(invF) {}

bool CNkGeoCoordinateSystem::set(double a, double invF) {
  if (!IsValidEllipsoid(a, invF)) return false;
  m_a = a;
  m_invF = invF;
  return true;
}

const CNkGeoCoordinateSystem& CNkGeoCoordinateSystem::WGS84() {
  static const CNkGeoCoordinateSystem cs(6378137.0, 298.257223563);
  return cs;
}

const CNkGeoCoordinateSystem& CNkGeoCoordinateSystem::XiAn80() {
  static const CNkGeoCoordinateSystem cs(6378140.0, 298.257);
  return cs;
}

const CNkGeoCoordinateSystem& CNkGeoCoordinateSystem::Beijing54() {
  static const CNkGeoCoordinateSystem cs(6378245.0, 298.3);
  return cs;
}

const CNkGeoCoordinateSystem& CNkGeoCoordinateSystem::CGCS2000() {
  static const CNkGeoCoordinateSystem cs(6378137.0, 298.257222101);
  return cs;
}

void CNkGeoCoordinateSystem::LonLat2ECI(double lon, double lat, double h, double& x, double& y,
                                        double& z, const CNkGeoCoordinateSystem& cs) {
  x = y = z = kNaN;
  const auto geo = MakeGeocentric(cs);
  // GeographicLib folds a latitude past the pole into NaN itself; the test keeps that explicit.
  if (!geo || !(std::abs(lat) <= 90)) return;
  geo->Forward(lat, lon, h, x, y, z);
}

void CNkGeoCoordinateSystem::ECI2LonLat(double x, double y, double z, double& lon, double& lat,
                                        double& h, const CNkGeoCoordinateSystem& cs) {
  lon = lat = h = kNaN;
  const auto geo = MakeGeocentric(cs);
  if (!geo) return;
  geo->Reverse(x, y, z, lat, lon, h);
}

void CNkGeoCoordinateSystem::EastNorthUpToFixedFrame(double x, double y, double z,
                                                     bool withTranslation, double m[4][4],
                                                     const CNkGeoCoordinateSystem& cs) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] = kNaN;
  m[3][0] = m[3][1] = m[3][2] = 0;
  m[3][3] = 1;
  const auto geo = MakeGeocentric(cs);
  if (!geo) return;
  // Reverse's rotation holds east, north and up as its columns; GeographicLib keeps it finite
  // at the poles (longitude 0) and at the centre, where no normal exists.
  std::vector<double> rot(9);
  double lat = 0, lon = 0, h = 0;
  geo->Reverse(x, y, z, lat, lon, h, rot);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[r][c] = rot[static_cast<size_t>(3 * r + c)];
  m[0][3] = withTranslation ? x : 0.0;
  m[1][3] = withTranslation ? y : 0.0;
  m[2][3] = withTranslation ? z : 0.0;
}

// One of the two projections, fixed at set(); shared between copies since it never changes.
struct CNkProCoordinateSystem::Impl {
  Impl(const CNkGeoCoordinateSystem& geo, double scale) {
    const double f = Flattening(geo.InverseFlattening());
    if (f > 0)
      exact.emplace(geo.SemimajorAxis(), f, scale);
    else
      series.emplace(geo.SemimajorAxis(), f, scale);
  }

  std::optional<GeographicLib::TransverseMercatorExact> exact;
  std::optional<GeographicLib::TransverseMercator> series;  // the sphere, where exact needs f > 0

  void Forward(double lon0, double lat, double lon, double& x, double& y) const {
    if (exact)
      exact->Forward(lon0, lat, lon, x, y);
    else
      series->Forward(lon0, lat, lon, x, y);
  }
  void Reverse(double lon0, double x, double y, double& lat, double& lon) const {
    if (exact)
      exact->Reverse(lon0, x, y, lat, lon);
    else
      series->Reverse(lon0, x, y, lat, lon);
  }
};

CNkProCoordinateSystem::CNkProCoordinateSystem()
    : m_geo(CNkGeoCoordinateSystem::WGS84()),
      m_cm(120.0),
      m_fe(5000000.0),
      m_fn(0.0),
      m_k(1.0),
      m_impl(std::make_shared<const Impl>(m_geo, m_k)) {}

CNkProCoordinateSystem::~CNkProCoordinateSystem() = default;
CNkProCoordinateSystem::CNkProCoordinateSystem(const CNkProCoordinateSystem& o) = default;
CNkProCoordinateSystem& CNkProCoordinateSystem::operator=(const CNkProCoordinateSystem& o) =
    default;

bool CNkProCoordinateSystem::set(const CNkGeoCoordinateSystem& geo, double centralMeridian,
                                 double falseEasting, double falseNorthing, double scale) {
  // Negated comparisons so that NaN is refused too.
  if (!IsValidEllipsoid(geo.SemimajorAxis(), geo.InverseFlattening()) || !(scale > 0) ||
      !std::isfinite(scale) || !(centralMeridian >= -180 && centralMeridian <= 180) ||
      !std::isfinite(falseEasting) || !std::isfinite(falseNorthing))
    return false;
  m_impl = std::make_shared<const Impl>(geo, scale);
  m_geo = geo;
  m_cm = centralMeridian;
  m_fe = falseEasting;
  m_fn = falseNorthing;
  m_k = scale;
  return true;
}

void CNkProCoordinateSystem::GeoToGauss(double lon, double lat, double& x, double& y,
                                        const CNkProCoordinateSystem& p) {
  x = y = kNaN;
  if (!(std::abs(lat) <= 90) || !std::isfinite(lon)) return;
  double e = 0, n = 0;
  p.m_impl->Forward(p.m_cm, lat, lon, e, n);
  x = p.m_fe + e;
  y = p.m_fn + n;
}

void CNkProCoordinateSystem::GaussToGeo(double x, double y, double& lon, double& lat,
                                        const CNkProCoordinateSystem& p) {
  lon = lat = kNaN;
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  // GeographicLib answers the longitude normalised to [-180, 180].
  p.m_impl->Reverse(p.m_cm, x - p.m_fe, y - p.m_fn, lat, lon);
}
