// Screenshot bytes of a depot: picture files only, below the depot folder, read whole.
#include <strings.h>

#include <array>

#include "names/SafeNames.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkStringUtils.h"
#include "nkframe/DepotResolution.h"
#include "nkos/NkOsFile.h"
#include "nkworkspace/ProjectLists.h"
#include "projects/ProjectFiles.h"

namespace nkworkspace {
namespace {

constexpr uint64_t kMaxPictureBytes = 64ull << 20;

// The depot folder also holds configurations with connection strings and the project store:
// only pictures go out through this route.
bool IsPictureName(const std::u16string& file) {
  static constexpr std::array<const char*, 7> kExtensions = {".png", ".jpg",  ".jpeg", ".gif",
                                                             ".bmp", ".webp", ".ico"};
  const std::string name = NkStringUtils::ToUtf8(file);
  for (const char* ext : kExtensions) {
    const size_t n = std::char_traits<char>::length(ext);
    if (name.size() > n && strcasecmp(name.c_str() + name.size() - n, ext) == 0) return true;
  }
  return false;
}

char* NoPicture(int* len) {
  *len = 0;
  return nullptr;
}

}  // namespace

char* PrjImageA(const char* depot, const char* file, int* len) {
  if (depot == nullptr || file == nullptr || len == nullptr)
    return ErrorAnswer(NullArgumentFailure());
  const std::u16string depotName = NkStringUtils::FromAnsi(depot);
  const NkWChar* folder = nkframe::ResolveDepotPath(depotName.c_str());
  if (folder == nullptr) return ErrorAnswer(UnknownDepotFailure(depot));
  const std::u16string name = NkStringUtils::FromAnsi(file);
  if (!IsSafeRelativeName(name) || !IsPictureName(name)) return NoPicture(len);
  const std::string root = nkos::ToOsPath(folder);
  const std::string path = nkos::ToOsPath(std::u16string(folder) + name);
  // A link inside the depot may point anywhere.
  if (!nkos::IsWithin(root, path)) return NoPicture(len);
  nkos::Buffer bytes;
  if (!nkos::ReadWholeFile(path, bytes, kMaxPictureBytes)) return NoPicture(len);
  *len = static_cast<int>(bytes.size);
  return bytes.size != 0 ? reinterpret_cast<char*>(bytes.Release())
                         : static_cast<char*>(NkAnswerAlloc(1));
}

}  // namespace nkworkspace
