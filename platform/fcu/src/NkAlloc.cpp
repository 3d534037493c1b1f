// The fixed-size block allocators. They are plain malloc sizes: glibc's per-thread cache
// already serves blocks of 64 to 1024 bytes without a lock, so a pool of our own would only
// add a lock of its own.
#include "nkfcu/NkAlloc.h"

#include <cstdlib>
#include <new>

void* CNkFixedAlloc::Alloc() {
  void* p = std::malloc(m_block);
  if (!p) throw std::bad_alloc();
  return p;
}

void CNkFixedAlloc::Free(void* p) {
  std::free(p);
}

namespace {
constinit CNkFixedAlloc g_temp64(64);
constinit CNkFixedAlloc g_temp128(128);
constinit CNkFixedAlloc g_temp256(256);
constinit CNkFixedAlloc g_temp512(512);
constinit CNkFixedAlloc g_temp1024(1024);
constinit CNkFixedAlloc g_tempStr64(64 * sizeof(NkWChar));
}  // namespace

CNkFixedAlloc& _TempData64B() {
  return g_temp64;
}
CNkFixedAlloc& _TempData128B() {
  return g_temp128;
}
CNkFixedAlloc& _TempData256B() {
  return g_temp256;
}
CNkFixedAlloc& _TempData512B() {
  return g_temp512;
}
CNkFixedAlloc& _TempData1024B() {
  return g_temp1024;
}
CNkFixedAlloc& _TempDataStr64() {
  return g_tempStr64;
}
