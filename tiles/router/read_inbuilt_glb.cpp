// Built-in glb files: models that ship with a project instead of living in its database, kept
// in the "includeGLB" folder of the project folder. The file is opened below the depot's folder
// without following a link, so a link planted in the project reads nothing outside the depot.
#include <string>
#include <vector>

#include "nkcore/datasources.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkString.h"
#include "nkframe/ErrorOut.h"
#include "nkos/NkOs.h"
#include "nkos/NkOsBelow.h"
#include "nkos/NkOsFile.h"
#include "router/UrlRouter.h"

namespace nktiles {
namespace {

constexpr uint64_t kMaxInbuiltGlbBytes = 1ull << 30;

std::vector<std::u16string> SplitDataSourceName(const char* dataSource) {
  std::vector<std::u16string> parts;
  std::u16string part;
  const CNkString name = CNkString::FromAnsi(dataSource);
  for (NkWChar c : name.str()) {
    if (c == u'/' || c == u'\\') {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

}  // namespace

char* ReadInbuiltGlbFile(const char* dataSource, std::u16string_view fileName, uint32_t* outLen,
                         NkErrorHandle* outError) {
  const std::vector<std::u16string> parts =
      dataSource != nullptr ? SplitDataSourceName(dataSource) : std::vector<std::u16string>();
  bool plainFolders = parts.size() >= 2;
  for (size_t i = 1; plainFolders && i + 1 < parts.size(); ++i)
    plainFolders = nkos::IsPlainName(parts[i]);
  if (!plainFolders) {
    nkframe::StoreNewError(outError, 6, u"Can't get the proj for the NKINBUILT glb!!!");
    return nullptr;
  }
  const NkWChar* depot = CNkDataSources::GetInstance()->GetDepotPath(parts[0].c_str());
  if (depot == nullptr) {
    nkframe::StoreNewError(
        outError, 6, CNkString(u"Can't get the depot ") + parts[0] + u" for the NKINBUILT glb!!!");
    return nullptr;
  }
  // The database's own name (the last part) is no folder.
  std::u16string below;
  for (size_t i = 1; i + 1 < parts.size(); ++i) below += parts[i] + u'/';
  below += u"includeGLB/";
  below += fileName;
  const std::u16string file = std::u16string(depot) + below;
  nkos::Buffer bytes;
  if (!nkos::ReadWholeFileBelow(nkos::ToOsPath(depot), nkos::ToOsPath(below), bytes,
                                kMaxInbuiltGlbBytes)) {
    CNkString text;
    text.Format(u"打开文件 %s 失败，错误码: %d", file.c_str(),
                static_cast<int>(nkos::GetLastError()));
    nkframe::StoreNewError(outError, 2, text);
    return nullptr;
  }
  *outLen = static_cast<uint32_t>(bytes.size);
  // An empty file still answers a buffer the host can free.
  return bytes.size != 0 ? reinterpret_cast<char*>(bytes.Release())
                         : static_cast<char*>(NkAnswerAlloc(1));
}

}  // namespace nktiles
