/*
 * Has libpng decode straight into a single buffer laid out like the icon file, so the pixels are
 * never copied between decoder and output. LibpngConvert leaves 62 bytes free at the front, points
 * libpng's row table at the space behind them, and fills in the header once decoding has
 * succeeded. The blank mask is never part of the buffer: both ways of writing append it from a
 * static block of zeros. Errors inside libpng jump back to one cleanup block, so no output file is
 * opened until the whole PNG has been read.
 */
#include "bench/convert/libpng_convert.h"

#include <fcntl.h>
#include <png.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Stores the low byte first whatever the host's byte order, and at any alignment: 0x0102 becomes
// 02 01.
void Put16(unsigned char* at, std::uint32_t v) {
  at[0] = static_cast<unsigned char>(v);
  at[1] = static_cast<unsigned char>(v >> 8);
}
void Put32(unsigned char* at, std::uint32_t v) {
  Put16(at, v & 0xFFFF);
  Put16(at + 2, v >> 16);
}

// The 62 bytes before the rows: file header, one directory entry, the bitmap header with
// the height doubled.
void IconHeader(unsigned char* h, std::uint32_t w, std::uint32_t ht, std::uint64_t xor_bytes,
                std::uint64_t and_bytes) {
  // The buffer comes from malloc, so fields not set below are zero only because of this.
  std::memset(h, 0, 62);
  Put16(h + 2, 1);
  Put16(h + 4, 1);
  // One byte cannot hold 256, so the format writes it as 0; 255 stays 255.
  h[6] = static_cast<unsigned char>(w >= 256 ? 0 : w);
  h[7] = static_cast<unsigned char>(ht >= 256 ? 0 : ht);
  Put16(h + 12, 32);
  // For 16 x 16 this is 40 + 1024 + 64 = 1128.
  Put32(h + 14, static_cast<std::uint32_t>(40 + xor_bytes + and_bytes));
  Put32(h + 18, 22);
  Put32(h + 22, 40);
  Put32(h + 26, w);
  Put32(h + 30, 2 * ht);
  Put16(h + 34, 1);
  Put16(h + 36, 32);
  Put32(h + 42, static_cast<std::uint32_t>(40 + xor_bytes + and_bytes));
}

// The icon written as an unnamed file in output's folder, then linked under its name.
bool WriteAtomically(const char* output, const unsigned char* bytes, std::uint64_t count,
                     std::uint64_t zeros) {
  std::string folder = output;
  const std::size_t slash = folder.rfind('/');
  // The slash is kept so that "/a.ico" gives "/" and not an empty name. The folder must be the
  // output's own, since a hard link cannot cross file systems.
  folder = slash == std::string::npos ? "." : folder.substr(0, slash + 1);
  const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  static const unsigned char kZeros[65536] = {};
  bool ok = true;
  std::uint64_t done = 0;
  while (ok && done < count) {
    // write may take fewer bytes than asked, so the loop resumes from done.
    const ssize_t n = write(fd, bytes + done, count - done);
    ok = n > 0;
    if (ok) done += static_cast<std::uint64_t>(n);
  }
  for (std::uint64_t left = zeros; ok && left > 0;) {
    const ssize_t n = write(fd, kZeros, left < sizeof kZeros ? left : sizeof kZeros);
    ok = n > 0;
    if (ok) left -= static_cast<std::uint64_t>(n);
  }
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  // linkat does not replace an existing file, so output must not exist yet. Following the /proc
  // link reaches the unnamed file itself.
  ok = ok && linkat(AT_FDCWD, self.c_str(), AT_FDCWD, output, AT_SYMLINK_FOLLOW) == 0;
  // close comes first so that it runs even after a failure; an unlinked file then disappears.
  return close(fd) == 0 && ok;
}

}  // namespace

bool LibpngConvert(const char* input, const char* output, bool atomic) {
  std::FILE* in = std::fopen(input, "rb");
  if (in == nullptr) return false;
  // Warnings (a known-wrong sRGB profile, say) are not printed: pixvue prints none either.
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr,
                                           [](png_structp, png_const_charp) {});
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::fclose(in);
    return false;
  }
  // Both pointers change after setjmp; without volatile their values would be indeterminate after
  // the jump, and the cleanup frees them.
  unsigned char* volatile buffer = nullptr;
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(buffer);
    std::free(rows);
    std::fclose(in);
    return false;
  }
  png_init_io(png, in);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  const std::uint64_t stride = std::uint64_t{w} * 4;
  const std::uint64_t xor_bytes = stride * h;
  // One bit per pixel, each row padded to 4 bytes: width 33 gives 64 / 32 * 4 = 8 bytes.
  const std::uint64_t and_bytes = (std::uint64_t{w} + 31) / 32 * 4 * h;
  buffer = static_cast<unsigned char*>(std::malloc(62 + xor_bytes));
  rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
  // png_error does not return; it jumps to the cleanup above, which frees whichever buffer was
  // obtained.
  if (buffer == nullptr || rows == nullptr) png_error(png, "out of memory");
  // Bottom-up: the PNG's top row is the last in the file.
  for (png_uint_32 y = 0; y < h; ++y)
    rows[y] = buffer + 62 + (h - 1 - y) * stride;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(in);
  std::free(rows);

  IconHeader(buffer, w, h, xor_bytes, and_bytes);
  bool ok = false;
  if (atomic) {
    ok = WriteAtomically(output, buffer, 62 + xor_bytes, and_bytes);
  } else if (std::FILE* out = std::fopen(output, "wb")) {
    ok = std::fwrite(buffer, 1, 62 + xor_bytes, out) == 62 + xor_bytes;
    static const unsigned char kZeros[65536] = {};
    for (std::uint64_t left = and_bytes; ok && left > 0;) {
      const std::size_t part = left < sizeof kZeros ? left : sizeof kZeros;
      ok = std::fwrite(kZeros, 1, part, out) == part;
      left -= part;
    }
    // fclose flushes buffered data, so a write error may first show here.
    ok = std::fclose(out) == 0 && ok;
  }
  std::free(buffer);
  return ok;
}
