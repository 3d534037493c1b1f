// Allocation, matching and placement of anonymous object ids.
#include <climits>
#include <cmath>
#include <set>

#include "prjjson/ObjIds.h"

namespace nkworkspace {
namespace {

// Reads object ids and uses them to allocate, find and place elements. Allocation and search share
// this reader but pass different defaults for a missing id: 0 keeps that id from being handed out,
// while -1 keeps a search for 0 from hitting an element without one.
int IdOfElement(const Json& element, int missing) {
  if (const auto it = element.find("objId"); it != element.end()) {
    if (std::optional<int> id = ObjIdOfNumber(*it)) return *id;
  }
  return missing;
}

}  // namespace

std::optional<int> ObjIdOfNumber(const Json& value) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned()) {
      // Read as unsigned because the largest values would turn negative as int64_t; 3000000000
      // gives INT_MAX.
      const uint64_t v = value.get<uint64_t>();
      return v > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(v);
    }
    const int64_t v = value.get<int64_t>();
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
  }
  if (!value.is_number_float()) return std::nullopt;
  const double v = std::trunc(value.get<double>());
  if (std::isnan(v)) return 0;
  // The limits are tested before the cast, since converting a double outside the int range is
  // undefined.
  return v >= static_cast<double>(INT_MAX)   ? INT_MAX
         : v <= static_cast<double>(INT_MIN) ? INT_MIN
                                             : static_cast<int>(v);
}

int NextFreeObjId(const Json& array) {
  std::set<int> taken;
  if (array.is_array()) {
    for (const Json& element : array) {
      if (element.is_object()) taken.insert(IdOfElement(element, 0));
    }
  }
  // Gaps are filled first: with 0, 1 and 3 taken, the result is 2.
  int id = 0;
  while (taken.count(id) != 0 && id < INT_MAX) ++id;
  return id;
}

int FindObjId(const Json& array, int id) {
  if (!array.is_array()) return -1;
  for (size_t i = 0; i < array.size(); ++i) {
    if (array[i].is_object() && IdOfElement(array[i], -1) == id) return static_cast<int>(i);
  }
  return -1;
}

void InsertAtObjId(Json& array, int id, Json element) {
  if (id < 0 || static_cast<size_t>(id) >= array.size()) {
    array.push_back(std::move(element));
  } else {
    array.insert(array.begin() + id, std::move(element));
  }
}

}  // namespace nkworkspace
