// Handing an error back through an optional out-pointer of an error handle: the out-pointer
// comes first, as in NkErrorUtils::StoreError. A handle already in the slot is closed first, so
// a call that records several failures leaks none; a NULL out-pointer makes nothing.
#pragma once
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkString.h"

namespace nkframe {

// A new error object whose status is (code, text).
void StoreNewError(NkErrorHandle* out, int code, const NkWChar* text);
void StoreNewError(NkErrorHandle* out, int code, const char* u8text);  // UTF-8
inline void StoreNewError(NkErrorHandle* out, int code, const CNkString& text) {
  StoreNewError(out, code, text.c_str());
}
// The failed object's own code and message, after text when one is given (NULL or empty: none).
void StoreObjectError(NkErrorHandle* out, const CNkObject* failed, const NkWChar* text = nullptr);
inline void StoreObjectError(NkErrorHandle* out, const CNkObject* failed, const CNkString& text) {
  StoreObjectError(out, failed, text.c_str());
}

}  // namespace nkframe
