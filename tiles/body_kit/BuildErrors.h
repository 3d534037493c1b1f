// How the tile-body steps hand back an error: one handle stored through the build's error
// out-pointer (none when that pointer is NULL). A handle already there is closed first, so a
// build that records several failures leaks none of them.
#pragma once
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkString.h"

namespace nktiles {

// The failed object's own code and message, after text when one is given.
void StoreObjectError(NkErrorHandle* out, const CNkObject* failed, const CNkString& text = {});
// A new plain object whose error status is (code, text).
void StoreNewError(NkErrorHandle* out, int code, const CNkString& text);
// Closes what out holds (a failure the build survived) and clears it.
void DropError(NkErrorHandle* out);

// For the span of a step whose failure the build survives: errors go to `to` instead of slot.
class ErrorRedirect {
 public:
  ErrorRedirect(NkErrorHandle*& slot, NkErrorHandle* to) : m_slot(slot), m_saved(slot) {
    slot = to;
  }
  ~ErrorRedirect() { m_slot = m_saved; }
  ErrorRedirect(const ErrorRedirect&) = delete;
  ErrorRedirect& operator=(const ErrorRedirect&) = delete;

 private:
  NkErrorHandle*& m_slot;
  NkErrorHandle* m_saved;
};

}  // namespace nktiles
