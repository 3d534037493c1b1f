// The two last steps of the direct path: the binary of every planned view, then the glTF 2.0
// JSON of the plan with the material document, packed as a glb (glTF 2.0 or 1.0).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "body_context/MaterialDocument.h"
#include "direct/TilePlan.h"
#include "gltf2/PrepareGltf2.h"
#include "nkfcu/NkGeoCoordSys.h"

namespace nktiles::direct {

struct BinaryOut {
  std::vector<uint32_t> offsets;  // by view id
  std::vector<int> position;      // by view id: its index in the body
  uint32_t total = 0;
  uint8_t* bytes = nullptr;  // NkAnswerAlloc
};

// The offsets and body positions of the views in order (each 4-aligned), and bytes for them
// with the padding between views zeroed (the caller writes every view's bytes); false when the
// binary would pass 4 GiB.
bool LayOutViews(const TilePlan& plan, const std::vector<uint32_t>& order, BinaryOut& out);

// Lays out and fills the views (the rows' positions moved into the tile frame), and completes
// the bounds taken from data. False when the binary would pass 4 GiB.
bool FillTileBinary(const DirectRows& rows, const std::vector<uint8_t>& reframe, TilePlan& plan,
                    const double tileEci[3], const double tileLbh[3],
                    const CNkProCoordinateSystem& projected, BinaryOut& out);

// Every indexed triangle primitive encoded by the Draco module as the object path does it: its
// index and attribute views dropped (their accessors keep counts and bounds), one view of the
// encoded bytes appended per primitive, the binary laid out again. compressed: whether any
// primitive was. False, with plan and binary unusable, where the object path would leave a
// primitive as it is (no module, data it does not take, a failed encoding) or where views are
// shared.
bool CompressTileDraco(TilePlan& plan, BinaryOut& binary, const MaterialDocument& doc,
                       bool& compressed);

class BodyTails;

// The glb (NkAnswerAlloc), NULL when it would not fit its u32 length. tails: the kept closing
// members of the document's bodies, or NULL.
uint8_t* WriteTileGlb(const TilePlan& plan, const BinaryOut& binary, const ViewIndexOf& docViews,
                      const MaterialDocument& doc, const double rtc[3],
                      const CNkProCoordinateSystem& projected, bool compressed, BodyTails* tails,
                      uint32_t* outLength);

// The plan's view of a view name the material document holds, kNone for none.
using PlanViewOf = std::function<uint32_t(const std::string& name)>;

// As WriteTileGlb, the glTF 1.0 body (KHR_binary_glTF); NULL as well when the document holds
// what this writer does not reproduce.
uint8_t* WriteTileGlb1(const TilePlan& plan, const BinaryOut& binary, const PlanViewOf& planView,
                       const MaterialDocument& doc, const double rtc[3],
                       const CNkProCoordinateSystem& projected, uint32_t* outLength);

}  // namespace nktiles::direct
