// Rigid transforms and quaternions beside the coordinate systems: the inverse of a rotation plus
// translation, the quaternion product and the rotation of a vector. Matrices are four rows of four
// doubles applied to column vectors (x'_i = m_i0 x + m_i1 y + m_i2 z + m_i3); quaternions are
// (x, y, z, w).
#pragma once
#include "nkfcu/NkTypes.h"

namespace NkRigidMath {
// R -> R^T, t -> -R^T t, last row (0, 0, 0, 1); R is assumed to be a rotation.
NKFCU_API void InvertRigidTransform(double m[4][4]);
// out = a (x) b (Hamilton product); out may alias neither input.
NKFCU_API void MultiplyQuaternions(const double a[4], double out[4], const double b[4]);
// v = q v q*; a non-unit q also scales v by the square of its length.
NKFCU_API void RotateVectorByQuaternion(double v[3], const double q[4]);
}  // namespace NkRigidMath
