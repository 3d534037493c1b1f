// The leading arguments of every store export.
#include "names/SafeNames.h"
#include "nkframe/ErrorCodes.h"
#include "store/StoreFrame.h"

namespace nkworkspace {

// Tests depot, prjCode and app in that order with IsValidPrjName and reports the first that fails;
// a null app is skipped, since it stands for no app level.
MaybeFailure CheckPrjParams(const char* depot, const char* prjCode, const char* app) {
  if (!IsValidPrjName(depot)) return Failure{nkframe::kErrBadArgument, u"depot参数无效"};
  if (!IsValidPrjName(prjCode)) return Failure{nkframe::kErrBadArgument, u"prjCode参数无效"};
  if (app != nullptr && !IsValidPrjName(app))
    return Failure{nkframe::kErrBadArgument, u"app参数无效"};
  return std::nullopt;
}

}  // namespace nkworkspace
