// Pieces of the synthetic city generator (nktest::SyntheticCity): the random source, the layout
// in metres around the city centre, the models, the textures and the tile quadtree.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nkcore/testkit/SyntheticCity.h"
#include "nkfcu/NkGeoCoordSys.h"

namespace nkcity {

class SplitMix64 {
 public:
  explicit SplitMix64(uint64_t seed) : m_state(seed) {}
  uint64_t Next() {
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }  // [0, 1)
  double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }

 private:
  uint64_t m_state;
};

// A rectangle in local metres (x east, y north) around the city centre.
struct Rect {
  double x0, y0, x1, y1;
  double Cx() const { return (x0 + x1) / 2; }
  double Cy() const { return (y0 + y1) / 2; }
};

// Local metres <-> longitude/latitude through a transverse Mercator grid centred on the city.
class LocalFrame {
 public:
  LocalFrame(double lon, double lat);
  void ToLonLat(double x, double y, double& lon, double& lat) const;
  std::array<double, 3> Ecef(double lon, double lat, double h) const;
  // East, north, up at (lon, lat) as the columns of a rotation to ECEF.
  std::array<double, 9> EnuToEcef(double lon, double lat) const;

 private:
  CNkProCoordinateSystem m_grid;
  double m_gx0 = 0, m_gy0 = 0;
};

struct Building {
  int32_t id;
  Rect footprint;
  double height;
  int wallMaterial;
  bool matMode;
  bool storeExtent;
  int floors;
  std::string name, usage, address;
  int32_t built;
};

struct Road {
  int32_t id;
  Rect strip;  // the street surface
  double width;
  int lanes;
  bool alongX;
};

struct Layout {
  int blocksPerSide = 0;
  Rect city{};                      // everything, streets included
  std::vector<Rect> blocks;         // city blocks in row order
  std::vector<Building> buildings;  // ids 1..N
  std::vector<Road> roads;          // ids 1..2(g+1)
};

Layout MakeLayout(const nktest::CityOptions& o);

// Models as blobs of the requested form.
struct ModelBlobs {
  std::vector<uint8_t> model, simplified, compiled;
};
ModelBlobs BuildingModels(const Building& b, const LocalFrame& f, const nktest::CityOptions& o);
std::vector<uint8_t> TreeModel(const Rect& block, const LocalFrame& f, int form);
std::vector<uint8_t> TreeBlock(int form);
std::vector<uint8_t> RoadModel(const Rect& strip, const LocalFrame& f, int form);

// PNG images (RGB, 8 bits, stored deflate blocks).
std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& rgb);
std::vector<uint8_t> FacadeImage(int k);
std::vector<uint8_t> RoofImage(uint64_t seed);

// The quadtree of one class: a tile per cell that holds objects or has descendants that do.
struct Placed {
  int32_t objectId;
  Rect box;
  double height;
  bool tall;
};
struct CityTile {
  int32_t id;
  std::optional<int32_t> parent;
  bool hasObjects;
  int level;
  std::array<double, 6> region;  // west, south, east, north (radians), min and max height
  double centerLon, centerLat;
};
struct Quadtree {
  std::vector<CityTile> tiles;                          // parents before children
  std::vector<std::pair<int32_t, int32_t>> objectTile;  // (object id, tile id)
};
// Tile ids start at firstId. levels = the deepest level below the root.
Quadtree BuildQuadtree(const std::vector<Placed>& objects, const Rect& root, int levels,
                       int32_t firstId, const LocalFrame& f);
int QuadtreeLevels(const Rect& root);

}  // namespace nkcity
