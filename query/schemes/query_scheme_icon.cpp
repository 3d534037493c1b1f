// The icons that query schemes name: pictures of the depot folder's "query/", read whole. The
// same folder holds "POIConfig.json" with its connection strings, so only a bare file name with
// a picture extension is served, and only a regular file inside the depot.
#include <strings.h>

#include <array>
#include <string>

#include "depotfiles/QueryFolder.h"
#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/ErrorCodes.h"
#include "nkos/NkOsFile.h"
#include "nkquery/Places.h"

namespace nkquery {
namespace {

constexpr uint64_t kMaxIconBytes = 16ull << 20;

bool IsPictureName(const std::u16string& name) {
  static constexpr std::array<const char*, 8> kExtensions = {".png", ".jpg",  ".jpeg", ".gif",
                                                             ".bmp", ".webp", ".svg",  ".ico"};
  const std::string utf8 = NkStringUtils::ToUtf8(name);
  for (const char* ext : kExtensions) {
    const size_t n = std::char_traits<char>::length(ext);
    if (utf8.size() > n && strcasecmp(utf8.c_str() + utf8.size() - n, ext) == 0) return true;
  }
  return false;
}

bool IsIconName(const std::u16string& name) {
  return !name.empty() && name.find_first_of(u"/\\") == std::u16string::npos &&
         IsSafeRelativePath(name) && name != u"." && IsPictureName(name);
}

char* NoIcon(int* len) {
  *len = 0;
  return nullptr;
}

}  // namespace

char* QuerySchemeIcon(const char* depot, const char* folder, const char* icon, int* len) {
  if (depot == nullptr || folder == nullptr || icon == nullptr || len == nullptr)
    return NkErrorUtils::CreateErrorUTF8Json(nkframe::kErrNullArgument, u"参数为NULL");
  const NkWChar* depotPath = ResolveAnsiDepot(depot);
  if (depotPath == nullptr)
    return NkErrorUtils::CreateErrorUTF8Json(nkframe::kErrBadContent, u"指定仓库路径为空");
  const auto queryFolder = QueryFolderOf(depotPath, NkStringUtils::FromAnsi(folder));
  const std::u16string name = NkStringUtils::FromAnsi(icon);
  if (!queryFolder || !IsIconName(name)) return NoIcon(len);
  const std::string root = nkos::ToOsPath(depotPath);
  const std::string path = nkos::ToOsPath(*queryFolder + name);
  // A link inside the depot may point anywhere.
  if (!nkos::IsWithin(root, path) || !nkos::IsRegularFile(path)) return NoIcon(len);
  nkos::Buffer bytes;
  if (!nkos::ReadWholeFile(path, bytes, kMaxIconBytes)) return NoIcon(len);
  *len = static_cast<int>(bytes.size);
  return bytes.size != 0 ? reinterpret_cast<char*>(bytes.Release())
                         : static_cast<char*>(NkAnswerAlloc(1));
}

}  // namespace nkquery
