// The layout of the synthetic city: g = ceil(sqrt(N / 8)) blocks a side, 8 lots a block (2 x 4),
// 20 m streets, one building per lot up to N; streets become roads. All in metres around the
// centre, drawn from one SplitMix64 stream in a fixed order.
#include <cmath>
#include <cstdio>

#include "city_internal.h"

namespace nkcity {
namespace {

constexpr double kStreet = 20;
constexpr double kLot = 45;
const char* const kUsages[] = {"住宅", "商业", "办公", "学校", "医院", "酒店"};
// What a building of each usage is called after its place name ("…花园", "…大厦").
const char* const kUsageNames[] = {"花园", "广场", "大厦", "学校", "医院", "酒店"};
const char* const kPlaceNames[] = {"金桥", "东湖", "华山", "银河", "翠园", "明珠", "滨江",
                                   "长安", "青松", "海棠", "紫荆", "望京", "丰泽"};

}  // namespace

LocalFrame::LocalFrame(double lon, double lat) {
  m_grid.set(CNkGeoCoordinateSystem::WGS84(), lon, 0, 0, 1);
  CNkProCoordinateSystem::GeoToGauss(lon, lat, m_gx0, m_gy0, m_grid);
}

void LocalFrame::ToLonLat(double x, double y, double& lon, double& lat) const {
  CNkProCoordinateSystem::GaussToGeo(m_gx0 + x, m_gy0 + y, lon, lat, m_grid);
}

std::array<double, 3> LocalFrame::Ecef(double lon, double lat, double h) const {
  std::array<double, 3> p{};
  CNkGeoCoordinateSystem::LonLat2ECI(lon, lat, h, p[0], p[1], p[2]);
  return p;
}

std::array<double, 9> LocalFrame::EnuToEcef(double lon, double lat) const {
  std::array<double, 3> p = Ecef(lon, lat, 0);
  double m[4][4];
  CNkGeoCoordinateSystem::EastNorthUpToFixedFrame(p[0], p[1], p[2], false, m);
  return {m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]};
}

Layout MakeLayout(const nktest::CityOptions& o) {
  Layout l;
  int n = o.buildings < 0 ? 0 : o.buildings;
  int g = static_cast<int>(std::ceil(std::sqrt(n / 8.0)));
  if (g < 1) g = 1;
  l.blocksPerSide = g;
  const double bw = 2 * kLot, bh = 4 * kLot;
  const double width = g * bw + (g + 1) * kStreet, height = g * bh + (g + 1) * kStreet;
  l.city = {-width / 2, -height / 2, width / 2, height / 2};
  for (int by = 0; by < g; ++by)
    for (int bx = 0; bx < g; ++bx) {
      double x0 = l.city.x0 + kStreet + bx * (bw + kStreet);
      double y0 = l.city.y0 + kStreet + by * (bh + kStreet);
      l.blocks.push_back({x0, y0, x0 + bw, y0 + bh});
    }
  SplitMix64 rng(o.seed);
  int textures = o.textures < 1 ? 1 : o.textures;
  for (int i = 0; i < n; ++i) {
    const Rect& block = l.blocks[static_cast<size_t>(i / 8)];
    int lot = i % 8;
    double lx = block.x0 + (lot % 2) * kLot, ly = block.y0 + (lot / 2) * kLot;
    Building b;
    b.id = i + 1;
    double w = rng.Range(10, 40), d = rng.Range(10, 40);
    double cx = lx + kLot / 2 + rng.Range(-1, 1) * (kLot - w) / 2 * 0.8;
    double cy = ly + kLot / 2 + rng.Range(-1, 1) * (kLot - d) / 2 * 0.8;
    b.footprint = {cx - w / 2, cy - d / 2, cx + w / 2, cy + d / 2};
    double u = rng.Uniform();
    b.height = 6 + 114 * u * u * u;  // mostly low, a few towers
    b.wallMaterial = rng.Below(textures);
    b.matMode = rng.Uniform() < o.matModeShare;
    b.storeExtent = b.id % 2 == 0;
    b.floors = std::max(1, static_cast<int>(std::lround(b.height / 3)));
    const int usage = rng.Below(static_cast<int>(std::size(kUsages)));
    b.usage = kUsages[usage];
    // The name takes nothing from the random stream, so the rest of the city stays as it was;
    // the lot number keeps names of one place and usage apart.
    b.name = std::string(kPlaceNames[static_cast<size_t>(i / 8) % std::size(kPlaceNames)]) +
             kUsageNames[usage] + std::to_string(lot + 1) + "号楼";
    char address[96];
    std::snprintf(address, sizeof address, "合成城市第%d街%d号", i / 8 + 1, lot + 1);
    b.address = address;
    b.built = 315532800 + static_cast<int32_t>(rng.Below(40 * 365)) * 86400;  // 1980 onwards
    l.buildings.push_back(std::move(b));
  }
  // Streets: g + 1 running east-west, then g + 1 running north-south.
  int32_t id = 1;
  for (int k = 0; k <= g; ++k, ++id) {
    double y = l.city.y0 + k * (bh + kStreet);
    Road r{id, {l.city.x0, y, l.city.x1, y + kStreet}, 0, 0, true};
    r.lanes = rng.Below(2) ? 4 : 2;
    r.width = r.lanes == 4 ? 16 : 12;
    l.roads.push_back(r);
  }
  for (int k = 0; k <= g; ++k, ++id) {
    double x = l.city.x0 + k * (bw + kStreet);
    Road r{id, {x, l.city.y0, x + kStreet, l.city.y1}, 0, 0, false};
    r.lanes = rng.Below(2) ? 4 : 2;
    r.width = r.lanes == 4 ? 16 : 12;
    l.roads.push_back(r);
  }
  return l;
}

}  // namespace nkcity
