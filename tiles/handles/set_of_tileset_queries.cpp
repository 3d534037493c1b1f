// The set-of-tilesets exports: the list of sets of a data source, its items and their info.
#include "handles/HandleCast.h"
#include "handles/SetOfTilesetHandles.h"
#include "nkcore/dbdatasource.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkRef.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/ErrorOut.h"
#include "nkframe/Replies.h"
#include "nktiles/HandleQueries.h"

namespace nktiles {
namespace {

// The three facts of a set handle as UTF-16 texts.
struct SetInfo {
  // Stays 1 for a read-only source, which has no set to take an id from.
  uint32_t id = 1;
  CNkString type, typeName;
};
// Both info exports read through this function, so the ANSI and UTF-16 answers differ only in the
// final copy. The read-only test must come first: such a handle has a NULL set, which the lines
// after the branch dereference.
SetInfo InfoOf(const CSetOfTilesetObj& set) {
  SetInfo info;
  if (set.IsReadOnlySource()) {
    info.type = CNkString(u"map");
    CNkRef<CNkDBDataSource> ds(set.ThreadDataSource()->DS());
    // Without a data source the type name stays empty, while id and type are still answered.
    if (ds) info.typeName = CNkString(ds->MapName());
    return info;
  }
  info.id = set.SetOfTileset()->GetId();
  info.type = CNkString(set.SetOfTileset()->GetType());
  info.typeName = CNkString(set.SetOfTileset()->GetTypeName());
  return info;
}

}  // namespace

// Returns the number of sets and hands the caller one reference to the new list. On failure it
// returns 0 and leaves *outList unwritten; a source without sets also returns 0, but with an empty
// list in *outList.
uint32_t GetSetOfTilesetList(const char* dataSource, CNkObject** outList, NkErrorHandle* outError) {
  if (outList == nullptr) return 0;
  CNkRef<CNkThreadDBDataSource> connection(
      CConnectionPool::CreateInstance(true)->GetConnection(dataSource, outError));
  if (!connection) return 0;
  CNkRef<CNkDBDataSource> ds(connection->DS());
  if (ds->IsReadOnlyDataSource()) {
    *outList = new CSetOfTilesetList(connection.get());
    // The one item is the set handle that the list's constructor appends itself.
    return 1;
  }
  CNkRef<CNkDataset> dataset(ds->OpenDataset());
  if (!dataset) {
    nkframe::StoreObjectError(outError, ds.get());
    return 0;
  }
  CNkRef<CNkCursor> sets(dataset->GetAllSetOfTilesets());
  if (!sets) {
    nkframe::StoreObjectError(outError, dataset.get());
    return 0;
  }
  // Held by a CNkRef until the walk is over; release() then passes that reference to the host.
  CNkRef<CSetOfTilesetList> list(new CSetOfTilesetList(connection.get(), dataset.get()));
  while (CNkRow* row = sets->NextRow()) {
    // Taken before the cast, so a row that is not a set is also let go when the loop continues. A
    // set that is kept survives through the reference its handle takes.
    CNkRef<CNkRow> held(row);
    CNkSetOfTileset* set = nk_cast<CNkSetOfTileset>(row);
    if (set == nullptr) continue;
    // Warms the connection's buffer, so the tile requests that follow find the set open.
    connection->Add2SOTBuffer(set->GetId(), set);
    list->Append(new CSetOfTilesetObj(connection.get(), dataset.get(), set));
  }
  // Read before release(), after which the CNkRef no longer points to the list.
  const uint32_t count = static_cast<uint32_t>(list->Count());
  *outList = list.release();
  return count;
}

CNkObject* GetSetOfTileset(CNkObject* listHandle, int index) {
  CSetOfTilesetList* list = HandleOf<CSetOfTilesetList>(listHandle);
  CSetOfTilesetObj* item = list != nullptr ? list->Item(index) : nullptr;
  // The host gets a reference of its own, so it closes the item separately from the list, in
  // either order. A foreign handle or an index out of range gives NULL.
  if (item != nullptr) item->AddRef();
  return item;
}

// A handle of another class leaves all outputs untouched, and each output may be NULL if the host
// does not want it. The buffers must have room for kSetTypeUnits and kSetTypeNameUnits; longer
// texts are cut.
void GetSetOfTilesetInfo(CNkObject* setHandle, uint32_t* id, char* type, char* typeName) {
  CSetOfTilesetObj* set = HandleOf<CSetOfTilesetObj>(setHandle);
  if (set == nullptr) return;
  SetInfo info = InfoOf(*set);
  if (id != nullptr) *id = info.id;
  // The ANSI temporary lives until the end of the full expression, so its c_str() is valid during
  // the copy but must not be kept.
  if (type != nullptr) nkframe::CopyTruncatedAnsi(type, kSetTypeUnits, info.type.ToAnsi().c_str());
  if (typeName != nullptr)
    nkframe::CopyTruncatedAnsi(typeName, kSetTypeNameUnits, info.typeName.ToAnsi().c_str());
}

void GetSetOfTilesetInfoW(CNkObject* setHandle, uint32_t* id, NkWChar* type, NkWChar* typeName) {
  CSetOfTilesetObj* set = HandleOf<CSetOfTilesetObj>(setHandle);
  if (set == nullptr) return;
  SetInfo info = InfoOf(*set);
  if (id != nullptr) *id = info.id;
  if (type != nullptr) nkframe::CopyTruncatedWide(type, kSetTypeUnits, info.type.c_str());
  if (typeName != nullptr)
    nkframe::CopyTruncatedWide(typeName, kSetTypeNameUnits, info.typeName.c_str());
}

}  // namespace nktiles
