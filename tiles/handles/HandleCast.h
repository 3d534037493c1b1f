// The class test of a handle that comes from the host: a value that is no live object (NULL,
// all-ones, freed) is no handle of any class.
#pragma once
#include "nkfcu/NkObject.h"

namespace nktiles {

template <class T>
T* HandleOf(CNkObject* handle) {
  return NkIsLiveObject(handle) ? nk_cast<T>(handle) : nullptr;
}

}  // namespace nktiles
