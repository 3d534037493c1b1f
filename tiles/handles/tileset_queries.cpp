// The root-tile exports: the roots of a set, its items, their ids and their documents.
#include "documents/TilesetDocument.h"
#include "handles/HandleCast.h"
#include "handles/SetOfTilesetHandles.h"
#include "handles/TilesetHandles.h"
#include "nkcore/dbdatasource.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkRef.h"
#include "nkframe/ErrorOut.h"
#include "nkframe/Replies.h"
#include "nktiles/HandleQueries.h"

namespace nktiles {

uint32_t GetTilesetList(CNkObject* setHandle, CNkObject** outList, NkErrorHandle* outError) {
  CSetOfTilesetObj* set = HandleOf<CSetOfTilesetObj>(setHandle);
  if (set == nullptr) {
    nkframe::StoreNewError(outError, 6, u"第一个参数不是有效的SetOfTileset句柄");
    return 0;
  }
  if (outList == nullptr) return 0;
  CNkRef<CTilesetList> list(new CTilesetList());
  CNkThreadDBDataSource* connection = set->ThreadDataSource();
  connection->Active();
  if (set->IsReadOnlySource()) {
    list->Append(new CTilesetObj(connection));
  } else if (CNkRef<CNkTilesetTable> table(set->SetOfTileset()->TilesetTable()); table) {
    CNkQueryFilter roots(u"PARENT is NULL order by GEOCLASS");
    // A failed query leaves the list empty.
    if (CNkRef<CNkCursor> rows(table->QueryRows(&roots, true)); rows) {
      while (CNkRow* row = rows->NextRow()) {
        CNkRef<CNkRow> held(row);
        if (CNkTile* tile = nk_cast<CNkTile>(row))
          list->Append(new CTilesetObj(connection, set->Dataset(), set->SetOfTileset(), tile));
      }
    }
  }
  const uint32_t count = static_cast<uint32_t>(list->Count());
  *outList = list.release();
  return count;
}

CNkObject* GetTileset(CNkObject* listHandle, int index) {
  CTilesetList* list = HandleOf<CTilesetList>(listHandle);
  if (list == nullptr) return NotATilesetListAnswer();
  CTilesetObj* item = list->Item(index);
  if (item != nullptr) item->AddRef();
  return item;
}

namespace {
// The tile of a tileset handle after marking its connection used; NULL for a handle of another
// class and for a read-only source.
CNkTile* TileOf(CNkObject* handle) {
  CTilesetObj* tileset = HandleOf<CTilesetObj>(handle);
  if (tileset == nullptr) return nullptr;
  tileset->ThreadDataSource()->Active();
  return tileset->Tile();
}
}  // namespace

uint32_t GetTilesetId(CNkObject* tileset) {
  CNkTile* tile = TileOf(tileset);
  return tile != nullptr ? tile->GetTileId() : kNoId;
}

uint32_t GetTilesetGeoClassId(CNkObject* tileset) {
  CNkTile* tile = TileOf(tileset);
  return tile != nullptr ? tile->GetGeoClassId() : kNoId;
}

char* GetTilesetDataByHandle(CNkObject* handle, uint32_t* outLen, NkErrorHandle* outError) {
  if (outLen != nullptr) *outLen = 0;
  CTilesetObj* tileset = HandleOf<CTilesetObj>(handle);
  if (tileset == nullptr) return nullptr;
  tileset->ThreadDataSource()->Active();
  if (tileset->IsReadOnlySource()) {
    CNkRef<CNkDBDataSource> ds(tileset->ThreadDataSource()->DS());
    CMyJsonObj json;
    char* text = ds->GetRootTileJson(json)
                     ? json.CreateUTF8Json(true)
                     : NkErrorUtils::CreateErrorUTF8JsonByObj(ds.get(), nullptr);
    return AnswerWithLength(text, outLen);
  }
  // The writer takes over one reference; the handle keeps its own until it is closed.
  CNkTile* tile = tileset->Tile();
  tile->AddRef();
  return WriteTilesetJson(tile, false, nullptr, outLen, outError);
}

}  // namespace nktiles
