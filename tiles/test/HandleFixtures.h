// The data sources the handle, URI-list and geo-class tests walk, registered under fixed names:
//   "small"    the test kit's SmallTileset (set 7, one root: tile 1 of class 5 "BUILDING")
//   "multi"    set 2 "road" ("道路"): roots tile 1 (class 4 "ROADMODEL", "路面模型") and tile 2
//              (class 3 "ROAD", "道路线"), regions around (120.1, 30.25) and (120.2, 30.35);
//              set 3 "EMPTY": no tiles; set 5 "LOTS" ("许多"): roots 1..9 without a class, box
//              volumes; set 9 "ODD" ("怪"): root 4 of class 9, which no data class defines
//   "ro"       a read-only tile store, map "海港", extent [120, 121, 30, 31, 50, 0], with a root
//              document {"asset":{"version":"1.0"},"geometricError":1,"root":{...}}
//   "ro-bare"  a read-only tile store without a root document
//   kLongName  (40 characters) a copy of the SmallTileset
//   kCjkName   ("小城市") another copy
#pragma once
#include <filesystem>
#include <string>

namespace tilestest {

constexpr const char* kLongName = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
constexpr const char* kCjkName = "小城市";  // UTF-8
constexpr const char* kReadOnlyRoot =
    R"({"asset":{"version":"1.0"},"geometricError":1,"root":{"boundingVolume":{"sphere":[0,0,0,1]},"geometricError":0}})";

// Writes the fixtures into dir and registers them (replacing the registry).
void WriteHandleFixtures(const std::filesystem::path& dir);
// A region of `half` degrees around (lon, lat), as the fixtures store it.
std::string FixtureRegion(double lon, double lat, double half, double top);

}  // namespace tilestest
