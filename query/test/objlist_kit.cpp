// The package of the object-list tests.
#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "ObjListKit.h"
#include "nkcore/testkit/ModelDbBuilder.h"
#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestInstall.h"
#include "norka/NorkaTileset.h"

namespace objlisttest {
namespace {
using nktest::ObjectSpec;

// Builds, once per process, a package with a main dataset and one layer, and registers it for the
// object-list tests. Small makers fill in tiles, plain objects and objects that refer to a model
// in another class; two writers combine them into classes with missing names, dangling references
// and large counts. City runs the writers, writes the package and only then registers it. The
// remaining helpers call the list function and turn its answer into JSON.
std::string Region(double w, double s) {
  constexpr double kRad = 3.14159265358979323846 / 180;
  return "{\"region\":[" + std::to_string(w * kRad) + "," + std::to_string(s * kRad) + "," +
         std::to_string((w + 0.1) * kRad) + "," + std::to_string((s + 0.1) * kRad) + ",0,50]}";
}

// The tile number shifts the region east: tile 2 covers longitudes 120.2 to 120.3, and latitudes
// 30 to 30.1.
void Root(nktest::ModelDbBuilder& b, uint32_t set, int32_t tile, int32_t geoClass) {
  nktest::TileSpec t{tile, std::nullopt, geoClass, 10};
  t.bv = Region(120 + tile * 0.1, 30);
  b.Tile(set, t);
}

// Without nm the object gets no NM attribute at all, while an empty string is stored as a value;
// objects C and D below differ in just this.
ObjectSpec Obj(int32_t id, std::string name, std::optional<std::string> nm, double west) {
  ObjectSpec o;
  o.id = id;
  o.name = std::move(name);
  o.tile = 200 + id;
  o.extent = std::array<double, 6>{west, 30.0, west + 0.001, 30.002, 0, 10};
  if (nm) o.attrs = {{"NM", *nm}};
  return o;
}

// It sets neither tile nor extent, so its place can come only from the model object it names.
ObjectSpec Ref(int32_t id, const std::string& model, const std::string& modelClass,
               std::optional<std::string> nm) {
  ObjectSpec o;
  o.id = id;
  o.name = "R" + std::to_string(id);
  o.refModelName = model;
  o.refModelClass = modelClass;
  if (nm) o.attrs = {{"NM", *nm}};
  return o;
}

const std::vector<nktest::FieldSpec> kNamed{{"NM", "Name", "", 4, 40}};

void WriteMain(nktest::ModelDbBuilder& b) {
  b.CoordSys(1, "WGS84", 6378137, 298.257223563, 120, 500000, 0, 1);
  b.Set(1, "CITY", "城市");
  Root(b, 1, 1, 40);
  Root(b, 1, 2, 60);
  Root(b, 1, 3, 41);
  Root(b, 1, 4, 70);
  b.Class(40, "BLDG", "建筑", 1, {{"NM", "Name", "", 4, 40}, {"H", "Height", "", 3}});
  b.Object(40, Obj(1, "A", "alpha", 120.1));
  b.Object(40, Obj(2, "B", "beta", 120.2));
  b.Object(40, Obj(3, "C", std::nullopt, 120.3));
  b.Object(40, Obj(4, "D", "", 120.4));
  b.Class(60, "TREES", "树", 1);
  b.Object(60, Obj(1, "T1", std::nullopt, 121.0));
  b.Object(60, Obj(2, "T2", std::nullopt, 121.5));
  // Obj fixes the south edge at 30.0, so a west edge of 30.0 makes the two equal.
  b.Object(60, Obj(3, "T3", std::nullopt, 30.0));  // west = south
  // The last argument is the number of the class TREES that the references name.
  b.Class(61, "TREEUSE", "用树", 1, kNamed, std::nullopt, std::nullopt, 60);
  b.Object(61, Ref(1, "T1", "TREES", "oak"));
  b.Object(61, Ref(2, "T2", "TREES", "elm"));
  // A second reference to T1, this time without a name.
  b.Object(61, Ref(3, "T1", "TREES", std::nullopt));
  b.Object(61, Ref(4, "T3", "TREES", "pine"));
  // No object of TREES has this name.
  b.Object(61, Ref(5, "nosuch", "TREES", "x"));
  b.Class(41, "MANY", "多", 1, kNamed);
  // West edges are 0.00001 degrees apart but each object is 0.001 wide, so neighbours overlap.
  for (int i = 1; i <= kMany; ++i)
    b.Object(41, Obj(i, "M" + std::to_string(i), "m" + std::to_string(i), 122 + i * 1e-5));
  b.Class(70, "PLANT", "设备", 1);
  b.Object(70, Obj(1, "P1", std::nullopt, 123.0));
  b.Class(71, "PLANTUSE", "用设备", 1, kNamed, std::nullopt, std::nullopt, 70);
  // All kMany references share the single object P1.
  for (int i = 1; i <= kMany; ++i) b.Object(71, Ref(i, "P1", "PLANT", "p" + std::to_string(i)));
}

// Class 40, its name BLDG and object id 1 occur in the main dataset too, so only the set, the
// object name and the attribute value tell the two apart.
void WriteLayer(nktest::ModelDbBuilder& b) {
  b.CoordSys(1, "WGS84", 6378137, 298.257223563, 120, 500000, 0, 1);
  b.Set(3, "LAYER", "图层");
  Root(b, 3, 1, 40);
  Root(b, 3, 2, 80);
  b.Class(40, "BLDG", "建筑", 3, kNamed);
  b.Object(40, Obj(1, "L", "lima", 120.5));
  b.Class(80, "BROKEN", "坏", 3);
  b.Object(80, Obj(1, "K1", std::nullopt, 124.0));
  b.Class(81, "BROKENUSE", "用坏", 3, kNamed, std::nullopt, std::nullopt, 80);
  b.Object(81, Ref(1, "K1", "BROKEN", "k"));
  // A statement that names this column now fails for BROKENUSE, while BLDG in the same file stays
  // readable.
  b.Sql("ALTER TABLE C_BROKENUSE DROP COLUMN REFMODELCLASS");
}
}  // namespace

// The static makes the first call build everything and later calls return the same package, also
// when threads call at once.
const CityPackage& City() {
  static const CityPackage city = [] {
    CityPackage c{nktest::TestInstall::Init().MakeFolder("packages") / "city.nkx"};
    nktest::PackageBuilder package(c.folder);
    package.Manifest(R"({"format":"nkx","version":1,"dataset":"main.nkd"})");
    WriteMain(package.MainDataset());
    WriteLayer(package.Layer("layer.nkd"));
    package.Write();
    // Two source names are registered: one for the package folder, one for the path that mainDb
    // gives.
    nktest::RegistryBuilder()
        .DataSource("city.nkx", c.folder)
        .DataSource("citymain", c.mainDb())
        .Apply();
    return c;
  }();
  return city;
}

// Takes over the answer and frees it. A null answer gives a JSON null, while text that does not
// parse gives a discarded value instead of an exception, so a test can tell the two apart.
Json Parsed(char* answer) {
  if (answer == nullptr) return Json();
  Json tree = Json::parse(answer, nullptr, false);
  nkFreeMem(answer);
  return tree;
}

Json UriList(const char* dataSource, const char* base) {
  uint32_t len = 0;
  return Parsed(nkGetTilesetURIListA(dataSource, base, &len));
}

// The temporary stream closes at the end of its statement, so the file can be read once this
// returns.
void WriteText(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}
}  // namespace objlisttest
