// The reference holder of the tile service: the frame's one holder under this layer's names.
#pragma once
#include "nkframe/HeldRef.h"

namespace nktiles {
using nkframe::HeldRef;
using nkframe::Take;
}  // namespace nktiles
