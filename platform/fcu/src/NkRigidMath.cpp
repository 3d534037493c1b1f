// Rigid-transform inverse, quaternion product and vector rotation.
#include "nkfcu/NkRigidMath.h"

namespace NkRigidMath {

// Inverts [R|t] in place as [Rᵀ|-Rᵀt], with the translation in column 3. The transpose equals the
// inverse only while the 3x3 part is orthonormal, so scale or shear gives a wrong result.
void InvertRigidTransform(double m[4][4]) {
  double r[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = m[j][i];
  const double t[3] = {m[0][3], m[1][3], m[2][3]};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i][j] = r[i][j];
    m[i][3] = -(r[i][0] * t[0] + r[i][1] * t[1] + r[i][2] * t[2]);
  }
  m[3][0] = m[3][1] = m[3][2] = 0;
  m[3][3] = 1;
}

// Components are ordered x, y, z, w, and the product is a*b. The locals let out be the same array
// as a or b.
void MultiplyQuaternions(const double a[4], double out[4], const double b[4]) {
  const double x = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
  const double y = a[3] * b[1] + a[1] * b[3] + a[2] * b[0] - a[0] * b[2];
  const double z = a[3] * b[2] + a[2] * b[3] + a[0] * b[1] - a[1] * b[0];
  const double w = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
  out[0] = x;
  out[1] = y;
  out[2] = z;
  out[3] = w;
}

// Computes q*v*conj(q); a non-unit q also scales v by its squared length.
void RotateVectorByQuaternion(double v[3], const double q[4]) {
  const double p[4] = {v[0], v[1], v[2], 0};
  const double conj[4] = {-q[0], -q[1], -q[2], q[3]};
  double t[4], r[4];
  MultiplyQuaternions(q, t, p);
  MultiplyQuaternions(t, r, conj);
  v[0] = r[0];
  v[1] = r[1];
  v[2] = r[2];
}

}  // namespace NkRigidMath
