// Canonical lock names of the project data store.
#include "names/LockNames.h"
#include "names/SafeNames.h"
#include "nkcore/datasources.h"
#include "nkfcu/NkStringUtils.h"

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
  return u"prjData";
}

}  // namespace

std::u16string MakePrjLockName(const char* depot, const char* prjCode, const char* app,
                               StoreKind kind) {
  std::u16string name = u"norka_";
  if (IsNullWord(depot)) {
    name += u"null_null";
  } else {
    const std::u16string given = NkStringUtils::FromAnsi(depot ? depot : "");
    // Lookups ignore the case of depot names; lock names are compared exactly.
    const NkWChar* registered = CNkDataSources::GetInstance()->GetDepotName(given.c_str());
    name += registered != nullptr ? std::u16string(registered) : given;
    name += u'_';
    // "null" in any capitals is the depot folder itself.
    name += IsNullWord(prjCode) ? std::u16string(u"null")
                                : NkStringUtils::FromAnsi(prjCode ? prjCode : "");
  }
  if (app != nullptr) {
    name += u'_';
    name += NkStringUtils::FromAnsi(app);
  }
  name += u'_';
  name += KindName(kind);
  return name;
}

}  // namespace nkworkspace
