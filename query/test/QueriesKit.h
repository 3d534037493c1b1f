// The city of the query tests: one model database with classes that show each route of the
// queries, registered as a data source of the test install with a short query time budget.
//
// Set 1 holds class 40 "BLDG" (fields H "Height" real, NM "Name" text; objects 1 "A" and 2 "B"
// with stored extents, 3 "C" with its own model, 4 "D" a block instance of "TREE" translated
// (10, 0, 0), 5 "E" a block instance scaled 2 and turned 90 degrees about up, 6 "X" without extent
// or model), class 41 "MANY" (field N, 250 objects with stored extents, N = id), the owner classes
// 50 "PARK" (field PN "ParkName") with component class 51 "PARTS", 52 "NONAME" (11 unnamed owners
// then "Z1"), the model-reference pair 60 "TREES" (no fields; objects named "T1", "O'Brien")
// used by 61 "TREEUSE" (MODELREF 60, field KIND "Kind"), and 62 "ROOMS" (OBJREF 63, no fields;
// two rooms owned by each of the flats F1..F3 of 63 "FLATS", field FN "FlatNo" = 'x').
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "nkcore/testkit/GltfModelBuilder.h"

namespace querytest {
extern const nktest::Vec3 kCentreLbh;  // lon, lat, h of the model centre
nktest::Vec3 CentreEci();
void WriteQueryCity(const std::filesystem::path& file);
// The city written once per process and registered as "qcity" and "查询城".
const std::filesystem::path& QueryCityFile();
constexpr const char* kCity = "qcity";
constexpr const char* kCityCjk = "查询城";  // the same file under a name outside ASCII (UTF-8)
// The sqlite3 shell's output for the SQL text (read from a file, so any quotes pass).
std::string ShellSql(const std::filesystem::path& file, const std::string& sql);
// The answer's text (freed here) and its parsed JSON tree as a string checked for outLen.
std::string Answer(char* text, uint32_t outLen);
}  // namespace querytest
