// Error handles of the tile-body steps.
#include "body_kit/BuildErrors.h"

namespace nktiles {

void DropError(NkErrorHandle* out) {
  if (out == nullptr || *out == 0) return;
  NkErrorUtils::CloseError(*out);
  *out = 0;
}

}  // namespace nktiles
