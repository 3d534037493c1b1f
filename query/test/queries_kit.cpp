// The city of the query tests.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "QueriesKit.h"
#include "nkcore/testkit/ModelDbBuilder.h"
#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestInstall.h"
#include "nkfcu/NkGeoCoordSys.h"
#include "nkfcu/NkHostApi.h"

namespace querytest {
using nktest::GltfModelBuilder;
using nktest::ObjectSpec;
using nktest::Vec3;

// Writes one database file with a class for each situation the query tests need: own models, block
// references, owners with components, references to model classes, and names with quotes. Models
// are all placed around this one centre, given as longitude, latitude and height. QueryCityFile
// writes and registers the file on its first call, and the two helpers at the end read it with the
// sqlite3 shell and take over API answers.
const Vec3 kCentreLbh{120.1, 30.25, 12};

Vec3 CentreEci() {
  Vec3 c{};
  CNkGeoCoordinateSystem::LonLat2ECI(kCentreLbh.x, kCentreLbh.y, kCentreLbh.z, c.x, c.y, c.z);
  return c;
}

namespace {
// Sets neither extent nor model; callers add what their case needs.
ObjectSpec Obj(int32_t id, std::string name) {
  ObjectSpec o;
  o.id = id;
  o.name = std::move(name);
  o.tile = 100 + id;
  return o;
}

std::vector<uint8_t> OwnModel() {
  return GltfModelBuilder()
      .EciCenter(CentreEci())
      .Triangles("m", "", {{0, 0, 0}, {30, 0, 0}, {0, 40, 50}}, {0, 1, 2})
      .Node("n", {"m"})
      .Scene({"n"})
      .Blob();
}

// Arguments left empty leave that part of the node's transform unset. The order is translation,
// rotation, scale.
std::vector<uint8_t> BlockUse(std::optional<Vec3> t, std::optional<std::array<double, 4>> r,
                              std::optional<Vec3> s) {
  return GltfModelBuilder()
      .EciCenter(CentreEci())
      .BlockRef("b", "tree")  // the block table's name is "TREE": case does not count
      .Node("n", {"b"}, {}, t, r, s)
      .Scene({"n"})
      .Blob();
}

std::vector<uint8_t> NoPositions() {  // a node without meshes
  return GltfModelBuilder().EciCenter(CentreEci()).Node("n", {}).Scene({"n"}).Blob();
}
}  // namespace

void WriteQueryCity(const std::filesystem::path& file) {
  nktest::ModelDbBuilder b(file);
  b.CoordSys(1, "WGS84", 6378137, 298.257223563, 120, 500000, 0, 1);
  b.Set(1, "CITY", "城市");
  // Mesh u is a triangle whose three corners are the one point at height 8. It raises the block's
  // top from 3 to 8, so a box that skips it comes out too low.
  b.Block(1, 1, "TREE",
          GltfModelBuilder()
              .Triangles("t", "", {{0, 0, 0}, {1, 2, 3}, {-4, 0, 1}}, {0, 1, 2})
              .Triangles("u", "", {{0, 0, 8}}, {0, 0, 0})
              .Node("n", {"t", "u"})
              .Scene({"n"})
              .Blob());
  b.Class(40, "BLDG", "建筑", 1, {{"H", "Height", "", 3}, {"NM", "Name", "g", 4, 20}});
  auto a = Obj(1, "A");
  a.extent = std::array<double, 6>{120.001, 30.002, 120.003, 30.004, 1, 21};
  a.attrs = {{"H", 10.0}, {"NM", std::string("alpha")}};
  b.Object(40, a);
  auto bb = Obj(2, "B");
  // The latitudes run downwards too, 30.4 before 30.3.
  bb.extent = std::array<double, 6>{120.2, 30.4, 120.1, 30.3, 0, 5};  // west east swapped
  bb.attrs = {{"H", 35.0}, {"NM", std::string("beta")}};
  b.Object(40, bb);
  auto c = Obj(3, "C");
  c.model = OwnModel();
  c.attrs = {{"H", 40.0}, {"NM", std::string("gamma")}};
  b.Object(40, c);
  auto d = Obj(4, "D");
  // Translation only: the block's point (1,2,3) lands at (11,2,3) from the centre.
  d.model = BlockUse(Vec3{10, 0, 0}, std::nullopt, std::nullopt);
  d.attrs = {{"H", 50.0}, {"NM", std::string("delta")}};
  b.Object(40, d);
  auto e = Obj(5, "E");
  const double s45 = std::sqrt(0.5);
  // The quaternion is a quarter turn about z. In glTF order the point (1,2,3) is scaled to
  // (2,4,6), turned to (-4,2,6) and moved to (-4,22,6).
  e.model = BlockUse(Vec3{0, 20, 0}, std::array<double, 4>{0, 0, s45, s45}, Vec3{2, 2, 2});
  e.attrs = {{"H", 60.0}, {"NM", std::string("epsilon")}};
  b.Object(40, e);
  // X has attributes but neither an extent nor a model.
  auto x = Obj(6, "X");
  x.attrs = {{"H", 5.0}, {"NM", std::string("x-ray")}};
  b.Object(40, x);

  b.Class(41, "MANY", "多", 1, {{"N", "Number", "", 2}});
  for (int i = 1; i <= 250; ++i) {
    auto o = Obj(i, "M" + std::to_string(i));
    // Boxes are 0.00001 degrees wide at steps of 0.0001, so they do not overlap: the first spans
    // 120.0001 to 120.00011.
    o.extent = std::array<double, 6>{120 + i * 1e-4, 30, 120 + i * 1e-4 + 1e-5, 30.1, 0, 1};
    o.attrs = {{"N", int64_t{i}}};
    b.Object(41, o);
  }

  b.Class(50, "PARK", "公园", 1, {{"PN", "ParkName", "", 4, 20}});
  b.Class(51, "PARTS", "部件", 1, {{"K", "Kind", "", 4, 20}});
  const char* parks[] = {"P1", "P2", "P3", "P'4"};
  for (int i = 0; i < 4; ++i) {
    auto o = Obj(i + 1, parks[i]);
    o.attrs = {{"PN", std::string(parks[i])}};
    b.Object(50, o);
  }
  int part = 0;
  // The part number runs on across owners, so ids stay unique in PARTS: P1 owns 1 to 60, P2 owns
  // 61 and 62, P3 owns 63, P'4 owns 64, and NONAME.Z1 owns 65. An empty model leaves the component
  // without one.
  auto component = [&](const std::string& owner, std::optional<std::vector<uint8_t>> model) {
    ++part;
    auto o = Obj(part, "part" + std::to_string(part));
    o.owner = owner;
    o.model = std::move(model);
    b.Object(51, o);
  };
  for (int i = 0; i < 60; ++i) component("PARK.P1", OwnModel());  // 60 components: 51 listed
  component("PARK.P2", OwnModel());                               // positions first...
  component("PARK.P2", NoPositions());                            // ...then none: both listed
  component("PARK.P3", std::nullopt);                             // no model: no owner item
  component("PARK.P'4", OwnModel());                              // a quote in the owner name

  b.Class(52, "NONAME", "无名", 1, {{"PN", "ParkName", "", 4, 20}});
  // Eleven objects with an empty name come before Z1, the only one here with a name and a
  // component.
  for (int i = 1; i <= 11; ++i) b.Object(52, Obj(i, ""));
  b.Object(52, Obj(12, "Z1"));
  component("NONAME.Z1", OwnModel());

  b.Class(60, "TREES", "树", 1);
  auto t1 = Obj(1, "T1");
  t1.extent = std::array<double, 6>{121, 31, 121.1, 31.1, 0, 9};
  b.Object(60, t1);
  auto t2 = Obj(2, "O'Brien");
  t2.extent = std::array<double, 6>{122, 32, 122.1, 32.1, 0, 9};
  b.Object(60, t2);
  b.Class(61, "TREEUSE", "用树", 1, {{"KIND", "Kind", "", 4, 20}}, std::nullopt, std::nullopt, 60);
  // Each pair is a KIND value and the TREES object it refers to. Oak leads to two models, and T1
  // is used by both an oak and an elm.
  const char* uses[][2] = {{"oak", "T1"}, {"oak", "O'Brien"}, {"elm", "T1"}};
  for (int i = 0; i < 3; ++i) {
    auto o = Obj(i + 1, "U" + std::to_string(i + 1));
    o.refModelName = uses[i][1];
    o.refModelClass = "TREES";
    o.attrs = {{"KIND", std::string(uses[i][0])}};
    b.Object(61, o);
  }

  // The 63 names the owning class FLATS, which is added only on the next line.
  b.Class(62, "ROOMS", "房间", 1, {}, std::nullopt, 63);
  b.Class(63, "FLATS", "套", 1, {{"FN", "FlatNo", "", 4, 20}});
  for (int f = 1; f <= 3; ++f) {
    auto flat = Obj(f, "F" + std::to_string(f));
    flat.attrs = {{"FN", std::string("x")}};
    b.Object(63, flat);
    // Room ids come from the flat: flat 2 owns R20 and R21. Both rooms of a flat have the same
    // extent.
    for (int r = 0; r < 2; ++r) {
      auto room = Obj(f * 10 + r, "R" + std::to_string(f * 10 + r));
      room.owner = "FLATS.F" + std::to_string(f);
      room.extent = std::array<double, 6>{120, 30, 120.001 * f, 30.001, 0, 3};
      b.Object(62, room);
    }
  }
  // Comes last, once all classes and objects have been handed to the builder.
  b.Write();
}

// Both source names lead to the same file, so a query through either must give the same objects.
const std::filesystem::path& QueryCityFile() {
  static const std::filesystem::path file = [] {
    const auto dir = nktest::TestInstall::Init().MakeFolder("qcity");
    auto f = dir / "qcity.nkd";
    WriteQueryCity(f);
    nktest::RegistryBuilder registry;
    registry.DataSource(kCity, f).DataSource(kCityCjk, f).Database(5000, 300, 600);
    registry.Apply();
    return f;
  }();
  return file;
}

// The SQL goes through a script file, so it may contain quotes that a command line would break.
// The process id keeps parallel runs apart, and the script lies one level above the database's
// folder. The paths themselves must hold no single quote.
std::string ShellSql(const std::filesystem::path& file, const std::string& sql) {
  const auto script =
      file.parent_path().parent_path() / ("shell-" + std::to_string(::getpid()) + ".sql");
  std::ofstream(script) << sql << "\n";
  const std::string line = "sqlite3 -batch '" + file.string() + "' < '" + script.string() + "'";
  std::string out;
  if (FILE* pipe = ::popen(line.c_str(), "r")) {
    std::array<char, 4096> chunk{};
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) out.append(chunk.data(), n);
    ::pclose(pipe);
  }
  // pclose has waited for the shell by now, so nothing reads the script any more.
  std::filesystem::remove(script);
  return out;
}

// The reported length includes the closing zero: a text of 3 characters must report 4. The answer
// is freed here, so the caller must not use the pointer again.
std::string Answer(char* text, uint32_t outLen) {
  if (text == nullptr) return "(null)";
  std::string s(text);
  EXPECT_EQ(outLen, s.size() + 1) << s;
  nkFreeMem(text);
  return s;
}
}  // namespace querytest
