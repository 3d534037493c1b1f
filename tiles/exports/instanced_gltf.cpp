// The glb body of one block (the model that instanced tiles place). Blocks are cached without a
// freshness stamp: a block is built once per variant.
#include <cstring>

#include "cache/CNkTileBuffer.h"
#include "exports/RequestSet.h"
#include "i3dm/I3dmBody.h"
#include "nkframe/ExportFrame.h"
#include "nktiles/TileExports.h"
#include "statistics/CStatisticsTable.h"
#include "variants/TileVariant.h"

namespace nktiles {
namespace {
// Answers a request for one named block with its glb bytes, from the cache when possible and
// otherwise from the builder. The set is opened first, then the block table and the row, because
// the cache key needs the row's id. A new body is stored under that same key, and both outcomes
// are reported to the statistics.
constexpr size_t kMaxBlockNameBytes = 32;
}  // namespace

char* GetInstancedGltf(const char* dataSource, uint32_t setId, const char* blockName, int version,
                       bool draco, bool embed, const char* textureFolder, uint32_t* outLen,
                       NkErrorHandle* outError) {
  *outLen = 0;
  // A name of exactly 32 bytes still passes. The check comes before any connection is taken, so a
  // bad name costs no database work.
  if (blockName == nullptr || std::strlen(blockName) > kMaxBlockNameBytes) {
    nkframe::StoreNewError(outError, 6, u"blockName 参数无效");
    return nullptr;
  }
  const uint32_t start = TickNow();
  const nkframe::WideFromAnsi name(blockName);
  RequestSet request = OpenSetOfTilesetForRequest(dataSource, setId, outError);
  if (!request.set) {
    // The opener leaves outError unset for a read-only source, so the error is made here; for
    // other failures it has already been stored.
    if (request.readOnly)
      nkframe::StoreNewError(outError, 1, u"ReadOnly DataSource Unsupport fun nkGetInstancedGltf");
    return nullptr;
  }
  CNkRef<CNkGeoBlockTable> blocks(request.set->GeoBlockTable());
  if (!blocks) {
    nkframe::StoreObjectError(outError, request.set.get(), u"得到GeoBlockTable失败");
    return nullptr;
  }
  CNkRef<CNkGeoBlockRow> row(blocks->GetGeoRowByName(name));
  if (!row) {
    nkframe::StoreObjectError(outError, blocks.get());
    return nullptr;
  }
  const bool gltf2 = version == static_cast<int>(kGltf2VersionCode);
  // Draco counts only together with glTF 2: a request for another version with draco set gets the
  // variant {false, false, false} and shares its cache entry with the same request without draco.
  const TileVariant variant{gltf2, gltf2 && draco, false};
  const TileCacheKey key = BlockGlbCacheKey(variant, embed, setId, row->GetId());
  // The key has no part for the texture folder, so a body built with one must be neither looked up
  // nor stored.
  const bool cached = textureFolder == nullptr && TileCacheInUse();
  if (cached) {
    unsigned char* bytes = nullptr;
    uint32_t length = 0;
    if (CNkTileBuffer::GetInstance()->FindItem(dataSource, &key, &bytes, &length)) {
      *outLen = length;
      StatisticsGetData(*outLen, ElapsedSince(start), true);
      return reinterpret_cast<char*>(bytes);
    }
  }
  uint8_t* body = BuildBlockGlb(blocks.get(), row.get(), version, draco, embed, textureFolder,
                                outLen, outError);
  if (body != nullptr && cached)
    CNkTileBuffer::GetInstance()->AddItem(dataSource, &key, body, *outLen);
  // Recorded for a failed build too, with whatever length the builder left in outLen.
  StatisticsGetData(*outLen, ElapsedSince(start), false);
  return reinterpret_cast<char*>(body);
}

}  // namespace nktiles
