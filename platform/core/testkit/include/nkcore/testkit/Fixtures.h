// Ready-made model databases for the tests of every layer.
//
// SmallTileset: coordinate system 1 (WGS84, central meridian 120, false easting 5000000);
// techniques "nk_textured" and "nk_colored"; texture "brick" (image "brick.png", 4 bytes);
// set 7 "CITY" ("小城", tables S7_TILESET, S7_BLOCK, S7_MATERIAL), materials "wall"
// (nk_colored) and "roof" (nk_textured, texture "brick"), block "box1";
// classes 5 "BUILDING" ("建筑", table C_BUILDING, attribute HEIGHT real) and 6 "TREE" ("树",
// table C_TREE), both of set 7. Tiles (id: parent, class, last update):
//   1: root, 5, 0x5f1a2b3c, refine ADD, geometric error 500
//   2: 1, 5, bucket 100        160: 1, 5, bucket 200        12: 1, no class
//   150: 2, 5                  7: 2, 6, instanced           14: 12, 5
// Objects of BUILDING: 1 "B1" (tile 1), 2 "B2" (tile 2), 3 "B3" and 4 "B4" (tile 150),
// 5 "B5" (tile 160), 6 "B6" (tile 14); of TREE: 1 "T1" (tile 7). Each has MODEL and COMPMODEL
// (a box, material "wall"); B2 has SIMPMODEL; B1 has an extent. One log row "import".
#pragma once
#include <filesystem>

namespace nktest {
void SmallTileset(const std::filesystem::path& file);
}  // namespace nktest
