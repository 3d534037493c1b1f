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
//
// AttributeClasses: coordinate system 1, the default techniques, set 1 "CITY" ("城市", tables
// S1_*, material "wall"); tiles 1 (root, class 1), 2 (parent 1, class 3), 3 (parent 2, class 4).
// Classes (id, type, type name, set, fields registered in GeoColumRegistry with alias / group):
//   1 BUILDING "建筑" set 1: HEIGHT (3, "高度", "基本信息"), FLOORS (2, "层数", "基本信息"),
//     USAGE (4/16, "用途", "基本信息"), ADDRESS (4/64, "地址", "其他"), BUILT (5, "建成时间",
//     "其他"), PHOTO (6, "照片", "其他")
//   3 ROAD "道路" set 1: WIDTH (3, "宽度"), LANES (2, "车道数")
//   4 ROADMODEL "道路模型" set 1, OWNER = 3: NOTE (4/32) not registered
//   5 POI "兴趣点" no set, OBJREF = 1, MODELREF = 1: TITLE (4/64, "名称"), KIND (4/16, "类别")
// Objects: BUILDING 1 "B000001" (tile 1, extent, all attributes), 2 "B000002" (tile 1, no
//   extent, PHOTO NULL), 3 "B000003" (tile 1, USAGE NULL); ROAD 1 "R0001" (tile 2);
//   ROADMODEL 1 "R0001_0" and 2 "R0001_1" (tile 3, OWNER "ROAD.R0001"), 3 "R9999_0" (tile 3,
//   OWNER "ROAD.R9999", no such road); POI 1 "P00001" (REFMODELNAME "B000001", REFMODELCLASS
//   "BUILDING"), 2 "P00002" (no model reference). Models are boxes of material "wall".
#pragma once
#include <filesystem>

namespace nktest {
void SmallTileset(const std::filesystem::path& file);
void AttributeClasses(const std::filesystem::path& file);
}  // namespace nktest
