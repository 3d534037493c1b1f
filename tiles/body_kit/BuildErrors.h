// How the tile-body steps hand back an error: one handle stored through the build's error
// out-pointer with the frame's error-out helpers (nkframe/ErrorOut.h), and the steps whose
// failure the build survives.
#pragma once
#include "nkfcu/NkErrorUtils.h"
#include "nkframe/ErrorOut.h"

namespace nktiles {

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
