// Pictures recognised by their first bytes (PNG signature, JPEG start of image), never by a
// file name, decoded to RGB rows with any alpha composited over white. The size in the header is
// checked before anything is allocated for the pixels.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "AreaResampler.h"

namespace nkthumb {

inline constexpr uint64_t kMaxPixels = 100000000;

struct RowSink {
  std::function<void(Size)> begin;          // the size of the rows that follow
  std::function<void(const uint8_t*)> row;  // width RGB pixels
};

// Decodes data into sink. A JPEG is decoded scaled down in the DCT as far as its longest side
// stays at least wantLongest. Answers false with a reason.
bool DecodePicture(const uint8_t* data, size_t size, uint32_t wantLongest, const RowSink& sink,
                   std::string& error);

bool DecodeJpeg(const uint8_t* data, size_t size, uint32_t wantLongest, const RowSink& sink,
                std::string& error);
bool DecodePng(const uint8_t* data, size_t size, const RowSink& sink, std::string& error);

}  // namespace nkthumb
