// Geocentric conversions, east-north-up frames and the Gauss projection, checked against values
// computed once with PROJ's cct (an implementation independent of ours) and committed here.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "nkfcu/NkGeoCoordSys.h"

namespace {

using Geo = CNkGeoCoordinateSystem;
using Pro = CNkProCoordinateSystem;

// Serves both as bad input and as a starting value for outputs: comparisons with NaN are false, so
// an output that a conversion leaves unwritten fails its check.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The tables store this tag instead of a Geo, so no library call runs while they are initialised;
// EllipsoidOf looks the object up when a test runs.
enum class Ell { WGS84, CGCS2000, XiAn80, Beijing54 };

// A new enumerator needs a case here and in NameOf. Without one its rows would be computed on
// WGS84 and labelled "?" in the trace.
const Geo& EllipsoidOf(Ell e) {
  switch (e) {
    case Ell::WGS84:
      return Geo::WGS84();
    case Ell::CGCS2000:
      return Geo::CGCS2000();
    case Ell::XiAn80:
      return Geo::XiAn80();
    case Ell::Beijing54:
      return Geo::Beijing54();
  }
  // Reached just for a value outside the four enumerators. The switch has no default, which lets
  // the compiler warn when an enumerator is left out.
  return Geo::WGS84();
}

const char* NameOf(Ell e) {
  switch (e) {
    case Ell::WGS84:
      return "WGS84";
    case Ell::CGCS2000:
      return "CGCS2000";
    case Ell::XiAn80:
      return "XiAn80";
    case Ell::Beijing54:
      return "Beijing54";
  }
  return "?";
}

// Difference of two longitudes on the circle, so that 180 and -180 are the same meridian.
double LonDiff(double a, double b) {
  // remainder rounds to the nearest multiple of 360, so the result lies in [-180, 180]: 180 -
  // (-180) = 360 gives 0, and -179.5 - 179.5 = -359 gives 1. fmod would leave the -359 as it is.
  return std::remainder(a - b, 360.0);
}

// 10 µm separates WGS84 from CGCS2000 (their polar radii differ by 105 µm).
constexpr double kMetres = 1e-5;
// A degree of latitude is about 111 km, so 1e-10 degrees is about 11 µm on the ground, in step
// with kMetres. The table rounds to 1 µm, which is roughly ten times finer than that.
constexpr double kDegrees = 1e-10;

// One row serves both directions: the forward test goes from lon, lat (degrees) and h (metres) to
// x, y, z (metres), and the reverse test goes back.
struct EcefCase {
  Ell ell;
  double lon, lat, h;
  double x, y, z;
};

// Made with, for each ellipsoid (a, rf) of the named four:
//   printf '0 0 0\n180 0 0\n0 90 0\n45 -90 100\n116.391 39.907 43.5\n-179.5 -33.9 -30\n' |
//     cct -d 6 +proj=cart +a=<a> +rf=<rf>
// GeographicLib's CartConvert -p 6 -e <a> 1/<rf> (input "lat lon h") prints the same digits.
const EcefCase kEcef[] = {
    {Ell::WGS84, 0, 0, 0, 6378137.000000, 0.000000, 0.000000},        // equator, prime meridian
    {Ell::WGS84, 180, 0, 0, -6378137.000000, 0.000000, 0.000000},     // antimeridian
    {Ell::WGS84, 0, 90, 0, 0.000000, 0.000000, 6356752.314245},       // north pole
    {Ell::WGS84, 45, -90, 100, 0.000000, 0.000000, -6356852.314245},  // south pole, height
    {Ell::WGS84, 116.391, 39.907, 43.5, -2177743.814277, 4388767.304409, 4070097.815529},
    {Ell::WGS84, -179.5, -33.9, -30, -5299226.271357, -46245.647063, -3537228.615552},
    {Ell::CGCS2000, 0, 0, 0, 6378137.000000, 0.000000, 0.000000},
    {Ell::CGCS2000, 180, 0, 0, -6378137.000000, 0.000000, 0.000000},
    {Ell::CGCS2000, 0, 90, 0, 0.000000, 0.000000, 6356752.314140},
    {Ell::CGCS2000, 45, -90, 100, 0.000000, 0.000000, -6356852.314140},
    {Ell::CGCS2000, 116.391, 39.907, 43.5, -2177743.814292, 4388767.304439, 4070097.815423},
    {Ell::CGCS2000, -179.5, -33.9, -30, -5299226.271384, -46245.647064, -3537228.615453},
    {Ell::XiAn80, 0, 0, 0, 6378140.000000, 0.000000, 0.000000},
    {Ell::XiAn80, 180, 0, 0, -6378140.000000, 0.000000, 0.000000},
    {Ell::XiAn80, 0, 90, 0, 0.000000, 0.000000, 6356755.288158},
    {Ell::XiAn80, 45, -90, 100, 0.000000, 0.000000, -6356855.288158},
    {Ell::XiAn80, 116.391, 39.907, 43.5, -2177744.840838, 4388769.373218, 4070099.713595},
    {Ell::XiAn80, -179.5, -33.9, -30, -5299228.768033, -46245.668852, -3537230.264242},
    {Ell::Beijing54, 0, 0, 0, 6378245.000000, 0.000000, 0.000000},
    {Ell::Beijing54, 180, 0, 0, -6378245.000000, 0.000000, 0.000000},
    {Ell::Beijing54, 0, 90, 0, 0.000000, 0.000000, 6356863.018773},
    {Ell::Beijing54, 45, -90, 100, 0.000000, 0.000000, -6356963.018773},
    {Ell::Beijing54, 116.391, 39.907, 43.5, -2177780.258734, 4388840.750257, 4070169.855428},
    {Ell::Beijing54, -179.5, -33.9, -30, -5299315.211161, -46246.423229, -3537291.395674},
};

// The comparison has to be exact. WGS84 and CGCS2000 share the semimajor axis, and their inverse
// flattenings differ by about 1.5e-6, so a loose tolerance would let one stand in for the other.
TEST(Coordinates, NamedEllipsoids) {
  EXPECT_EQ(Geo::WGS84().SemimajorAxis(), 6378137.0);
  EXPECT_EQ(Geo::WGS84().InverseFlattening(), 298.257223563);
  EXPECT_EQ(Geo::CGCS2000().SemimajorAxis(), 6378137.0);
  EXPECT_EQ(Geo::CGCS2000().InverseFlattening(), 298.257222101);
  EXPECT_EQ(Geo::XiAn80().SemimajorAxis(), 6378140.0);
  EXPECT_EQ(Geo::XiAn80().InverseFlattening(), 298.257);
  EXPECT_EQ(Geo::Beijing54().SemimajorAxis(), 6378245.0);
  EXPECT_EQ(Geo::Beijing54().InverseFlattening(), 298.3);
  EXPECT_EQ(Geo().InverseFlattening(), 298.257223563);  // the default is WGS84
}

// LonLat2ECI takes no time argument, and longitude 0 lands on +x in the table, so the result turns
// with the Earth whatever the method's name suggests.
TEST(Coordinates, LonLatToEcefMatchesReference) {
  for (const auto& c : kEcef) {
    SCOPED_TRACE(testing::Message() << NameOf(c.ell) << " " << c.lon << " " << c.lat << " " << c.h);
    double x = 0, y = 0, z = 0;
    Geo::LonLat2ECI(c.lon, c.lat, c.h, x, y, z, EllipsoidOf(c.ell));
    EXPECT_NEAR(x, c.x, kMetres);
    EXPECT_NEAR(y, c.y, kMetres);
    EXPECT_NEAR(z, c.z, kMetres);
  }
}

// The inputs are the table's rounded coordinates, not the output of LonLat2ECI, so an error shared
// by both directions cannot cancel out.
TEST(Coordinates, EcefToLonLatMatchesReference) {
  for (const auto& c : kEcef) {
    SCOPED_TRACE(testing::Message() << NameOf(c.ell) << " " << c.x << " " << c.y << " " << c.z);
    double lon = kNaN, lat = kNaN, h = kNaN;
    Geo::ECI2LonLat(c.x, c.y, c.z, lon, lat, h, EllipsoidOf(c.ell));
    EXPECT_NEAR(lat, c.lat, kDegrees);
    EXPECT_NEAR(h, c.h, kMetres);
    // The range needs its own check because LonDiff folds full turns away: a longitude of 180.5
    // would pass as equal to -179.5.
    EXPECT_GE(lon, -180.0);
    EXPECT_LE(lon, 180.0);
    // On the axis every longitude is the same point; the reverse answers 0 there.
    EXPECT_NEAR(LonDiff(lon, std::abs(c.lat) == 90 ? 0.0 : c.lon), 0.0, kDegrees);
  }
}

// Inputs outside [-180, 180] must come back folded: 190 as -170, and -540 as 180 or -180, since
// LonDiff takes either sign.
TEST(Coordinates, EcefRoundTripKeepsLongitudeInRange) {
  const double lons[] = {-180, -179.999999, -0.5, 0, 179.999999, 180, 190, -540};
  for (double lon : lons) {
    SCOPED_TRACE(lon);
    double x, y, z, lon2, lat2, h2;
    // Both calls leave the ellipsoid out, so latitude and height come back right just as long as
    // the two default arguments agree.
    Geo::LonLat2ECI(lon, 12.5, 2500, x, y, z);
    Geo::ECI2LonLat(x, y, z, lon2, lat2, h2);
    EXPECT_GE(lon2, -180.0);
    EXPECT_LE(lon2, 180.0);
    EXPECT_NEAR(LonDiff(lon2, lon), 0.0, 1e-9);
    EXPECT_NEAR(lat2, 12.5, 1e-9);
    EXPECT_NEAR(h2, 2500, 1e-6);
  }
}

// Bad input is reported through the outputs: each of the three coordinates must become NaN, not
// just the one that depends on the bad value.
TEST(Coordinates, BadLatitudeOrEllipsoidGivesNaN) {
  // The Geo constructor takes numbers that set() refuses, so the conversions have to check the
  // ellipsoid themselves.
  struct Case {
    double lat;
    Geo cs;
  };
  // 90.000001 lies just past the limit, while 90 itself is valid and appears in kEcef. An inverse
  // flattening of 0.5 would mean f = 2, a negative polar radius.
  const Case cases[] = {
      {90.000001, Geo::WGS84()},   {-91, Geo::WGS84()},  {kNaN, Geo::WGS84()},
      {10, Geo(0, 298.257223563)},  // an unchecked database row: never divides, never throws
      {10, Geo(6378137, 0.5)},     {10, Geo(kInf, 300)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.lat << " a=" << c.cs.SemimajorAxis() << " invF=" << c.cs.InverseFlattening());
    // The outputs start as ordinary numbers here, so the NaN must be written by the conversion.
    double x = 0, y = 0, z = 0;
    // Longitude 10 and height 0 are valid, so the NaN can come from nothing but the latitude or
    // the ellipsoid of the row.
    Geo::LonLat2ECI(10, c.lat, 0, x, y, z, c.cs);
    EXPECT_TRUE(std::isnan(x) && std::isnan(y) && std::isnan(z));
  }
  double lon = 0, lat = 0, h = 0;
  // The reverse has no latitude to reject. The point itself is an ordinary one on the equator,
  // which leaves the negative axis as the sole reason for NaN.
  Geo::ECI2LonLat(6378137, 0, 0, lon, lat, h, Geo(-1, 300));
  EXPECT_TRUE(std::isnan(lon) && std::isnan(lat) && std::isnan(h));
}

// set() either takes both values or leaves the object as it was, and its return value says which.
TEST(Coordinates, EllipsoidSetRefusesInvalidValues) {
  struct Case {
    double a, invF;
    bool ok;
  };
  // An inverse flattening of 0 stands for f = 0, not for a division by zero. Other values must be
  // finite and above 1: 1.0000001 is accepted, exactly 1 is not.
  const Case cases[] = {
      {6378137, 298.257223563, true},
      {6371000, 0, true},  // a sphere
      {1, 1.0000001, true},
      {0, 298.3, false},
      {-6378137, 298.3, false},
      {kNaN, 298.3, false},
      {kInf, 298.3, false},
      {6378137, 1, false},  // f = 1 flattens the ellipsoid to a disc
      {6378137, 0.5, false},
      {6378137, -298.3, false},
      {6378137, kNaN, false},
      {6378137, kInf, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " " << c.invF);
    // The starting ellipsoid shares neither number with a row below, so a set() that reports
    // success without storing shows up, and so does a refusal that has already stored one of the
    // values.
    Geo cs = Geo::XiAn80();
    EXPECT_EQ(cs.set(c.a, c.invF), c.ok);
    if (c.ok) {
      EXPECT_EQ(cs.SemimajorAxis(), c.a);
      EXPECT_EQ(cs.InverseFlattening(), c.invF);
    } else {
      // In the row with a = 6378137 and invF = 1 the axis alone is valid; it must still read
      // 6378140 afterwards.
      EXPECT_EQ(cs.SemimajorAxis(), 6378140.0);
      EXPECT_EQ(cs.InverseFlattening(), 298.257);
    }
  }
}

// With no flattening the normal passes through the centre, so geodetic and geocentric latitude
// agree and the expected values need no ellipsoid formula.
TEST(Coordinates, SphereIsPlainTrigonometry) {
  const Geo sphere(6371000, 0);
  const double lon = 33, lat = -47, h = 120;
  const double d = std::numbers::pi / 180;
  double x, y, z;
  Geo::LonLat2ECI(lon, lat, h, x, y, z, sphere);
  // Height simply lengthens the radius on a sphere: 6371000 + 120 = 6371120.
  EXPECT_NEAR(x, 6371120 * std::cos(lat * d) * std::cos(lon * d), 1e-6);
  EXPECT_NEAR(y, 6371120 * std::cos(lat * d) * std::sin(lon * d), 1e-6);
  EXPECT_NEAR(z, 6371120 * std::sin(lat * d), 1e-6);

  // The exact projection needs f > 0; the sphere takes the closed form instead.
  Pro p;
  // The arguments are ellipsoid, central meridian, false easting, false northing and scale factor.
  ASSERT_TRUE(p.set(sphere, 120, 500000, 0, 1));
  double gx, gy;
  Pro::GeoToGauss(123, 30, gx, gy, p);
  const double dl = 3 * d, phi = 30 * d;
  // The spherical transverse Mercator formula, with dl measured from the central meridian: 123 -
  // 120 = 3 degrees. cos 30° * sin 3° is about 0.04532, which puts the point about 288,959 m east
  // of the meridian and gx near 788,959.
  EXPECT_NEAR(gx, 500000 + 6371000 * std::atanh(std::cos(phi) * std::sin(dl)), 1e-6);
  EXPECT_NEAR(gy, 6371000 * std::atan2(std::tan(phi), std::cos(dl)), 1e-6);
  double lon2, lat2;
  // The reverse must take the spherical branch as well, or the point would not return to 123, 30.
  Pro::GaussToGeo(gx, gy, lon2, lat2, p);
  EXPECT_NEAR(lon2, 123, 1e-9);
  EXPECT_NEAR(lat2, 30, 1e-9);
}

// The columns of the upper 3x3 block: east, north, up.
void ExpectOrthonormalFrame(const double m[4][4]) {
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      double dot = 0;
      for (int r = 0; r < 3; ++r) dot += m[r][a] * m[r][b];
      EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-12) << "columns " << a << " " << b;
    }
  // Right-handed: east x north = up.
  EXPECT_NEAR(m[1][0] * m[2][1] - m[2][0] * m[1][1], m[0][2], 1e-12);
  EXPECT_NEAR(m[2][0] * m[0][1] - m[0][0] * m[2][1], m[1][2], 1e-12);
  EXPECT_NEAR(m[0][0] * m[1][1] - m[1][0] * m[0][1], m[2][2], 1e-12);
  // The last row is compared exactly because it is constant: the matrix is affine and acts on
  // column vectors, with the translation in the fourth column.
  EXPECT_EQ(m[3][0], 0);
  EXPECT_EQ(m[3][1], 0);
  EXPECT_EQ(m[3][2], 0);
  EXPECT_EQ(m[3][3], 1);
}

// Each point is built from a known longitude and latitude, so the axes that
// EastNorthUpToFixedFrame derives from x, y, z alone can be checked against plain trigonometry.
TEST(Coordinates, EastNorthUpFrame) {
  struct Case {
    double lon, lat, h;
  };
  const Case cases[] = {
      {116.391, 39.907, 43.5}, {0, 0, 0}, {-179.5, -33.9, -30}, {10, 90, 0}, {0, -90, 5}};
  const double d = std::numbers::pi / 180;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lon << " " << c.lat);
    double x, y, z;
    Geo::LonLat2ECI(c.lon, c.lat, c.h, x, y, z);
    double m[4][4], t[4][4];
    // The flag decides whether the fourth column carries the point (true) or stays zero (false).
    Geo::EastNorthUpToFixedFrame(x, y, z, false, m);
    Geo::EastNorthUpToFixedFrame(x, y, z, true, t);
    ExpectOrthonormalFrame(m);
    EXPECT_EQ(m[0][3], 0);
    EXPECT_EQ(m[1][3], 0);
    EXPECT_EQ(m[2][3], 0);
    // Exact equality holds because the point is to be copied into the matrix, not recomputed from
    // longitude and latitude.
    EXPECT_EQ(t[0][3], x);
    EXPECT_EQ(t[1][3], y);
    EXPECT_EQ(t[2][3], z);
    // Asking for the translation must not change a single bit of the rotation.
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 3; ++col) EXPECT_EQ(t[r][col], m[r][col]);
    // Up is the geodetic normal, east has no z; both hold at the poles too.
    EXPECT_NEAR(m[2][2], std::sin(c.lat * d), 1e-12);
    EXPECT_NEAR(m[2][0], 0.0, 1e-12);
    // A point at a pole lies on the axis and carries no usable longitude, so the direction of east
    // is left open there; the frame still has to be orthonormal with up along the axis.
    if (std::abs(c.lat) < 90) {
      EXPECT_NEAR(m[0][2], std::cos(c.lat * d) * std::cos(c.lon * d), 1e-12);
      EXPECT_NEAR(m[1][2], std::cos(c.lat * d) * std::sin(c.lon * d), 1e-12);
      // East depends on longitude alone: at longitude 0 it is (0, 1, 0).
      EXPECT_NEAR(m[0][0], -std::sin(c.lon * d), 1e-12);
      EXPECT_NEAR(m[1][0], std::cos(c.lon * d), 1e-12);
    }
  }
}

// The centre has no up direction to derive. The test asks for a usable frame and leaves its
// orientation open.
TEST(Coordinates, EastNorthUpAtTheCentreIsFinite) {
  double m[4][4];
  Geo::EastNorthUpToFixedFrame(0, 0, 0, true, m);
  // This also covers the translation column, whose upper three entries ExpectOrthonormalFrame does
  // not read.
  for (auto& row : m)
    for (double v : row) EXPECT_TRUE(std::isfinite(v));
  ExpectOrthonormalFrame(m);
}

TEST(Coordinates, EastNorthUpTranslationPoint) {
  // The origin of the frame is the point itself, also off the surface.
  double m[4][4];
  // This point is 10 m from the centre. A frame that moved its origin to the surface would have
  // 6378137 in m[0][3].
  Geo::EastNorthUpToFixedFrame(10, 0, 0, true, m);
  EXPECT_EQ(m[0][3], 10);
  EXPECT_EQ(m[1][3], 0);
  EXPECT_EQ(m[2][3], 0);
  ExpectOrthonormalFrame(m);
}

// cm, fe, fn and k go to Pro::set in that order, as central meridian, false easting, false
// northing and scale; x is the easting and y the northing.
struct GaussCase {
  Ell ell;
  double cm, fe, fn, k;
  double lon, lat;
  double x, y;
};

// Made with, for each ellipsoid (a, rf) of the named four:
//   printf '120 0 0 0\n120 30 0 0\n117 39.9 0 0\n123 -25 0 0\n' |
//     cct -d 6 +proj=tmerc +lon_0=120 +x_0=5000000 +y_0=0 +k_0=1 +a=<a> +rf=<rf>
// and for the last two rows:
//   printf '117 -25 0 0\n110 10 0 0\n' | cct -d 6 +proj=tmerc +lon_0=117 +x_0=500000
//     +y_0=10000000 +k_0=0.9996 +a=6378137 +rf=298.257222101
// GeographicLib's TransverseMercatorProj -w -p 6 -l <cm> -k <k> -e <a> 1/<rf> agrees to 1 µm.
const GaussCase kGauss[] = {
    {Ell::WGS84, 120, 5e6, 0, 1, 120, 0, 5000000.000000, 0.000000},
    {Ell::WGS84, 120, 5e6, 0, 1, 120, 30, 5000000.000000, 3320113.397940},
    {Ell::WGS84, 120, 5e6, 0, 1, 117, 39.9, 4743424.127335, 4422736.530902},
    {Ell::WGS84, 120, 5e6, 0, 1, 123, -25, 5302939.863730, -2769407.981966},
    {Ell::CGCS2000, 120, 5e6, 0, 1, 120, 0, 5000000.000000, 0.000000},
    {Ell::CGCS2000, 120, 5e6, 0, 1, 120, 30, 5000000.000000, 3320113.397845},
    {Ell::CGCS2000, 120, 5e6, 0, 1, 117, 39.9, 4743424.127333, 4422736.530789},
    {Ell::CGCS2000, 120, 5e6, 0, 1, 123, -25, 5302939.863731, -2769407.981883},
    {Ell::XiAn80, 120, 5e6, 0, 1, 120, 0, 5000000.000000, 0.000000},
    {Ell::XiAn80, 120, 5e6, 0, 1, 120, 30, 5000000.000000, 3320114.944996},
    {Ell::XiAn80, 120, 5e6, 0, 1, 117, 39.9, 4743424.006387, 4422738.593771},
    {Ell::XiAn80, 120, 5e6, 0, 1, 123, -25, 5302940.006356, -2769409.271899},
    {Ell::Beijing54, 120, 5e6, 0, 1, 120, 0, 5000000.000000, 0.000000},
    {Ell::Beijing54, 120, 5e6, 0, 1, 120, 30, 5000000.000000, 3320172.406720},
    {Ell::Beijing54, 120, 5e6, 0, 1, 117, 39.9, 4743419.833543, 4422814.748368},
    {Ell::Beijing54, 120, 5e6, 0, 1, 123, -25, 5302944.967315, -2769457.301228},
    // Scale and false northing take part too.
    {Ell::CGCS2000, 117, 5e5, 1e7, 0.9996, 117, -25, 500000.000000, 7235052.252605},
    {Ell::CGCS2000, 117, 5e5, 1e7, 0.9996, 110, 10, -268980.132218, 11113599.929685},
};

// GaussToGeo is fed the table's x and y, not the result of GeoToGauss, so each direction stands on
// its own against the reference.
TEST(Coordinates, GaussMatchesReferenceBothWays) {
  for (const auto& c : kGauss) {
    SCOPED_TRACE(testing::Message() << NameOf(c.ell) << " cm " << c.cm << " k " << c.k << " at "
                                    << c.lon << " " << c.lat);
    Pro p;
    ASSERT_TRUE(p.set(EllipsoidOf(c.ell), c.cm, c.fe, c.fn, c.k));
    double x = 0, y = 0;
    Pro::GeoToGauss(c.lon, c.lat, x, y, p);
    EXPECT_NEAR(x, c.x, kMetres);
    EXPECT_NEAR(y, c.y, kMetres);
    double lon = 0, lat = 0;
    Pro::GaussToGeo(c.x, c.y, lon, lat, p);
    // A plain difference is enough, since the longitudes of this table lie between 110 and 123,
    // far from the antimeridian.
    EXPECT_NEAR(lon, c.lon, kDegrees);
    EXPECT_NEAR(lat, c.lat, kDegrees);
  }
}

// Code that never calls set() depends on these values, above all on the false easting of 5,000,000
// instead of 500,000.
TEST(Coordinates, DefaultProjection) {
  const Pro p;
  EXPECT_EQ(p.GeoCS().SemimajorAxis(), 6378137.0);
  EXPECT_EQ(p.GeoCS().InverseFlattening(), 298.257223563);
  EXPECT_EQ(p.CentralMeridian(), 120.0);
  EXPECT_EQ(p.FalseEasting(), 5000000.0);
  EXPECT_EQ(p.FalseNorthing(), 0.0);
  EXPECT_EQ(p.ScaleFactor(), 1.0);
  double x, y;
  Pro::GeoToGauss(117, 39.9, x, y, p);  // the WGS84 row of the reference table
  // 117 is three degrees west of the default meridian, which puts the point 256,575.87 m below the
  // false easting.
  EXPECT_NEAR(x, 4743424.127335, kMetres);
  EXPECT_NEAR(y, 4422736.530902, kMetres);
}

// The longitude difference has to be folded before projecting: -179 - 180 = -359 must count as 1
// degree east.
TEST(Coordinates, GaussRoundTripAcrossTheAntimeridian) {
  struct Case {
    double cm, lon, lat;
  };
  const Case cases[] = {
      {180, -179, 20},  // east of the antimeridian comes back as -179, not 181
      {-180, 179, -20}, {179, -178.5, 45}, {-179, 178.5, 0}, {0, -2.25, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cm << " " << c.lon << " " << c.lat);
    Pro p;
    ASSERT_TRUE(p.set(Geo::CGCS2000(), c.cm, 500000, 0, 1));
    double x, y, lon, lat;
    Pro::GeoToGauss(c.lon, c.lat, x, y, p);
    // The widest row is 2.5 degrees on the equator, about 278 km, so 300 km leaves a little room.
    EXPECT_LT(std::abs(x - 500000), 300000.0);  // a few degrees from the meridian, not 357
    Pro::GaussToGeo(x, y, lon, lat, p);
    // LonDiff is left out on purpose here, since it would take 181 for -179.
    EXPECT_NEAR(lon, c.lon, 1e-9);
    EXPECT_NEAR(lat, c.lat, 1e-9);
  }
}

// A refused set() must leave the old projection working, not merely return false.
TEST(Coordinates, ProjectionSetRefusesInvalidValues) {
  struct Case {
    const char* what;
    Geo geo;
    double cm, scale;
  };
  const Case cases[] = {
      {"a = 0", Geo(0, 298.3), 120, 1},       {"invF 0.5", Geo(6378137, 0.5), 120, 1},
      {"scale 0", Geo::WGS84(), 120, 0},      {"scale < 0", Geo::WGS84(), 120, -1},
      {"scale NaN", Geo::WGS84(), 120, kNaN}, {"scale inf", Geo::WGS84(), 120, kInf},
      {"cm 180.5", Geo::WGS84(), 180.5, 1},   {"cm -181", Geo::WGS84(), -181, 1},
      {"cm NaN", Geo::WGS84(), kNaN, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Pro p;
    // These values differ from the ellipsoid axis, meridian and false origin of the refused call,
    // so a partial update would show.
    ASSERT_TRUE(p.set(Geo::Beijing54(), 117, 500000, 10, 0.9996));
    EXPECT_FALSE(p.set(c.geo, c.cm, 5000000, 0, c.scale));
    // Unchanged, and still projecting with the old parameters.
    EXPECT_EQ(p.GeoCS().SemimajorAxis(), 6378245.0);
    EXPECT_EQ(p.CentralMeridian(), 117.0);
    EXPECT_EQ(p.FalseEasting(), 500000.0);
    EXPECT_EQ(p.FalseNorthing(), 10.0);
    EXPECT_EQ(p.ScaleFactor(), 0.9996);
    double x, y;
    // The central meridian meets the equator at the false origin, so the result must be exactly
    // (500000, 10) whatever the scale. This reaches any state derived inside set() that the
    // getters do not show.
    Pro::GeoToGauss(117, 0, x, y, p);
    EXPECT_NEAR(x, 500000, 1e-9);
    EXPECT_NEAR(y, 10, 1e-9);
  }
  Pro p;
  // The false easting and northing must be finite; the table above keeps them valid, so they are
  // tried here.
  EXPECT_FALSE(p.set(Geo::WGS84(), 120, kNaN, 0, 1));
  EXPECT_FALSE(p.set(Geo::WGS84(), 120, 0, kInf, 1));
  // Both ends of the meridian range are allowed, although they name the same meridian.
  EXPECT_TRUE(p.set(Geo::WGS84(), 180, 0, 0, 1));
  EXPECT_TRUE(p.set(Geo::WGS84(), -180, 0, 0, 1));
}

// Longitude 120 is the default central meridian, so in the first call the latitude alone is at
// fault.
TEST(Coordinates, GaussWithBadInputGivesNaN) {
  const Pro p;
  double x = 0, y = 0, lon = 0, lat = 0;
  Pro::GeoToGauss(120, 95, x, y, p);
  EXPECT_TRUE(std::isnan(x) && std::isnan(y));
  Pro::GeoToGauss(kNaN, 30, x, y, p);
  EXPECT_TRUE(std::isnan(x) && std::isnan(y));
  Pro::GaussToGeo(kInf, 0, lon, lat, p);
  EXPECT_TRUE(std::isnan(lon) && std::isnan(lat));
}

// Copy construction and assignment must both carry over the parameters and anything set() derives
// from them, without leaving the two objects tied together.
TEST(Coordinates, CopiesAreIndependent) {
  Pro a;
  ASSERT_TRUE(a.set(Geo::XiAn80(), 117, 500000, 0, 1));
  Pro b = a;
  ASSERT_TRUE(b.set(Geo::Beijing54(), 120, 5000000, 0, 1));
  double x, y;
  Pro::GeoToGauss(117, 39.9, x, y, a);
  // If the copy shared state with its source, this would read about 4743419.83, the easting that b
  // gives.
  EXPECT_NEAR(x, 500000, 1e-9);  // a still projects on its own meridian
  Pro::GeoToGauss(117, 39.9, x, y, b);
  EXPECT_NEAR(x, 4743419.833543, kMetres);
  EXPECT_NEAR(y, 4422814.748368, kMetres);
  // The target has already been set up for another meridian, so assignment must replace its old
  // state completely.
  a = b;
  Pro::GeoToGauss(117, 39.9, x, y, a);
  EXPECT_NEAR(x, 4743419.833543, kMetres);
}

}  // namespace
