// Fixed-size block allocators shared by all threads (backed by malloc).
#pragma once
#include "nkfcu/NkTypes.h"

class NKFCU_API CNkFixedAlloc {
 public:
  explicit constexpr CNkFixedAlloc(size_t blockBytes) : m_block(blockBytes) {}
  void* Alloc();  // one block, never NULL (std::bad_alloc)
  void Free(void* p);  // NULL ignored
  size_t BlockSize() const { return m_block; }

 private:
  size_t m_block;
};
NKFCU_API CNkFixedAlloc& _TempData64B();
NKFCU_API CNkFixedAlloc& _TempData128B();
NKFCU_API CNkFixedAlloc& _TempData256B();
NKFCU_API CNkFixedAlloc& _TempData512B();
NKFCU_API CNkFixedAlloc& _TempData1024B();
NKFCU_API CNkFixedAlloc& _TempDataStr64();  // 64 UTF-16 units = 128 bytes
