/*
 * Copies a rectangle of the screen into a Picture and writes a Picture out as an uncompressed RGB
 * PNG. CaptureScreen goes through a 32-bit DIB section and hands back the picture unfilled when a
 * step fails; WritePng refuses an empty one. The PNG checksums are computed here by separate code,
 * not by the program's png sources.
 */
#include "screenshot.h"

#include <cstdio>
#include <memory>

#include "platform/win32/scoped_win.h"

namespace pixvue::e2e {

COLORREF Picture::At(int x, int y) const {
  // CLR_INVALID has its high byte set, so a point outside the picture never equals a colour made
  // with RGB().
  if (x < 0 || y < 0 || x >= Width || y >= Height) return CLR_INVALID;
  return Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) +
                static_cast<std::size_t>(x)];
}

Picture CaptureScreen(const RECT& rect) {
  using namespace pixvue::win32;
  Picture picture;
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return picture;
  WindowDc screen(nullptr);
  if (!screen) return picture;
  UniqueMemoryDc memory(::CreateCompatibleDC(screen.Get()));
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  UniqueBitmap bitmap(::CreateDIBSection(screen.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!memory || !bitmap || bits == nullptr) return picture;
  // Declared after the bitmap and the memory DC, so it is destroyed before both; GDI does not
  // delete a bitmap that is still selected into a DC.
  Selection selected(memory.Get(), bitmap.Get());
  // CAPTUREBLT brings layered windows lying over the rectangle into the copy as well.
  if (!::BitBlt(memory.Get(), 0, 0, width, height, screen.Get(), rect.left, rect.top,
                SRCCOPY | CAPTUREBLT)) {
    return picture;
  }
  ::GdiFlush();
  // The size is set only once the copy has succeeded, so the earlier returns leave the picture
  // untouched.
  picture.Width = width;
  picture.Height = height;
  picture.Pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  const auto* bgrx = static_cast<const std::uint8_t*>(bits);
  for (std::size_t i = 0; i < picture.Pixels.size(); ++i) {
    // The DIB stores blue, green, red and an unused byte; COLORREF has red lowest. Rows of 32-bit
    // pixels need no padding, so one running index covers the whole image.
    picture.Pixels[i] = RGB(bgrx[i * 4 + 2], bgrx[i * 4 + 1], bgrx[i * 4]);
  }
  return picture;
}

namespace {

// Bitwise CRC-32, low bit first: 0u - (crc & 1u) is all ones or zero, so the polynomial is applied
// only when the bit shifted out is 1. Because of the inversions at both ends, an earlier result
// can be passed as crc to continue over more bytes.
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t count, std::uint32_t crc = 0) {
  crc = ~crc;
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutChunk(std::vector<std::uint8_t>& out, const char* type,
              const std::vector<std::uint8_t>& data) {
  PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
  // Exactly four characters are read from type. They join the data in one buffer because the CRC
  // spans both, whereas the length above leaves them out.
  std::vector<std::uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  PutBigEndian(out, Crc32(body.data(), body.size()));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::vector<std::uint8_t> ZlibStored(const std::vector<std::uint8_t>& raw) {
  std::vector<std::uint8_t> out{0x78, 0x01};
  std::size_t at = 0;
  // The body runs at least once, so empty input still yields the final block a deflate stream must
  // have.
  do {
    const std::size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
    const bool last = at + n == raw.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<std::uint8_t>(n & 0xFF));
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.push_back(static_cast<std::uint8_t>(~n & 0xFF));
    out.push_back(static_cast<std::uint8_t>((~n >> 8) & 0xFF));
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
               raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < raw.size());
  // Adler-32, reduced at each byte so the sums cannot overflow. For the single byte 0x61, a and b
  // both become 98, stored as 00 62 00 62.
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBigEndian(out, (b << 16) | a);
  return out;
}

}  // namespace

bool WritePng(const std::string& path, const Picture& picture) {
  if (picture.Empty()) return false;
  std::vector<std::uint8_t> raw;
  // One filter byte plus three bytes per pixel: a 626 x 324 picture needs 324 * 1879 = 608796
  // bytes.
  raw.reserve(static_cast<std::size_t>(picture.Height) *
              (1 + static_cast<std::size_t>(picture.Width) * 3));
  for (int y = 0; y < picture.Height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < picture.Width; ++x) {
      const COLORREF c = picture.At(x, y);
      raw.push_back(GetRValue(c));
      raw.push_back(GetGValue(c));
      raw.push_back(GetBValue(c));
    }
  }
  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutBigEndian(header, static_cast<std::uint32_t>(picture.Width));
  PutBigEndian(header, static_cast<std::uint32_t>(picture.Height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", ZlibStored(raw));
  PutChunk(png, "IEND", {});
  // The deleter closes the file on either return below and is not called when fopen gave null.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                       &std::fclose);
  if (!file) return false;
  return std::fwrite(png.data(), 1, png.size(), file.get()) == png.size();
}

}  // namespace pixvue::e2e
