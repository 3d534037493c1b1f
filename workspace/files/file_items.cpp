// Ids, extensions, listings and deletions of the file collections.
#include <algorithm>
#include <cstring>

#include "files/PrjFiles.h"
#include "media/MediaRequests.h"
#include "nkframe/ErrorCodes.h"
#include "nkos/NkOs.h"
#include "store/StoreIds.h"

namespace nkworkspace {
namespace {

// Scans a collection folder to learn which ids and names are stored, and deletes files by id or by
// path. Ids are not recorded anywhere else here: they are read back from the file names, so
// listing, picking and deleting all go through ParseFileId. No function here takes a lock; the
// callers that store, list and remove hold the File lock around them. Errors 2 and 3 from a delete
// mean the file is already gone and count as success.
constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kPathNotFound = 3;

bool IsExtensionUnit(char c) {
  // strchr also finds the terminating zero, so a '\0' would pass; IsValidFileExtension stays
  // within strlen and never hands one in.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("_-{}[]", c) != nullptr;
}

// A folder that cannot be scanned gives an empty list, not an error. Plain directories are
// dropped, but links are kept even when they point to a directory.
std::vector<nkos::DirEntry> FilesOf(const std::u16string& folder, std::u16string_view pattern) {
  std::vector<nkos::DirEntry> entries;
  if (!nkos::ScanDir(nkos::ToOsPath(folder), pattern, entries)) entries.clear();
  std::erase_if(entries, [](const nkos::DirEntry& e) { return e.isDir && !e.isLink; });
  return entries;
}

}  // namespace

Failure FileNameFailure() {
  return Failure{nkframe::kErrBadName,
                 u"无效的fileName，必须小于64字符，且只能由字母、数字、"
                 u"下划线、-、.、{}、[]组成!"};
}

Failure FileKeyNameFailure() {
  return Failure{nkframe::kErrBadName,
                 u"无效的fileName，必须小于64字符，且只能由字母、数字、下划线组成!"};
}

// "12.txt" gives the stem "12", while "12.a.b" gives "12.a", which is no id. A leading dot does
// not split the name.
int ParseFileId(std::u16string_view fileName) {
  const size_t dot = fileName.rfind(u'.');
  const std::u16string_view stem =
      (dot == std::u16string_view::npos || dot == 0) ? fileName : fileName.substr(0, dot);
  return ParseStoredId(stem);
}

bool IsValidFileExtension(const char* ext) {
  const size_t bytes = std::strlen(ext);
  // A lone "." is too short. The dot is not an accepted unit, so ".tar.gz" fails at its second
  // one.
  if (bytes < 2 || bytes > kMaxExtensionBytes || ext[0] != '.') return false;
  return std::all_of(ext + 1, ext + bytes, IsExtensionUnit);
}

std::vector<int> ListFileIds(const std::u16string& folder) {
  std::vector<int> ids;
  for (const nkos::DirEntry& e : FilesOf(folder, u"*.*"))
    if (const int id = ParseFileId(e.name); id > 0) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  // unique only joins neighbours, hence the sort before it: "7.txt" and "7.jpg" give 7, 7 and then
  // one 7.
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

std::vector<std::u16string> ListFileNames(const std::u16string& folder) {
  std::vector<std::u16string> names;
  for (nkos::DirEntry& e : FilesOf(folder, u"*.*")) {
    // The first spelling met is the one kept.
    if (std::none_of(names.begin(), names.end(),
                     [&](const std::u16string& n) { return EqualNoCase(n, e.name); }))
      names.push_back(std::move(e.name));
  }
  return names;
}

void DeleteIdFiles(const std::u16string& folder, int id, std::vector<std::u16string>& failed,
                   std::u16string_view keep) {
  for (const nkos::DirEntry& e : FilesOf(folder, IdText(id) + u".*")) {
    // The pattern only preselects: "5.*" also finds "5.a.b", whose stem is not 5. Parsing the name
    // again spares such files, and keep spares the one just written.
    if (ParseFileId(e.name) != id || e.name == keep) continue;
    if (!nkos::DeleteFile(nkos::ToOsPath(folder + e.name))) {
      const uint32_t error = nkos::GetLastError();
      if (error != kFileNotFound && error != kPathNotFound) failed.push_back(e.name);
    }
  }
}

MaybeFailure DeleteNamedFile(const std::u16string& path) {
  if (nkos::DeleteFile(nkos::ToOsPath(path))) return std::nullopt;
  const uint32_t error = nkos::GetLastError();
  if (error == kFileNotFound || error == kPathNotFound) return std::nullopt;
  return Failure{nkframe::kErrNoAccess,
                 CNkString::Formatted(u"删除文件 %s 失败，错误码: 0x%X", path.c_str(), error)};
}

}  // namespace nkworkspace
