// Canonical lock names of the project data store.
#include "names/LockNames.h"
#include "names/SafeNames.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/LockNames.h"

namespace nkworkspace {
namespace {

std::u16string KindName(StoreKind kind) {
  switch (kind) {
    case StoreKind::Data:
      return u"prjData";
    case StoreKind::Image:
      return u"prjImage";
    case StoreKind::File:
      return u"prjFile";
  }
  // Reached only by a value outside the enumerators, which then shares the name of Data.
  return u"prjData";
}

}  // namespace

// The prefix keeps these names apart from the annotation locks below, even when depot and second
// text are equal.
std::u16string MakeRpcLockName(std::u16string_view depot, std::u16string_view folder) {
  return nkframe::DepotLockName(u"nkRPC_", depot, folder);
}

std::u16string MakeDynLabelLockName(std::u16string_view depot, std::u16string_view projectId) {
  return nkframe::DepotLockName(u"nkDynLabel_", depot, projectId);
}

std::u16string MakePrjLockName(const char* depot, const char* prjCode, const char* app,
                               StoreKind kind) {
  std::u16string name;
  // The project code is left out here, so under the install folder all projects with the same app
  // and kind share one lock.
  if (IsNullWord(depot)) {
    name = u"norka_null_null";
  } else {
    // "null" in any capitals is the depot folder itself.
    name = nkframe::DepotLockName(u"norka_", NkStringUtils::FromAnsi(depot ? depot : ""),
                                  IsNullWord(prjCode)
                                      ? std::u16string(u"null")
                                      : NkStringUtils::FromAnsi(prjCode ? prjCode : ""));
  }
  // NULL and "" give different names: with depot "null" and kind Data, NULL ends in
  // "norka_null_null_prjData", "" in "norka_null_null__prjData", and app "a" in
  // "norka_null_null_a_prjData".
  if (app != nullptr) {
    name += u'_';
    name += NkStringUtils::FromAnsi(app);
  }
  name += u'_';
  name += KindName(kind);
  return name;
}

}  // namespace nkworkspace
