// Construction and release of the root-tile handles.
#include "handles/TilesetHandles.h"
#include "nkfcu/NkRef.h"
#include "nkframe/HeldObjects.h"

namespace nktiles {
// Constant-initialised: a handle answers its class from the moment the library is loaded.
NK_IMPLEMENT_CLASS(CTilesetObj, CNkObject)
NK_IMPLEMENT_CLASS(CTilesetList, CNkObject)

CTilesetObj::CTilesetObj(CNkThreadDBDataSource* connection)
    : m_threadDataSource(NkAddRef(connection)) {}

CTilesetObj::CTilesetObj(CNkThreadDBDataSource* connection, CNkDataset* dataset,
                         CNkSetOfTileset* set, CNkTile* tile)
    : m_threadDataSource(NkAddRef(connection)),
      m_dataset(NkAddRef(dataset)),
      m_setOfTileset(NkAddRef(set)),
      m_tile(NkAddRef(tile)) {}

CTilesetObj::~CTilesetObj() {
  ReleaseHeldObject(&m_tile);
  ReleaseHeldObject(&m_setOfTileset);
  ReleaseHeldObject(&m_dataset);
  ReleaseHeldObject(&m_threadDataSource);
}

CTilesetList::~CTilesetList() {
  for (int i = 0; i < m_items.GetCount(); ++i) ReleaseHeldObject(&m_items[i]);
  m_items.SetSize(0);
}

}  // namespace nktiles
