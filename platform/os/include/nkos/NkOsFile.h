// OS layer: paths, whole-file reads, atomic writes, folders and folder scans.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "nkfcu/NkTypes.h"

namespace nkos {
// The functions below that take a path as string_view expect this form, so a host path is
// converted first: "maps\tiles" becomes "maps/tiles". An empty result means the path has no
// counterpart here.
NKFCU_API std::string ToOsPath(std::u16string_view path);  // UTF-8, "\" -> "/"; "" for "X:..."
// In GBK the second byte of a character can equal a backslash, so separators cannot be told apart
// byte by byte in ANSI text.
NKFCU_API std::string AnsiToOsPath(const char* ansiPath);
NKFCU_API bool IsPlainName(std::u16string_view name);  // one path component
// Sole owner of its bytes: with copying deleted and no move declared, it can only be passed by
// reference and filled in place.
struct NKFCU_API Buffer {
  uint8_t* data = nullptr;
  size_t size = 0;
  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer();
  uint8_t* Release();
};
NKFCU_API bool ReadWholeFile(std::string_view path, Buffer& out, uint64_t maxBytes);
// Writes under a temporary name in the same folder and renames it over the target, so readers see
// the old or the new content, never half of it.
NKFCU_API bool WriteFileAtomic(std::string_view path, const void* data, size_t size, bool durable,
                               uint32_t mode = 0644);
NKFCU_API bool AppendToFile(std::string_view path, const void* data, size_t size);
NKFCU_API bool CreateFileExclusive(std::string_view path, const void* data, size_t size);
NKFCU_API bool DeleteFile(std::string_view path);
NKFCU_API bool DeleteTree(std::string_view path, uint32_t* failedFiles);
NKFCU_API bool RemoveDir(std::string_view path);
NKFCU_API bool FileExists(std::string_view path);
NKFCU_API bool IsDirectory(std::string_view path);
NKFCU_API bool IsRegularFile(std::string_view path);
// Signed so that -1 can mean failure while 0 remains a valid size.
NKFCU_API int64_t FileSize(std::string_view path);  // -1
struct FileStat {
  bool isDir = false, isRegular = false, isLink = false;
  // Device and inode identify a file only together, since inode numbers repeat across file
  // systems.
  uint64_t size = 0, device = 0, inode = 0;
  int64_t mtimeNs = 0;
};
NKFCU_API bool Stat(std::string_view path, FileStat& out);
NKFCU_API bool RealPath(std::string_view path, std::string& out);
NKFCU_API bool IsWithin(std::string_view root, std::string_view path);
NKFCU_API bool MakeDir(std::string_view path);
NKFCU_API bool MakeDirs(std::string_view path);
struct DirEntry {
  // UTF-16, unlike the folder given to ScanDir, so it needs converting before it is joined to that
  // path.
  std::u16string name;
  bool isDir = false;
  bool isLink = false;
  uint64_t size = 0;
  int64_t mtime = 0;
};
NKFCU_API bool ScanDir(std::string_view folder, std::u16string_view pattern,
                       std::vector<DirEntry>& out);
NKFCU_API bool WildcardMatch(std::u16string_view pattern, std::u16string_view name);
}  // namespace nkos
