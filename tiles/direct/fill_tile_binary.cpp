// FillTileBinary: each view's pieces written once into the one binary of the body.
#include <algorithm>
#include <cstring>
#include <optional>

#include "direct/DirectWrite.h"
#include "frames/FrameShift.h"
#include "nkfcu/NkExports.h"

namespace nktiles::direct {
namespace {

// Comps fixed per call: the inner loop unrolls (positions are most of the data).
template <int Comps>
void BoundsOf(const uint8_t* data, uint32_t size, TileAccessor& acc) {
  constexpr uint32_t kStride = 4u * Comps;
  double lo[Comps], hi[Comps];  // locals: the accessor's arrays would be stored back every vertex
  // Starts from the bounds the accessor already has, so an accessor filled by several pieces ends
  // with the bounds of them all.
  std::copy_n(acc.min, Comps, lo);
  std::copy_n(acc.max, Comps, hi);
  for (uint32_t off = 0; off + kStride <= size; off += kStride)
    for (int c = 0; c < Comps; ++c) {
      float f;
      // Copied out rather than read through a float pointer, as the bytes need not be aligned for
      // one.
      std::memcpy(&f, data + off + 4u * static_cast<uint32_t>(c), 4);
      // With the running value as first argument, a NaN in the data compares false and leaves the
      // bounds as they were.
      lo[c] = std::min<double>(lo[c], f);
      hi[c] = std::max<double>(hi[c], f);
    }
  std::copy_n(lo, Comps, acc.min);
  std::copy_n(hi, Comps, acc.max);
}

// Turns the component count into a template argument; a count other than 1 to 3 is taken as 4.
void Bounds(const uint8_t* data, uint32_t size, int comps, TileAccessor& acc) {
  switch (comps) {
    case 1:
      return BoundsOf<1>(data, size, acc);
    case 2:
      return BoundsOf<2>(data, size, acc);
    case 3:
      return BoundsOf<3>(data, size, acc);
    default:
      return BoundsOf<4>(data, size, acc);
  }
}

// Each vertex is three floats, 12 bytes, so a piece of 36 bytes moves 3 vertices. The shift is
// worked out in double and rounded to float once, at the end.
void MovePositions(const Piece& p, uint8_t* out, const FrameShift& shift) {
  const uint32_t n = p.size / 12;
  for (uint32_t v = 0; v < n; ++v) {
    float f[3];
    std::memcpy(f, p.src + 12u * v, 12);
    const double in[3] = {f[0], f[1], f[2]};
    double moved[3];
    shift.Apply(in, moved, true);
    for (int i = 0; i < 3; ++i) f[i] = static_cast<float>(moved[i]);
    std::memcpy(out + 12u * v, f, 12);
  }
}

// Adds the piece's param to each 16-bit index: param 100 turns index 5 into 105. The sum is cut
// back to 16 bits, so the plan must keep it at 65535 or below.
void OffsetIndices(const Piece& p, uint8_t* out) {
  const uint32_t n = p.size / 2;
  for (uint32_t i = 0; i < n; ++i) {
    uint16_t v;
    std::memcpy(&v, p.src + 2u * i, 2);
    v = static_cast<uint16_t>(v + p.param);
    std::memcpy(out + 2u * i, &v, 2);
  }
}

}  // namespace

// Gives each view in order a 4-aligned offset: lengths 10 and 8 land at 0 and 12, with a total of
// 20. A view left out of order keeps position -1, which ViewIndex passes on as not there.
bool LayOutViews(const TilePlan& plan, const std::vector<uint32_t>& order, BinaryOut& out) {
  out.offsets.assign(plan.views.size(), 0);
  out.position.assign(plan.views.size(), -1);
  uint64_t at = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    const uint32_t v = order[i];
    at = (at + 3) & ~uint64_t{3};
    out.offsets[v] = static_cast<uint32_t>(at);
    out.position[v] = static_cast<int>(i);
    at += plan.views[v].length;
    // Tested before the allocation, so a false answer leaves no new bytes to free. The margin lets
    // the rounding up still fit 32 bits.
    if (at > 0xFFFFFFF0u) return false;
  }
  out.total = static_cast<uint32_t>((at + 3) & ~uint64_t{3});
  // At least one byte is asked for, even when the order is empty.
  out.bytes = static_cast<uint8_t*>(NkAnswerAlloc(std::max<uint32_t>(out.total, 1)));
  // Only the padding after each view: the callers write every view's bytes.
  for (const uint32_t v : order) {
    const uint32_t end = out.offsets[v] + plan.views[v].length;
    // A view ending at 10 gets two zero bytes, up to 12.
    std::memset(out.bytes + end, 0, ((end + 3) & ~3u) - end);
  }
  return true;
}

bool FillTileBinary(const DirectRows& rows, const std::vector<uint8_t>& reframe, TilePlan& plan,
                    const double tileEci[3], const double tileLbh[3],
                    const CNkProCoordinateSystem& projected, BinaryOut& out) {
  (void)reframe;  // the pieces carry it
  if (!LayOutViews(plan, plan.viewOrder, out)) return false;
  std::vector<std::optional<FrameShift>> shifts(rows.rows.size());
  std::optional<FrameShift> tileShift;
  for (uint32_t v = 0; v < plan.views.size(); ++v) {
    // A view's pieces form a chain through next that ends at kNone; p.at counts from the start of
    // the view.
    for (uint32_t k = plan.views[v].first; k != kNone; k = plan.pieces[k].next) {
      const Piece& p = plan.pieces[k];
      uint8_t* dst = out.bytes + out.offsets[v] + p.at;
      switch (p.kind) {
        case kCopy:
        case kFixed:
          if (p.size) std::memcpy(dst, p.src, p.size);
          break;
        case kPositions: {
          std::optional<FrameShift>& shift = shifts[p.row];
          if (!shift) {  // once per row, from the tile's part computed once
            if (!tileShift) tileShift.emplace(tileEci, tileLbh, projected);
            const RowModel& row = rows.rows[p.row];
            // ForSource works on a copy, so tileShift stays ready for the next row.
            shift.emplace(*tileShift);
            shift->ForSource(row.hasEci ? row.eci : nullptr, row.hasLbh ? row.lbh : nullptr,
                             row.matMode);
          }
          MovePositions(p, dst, *shift);
          break;
        }
        case kIndices:
          OffsetIndices(p, dst);
          break;
        case kBatch: {
          // One id for every vertex of the piece. A float holds each 16-bit value exactly, so 300
          // is stored as 300.0.
          const float id = static_cast<float>(static_cast<uint16_t>(p.param));
          for (uint32_t i = 0; i < p.size / 4; ++i) std::memcpy(dst + 4u * i, &id, 4);
          break;
        }
        case kBatch16: {
          const auto id = static_cast<uint16_t>(p.param);
          for (uint32_t i = 0; i < p.size / 2; ++i) std::memcpy(dst + 2u * i, &id, 2);
          break;
        }
      }
      // Measured on the bytes just written, so moved positions give the bounds of the moved data,
      // not of the source.
      if (p.accessor != kNone && plan.accessors[p.accessor].bounds) {
        TileAccessor& acc = plan.accessors[p.accessor];
        Bounds(dst, p.size, acc.comps, acc);
      }
    }
  }
  return true;
}

}  // namespace nktiles::direct
