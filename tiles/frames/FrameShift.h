// The shared setup of the two frame moves: which of the four cases applies and the matrices and
// offsets each needs. S is the model's ECI centre (may be absent), M its matrix-mode flag, A the
// east-north-up rotation at the tile centre and B the inverse one at S (both only in matrix mode),
// d the Gauss offset of the source centre from the tile centre, rounded to single precision.
#pragma once
#include "nkfcu/NkGeoCoordSys.h"

class CNkGeoModel;

namespace nktiles {

struct FrameShift {
  FrameShift(const CNkGeoModel& model, const double tileEci[3], const double tileLbh[3],
             const CNkProCoordinateSystem& projected);
  // The tile's part alone, computed once for a tile; ForSource then gives each model's shift
  // from a copy, from the model's centres and flag as its blob stores them (NULL: absent).
  FrameShift(const double tileEci[3], const double tileLbh[3],
             const CNkProCoordinateSystem& projected);
  void ForSource(const double* sourceEci, const double* sourceLbh, bool matrixMode);
  // p -> offset from the tile centre. roundToFloat stores the intermediate results of the
  // matrix-mode cases as floats, as the vertex path does; node translations keep doubles.
  void Apply(const double p[3], double out[3], bool roundToFloat) const;

  const CNkProCoordinateSystem& projected;
  bool hasSource = false;
  bool matMode = false;
  double source[3] = {};
  double tile[3] = {};
  double tileGauss[2] = {};
  double tileHeight = 0;
  double a[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  double b[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  double d[3] = {};

 private:
  void SetupTile(const double tileEci[3], const double tileLbh[3]);
};

}  // namespace nktiles
