// The files of one picture: writing, reading with the thumbnail fall-back, deleting, and what
// the collection folders list.
#include <algorithm>
#include <cstring>

#include "images/PrjImages.h"
#include "media/MediaRequests.h"
#include "nkframe/ErrorCodes.h"
#include "nkos/NkOs.h"
#include "store/StoreFiles.h"
#include "store/StoreIds.h"

namespace nkworkspace {
namespace {

constexpr const char16_t* kThumbnails[] = {u".Thum64.jpg", u".Thum128.jpg", u".Thum256.jpg"};

// Splits at the last "." into stem and extension when the extension is a picture one.
bool SplitPictureName(std::u16string_view name, std::u16string_view& stem) {
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string_view::npos) return false;
  const std::u16string_view ext = name.substr(dot + 1);
  if (!EqualNoCase(ext, u"jpg") && !EqualNoCase(ext, u"png")) return false;
  stem = name.substr(0, dot);
  return true;
}

void DeleteThumbnails(const std::u16string& base) {
  for (const char16_t* t : kThumbnails) (void)nkos::DeleteFile(nkos::ToOsPath(base + t));
}

std::vector<nkos::DirEntry> FilesOf(const std::u16string& folder) {
  std::vector<nkos::DirEntry> entries;
  if (!nkos::ScanDir(nkos::ToOsPath(folder), u"*.*", entries)) entries.clear();
  std::erase_if(entries, [](const nkos::DirEntry& e) { return e.isDir; });
  return entries;
}

}  // namespace

Failure ImageNameFailure() {
  return Failure{nkframe::kErrBadName,
                 u"无效的imageName，必须小于64字符，且只能由字母、数字、下划线组成!"};
}

int ParseImageId(std::u16string_view fileName) {
  std::u16string_view stem;
  if (!SplitPictureName(fileName, stem)) return -1;
  return ParseStoredId(stem);
}

std::u16string GetImageBaseName(std::u16string_view fileName) {
  std::u16string_view stem;
  if (!SplitPictureName(fileName, stem)) return {};
  for (std::u16string_view t : {u".Thum64", u".Thum128", u".Thum256"})
    if (EndsWithNoCase(stem, t)) return {};
  return std::u16string(stem);
}

std::vector<int> ListImageIds(const std::u16string& folder) {
  std::vector<int> ids;
  for (const nkos::DirEntry& e : FilesOf(folder))
    if (const int id = ParseImageId(e.name); id > 0) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

std::vector<std::u16string> ListImageNames(const std::u16string& folder) {
  std::vector<std::u16string> names;
  for (const nkos::DirEntry& e : FilesOf(folder)) {
    std::u16string name = GetImageBaseName(e.name);
    if (name.empty()) continue;
    if (std::none_of(names.begin(), names.end(),
                     [&](const std::u16string& n) { return EqualNoCase(n, name); }))
      names.push_back(std::move(name));
  }
  return names;
}

MaybeFailure SaveImageAndThumbnails(const std::u16string& base, bool png, const void* data,
                                    uint64_t length) {
  if (MaybeFailure bad = CheckStoreData(data, length)) return bad;
  DeleteThumbnails(base);
  // The new picture replaces the old one in one step, so a writer killed at any moment leaves
  // one whole picture; what belonged to the old one goes afterwards. The thumbnails go once more:
  // a thumbnail program of the old picture may have finished in between.
  if (MaybeFailure bad = WriteBufferToFile(base + (png ? u".png" : u".jpg"), data, length))
    return bad;
  (void)nkos::DeleteFile(nkos::ToOsPath(base + (png ? u".jpg" : u".png")));
  DeleteThumbnails(base);
  return std::nullopt;
}

MaybeFailure ReadPrjImage(const std::u16string& base, uint32_t size, nkos::Buffer& out,
                          char* mime) {
  std::strcpy(mime, "image/jpeg");
  if (size >= 1 && size <= 3) {
    if (!ReadFileToBuffer(base + kThumbnails[size - 1], out)) return std::nullopt;
  }
  if (!ReadFileToBuffer(base + u".jpg", out)) return std::nullopt;
  std::strcpy(mime, "image/png");
  return ReadFileToBuffer(base + u".png", out);
}

MaybeFailure DeleteImageFiles(const std::u16string& base) {
  const std::string png = nkos::ToOsPath(base + u".png");
  const std::string jpg = nkos::ToOsPath(base + u".jpg");
  (void)nkos::DeleteFile(png);
  (void)nkos::DeleteFile(jpg);
  DeleteThumbnails(base);
  nkos::FileStat st;
  if (nkos::Stat(png, st) || nkos::Stat(jpg, st))
    return Failure{nkframe::kErrNoAccess, u"删除失败，可能是正在被使用!"};
  return std::nullopt;
}

}  // namespace nkworkspace
