// Export shims of the tile exports: tileset documents by id, tile bodies, block glb bodies and
// texture images.
#include "ExportShim.h"
#include "nktiles/TileExports.h"
#include "norka/nk_tiles.h"

using namespace nkapi;

namespace {
// Serves tileset documents, tile bodies, block bodies and texture images through nktiles. Calls
// funnel downwards: a short form fills in fixed options and calls the Ex form of the same width,
// and a wide Ex form converts its text and calls the narrow one. The narrow functions that call
// nktiles hold the Required(outLen) test, so the other paths inherit it. Setting outLen itself is
// left to nktiles.
constexpr int32_t kShortVersion = 512;  // the short tileset forms: glTF 2.0, Draco, embedded
}  // namespace

extern "C" {

NORKA_API char* nkGetTilesetDataByIdExA(const char* dataSource, uint32_t setId, uint32_t classId,
                                        uint32_t tileId, int32_t version, bool embed, bool compiled,
                                        bool draco, uint32_t* outLen, NkErrorHandle* outError) {
  // The condition is Required(outLen) alone, without Zeroed, so the length is written by
  // GetTilesetDataByIdEx and not by this shim.
  return Shim("nkGetTilesetDataByIdExA", kNoBody, Required(outLen), [&] {
    return nktiles::GetTilesetDataByIdEx(dataSource, setId, classId, tileId, version, embed,
                                         compiled, draco, outLen, outError);
  });
}

NORKA_API char* nkGetTilesetDataByIdA(const char* dataSource, uint32_t setId, uint32_t classId,
                                      uint32_t tileId, uint32_t* outLen, NkErrorHandle* outError) {
  // The three true values are embed, compiled and draco, in that order. There is no Shim call here
  // because the Ex form makes one, under its own name.
  return nkGetTilesetDataByIdExA(dataSource, setId, classId, tileId, kShortVersion, true, true,
                                 true, outLen, outError);
}

NORKA_API char* nkGetTilesetDataByIdExW(const NkWChar* dataSource, uint32_t setId, uint32_t classId,
                                        uint32_t tileId, int32_t version, bool embed, bool compiled,
                                        bool draco, uint32_t* outLen, NkErrorHandle* outError) {
  return Shim("nkGetTilesetDataByIdExW", kNoBody, [&] {
    // The conversion runs before nkGetTilesetDataByIdExA tests outLen, because arguments are
    // evaluated before the called function starts.
    return nkGetTilesetDataByIdExA(AnsiArg(dataSource), setId, classId, tileId, version, embed,
                                   compiled, draco, outLen, outError);
  });
}

NORKA_API char* nkGetTilesetDataByIdW(const NkWChar* dataSource, uint32_t setId, uint32_t classId,
                                      uint32_t tileId, uint32_t* outLen, NkErrorHandle* outError) {
  // Goes to the wide Ex form with dataSource still wide, so the conversion is done once. The fixed
  // options must stay equal to those of nkGetTilesetDataByIdA, or the two widths would return
  // different documents.
  return nkGetTilesetDataByIdExW(dataSource, setId, classId, tileId, kShortVersion, true, true,
                                 true, outLen, outError);
}

NORKA_API char* nkGetTileDataExA(const char* dataSource, uint32_t setId, uint32_t classId,
                                 uint32_t tileId, int32_t level, int32_t version, bool draco,
                                 bool embed, bool compiled, const char* textureFolder,
                                 uint32_t* outLen, uint32_t* outIsSimply, NkErrorHandle* outError) {
  return Shim("nkGetTileDataExA", kNoBody, Required(outLen), [&] {
    // The flags come as draco, embed, compiled here, but as embed, compiled, draco in the tileset
    // document calls. All are bool, so the compiler will not notice a mix-up when a call is copied
    // from one group to the other.
    return nktiles::GetTileDataEx(dataSource, setId, classId, tileId, level, version, draco, embed,
                                  compiled, textureFolder, outLen, outIsSimply, outError);
  });
}

NORKA_API char* nkGetTileDataA(const char* dataSource, uint32_t setId, uint32_t classId,
                               uint32_t tileId, int32_t level, int32_t version, bool draco,
                               bool embed, const char* textureFolder, uint32_t* outLen,
                               uint32_t* outIsSimply, NkErrorHandle* outError) {
  // Only compiled is fixed, to true; version, draco and embed come from the caller, so
  // kShortVersion plays no part in the tile forms.
  return nkGetTileDataExA(dataSource, setId, classId, tileId, level, version, draco, embed, true,
                          textureFolder, outLen, outIsSimply, outError);
}

NORKA_API char* nkGetTileDataExW(const NkWChar* dataSource, uint32_t setId, uint32_t classId,
                                 uint32_t tileId, int32_t level, int32_t version, bool draco,
                                 bool embed, bool compiled, const NkWChar* textureFolder,
                                 uint32_t* outLen, uint32_t* outIsSimply, NkErrorHandle* outError) {
  return Shim("nkGetTileDataExW", kNoBody, [&] {
    // Both dataSource and textureFolder are wide and are converted here; outIsSimply and outError
    // pass through without a condition.
    return nkGetTileDataExA(AnsiArg(dataSource), setId, classId, tileId, level, version, draco,
                            embed, compiled, AnsiArg(textureFolder), outLen, outIsSimply, outError);
  });
}

NORKA_API char* nkGetTileDataW(const NkWChar* dataSource, uint32_t setId, uint32_t classId,
                               uint32_t tileId, int32_t level, int32_t version, bool draco,
                               bool embed, const NkWChar* textureFolder, uint32_t* outLen,
                               uint32_t* outIsSimply, NkErrorHandle* outError) {
  // The single true is compiled, as in nkGetTileDataA; the two must be changed together.
  return nkGetTileDataExW(dataSource, setId, classId, tileId, level, version, draco, embed, true,
                          textureFolder, outLen, outIsSimply, outError);
}

NORKA_API char* nkGetInstancedGltfA(const char* dataSource, uint32_t setId, const char* blockName,
                                    int32_t version, bool draco, bool embed,
                                    const char* textureFolder, uint32_t* outLen,
                                    NkErrorHandle* outError) {
  return Shim("nkGetInstancedGltfA", kNoBody, Required(outLen), [&] {
    // A block is found by its name within a set, so this call takes no class id, tile id or level,
    // and it has no compiled flag to pass.
    return nktiles::GetInstancedGltf(dataSource, setId, blockName, version, draco, embed,
                                     textureFolder, outLen, outError);
  });
}

NORKA_API char* nkGetInstancedGltfW(const NkWChar* dataSource, uint32_t setId,
                                    const NkWChar* blockName, int32_t version, bool draco,
                                    bool embed, const NkWChar* textureFolder, uint32_t* outLen,
                                    NkErrorHandle* outError) {
  return Shim("nkGetInstancedGltfW", kNoBody, [&] {
    // Three texts are converted in this one call, and their temporaries live until
    // nkGetInstancedGltfA returns.
    return nkGetInstancedGltfA(AnsiArg(dataSource), setId, AnsiArg(blockName), version, draco,
                               embed, AnsiArg(textureFolder), outLen, outError);
  });
}

NORKA_API char* nkGetTextureImageA(const char* dataSource, const char* imageFile, uint32_t* outLen,
                                   NkErrorHandle* outError) {
  return Shim("nkGetTextureImageA", kNoBody, Required(outLen),
              [&] { return nktiles::GetTextureImage(dataSource, imageFile, outLen, outError); });
}

NORKA_API char* nkGetTextureImageW(const NkWChar* dataSource, const NkWChar* imageFile,
                                   uint32_t* outLen, NkErrorHandle* outError) {
  return Shim("nkGetTextureImageW", kNoBody, [&] {
    // imageFile goes through AnsiArg like the data source, so a file name with characters outside
    // the ANSI code page may not survive the conversion.
    return nkGetTextureImageA(AnsiArg(dataSource), AnsiArg(imageFile), outLen, outError);
  });
}

}  // extern "C"
