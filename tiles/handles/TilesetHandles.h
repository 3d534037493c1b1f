// The handles of the root tiles of a set of tilesets: one root tile (CTilesetObj), whose document
// the host then asks for, and the list of the roots of a set (CTilesetList). Like the set
// handles, each field holds one reference to its core object until the handle is closed. The
// tileset handle of a read-only data source carries only the connection.
#pragma once
#include "nkcore/dataset.h"
#include "nkcore/pool.h"
#include "nkcore/tileset.h"
#include "nkfcu/NkArray.h"
#include "nkfcu/NkObject.h"

namespace nktiles {

class CTilesetObj : public CNkObject {
  NK_DECLARE_CLASS(CTilesetObj)
 public:
  explicit CTilesetObj(CNkThreadDBDataSource* connection);  // a read-only data source
  CTilesetObj(CNkThreadDBDataSource* connection, CNkDataset* dataset, CNkSetOfTileset* set,
              CNkTile* tile);

  CNkThreadDBDataSource* ThreadDataSource() const { return m_threadDataSource; }
  CNkDataset* Dataset() const { return m_dataset; }
  CNkSetOfTileset* SetOfTileset() const { return m_setOfTileset; }
  CNkTile* Tile() const { return m_tile; }  // NULL for a read-only source
  bool IsReadOnlySource() const { return m_tile == nullptr; }

 protected:
  ~CTilesetObj() override;  // releases tile, set, dataset and connection

 private:
  CNkThreadDBDataSource* m_threadDataSource = nullptr;
  CNkDataset* m_dataset = nullptr;
  CNkSetOfTileset* m_setOfTileset = nullptr;
  CNkTile* m_tile = nullptr;
};

class CTilesetList : public CNkObject {
  NK_DECLARE_CLASS(CTilesetList)
 public:
  CTilesetList() = default;  // empty

  int Count() const { return m_items.GetCount(); }
  int Capacity() const { return m_items.GetCapacity(); }
  CTilesetObj* Item(int i) const { return i >= 0 && i < Count() ? m_items[i] : nullptr; }
  void Append(CTilesetObj* taken) { m_items.Add(taken); }  // the list owns the reference

 protected:
  ~CTilesetList() override;  // releases every item

 private:
  CNkArray<CTilesetObj*> m_items{8};
};

}  // namespace nktiles
