// What a tile URL of a writable data source names, read from its path alone: the grammar that
// the tileset documents write their URIs in, and that the web client sends back.
//
//   [.../]S_T.json              sub-tileset of tile T of set S
//   [.../]S_C_T.json            document of tile T (class C, 0 = none); T 0 or -1 asks the root
//   [.../]S_C_T[_x]_ver<v><l>.b3dm|.i3dm   a tile body; the fourth id is not read
//   .../blk/S_name[_l].glb      block glb (l: j k n r glTF 2.0, k r Draco, m nothing)
//   .../blk/nkinbuilt_file.glb  a built-in glb file of the data source's project folder
//   .../images/file.ext         a texture image
// "_ver" followed by a letter of j k m n r selects the variant of a document or body (glTF 2.0,
// Draco, raw models); "/embed/" anywhere asks for the embedded form.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace nktiles {

// The data-type code the URL export answers beside the bytes.
enum UrlDataType : int {
  kUrlRootTileset = 0,
  kUrlTileset = 1,
  kUrlB3dm = 2,
  kUrlI3dm = 3,
  kUrlGlb = 4,
  kUrlTexture = 5,
  kUrlReadOnlyData = 6,
};

enum class TileUrlKind { kError, kTexture, kTileset, kTileBody, kBlock, kInbuiltGlb };

struct TileUrlRoute {
  TileUrlKind kind = TileUrlKind::kError;
  int type = -1;  // UrlDataType of the answer
  uint32_t setId = 0;
  uint32_t classId = 0;
  uint32_t tileId = 0;
  uint32_t version = 256;  // 512 for glTF 2.0
  bool draco = false;
  bool embed = false;
  bool compiled = true;
  std::u16string name;  // texture image file, block name, or built-in glb file name
  int errorCode = 0;    // kError: the code and text of the error handle
  std::u16string errorText;
};

// The ids of a file name "a_b_c...": up to three decimal parts before the '_' that follows each
// (a part that is no number reads as 0, and numbers wrap to 32 bits, so "-1" is 0xFFFFFFFF).
// Answers their count, 0 when the name is empty or starts with '_', and -1 for an empty part
// between two '_' (which the router answers with error 6 "URL Error!!!").
int ParseUrlIds(std::u16string_view name, uint32_t ids[3]);

// Reads a path of a writable data source (the URL before any '?'). Plain text work: nothing is
// allocated that the caller must free, and no library is called.
TileUrlRoute RouteTileUrl(std::u16string_view path);

}  // namespace nktiles
