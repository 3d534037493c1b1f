// The reference holder of the queries: the frame's one holder under this layer's names.
#pragma once
#include "nkframe/HeldRef.h"

namespace nkquery {
template <class T>
using Held = nkframe::HeldRef<T>;
using nkframe::Take;
}  // namespace nkquery
