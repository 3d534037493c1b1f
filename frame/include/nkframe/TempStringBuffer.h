// Temporary string buffers: one converted text argument of an export, held on the caller's stack.
// The buffer comes from the foundation's fixed-size allocators by size class (below 64, 128, 256,
// 512 and 1024 bytes) or from the heap from 1024 bytes on; the size is measured once and the text
// converted once. The holder frees record and buffer when it goes away, also while an exception
// unwinds. A NULL text gives the pair (NULL, NULL) and no record.
#pragma once
#include <cstdint>

#include "nkfcu/NkAlloc.h"
#include "nkfcu/NkTypes.h"

struct TempBufferRecord {
  CNkFixedAlloc* allocator = nullptr;  // NULL: the buffer is a heap array
  void* buffer = nullptr;              // NULL until allocated
  int32_t size = 0;                    // bytes
};

// The pair (record, text). CharT is the target unit: NkWChar for UTF-16, char for ANSI or UTF-8.
template <class CharT>
class TempStringBuffer {
 public:
  TempStringBuffer() = default;
  ~TempStringBuffer();
  TempStringBuffer(const TempStringBuffer&) = delete;
  TempStringBuffer& operator=(const TempStringBuffer&) = delete;
  const CharT* text() const { return m_text; }  // NULL for a NULL input
  const TempBufferRecord* record() const { return m_record; }

  TempBufferRecord* m_record = nullptr;
  CharT* m_text = nullptr;
};
using TempWideBuffer = TempStringBuffer<NkWChar>;
using TempNarrowBuffer = TempStringBuffer<char>;

// The four makers fill the pair (freeing what it held before) and return it. ANSI is the selected
// code page; invalid input is replaced by the converters, never refused.
TempWideBuffer& AnsiToWideTemp(TempWideBuffer& pair, const char* text);
TempWideBuffer& Utf8ToWideTemp(TempWideBuffer& pair, const char* text);
TempNarrowBuffer& WideToAnsiTemp(TempNarrowBuffer& pair, const NkWChar* text);
TempNarrowBuffer& WideToUtf8Temp(TempNarrowBuffer& pair, const NkWChar* text);

// Sets record->allocator for a buffer of `size` bytes of 64 or more: 128-, 256-, 512- or
// 1024-byte blocks, NULL (heap) from 1024 on. Below 64 it sets the 64-byte class.
void PickTempAllocator(TempBufferRecord* record, int32_t size);
// Allocates record->buffer by record->allocator (one block) or as a heap array of record->size.
void AllocTempBuffer(TempBufferRecord* record);
// Frees record->buffer to where it came from and clears it; the record itself stays.
void FreeTempBuffer(TempBufferRecord* record);
// Frees the buffer, deletes the record and clears the pair.
template <class CharT>
void DeleteTempHolder(TempStringBuffer<CharT>& pair);

// The ANSI conversion of text in a buffer freed with nkFreeMem; NULL for NULL.
char* WideToAnsiNew(const NkWChar* text);

extern template class TempStringBuffer<NkWChar>;
extern template class TempStringBuffer<char>;
extern template void DeleteTempHolder(TempWideBuffer&);
extern template void DeleteTempHolder(TempNarrowBuffer&);
