// The synthetic city of nkmodeldb city, also made by tests and benchmarks. Deterministic for a
// given building count and seed (SplitMix64); the counts are the contract, the shapes are not.
//   set 1 "CITY": class BUILDING (id 1, objects 1..N named "B%06d"), TREE (id 2, one per city
//     block, "T%06d", instanced tiles, 4 nodes naming block "tree"), POI (id 5, N/10 objects
//     "P%05d" referring to buildings, no tiles); block "tree"; materials wall_0..wall_{K-1},
//     roof, window, tree_crown, tree_trunk; textures facade_0..facade_{K-1} and roof.
//   set 2 "ROAD": class ROAD (id 3, one per street line, "R%04d") and ROADMODEL (id 4, owner
//     class 3, two per road, "R%04d_0" and "R%04d_1"); material road.
//   Tiles: per class one root (ADD) over a quadtree of at least three levels below it.
#pragma once
#include <cstdint>
#include <filesystem>

namespace nktest {

struct CityOptions {
  int buildings = 100;
  uint64_t seed = 1;
  double lon = 120.1, lat = 30.25;
  int textures = 4;
  bool trees = true, roads = true, pois = true, compiled = true, simplified = true;
  double matModeShare = 0.25;
  int blobForm = 0;
};

// Writes a new model database at file (replacing one there); throws on error.
void SyntheticCity(const std::filesystem::path& file, const CityOptions& options);

}  // namespace nktest
