// Frames and quaternion math: known rotations and inverses, the four cases of moving vertex
// positions into the tile frame, which accessors move, and where geometry lands: a plain and a
// matrix-mode model of one building agree with each other and with GeographicLib's
// east-north-up frame within 1 cm.
#include <gtest/gtest.h>
#include <GeographicLib/LocalCartesian.hpp>

#include <cmath>
#include <cstring>

#include "frames/Frames.h"
#include "nkcore/gltf.h"
#include "nkcore/testkit/GltfModelBuilder.h"
#include "nkfcu/NkRef.h"

namespace {

using nktest::GltfModelBuilder;
using nktest::Vec3;

struct QuatCase {
  const char* what;
  double v[3], q[4], expect[3];
};
const double kS45 = std::sqrt(0.5);
const QuatCase kQuatCases[] = {
    {"90 degrees about z takes x to y", {1, 0, 0}, {0, 0, kS45, kS45}, {0, 1, 0}},
    {"90 degrees about x takes y to z", {0, 1, 0}, {kS45, 0, 0, kS45}, {0, 0, 1}},
    {"180 degrees about y takes x to -x", {1, 0, 0}, {0, 1, 0, 0}, {-1, 0, 0}},
    {"identity", {3, -4, 5}, {0, 0, 0, 1}, {3, -4, 5}},
    {"a non-unit quaternion scales by its squared length", {1, 0, 0}, {0, 0, 0, 2}, {4, 0, 0}},
};

TEST(Frames, RotateVectorByQuaternion) {
  for (const QuatCase& c : kQuatCases) {
    SCOPED_TRACE(c.what);
    double v[3] = {c.v[0], c.v[1], c.v[2]};
    nktiles::RotateVectorByQuaternion(v, c.q);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], c.expect[i], 1e-12);
  }
}

TEST(Frames, MultiplyQuaternions) {
  const double i[4] = {1, 0, 0, 0}, j[4] = {0, 1, 0, 0}, k[4] = {0, 0, 1, 0};
  double out[4];
  nktiles::MultiplyQuaternions(i, out, j);  // i j = k
  EXPECT_EQ(std::vector<double>(out, out + 4), std::vector<double>(k, k + 4));
  nktiles::MultiplyQuaternions(j, out, i);  // j i = -k
  EXPECT_EQ(std::vector<double>(out, out + 4), (std::vector<double>{0, 0, -1, 0}));
  nktiles::MultiplyQuaternions(i, out, i);  // i i = -1
  EXPECT_EQ(std::vector<double>(out, out + 4), (std::vector<double>{0, 0, 0, -1}));
  // Two quarter turns about z make a half turn.
  const double q[4] = {0, 0, kS45, kS45};
  nktiles::MultiplyQuaternions(q, out, q);
  EXPECT_NEAR(out[2], 1, 1e-15);
  EXPECT_NEAR(out[3], 0, 1e-15);
}

TEST(Frames, InvertRigidTransform) {
  double t[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {0, 0, 0, 1}};
  nktiles::InvertRigidTransform(t);
  EXPECT_EQ(t[0][3], -1);
  EXPECT_EQ(t[1][3], -2);
  EXPECT_EQ(t[2][3], -3);
  // A rotation about z with a translation: M^-1 M is the identity.
  const double c = std::cos(0.7), s = std::sin(0.7);
  const double m[4][4] = {{c, -s, 0, 10}, {s, c, 0, -5}, {0, 0, 1, 7}, {9, 9, 9, 9}};
  double inv[4][4];
  std::memcpy(inv, m, sizeof inv);
  nktiles::InvertRigidTransform(inv);
  EXPECT_EQ(inv[3][0], 0);
  EXPECT_EQ(inv[3][3], 1);
  for (int r = 0; r < 3; ++r)
    for (int col = 0; col < 4; ++col) {
      double sum = col == 3 ? inv[r][3] : 0;
      for (int k = 0; k < 3; ++k) sum += inv[r][k] * m[k][col];
      EXPECT_NEAR(sum, r == col ? 1 : 0, 1e-12) << r << "," << col;
    }
}

TEST(Frames, DefaultProjectedSystem) {
  const CNkProCoordinateSystem p = nktiles::ProjectedSystemOfSet(nullptr);
  EXPECT_EQ(p.CentralMeridian(), 120.0);
  EXPECT_EQ(p.FalseEasting(), 5000000.0);  // five million, not 500000
  EXPECT_EQ(p.FalseNorthing(), 0.0);
  EXPECT_EQ(p.ScaleFactor(), 1.0);
  EXPECT_EQ(p.GeoCS().SemimajorAxis(), 6378137.0);
  EXPECT_EQ(p.GeoCS().InverseFlattening(), 298.257223563);
}

std::vector<float> Floats(CNkGeoModel* model, const NkWChar* accessor) {
  const CglTFAccessor* a = model->Accessors()->GetAccessor(accessor);
  const CglTFBufferView* v = model->BufferViews()->GetBufferView(a->BufferView());
  std::vector<float> out(a->DataCount() * static_cast<uint32_t>(a->ComponentCount()));
  std::memcpy(out.data(), v->Data() + a->ByteOffset(), out.size() * 4);
  return out;
}

CNkString AccessorOf(CNkGeoModel* model, const char16_t* key) {
  CglTFPrimitiveAttributes* attrs = model->Meshes()->Item(0)->Item(0)->Attributes();
  for (int g = 0; g < 4; ++g)
    for (const auto& e : attrs->List(static_cast<CglTFPrimitiveAttributes::EGroup>(g)))
      if (e.key.str() == key) return e.accessor;
  return {};
}

// Which accessors move: only float VEC3 data keyed POSITION or POSITION_…
TEST(Frames, OnlyFloatVec3PositionsMove) {
  const std::vector<Vec3> tri = {{100, 0, 0}, {0, 100, 0}, {0, 0, 100}};
  GltfModelBuilder b;
  b.Triangles("m", "", tri, {0, 1, 2})
      .Attribute("m", 0, "POSITION_1", 5126, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9})
      .Attribute("m", 0, "POSITIONS", 5126, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9})
      .Attribute("m", 0, "POSITION_2", 5123, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9})
      .Attribute("m", 0, "POSITION_3", 5126, 1, {1, 2, 3, 4, 5, 6})
      .Node("n", {"m"});
  CNkRef<CNkGeoModel> model(b.Model());
  const double tile[3] = {10, 20, 30}, lbh[3] = {120, 30, 0};
  nktiles::TransformModelPositions(model.get(), tile, lbh, CNkProCoordinateSystem());
  struct Expect {
    const char16_t* key;
    std::vector<float> values;
  };
  const Expect expect[] = {
      {u"POSITION", {90, -20, -30, -10, 80, -30, -10, -20, 70}},
      {u"POSITION_1", {-9, -18, -27, -6, -15, -24, -3, -12, -21}},
      {u"POSITIONS", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {u"POSITION_3", {1, 2, 3, 4, 5, 6}},
  };
  for (const Expect& e : expect) {
    SCOPED_TRACE(CNkString(e.key).ToUtf8());
    EXPECT_EQ(Floats(model.get(), AccessorOf(model.get(), e.key).c_str()), e.values);
  }
  const CglTFAccessor* pos =
      model->Accessors()->GetAccessor(AccessorOf(model.get(), u"POSITION").c_str());
  EXPECT_EQ(pos->Min(), (std::vector<double>{-10, -20, -30}));
  EXPECT_EQ(pos->Max(), (std::vector<double>{90, 80, 70}));
}

// The plain cases: without a centre the tile centre is subtracted, with one S - T is added.
TEST(Frames, PlainCasesShiftByTheCentres) {
  const double tile[3] = {-2500000, 4800000, 3200000}, lbh[3] = {120, 30, 0};
  for (bool withCentre : {false, true}) {
    SCOPED_TRACE(withCentre);
    GltfModelBuilder b;
    if (withCentre) b.EciCenter({tile[0] + 100, tile[1] - 50, tile[2] + 25});
    const double base[3] = {withCentre ? 0.0 : tile[0], withCentre ? 0.0 : tile[1],
                            withCentre ? 0.0 : tile[2]};
    b.Triangles("m", "",
                {{base[0] + 1, base[1] + 2, base[2] + 3},
                 {base[0], base[1], base[2]},
                 {base[0] - 4, base[1], base[2]}},
                {0, 1, 2})
        .Node("n", {"m"});
    CNkRef<CNkGeoModel> model(b.Model());
    nktiles::TransformModelPositions(model.get(), tile, lbh, CNkProCoordinateSystem());
    const std::vector<float> p = Floats(model.get(), AccessorOf(model.get(), u"POSITION").c_str());
    const float dx = withCentre ? 100 : 0, dy = withCentre ? -50 : 0, dz = withCentre ? 25 : 0;
    // Without a centre the absolute positions are stored as floats, so allow their rounding.
    EXPECT_NEAR(p[0], 1 + dx, 0.5);
    EXPECT_NEAR(p[1], 2 + dy, 0.5);
    EXPECT_NEAR(p[2], 3 + dz, 0.5);
    EXPECT_NEAR(p[6], -4 + dx, 0.5);
  }
}

// A building given as ENU offsets at its base S, stored as ECEF offsets from S (as the model
// database holds it), landing in the frame of a tile centred at T.
struct Landing {
  double maxPlainError = 0;   // plain model against GeographicLib
  double maxMatrixError = 0;  // matrix-mode model against GeographicLib
  double maxBetween = 0;      // the two models against each other
};

Landing LandBuilding(double tileLon, double tileLat, double east, double north) {
  const GeographicLib::Geocentric& earth = GeographicLib::Geocentric::WGS84();
  const GeographicLib::LocalCartesian atTile(tileLat, tileLon, 0, earth);
  double slat = 0, slon = 0, sh = 0;
  atTile.Reverse(east, north, 0, slat, slon, sh);
  const GeographicLib::LocalCartesian atSource(slat, slon, 0, earth);
  double S[3], T[3];
  earth.Forward(slat, slon, 0, S[0], S[1], S[2]);
  earth.Forward(tileLat, tileLon, 0, T[0], T[1], T[2]);
  // A 30 x 20 x 60 m box at S in its own east-north-up frame.
  std::vector<Vec3> enu, ecefOffsets;
  for (double x : {-15.0, 15.0})
    for (double y : {-10.0, 10.0})
      for (double z : {0.0, 60.0}) enu.push_back({x, y, z});
  std::vector<Vec3> reference;  // GeographicLib: the vertex's ECEF point minus T
  for (const Vec3& v : enu) {
    double lat = 0, lon = 0, h = 0, X = 0, Y = 0, Z = 0;
    atSource.Reverse(v.x, v.y, v.z, lat, lon, h);
    earth.Forward(lat, lon, h, X, Y, Z);
    ecefOffsets.push_back({X - S[0], Y - S[1], Z - S[2]});
    reference.push_back({X - T[0], Y - T[1], Z - T[2]});
  }
  std::vector<uint32_t> idx;
  for (uint32_t i = 0; i + 2 < 8; ++i) idx.insert(idx.end(), {i, i + 1, i + 2});
  const double tileEci[3] = {T[0], T[1], T[2]}, tileLbh[3] = {tileLon, tileLat, 0};
  std::vector<float> landed[2];
  for (int matMode = 0; matMode < 2; ++matMode) {
    GltfModelBuilder b;
    b.EciCenter({S[0], S[1], S[2]}).LbhCenter({slon, slat, 0}).MatMode(matMode == 1);
    b.Triangles("m", "", ecefOffsets, idx).Node("n", {"m"});
    CNkRef<CNkGeoModel> model(b.Model());
    nktiles::TransformModelPositions(model.get(), tileEci, tileLbh, CNkProCoordinateSystem());
    landed[matMode] = Floats(model.get(), AccessorOf(model.get(), u"POSITION").c_str());
  }
  Landing out;
  for (size_t i = 0; i < reference.size(); ++i) {
    const double r[3] = {reference[i].x, reference[i].y, reference[i].z};
    for (int k = 0; k < 3; ++k) {
      const double p = landed[0][3 * i + k], m = landed[1][3 * i + k];
      out.maxPlainError = std::max(out.maxPlainError, std::fabs(p - r[k]));
      out.maxMatrixError = std::max(out.maxMatrixError, std::fabs(m - r[k]));
      out.maxBetween = std::max(out.maxBetween, std::fabs(p - m));
    }
  }
  return out;
}

TEST(Frames, PlainAndMatrixModelsLandTogether) {
  struct Case {
    const char* what;
    double lon, lat, east, north;
  };
  const Case cases[] = {
      {"building at the tile centre", 120.1, 30.25, 0, 0},
      {"250 m off the centre on the central meridian", 120.0, 30.25, 200, 150},
      {"a few metres off, away from the meridian", 120.1, 30.25, 3, -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Landing l = LandBuilding(c.lon, c.lat, c.east, c.north);
    EXPECT_LT(l.maxPlainError, 0.01);
    EXPECT_LT(l.maxMatrixError, 0.01);
    EXPECT_LT(l.maxBetween, 0.01);
  }
  // Off the central meridian the matrix-mode path goes through the Gauss grid, whose north
  // turns from true north (about 0.05 degrees here): 250 m away that shows, which proves the
  // matrix path ran above. Plain models stay exact.
  const Landing far = LandBuilding(120.1, 30.25, 200, 150);
  EXPECT_LT(far.maxPlainError, 0.01);
  EXPECT_GT(far.maxMatrixError, 0.05);
  EXPECT_LT(far.maxMatrixError, 0.5);
}

TEST(Frames, InstanceNodesMoveInDoublePrecision) {
  const double tile[3] = {-2500000, 4800000, 3200000}, lbh[3] = {120, 30, 0};
  GltfModelBuilder b;
  b.EciCenter({tile[0] + 10.25, tile[1], tile[2]});
  b.Box("tree", "", {1, 1, 1}, {0, 0, 0}).BlockRef("tree", "tree");
  b.Node("a", {"tree"}, {}, Vec3{1.5, 2.5, 3.5}).Node("b", {"tree"});
  CNkRef<CNkGeoModel> model(b.Model());
  nktiles::TransformInstanceNodes(model.get(), tile, lbh, CNkProCoordinateSystem());
  double t[3];
  ASSERT_TRUE(model->Nodes()->GetNode(u"a")->Translation(t));
  EXPECT_EQ(t[0], 11.75);
  EXPECT_EQ(t[1], 2.5);
  EXPECT_EQ(t[2], 3.5);
  EXPECT_FALSE(model->Nodes()->GetNode(u"b")->Translation(t));  // nodes without one are skipped
}

}  // namespace
