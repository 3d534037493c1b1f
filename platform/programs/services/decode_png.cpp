// PNG through libpng, read from memory row by row; an interlaced picture needs its whole image
// before the first complete row, so only that case holds all rows at once.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "PictureDecoder.h"

namespace nkthumb {
namespace {

// Decodes a PNG held in memory into RGB rows and hands them to the sink from top to bottom.
// DecodePng owns the libpng handles and the buffers, while ReadRows makes the reading calls under
// a setjmp. libpng pulls its input through ReadFromMemory and reports failures to OnError, which
// fills the caller's error text and jumps back into ReadRows. The sink gets its begin call only
// after the size and channel checks have passed.
struct Source {
  const uint8_t* data;
  size_t size, offset;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* s = static_cast<Source*>(png_get_io_ptr(png));
  // The offset never passes the size, so this subtraction cannot wrap, whereas a sum of offset and
  // count could.
  if (count > s->size - s->offset) png_error(png, "truncated PNG");
  std::memcpy(out, s->data + s->offset, count);
  s->offset += count;
}

void OnError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = std::string("PNG: ") + message;
  // libpng does not allow its error handler to return; the temporary string above is already
  // destroyed, so the jump skips no destructor here.
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReader() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

// RGB or RGBA row to RGB over white.
void ToRgb(const uint8_t* in, uint32_t width, int channels, uint8_t* out) {
  if (channels == 3) {
    std::memcpy(out, in, size_t{width} * 3);
    return;
  }
  for (uint32_t x = 0; x < width; ++x) {
    const unsigned a = in[x * 4 + 3];
    // Adding 127 before the division rounds to nearest: a black sample with alpha 128 gives (0 +
    // 255 * 127 + 127) / 255 = 127.
    for (int c = 0; c < 3; ++c)
      out[x * 3 + c] = static_cast<uint8_t>((in[x * 4 + c] * a + 255u * (255u - a) + 127u) / 255u);
  }
}

// The setjmp frame holds no object with a destructor.
bool ReadRows(PngReader& r, Source* source, const RowSink& sink, std::vector<uint8_t>& rows,
              std::vector<uint8_t>& rgb, std::vector<png_bytep>& pointers, std::string& error) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_set_read_fn(r.png, source, ReadFromMemory);
  png_read_info(r.png, r.info);
  const png_uint_32 width = png_get_image_width(r.png, r.info);
  const png_uint_32 height = png_get_image_height(r.png, r.info);
  // The product is taken in 64 bits so that large sides cannot wrap below the limit, and it is
  // checked before any buffer is sized from it.
  if (width == 0 || height == 0 || uint64_t{width} * height > kMaxPixels) {
    error = "PNG of " + std::to_string(width) + " x " + std::to_string(height) + " is too large";
    return false;
  }
  // These requests must come before png_read_update_info, which works out the channels and row
  // bytes they lead to: palette, gray and 16-bit pictures all turn into 8-bit RGB or RGBA.
  png_set_expand(r.png);
  png_set_strip_16(r.png);
  png_set_gray_to_rgb(r.png);
  const int passes = png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  const int channels = png_get_channels(r.png, r.info);
  if (channels != 3 && channels != 4) {
    error = "PNG with " + std::to_string(channels) + " channels";
    return false;
  }
  const size_t rowBytes = png_get_rowbytes(r.png, r.info);
  rgb.resize(size_t{width} * 3);
  sink.begin({width, height});
  if (passes == 1) {
    rows.resize(rowBytes);
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(r.png, rows.data(), nullptr);
      ToRgb(rows.data(), width, channels, rgb.data());
      sink.row(rgb.data());
    }
  } else {
    rows.resize(rowBytes * height);
    pointers.resize(height);
    // The pointers aim into the storage of rows, which must not be resized from here on.
    for (png_uint_32 y = 0; y < height; ++y) pointers[y] = rows.data() + rowBytes * y;
    png_read_image(r.png, pointers.data());
    for (png_uint_32 y = 0; y < height; ++y) {
      ToRgb(pointers[y], width, channels, rgb.data());
      sink.row(rgb.data());
    }
  }
  return true;
}

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, const RowSink& sink, std::string& error) {
  PngReader r;
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnError, OnWarning);
  if (r.png == nullptr) return false;
  r.info = png_create_info_struct(r.png);
  if (r.info == nullptr) return false;
  Source source{data, size, 0};
  // The buffers live in this frame, outside the setjmp, so they are still freed after an error
  // jump.
  std::vector<uint8_t> rows, rgb;
  std::vector<png_bytep> pointers;
  return ReadRows(r, &source, sink, rows, rgb, pointers, error);
}

}  // namespace nkthumb
