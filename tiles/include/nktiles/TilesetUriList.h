// The table of contents of a data source for the web client: one layer per root tileset, with a
// display name, the URL of its root document (base + the name the URL router reads), client
// settings and a camera target. Sets with several roots become a group of layers.
//   {"layers":[{"name","uri","config":{"draco":null[,"hole":true]},"camera_param":[lon,lat,h]},
//              {"name","camera_param","config":{"draco":null},"layers":[...]} ...]}
// A read-only data source gives one layer whose "uri" is base + "tileset.json".
#pragma once
#include <cstdint>

namespace nktiles {

// The list as a new UTF-8 text (freed with nkFreeMem), or the error JSON of the step that
// failed; *outLen = length + 1. A NULL base is empty.
char* GetTilesetURIList(const char* dataSource, const char* base, uint32_t* outLen);

}  // namespace nktiles
