// Error handles of the tile-body steps.
#include "body_kit/BuildErrors.h"

namespace nktiles {

void StoreObjectError(NkErrorHandle* out, const CNkObject* failed, const CNkString& text) {
  if (out == nullptr) return;
  NkErrorUtils::StoreError(
      out, NkErrorUtils::CreateErrorFromObj(failed, text.IsEmpty() ? nullptr : text.c_str()));
}

void StoreNewError(NkErrorHandle* out, int code, const CNkString& text) {
  if (out == nullptr) return;
  auto* error = new CNkObject();
  error->SetError(code, text.c_str());
  NkErrorUtils::StoreError(out, NkToHandle(error));
}

void DropError(NkErrorHandle* out) {
  if (out == nullptr || *out == 0) return;
  NkErrorUtils::CloseError(*out);
  *out = 0;
}

}  // namespace nktiles
