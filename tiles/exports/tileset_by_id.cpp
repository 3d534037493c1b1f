// The tileset document of a set's root, of the first root of a class, or of one tile. Documents
// of one tile are cached under the stamp of what they name (the tile's and its children's
// last-update times); root documents are cheap and never cached.
#include "cache/CNkTileBuffer.h"
#include "documents/DocumentStamp.h"
#include "documents/TilesetDocument.h"
#include "exports/RequestSet.h"
#include "nkcore/table.h"
#include "nkfcu/NkString.h"
#include "nktiles/TileExports.h"
#include "statistics/CStatisticsTable.h"
#include "variants/TileVariant.h"

namespace nktiles {
namespace {

constexpr uint32_t kAnyId = 0xFFFFFFFFu;

// The first root of the set (of one class when classId is given), or NULL with the error set.
CNkRef<CNkTile> FindRoot(CNkTilesetTable* table, uint32_t classId, NkErrorHandle* outError) {
  CNkString where(u"PARENT is NULL");
  if (classId != kAnyId)
    where.Format(u"PARENT is NULL and GEOCLASS = %d", static_cast<int>(classId));
  const CNkQueryFilter filter(where.c_str());
  CNkRef<CNkCursor> rows(table->QueryRows(&filter, true));
  if (!rows) {
    nkframe::StoreObjectError(outError, table);
    return {};
  }
  CNkRef<CNkRow> row(rows->NextRow());
  if (!row) {
    // An empty answer is no failure of the table: say what was missing.
    if (rows->GetErrorCode() != 0)
      nkframe::StoreObjectError(outError, rows.get());
    else
      nkframe::StoreNewError(outError, 2, u"未发现根瓦片");
    return {};
  }
  if (nk_cast<CNkTile>(row.get()) == nullptr) {
    nkframe::StoreNewError(outError, 2, u"未发现根瓦片");
    return {};
  }
  return CNkRef<CNkTile>(static_cast<CNkTile*>(row.release()));
}

// A cached document is a whole text with its NUL; anything else is rebuilt.
bool IsWholeText(const unsigned char* bytes, uint32_t length) {
  return length > 0 && bytes[length - 1] == 0;
}

}  // namespace

char* GetTilesetDataByIdEx(const char* dataSource, uint32_t setId, uint32_t classId,
                           uint32_t tileId, int version, bool embed, bool compiled, bool draco,
                           uint32_t* outLen, NkErrorHandle* outError) {
  *outLen = 0;
  // One read transaction for the set, the tile, its stamp and its document (each would take its
  // own), ended before anything is stored.
  RequestSet request = OpenSetOfTilesetForRequest(dataSource, setId, outError, true);
  if (!request.set) {
    if (request.readOnly)
      nkframe::StoreNewError(outError, 12,
                             u"ReadOnly DataSource Unsupport fun nkGetTilesetDataById");
    return nullptr;
  }
  const TileVariant variant{version == kGltf2VersionCode, version == kGltf2VersionCode && draco,
                            !compiled};
  const CNkString suffix = MakeTileVariantSuffix(variant.gltf2, variant.draco, variant.rawModel);
  const uint32_t start = TickNow();

  CNkRef<CNkTilesetTable> table(request.set->TilesetTable());
  if (!table) {
    nkframe::StoreObjectError(outError, request.set.get());
    return nullptr;
  }
  if (tileId == kAnyId) {
    CNkRef<CNkTile> root = FindRoot(table.get(), classId, outError);
    if (!root) return nullptr;
    char* text = WriteTilesetJson(root.release(), embed, suffix.c_str(), outLen, outError);
    request.read.End();
    StatisticsGetData(*outLen, ElapsedSince(start), false);
    return text;
  }

  CNkRef<CNkTile> tile(table->GetRow(tileId));
  if (!tile) {
    nkframe::StoreObjectError(outError, table.get());
    return nullptr;
  }
  uint32_t stamp = 0;
  const bool cached = TileCacheInUse() && TilesetDocumentStamp(table.get(), *tile, &stamp);
  const TileCacheKey key =
      TilesetJsonCacheKey(variant, embed, stamp, setId, tile->GetGeoClassId(), tileId);
  if (cached) {
    unsigned char* bytes = nullptr;
    uint32_t length = 0;
    if (CNkTileBuffer::GetInstance()->FindItem(dataSource, &key, &bytes, &length)) {
      if (IsWholeText(bytes, length)) {
        request.read.End();
        *outLen = length;
        StatisticsGetData(*outLen, ElapsedSince(start), true);
        return reinterpret_cast<char*>(bytes);
      }
      nkFreeMem(bytes);
    }
  }
  char* text = WriteTilesetJson(tile.release(), embed, suffix.c_str(), outLen, outError);
  request.read.End();
  if (text != nullptr && cached)
    CNkTileBuffer::GetInstance()->AddItem(dataSource, &key, text, *outLen);
  StatisticsGetData(*outLen, ElapsedSince(start), false);
  return text;
}

}  // namespace nktiles
