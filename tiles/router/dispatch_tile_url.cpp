// Tile URLs of writable data sources, read by the grammar and handed to the tile exports.
#include "b3dm/FeatureTableLevel.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkString.h"
#include "nkframe/ErrorOut.h"
#include "nktiles/TileExports.h"
#include "router/TileUrlRoute.h"
#include "router/UrlRouter.h"

namespace nktiles {

// Answers a tile URL by letting RouteTileUrl read the path and then calling the one export that
// fits the route's kind. The route supplies the ids, version and variant flags, and the chosen
// export fills the length and the error. The type code is stored before the switch, so it is set
// even when the export then returns null.
char* DispatchTileUrl(const char* dataSource, std::u16string_view path, uint32_t* outLen, int* type,
                      NkErrorHandle* outError) {
  const TileUrlRoute route = RouteTileUrl(path);
  *type = route.type;
  switch (route.kind) {
    case TileUrlKind::kError:
      // No export runs for a path outside the grammar; the route itself carries the code and text
      // to report.
      nkframe::StoreNewError(outError, route.errorCode, route.errorText.c_str());
      return nullptr;
    case TileUrlKind::kTexture:
      return GetTextureImage(dataSource, CNkString(route.name).ToAnsi().c_str(), outLen, outError);
    case TileUrlKind::kTileset: {
      char* text = GetTilesetDataByIdEx(dataSource, route.setId, route.classId, route.tileId,
                                        static_cast<int>(route.version), route.embed,
                                        route.compiled, route.draco, outLen, outError);
      // The count drops only with an answer: a two-character text comes back as 3 and leaves as 2.
      if (text != nullptr) *outLen -= 1;  // the URL answers count a JSON text without its NUL
      return text;
    }
    case TileUrlKind::kTileBody:
      return GetTileDataEx(dataSource, route.setId, route.classId, route.tileId, kFeatureTableLevel,
                           static_cast<int>(route.version), route.draco, route.embed,
                           route.compiled, nullptr, outLen, nullptr, outError);
    case TileUrlKind::kBlock:
      return GetInstancedGltf(dataSource, route.setId, CNkString(route.name).ToAnsi().c_str(),
                              static_cast<int>(route.version), route.draco, route.embed, nullptr,
                              outLen, outError);
    case TileUrlKind::kInbuiltGlb:
      return ReadInbuiltGlbFile(dataSource, route.name, outLen, outError);
  }
  return nullptr;
}

}  // namespace nktiles
