// Geodetic and Gauss (transverse Mercator) coordinate systems on GeographicLib.
// Degrees for longitude and latitude, metres for heights; "ECI" is Earth-centred Earth-fixed.
#pragma once
#include <memory>

#include "nkfcu/NkTypes.h"

class NKFCU_API CNkGeoCoordinateSystem {
 public:
  CNkGeoCoordinateSystem();  // WGS84
  // Kept as given: an invalid pair (see set) gives NaN results and is refused by a projection.
  CNkGeoCoordinateSystem(double a, double invF);
  // Valid: a > 0 and finite, invF 0 (a sphere) or above 1. False and unchanged when invalid.
  bool set(double a, double invF);
  double SemimajorAxis() const { return m_a; }
  double InverseFlattening() const { return m_invF; }
  static const CNkGeoCoordinateSystem& WGS84();
  static const CNkGeoCoordinateSystem& XiAn80();
  static const CNkGeoCoordinateSystem& Beijing54();
  static const CNkGeoCoordinateSystem& CGCS2000();
  static void LonLat2ECI(double lon, double lat, double h, double& x, double& y, double& z,
                         const CNkGeoCoordinateSystem& cs = WGS84());
  static void ECI2LonLat(double x, double y, double z, double& lon, double& lat, double& h,
                         const CNkGeoCoordinateSystem& cs = WGS84());
  static void EastNorthUpToFixedFrame(double x, double y, double z, bool withTranslation,
                                      double m[4][4], const CNkGeoCoordinateSystem& cs = WGS84());

 private:
  double m_a;
  double m_invF;
};

class NKFCU_API CNkProCoordinateSystem {
 public:
  CNkProCoordinateSystem();  // WGS84, 120, 5000000, 0, 1
  ~CNkProCoordinateSystem();
  CNkProCoordinateSystem(const CNkProCoordinateSystem& o);
  CNkProCoordinateSystem& operator=(const CNkProCoordinateSystem& o);
  bool set(const CNkGeoCoordinateSystem& geo, double centralMeridian, double falseEasting,
           double falseNorthing, double scale);
  const CNkGeoCoordinateSystem& GeoCS() const { return m_geo; }
  double CentralMeridian() const { return m_cm; }
  double FalseEasting() const { return m_fe; }
  double FalseNorthing() const { return m_fn; }
  double ScaleFactor() const { return m_k; }
  static void GeoToGauss(double lon, double lat, double& x, double& y,
                         const CNkProCoordinateSystem& p);
  static void GaussToGeo(double x, double y, double& lon, double& lat,
                         const CNkProCoordinateSystem& p);

 private:
  struct Impl;
  CNkGeoCoordinateSystem m_geo;
  double m_cm, m_fe, m_fn, m_k;
  std::shared_ptr<const Impl> m_impl;
};
