// The process's one tile cache, made on first use from the registry's cache folder.
#include "cache/CNkTileBuffer.h"
#include "nkcore/datasources.h"
#include "nkfcu/NkString.h"

namespace nktiles {

CNkTileBuffer* CNkTileBuffer::GetInstance() {
  // A later change of the registry's cache path counts from the next process on.
  static CNkTileBuffer* const instance = [] {
    const NkWChar* path = CNkDataSources::GetInstance()->GetCachePath();
    const std::string ansi = path != nullptr ? CNkString(path).ToAnsi() : std::string();
    return new CNkTileBuffer(ansi.c_str());
  }();
  return instance;
}

}  // namespace nktiles
