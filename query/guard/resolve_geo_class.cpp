// Resolving the class keys of a query request.
#include <string>

#include "common/QueryErrors.h"
#include "common/RequestIds.h"
#include "guard/ClassResolution.h"

namespace nkquery {
namespace {
// kMissing means a key was given but no class opened; kNoKey means neither key was usable. The
// owner lookup accepts the second but not the first.
enum class Outcome { kFound, kMissing, kNoKey };

// The class of the id key, else of the type key. `named` receives the key's value as the message
// shows it.
Outcome OpenByKeys(const Json& request, CNkDataset* dataset, const char* idKey, const char* typeKey,
                   OpenedClass& out, bool& byId, std::string& named) {
  // A numeric id settles the matter: if it opens nothing, the type key is not tried. An id given
  // as a string falls through to the type key.
  if (const Json* id = MemberOf(request, idKey); id != nullptr && id->is_number()) {
    byId = true;
    const auto v = TruncatedNumber(id);
    // The message shows the truncated id, so 7.9 is reported as 7; a number that is not finite is
    // shown as 0.
    named = v ? std::to_string(*v) : std::string("0");
    // Checked before the narrowing cast: 3000000000 would otherwise wrap and could open an
    // unrelated class.
    if (!v || !FitsInt32(*v)) return Outcome::kMissing;
    CNkSetOfTileset* set = nullptr;
    out.geoClass =
        CNkRef<CNkGeoClass>(dataset->OpenGeoClassById(static_cast<int32_t>(*v), &set, true));
    // The set comes back through the out parameter and is put in a reference whether or not the
    // class opened.
    out.set = CNkRef<CNkSetOfTileset>(set);
    return out.geoClass ? Outcome::kFound : Outcome::kMissing;
  }
  if (const Json* type = MemberOf(request, typeKey); type != nullptr && type->is_string()) {
    byId = false;
    named = type->get<std::string>();
    const CNkString text = CNkString::FromUtf8(named);
    CNkSetOfTileset* set = nullptr;
    out.geoClass = CNkRef<CNkGeoClass>(dataset->OpenGeoClassByType(text.c_str(), &set, true));
    out.set = CNkRef<CNkSetOfTileset>(set);
    return out.geoClass ? Outcome::kFound : Outcome::kMissing;
  }
  return Outcome::kNoKey;
}

Failure Missing(const char* prefix, const std::string& named) {
  return {kErrNotFound, CNkString::FromUtf8(std::string(prefix) + named)};
}
}  // namespace

bool ResolveGeoClass(const Json& request, CNkDataset* dataset, OpenedClass& out, Failure& failure) {
  // Clearing first keeps a class from an earlier use of the object from surviving a failed lookup.
  out = OpenedClass{};
  bool byId = false;
  std::string named;
  switch (OpenByKeys(request, dataset, "geoClassId", "geoClassType", out, byId, named)) {
    case Outcome::kFound:
      return true;
    case Outcome::kMissing:
      failure = Missing(byId ? "未发现指定的geoClassId " : "未发现指定的geoClassType ", named);
      return false;
    case Outcome::kNoKey:
      break;
  }
  failure = Fail(kErrNotFound, u"未发现geoClassId 或 geoClassType定义");
  return false;
}

bool ResolveOwnerGeoClass(const Json& request, CNkDataset* dataset, OpenedClass& out,
                          Failure& failure) {
  out = OpenedClass{};
  bool byId = false;
  std::string named;
  switch (OpenByKeys(request, dataset, "OwnerGeoClassId", "OwnerGeoClassType", out, byId, named)) {
    case Outcome::kMissing:
      failure =
          Missing(byId ? "未发现指定的OwnerGeoClassId " : "未发现指定的OwnerGeoClassType ", named);
      return false;
    // Both cases succeed, so a caller has to look at out.geoClass to learn whether an owner was
    // named.
    case Outcome::kFound:
    case Outcome::kNoKey:
      return true;
  }
  return true;
}
}  // namespace nkquery
