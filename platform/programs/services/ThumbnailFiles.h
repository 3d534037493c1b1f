// The files of the thumbnail program: the picture read once with its identity, and thumbnails
// written beside it under temporary names, each renamed into place only while the picture is
// still the one that was read (a newer save or a removal makes them stale, and they are dropped).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace nkthumb {

inline constexpr uint64_t kMaxPictureBytes = 52428800;  // the largest picture the store keeps

struct Identity {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t mtimeNs = 0;
  bool operator==(const Identity&) const = default;
};

// The whole regular file and its identity; false with a reason.
bool ReadPicture(const std::string& path, std::vector<uint8_t>& bytes, Identity& identity,
                 std::string& error);
// path without the extension of its file name.
std::string BaseOf(const std::string& path);

enum class Placed { Done, Stale, Failed };
// Writes bytes to target through a temporary file in its folder.
Placed PlaceThumbnail(const std::string& picture, const Identity& identity,
                      const std::string& target, const std::vector<uint8_t>& bytes,
                      std::string& error);

}  // namespace nkthumb
