// What every export shim of this folder is made of: the failure answers, the entry steps on
// out-parameters, and one call that takes those steps and then runs the export's body under the
// guard that keeps every exception away from the host. A W form converts its texts with the
// argument classes named here and calls its A form inside that body.
#pragma once
#include <cstdint>
#include <utility>

#include "nkframe/ExportFrame.h"
#include "norka/nk_api.h"

namespace nkapi {
using nkframe::AnsiArg;
using nkframe::Utf8Arg;
using nkframe::WideFromAnsi;

// Failure answers, typed so that the guard answers the export's own type.
inline constexpr char* kNoText = nullptr;
inline constexpr char* kNoBody = nullptr;  // tile bodies and other bytes answered as char*
inline constexpr uint8_t* kNoBytes = nullptr;
inline constexpr NkWChar* kNoWideText = nullptr;
inline constexpr CNkObject* kNoHandle = nullptr;

// Entry steps, joined with && in the order the export takes them; each answers whether the
// export goes on. A NULL that a step does not require is left alone.
inline bool Required(const void* out) noexcept {
  return out != nullptr;
}
inline bool Cleared(bool* flag) noexcept {
  if (flag != nullptr) *flag = false;
  return true;
}
inline bool Zeroed(uint32_t* len) noexcept {
  if (len != nullptr) *len = 0;
  return true;
}

// Answers `failed` without running body when the entry steps stopped the export (`entered`
// false); otherwise runs body, and any exception, out-of-memory included, answers `failed` too.
template <class R, class Body>
R Shim(const char* exportName, R failed, bool entered, Body&& body) noexcept {
  if (!entered) return failed;
  return nkframe::Guarded(exportName, failed, std::forward<Body>(body));
}
template <class R, class Body>
R Shim(const char* exportName, R failed, Body&& body) noexcept {
  return nkframe::Guarded(exportName, failed, std::forward<Body>(body));
}
// The same for exports that answer nothing.
template <class Body>
void ShimVoid(const char* exportName, bool entered, Body&& body) noexcept {
  if (entered) nkframe::GuardedVoid(exportName, std::forward<Body>(body));
}
template <class Body>
void ShimVoid(const char* exportName, Body&& body) noexcept {
  nkframe::GuardedVoid(exportName, std::forward<Body>(body));
}
}  // namespace nkapi
