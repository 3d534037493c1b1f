// Construction and release of the set-of-tilesets handles.
#include "handles/SetOfTilesetHandles.h"
#include "nkfcu/NkRef.h"
#include "nkframe/HeldObjects.h"

namespace nktiles {
// Constant-initialised: a handle answers its class from the moment the library is loaded.
NK_IMPLEMENT_CLASS(CSetOfTilesetObj, CNkObject)
NK_IMPLEMENT_CLASS(CSetOfTilesetList, CNkObject)

CSetOfTilesetObj::CSetOfTilesetObj(CNkThreadDBDataSource* connection)
    : m_threadDataSource(NkAddRef(connection)) {}

// All three must be real objects here: IsReadOnlySource() tests only m_setOfTileset, so a handle
// built with a NULL set would pass for a read-only one.
CSetOfTilesetObj::CSetOfTilesetObj(CNkThreadDBDataSource* connection, CNkDataset* dataset,
                                   CNkSetOfTileset* set)
    : m_threadDataSource(NkAddRef(connection)),
      m_dataset(NkAddRef(dataset)),
      m_setOfTileset(NkAddRef(set)) {}

// Releases in the reverse order of the constructor, so the connection outlasts the dataset and set
// reached through it.
CSetOfTilesetObj::~CSetOfTilesetObj() {
  ReleaseHeldObject(&m_setOfTileset);
  ReleaseHeldObject(&m_dataset);
  ReleaseHeldObject(&m_threadDataSource);
}

CSetOfTilesetList::CSetOfTilesetList(CNkThreadDBDataSource* connection)
    : m_threadDataSource(NkAddRef(connection)) {
  // The item takes its own reference to the connection, besides the list's, and so stays usable
  // after the list is closed.
  Append(new CSetOfTilesetObj(connection));
}

CSetOfTilesetList::CSetOfTilesetList(CNkThreadDBDataSource* connection, CNkDataset* dataset)
    : m_threadDataSource(NkAddRef(connection)), m_dataset(NkAddRef(dataset)) {}

CSetOfTilesetList::~CSetOfTilesetList() {
  // Items go first, while the list still holds the dataset and connection that they share.
  for (int i = 0; i < m_items.GetCount(); ++i) ReleaseHeldObject(&m_items[i]);
  m_items.SetSize(0);
  ReleaseHeldObject(&m_dataset);
  ReleaseHeldObject(&m_threadDataSource);
}

}  // namespace nktiles
