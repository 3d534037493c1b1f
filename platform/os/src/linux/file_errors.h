// Shared checks of the file functions: a path refused by ToOsPath ("") or holding a NUL fails
// with 3 before any system call could act on a shortened path.
#pragma once
#include <cerrno>
#include <string>
#include <string_view>

#include "nkos/NkOs.h"

namespace nkos::detail {
inline bool UsablePath(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) {
    SetLastError(3);
    return false;
  }
  return true;
}

inline bool FailErrno() {
  SetLastError(FromErrno(errno));
  return false;
}
}  // namespace nkos::detail
