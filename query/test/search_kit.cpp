// The data sources of the search tests.
#include "SearchKit.h"

#include <array>
#include <cstdio>
#include <fstream>

#include "QueriesKit.h"
#include "nkcore/testkit/ModelDbBuilder.h"
#include "nkcore/testkit/RegistryBuilder.h"
#include "nkcore/testkit/TestInstall.h"
#include "nkfcu/NkHostApi.h"
#include "norka/NorkaTileset.h"

namespace searchtest {
namespace {
using nktest::GltfModelBuilder;
using nktest::ModelDbBuilder;
using nktest::ObjectSpec;

// Writes six small databases and one depot file whose classes name their height field differently
// but share the alias Height, so one search can span classes and files. The Obj helpers build
// single objects, the Write functions one file each, and SearchSources writes and registers them
// all on its first call. Search makes sure of that before it sends a request, and Jq filters an
// answer with an outside tool.
std::filesystem::path g_dir;

std::vector<uint8_t> OwnModel() {
  return GltfModelBuilder()
      .EciCenter(querytest::CentreEci())
      .Triangles("m", "", {{0, 0, 0}, {30, 0, 0}, {0, 40, 50}}, {0, 1, 2})
      .Node("n", {"m"})
      .Scene({"n"})
      .Blob();
}

// Without a height the field name is not used, so callers pass an empty one. The offset shifts the
// box east: 0.02 gives 120.02 to 120.021.
ObjectSpec Obj(int32_t id, std::string name, std::optional<double> height, const char* field,
               double at = 0) {
  ObjectSpec o;
  o.id = id;
  o.name = std::move(name);
  o.tile = 100 + id;
  if (height) o.attrs = {{field, *height}};
  o.extent = std::array<double, 6>{120 + at, 30, 120.001 + at, 30.001, 0, 10};
  return o;
}

// An object standing for a model of another class: it has no extent of its own.
ObjectSpec RefObj(int32_t id, std::string name, double height, const char* field, std::string model,
                  std::string modelClass) {
  ObjectSpec o = Obj(id, std::move(name), height, field);
  o.extent.reset();
  o.refModelName = std::move(model);
  o.refModelClass = std::move(modelClass);
  return o;
}

// Every file starts with the same coordinate system and set 1, to which its classes belong.
ModelDbBuilder Base(const std::filesystem::path& file) {
  ModelDbBuilder b(file);
  b.CoordSys(1, "WGS84", 6378137, 298.257223563, 120, 500000, 0, 1);
  b.Set(1, "CITY", "城市");
  return b;
}

void WriteA(const std::filesystem::path& file) {
  auto b = Base(file);
  b.Class(10, "HOUSE", "房屋", 1, {{"HGT", "Height", "", 3}, {"NM", "Name", "", 4, 20}});
  for (int i = 1; i <= 4; ++i) {
    // Heights are 10, 20, 30 and 40, and each house lies 0.01 degrees east of the one before.
    auto o = Obj(i, "H" + std::to_string(i), 10.0 * i, "HGT", i * 0.01);
    o.attrs["NM"] = std::string("house") + std::to_string(i);
    b.Object(10, o);
  }
  b.Class(11, "TOWER", "塔", 1, {{"TH", "Height", "", 3}});
  auto t1 = Obj(1, "T1", 50, "TH");
  // T1 has a model in place of an extent, so its box has to come from the geometry; T2 and T3 keep
  // theirs.
  t1.extent.reset();
  t1.model = OwnModel();
  b.Object(11, t1);
  b.Object(11, Obj(2, "T2", 60, "TH", 0.1));
  b.Object(11, Obj(3, "T3", 70, "TH", 0.2));
  b.Class(20, "TREES", "树", 1);
  b.Object(20, Obj(1, "oak", std::nullopt, "", 0.3));
  b.Object(20, Obj(2, "O'Brien", std::nullopt, "", 0.4));
  b.Class(21, "TREEUSE", "用树", 1, {{"TU", "Height", "", 3}}, std::nullopt, std::nullopt, 20);
  // Height and model name for each reference. Oak is used at 35 and at 5, and O'Brien puts a quote
  // into the name to look up.
  const std::pair<double, const char*> uses[] = {{35, "oak"}, {45, "O'Brien"}, {5, "oak"}};
  for (int i = 0; i < 3; ++i) {
    b.Object(21, RefObj(i + 1, "U" + std::to_string(i + 1), uses[i].first, "TU", uses[i].second,
                        "TREES"));
  }
  // A class whose model class does not exist, then a second pair of referring and model classes.
  b.Class(22, "GHOSTUSE", "无模型", 1, {{"GH", "Height", "", 3}}, std::nullopt, std::nullopt, 19);
  b.Object(22, RefObj(1, "G1", 33, "GH", "oak", "NOPE"));
  // The model class 24 is added after the class that refers to it.
  b.Class(23, "LAMPUSE", "用灯", 1, {{"LH", "Height", "", 3}}, std::nullopt, std::nullopt, 24);
  b.Object(23, RefObj(1, "L1", 41, "LH", "lamp", "LAMPS"));
  b.Class(24, "LAMPS", "灯", 1);
  b.Object(24, Obj(1, "lamp", std::nullopt, "", 0.6));
  b.Class(30, "PARK", "公园", 1, {{"PH", "Height", "", 3}}, 30);
  for (int i = 1; i <= 3; ++i) {
    // The third height is 70 + 30 - 5 = 95, so the parks stand at 80, 90 and 95.
    auto o = Obj(i, "P" + std::to_string(i), 70.0 + 10 * i + (i == 3 ? -5 : 0), "PH");
    o.extent.reset();
    b.Object(30, o);
  }
  b.Class(31, "PARTS", "部件", 1, {}, 30);
  // P1 owns two parts, P2 one and P3 none. As parks have no extent, P3 is left with nothing that
  // gives it a place.
  const char* owners[] = {"PARK.P1", "PARK.P1", "PARK.P2"};
  for (int i = 0; i < 3; ++i) {
    auto o = Obj(i + 1, "part" + std::to_string(i + 1), std::nullopt, "");
    o.extent.reset();
    o.owner = owners[i];
    o.model = OwnModel();
    b.Object(31, o);
  }
  // The alias is Other, so a search on Height must pass over this object although 99 is the
  // largest value in the file.
  b.Class(40, "PLAIN", "普通", 1, {{"X", "Other", "", 3}});
  b.Object(40, Obj(1, "X1", 99, "X"));
  b.Write();
}

// The heights are out of order, so file order and height order differ. The same content is written
// a second time for the depot.
void WriteB(const std::filesystem::path& file) {
  auto b = Base(file);
  b.Class(5, "BLDG", "建筑", 1, {{"HEIGHT_M", "Height", "", 3}, {"NAME_T", "Name", "", 4, 20}});
  const double heights[] = {100, 15, 200};
  for (int i = 0; i < 3; ++i) {
    auto o = Obj(i + 1, "B" + std::to_string(i + 1), heights[i], "HEIGHT_M", i * 0.01);
    o.attrs["NAME_T"] = std::string("bldg") + std::to_string(i + 1);
    b.Object(5, o);
  }
  b.Write();
}

void WriteC(const std::filesystem::path& file) {
  auto b = Base(file);
  b.Class(7, "USE", "使用", 1, {{"H", "Height", "", 3}}, std::nullopt, std::nullopt, 8);
  b.Object(7, RefObj(1, "R1", 300, "H", "m1", "MODELS"));
  b.Class(8, "MODELS", "模型", 1);
  b.Object(8, Obj(1, "m1", std::nullopt, "", 0.5));
  // After the model class that gives items, one that does not exist.
  b.Class(10, "GHOST", "无模型", 1, {{"GH", "Height", "", 3}}, std::nullopt, std::nullopt, 9);
  // At 500 this object ranks above R1 with 300, but its model class cannot be found.
  b.Object(10, RefObj(1, "G1", 500, "GH", "m1", "NOPE"));
  b.Write();
}

void WriteD(const std::filesystem::path& file) {
  auto b = Base(file);
  b.Class(9, "LOW", "低", 1, {{"HH", "Height", "", 3}});
  // A single height of 1, lower than all others in these files.
  b.Object(9, Obj(1, "L1", 1, "HH"));
  b.Write();
}

// No field here has the alias Height.
void WriteE(const std::filesystem::path& file) {
  auto b = Base(file);
  b.Class(12, "NOALIAS", "无", 1, {{"Q", "Quality", "", 3}});
  b.Object(12, Obj(1, "Q1", 50, "Q"));
  b.Write();
}

void WriteMany(const std::filesystem::path& file) {
  auto b = Base(file);
  b.Class(3, "MANY", "多", 1, {{"MH", "Height", "", 3}});
  // Heights run from 31 to 10035, one step per object, so a height tells which object it belongs
  // to.
  for (int i = 1; i <= 10005; ++i) b.Object(3, Obj(i, "M" + std::to_string(i), 30.0 + i, "MH"));
  b.Write();
}

// Used both to register the sources and to find their files, so a new source needs its entry here
// and a Write call in SearchSources.
const std::pair<const char*, const char*> kSources[] = {
    {"srch-a", "a.nkd"}, {"srch-b", "b.nkd"}, {"srch-c", "c.nkd"},
    {"srch-d", "d.nkd"}, {"srch-e", "e.nkd"}, {"srch-many", "many.nkd"}};
}  // namespace

const std::filesystem::path& SearchSources() {
  static const std::filesystem::path dir = [] {
    // This must come before the registry below is applied, as its first call applies a registry of
    // its own.
    querytest::QueryCityFile();  // the query city stays registered beside these
    const auto d = nktest::TestInstall::Init().MakeFolder("search");
    const auto depot = nktest::TestInstall::Init().MakeFolder("search-depot");
    WriteA(d / "a.nkd");
    WriteB(d / "b.nkd");
    WriteC(d / "c.nkd");
    WriteD(d / "d.nkd");
    WriteE(d / "e.nkd");
    WriteMany(d / "many.nkd");
    // Reached through the depot only; it is not registered as a data source.
    WriteB(depot / "b2.nkd");
    nktest::RegistryBuilder registry;
    // The query city is listed again, together with the new sources, in the registry applied here.
    registry.DataSource(querytest::kCity, querytest::QueryCityFile())
        .DataSource(querytest::kCityCjk, querytest::QueryCityFile())
        .Database(5000, 300, 600);
    for (const auto& [name, file] : kSources) registry.DataSource(name, d / file);
    registry.Depot("srchdepot", depot);
    registry.Apply();
    return d;
  }();
  return dir;
}

// Names outside the table, the query city's among them, give an empty path.
std::filesystem::path FileOf(const std::string& source) {
  for (const auto& [name, file] : kSources)
    if (source == name) return SearchSources() / file;
  return {};
}

// Sources are registered before the request is sent, so a test may call this first. The answer is
// copied and then freed.
std::string Search(const std::string& request) {
  SearchSources();
  char* text = nkQuerySearchA(request.c_str());
  if (text == nullptr) return "(null)";
  std::string s(text);
  nkFreeMem(text);
  return s;
}

// The filter stands in single quotes on the command line and must hold none itself. Trailing
// newlines are cut, but several results stay on separate lines. If jq fails, its message is not in
// the returned text.
std::string Jq(const std::string& json, const std::string& filter) {
  const auto dir = nktest::TestInstall::Init().MakeFolder("jq");
  const auto in = dir / ("in-" + std::to_string(::getpid()) + ".json");
  std::ofstream(in) << json;
  const std::string line = "jq -c '" + filter + "' '" + in.string() + "'";
  std::string out;
  if (FILE* pipe = ::popen(line.c_str(), "r")) {
    std::array<char, 4096> chunk{};
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) out.append(chunk.data(), n);
    ::pclose(pipe);
  }
  std::filesystem::remove(in);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}
}  // namespace searchtest
