// nkmodeldb create and city: a new model database, empty (coordinate system 1 and the default
// techniques) or holding the synthetic city. An existing file is never replaced.
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "commands.h"
#include "nkcore/testkit/ModelDbBuilder.h"
#include "nkcore/testkit/SyntheticCity.h"
#include "nkfcu/NkGeoCoordSys.h"

namespace nkmodeldb {
namespace {

// Makes new model databases from command-line options. CmdCreate writes a coordinate system and
// the default techniques through ModelDbBuilder, and CmdCity fills a CityOptions and hands it to
// SyntheticCity. Both check their options first and call RefuseExisting just before writing, so a
// bad option leaves no file behind.
void RefuseExisting(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec))
    throw std::runtime_error(path + " exists; the tool does not replace a database");
}

struct Ellipsoid {
  std::string name;
  double a, invF;
};

// Accepts one of four names, in capitals, or two numbers. "6378140,298.257" gives a = 6378140 and
// invF = 298.257, and the whole text serves as the name. Whatever fits neither form throws.
Ellipsoid EllipsoidOf(const std::string& spec) {
  struct Known {
    const char* name;
    const CNkGeoCoordinateSystem& (*get)();
  };
  const Known known[] = {{"WGS84", &CNkGeoCoordinateSystem::WGS84},
                         {"CGCS2000", &CNkGeoCoordinateSystem::CGCS2000},
                         {"XIAN80", &CNkGeoCoordinateSystem::XiAn80},
                         {"BEIJING54", &CNkGeoCoordinateSystem::Beijing54}};
  for (const auto& k : known)
    if (spec == k.name) return {k.name, k.get().SemimajorAxis(), k.get().InverseFlattening()};
  size_t comma = spec.find(',');
  if (comma != std::string::npos) {
    char* end = nullptr;
    std::string a = spec.substr(0, comma), f = spec.substr(comma + 1);
    double av = std::strtod(a.c_str(), &end);
    // strtod on an empty text also leaves end at the terminator, so *end alone would let ",298"
    // through with a = 0.
    bool ok = !a.empty() && !*end;
    double fv = std::strtod(f.c_str(), &end);
    ok = ok && !f.empty() && !*end;
    CNkGeoCoordinateSystem check;
    // set is called on a throwaway object only for its verdict on the two numbers.
    if (ok && check.set(av, fv)) return {spec, av, fv};
  }
  throw std::invalid_argument(
      "--coordsys wants WGS84, CGCS2000, XIAN80, BEIJING54 or a,1/f, not '" + spec + "'");
}

}  // namespace

int CmdCreate(const Args& a) {
  if (a.positional.size() != 1) {
    std::fprintf(
        stderr,
        "usage: nkmodeldb create DB [--coordsys NAME|a,1/f] [--cm D --fe M --fn M --k F]\n");
    return 2;
  }
  const std::string& path = a.positional[0];
  Ellipsoid e = EllipsoidOf(a.Get("coordsys", "WGS84"));
  // These defaults, with WGS84, are the same numbers CmdImport gives its own builder.
  double cm = a.Number("cm", 120), fe = a.Number("fe", 5000000), fn = a.Number("fn", 0),
         k = a.Number("k", 1);
  CNkProCoordinateSystem check;
  // The projection is tried on a scratch object first, so values it refuses end the command before
  // a database is started.
  if (!check.set(CNkGeoCoordinateSystem(e.a, e.invF), cm, fe, fn, k))
    throw std::invalid_argument("the projection parameters are out of range");
  RefuseExisting(path);
  nktest::ModelDbBuilder db(path);
  db.CoordSys(1, e.name, e.a, e.invF, cm, fe, fn, k);
  db.DefaultTechniques();
  db.Write();
  return 0;
}

int CmdCity(const Args& a) {
  if (a.positional.size() != 1 || !a.Has("buildings")) {
    std::fprintf(stderr,
                 "usage: nkmodeldb city DB --buildings N [--seed S] [--center LON,LAT] "
                 "[--textures K] [--trees] [--roads] [--pois] [--compiled] [--simplified] "
                 "[--matmode-share P]\n");
    return 2;
  }
  nktest::CityOptions o;
  double n = a.Number("buildings", 0);
  // The range is tested before the cast, which keeps the cast within int. The last test refuses
  // fractions: 2.5 becomes 2 and differs.
  if (n < 0 || n > 1000000 || n != static_cast<int>(n))
    throw std::invalid_argument("--buildings wants a count from 0 to 1000000");
  o.buildings = static_cast<int>(n);
  o.seed = static_cast<uint64_t>(a.Number("seed", 1));
  // Without --center the longitude and latitude that CityOptions starts with stay in force.
  if (a.Has("center")) {
    std::string c = a.Get("center");
    size_t comma = c.find(',');
    char* end = nullptr;
    // With no comma lon takes the whole text and lat is empty, which the test below refuses.
    // "116.4,39.9" gives 116.4 and 39.9.
    std::string lon = c.substr(0, comma),
                lat = comma == std::string::npos ? "" : c.substr(comma + 1);
    o.lon = std::strtod(lon.c_str(), &end);
    bool ok = !lon.empty() && !*end;
    o.lat = std::strtod(lat.c_str(), &end);
    // Latitude stops at 80 degrees on both sides, while longitude may use its full range.
    ok =
        ok && !lat.empty() && !*end && o.lon >= -180 && o.lon <= 180 && o.lat >= -80 && o.lat <= 80;
    if (!ok) throw std::invalid_argument("--center wants LON,LAT in degrees, not '" + c + "'");
  }
  double k = a.Number("textures", 4);
  if (k < 1 || k > 64 || k != static_cast<int>(k))
    throw std::invalid_argument("--textures wants 1 to 64");
  o.textures = static_cast<int>(k);
  o.trees = a.Has("trees");
  o.roads = a.Has("roads");
  o.pois = a.Has("pois");
  o.compiled = a.Has("compiled");
  o.simplified = a.Has("simplified");
  // The share is a fraction, not a percentage: a quarter by default, with 0 and 1 both allowed.
  o.matModeShare = a.Number("matmode-share", 0.25);
  if (o.matModeShare < 0 || o.matModeShare > 1)
    throw std::invalid_argument("--matmode-share wants 0 to 1");
  RefuseExisting(a.positional[0]);
  nktest::SyntheticCity(a.positional[0], o);
  return 0;
}

}  // namespace nkmodeldb
