// The frame of a tile: the projected system of its set of tilesets and its centre.
#include "frames/Frames.h"
#include "nkcore/coordsys.h"
#include "nkframe/HeldObjects.h"

namespace nktiles {

// Finds the projected system and the centre that a tile's contents are placed by. GetTileFrame
// walks from the tile to its table and set, gives each reference back once it is used, and
// converts the centre on the ellipsoid of the system just found, so projected must be assigned
// before the conversion.
CNkProCoordinateSystem ProjectedSystemOfSet(CNkSetOfTileset* set) {
  CNkProCoordinateSystem projected;  // WGS84, 120, 5000000, 0, 1
  CNkCoordSys* cs = set != nullptr ? set->GetCoordSys() : nullptr;
  if (cs != nullptr) {
    CNkGeoCoordinateSystem geo(cs->GetSemimajorAxis(), cs->GetInverseFlattening());
    projected.set(geo, cs->GetCentralMeridian(), cs->GetFalseEasting(), cs->GetFalseNorthing(),
                  cs->GetScaleFactor());
    cs->Release();
  }
  return projected;
}

void GetTileFrame(CNkTile* tile, CNkProCoordinateSystem& projected, double eciCentre[3],
                  double lbhCentre[3]) {
  // Stays null for a tile without a table, which ends in the default system.
  CNkSetOfTileset* set = nullptr;
  if (CNkTilesetTable* table = tile->TilesetTable()) {
    set = table->GetSetOfTileset();
    table->Release();
  }
  projected = ProjectedSystemOfSet(set);
  ReleaseHeldObject(&set);
  // Zeroed so that the conversion reads defined values even if GetCenter sets none.
  lbhCentre[0] = lbhCentre[1] = lbhCentre[2] = 0;
  tile->GetCenter(&lbhCentre[0], &lbhCentre[1], &lbhCentre[2]);
  CNkGeoCoordinateSystem::LonLat2ECI(lbhCentre[0], lbhCentre[1], lbhCentre[2], eciCentre[0],
                                     eciCentre[1], eciCentre[2], projected.GeoCS());
  tile->Release();
}

}  // namespace nktiles
