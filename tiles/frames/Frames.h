// Tile frames and the small linear algebra behind them. Row models are stored around their own
// centre (ECI centre S, in Earth-centred fixed metres, and LBH centre: longitude, latitude in
// degrees and height); a tile is sent around the tile's centre T. The functions here give the tile
// frame, move a model's vertex positions or an instanced model's node translations to offsets from
// T.
//
// Matrices are four rows of four doubles applied to column vectors: x'_i = m_i0 x + m_i1 y +
// m_i2 z + m_i3. E(c) is the east-north-up rotation at c without translation: positions stay
// offsets from T, as the tile's CESIUM_RTC centre demands (with the translation, matrix-mode
// models would land one Earth radius away). Quaternions are (x, y, z, w).
#pragma once
#include "nkcore/tileset.h"
#include "nkfcu/NkGeoCoordSys.h"
#include "nkfcu/NkRigidMath.h"

class CNkGeoModel;
class CNkSetOfTileset;

namespace nktiles {

// The projected system of a set of tilesets (borrowed; NULL allowed): its stored coordinate
// system, or WGS84 with central meridian 120, false easting 5000000, false northing 0, scale 1.
CNkProCoordinateSystem ProjectedSystemOfSet(CNkSetOfTileset* set);

// The tile's projected system, its ECI centre and its LBH centre. Takes one reference of the tile
// and releases it.
void GetTileFrame(CNkTile* tile, CNkProCoordinateSystem& projected, double eciCentre[3],
                  double lbhCentre[3]);

// Rewrites the model's float VEC3 "POSITION"/"POSITION_…" data (views of target 34962) and
// their bounds as offsets from the tile's ECI centre.
void TransformModelPositions(CNkGeoModel* model, const double tileEci[3], const double tileLbh[3],
                             const CNkProCoordinateSystem& projected);

// The same table for the translation of every node that has one, in double precision.
void TransformInstanceNodes(CNkGeoModel* model, const double tileEci[3], const double tileLbh[3],
                            const CNkProCoordinateSystem& projected);

// The rigid-transform and quaternion math of the foundation, under the names the tile code uses.
using NkRigidMath::InvertRigidTransform;
using NkRigidMath::MultiplyQuaternions;
using NkRigidMath::RotateVectorByQuaternion;

}  // namespace nktiles
