// What the tile exports do: hand out the tileset document of a root or of one tile, the body of
// one tile (b3dm, or i3dm for an instanced tile), the glb body of one block and texture images.
// Each opens the request's set of tilesets on the calling thread's pooled connection, asks the
// disk tile cache first, builds what is missing, stores it, and reports bytes and milliseconds to
// the calling thread's throughput record.
//
// Every answer is a buffer freed with nkFreeMem; *outLen (required) is set to 0 first and then to
// the byte count (for a document: its length plus the NUL). On failure the answer is NULL and an
// error handle goes to *outError (which may be NULL). Texts are ANSI.
#pragma once
#include <cstdint>

#include "nkfcu/NkTypes.h"

namespace nktiles {

// version 512 asks glTF 2.0 bodies and URIs, anything else glTF 1.0; draco only counts with 512.
// Class and tile 0xFFFFFFFF ask the first root of the set, a class with tile 0xFFFFFFFF the first
// root of that class; any other tile id asks that tile, whatever the class. Root documents are
// never cached.
char* GetTilesetDataByIdEx(const char* dataSource, uint32_t setId, uint32_t classId,
                           uint32_t tileId, int version, bool embed, bool compiled, bool draco,
                           uint32_t* outLen, NkErrorHandle* outError);

// The body of tile tileId of the set. level is handed to the body builder (kFeatureTableLevel and
// more carry the feature table; other levels are built every time and never cached). A
// textureFolder also writes the textures there, and then the cache is neither asked nor filled.
// *outIsSimply (may be NULL) receives 1 for a simplified tile.
char* GetTileDataEx(const char* dataSource, uint32_t setId, uint32_t classId, uint32_t tileId,
                    int level, int version, bool draco, bool embed, bool compiled,
                    const char* textureFolder, uint32_t* outLen, uint32_t* outIsSimply,
                    NkErrorHandle* outError);

// The glb body of the block of that name (at most 32 bytes) of the set.
char* GetInstancedGltf(const char* dataSource, uint32_t setId, const char* blockName, int version,
                       bool draco, bool embed, const char* textureFolder, uint32_t* outLen,
                       NkErrorHandle* outError);

// The image of a texture: imageFile (at most 63 bytes) is the texture's name followed by an
// extension; ".ktx2" (any case) asks its KTX2 form, any other its stored image.
char* GetTextureImage(const char* dataSource, const char* imageFile, uint32_t* outLen,
                      NkErrorHandle* outError);

}  // namespace nktiles
