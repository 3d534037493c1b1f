// The host exports of NorkaFCU and the one allocator of every buffer handed to a caller.
#pragma once
#include <optional>

#include "nkfcu/NkObject.h"

inline void nkCloseHandle(CNkObject* h) {
  nkCloseHandle(reinterpret_cast<uint64_t>(h));
}

NKFCU_API void* NkAnswerAlloc(size_t bytes);                // malloc; std::bad_alloc on failure
NKFCU_API char* NkAnswerDup(std::string_view bytes);        // adds a NUL
NKFCU_API NkWChar* NkAnswerDupW(std::u16string_view text);  // adds a NUL

// The joins behind nkUnionPath and nkUnionPathEx, for our own layers. The confined form answers
// nullopt when name is absolute, starts with a drive ("X:"), holds a NUL or climbs above folder.
NKFCU_API std::u16string NkUnionPath(std::u16string_view folder, std::u16string_view name);
NKFCU_API std::optional<std::u16string> NkUnionPathEx(std::u16string_view folder,
                                                      std::u16string_view name);
