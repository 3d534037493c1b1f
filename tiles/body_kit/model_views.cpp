// Owned buffer views of the tile-body steps.
#include <cstring>
#include <memory>

#include "body_kit/ModelViews.h"
#include "nkfcu/NkExports.h"

namespace nktiles {

// Wraps byte blocks as buffer views that a model owns; copied bytes take the same path once they
// have a block of their own.
CNkString AddOwnedView(CNkGeoModel* model, uint8_t* block, uint32_t size, uint32_t target) {
  auto view = std::make_unique<CglTFBufferView>(block, size, true, target);
  view->SetName(u"");
  return model->BufferViews()->AddBufferView(std::move(view));
}

CNkString AddCopiedView(CNkGeoModel* model, const void* bytes, size_t size, uint32_t target) {
  // The view later frees this with nkFreeMem, so it must come from NkAnswerAlloc.
  auto* block = static_cast<uint8_t*>(NkAnswerAlloc(size));
  std::memcpy(block, bytes, size);
  return AddOwnedView(model, block, static_cast<uint32_t>(size), target);
}

}  // namespace nktiles
