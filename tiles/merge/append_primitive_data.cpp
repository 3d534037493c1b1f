// Concatenating a source primitive's vertices and indices onto a merge target. Each append
// builds one new view of target bytes followed by source bytes under the target view's name.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "merge/ModelMerge.h"
#include "nkfcu/NkExports.h"

namespace nktiles {

struct GrowingBlock {
  GrowingBlock() = default;
  GrowingBlock(const GrowingBlock&) = delete;
  GrowingBlock& operator=(const GrowingBlock&) = delete;
  ~GrowingBlock() { std::free(data); }
  uint8_t* data = nullptr;
  size_t size = 0, capacity = 0;
};

namespace {

// The accessor's own bytes inside its view (stored models: the whole view).
struct Span {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

Span BytesOf(CNkGeoModel* model, const CglTFAccessor* acc) {
  const CglTFBufferView* view = model->BufferViews()->GetBufferView(acc->BufferView());
  if (view == nullptr) return {};
  const uint64_t size = uint64_t{acc->DataCount()} * static_cast<uint64_t>(acc->ElementSize());
  if (acc->ByteOffset() + size > view->ByteLength()) return {};
  return {view->Data() + acc->ByteOffset(), static_cast<uint32_t>(size)};
}

// The block of the target's view when that view is one made here and the target's bytes are the
// whole of it, so the new bytes may go at its end; NULL otherwise.
std::shared_ptr<GrowingBlock> OwnBlock(MergeBuffers* buffers, const CglTFBufferView* view,
                                       const Span& head) {
  if (buffers == nullptr) return nullptr;
  auto it = buffers->blocks.find(view);
  if (it == buffers->blocks.end()) return nullptr;
  std::shared_ptr<GrowingBlock> block = std::move(it->second);
  buffers->blocks.erase(it);
  if (block->data != view->Data() || block->size != view->ByteLength() ||
      head.data != block->data || head.size != block->size)
    return nullptr;
  return block;
}

// Replaces the target accessor's view by one holding its bytes followed by the source's.
void ConcatenateViews(CNkGeoModel* tileModel, CglTFAccessor* target, const Span& extra,
                      void (*patch)(uint8_t*, uint32_t, uint32_t), uint32_t patchValue,
                      MergeBuffers* buffers) {
  CglTFBufferViews* views = tileModel->BufferViews();
  CglTFBufferView* old = views->GetBufferView(target->BufferView());
  const Span head = BytesOf(tileModel, target);
  if (old == nullptr) return;
  const uint32_t size = head.size + extra.size;
  std::unique_ptr<CglTFBufferView> fresh;
  if (buffers == nullptr) {
    auto* block = static_cast<uint8_t*>(NkAnswerAlloc(std::max<uint32_t>(size, 1)));
    if (head.size > 0) std::memcpy(block, head.data, head.size);
    if (extra.size > 0) std::memcpy(block + head.size, extra.data, extra.size);
    if (patch != nullptr) patch(block + head.size, extra.size, patchValue);
    fresh = std::make_unique<CglTFBufferView>(block, size, true, old->Target());
  } else {
    std::shared_ptr<GrowingBlock> block = OwnBlock(buffers, old, head);
    if (!block || block->capacity < size) {
      // Doubling keeps the copies of a view that grows row by row linear in its final size.
      const size_t capacity = std::max<size_t>(size, block ? 2 * block->capacity : 0);
      auto* data = static_cast<uint8_t*>(std::malloc(std::max<size_t>(capacity, 1)));
      if (data == nullptr) throw std::bad_alloc();
      if (head.size > 0) std::memcpy(data, head.data, head.size);
      // The old view may still hold the old block (it goes below), so that block is let go by
      // its last holder, never freed here.
      block = std::make_shared<GrowingBlock>();
      block->data = data;
      block->capacity = capacity;
    }
    if (extra.size > 0) std::memcpy(block->data + head.size, extra.data, extra.size);
    if (patch != nullptr) patch(block->data + head.size, extra.size, patchValue);
    block->size = size;
    // The view keeps its name and goes to the end of the list, where a fresh view would stand.
    old->Rebind(block, block->data, size);
    views->MoveBufferViewToEnd(old);
    buffers->blocks[old] = std::move(block);
    target->SetByteOffset(0);
    return;
  }
  const CNkString name = old->Name();
  views->RemoveBufferView(old);  // destroyed; its name is free again
  fresh->SetName(name.c_str());
  target->SetBufferView(views->AddBufferView(std::move(fresh)).c_str());
  target->SetByteOffset(0);
}

void OffsetIndices(uint8_t* data, uint32_t size, uint32_t base) {
  for (uint32_t i = 0; i + 1 < size; i += 2) {
    uint16_t v;
    std::memcpy(&v, data + i, 2);
    v = static_cast<uint16_t>(v + base);  // 16-bit arithmetic, as the vertex budget allows
    std::memcpy(data + i, &v, 2);
  }
}

// Bounds of float data, for a source that carries none.
void BoundsOf(const Span& s, int comps, std::vector<double>& lo, std::vector<double>& hi) {
  lo.assign(static_cast<size_t>(comps), 1e300);
  hi.assign(static_cast<size_t>(comps), -1e300);
  for (uint32_t off = 0; off + 4u * comps <= s.size; off += 4u * comps)
    for (int c = 0; c < comps; ++c) {
      float f;
      std::memcpy(&f, s.data + off + 4u * c, 4);
      lo[static_cast<size_t>(c)] = std::min<double>(lo[static_cast<size_t>(c)], f);
      hi[static_cast<size_t>(c)] = std::max<double>(hi[static_cast<size_t>(c)], f);
    }
}

void AppendGroup(CNkGeoModel* tileModel, CglTFPrimitive* target, CNkGeoModel* rowModel,
                 CglTFPrimitive* source, CglTFPrimitiveAttributes::EGroup group,
                 MergeBuffers* buffers) {
  // By reference: the lists stay as they are while accessors and views change.
  const auto& src = source->Attributes()->List(group);
  const auto& dst = target->Attributes()->List(group);
  for (const CglTFPrimitiveAttributes::Entry& s : src) {
    for (size_t j = dst.size(); j-- > 0;) {
      const CglTFPrimitiveAttributes::Entry& d = dst[j];
      if (d.key.CompareNoCase(s.key.c_str()) != 0) continue;
      CglTFAccessor* a = tileModel->Accessors()->GetAccessor(d.accessor.c_str());
      CglTFAccessor* b = rowModel->Accessors()->GetAccessor(s.accessor.c_str());
      if (a != nullptr && b != nullptr) AppendAccessorData(tileModel, a, rowModel, b, buffers);
      break;
    }
  }
}

}  // namespace

void AppendAccessorData(CNkGeoModel* tileModel, CglTFAccessor* target, CNkGeoModel* rowModel,
                        CglTFAccessor* source, MergeBuffers* buffers) {
  ConcatenateViews(tileModel, target, BytesOf(rowModel, source), nullptr, 0, buffers);
  // Bounds must keep covering the data (clients cull by them, and glTF requires them to be
  // exact): both declared bounds combine; a float source without bounds gives them from its
  // data; other accessors whose source declares none lose theirs.
  if (target->HasMin() && target->HasMax()) {
    const int comps = target->ComponentCount();
    const std::vector<double>*lo = &source->Min(), *hi = &source->Max();
    std::vector<double> dataLo, dataHi;
    if ((!source->HasMin() || !source->HasMax()) && target->ComponentType() == 5126 && comps > 0) {
      BoundsOf(BytesOf(rowModel, source), comps, dataLo, dataHi);
      lo = &dataLo;
      hi = &dataHi;
    }
    if (lo->empty() || hi->empty()) {
      target->ClearBounds();
    } else {
      std::vector<double>&mn = target->MutableMin(), &mx = target->MutableMax();
      for (size_t c = 0; c < mn.size() && c < mx.size() && c < lo->size() && c < hi->size(); ++c) {
        mn[c] = std::min(mn[c], (*lo)[c]);
        mx[c] = std::max(mx[c], (*hi)[c]);
      }
    }
  }
  target->SetDataCount(target->DataCount() + source->DataCount());
}

void AppendPrimitiveData(CNkGeoModel* tileModel, CglTFPrimitive* target, CNkGeoModel* rowModel,
                         CglTFPrimitive* source, MergeBuffers* buffers) {
  const auto& positions = target->Attributes()->List(CglTFPrimitiveAttributes::Position);
  const CglTFAccessor* pos =
      positions.empty() ? nullptr
                        : tileModel->Accessors()->GetAccessor(positions[0].accessor.c_str());
  const uint32_t base = pos != nullptr ? pos->DataCount() : 0;
  AppendGroup(tileModel, target, rowModel, source, CglTFPrimitiveAttributes::Position, buffers);
  CglTFAccessor* dstIdx = tileModel->Accessors()->GetAccessor(target->Indices());
  const CglTFAccessor* srcIdx = rowModel->Accessors()->GetAccessor(source->Indices());
  if (dstIdx != nullptr && srcIdx != nullptr) {
    ConcatenateViews(tileModel, dstIdx, BytesOf(rowModel, srcIdx), &OffsetIndices, base, buffers);
    dstIdx->SetDataCount(dstIdx->DataCount() + srcIdx->DataCount());
    // The appended indices are offset by base, and so are their bounds.
    if (dstIdx->HasMin() && dstIdx->HasMax() && srcIdx->HasMin() && srcIdx->HasMax()) {
      const double mn = std::min(dstIdx->Min()[0], srcIdx->Min()[0] + base);
      const double mx = std::max(dstIdx->Max()[0], srcIdx->Max()[0] + base);
      dstIdx->MutableMin().assign(1, mn);
      dstIdx->MutableMax().assign(1, mx);
    } else {
      dstIdx->ClearBounds();
    }
  }
  AppendGroup(tileModel, target, rowModel, source, CglTFPrimitiveAttributes::Normal, buffers);
  AppendGroup(tileModel, target, rowModel, source, CglTFPrimitiveAttributes::Texcoord, buffers);
  AppendGroup(tileModel, target, rowModel, source, CglTFPrimitiveAttributes::Custom, buffers);
}

}  // namespace nktiles
