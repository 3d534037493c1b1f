// Making and freeing temporary string buffers: measure, pick the size class, convert once.
#include "nkframe/TempStringBuffer.h"

#include <cstdint>
#include <new>

#include "nkfcu/NkExports.h"
#include "nkfcu/NkStringUtils.h"

template <class CharT>
TempStringBuffer<CharT>::~TempStringBuffer() {
  DeleteTempHolder(*this);
}

// size is in bytes and each limit is exclusive: 63 goes to the 64-byte class, 64 to the 128-byte
// class, and from 1024 on the null allocator stands for the heap.
void PickTempAllocator(TempBufferRecord* record, int32_t size) {
  if (size < 64)
    record->allocator = &_TempData64B();
  else if (size < 128)
    record->allocator = &_TempData128B();
  else if (size < 256)
    record->allocator = &_TempData256B();
  else if (size < 512)
    record->allocator = &_TempData512B();
  else if (size < 1024)
    record->allocator = &_TempData1024B();
  else
    record->allocator = nullptr;
}

// FreeTempBuffer reads the same allocator field to choose how to free, so it must not change while
// the buffer lives.
void AllocTempBuffer(TempBufferRecord* record) {
  if (record->allocator != nullptr)
    record->buffer = record->allocator->Alloc();
  else
    record->buffer = new char[static_cast<size_t>(record->size)];
}

// Frees the buffer but not the record. Clearing the pointer makes a second call do nothing.
void FreeTempBuffer(TempBufferRecord* record) {
  if (record == nullptr || record->buffer == nullptr) return;
  if (record->allocator != nullptr)
    record->allocator->Free(record->buffer);
  else
    delete[] static_cast<char*>(record->buffer);
  record->buffer = nullptr;
}

// The buffer goes first because the record knows its allocator. Clearing both pointers lets the
// pair be filled again or destroyed later, and an empty pair passes through unharmed.
template <class CharT>
void DeleteTempHolder(TempStringBuffer<CharT>& pair) {
  FreeTempBuffer(pair.m_record);
  delete pair.m_record;
  pair.m_record = nullptr;
  pair.m_text = nullptr;
}

namespace {
// One maker for all four directions: Convert is the converter (measuring with dst NULL).
template <class CharT, class SrcT, class Convert>
TempStringBuffer<CharT>& MakeTemp(TempStringBuffer<CharT>& pair, const SrcT* text,
                                  Convert convert) {
  // The old content is gone before text is read, so text must not point into this same pair.
  DeleteTempHolder(pair);
  // A null text leaves the pair empty with a null m_text, whereas an empty text still gets a
  // buffer of at least one unit.
  if (text == nullptr) return pair;
  // This first pass only measures. Nothing is added for the NUL, so the count has to include it.
  int units = convert(text, nullptr, 0);
  if (units < 1) units = 1;  // converters never fail on a text; keep an empty one in any case
  if (static_cast<size_t>(units) > INT32_MAX / sizeof(CharT)) throw std::bad_alloc();
  // The record is in the pair before the buffer is allocated, so an allocation failure unwinds
  // through the pair's destructor and leaves nothing behind.
  pair.m_record = new TempBufferRecord;
  // Bytes, not units: 40 units take 80 bytes as UTF-16 and land in the 128-byte class, but 40
  // bytes as char and land in the 64-byte class.
  pair.m_record->size = static_cast<int32_t>(static_cast<size_t>(units) * sizeof(CharT));
  PickTempAllocator(pair.m_record, pair.m_record->size);
  AllocTempBuffer(pair.m_record);
  auto* out = static_cast<CharT*>(pair.m_record->buffer);
  // When the converter answers 0 the buffer's content is not relied on, and the result is an empty
  // string.
  if (convert(text, out, units) == 0) out[0] = 0;
  pair.m_text = out;
  return pair;
}
}  // namespace

TempWideBuffer& AnsiToWideTemp(TempWideBuffer& pair, const char* text) {
  return MakeTemp(pair, text, [](const char* s, NkWChar* d, int n) {
    return NkStringUtils::Ansi2Unicode(s, d, n);
  });
}

TempWideBuffer& Utf8ToWideTemp(TempWideBuffer& pair, const char* text) {
  return MakeTemp(pair, text, [](const char* s, NkWChar* d, int n) {
    return NkStringUtils::UTF82Unicode(s, d, n);
  });
}

TempNarrowBuffer& WideToAnsiTemp(TempNarrowBuffer& pair, const NkWChar* text) {
  return MakeTemp(pair, text, [](const NkWChar* s, char* d, int n) {
    return NkStringUtils::Unicode2Ansi(s, d, n);
  });
}

TempNarrowBuffer& WideToUtf8Temp(TempNarrowBuffer& pair, const NkWChar* text) {
  return MakeTemp(pair, text, [](const NkWChar* s, char* d, int n) {
    return NkStringUtils::Unicode2UTF8(s, d, n);
  });
}

// Measures and converts like MakeTemp, but the block comes from the answer allocator and no pair
// holds it, so the caller must free it with nkFreeMem.
char* WideToAnsiNew(const NkWChar* text) {
  if (text == nullptr) return nullptr;
  int bytes = NkStringUtils::Unicode2Ansi(text, nullptr, 0);
  if (bytes < 1) bytes = 1;
  auto* out = static_cast<char*>(NkAnswerAlloc(static_cast<size_t>(bytes)));
  if (NkStringUtils::Unicode2Ansi(text, out, bytes) == 0) out[0] = 0;
  return out;
}

// The template bodies are in this .cpp, so other sources can link only the character types
// instantiated here.
template class TempStringBuffer<NkWChar>;
template class TempStringBuffer<char>;
template void DeleteTempHolder(TempWideBuffer&);
template void DeleteTempHolder(TempNarrowBuffer&);
