/*
 * Turns a PNG held in memory into tightly packed 8-bit R, G, B, A rows by running libpng over it.
 * DecodeWithLibpng clears the image, lets Decode fill a malloc'ed buffer, copies that into the
 * image and frees it. A libpng error, including the one ReadFromMemory raises on short input,
 * lands in Decode's setjmp branch, which releases everything and returns false.
 */
#include "tests/reference/libpng_reference.h"

#include <png.h>

#include <cstdlib>
#include <cstring>

namespace pixvue::reference {
namespace {

struct MemoryReader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

// Keeps pos <= size, so the subtraction cannot wrap: at size 10 and pos 8, a request for 4 bytes
// finds 2 and raises an error.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (r->size - r->pos < n) png_error(png, "read past the end");
  std::memcpy(out, r->data + r->pos, n);
  r->pos += n;
}

void Quiet(png_structp, png_const_charp) {}

// libpng reports errors by longjmp, so this function holds nothing with a destructor: its
// buffers are malloc'ed and freed by hand.
bool Decode(const std::uint8_t* data, std::size_t size, std::uint8_t** pixels, std::uint32_t* width,
            std::uint32_t* height) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, Quiet);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  MemoryReader reader{data, size, 0};
  // volatile because both are assigned after setjmp and read after a longjmp, where plain locals
  // would be indeterminate.
  png_bytep* volatile rows = nullptr;
  std::uint8_t* volatile buffer = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(rows);
    std::free(buffer);
    return false;
  }
  png_set_read_fn(png, &reader, ReadFromMemory);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  buffer = static_cast<std::uint8_t*>(std::malloc(std::size_t{w} * h * 4));
  rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
  if (buffer == nullptr || rows == nullptr) png_error(png, "out of memory");
  for (png_uint_32 y = 0; y < h; ++y)
    rows[y] = buffer + std::size_t{y} * w * 4;
  png_read_image(png, rows);
  // Reads on through the end chunk, so an error after the pixels also fails the decode.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::free(rows);
  *pixels = buffer;
  *width = w;
  *height = h;
  return true;
}

}  // namespace

bool DecodeWithLibpng(const std::uint8_t* data, std::size_t size, Image& image) {
  image = {};
  std::uint8_t* pixels = nullptr;
  std::uint32_t w = 0, h = 0;
  if (!Decode(data, size, &pixels, &w, &h)) return false;
  image.width = w;
  image.height = h;
  image.pixels.assign(pixels, pixels + std::size_t{w} * h * 4);
  std::free(pixels);
  return true;
}

}  // namespace pixvue::reference
