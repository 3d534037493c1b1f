// Whole-file reads and writes of stored items.
#include <string>
#include <vector>

#include "nkframe/ErrorCodes.h"
#include "nkos/NkOs.h"
#include "store/StoreFiles.h"
#include "store/StoreFrame.h"

namespace nkworkspace {
namespace {

// Moves stored items between memory and disk and turns system errors into Failure values.
// CheckStoreData guards the write side before the disk is touched, and ReadFileToBuffer applies
// the same length limits to what it has read, so both directions agree on what counts as an item.
// DeletePrjFolderFiles empties a folder whose path comes from GetPrjSubFolder. Nothing here takes
// a lock, so a caller whose steps must hang together has to hold one.
constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kPathNotFound = 3;
constexpr uint32_t kAccessDenied = 5;

Failure OpenFailure(const std::u16string& path, uint32_t error) {
  const int code =
      (error == kFileNotFound || error == kPathNotFound) ? nkframe::kErrNotFound : nkframe::kErrIo;
  return Failure{code, CNkString::Formatted(u"Can't open %s, error: 0x%X", path.c_str(), error)};
}

Failure LengthFailure(const std::u16string& path, uint64_t length) {
  // The digits go in as text because a 64-bit length doesn't fit the int that %d takes.
  const std::u16string digits = CNkString::FromAnsi(std::to_string(length).c_str()).str();
  return Failure{nkframe::kErrBadContent, CNkString::Formatted(u"%s file length %s is invalid",
                                                               path.c_str(), digits.c_str())};
}

bool InStoredRange(uint64_t length) {
  return length >= kMinStoredBytes && length <= kMaxStoredBytes;
}

}  // namespace

MaybeFailure CheckStoreData(const void* data, uint64_t length) {
  // Null with length 0 passes here and is refused by the range test below, as kErrBadContent.
  if (data == nullptr && length != 0) return Failure{nkframe::kErrBadArgument, u"数据为NULL"};
  if (!InStoredRange(length)) {
    const std::u16string digits = CNkString::FromAnsi(std::to_string(length).c_str()).str();
    return Failure{nkframe::kErrBadContent,
                   CNkString(u"数据长度 ") + digits + u" 无效，应为11到52428800字节"};
  }
  return std::nullopt;
}

MaybeFailure WriteBufferToFile(const std::u16string& path, const void* data, uint64_t length) {
  if (MaybeFailure bad = CheckStoreData(data, length)) return bad;
  if (nkos::WriteFileAtomic(nkos::ToOsPath(path), data, static_cast<size_t>(length), true))
    return std::nullopt;
  return Failure{nkframe::kErrIo, CNkString::Formatted(u"保存 %s 失败，错误码: %d", path.c_str(),
                                                       static_cast<int>(nkos::GetLastError()))};
}

MaybeFailure ReadFileToBuffer(const std::u16string& path, nkos::Buffer& out) {
  const std::string osPath = nkos::ToOsPath(path);
  // The reader refuses what is no regular file (5) and what is longer than the limit, so a read
  // costs no look at the file beforehand.
  nkos::Buffer bytes;
  if (!nkos::ReadWholeFile(osPath, bytes, kMaxStoredBytes)) {
    const uint32_t error = nkos::GetLastError();
    // A folder or a FIFO opens on this system; only regular files hold stored items.
    if (error == kAccessDenied) return OpenFailure(path, error);
    // Asked for only after a failed read, to tell a wrong length from other errors: a file of
    // 52428801 bytes gets the length message. A negative result must be ruled out before the cast,
    // which would make it huge.
    const int64_t now = nkos::FileSize(osPath);
    if (now >= 0 && !InStoredRange(static_cast<uint64_t>(now)))
      return LengthFailure(path, static_cast<uint64_t>(now));
    return OpenFailure(path, error);
  }
  if (!InStoredRange(bytes.size)) return LengthFailure(path, bytes.size);
  // out is set only on success; Release hands the memory over, so bytes no longer frees it.
  out.size = bytes.size;
  out.data = bytes.Release();
  return std::nullopt;
}

MaybeFailure DeletePrjFolderFiles(const char* depot, const char* prjCode, const char* app,
                                  const char16_t* sub) {
  std::u16string folder;
  if (MaybeFailure bad = GetPrjSubFolder(depot, prjCode, app, sub, false, folder)) return bad;
  const std::string osFolder = nkos::ToOsPath(folder);
  std::vector<nkos::DirEntry> entries;
  // A folder that can't be listed, such as a missing one, counts as already empty.
  if (!nkos::ScanDir(osFolder, u"*.*", entries)) return std::nullopt;
  for (const nkos::DirEntry& entry : entries) {
    // A link to a folder is removed as an entry of its own; real folders stay, and a failed delete
    // doesn't stop the rest.
    if (!entry.isDir || entry.isLink) (void)nkos::DeleteFile(nkos::ToOsPath(folder + entry.name));
  }
  return std::nullopt;
}

}  // namespace nkworkspace
