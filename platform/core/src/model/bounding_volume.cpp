// Bounding volumes: region (radians, metres), box (12 numbers) and sphere (4) as stored, written
// back with exactly the stored numbers.
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>

#include "common/access.h"
#include "model/volumes.h"
#include "nkcore/tileset.h"
#include "nkfcu/NkJson.h"

// Converts between a JSON object with one member, whose key names the shape, and a volume object
// holding the plain numbers. ParseVolume checks the text and picks the class; CreateJson writes
// the numbers back under the same key. Box and sphere get their values on construction, whereas a
// region starts without them and needs Set, which also records the unit that Side later converts
// from.
NK_IMPLEMENT_CLASS(CNkBoundingVolume, CNkObject)
NK_IMPLEMENT_CLASS(CNkBVBox, CNkBoundingVolume)
NK_IMPLEMENT_CLASS(CNkBVSphere, CNkBoundingVolume)
NK_IMPLEMENT_CLASS(CNkBVRegion, CNkBoundingVolume)

CNkBoundingVolume::CNkBoundingVolume(const char* kind, const double* values, int count)
    : m_kind(kind), m_count(count) {
  // Null values copy nothing, which is how a region is constructed before its Set call.
  for (int i = 0; values != nullptr && i < count; ++i) m_values[i] = values[i];
}
CNkBoundingVolume::~CNkBoundingVolume() = default;

CMyJsonObj* CNkBoundingVolume::CreateJson() const {
  nlohmann::ordered_json arr = nlohmann::ordered_json::array();
  for (int i = 0; i < m_count; ++i) arr.push_back(m_values[i]);
  if (const auto* r = nk_cast<const CNkBVRegion>(this); r != nullptr) {
    // A region built in degrees (an extent) is written in the radians a tileset wants.
    arr[0] = r->West(false);
    arr[1] = r->South(false);
    arr[2] = r->East(false);
    arr[3] = r->North(false);
  }
  auto* obj = new CMyJsonObj();
  nlohmann::ordered_json tree = nlohmann::ordered_json::object();
  tree[m_kind] = std::move(arr);
  obj->Adopt(std::move(tree));
  return obj;
}

CNkBVBox::CNkBVBox(const double v[12]) : CNkBoundingVolume("box", v, 12) {}
CNkBVBox::~CNkBVBox() = default;
CNkBVSphere::CNkBVSphere(const double v[4]) : CNkBoundingVolume("sphere", v, 4) {}
CNkBVSphere::~CNkBVSphere() = default;
CNkBVRegion::CNkBVRegion() : CNkBoundingVolume("region", nullptr, 6) {}
CNkBVRegion::~CNkBVRegion() = default;

void CNkBVRegion::Set(const double v[6], bool inDegrees) {
  for (int i = 0; i < 6; ++i) m_values[i] = v[i];
  m_degrees = inDegrees;
}

// Converts only when the unit asked for differs from the stored one: 90 stored in degrees and
// asked for in radians gives 90 * pi / 180, about 1.5708. Returning a matching unit untouched
// avoids rounding, so a region read in radians is written back unchanged.
double CNkBVRegion::Side(int i, bool degrees) const {
  const double v = m_values[i];
  if (degrees == m_degrees) return v;  // the unit it was built in, unconverted
  return degrees ? v * 180.0 / std::numbers::pi : v * std::numbers::pi / 180.0;
}

namespace nkcore {

CNkBoundingVolume* ParseVolume(std::string_view json) {
  nlohmann::ordered_json tree;
  std::string err;
  // Exactly one member is accepted, as with more the shape would be ambiguous. Each refusal in
  // this method is a plain null without an error text.
  if (!NkParseJson(json, tree, err) || !tree.is_object() || tree.size() != 1) return nullptr;
  auto it = tree.begin();
  const std::string key = it.key();
  const nlohmann::ordered_json& arr = it.value();
  // Gives the count the key demands, or 0 for an unknown key, and later also selects the class.
  const size_t want = key == "region" ? 6 : key == "box" ? 12 : key == "sphere" ? 4 : 0;
  if (want == 0 || !arr.is_array() || arr.size() != want) return nullptr;
  double v[12] = {};
  for (size_t i = 0; i < want; ++i) {
    if (!arr[i].is_number()) return nullptr;
    v[i] = arr[i].get<double>();
    if (!std::isfinite(v[i])) return nullptr;
  }
  if (want == 6) {
    CNkBVRegion* r = new CNkBVRegion();
    // Parsed regions are in radians, hence false for degrees.
    r->Set(v, false);
    return r;
  }
  if (want == 12) return Access::New<CNkBVBox>(v);
  return Access::New<CNkBVSphere>(v);
}

}  // namespace nkcore
