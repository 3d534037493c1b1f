// Error handles stored through out-pointers.
#include "nkframe/ErrorOut.h"

namespace nkframe {

// out is tested before the error is created, so no handle is made that has nowhere to go.
void StoreNewError(NkErrorHandle* out, int code, const NkWChar* text) {
  if (out == nullptr) return;
  NkErrorUtils::StoreError(out, NkErrorUtils::CreateError(code, text));
}

void StoreNewError(NkErrorHandle* out, int code, const char* u8text) {
  if (out == nullptr) return;
  NkErrorUtils::StoreError(out, NkErrorUtils::CreateError(code, u8text));
}

// An empty text is passed on as null, so CreateErrorFromObj sees a single form of "no text given".
void StoreObjectError(NkErrorHandle* out, const CNkObject* failed, const NkWChar* text) {
  if (out == nullptr) return;
  const bool given = text != nullptr && *text != u'\0';
  NkErrorUtils::StoreError(out, NkErrorUtils::CreateErrorFromObj(failed, given ? text : nullptr));
}

}  // namespace nkframe
