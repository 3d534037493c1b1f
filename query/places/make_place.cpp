// What every place source hands back: its places (members name, lon, lat, z in this order) or
// an error handle.
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/ErrorOut.h"
#include "places/PlaceSources.h"

namespace nkquery {

bool FailSource(NkErrorHandle* error, int code, const NkWChar* text) {
  nkframe::StoreNewError(error, code, text);
  return false;
}

nlohmann::ordered_json MakePlace(const NkWChar* name, double lon, double lat, double z) {
  nlohmann::ordered_json place = nlohmann::ordered_json::object();
  if (name != nullptr) place["name"] = NkStringUtils::ToUtf8(name);
  place["lon"] = lon;
  place["lat"] = lat;
  place["z"] = z;
  return place;
}

}  // namespace nkquery
