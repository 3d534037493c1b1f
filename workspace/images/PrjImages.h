// The picture files of one base path (folder + name or id): base + ".png" or ".jpg" and the
// thumbnails base + ".Thum64.jpg", ".Thum128.jpg", ".Thum256.jpg".
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "answers/Answers.h"
#include "nkos/NkOsFile.h"

namespace nkworkspace {

inline constexpr char16_t kNamedImages[] = u"NamedImages";
inline constexpr char16_t kIdImages[] = u"IdImages";

Failure ImageNameFailure();  // 4 "无效的imageName，..."

// The id a file name of "IdImages" stands for ("%d" + ".jpg" or ".png", any case), or -1.
int ParseImageId(std::u16string_view fileName);
// The picture name a file name of "NamedImages" stands for; empty for thumbnails and others.
std::u16string GetImageBaseName(std::u16string_view fileName);
// Ascending ids, and names once each (ignoring case) in scan order, of a collection folder.
std::vector<int> ListImageIds(const std::u16string& folder);
std::vector<std::u16string> ListImageNames(const std::u16string& folder);

// Writes the picture, then removes what belonged to the older one (its thumbnails, the picture
// of the other extension). The caller holds the lock and queues the thumbnails afterwards.
MaybeFailure SaveImageAndThumbnails(const std::u16string& base, bool png, const void* data,
                                    uint64_t length);
// The picture or the thumbnail of a size code, falling back to the full picture; mime gets
// "image/jpeg" or "image/png".
MaybeFailure ReadPrjImage(const std::u16string& base, uint32_t size, nkos::Buffer& out, char* mime);
// Deletes the five files of a base: error 403 when a picture is still there afterwards.
MaybeFailure DeleteImageFiles(const std::u16string& base);
// Starts the thumbnail program for a picture just written, at most one per core at once; later
// pictures wait their turn, none is dropped.
void QueueThumbnails(const std::u16string& picturePath);

}  // namespace nkworkspace
