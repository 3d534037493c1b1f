// Models of the synthetic city, written as model blobs. Positions are ECEF offsets from the
// model's ECI centre (the base centre of the object), as the tile service expects of stored
// models; block models stay in their own frame (metres, z up) and carry no centre.
#include <cmath>

#include "city_internal.h"
#include "nkcore/testkit/GltfModelBuilder.h"

namespace nkcity {
namespace {

using nktest::GltfModelBuilder;
using nktest::Vec3;
using V3 = std::array<double, 3>;

// Quads gathered into one primitive, rotated from east-north-up into ECEF.
class Prim {
 public:
  // The nine numbers of r are a row-major matrix whose columns are the local east, north and up
  // axes. The Prim keeps its own copy.
  explicit Prim(const std::array<double, 9>& r) : m_r(r) {}
  // Corners must run counter-clockwise as seen from the side n points to, because the default
  // techniques switch face culling on. Nothing here checks the winding or that n fits the corners.
  void Quad(const std::array<V3, 4>& c, const V3& n,
            const std::array<std::array<double, 2>, 4>& uv) {
    // Indices start at the vertices gathered so far, so quads never share vertices and each keeps
    // its own flat normal and uv.
    uint32_t base = static_cast<uint32_t>(m_pos.size());
    for (int i = 0; i < 4; ++i) {
      V3 p = Rotate(c[static_cast<size_t>(i)]);
      m_pos.push_back({p[0], p[1], p[2]});
      V3 q = Rotate(n);
      m_nor.insert(m_nor.end(), q.begin(), q.end());
      m_uv.push_back(uv[static_cast<size_t>(i)][0]);
      m_uv.push_back(uv[static_cast<size_t>(i)][1]);
    }
    // Two triangles share the diagonal from corner 0 to corner 2. For a second quad base is 4,
    // which gives 4, 5, 6 and 4, 6, 7.
    for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) m_idx.push_back(base + k);
  }
  // The caller starts prims at 0 and passes the same counter for each Prim of one mesh. It tells
  // Attribute which primitive to extend, so Triangles has to add that primitive first and the
  // count goes up last.
  void Emit(GltfModelBuilder& b, const std::string& mesh, const std::string& material, int& prims,
            bool uvs) const {
    b.Triangles(mesh, material, m_pos, m_idx);
    // 5126 is the GL constant for FLOAT.
    b.Attribute(mesh, prims, "NORMAL", 5126, 2, m_nor);
    if (uvs) b.Attribute(mesh, prims, "TEXCOORD_0", 5126, 1, m_uv);
    ++prims;
  }

 private:
  // There is no translation, so points come out as offsets from the model centre, and the same
  // function serves for normals.
  V3 Rotate(const V3& v) const {
    return {m_r[0] * v[0] + m_r[1] * v[1] + m_r[2] * v[2],
            m_r[3] * v[0] + m_r[4] * v[1] + m_r[5] * v[2],
            m_r[6] * v[0] + m_r[7] * v[1] + m_r[8] * v[2]};
  }
  std::array<double, 9> m_r;
  std::vector<Vec3> m_pos;
  // Both are flat lists that grow in step with m_pos: three normal values and two uv values per
  // vertex.
  std::vector<double> m_nor, m_uv;
  std::vector<uint32_t> m_idx;
};

// The four walls of a box around the origin, south, north, west, east; uv repeats every 10 m.
void Wall(Prim& p, int side, double hx, double hy, double h) {
  double x0 = -hx, x1 = hx, y0 = -hy, y1 = hy;
  double z0 = 0, z1 = h;
  // South and north walls run along x, the other two along y. With hx = 15 and h = 30, side 0 gets
  // len = 3 and top = 3, so three repeats each way.
  double len = (side < 2 ? 2 * hx : 2 * hy) / 10, top = h / 10;
  // In glTF v grows downwards, so the two lower corners, which come first, get v = top and the
  // upper ones 0. The texture therefore hangs from the roof edge.
  std::array<std::array<double, 2>, 4> uv = {{{0, top}, {len, top}, {len, 0}, {0, 0}}};
  // Each case begins at the lower left corner as seen from outside, which makes the winding
  // counter-clockwise.
  switch (side) {
    case 0:
      p.Quad({{{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}}, {0, -1, 0}, uv);
      break;
    case 1:
      p.Quad({{{x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}}}, {0, 1, 0}, uv);
      break;
    case 2:
      p.Quad({{{x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}}}, {-1, 0, 0}, uv);
      break;
    default:
      p.Quad({{{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}}, {1, 0, 0}, uv);
      break;
  }
}

void Roof(Prim& p, double hx, double hy, double h) {
  // Half extents divided by 10 span the full width, so the roof texture repeats every 20 m, not
  // every 10 m as on the walls.
  p.Quad({{{-hx, -hy, h}, {hx, -hy, h}, {hx, hy, h}, {-hx, hy, h}}}, {0, 0, 1},
         {{{0, 0}, {hx / 10, 0}, {hx / 10, hy / 10}, {0, hy / 10}}});
}

// A band of windows around the middle floor, 5 cm in front of each wall.
void Windows(Prim& p, double hx, double hy, double h) {
  for (int side = 0; side < 4; ++side) {
    // With h = 30 the band reaches from 13.5 m to 16.5 m.
    double z0 = h * 0.45, z1 = h * 0.55;
    double a = (side < 2 ? hx : hy) * 0.8;
    // a is the half length of the band and o its distance from the centre. For hx = 15 and hy = 10
    // the south band has a = 12 and o = 10.05; without the gap, wall and window would lie in one
    // plane and flicker.
    double o = (side < 2 ? hy : hx) + 0.05;
    std::array<std::array<double, 2>, 4> uv = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    switch (side) {
      case 0:
        p.Quad({{{-a, -o, z0}, {a, -o, z0}, {a, -o, z1}, {-a, -o, z1}}}, {0, -1, 0}, uv);
        break;
      case 1:
        p.Quad({{{a, o, z0}, {-a, o, z0}, {-a, o, z1}, {a, o, z1}}}, {0, 1, 0}, uv);
        break;
      case 2:
        p.Quad({{{-o, a, z0}, {-o, -a, z0}, {-o, -a, z1}, {-o, a, z1}}}, {-1, 0, 0}, uv);
        break;
      default:
        p.Quad({{{o, -a, z0}, {o, a, z0}, {o, a, z1}, {o, -a, z1}}}, {1, 0, 0}, uv);
        break;
    }
  }
}

struct Centre {
  double lon, lat;
  std::array<double, 3> ecef;
  std::array<double, 9> r;
};

// The axes are taken at the centre of the box itself, so a model's up is the local vertical at its
// own place and not at the city's origin.
Centre CentreOf(const Rect& box, const LocalFrame& f) {
  Centre c{};
  // Longitude and latitude must be known first, since both the ECEF point and the rotation are
  // computed from them.
  f.ToLonLat(box.Cx(), box.Cy(), c.lon, c.lat);
  c.ecef = f.Ecef(c.lon, c.lat, 0);
  c.r = f.EnuToEcef(c.lon, c.lat);
  return c;
}

// The centre set here must be the one whose rotation the Prims use, because their vertices are
// stored relative to it.
GltfModelBuilder Framed(const Centre& c) {
  GltfModelBuilder b;
  b.EciCenter({c.ecef[0], c.ecef[1], c.ecef[2]}).LbhCenter({c.lon, c.lat, 0});
  return b;
}

}  // namespace

// Builds up to three versions of one building around the same centre. The compiled and simplified
// members stay as default-constructed when their options are off.
ModelBlobs BuildingModels(const Building& bd, const LocalFrame& f, const nktest::CityOptions& o) {
  Centre c = CentreOf(bd.footprint, f);
  const double hx = (bd.footprint.x1 - bd.footprint.x0) / 2,
               hy = (bd.footprint.y1 - bd.footprint.y0) / 2;
  const double h = bd.height;
  // This name has to match a "wall_" material that SyntheticCity registers.
  const std::string wall = "wall_" + std::to_string(bd.wallMaterial);
  ModelBlobs out;
  {  // walls in two face groups, roof and windows: four primitives
    GltfModelBuilder b = Framed(c);
    b.MatMode(bd.matMode);
    int prims = 0;
    Prim ns(c.r), we(c.r), roof(c.r), win(c.r);
    Wall(ns, 0, hx, hy, h);
    Wall(ns, 1, hx, hy, h);
    Wall(we, 2, hx, hy, h);
    Wall(we, 3, hx, hy, h);
    Roof(roof, hx, hy, h);
    Windows(win, hx, hy, h);
    // The order of these calls fixes the primitive indices: 0 and 1 for the walls, 2 for the roof,
    // 3 for the windows. The windows go without uv because their material is a plain colour.
    ns.Emit(b, "building", wall, prims, true);
    we.Emit(b, "building", wall, prims, true);
    roof.Emit(b, "building", "roof", prims, true);
    win.Emit(b, "building", "window", prims, false);
    b.Node("building", {"building"});
    out.model = b.Blob(o.blobForm);
  }
  if (o.compiled) {  // one primitive per material
    GltfModelBuilder b = Framed(c);
    b.MatMode(bd.matMode);
    int prims = 0;
    Prim walls(c.r), roof(c.r), win(c.r);
    // All sides go into one Prim, 16 vertices in all, so the walls become a single primitive.
    for (int side = 0; side < 4; ++side) Wall(walls, side, hx, hy, h);
    Roof(roof, hx, hy, h);
    Windows(win, hx, hy, h);
    walls.Emit(b, "building", wall, prims, true);
    roof.Emit(b, "building", "roof", prims, true);
    win.Emit(b, "building", "window", prims, false);
    b.Node("building", {"building"});
    out.compiled = b.Blob(o.blobForm);
  }
  if (o.simplified) {  // a plain box
    GltfModelBuilder b = Framed(c);
    b.MatMode(bd.matMode);
    int prims = 0;
    Prim box(c.r);
    for (int side = 0; side < 4; ++side) Wall(box, side, hx, hy, h);
    // The roof joins the walls in one primitive and so takes the wall material. The box has no
    // floor.
    Roof(box, hx, hy, h);
    box.Emit(b, "box", wall, prims, true);
    b.Node("box", {"box"});
    out.simplified = b.Blob(o.blobForm);
  }
  return out;
}

std::vector<uint8_t> TreeModel(const Rect& block, const LocalFrame& f, int form) {
  Centre c = CentreOf(block, f);
  GltfModelBuilder b = Framed(c);
  b.BlockRef("tree", "tree");
  // Trees stand 5 m inside the block's edges: a block of 100 m by 80 m gives dx = 45 and dy = 35.
  const double dx = (block.x1 - block.x0) / 2 - 5, dy = (block.y1 - block.y0) / 2 - 5;
  const double corners[4][2] = {{-dx, -dy}, {dx, -dy}, {dx, dy}, {-dx, dy}};
  for (int i = 0; i < 4; ++i) {
    const double* e = corners[i];
    // The offset has no up part, so the third column of the rotation drops out.
    Vec3 t{c.r[0] * e[0] + c.r[1] * e[1], c.r[3] * e[0] + c.r[4] * e[1],
           c.r[6] * e[0] + c.r[7] * e[1]};
    std::optional<std::array<double, 4>> rot;
    std::optional<Vec3> scale;
    // Turns about the grid's up axis (the instanced tile turns instances in the projected grid).
    if (i == 1) rot = std::array<double, 4>{0, 0, std::sin(M_PI / 8), std::cos(M_PI / 8)};
    // A quaternion holds the sine and cosine of half the angle, so π/12 means a turn of 30
    // degrees, and π/8 for tree 1 means 45.
    if (i == 3) rot = std::array<double, 4>{0, 0, std::sin(M_PI / 12), std::cos(M_PI / 12)};
    if (i == 2) scale = Vec3{2, 2, 2};
    b.Node("tree_" + std::to_string(i), {"tree"}, {}, t, rot, scale);
  }
  return b.Blob(form);
}

std::vector<uint8_t> TreeBlock(int form) {
  GltfModelBuilder b;
  // The trunk is 3 m high around z = 1.5 and so stands on the ground. The crown is 4 m high around
  // z = 5 and so begins at 3 m, where the trunk ends.
  b.Box("trunk", "tree_trunk", {0.6, 0.6, 3}, {0, 0, 1.5}, true, false)
      .Box("crown", "tree_crown", {3, 3, 4}, {0, 0, 5}, true, false)
      .Node("tree", {"trunk", "crown"});
  return b.Blob(form);
}

std::vector<uint8_t> RoadModel(const Rect& strip, const LocalFrame& f, int form) {
  Centre c = CentreOf(strip, f);
  GltfModelBuilder b = Framed(c);
  const double hx = (strip.x1 - strip.x0) / 2, hy = (strip.y1 - strip.y0) / 2;
  Prim p(c.r);
  // The surface lies 5 cm above height 0. Quad requires uv values, but Emit drops them here since
  // the road material has no texture.
  p.Quad({{{-hx, -hy, 0.05}, {hx, -hy, 0.05}, {hx, hy, 0.05}, {-hx, hy, 0.05}}}, {0, 0, 1},
         {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
  int prims = 0;
  p.Emit(b, "road", "road", prims, false);
  b.Node("road", {"road"});
  return b.Blob(form);
}

}  // namespace nkcity
