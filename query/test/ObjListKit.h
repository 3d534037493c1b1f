// The package of the object-list tests, registered as "city.nkx" (its main dataset also as
// "citymain", so that its layer list can be asked for), and what the tests of the list files
// share.
//
// main.nkd, set 1 with one root per class: 40 "BLDG" (fields NM "Name" text, H "Height" real;
// objects 1 "alpha", 2 "beta", 3 NM NULL, 4 NM ""), 60 "TREES" (no fields; T1, T2 and T3 whose
// west equals its south) named through 61 "TREEUSE" (MODELREF 60, field NM "Name": "oak" → T1,
// "elm" → T2, NULL → T1, "pine" → T3, "x" → a name no tree has), 41 "MANY" (NM, 10005 objects),
// 70 "PLANT" (one object P1) named through 71 "PLANTUSE" (MODELREF 70, NM, 10005 rows → P1).
// layer.nkd, set 3: 40 "BLDG" (NM "Name": 1 "lima"), 80 "BROKEN" named through 81 "BROKENUSE"
// whose table lacks REFMODELCLASS, so its join fails.
#pragma once
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace objlisttest {
using Json = nlohmann::ordered_json;
constexpr int kMany = 10005;

struct CityPackage {
  std::filesystem::path folder;  // ".../city.nkx"
  std::filesystem::path mainDb() const { return folder / "main.nkd"; }
};
// Written and registered once per process.
const CityPackage& City();

// The layer list of the data source with the base, from nkGetTilesetURIListA.
Json UriList(const char* dataSource, const char* base);
// The JSON of an answer (freed here).
Json Parsed(char* answer);
// Writes a text file.
void WriteText(const std::filesystem::path& file, const std::string& text);
}  // namespace objlisttest
