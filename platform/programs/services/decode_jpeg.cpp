// JPEG through TurboJPEG: header first (size check), then a decode scaled down in the DCT.
#include <turbojpeg.h>

#include <memory>
#include <vector>

#include "PictureDecoder.h"

namespace nkthumb {
namespace {

// Owns the decompressor, so every return path of DecodeJpeg releases it.
struct TjHandle {
  tjhandle h = tjInitDecompress();
  ~TjHandle() {
    if (h != nullptr) tjDestroy(h);
  }
};

}  // namespace

// The sink is first called after the whole decode has succeeded, so on false it has received
// nothing.
bool DecodeJpeg(const uint8_t* data, size_t size, uint32_t wantLongest, const RowSink& sink,
                std::string& error) {
  TjHandle tj;
  if (tj.h == nullptr) {
    error = "no JPEG decoder";
    return false;
  }
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.h, data, static_cast<unsigned long>(size), &width, &height,
                          &subsampling, &colorspace) != 0 ||
      width <= 0 || height <= 0) {
    error = std::string("JPEG header: ") + tjGetErrorStr2(tj.h);
    return false;
  }
  // Multiplied in 64 bits, as 65535 x 65535 would overflow an int.
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxPixels) {
    error = "JPEG of " + std::to_string(width) + " x " + std::to_string(height) + " is too large";
    return false;
  }
  // The smallest DCT scaling that still gives at least the longest side wanted.
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  int scaledW = width, scaledH = height;
  const int longest = width > height ? width : height;
  // A picture smaller than wanted asks for its own size and is decoded unscaled.
  const int want =
      longest < static_cast<int>(wantLongest) ? longest : static_cast<int>(wantLongest);
  for (int i = 0; factors != nullptr && i < count; ++i) {
    const tjscalingfactor f = factors[i];
    // Factors above 1 would enlarge the picture.
    if (f.num > f.denom) continue;
    const int w = TJSCALED(width, f), h = TJSCALED(height, f);
    // Keeps the smallest area that is still large enough, whatever the order of the list. For 4000
    // x 3000 and 600 wanted, 1/8 gives 500 and is refused, while 1/4 gives 1000 x 750 and fits.
    if ((w > h ? w : h) >= want &&
        static_cast<int64_t>(w) * h < static_cast<int64_t>(scaledW) * scaledH) {
      scaledW = w;
      scaledH = h;
    }
  }
  std::vector<uint8_t> pixels(static_cast<size_t>(scaledW) * static_cast<size_t>(scaledH) * 3);
  // A warning still leaves a usable picture, so only harder errors fail. The pitch of 0 means rows
  // without padding, which the row offsets below rely on.
  if (tjDecompress2(tj.h, data, static_cast<unsigned long>(size), pixels.data(), scaledW, 0,
                    scaledH, TJPF_RGB, 0) != 0 &&
      tjGetErrorCode(tj.h) != TJERR_WARNING) {
    error = std::string("JPEG data: ") + tjGetErrorStr2(tj.h);
    return false;
  }
  sink.begin({static_cast<uint32_t>(scaledW), static_cast<uint32_t>(scaledH)});
  for (int y = 0; y < scaledH; ++y) sink.row(&pixels[static_cast<size_t>(y) * scaledW * 3]);
  return true;
}

}  // namespace nkthumb
