// What the data-source handle exports do: list the sets of tilesets of a data source, hand out a
// set, report its id and type, list the root tiles of a set, hand out a root tile, report its ids
// and write its tileset document. Host handles are tested for liveness and class before use; a
// handle of the wrong class answers the documented neutral value. Every out-pointer may be NULL
// except outList (and outLen of GetTilesetDataByHandle).
#pragma once
#include <cstdint>

#include "nkfcu/NkObject.h"
#include "nkfcu/NkTypes.h"

namespace nktiles {

constexpr uint32_t kNoId = 0xFFFFFFFFu;
constexpr int kSetTypeUnits = 33;      // type buffers of the set info: 32 units and a NUL
constexpr int kSetTypeNameUnits = 65;  // type-name buffers: 64 units and a NUL
// Answered by GetTileset for a list handle that is no CTilesetList.
inline CNkObject* NotATilesetListAnswer() {
  return reinterpret_cast<CNkObject*>(~uintptr_t{0});
}

// The sets of tilesets of a data source: *outList = a new CSetOfTilesetList, answer its count.
// No connection, dataset or set cursor: 0 with the error handle of that step, *outList untouched.
uint32_t GetSetOfTilesetList(const char* dataSource, CNkObject** outList, NkErrorHandle* outError);
// The item at index with one more reference; NULL out of range or for a handle that is no list.
CNkObject* GetSetOfTileset(CNkObject* list, int index);
// Id, type and type name of a set handle, cut to fit (32 and 64 units and a NUL). A read-only
// source answers (1, "map", its map name). A handle that is no set handle is ignored.
void GetSetOfTilesetInfo(CNkObject* set, uint32_t* id, char* type, char* typeName);
void GetSetOfTilesetInfoW(CNkObject* set, uint32_t* id, NkWChar* type, NkWChar* typeName);
// The root tiles of a set, ordered by class: *outList = a new CTilesetList, answer its count.
// A handle that is no set handle: 0 and error 6.
uint32_t GetTilesetList(CNkObject* set, CNkObject** outList, NkErrorHandle* outError);
// The item at index with one more reference; NULL out of range; NotATilesetListAnswer() for a
// handle that is no CTilesetList.
CNkObject* GetTileset(CNkObject* list, int index);
// Root tile id and geo class id; kNoId for a handle that is no tileset handle or for a
// read-only source.
uint32_t GetTilesetId(CNkObject* tileset);
uint32_t GetTilesetGeoClassId(CNkObject* tileset);
// The tileset document of the root tile (glTF 1.0, compiled models, not embedded), or for a
// read-only source its root document or its error as error JSON; *outLen = length + 1. NULL
// with *outLen = 0 for a handle that is no tileset handle.
char* GetTilesetDataByHandle(CNkObject* tileset, uint32_t* outLen, NkErrorHandle* outError);

}  // namespace nktiles
