// The four cases of moving a point of a row model to an offset from the tile centre:
//   S absent, plain:   p - T
//   S absent, matrix:  (lon, lat, h) of p; q = (gauss - tile gauss, h - tile h); A q
//   S present, plain:  p + S - T
//   S present, matrix: q = B p; q + d; A q
#include "frames/FrameShift.h"
#include "frames/Frames.h"
#include "nkcore/gltf.h"

namespace nktiles {
namespace {

// Maps points of one model to offsets from one tile centre. The tile's share (tile, tileGauss,
// tileHeight, a) is set first, ForSource then adds the model's share (source, b, d), and Apply
// only reads both, so one shift serves all points of a model. In matrix mode ForSource subtracts
// tileGauss and tileHeight, so SetupTile must have run before it.
void Mul(const double m[4][4], const double p[3], double out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = m[i][0] * p[0] + m[i][1] * p[1] + m[i][2] * p[2] + m[i][3];
}

double Round(double v, bool toFloat) {
  return toFloat ? static_cast<double>(static_cast<float>(v)) : v;
}

}  // namespace

FrameShift::FrameShift(const CNkGeoModel& model, const double tileEci[3], const double tileLbh[3],
                       const CNkProCoordinateSystem& proj)
    : projected(proj) {
  for (int i = 0; i < 3; ++i) tile[i] = tileEci[i];
  double eci[3], lbh[3];
  const bool hasEci = model.ECICenter(eci), hasLbh = model.LBHCenter(lbh);
  // Outside matrix mode Apply reads neither a nor the tile's Gauss values, so the projection is
  // skipped. A shift built this way must not be switched to matrix mode later through ForSource.
  if (model.GetIsMatMode()) SetupTile(tileEci, tileLbh);
  ForSource(hasEci ? eci : nullptr, hasLbh ? lbh : nullptr, model.GetIsMatMode());
}

FrameShift::FrameShift(const double tileEci[3], const double tileLbh[3],
                       const CNkProCoordinateSystem& proj)
    : projected(proj) {
  for (int i = 0; i < 3; ++i) tile[i] = tileEci[i];
  SetupTile(tileEci, tileLbh);
}

void FrameShift::SetupTile(const double tileEci[3], const double tileLbh[3]) {
  CNkProCoordinateSystem::GeoToGauss(tileLbh[0], tileLbh[1], tileGauss[0], tileGauss[1], projected);
  tileHeight = tileLbh[2];
  CNkGeoCoordinateSystem::EastNorthUpToFixedFrame(tileEci[0], tileEci[1], tileEci[2], false, a,
                                                  projected.GeoCS());
}

void FrameShift::ForSource(const double* sourceEci, const double* sourceLbh, bool matrixMode) {
  hasSource = sourceEci != nullptr;
  if (hasSource)
    for (int i = 0; i < 3; ++i) source[i] = sourceEci[i];
  matMode = matrixMode;
  // b and d stay as they were in the other three cases, where Apply does not read them.
  if (!matMode || !hasSource) return;
  const CNkGeoCoordinateSystem& geo = projected.GeoCS();
  CNkGeoCoordinateSystem::EastNorthUpToFixedFrame(source[0], source[1], source[2], false, b, geo);
  InvertRigidTransform(b);
  double lbh[3];
  if (sourceLbh != nullptr)
    for (int i = 0; i < 3; ++i) lbh[i] = sourceLbh[i];
  else
    CNkGeoCoordinateSystem::ECI2LonLat(source[0], source[1], source[2], lbh[0], lbh[1], lbh[2],
                                       geo);
  double gx = 0, gy = 0;
  CNkProCoordinateSystem::GeoToGauss(lbh[0], lbh[1], gx, gy, projected);
  // The difference is taken in double and narrowed afterwards: 5000123.456 - 5000000 leaves
  // 123.456, which a float holds to about 0.00001, while floats near 5000000 are 0.5 apart.
  d[0] = static_cast<float>(gx - tileGauss[0]);
  d[1] = static_cast<float>(gy - tileGauss[1]);
  d[2] = static_cast<float>(lbh[2] - tileHeight);
}

// p and out may be the same array: the plain cases work component by component and the matrix
// cases go through q.
void FrameShift::Apply(const double p[3], double out[3], bool roundToFloat) const {
  if (!matMode) {
    for (int i = 0; i < 3; ++i) out[i] = hasSource ? p[i] + source[i] - tile[i] : p[i] - tile[i];
    return;
  }
  double q[3];
  if (!hasSource) {
    double lon = 0, lat = 0, h = 0, gx = 0, gy = 0;
    // Without a source centre p is an absolute position, so each point is projected by itself
    // instead of using b and d.
    CNkGeoCoordinateSystem::ECI2LonLat(p[0], p[1], p[2], lon, lat, h, projected.GeoCS());
    CNkProCoordinateSystem::GeoToGauss(lon, lat, gx, gy, projected);
    q[0] = Round(gx - tileGauss[0], roundToFloat);
    q[1] = Round(gy - tileGauss[1], roundToFloat);
    q[2] = Round(h - tileHeight, roundToFloat);
  } else {
    Mul(b, p, q);
    for (int i = 0; i < 3; ++i) q[i] = Round(Round(q[i], roundToFloat) + d[i], roundToFloat);
  }
  Mul(a, q, out);
}

}  // namespace nktiles
