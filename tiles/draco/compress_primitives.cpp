// DracoCompressModel: each indexed triangle primitive encoded by the module and rewritten to
// name one Draco buffer view instead of its index and attribute views. The accessors stay (with
// their counts and bounds) and lose their views.
#include <atomic>
#include <cstdlib>
#include <memory>

#include "draco/DracoCompression.h"
#include "nkcore/process.h"
#include "nkos/NkOs.h"

namespace nktiles {

// Shrinks a model's geometry by handing each collected primitive to the loaded encoder and
// swapping its plain buffer views for one compressed view. The encoder parameters come from four
// kept atomics, refreshed from the settings reader once they are too old. A primitive that fails a
// check or the encoding is left with its original views, so the model stays usable with a mix of
// both forms.
extern std::atomic<uint32_t> g_dracoKept[4];
extern std::atomic<uint32_t> g_dracoLastReading;
extern std::atomic<bool> g_dracoSettingsRead;

namespace {

constexpr uint32_t kSettingsLifetimeMs = 600000;

// Fills s in the order position, uv, normal, speed. The unsigned subtraction gives the right age
// across a wrap of the tick counter; an age of 600000 ms (ten minutes) or more triggers a new
// reading, which also fills s directly.
void Settings(uint32_t s[4]) {
  const uint32_t now = nkos::GetTickCount();
  if (!g_dracoSettingsRead.load(std::memory_order_relaxed) ||
      now - g_dracoLastReading.load(std::memory_order_relaxed) >= kSettingsLifetimeMs) {
    ReadDracoSettings(&s[0], &s[1], &s[2], &s[3], now);
    return;
  }
  for (int i = 0; i < 4; ++i) s[i] = g_dracoKept[i].load(std::memory_order_relaxed);
}

// Clears the accessor's view even when the lookup finds none, so accessors that share one view can
// be passed in turn: the first call removes it, the later ones only drop the name.
void DropView(CglTFBufferViews* views, CglTFAccessor* acc) {
  if (CglTFBufferView* v = views->GetBufferView(acc->BufferView())) views->RemoveBufferView(v);
  acc->SetBufferView(nullptr);
}

void CompressPrimitive(NkMeshDracoEncodeExFn encode, CNkGeoModel* model, CglTFPrimitive* prim,
                       const Json* materials, const Json* techniques) {
  CglTFAccessors* accessors = model->Accessors();
  CglTFBufferViews* views = model->BufferViews();
  DracoAttributes attrs;
  if (!CollectPrimitiveAttributes(prim, materials, techniques, accessors, views, attrs)) return;
  CglTFAccessor* index = accessors->GetAccessor(prim->Indices());
  // The glTF component types accepted are 5125 (unsigned 32-bit) and 5123 (unsigned 16-bit); the
  // encoder is told only whether the indices are short.
  if (index == nullptr || (index->ComponentType() != 5125 && index->ComponentType() != 5123)) {
    nkDebugLog(u"\n得到三角形索引Accessor数据失败");
    return;
  }
  CglTFBufferView* indexView = views->GetBufferView(index->BufferView());
  // Summed in 64 bits so that a large count cannot wrap past the bounds check. 300 short indices
  // at offset 12 end at 12 + 300 * 2 = 612, so the view must hold at least 612 bytes.
  const uint64_t indexEnd =
      uint64_t{index->ByteOffset()} +
      uint64_t{index->DataCount()} * static_cast<uint64_t>(index->ElementSize());
  if (indexView == nullptr || indexEnd > indexView->ByteLength()) {
    nkDebugLog(u"\n得到三角形索引BufferView数据失败");
    return;
  }
  void* block = nullptr;
  const int size = EncodeDracoMesh(encode, attrs, indexView->Data() + index->ByteOffset(),
                                   index->ComponentType() == 5123, index->DataCount(), &block);
  if (size <= 0 || block == nullptr) {
    // The module may have set a block and still reported failure; free accepts null, so one call
    // covers both cases.
    std::free(block);
    nkDebugLog(u"\n调用nkMeshDracoEncode失败");
    return;
  }
  // The module's malloc block becomes the view's own bytes: an owned view frees it (a view that
  // did not own it would leak one block per primitive per build).
  auto view = std::make_unique<CglTFBufferView>(static_cast<uint8_t*>(block),
                                                static_cast<uint32_t>(size), true, 0);
  // Views are dropped only now because the encoder reads the index bytes straight from indexView;
  // after this call indexView must not be used.
  DropView(views, index);
  for (CglTFAccessor* acc : attrs.accessors) DropView(views, acc);
  view->SetName(u"");
  const CNkString name = views->AddBufferView(std::move(view));
  prim->SetDracoBufferView(name.c_str(), attrs.names);
}

}  // namespace

int EncodeDracoMesh(NkMeshDracoEncodeExFn encode, DracoAttributes& attrs, const void* indices,
                    bool shortIndices, uint32_t indexCount, void** block) {
  uint32_t s[4];
  // Filled on each call, so one model's primitives can see different settings if the kept ones
  // expire midway.
  Settings(s);
  *block = nullptr;
  return encode(attrs.data.data(), attrs.types.data(), attrs.kinds.data(),
                static_cast<int>(attrs.data.size()), static_cast<int>(attrs.vertexCount), indices,
                shortIndices, static_cast<int>(indexCount), block, static_cast<int>(s[0]),
                static_cast<int>(s[1]), static_cast<int>(s[2]), static_cast<int>(s[3]));
}

void DracoCompressModel(CNkGeoModel* model, const Json* materials, const Json* techniques) {
  NkMeshDracoEncodeExFn encode = LoadDracoEncoder(nullptr, 0);
  std::vector<CglTFPrimitive*> prims;
  if (encode != nullptr && CollectPrimitives(model->Meshes(), prims) > 0)
    for (CglTFPrimitive* prim : prims)
      CompressPrimitive(encode, model, prim, materials, techniques);
  // Runs on each path, including when the encoder did not load: the function consumes one
  // reference to the model, and the caller must hold another to go on using it.
  model->Release();
}

}  // namespace nktiles
