// The host exports of NorkaFCU and the answer allocator (malloc, freed by nkFreeMem).
#include "nkfcu/NkExports.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "nkfcu/NkErrorUtils.h"

void* NkAnswerAlloc(size_t bytes) {
  void* p = std::malloc(bytes ? bytes : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

char* NkAnswerDup(std::string_view bytes) {
  auto* p = static_cast<char*>(NkAnswerAlloc(bytes.size() + 1));
  if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
  p[bytes.size()] = 0;
  return p;
}

NkWChar* NkAnswerDupW(std::u16string_view text) {
  auto* p = static_cast<NkWChar*>(NkAnswerAlloc((text.size() + 1) * sizeof(NkWChar)));
  if (!text.empty()) std::memcpy(p, text.data(), text.size() * sizeof(NkWChar));
  p[text.size()] = 0;
  return p;
}

extern "C" {

void nkFreeMem(void* p) { std::free(p); }

void nkCloseHandle(uint64_t h) {
  if (CNkObject* o = NkFromHandle(h)) o->Release();
}

NkWChar* nkGetErrorW(uint64_t h) {
  CNkObject* o = NkFromHandle(h);
  if (!o) return nullptr;
  try {
    return NkAnswerDupW(o->GetErrorMsg());
  } catch (...) {
    return nullptr;
  }
}

int nkGetErrorCode(uint64_t h) {
  CNkObject* o = NkFromHandle(h);
  return o ? o->GetErrorCode() : -1;
}

}  // extern "C"
