// Construction and release of the root-tile handles.
#include "handles/TilesetHandles.h"
#include "nkframe/HeldObjects.h"

namespace nktiles {
// Constant-initialised: a handle answers its class from the moment the library is loaded.
NK_IMPLEMENT_CLASS(CTilesetObj, CNkObject)
NK_IMPLEMENT_CLASS(CTilesetList, CNkObject)

namespace {
template <class T>
T* Hold(T* o) {
  if (o != nullptr) o->AddRef();
  return o;
}
}  // namespace

CTilesetObj::CTilesetObj(CNkThreadDBDataSource* connection)
    : m_threadDataSource(Hold(connection)) {}

CTilesetObj::CTilesetObj(CNkThreadDBDataSource* connection, CNkDataset* dataset,
                         CNkSetOfTileset* set, CNkTile* tile)
    : m_threadDataSource(Hold(connection)),
      m_dataset(Hold(dataset)),
      m_setOfTileset(Hold(set)),
      m_tile(Hold(tile)) {}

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
