/*
 * Makes the PNG files the tests open, the pixels a view should show for them, and the reference
 * icons to compare with. Small pictures are encoded whole in memory and then written, while block
 * pictures go row by row through zlib, so that even a very large one is never held in memory at
 * once. Failures come back as false or an empty optional, which the tests assert on.
 */
#include "tests/gtk_e2e/pictures.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>

#include "tests/gtk_e2e/child_process.h"
#include "tests/reference/view_model.h"
#include "tests/unit/icon/icon_test_support.h"

namespace pixvue::gtk_e2e {

std::optional<Bytes> ReadFile(const fs::path& path) {
  return test::ReadBytes(path.string());
}

// Not test::WriteBytes: that one does not say whether the write went through.
bool WriteFile(const fs::path& path, const Bytes& bytes) {
  // An existing file is replaced. If the open fails, the write does nothing and the stream's
  // failed state makes the result false.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool WriteRgbaPng(const fs::path& path, int width, int height, const Bytes& rgba) {
  return WriteFile(path, test::MakeRgbaPng(static_cast<std::uint32_t>(width),
                                           static_cast<std::uint32_t>(height), rgba));
}

Bytes VariedRgba(int width, int height, int seed) {
  return model::VariedPixels(width, height, seed);
}

bool WriteVariedPng(const fs::path& path, int width, int height, int seed) {
  return WriteRgbaPng(path, width, height, VariedRgba(width, height, seed));
}

Shot OverSilver(int width, int height, const Bytes& rgba) {
  Shot s{width, height, {}};
  // Four bytes make a pixel, and an incomplete one at the end is dropped: 10 bytes give two
  // pixels, as i = 8 fails 11 < 10.
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const int a = rgba[i + 3];
    s.Pixels.push_back(MakeRgb(static_cast<std::uint8_t>(model::Blend(rgba[i], 0xC0, a)),
                               static_cast<std::uint8_t>(model::Blend(rgba[i + 1], 0xC0, a)),
                               static_cast<std::uint8_t>(model::Blend(rgba[i + 2], 0xC0, a))));
  }
  return s;
}

BlockPicture Blocks(int width, int height) {
  // Opaque colours none of which comes near the view's silver.
  return {width,
          height,
          {MakeRgb(200, 30, 40), MakeRgb(20, 60, 200), MakeRgb(30, 170, 60), MakeRgb(250, 240, 0),
           MakeRgb(0, 0, 0), MakeRgb(255, 255, 255), MakeRgb(120, 0, 140)}};
}

namespace {

// Most significant byte first, as PNG requires, whatever the machine's own order: 13 becomes 0, 0,
// 0, 13.
void PutBe32(std::FILE* out, std::uint32_t v) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                             static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  std::fwrite(b, 1, 4, out);
}

// The length counts the data alone, while the checksum covers the type and the data. Without data
// the second crc32 call must be skipped: given a null pointer it returns the initial value, which
// would lose the type's checksum.
void PutChunk(std::FILE* out, const char* type, const std::uint8_t* data, std::size_t size) {
  PutBe32(out, static_cast<std::uint32_t>(size));
  std::fwrite(type, 1, 4, out);
  if (size > 0) std::fwrite(data, 1, size, out);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
  PutBe32(out, static_cast<std::uint32_t>(crc));
}

// Closes the file on every return from WriteBlockPng, the early one after a failed deflateInit
// included.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool WriteBlockPng(const fs::path& path, const BlockPicture& picture) {
  std::unique_ptr<std::FILE, FileCloser> out(std::fopen(path.c_str(), "wb"));
  if (!out) return false;
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::fwrite(kSignature, 1, 8, out.get());
  // The last three bytes stay zero: deflate compression, the standard filter method and no
  // interlacing.
  std::uint8_t header[13] = {};
  for (int i = 0; i < 4; ++i) {
    // A width of 16384 (0x4000) gives 0, 0, 0x40, 0.
    header[i] =
        static_cast<std::uint8_t>(static_cast<std::uint32_t>(picture.Width) >> (24 - 8 * i));
    header[4 + i] =
        static_cast<std::uint8_t>(static_cast<std::uint32_t>(picture.Height) >> (24 - 8 * i));
  }
  header[8] = 8;  // bits a sample
  header[9] = 3;  // palette indexes
  PutChunk(out.get(), "IHDR", header, sizeof header);
  Bytes palette;
  for (Rgb c : picture.Palette)
    palette.insert(palette.end(), {RedOf(c), GreenOf(c), BlueOf(c)});
  PutChunk(out.get(), "PLTE", palette.data(), palette.size());

  // The rows through zlib, a chunk of image data whenever its output fills up.
  z_stream z{};
  if (deflateInit(&z, 1) != Z_OK) return false;
  // One byte more than the width, for the filter type that starts each PNG row.
  Bytes row(static_cast<std::size_t>(picture.Width) + 1);
  Bytes chunk(1 << 20);
  bool ok = true;
  auto drain = [&](int flush) {
    // A full output buffer may mean that more is waiting, so deflate is called again until it
    // leaves room. By then it has taken all the input, which lets the caller reuse row. If the
    // output ended exactly at the buffer's end, the extra call makes nothing and no empty chunk is
    // written.
    do {
      z.next_out = chunk.data();
      z.avail_out = static_cast<uInt>(chunk.size());
      const int status = deflate(&z, flush);
      if (status == Z_STREAM_ERROR) ok = false;
      const std::size_t made = chunk.size() - z.avail_out;
      if (made > 0) PutChunk(out.get(), "IDAT", chunk.data(), made);
    } while (z.avail_out == 0);
  };
  for (int y = 0; y < picture.Height && ok; ++y) {
    row[0] = 0;  // no filter
    for (int x = 0; x < picture.Width; ++x)
      row[static_cast<std::size_t>(x) + 1] = static_cast<std::uint8_t>(picture.IndexAt(x, y));
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(row.size());
    drain(Z_NO_FLUSH);
  }
  // No input is left; Z_FINISH makes deflate write out what it still holds and end the stream,
  // which must come before IEND.
  z.next_in = nullptr;
  z.avail_in = 0;
  drain(Z_FINISH);
  deflateEnd(&z);
  PutChunk(out.get(), "IEND", nullptr, 0);
  return ok && std::ferror(out.get()) == 0;
}

std::optional<Bytes> ReferenceIcon(const fs::path& png, const fs::path& scratch) {
  // A new folder for each call, so that an icon from an earlier call is not counted among this
  // one's results, even when the callers share scratch.
  static int count = 0;
  const fs::path folder = scratch / ("reference-" + std::to_string(++count));
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  ChildProcess::Options options;
  options.Arguments = {PIXVUE_CONVERT_EXE, "-q", "-j",        "1", "-o",
                       folder.string(),    "--", png.string()};
  options.Environment = InheritedEnvironment();
  const std::optional<ChildEnd> end = RunToEnd(options, Millis(120000));
  const std::vector<std::string> made = Names(folder);
  // Exactly one file must have been made; its name is taken from the folder, not worked out from
  // the PNG's.
  if (!end || *end != ExitedWith(0) || made.size() != 1) return std::nullopt;
  return ReadFile(folder / made[0]);
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code a missing folder gives an empty list instead of an exception. Directory
  // order is unspecified, hence the sort, which goes by bytes: README.ico comes before logo.ico.
  for (const auto& entry : fs::directory_iterator(folder, error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace pixvue::gtk_e2e
