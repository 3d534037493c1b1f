// NorkaServices: the thumbnail program of the project data store.
//   NorkaServices CreateThumbnail <picture path>
// writes <base>.Thum64.jpg, <base>.Thum128.jpg and <base>.Thum256.jpg beside the picture (base:
// the path without its extension): longest side 64, 128, 256 (never enlarged), aspect kept,
// area-averaged, JPEG quality 85 with 4:2:0 chroma. Exit 0 done (or dropped because the picture
// changed meanwhile), 1 usage, 2 unreadable or unsupported picture, 3 cannot write.
#include <turbojpeg.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "AreaResampler.h"
#include "PictureDecoder.h"
#include "ThumbnailFiles.h"

namespace {

constexpr std::array<uint32_t, 3> kSides = {64, 128, 256};
constexpr int kQuality = 85;

bool EncodeJpeg(const std::vector<uint8_t>& rgb, nkthumb::Size size, std::vector<uint8_t>& out) {
  tjhandle tj = tjInitCompress();
  if (tj == nullptr) return false;
  unsigned char* jpeg = nullptr;
  unsigned long jpegSize = 0;
  const bool ok =
      tjCompress2(tj, rgb.data(), static_cast<int>(size.width), 0, static_cast<int>(size.height),
                  TJPF_RGB, &jpeg, &jpegSize, TJSAMP_420, kQuality, 0) == 0;
  if (ok) out.assign(jpeg, jpeg + jpegSize);
  tjFree(jpeg);
  tjDestroy(tj);
  return ok;
}

int CreateThumbnails(const std::string& picture) {
  std::vector<uint8_t> bytes;
  nkthumb::Identity identity;
  std::string error;
  if (!nkthumb::ReadPicture(picture, bytes, identity, error)) {
    std::fprintf(stderr, "NorkaServices: %s: %s\n", picture.c_str(), error.c_str());
    return 2;
  }
  std::vector<std::unique_ptr<nkthumb::AreaResampler>> resamplers;
  const nkthumb::RowSink sink{[&](nkthumb::Size source) {
                                for (uint32_t side : kSides)
                                  resamplers.push_back(std::make_unique<nkthumb::AreaResampler>(
                                      source, nkthumb::FitWithin(source, side)));
                              },
                              [&](const uint8_t* row) {
                                for (auto& r : resamplers) r->AddRow(row);
                              }};
  if (!nkthumb::DecodePicture(bytes.data(), bytes.size(), kSides.back(), sink, error) ||
      resamplers.size() != kSides.size()) {
    std::fprintf(stderr, "NorkaServices: %s: %s\n", picture.c_str(), error.c_str());
    return 2;
  }
  bytes = {};
  const std::string base = nkthumb::BaseOf(picture);
  for (size_t i = 0; i < kSides.size(); ++i) {
    std::vector<uint8_t> jpeg;
    if (!EncodeJpeg(resamplers[i]->Pixels(), resamplers[i]->Target(), jpeg)) {
      std::fprintf(stderr, "NorkaServices: %s: cannot encode\n", picture.c_str());
      return 3;
    }
    const std::string target = base + ".Thum" + std::to_string(kSides[i]) + ".jpg";
    switch (nkthumb::PlaceThumbnail(picture, identity, target, jpeg, error)) {
      case nkthumb::Placed::Done:
        break;
      case nkthumb::Placed::Stale:
        return 0;  // a newer picture has its own thumbnails coming
      case nkthumb::Placed::Failed:
        std::fprintf(stderr, "NorkaServices: %s\n", error.c_str());
        return 3;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string_view(argv[1]) != "CreateThumbnail" || argv[2][0] == '\0') {
    std::fprintf(stderr, "usage: NorkaServices CreateThumbnail <picture path>\n");
    return 1;
  }
  return CreateThumbnails(argv[2]);
}
