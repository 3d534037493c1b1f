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

bool IsSeparator(char16_t c) {
  return c == u'/' || c == u'\\';
}

}  // namespace

std::u16string CanonicalDepotName(std::u16string_view depot) {
  const std::u16string given(depot);
  // Lookups ignore the case of depot names; lock names are compared exactly.
  const NkWChar* registered = CNkDataSources::GetInstance()->GetDepotName(given.c_str());
  return registered != nullptr ? std::u16string(registered) : given;
}

std::u16string CanonicalFolderName(std::u16string_view folder) {
  std::u16string out;
  for (char16_t c : folder) {
    if (!IsSeparator(c)) {
      out += c;
    } else if (!out.empty() && out.back() != u'\\') {
      out += u'\\';
    }
  }
  if (!out.empty() && out.back() == u'\\') out.pop_back();
  return out;
}

std::u16string MakeRpcLockName(std::u16string_view depot, std::u16string_view folder) {
  return u"nkRPC_" + CanonicalDepotName(depot) + u'_' + CanonicalFolderName(folder);
}

std::u16string MakeDynLabelLockName(std::u16string_view depot, std::u16string_view projectId) {
  return u"nkDynLabel_" + CanonicalDepotName(depot) + u'_' + CanonicalFolderName(projectId);
}

std::u16string MakePrjLockName(const char* depot, const char* prjCode, const char* app,
                               StoreKind kind) {
  std::u16string name = u"norka_";
  if (IsNullWord(depot)) {
    name += u"null_null";
  } else {
    name += CanonicalDepotName(NkStringUtils::FromAnsi(depot ? depot : ""));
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
