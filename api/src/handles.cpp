// Export shims of the set-of-tilesets and tileset handles, the tileset document by handle and
// the tileset URI list.
#include "ExportShim.h"
#include "nktiles/HandleQueries.h"
#include "nktiles/TilesetUriList.h"
#include "norka/nk_datasources.h"

using namespace nkapi;

extern "C" {

// Leads from a data source to its tilesets by handle. A set list comes from nkGetSetOfTilesetListA
// or W, nkGetSetOfTileset picks a set by index, nkGetTilesetList lists the tilesets of that set,
// and nkGetTileset picks the one whose ids and document can then be read. The CNkObject pointers
// pass straight to nktiles, so no handle state is kept here. The URI list stands apart and needs
// no handle.
NORKA_API uint32_t nkGetSetOfTilesetListA(const char* dataSource, CNkObject** outList,
                                          NkErrorHandle* outError) {
  return Shim("nkGetSetOfTilesetListA", 0u, Required(outList),
              [&] { return nktiles::GetSetOfTilesetList(dataSource, outList, outError); });
}

NORKA_API uint32_t nkGetSetOfTilesetListW(const NkWChar* dataSource, CNkObject** outList,
                                          NkErrorHandle* outError) {
  // Required(outList) is tested here as well as in the A form, so the test comes before dataSource
  // is converted.
  return Shim("nkGetSetOfTilesetListW", 0u, Required(outList),
              [&] { return nkGetSetOfTilesetListA(AnsiArg(dataSource), outList, outError); });
}

NORKA_API CNkObject* nkGetSetOfTileset(CNkObject* list, int32_t index) {
  return Shim("nkGetSetOfTileset", kNoHandle,
              [&] { return nktiles::GetSetOfTileset(list, index); });
}

NORKA_API void nkGetSetOfTilesetInfoA(CNkObject* set, uint32_t* id, char* type, char* typeName) {
  ShimVoid("nkGetSetOfTilesetInfoA",
           [&] { nktiles::GetSetOfTilesetInfo(set, id, type, typeName); });
}

NORKA_API void nkGetSetOfTilesetInfoW(CNkObject* set, uint32_t* id, NkWChar* type,
                                      NkWChar* typeName) {
  // The wide form calls its own nktiles function instead of the A shim, because type and typeName
  // are buffers to be filled, not input that AnsiArg could convert beforehand.
  ShimVoid("nkGetSetOfTilesetInfoW",
           [&] { nktiles::GetSetOfTilesetInfoW(set, id, type, typeName); });
}

NORKA_API uint32_t nkGetTilesetList(CNkObject* set, CNkObject** outList, NkErrorHandle* outError) {
  return Shim("nkGetTilesetList", 0u, Required(outList),
              [&] { return nktiles::GetTilesetList(set, outList, outError); });
}

NORKA_API CNkObject* nkGetTileset(CNkObject* list, int32_t index) {
  return Shim("nkGetTileset", kNoHandle, [&] { return nktiles::GetTileset(list, index); });
}

NORKA_API uint32_t nkGetTilesetId(CNkObject* tileset) {
  // The value given to Shim is kNoId rather than 0, here and in nkGetTilesetGeoClassId, so callers
  // should compare with that constant.
  return Shim("nkGetTilesetId", nktiles::kNoId, [&] { return nktiles::GetTilesetId(tileset); });
}

NORKA_API uint32_t nkGetTilesetGeoClassId(CNkObject* tileset) {
  return Shim("nkGetTilesetGeoClassId", nktiles::kNoId,
              [&] { return nktiles::GetTilesetGeoClassId(tileset); });
}

NORKA_API char* nkGetTilesetDataByHandle(CNkObject* tileset, uint32_t* outLen,
                                         NkErrorHandle* outError) {
  // Zeroed(outLen) is reached after Required(outLen) has held; outError has no condition and goes
  // to nktiles as it came.
  return Shim("nkGetTilesetDataByHandle", kNoText, Required(outLen) && Zeroed(outLen),
              [&] { return nktiles::GetTilesetDataByHandle(tileset, outLen, outError); });
}

NORKA_API char* nkGetTilesetURIListA(const char* dataSource, const char* base, uint32_t* outLen) {
  return Shim("nkGetTilesetURIListA", kNoText,
              [&] { return nktiles::GetTilesetURIList(dataSource, base, outLen); });
}

NORKA_API char* nkGetTilesetURIListW(const NkWChar* dataSource, const NkWChar* base,
                                     uint32_t* outLen) {
  return Shim("nkGetTilesetURIListW", kNoText,
              [&] { return nkGetTilesetURIListA(AnsiArg(dataSource), AnsiArg(base), outLen); });
}

}  // extern "C"
