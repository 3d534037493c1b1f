// Bytes of a text read as one integer, where they sit: the row readers test text a word at a time.
#pragma once
#include <cstring>

namespace nktiles::direct {

template <class T>
T LoadText(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace nktiles::direct
