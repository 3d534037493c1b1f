// The references a tile build holds.
#include "body_context/TileBuildContext.h"

#include "nkframe/HeldObjects.h"

namespace nktiles {

TileBuildContext::~TileBuildContext() {
  ReleaseHeldObject(&tile);
  ReleaseHeldObject(&setOfTileset);
}

}  // namespace nktiles
