// Sample pictures and small helpers of the annotation tests.
#include <cstdio>

#include "AnnotationsTestKit.h"
#include "nkfcu/NkHostApi.h"

namespace nkwstest {
namespace {

// Assembles tiny pictures byte by byte, so the tests need no picture files of their own. The
// integer helpers append values low or high byte first as the format asks, and the PNG chunks get
// their length and checksum on the way. SamplePictures joins each result with an extension and a
// description in the wording of the file program, whose real answer FileKind fetches for a file on
// disk.
void Le16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void Le32(std::vector<uint8_t>& v, uint32_t x) {
  Le16(v, x & 0xFFFF);
  Le16(v, x >> 16);
}
void Be32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}
void Append(std::vector<uint8_t>& v, std::initializer_list<int> bytes) {
  for (int b : bytes) v.push_back(uint8_t(b));
}

// Subtracting the low bit from zero gives a mask of all ones or all zeros, so the polynomial is
// mixed in only when the bit shifted out was set.
uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// The length counts the data alone, while the checksum covers type and data: the empty IEND still
// gets a checksum over its four letters. The type must have at least four characters.
void PngChunk(std::vector<uint8_t>& v, const char* type, const std::vector<uint8_t>& data) {
  Be32(v, uint32_t(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  v.insert(v.end(), body.begin(), body.end());
  Be32(v, Crc32(body.data(), body.size()));
}

std::vector<uint8_t> Bmp() {
  std::vector<uint8_t> v = {'B', 'M'};
  Le32(v, 14 + 40 + 4);
  Le32(v, 0);
  // Offset of the pixels, 54: right behind the two headers of 14 and 40 bytes.
  Le32(v, 14 + 40);
  Le32(v, 40);  // BITMAPINFOHEADER
  Le32(v, 1);
  Le32(v, 1);
  Le16(v, 1);
  Le16(v, 24);
  Le32(v, 0);
  Le32(v, 4);
  Le32(v, 2835);
  Le32(v, 2835);
  Le32(v, 0);
  Le32(v, 0);
  Append(v, {0, 0, 255, 0});  // one red pixel, row padded to 4 bytes
  return v;
}

std::vector<uint8_t> Gif(bool v89) {
  std::vector<uint8_t> v = {'G', 'I', 'F', '8', uint8_t(v89 ? '9' : '7'), 'a'};
  Append(v, {1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255});
  if (v89) Append(v, {0x21, 0xF9, 4, 1, 0, 0, 0, 0});
  Append(v, {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3B});
  return v;
}

std::vector<uint8_t> Tiff(bool little) {
  std::vector<uint8_t> v;
  if (little) {
    Append(v, {'I', 'I', 42, 0});
    Le32(v, 8);
    Append(v, {0, 0, 0, 0, 0, 0});  // an empty directory, no next one
  } else {
    Append(v, {'M', 'M', 0, 42});
    Be32(v, 8);
    // Zero bytes read the same in either byte order, so the directory equals the little-endian
    // one.
    Append(v, {0, 0, 0, 0, 0, 0});
  }
  return v;
}

std::vector<uint8_t> Png() {
  std::vector<uint8_t> v = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> ihdr;
  Be32(ihdr, 1);
  Be32(ihdr, 1);
  Append(ihdr, {8, 2, 0, 0, 0});
  PngChunk(v, "IHDR", ihdr);
  // One RGB pixel behind filter byte 0, as a stored (uncompressed) deflate block.
  std::vector<uint8_t> raw = {0, 255, 0, 0};
  // The block length 4 and its complement are written out by hand and must change together with
  // the raw bytes.
  std::vector<uint8_t> z = {0x78, 0x01, 0x01, 4, 0, 0xFB, 0xFF};
  z.insert(z.end(), raw.begin(), raw.end());
  // Adler-32 of the uncompressed bytes: 0, 255, 0, 0 take a to 256 and b to 769, stored as
  // 0x03010100, high byte first.
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  Be32(z, (b << 16) | a);
  PngChunk(v, "IDAT", z);
  PngChunk(v, "IEND", {});
  return v;
}

std::vector<uint8_t> Jpeg() {
  std::vector<uint8_t> v = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F',
                            0,    1,    1,    0,    0, 1,  0,   1,   0,   0};
  // The end marker follows the header directly; there is no image data to decode.
  Append(v, {0xFF, 0xD9});
  return v;
}

}  // namespace

std::vector<Picture> SamplePictures() {
  return {{"PC bitmap", ".bmp", Bmp()},
          {"GIF image data, version 87a", ".gif", Gif(false)},
          {"GIF image data, version 89a", ".gif", Gif(true)},
          {"TIFF image data, little-endian", ".tif", Tiff(true)},
          {"TIFF image data, big-endian", ".tif", Tiff(false)},
          {"PNG image data, 1 x 1", ".png", Png()},
          {"JPEG image data, JFIF standard 1.01", ".jpeg", Jpeg()}};
}

std::string FileKind(const fs::path& file) {
  // The path stands in single quotes, so it must not contain one.
  const std::string command = "file -b '" + file.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "file failed";
  std::string out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  // The output keeps its line break, so it does not equal a bare description.
  return out;
}

nktest::Answer Take(char* answer) {
  return nktest::TakeAnswer(answer);
}

std::string Bytes(const std::vector<uint8_t>& v) {
  return std::string(v.begin(), v.end());
}

}  // namespace nkwstest
