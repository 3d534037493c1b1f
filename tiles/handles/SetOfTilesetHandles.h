// The handles of the sets of tilesets of a data source that the host walks: one set
// (CSetOfTilesetObj) and the list of all sets (CSetOfTilesetList). Each field that holds an
// object of the core holds one reference, taken when it is set and released by the destructor,
// so the pooled connection, the dataset and the set stay open until the host closes the handle.
// A read-only data source has no dataset and no set: its list holds one set handle that carries
// only the connection.
#pragma once
#include "nkcore/dataset.h"
#include "nkcore/pool.h"
#include "nkcore/tileset.h"
#include "nkfcu/NkArray.h"
#include "nkfcu/NkObject.h"

namespace nktiles {

class CSetOfTilesetObj : public CNkObject {
  NK_DECLARE_CLASS(CSetOfTilesetObj)
 public:
  explicit CSetOfTilesetObj(CNkThreadDBDataSource* connection);  // a read-only data source
  CSetOfTilesetObj(CNkThreadDBDataSource* connection, CNkDataset* dataset, CNkSetOfTileset* set);

  CNkThreadDBDataSource* ThreadDataSource() const { return m_threadDataSource; }
  CNkDataset* Dataset() const { return m_dataset; }                 // NULL for a read-only source
  CNkSetOfTileset* SetOfTileset() const { return m_setOfTileset; }  // NULL likewise
  bool IsReadOnlySource() const { return m_setOfTileset == nullptr; }

 protected:
  ~CSetOfTilesetObj() override;  // releases set, dataset and connection, in that order

 private:
  CNkThreadDBDataSource* m_threadDataSource = nullptr;
  CNkDataset* m_dataset = nullptr;
  CNkSetOfTileset* m_setOfTileset = nullptr;
};

class CSetOfTilesetList : public CNkObject {
  NK_DECLARE_CLASS(CSetOfTilesetList)
 public:
  // A read-only data source: a list of one set handle that holds the connection.
  explicit CSetOfTilesetList(CNkThreadDBDataSource* connection);
  CSetOfTilesetList(CNkThreadDBDataSource* connection, CNkDataset* dataset);  // empty

  CNkThreadDBDataSource* ThreadDataSource() const { return m_threadDataSource; }
  CNkDataset* Dataset() const { return m_dataset; }
  int Count() const { return m_items.GetCount(); }
  int Capacity() const { return m_items.GetCapacity(); }
  CSetOfTilesetObj* Item(int i) const { return i >= 0 && i < Count() ? m_items[i] : nullptr; }
  void Append(CSetOfTilesetObj* taken) { m_items.Add(taken); }  // the list owns the reference

 protected:
  ~CSetOfTilesetList() override;  // releases the items, then dataset and connection

 private:
  CNkThreadDBDataSource* m_threadDataSource = nullptr;
  CNkDataset* m_dataset = nullptr;
  CNkArray<CSetOfTilesetObj*> m_items{8};
};

}  // namespace nktiles
