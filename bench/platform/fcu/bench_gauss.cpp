// GeoToGauss with the exact projection the library uses, against GeographicLib's series form
// on the same points (within 3 degrees of the central meridian, the Gauss zone of one frame).
#include <benchmark/benchmark.h>
#include <GeographicLib/TransverseMercator.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "nkfcu/NkGeoCoordSys.h"

namespace {

// Projects a fixed grid of 1024 points to plane coordinates and back, and times the setup of a
// projection on its own. Points and Projection give the exact runs the same grid and frame. The
// series run writes the central meridian 120 and the false easting 500000 out by hand, so a change
// in Projection has to be repeated there. After its timed loop it also compares both forms point
// by point.
struct LonLat {
  double lon, lat;
};

// Built on the first call and shared by later runs; callers fetch it before their loops, so
// building it is not timed.
const std::vector<LonLat>& Points() {
  static const std::vector<LonLat> points = [] {
    std::vector<LonLat> p;
    // Dividing by 63 and 15 includes both ends: longitudes 117 to 123 and latitudes 18 to 53.
    for (int i = 0; i < 64; ++i)
      for (int j = 0; j < 16; ++j) p.push_back({117.0 + 6.0 * i / 63, 18.0 + 35.0 * j / 15});
    return p;
  }();
  return points;
}

CNkProCoordinateSystem Projection() {
  CNkProCoordinateSystem p;
  p.set(CNkGeoCoordinateSystem::CGCS2000(), 120, 500000, 0, 1);
  return p;
}

void BM_GeoToGaussExact(benchmark::State& state) {
  const CNkProCoordinateSystem p = Projection();
  const auto& points = Points();
  for (auto _ : state) {
    for (const auto& q : points) {
      double x, y;
      CNkProCoordinateSystem::GeoToGauss(q.lon, q.lat, x, y, p);
      benchmark::DoNotOptimize(x);
      benchmark::DoNotOptimize(y);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * points.size()));
}
BENCHMARK(BM_GeoToGaussExact);

void BM_GeoToGaussSeries(benchmark::State& state) {
  const auto& geo = CNkGeoCoordinateSystem::CGCS2000();
  // GeographicLib takes the flattening itself, hence the reciprocal.
  const GeographicLib::TransverseMercator tm(geo.SemimajorAxis(), 1 / geo.InverseFlattening(), 1);
  const auto& points = Points();
  for (auto _ : state) {
    for (const auto& q : points) {
      double x, y;
      // Forward takes the latitude before the longitude, the reverse of GeoToGauss, and measures x
      // from the central meridian; the false easting is added next.
      tm.Forward(120, q.lat, q.lon, x, y);
      x += 500000;
      benchmark::DoNotOptimize(x);
      benchmark::DoNotOptimize(y);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * points.size()));
  // How far the cheaper form strays from the exact one on these points.
  const CNkProCoordinateSystem p = Projection();
  double worst = 0;
  for (const auto& q : points) {
    double ex, ey, sx, sy;
    CNkProCoordinateSystem::GeoToGauss(q.lon, q.lat, ex, ey, p);
    tm.Forward(120, q.lat, q.lon, sx, sy);
    // sx carries no false easting here, so it is taken off ex. The result is in metres: a gap of
    // 2e-9 is reported as 2.
    worst = std::max({worst, std::abs(ex - 500000 - sx), std::abs(ey - sy)});
  }
  state.counters["max_diff_nm"] = worst * 1e9;
}
BENCHMARK(BM_GeoToGaussSeries);

void BM_GaussToGeoExact(benchmark::State& state) {
  const CNkProCoordinateSystem p = Projection();
  std::vector<LonLat> grid;
  for (const auto& q : Points()) {
    double x, y;
    CNkProCoordinateSystem::GeoToGauss(q.lon, q.lat, x, y, p);
    // LonLat is reused for plane coordinates: lon holds x and lat holds y.
    grid.push_back({x, y});
  }
  for (auto _ : state) {
    for (const auto& g : grid) {
      double lon, lat;
      CNkProCoordinateSystem::GaussToGeo(g.lon, g.lat, lon, lat, p);
      benchmark::DoNotOptimize(lon);
      benchmark::DoNotOptimize(lat);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * grid.size()));
}
BENCHMARK(BM_GaussToGeoExact);

void BM_ProjectionSet(benchmark::State& state) {
  // Built once per tile frame; this is what that costs.
  for (auto _ : state) {
    CNkProCoordinateSystem p;
    benchmark::DoNotOptimize(p.set(CNkGeoCoordinateSystem::Beijing54(), 117, 500000, 0, 1));
  }
}
BENCHMARK(BM_ProjectionSet);

}  // namespace
