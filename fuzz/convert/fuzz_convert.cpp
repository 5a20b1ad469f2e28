// The converter on any input: it never crashes, it refuses a picture too large for an icon
// from its header, it makes a picture exactly when the decoder accepts the bytes, and the icon file
// it writes holds that picture byte for byte in the icon layout (header, one entry, the 40-byte
// header, B, G, R, A rows bottom-up, a blank mask).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "icon/icon_file.h"
#include "icon/png_to_icon.h"
#include "png/png_decoder.h"

namespace {

class MemoryStream final : public pixvue::WriteStream {
 public:
  std::uint64_t Position() const override { return position_; }
  bool Seek(std::uint64_t position) override {
    position_ = position;
    return true;
  }
  std::size_t Write(const void* bytes, std::size_t count) override {
    if (bytes_.size() < position_ + count) bytes_.resize(position_ + count);
    std::memcpy(bytes_.data() + position_, bytes, count);
    position_ += count;
    bytes_.resize(position_);  // the file ends after the last byte written
    return count;
  }
  pixvue::FileError LastError() const override { return pixvue::FileError::None; }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t position_ = 0;
};

std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "convert: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pixvue;
  const std::span<const std::uint8_t> bytes(data, size);
  PngStatus status;
  bool out_of_memory = false;
  const Bitmap32 picture = TZEPngToIcon::ConvertPngToBitmap(bytes, status, out_of_memory);

  if (out_of_memory) return 0;
  // A picture whose icon cannot be written is refused from its header, before anything is
  // decoded or allocated; any other gets the decoder's own answer.
  PngHeader png_header;
  if (ReadPngHeader(bytes, png_header).ok() &&
      !TZEPngToIcon::FitsIcon(png_header.Width, png_header.Height)) {
    if (!picture.Empty()) Fail("a picture too large for an icon was converted");
    if (status.Error != PngError::ImageTooLarge) Fail("too large for an icon, said otherwise");
    return 0;
  }
  DecodedImage decoded;
  const PngStatus direct = DecodePngDetailed(bytes, decoded);
  if (picture.Empty() != !direct.ok()) Fail("the converter and the decoder disagree");
  if (status.Error != direct.Error) Fail("the converter reports another reason");
  if (picture.Empty()) return 0;

  const std::int32_t w = picture.Width();
  const std::int32_t h = picture.Height();
  if (w != decoded.Width || h != decoded.Height) Fail("picture size differs from the PNG's");
  const std::size_t xor_bytes = static_cast<std::size_t>(w) * 4u * static_cast<std::size_t>(h);
  const std::size_t and_bytes =
      static_cast<std::size_t>((w + 31) / 32 * 4) * static_cast<std::size_t>(h);
  if (xor_bytes + and_bytes > (64u << 20)) return 0;  // keep each run quick

  IconObject icon;
  icon.SetHandle(TZEPngToIcon::MakeIconFromBitmap(&picture, 0, 0, 0, 0));
  if (icon.Handle() == nullptr) return 0;  // no memory for the copy
  MemoryStream stream;
  const IconObject* icons[] = {&icon};
  if (!WriteIconsToStream(icons, stream).ok()) Fail("writing to memory failed");

  const std::vector<std::uint8_t>& file = stream.Bytes();
  if (file.size() != 22 + 40 + xor_bytes + and_bytes) Fail("wrong file size");
  const std::uint8_t* entry = file.data() + 6;
  if (entry[0] != (w >= 256 ? 0 : w) || entry[1] != (h >= 256 ? 0 : h)) Fail("entry size");
  if (Le32(entry + 8) != 40 + xor_bytes + and_bytes || Le32(entry + 12) != 22) Fail("entry");
  const std::uint8_t* header = file.data() + 22;
  if (Le32(header) != 40 || static_cast<std::int32_t>(Le32(header + 4)) != w ||
      static_cast<std::int32_t>(Le32(header + 8)) != 2 * h) {
    Fail("bitmap header");
  }
  // Row y of the file counts from the bottom: it is PNG row h - 1 - y, red and blue swapped.
  const std::uint8_t* rows = header + 40;
  for (std::int32_t y = 0; y < h; ++y) {
    const std::uint8_t* png = decoded.Pixels.get() + static_cast<std::size_t>(h - 1 - y) * w * 4;
    const std::uint8_t* row = rows + static_cast<std::size_t>(y) * w * 4;
    for (std::int32_t x = 0; x < w; ++x) {
      const std::uint8_t* p = png + 4 * x;
      const std::uint8_t* q = row + 4 * x;
      if (q[0] != p[2] || q[1] != p[1] || q[2] != p[0] || q[3] != p[3]) Fail("pixel bytes");
    }
  }
  for (std::size_t i = 0; i < and_bytes; ++i) {
    if (rows[xor_bytes + i] != 0) Fail("the mask is not blank");
  }
  return 0;
}
