// Error handles and error JSON.
#include "nkfcu/NkErrorUtils.h"

#include "nkfcu/NkExports.h"

CNkObject* NkFromHandle(NkErrorHandle h) {
  void* p = reinterpret_cast<void*>(h);
  return NkIsLiveObject(p) ? static_cast<CNkObject*>(p) : nullptr;
}
