// Texture images by file name: the cache's image store first, else the texture table's stored
// image or its KTX2 form.
#include <strings.h>

#include <cstring>
#include <string>

#include "cache/CNkTileBuffer.h"
#include "exports/RequestSet.h"
#include "nkcore/dbdatasource.h"
#include "nkcore/material.h"
#include "nkframe/ExportFrame.h"
#include "nkframe/ReadBlobData.h"
#include "nktiles/TileExports.h"
#include "statistics/CStatisticsTable.h"

namespace nktiles {
namespace {

// Serves a texture's image bytes by file name. The image cache is asked first, under the full file
// name; on a miss the texture is looked up by the name without its extension, and the extension
// decides which stored form is read. The bytes read are then written to the cache under the name
// that was asked for.
constexpr size_t kMaxImageFileBytes = 63;

bool IsKtx2(const char* imageFile) {
  const char* dot = std::strrchr(imageFile, '.');
  // Compares the last extension without regard to case: "wall.KTX2" matches, while a bare ".ktx2"
  // does not, since it has no name before the dot.
  return dot != nullptr && dot != imageFile && strcasecmp(dot, ".ktx2") == 0;
}

}  // namespace

char* GetTextureImage(const char* dataSource, const char* imageFile, uint32_t* outLen,
                      NkErrorHandle* outError) {
  *outLen = 0;
  const uint32_t start = TickNow();
  if (imageFile == nullptr || std::strlen(imageFile) > kMaxImageFileBytes) {
    nkframe::StoreNewError(outError, 6, u"url 参数无效");
    return nullptr;
  }
  // Read once, so the lookup and the later store follow the same decision.
  const bool cached = TileCacheInUse();
  if (cached) {
    unsigned char* bytes = nullptr;
    uint32_t length = 0;
    // A hit returns before a pooled connection is taken, so cached images need no database access.
    if (CNkTileBuffer::GetInstance()->ReadImage(dataSource, imageFile, &bytes, &length)) {
      *outLen = length;
      StatisticsGetData(*outLen, ElapsedSince(start), true);
      return reinterpret_cast<char*>(bytes);
    }
  }
  CNkRef<CNkThreadDBDataSource> connection(
      CConnectionPool::CreateInstance(true)->GetConnection(dataSource, outError));
  if (!connection) return nullptr;
  CNkRef<CNkDBDataSource> ds(connection->DS());
  if (ds->IsReadOnlyDataSource()) {
    nkframe::StoreNewError(outError, 12, u"ReadOnly DataSource Unsupport fun GetTextureImage!!!");
    return nullptr;
  }
  CNkRef<CNkDataset> dataset(ds->OpenDataset());
  if (!dataset) {
    nkframe::StoreObjectError(outError, ds.get());
    return nullptr;
  }
  CNkRef<CNkTextureTable> textures(dataset->GetTextureTable());
  if (!textures) {
    nkframe::StoreObjectError(outError, dataset.get());
    return nullptr;
  }
  // The texture name ends at the first dot, unlike the extension test, which looks at the last:
  // "wall.v2.ktx2" looks up "wall" and asks for the KTX2 form. A name without a dot is used whole.
  const char* dot = std::strchr(imageFile, '.');
  const std::string name(
      imageFile, dot != nullptr ? static_cast<size_t>(dot - imageFile) : std::strlen(imageFile));
  CNkRef<CNkTexture> texture(textures->GetTexture(nkframe::WideFromAnsi(name.c_str()), true));
  if (!texture) {
    nkframe::StoreObjectError(outError, textures.get());
    return nullptr;
  }
  // A texture without a KTX2 form answers NULL and no error: the client falls back to the image.
  CNkBlob* blob = IsKtx2(imageFile) ? texture->GetKtxImage() : texture->GetImage();
  uint8_t* image = nkframe::ReadBlobData(blob, outLen, outError);
  // A null image is neither cached nor counted in the statistics.
  if (image == nullptr) return nullptr;
  if (cached) CNkTileBuffer::GetInstance()->WriteImage(dataSource, imageFile, image, *outLen);
  StatisticsGetData(*outLen, ElapsedSince(start), false);
  return reinterpret_cast<char*>(image);
}

}  // namespace nktiles
