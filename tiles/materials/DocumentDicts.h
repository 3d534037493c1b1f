// Dictionaries of the material document: a member that is missing (or not an object) becomes an
// empty object at the end of the document.
#pragma once
#include <string>

#include "materials/TileMaterials.h"

namespace nktiles {

inline Json& Dict(Json& doc, const char* key) {
  Json& d = doc[key];
  if (!d.is_object()) d = Json::object();
  return d;
}

inline std::string U8(const NkWChar* s) {
  return CNkString(s).ToUtf8();
}

}  // namespace nktiles
