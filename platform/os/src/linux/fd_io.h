// Reading and writing through open descriptors, shared by the path-based file functions and
// those that walk below a root.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "nkos/NkOsFile.h"

namespace nkos::detail {
// Every byte, continuing partial writes; false with errno set (ENOSPC for a write of 0).
bool WriteAll(int fd, const void* data, size_t size);
// The temporary name a file is written under before it is renamed to `name` in the same folder.
std::string TempFileName(std::string_view name);
// A writer killed while saving leaves its temporary file, and a later process may get its pid:
// a name found taken is passed over for the next one, this many times at most.
inline constexpr int kTempNameTries = 100000;
// The whole regular file open as fd into out (at most maxBytes); closes fd in every case.
bool ReadOpenFile(int fd, Buffer& out, uint64_t maxBytes);
}  // namespace nkos::detail
