// System names of shared-memory objects and semaphores: the caller's name with "/" in front.
#pragma once
#include <string>
#include <string_view>

namespace nkos::detail {
// Empty when the name is not [A-Za-z0-9_.-]{1,200}; the caller then fails with 87.
inline std::string PosixObjectName(std::string_view name) {
  if (name.empty() || name.size() > 200) return {};
  for (const char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '.' || c == '-';
    if (!ok) return {};
  }
  if (name == "." || name == "..") return {};
  return "/" + std::string(name);
}
}  // namespace nkos::detail
