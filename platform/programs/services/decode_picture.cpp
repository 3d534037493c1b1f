// Which decoder a picture needs, by its signature.
#include <cstring>

#include "PictureDecoder.h"

namespace nkthumb {

// Chooses the decoder from the leading bytes alone, checking the size before each look at them;
// wantLongest goes to the JPEG decoder only, as a PNG always comes out at full size.
bool DecodePicture(const uint8_t* data, size_t size, uint32_t wantLongest, const RowSink& sink,
                   std::string& error) {
  static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 8 && std::memcmp(data, kPng, 8) == 0) return DecodePng(data, size, sink, error);
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
    return DecodeJpeg(data, size, wantLongest, sink, error);
  error = "neither PNG nor JPEG";
  return false;
}

}  // namespace nkthumb
