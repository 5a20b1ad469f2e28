/*
 * Turns the bytes of an icon or cursor file held in memory into a checked list of entries, and one
 * chosen entry into top-down RGBA pixels. Reading comes first: ReadIconFile checks the header,
 * then each entry's place in the file, then overlaps between entries, and only then opens the data
 * of the entries that passed. A fault in one entry is stored in that entry, so the others remain
 * usable, while a fault of the whole file is returned. DecodeIconEntry then takes an entry from
 * that list together with the same file bytes and sends it to the bitmap or the PNG path.
 */
#include "icon/icon_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace pixvue {
namespace {

// Built byte by byte, so it works at odd addresses and on a machine of either byte order. The
// bytes 0x20 0x01 give 0x0120 = 288.
std::uint32_t Le16(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8);
}
std::uint32_t Le32(const std::uint8_t* at) {
  return Le16(at) | (Le16(at + 2) << 16);
}
// PNG stores its numbers with the high byte first, unlike the icon directory and the bitmap
// headers.
std::uint32_t Be32(const std::uint8_t* at) {
  return (static_cast<std::uint32_t>(at[0]) << 24) | (static_cast<std::uint32_t>(at[1]) << 16) |
         (static_cast<std::uint32_t>(at[2]) << 8) | static_cast<std::uint32_t>(at[3]);
}

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Builds each failure this reader words itself. An entry of -1 means the fault concerns the whole
// file, and the text then gets no "entry N: " prefix.
IconReadResult Fail(IconReadError error, std::int32_t entry, std::string text) {
  IconReadResult result;
  result.Error = error;
  result.Entry = entry;
  result.Text = entry >= 0 ? "entry " + std::to_string(entry) + ": " + text : std::move(text);
  return result;
}

std::string N(std::uint64_t v) {
  return std::to_string(v);
}
// The signed twin of N: a negative height taken from a header must show its minus sign in the
// message.
std::string S(std::int64_t v) {
  return std::to_string(v);
}

// A bitmap entry's header, as far as reading its rows needs it.
struct BitmapLayout {
  std::int64_t Width = 0;
  std::int64_t Height = 0;  // the colour rows' (the header's height without the mask)
  std::uint32_t BitCount = 0;
  std::uint64_t PaletteAt = 0;  // where the colour table starts in the entry
  std::uint64_t Colours = 0;    // its entries
  std::uint32_t PaletteEntry = 4;
  std::uint64_t RowsAt = 0;  // where the colour rows start
  std::uint64_t RowBytes = 0;
  std::uint64_t MaskRowBytes = 0;
  // Offsets just past the colour rows and just past the mask rows, counted from the start of the
  // entry. A 16 x 16 bitmap of 32 bits with a 40-byte header and no table has RowsAt 40, RowBytes
  // 64 and MaskRowBytes 4, so the colour ends at 40 + 1024 = 1064 and the mask at 1064 + 64 =
  // 1128.
  std::uint64_t ColourEnd() const { return RowsAt + RowBytes * static_cast<std::uint64_t>(Height); }
  std::uint64_t MaskEnd() const {
    return ColourEnd() + MaskRowBytes * static_cast<std::uint64_t>(Height);
  }
};

// The height the directory gives, 0 meaning 256.
bool DirectoryAgrees(std::int32_t directory, std::int64_t side) {
  return directory == side || (directory == 256 && side > 256) ||
         (side > 256 && directory == (side & 0xFF));
}

// The text starts with a comma because it is pasted straight after the number; an unlisted value
// adds nothing and the message still reads well.
const char* CompressionName(std::uint32_t compression) {
  switch (compression) {
    case 1:
      return ", run lengths of 8 bits";
    case 2:
      return ", run lengths of 4 bits";
    case 3:
      return ", bit fields";
    case 4:
      return ", a JPEG image";
    case 5:
      return ", a PNG image";
    default:
      return "";
  }
}

// A bitmap entry's header judged: its layout, or why its rows cannot be read. The header
// is one of the sizes bitmap headers have (12 for the old core header, 40 for the usual
// one, 52, 56, 108 and 124 for the longer ones, whose first 40 bytes are the usual one's);
// its height counts the colour rows and the mask rows together.
IconReadResult ReadBitmapLayout(std::span<const std::uint8_t> data, std::int32_t index,
                                std::int32_t directoryHeight, BitmapLayout& layout) {
  // The caller must have made sure that four bytes are there. The full header length is checked in
  // each branch below before any other field is read.
  const std::uint32_t headerSize = Le32(data.data());
  std::int64_t width = 0, height = 0;
  std::uint32_t bitCount = 0, planes = 0, coloursUsed = 0, compression = 0;
  if (headerSize == 12) {
    if (data.size() < 12) return Fail(IconReadError::BadBitmap, index, "bitmap header cut short");
    width = Le16(data.data() + 4);  // unsigned in the core header
    height = Le16(data.data() + 6);
    planes = Le16(data.data() + 8);
    bitCount = Le16(data.data() + 10);
    // The core header's colour table has three bytes per entry, without the fourth filler byte of
    // the later headers.
    layout.PaletteEntry = 3;
  } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 ||
             headerSize == 124) {
    if (data.size() < headerSize) {
      return Fail(IconReadError::BadBitmap, index,
                  "bitmap header of " + N(headerSize) + " bytes in an entry of " + N(data.size()));
    }
    // Going through int32 keeps the sign, so that rows stored from the top show up as a negative
    // height and are refused below.
    width = static_cast<std::int32_t>(Le32(data.data() + 4));
    height = static_cast<std::int32_t>(Le32(data.data() + 8));
    planes = Le16(data.data() + 12);
    bitCount = Le16(data.data() + 14);
    compression = Le32(data.data() + 16);
    coloursUsed = Le32(data.data() + 32);
  } else if (headerSize > 12 && headerSize <= 256) {
    return Fail(IconReadError::BadBitmap, index,
                "a bitmap header of " + N(headerSize) +
                    " bytes, a size no bitmap header has (the usual one is 40)");
  } else {
    return Fail(
        IconReadError::UnknownImage, index,
        "neither a bitmap nor a PNG file (starts with a header size of " + N(headerSize) + ")");
  }
  if (height < 0) {
    return Fail(IconReadError::BadBitmap, index,
                "bitmap of height " + S(height) +
                    " in its header: rows from the top, which an icon's bitmap never has");
  }
  if (width <= 0 || height == 0) {
    return Fail(IconReadError::BadBitmap, index,
                "bitmap of " + S(width) + " x " + S(height) + " in its header");
  }
  if (planes != 1) {
    return Fail(IconReadError::BadBitmap, index, "bitmap of " + N(planes) + " planes, not 1");
  }
  if (bitCount == 16) {
    return Fail(IconReadError::BadBitmap, index,
                "bitmap of 16 bits per pixel, which icons do not hold (1, 4, 8, 24 or 32 are "
                "read)");
  }
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) {
    return Fail(IconReadError::BadBitmap, index, "bitmap of " + N(bitCount) + " bits per pixel");
  }
  if (compression != 0) {
    return Fail(IconReadError::BadBitmap, index,
                "compressed bitmap (compression " + N(compression) + CompressionName(compression) +
                    "), which icons do not hold");
  }
  // The stored height is twice the picture's, so an odd one cannot be halved into equal numbers of
  // colour and mask rows.
  if (height % 2 != 0) {
    return Fail(IconReadError::BadBitmap, index,
                "bitmap of odd height " + S(height) +
                    " in its header, which counts the colour rows and as many mask rows");
  }
  const std::int64_t imageHeight = height / 2;
  // Catches a header that gives the plain height instead of the doubled one. Directory 32 with
  // header 32 would halve to 16 and is refused; directory 32 with header 64 halves to 32 and
  // passes. Other disagreements are let through, and the bitmap's own header then decides the
  // size.
  if (!DirectoryAgrees(directoryHeight, imageHeight) && directoryHeight == height) {
    return Fail(IconReadError::BadBitmap, index,
                "bitmap height " + S(height) + " in its header, the directory's " +
                    S(directoryHeight) + " where it should be twice that (colour and mask rows)");
  }
  // With both sides at most 2^24, a row takes at most 2^26 bytes and all rows 2^50, so the 64-bit
  // sums in ColourEnd and MaskEnd cannot overflow, and both sides fit the int32 fields they are
  // copied to.
  if (width > (1 << 24) || imageHeight > (1 << 24)) {
    return Fail(IconReadError::BadBitmap, index,
                "bitmap of " + S(width) + " x " + S(imageHeight) + " in its header");
  }
  if (coloursUsed > 256) {
    return Fail(IconReadError::BadBitmap, index,
                "colour table of " + N(coloursUsed) + " entries at " + N(bitCount) +
                    " bits per pixel (256 at most)");
  }
  std::uint64_t colours = coloursUsed;
  // A count of 0 stands for the full table at 8 bits or fewer: 2, 16 or 256 entries for 1, 4 or 8
  // bits. At 24 and 32 bits it means no table.
  if (colours == 0 && bitCount <= 8) colours = std::uint64_t{1} << bitCount;
  layout.Width = width;
  layout.Height = imageHeight;
  layout.BitCount = bitCount;
  layout.PaletteAt = headerSize;
  layout.Colours = colours;
  // Deeper bitmaps may have a table too, for displays of few colours; the rows follow it.
  layout.RowsAt = headerSize + colours * layout.PaletteEntry;
  // Rows are rounded up to whole 32-bit words. At width 17 and 4 bits, 68 bits become 3 words or
  // 12 bytes; the mask row of 17 bits becomes 1 word or 4 bytes.
  layout.RowBytes = (static_cast<std::uint64_t>(width) * bitCount + 31) / 32 * 4;
  layout.MaskRowBytes = (static_cast<std::uint64_t>(width) + 31) / 32 * 4;
  // Only the colour rows must fit here. Whether the mask rows are needed as well depends on the
  // alpha values, which DecodeBitmap looks at. Passing this check also proves that the colour
  // table lies inside the entry, since it comes before the rows.
  if (layout.ColourEnd() > data.size()) {
    return Fail(IconReadError::BadBitmap, index,
                "a " + S(width) + " x " + S(imageHeight) + " " + N(bitCount) +
                    "-bit bitmap needs " + N(layout.ColourEnd()) + " bytes; the entry has " +
                    N(data.size()));
  }
  return {};
}

// The size and bit count of a PNG entry, from its IHDR chunk (the first chunk, 13 bytes).
IconReadResult ReadPngEntry(std::span<const std::uint8_t> data, std::int32_t index,
                            IconEntryInfo& info) {
  // 29 bytes: the signature (8), the chunk's length (4) and type (4), and the 13 bytes of IHDR
  // data. The length is thus at offset 8, the type at 12 and the data at 16.
  if (data.size() < 8 + 8 + 13 || Be32(data.data() + 8) != 13 ||
      std::memcmp(data.data() + 12, "IHDR", 4) != 0) {
    return Fail(IconReadError::BadPng, index, "a PNG file without an IHDR chunk at its start");
  }
  const std::uint8_t* ihdr = data.data() + 16;
  const std::uint32_t width = Be32(ihdr);
  const std::uint32_t height = Be32(ihdr + 4);
  const std::uint32_t depth = ihdr[8];
  const std::uint32_t colourType = ihdr[9];
  // Samples per pixel, indexed by PNG colour type. The types 1 and 5 do not exist and stay 0,
  // which is refused below along with types above 6. Type 6 at depth 8 gives 4 * 8 = 32 bits per
  // pixel.
  static constexpr std::uint32_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  const std::uint32_t channels = colourType < 7 ? kChannels[colourType] : 0;
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) {
    return Fail(IconReadError::BadPng, index, "PNG of " + N(width) + " x " + N(height) + " pixels");
  }
  if (channels == 0 || (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16)) {
    return Fail(IconReadError::BadPng, index,
                "PNG of colour type " + N(colourType) + " at bit depth " + N(depth));
  }
  info.Format = IconEntryFormat::Png;
  info.Width = static_cast<std::int32_t>(width);
  info.Height = static_cast<std::int32_t>(height);
  info.BitCount = depth * channels;
  return {};
}

// What an entry's data holds, once its place in the file is known to be sound.
IconReadResult ReadEntryContents(std::span<const std::uint8_t> data, std::int32_t index,
                                 IconEntryInfo& info) {
  // The signature must be tried first: read as a bitmap, its first four bytes would be taken for a
  // header size of 0x474E5089 and the entry refused as unknown.
  if (data.size() >= 8 && std::memcmp(data.data(), kPngSignature, 8) == 0) {
    return ReadPngEntry(data, index, info);
  }
  if (data.size() < 4) {
    return Fail(IconReadError::UnknownImage, index,
                "neither a bitmap nor a PNG file (" + N(data.size()) + " bytes)");
  }
  // The layout is used only to judge the entry and fill in its size and bit count. DecodeBitmap
  // works it out again from the same bytes, so nothing of it has to be kept in the entry.
  BitmapLayout layout;
  IconReadResult read = ReadBitmapLayout(data, index, info.DirectoryHeight, layout);
  if (!read.ok()) return read;
  info.Format = IconEntryFormat::Bitmap;
  info.Width = static_cast<std::int32_t>(layout.Width);
  info.Height = static_cast<std::int32_t>(layout.Height);
  info.BitCount = layout.BitCount;
  return {};
}

// The mask bit of pixel x in a mask row: set means transparent.
bool MaskBit(const std::uint8_t* row, std::int64_t x) {
  // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted right by 7 - 2 = 5.
  return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// Runs in an order that puts every refusal before the pixel loop: layout, pixel limit, alpha scan,
// mask size, then memory. The loop itself therefore has no bounds checks and relies on ColourEnd
// and, where the mask is used, MaskEnd lying within data.
IconReadResult DecodeBitmap(std::span<const std::uint8_t> data, const IconEntryInfo& entry,
                            std::int32_t index, DecodedImage& image) {
  BitmapLayout layout;
  IconReadResult read = ReadBitmapLayout(data, index, entry.DirectoryHeight, layout);
  if (!read.ok()) return read;
  const std::uint64_t pixels = static_cast<std::uint64_t>(layout.Width) * layout.Height;
  if (pixels > kMaxEntryPixels) {
    return Fail(IconReadError::TooLarge, index,
                "a bitmap of " + S(layout.Width) + " x " + S(layout.Height) +
                    " pixels, more than the " + N(kMaxEntryPixels) + " read here");
  }
  const std::uint8_t* base = data.data();
  const std::int64_t width = layout.Width, height = layout.Height;
  // A 32-bit bitmap whose alpha is zero everywhere is drawn through its mask.
  bool alphaStored = false;
  // One pixel with a nonzero alpha byte is enough to make the stored alpha count for the whole
  // picture; the mask is then ignored. Bitmaps of other depths keep alphaStored false and so use
  // their mask.
  if (layout.BitCount == 32) {
    for (std::int64_t r = 0; r < height && !alphaStored; ++r) {
      const std::uint8_t* row = base + layout.RowsAt + layout.RowBytes * r;
      for (std::int64_t x = 0; x < width; ++x) {
        if (row[4 * x + 3] != 0) {
          alphaStored = true;
          break;
        }
      }
    }
  }
  // A missing or short mask is a fault only when the mask will be read. The 16 x 16 bitmap of 32
  // bits with a 40-byte header can do with 1064 bytes if it has alpha, but needs 1128 without.
  if (!alphaStored && layout.MaskEnd() > data.size()) {
    return Fail(IconReadError::BadBitmap, index,
                "a " + S(width) + " x " + S(height) + " " + N(layout.BitCount) +
                    "-bit bitmap needs " + N(layout.MaskEnd()) +
                    " bytes with its mask; the entry has " + N(data.size()));
  }
  // The memory is not cleared, which is sound because the loop below writes all four bytes of each
  // pixel: alpha comes from the 32-bit source or, whenever that is not used, from the mask.
  image.Pixels.reset(new (std::nothrow) std::uint8_t[pixels * 4]);
  if (!image.Pixels) {
    return Fail(IconReadError::OutOfMemory, index,
                "not enough memory for a picture of " + S(width) + " x " + S(height));
  }
  image.Width = static_cast<std::int32_t>(width);
  image.Height = static_cast<std::int32_t>(height);
  // The colour table, with black where the bitmap's indexes go past its end.
  std::uint8_t palette[256][3] = {};
  // The table is turned from stored blue, green, red into the red, green, blue order of the
  // output. The loop does nothing for 24 and 32 bits, where a table only takes up room before the
  // rows.
  const std::uint64_t colours = std::min<std::uint64_t>(layout.Colours, 256);
  for (std::uint64_t c = 0; c < colours && layout.BitCount <= 8; ++c) {
    const std::uint8_t* at = base + layout.PaletteAt + c * layout.PaletteEntry;
    palette[c][0] = at[2];
    palette[c][1] = at[1];
    palette[c][2] = at[0];
  }
  // Rows are stored from the bottom: stored row r is picture row height - 1 - r.
  for (std::int64_t r = 0; r < height; ++r) {
    const std::uint8_t* row = base + layout.RowsAt + layout.RowBytes * r;
    // A null mask pointer tells the pixel loop to keep the alpha it copied. Otherwise the mask
    // rows start right after the colour rows and run bottom-up like them.
    const std::uint8_t* mask =
        alphaStored ? nullptr : base + layout.ColourEnd() + layout.MaskRowBytes * r;
    std::uint8_t* out = image.Pixels.get() + static_cast<std::uint64_t>(height - 1 - r) * width * 4;
    for (std::int64_t x = 0; x < width; ++x, out += 4) {
      switch (layout.BitCount) {
        case 32:
          out[0] = row[4 * x + 2];
          out[1] = row[4 * x + 1];
          out[2] = row[4 * x];
          out[3] = row[4 * x + 3];
          break;
        // Alpha is left to the mask line after the switch, as in the indexed case below.
        case 24:
          out[0] = row[3 * x + 2];
          out[1] = row[3 * x + 1];
          out[2] = row[3 * x];
          break;
        default: {
          const std::uint32_t bits = layout.BitCount;
          // An index of 1, 4 or 8 bits never crosses a byte, since these widths divide 8. With 4
          // bits, x = 3 starts at bit 12: byte 1, shift 8 - 4 - 4 = 0, so the low half of the byte
          // is taken.
          const std::uint64_t bit = static_cast<std::uint64_t>(x) * bits;
          const std::uint32_t shift = 8 - bits - static_cast<std::uint32_t>(bit & 7);
          const std::uint32_t value = (row[bit >> 3] >> shift) & ((1u << bits) - 1);
          std::memcpy(out, palette[value], 3);
          break;
        }
      }
      // For a 32-bit bitmap without alpha this replaces the zero just copied, which would
      // otherwise make the whole picture invisible.
      if (mask != nullptr) out[3] = MaskBit(mask, x) ? 0 : 255;
    }
  }
  return {};
}

// A PNG picture needs at least this many bytes of rows before filtering (the filter bytes
// and any interlacing add more), which its compressed data cannot hold in fewer than
// 1/1032 of them: deflate's densest code gives 258 bytes for 2 bits.
std::uint64_t LeastRowBytes(const IconEntryInfo& entry) {
  // Each row is rounded up to whole bytes: 5 pixels of 1 bit take (5 + 7) / 8 = 1 byte.
  return static_cast<std::uint64_t>(entry.Height) *
         ((static_cast<std::uint64_t>(entry.Width) * entry.BitCount + 7) / 8);
}

IconReadResult DecodePngEntry(std::span<const std::uint8_t> data, const IconEntryInfo& entry,
                              std::int32_t index, DecodedImage& image) {
  const std::uint64_t pixels = static_cast<std::uint64_t>(entry.Width) * entry.Height;
  if (pixels > kMaxEntryPixels) {
    return Fail(IconReadError::TooLarge, index,
                "a PNG of " + S(entry.Width) + " x " + S(entry.Height) + " pixels, more than the " +
                    N(kMaxEntryPixels) + " read here");
  }
  // Refuses a tiny entry that claims a huge picture before memory is taken for it. A 1000 x 1000
  // PNG of 32 bits has at least 4,000,000 row bytes, so an entry of 3000 bytes, which can unfold
  // to 3,096,000 at most, is turned away.
  if (LeastRowBytes(entry) > 1032 * static_cast<std::uint64_t>(data.size())) {
    return Fail(IconReadError::BadPng, index,
                "a PNG of " + S(entry.Width) + " x " + S(entry.Height) +
                    " pixels cannot be held in an entry of " + N(data.size()) + " bytes");
  }
  PngHeader header;
  const PngDecodeOptions options{.Scale16 = true, .SkipUnusedPalette = true};
  PngStatus status = ReadPngHeader(data, header, options);
  if (status.ok()) {
    const std::uint64_t bytes = header.PixelBytes();  // the same IHDR as the entry's size
    if (bytes > kMaxEntryPixels * 4) return Fail(IconReadError::TooLarge, index, "a PNG too large");
    image.Pixels.reset(new (std::nothrow) std::uint8_t[bytes]);
    if (!image.Pixels) {
      return Fail(
          IconReadError::OutOfMemory, index,
          "not enough memory for a picture of " + N(header.Width) + " x " + N(header.Height));
    }
    // Rows go into the buffer top row first and without padding, as R, G, B, A, which is the same
    // arrangement DecodeBitmap produces.
    const PixelTarget target{image.Pixels.get(), static_cast<std::ptrdiff_t>(header.Width) * 4,
                             PixelOrder::Rgba, header.Width, header.Height};
    status = DecodePngInto(data, options, target);
  }
  // Handles a failure of the header read and of the decoding alike. The image is cleared so that a
  // half-filled buffer is not left with the caller.
  if (!status.ok()) {
    image = {};
    return Fail(IconReadError::BadPng, index,
                "a PNG that does not decode: " + PngStatusText(status));
  }
  image.Width = static_cast<std::int32_t>(header.Width);
  image.Height = static_cast<std::int32_t>(header.Height);
  return {};
}

}  // namespace

// A good result means that the header and the directory could be read, not that each entry is
// usable: callers must look at each entry's Fault. On a failure the entry list is left empty.
IconReadResult ReadIconFile(std::span<const std::uint8_t> file, IconDirectory& directory) {
  directory.Entries.clear();
  // Six bytes are compared, as many as an icon header has, so even a PNG broken off after them is
  // named as one. This has to come before the reserved field is tested, which would otherwise
  // report a PNG's first two bytes as a bad value.
  if (file.size() >= 6 && std::memcmp(file.data(), kPngSignature, 6) == 0) {
    return Fail(IconReadError::PngFile, -1, "is a PNG file, not an icon");
  }
  if (file.size() < 6) {
    return Fail(IconReadError::TooShort, -1,
                "too short for an icon file (" + N(file.size()) + " bytes)");
  }
  const std::uint32_t reserved = Le16(file.data());
  const std::uint32_t type = Le16(file.data() + 2);
  const std::uint32_t count = Le16(file.data() + 4);
  if (reserved != 0) {
    return Fail(IconReadError::BadReserved, -1,
                "not an icon file (the header's reserved field is " + N(reserved) + ", not 0)");
  }
  if (type != 1 && type != 2) {
    return Fail(IconReadError::BadType, -1,
                "not an icon file (type " + N(type) + "; an icon is type 1, a cursor type 2)");
  }
  directory.Type = type == 1 ? IconFileType::Icon : IconFileType::Cursor;
  const char* what = type == 1 ? "the icon file" : "the cursor file";
  if (count == 0) return Fail(IconReadError::NoEntries, -1, std::string(what) + " holds no images");
  // The first offset at which image data may start: for 2 entries, 6 + 32 = 38.
  const std::uint64_t directoryEnd = 6 + 16 * static_cast<std::uint64_t>(count);
  if (directoryEnd > file.size()) {
    return Fail(IconReadError::DirectoryPastEnd, -1,
                "the directory of " + N(count) + " entries needs " + N(directoryEnd) +
                    " bytes; the file has " + N(file.size()));
  }

  std::vector<IconEntryInfo>& entries = directory.Entries;
  entries.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::int32_t index = static_cast<std::int32_t>(i);
    const std::uint8_t* at = file.data() + 6 + 16 * i;
    IconEntryInfo& info = entries[i];
    info.DirectoryWidth = at[0] == 0 ? 256 : at[0];
    info.DirectoryHeight = at[1] == 0 ? 256 : at[1];
    info.DirectoryBitCount = Le16(at + 6);
    // A cursor's directory entry keeps its hotspot in the two 16-bit fields where an icon's has
    // planes and bit count.
    if (directory.Type == IconFileType::Cursor) {
      info.HotspotX = Le16(at + 4);
      info.HotspotY = Le16(at + 6);
    }
    info.Bytes = Le32(at + 8);
    info.Offset = Le32(at + 12);
    // Added in 64 bits: offset 0xFFFFFFF0 with 0x20 bytes would wrap to 0x10 in 32 bits and seem
    // to lie inside the file.
    const std::uint64_t end = static_cast<std::uint64_t>(info.Offset) + info.Bytes;
    if (info.Bytes == 0) {
      info.Fault = Fail(IconReadError::EmptyEntry, index, "no image data (0 bytes)");
    } else if (info.Offset < directoryEnd) {
      info.Fault = Fail(IconReadError::EntryInDirectory, index,
                        "image data at offset " + N(info.Offset) +
                            ", inside the header and directory (" + N(directoryEnd) + " bytes)");
    } else if (end > file.size()) {
      info.Fault = Fail(IconReadError::EntryPastEnd, index,
                        N(info.Bytes) + " bytes at offset " + N(info.Offset) +
                            " run past the end of the file (" + N(file.size()) + " bytes)");
    }
  }

  // Entries that start at one offset share their data; one that starts inside another's
  // data has a place that cannot be right. Swept in the order of the offsets, keeping the
  // entry that reaches furthest among those that start earlier.
  std::vector<std::uint32_t> order;
  order.reserve(count);
  // Entries already at fault stay out of the sweep, so a wrong offset or length cannot put the
  // blame on a sound neighbour.
  for (std::uint32_t i = 0; i < count; ++i) {
    if (entries[i].Fault.ok()) order.push_back(i);
  }
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return entries[a].Offset != entries[b].Offset ? entries[a].Offset < entries[b].Offset : a < b;
  });
  // reach is the offset just past the furthest data so far and reacher the entry it belongs to. If
  // entry 0 has 100 bytes at 38, reach is 138: an entry starting at 100 is at fault, one starting
  // at 138 is not.
  std::uint64_t reach = 0;
  std::uint32_t reacher = 0;
  for (std::size_t k = 0; k < order.size();) {
    const std::uint32_t offset = entries[order[k]].Offset;
    std::size_t group_end = k;
    // Entries with the same offset are judged as one group against reach as it stood before them;
    // taken singly, the second would seem to start inside the first.
    while (group_end < order.size() && entries[order[group_end]].Offset == offset)
      ++group_end;
    if (offset < reach) {
      const IconEntryInfo& owner = entries[reacher];
      for (std::size_t g = k; g < group_end; ++g) {
        entries[order[g]].Fault =
            Fail(IconReadError::EntriesOverlap, static_cast<std::int32_t>(order[g]),
                 "image data at offset " + N(offset) + " starts inside entry " + N(reacher) +
                     "'s (bytes " + N(owner.Offset) + " to " + N(reach - 1) + ")");
      }
    } else {
      // Only a group that passed moves reach; one found at fault does not, so later entries are
      // not measured against it. On equal ends the lower index stays the reacher, as the sort puts
      // it first.
      for (std::size_t g = k; g < group_end; ++g) {
        const std::uint64_t end = std::uint64_t{offset} + entries[order[g]].Bytes;
        if (end > reach) {
          reach = end;
          reacher = order[g];
        }
      }
    }
    k = group_end;
  }

  for (std::uint32_t i = 0; i < count; ++i) {
    IconEntryInfo& info = entries[i];
    if (!info.Fault.ok()) continue;
    // The range was checked above, as subspan requires. The entry's format, size and bit count are
    // filled in only on success; otherwise the result becomes its Fault.
    info.Fault = ReadEntryContents(file.subspan(info.Offset, info.Bytes),
                                   static_cast<std::int32_t>(i), info);
  }
  return {};
}

// The strict form of ReadIconFile: the first entry at fault, in directory order, fails the whole
// call. The entries are handed over even then, so the caller can still see what was read.
IconReadResult ReadIconDirectory(std::span<const std::uint8_t> file,
                                 std::vector<IconEntryInfo>& entries) {
  IconDirectory directory;
  IconReadResult read = ReadIconFile(file, directory);
  entries = std::move(directory.Entries);
  if (!read.ok()) return read;
  for (const IconEntryInfo& entry : entries) {
    if (!entry.Fault.ok()) return entry.Fault;
  }
  return {};
}

IconReadResult DecodeIconEntry(std::span<const std::uint8_t> file, const IconEntryInfo& entry,
                               std::int32_t index, DecodedImage& image) {
  image = {};
  if (!entry.Fault.ok()) return entry.Fault;
  // The entry and the file bytes arrive separately, so the range is checked again against this
  // file before the subspan is taken.
  if (std::uint64_t{entry.Offset} + entry.Bytes > file.size() || entry.Bytes == 0) {
    return Fail(IconReadError::EntryPastEnd, index, "image data outside the file");
  }
  const std::span<const std::uint8_t> data = file.subspan(entry.Offset, entry.Bytes);
  IconReadResult read = entry.Format == IconEntryFormat::Png
                            ? DecodePngEntry(data, entry, index, image)
                            : DecodeBitmap(data, entry, index, image);
  // Whatever the decoder had set by the time it failed is dropped, so a failed call returns an
  // empty image.
  if (!read.ok()) image = {};
  return read;
}

}  // namespace pixvue
