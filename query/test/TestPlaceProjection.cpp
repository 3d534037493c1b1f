// Projection parameters of the place sources: degree texts, the "procs" reader, and the inverse
// projection against PROJ's cct and GeographicLib's TransverseMercatorProj.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "PlacesTestKit.h"
#include "nkfcu/NkStringUtils.h"
#include "places/ProjectionParams.h"

namespace {

// A degree text with the decimal degrees ParseDegreesText must return for it.
struct DegreeCase {
  const char* text;
  double degrees;
};

// Parts are added as degrees + minutes/60 + seconds/3600: "117 : 30 : 36" gives 117 + 0.5 + 0.01 =
// 117.51, and "-117:30" gives -117 + 0.5 = -116.5. An empty degree part gives 9999, which lies
// outside the ±180 range and is how ReadProjectionParams comes to reject ":30" below.
TEST(PlaceProjection, DegreeTexts) {
  const DegreeCase cases[] = {
      {"117:30:00", 117.5},
      {"117:30", 117.5},
      {"117.5", 117.5},
      {"  117:30  ", 117.5},
      {"117 : 30 : 36", 117.51},
      {":30", 9999.0},
      {"-117:30", -116.5},  // minutes always added
      {"-0:30", 0.5},
      {"abc", 0.0},
      {"", 0.0},
      {"120", 120.0},
  };
  for (const DegreeCase& c : cases) {
    SCOPED_TRACE(c.text);
    // The tolerance is there because sums of sixtieths are not exact in binary. The converted
    // string is a temporary, which lives until this full expression ends, long enough for the call
    // to read it.
    EXPECT_NEAR(nkquery::ParseDegreesText(NkStringUtils::FromUtf8(c.text).c_str()), c.degrees,
                1e-12);
  }
}

// A "procs" object with either the error it must cause or the values it must yield.
struct ProcsCase {
  const char* procs;
  const char* error;  // "" when read
  // The defaults let failing rows stop after the error text; these members are compared only for
  // rows that are read successfully.
  double a = 0, invF = 0, meridian = 0;
};

// "CS" may be a name in any case or an array of exactly two numbers, semimajor axis then inverse
// flattening. "CL" must be a string, even for a whole number, and both ends of -180 to 180 are
// accepted. "FE" and "FN" must be numbers. Each failing row breaks one key only, so its text
// identifies the check.
TEST(PlaceProjection, ProcsReader) {
  const ProcsCase cases[] = {
      {R"({"CS":"wgs84","CL":"117:30","FE":500000,"FN":0})", "", 6378137, 298.257223563, 117.5},
      {R"({"CS":"XIAN80","CL":"120","FE":0,"FN":0})", "", 6378140, 298.257, 120},
      {R"({"CS":"beijing54","CL":"120","FE":0,"FN":0})", "", 6378245, 298.3, 120},
      {R"({"CS":"CGCS2000","CL":"-180","FE":0,"FN":0})", "", 6378137, 298.257222101, -180},
      {R"({"CS":[6378000.5,300],"CL":"180","FE":1.5,"FN":-2})", "", 6378000.5, 300, 180},
      {R"({"CL":"120","FE":0,"FN":0})", "读取坐标系椭球参数出错"},
      {R"({"CS":"Mars","CL":"120","FE":0,"FN":0})", "读取坐标系椭球参数出错"},
      {R"({"CS":["6378137",298],"CL":"120","FE":0,"FN":0})", "读取坐标系椭球参数出错"},
      {R"({"CS":[6378137,"298"],"CL":"120","FE":0,"FN":0})", "读取坐标系椭球参数出错"},
      {R"({"CS":[6378137],"CL":"120","FE":0,"FN":0})", "读取坐标系椭球参数出错"},
      {R"({"CS":[6378137,298,1],"CL":"120","FE":0,"FN":0})", "读取坐标系椭球参数出错"},
      {R"({"CS":[-5,298],"CL":"120","FE":0,"FN":0})", "读取坐标系椭球参数出错"},
      {R"({"CS":6378137,"CL":"120","FE":0,"FN":0})", "读取坐标系椭球参数出错"},
      {R"({"CS":"WGS84","FE":0,"FN":0})", "读取坐标系中中央子午线出错"},
      {R"({"CS":"WGS84","CL":120,"FE":0,"FN":0})", "读取坐标系中中央子午线出错"},
      {R"({"CS":"WGS84","CL":"180.5","FE":0,"FN":0})", "坐标系中央子午线数据错误"},
      {R"({"CS":"WGS84","CL":":30","FE":0,"FN":0})", "坐标系中央子午线数据错误"},
      {R"({"CS":"WGS84","CL":"120","FN":0})", "坐标系伪东数据错误"},
      {R"({"CS":"WGS84","CL":"120","FE":"0","FN":0})", "坐标系伪东数据错误"},
      {R"({"CS":"WGS84","CL":"120","FE":0})", "坐标系伪北数据错误"},
  };
  for (const ProcsCase& c : cases) {
    SCOPED_TRACE(c.procs);
    CMyJsonObj procs;
    // Stops on a row that is not valid JSON, which would be a mistake in the table and not a
    // result of the reader.
    ASSERT_TRUE(procs.LoadUTF8(c.procs));
    CNkProCoordinateSystem p;
    CNkString error;
    const bool ok = nkquery::ReadProjectionParams(procs, p, error);
    EXPECT_EQ(error.ToUtf8(), c.error);
    // An empty expected text means success, so the return value and the error text must agree.
    EXPECT_EQ(ok, *c.error == 0);
    if (!ok) continue;
    // Exact comparison is intended: the parameters must arrive unrounded, and "117:30" is exactly
    // 117.5 in binary.
    EXPECT_EQ(p.GeoCS().SemimajorAxis(), c.a);
    EXPECT_EQ(p.GeoCS().InverseFlattening(), c.invF);
    EXPECT_EQ(p.CentralMeridian(), c.meridian);
    // "procs" has no key for the scale, so it must stay 1, the value given to both reference
    // programs below.
    EXPECT_EQ(p.ScaleFactor(), 1.0);
  }
}

// The ellipsoid, the central meridian as text, the false easting and northing, and a projected
// point that already includes those offsets.
struct GridCase {
  double a, invF;
  const char* cl;
  double fe, fn, x, y;
};

// Both references read the same projected points; the answers must agree to 1e-8 degrees
// (about a millimetre).
TEST(PlaceProjection, InverseAgreesWithProjAndGeographicLib) {
  // The rows vary the ellipsoid, the side of the central meridian and the hemisphere. In the
  // fifth, y - fn = 5000000 - 10000000 = -5000000, a point south of the equator.
  const GridCase cases[] = {
      {6378137, 298.257222101, "117:30", 500000, 0, 512345.678, 3345678.9},
      {6378137, 298.257222101, "117:30", 500000, 0, 300000, 4500000},
      {6378140, 298.257, "120", 40500000, 0, 40600000, 2500000},
      {6378245, 298.3, "114", 38500000, -1000, 38300000.25, 3300000},
      {6378137, 298.257223563, "-75", 0, 10000000, -150000, 5000000},
      {6378000, 300, "105:30:36", 500000, 0, 700000, 1000000},
  };
  for (const GridCase& c : cases) {
    std::ostringstream procsText;
    // Seventeen significant digits let a double be read back unchanged. The default of six would
    // turn 512345.678 into 512346 and spoil a comparison at the millimetre level.
    procsText.precision(17);
    procsText << R"({"CS":[)" << c.a << "," << c.invF << R"(],"CL":")" << c.cl << R"(","FE":)"
              << c.fe << R"(,"FN":)" << c.fn << "}";
    SCOPED_TRACE(procsText.str() + " x " + std::to_string(c.x) + " y " + std::to_string(c.y));
    CMyJsonObj procs;
    ASSERT_TRUE(procs.LoadUTF8(procsText.str().c_str()));
    CNkProCoordinateSystem p;
    CNkString error;
    ASSERT_TRUE(nkquery::ReadProjectionParams(procs, p, error));
    double lon = 0, lat = 0;
    CNkProCoordinateSystem::GaussToGeo(c.x, c.y, lon, lat, p);

    std::ostringstream cct;
    cct.precision(17);
    // cct reads four numbers per point, hence the two zeros after x and y, and -I selects the
    // inverse direction. It gets the meridian as already parsed, so this test checks the
    // projection and leaves the degree text to DegreeTexts.
    cct << "echo '" << c.x << " " << c.y
        << " 0 0' | cct -d 12 -I +proj=tmerc +lat_0=0 +lon_0=" << p.CentralMeridian()
        << " +k=1 +x_0=" << c.fe << " +y_0=" << c.fn << " +a=" << c.a << " +rf=" << c.invF;
    // If the program prints nothing, both stay NaN; if it prints something other than numbers, at
    // least the second does. A comparison with NaN fails, so a missing tool cannot pass unnoticed.
    double pl = NAN, pb = NAN;
    std::istringstream(placetest::Run(cct.str())) >> pl >> pb;
    EXPECT_NEAR(lon, pl, 1e-8) << cct.str();
    EXPECT_NEAR(lat, pb, 1e-8) << cct.str();

    // GeographicLib knows no false origin: it reads the offsets from it.
    std::ostringstream tm;
    tm.precision(17);
    // For the first row the offset is 512345.678 - 500000 = 12345.678. The -e option takes the
    // flattening itself, so it is written as the fraction 1/invF.
    tm << "echo '" << c.x - c.fe << " " << c.y - c.fn << "' | TransverseMercatorProj -r -e " << c.a
       << " 1/" << c.invF << " -l " << p.CentralMeridian() << " -k 1 -p 12";
    double gb = NAN, gl = NAN;
    // This program prints latitude before longitude, the reverse of cct, so the order of the two
    // reads matters. Whatever follows on the line is ignored.
    std::istringstream(placetest::Run(tm.str())) >> gb >> gl;
    EXPECT_NEAR(lon, gl, 1e-8) << tm.str();
    EXPECT_NEAR(lat, gb, 1e-8) << tm.str();
  }
}

}  // namespace
