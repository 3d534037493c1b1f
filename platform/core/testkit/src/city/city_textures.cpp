// Procedural textures of the synthetic city as PNG files (ISO/IEC 15948: RGB, 8 bits, no
// interlace; the zlib stream uses stored deflate blocks, so no compressor is needed).
#include <cstring>

#include "city_internal.h"

namespace nkcity {
namespace {

// The inversion on entry and exit lets a caller pass an earlier result as crc and go on with the
// next bytes.
uint32_t Crc(const uint8_t* p, size_t n, uint32_t crc = 0) {
  static uint32_t table[256];
  // The initialiser of a local static runs once, before the table is first read.
  static const bool ready = [] {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    return true;
  }();
  (void)ready;
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The length counts the data alone, while the CRC covers type and data. For IHDR that is a length
// of 13 and a CRC over 17 bytes. type must have at least four characters.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  PutBe32(out, static_cast<uint32_t>(data.size()));
  size_t at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBe32(out, Crc(&out[at], out.size() - at));
}

}  // namespace

// rgb must hold at least width * height * 3 bytes, top row first; the size is not checked.
std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> raw;  // each row: filter type 0, then the pixels
  const size_t row = static_cast<size_t>(width) * 3;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgb.begin() + static_cast<std::ptrdiff_t>(row * static_cast<size_t>(y)),
               rgb.begin() + static_cast<std::ptrdiff_t>(row * static_cast<size_t>(y + 1)));
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  // A stored block holds at most 65535 bytes. An image of 256 by 256 has 196864 raw bytes and so
  // takes four blocks, the last with 259.
  for (size_t at = 0; at < raw.size(); at += 65535) {
    size_t n = std::min<size_t>(65535, raw.size() - at);
    // The lowest bit marks the last block, and the zero bits above it mean "stored".
    z.push_back(at + n >= raw.size() ? 1 : 0);
    // The length goes low byte first, followed by its complement: 259 gives 03 01 FC FE.
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
             raw.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  uint32_t a = 1, b = 0;  // Adler-32 of the raw data
  for (uint8_t v : raw) {
    // Reducing at every step keeps both sums far below the 32-bit limit.
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  // The checksum is big-endian, unlike the block lengths above.
  PutBe32(z, (b << 16) | a);
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  PutBe32(ihdr, static_cast<uint32_t>(width));
  PutBe32(ihdr, static_cast<uint32_t>(height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  Chunk(out, "IHDR", ihdr);
  Chunk(out, "IDAT", z);
  Chunk(out, "IEND", {});
  return out;
}

// A facade: wall colour k, a grid of windows (4 x 4 per tile), darker frames.
std::vector<uint8_t> FacadeImage(int k) {
  const int n = 256;
  static const uint8_t kWalls[][3] = {{196, 180, 160}, {170, 170, 176}, {205, 160, 130},
                                      {150, 160, 150}, {220, 210, 190}, {140, 120, 110}};
  // Wall colours repeat after six, so k = 7 uses the same one as k = 1.
  const uint8_t* wall = kWalls[static_cast<size_t>(k) % std::size(kWalls)];
  std::vector<uint8_t> rgb(static_cast<size_t>(n * n * 3));
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      int cx = x % 64, cy = y % 64;
      bool window = cx >= 12 && cx < 52 && cy >= 16 && cy < 48;
      // The frame is 3 pixels wide inside the window's edge, plus a one-pixel bar at column 32.
      bool frame = window && (cx < 15 || cx >= 49 || cy < 19 || cy >= 45 || cx == 32);
      uint8_t* p = &rgb[static_cast<size_t>((y * n + x) * 3)];
      if (frame) {
        p[0] = p[1] = p[2] = 60;
      } else if (window) {
        p[0] = 70;
        // The glass tint still differs where the wall colour repeats: k = 0 gives 100 and k = 6
        // gives 118.
        p[1] = static_cast<uint8_t>(100 + (k * 23) % 60);
        p[2] = 150;
      } else {
        std::memcpy(p, wall, 3);
      }
    }
  return EncodePng(n, n, rgb);
}

std::vector<uint8_t> RoofImage(uint64_t seed) {
  const int n = 256;
  // The constant keeps these draws apart from a generator started with the bare seed.
  SplitMix64 rng(seed ^ 0x526F6F66ull);
  std::vector<uint8_t> rgb(static_cast<size_t>(n * n * 3));
  for (size_t i = 0; i < rgb.size(); i += 3) {
    // One draw per pixel sets red and green, and blue is 8 higher, which gives a slightly bluish
    // grey grain.
    auto v = static_cast<uint8_t>(90 + rng.Below(30));
    rgb[i] = v;
    rgb[i + 1] = v;
    rgb[i + 2] = static_cast<uint8_t>(v + 8);
  }
  return EncodePng(n, n, rgb);
}

}  // namespace nkcity
