// Release of a held pooled connection of the core, the commonest held reference of the exports.
#pragma once
#include "nkcore/pool.h"
#include "nkframe/HeldObjects.h"

// When the slot holds a connection: releases one reference (the pool sees it fall idle) and
// clears the slot.
inline void ReleaseHeldDataSource(CNkThreadDBDataSource** slot) {
  ReleaseHeldObject(slot);
}
