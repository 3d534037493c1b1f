// One place of an answer: members name, lon, lat, z in this order.
#include "nkfcu/NkStringUtils.h"
#include "places/PlaceSources.h"

namespace nkquery {

nlohmann::ordered_json MakePlace(const NkWChar* name, double lon, double lat, double z) {
  nlohmann::ordered_json place = nlohmann::ordered_json::object();
  if (name != nullptr) place["name"] = NkStringUtils::ToUtf8(name);
  place["lon"] = lon;
  place["lat"] = lat;
  place["z"] = z;
  return place;
}

}  // namespace nkquery
