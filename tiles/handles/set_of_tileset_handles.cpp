// Construction and release of the set-of-tilesets handles.
#include "handles/SetOfTilesetHandles.h"
#include "nkframe/HeldObjects.h"

namespace nktiles {
// Constant-initialised: a handle answers its class from the moment the library is loaded.
NK_IMPLEMENT_CLASS(CSetOfTilesetObj, CNkObject)
NK_IMPLEMENT_CLASS(CSetOfTilesetList, CNkObject)

namespace {
template <class T>
T* Hold(T* o) {
  if (o != nullptr) o->AddRef();
  return o;
}
}  // namespace

CSetOfTilesetObj::CSetOfTilesetObj(CNkThreadDBDataSource* connection)
    : m_threadDataSource(Hold(connection)) {}

CSetOfTilesetObj::CSetOfTilesetObj(CNkThreadDBDataSource* connection, CNkDataset* dataset,
                                   CNkSetOfTileset* set)
    : m_threadDataSource(Hold(connection)), m_dataset(Hold(dataset)), m_setOfTileset(Hold(set)) {}

CSetOfTilesetObj::~CSetOfTilesetObj() {
  ReleaseHeldObject(&m_setOfTileset);
  ReleaseHeldObject(&m_dataset);
  ReleaseHeldObject(&m_threadDataSource);
}

CSetOfTilesetList::CSetOfTilesetList(CNkThreadDBDataSource* connection)
    : m_threadDataSource(Hold(connection)) {
  Append(new CSetOfTilesetObj(connection));
}

CSetOfTilesetList::CSetOfTilesetList(CNkThreadDBDataSource* connection, CNkDataset* dataset)
    : m_threadDataSource(Hold(connection)), m_dataset(Hold(dataset)) {}

CSetOfTilesetList::~CSetOfTilesetList() {
  for (int i = 0; i < m_items.GetCount(); ++i) ReleaseHeldObject(&m_items[i]);
  m_items.SetSize(0);
  ReleaseHeldObject(&m_dataset);
  ReleaseHeldObject(&m_threadDataSource);
}

}  // namespace nktiles
