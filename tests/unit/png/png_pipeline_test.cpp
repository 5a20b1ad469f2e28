// Decoding on several threads (PngDecodeOptions::Threads): the same bytes and the same
// verdict as on one, for every layout, both byte orders and bottom-up targets, and every
// way the image data can fail.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "png/png_decoder.h"
#include "png/png_pipeline.h"
#include "tests/unit/png/png_test_support.h"
#include "tests/utf8_path.h"

#if defined(__linux__)
#include <sys/resource.h>
#endif

namespace pixvue {
namespace {

using testing::Bytes;
using testing::Format;
using testing::PngBuilder;
using Samples = std::vector<std::uint16_t>;

struct Result {
  PngStatus status;
  Bytes pixels;  // the target's rows, top row first (what the decode wrote, even on failure)
};

// Decodes into a target of the file's size with `threads` threads, bottom-up when asked;
// the target starts filled with 0xA5 so that a row left unwritten shows.
Result Decode(const Bytes& file, unsigned threads, PixelOrder order, bool bottomUp) {
  Result r;
  PngDecodeOptions options;
  options.Scale16 = true;
  options.Threads = threads;
  PngHeader header;
  r.status = ReadPngHeader(file, header, options);
  if (!r.status.ok()) return r;
  const std::size_t rowBytes = static_cast<std::size_t>(header.Width) * 4;
  const std::size_t stride = rowBytes + 8;  // a gap between rows, which stays as it was
  Bytes memory(stride * header.Height, 0xA5);
  PixelTarget target;
  target.Width = header.Width;
  target.Height = header.Height;
  target.Order = order;
  if (bottomUp) {
    target.TopRow = memory.data() + stride * (header.Height - 1);
    target.RowStride = -static_cast<std::ptrdiff_t>(stride);
  } else {
    target.TopRow = memory.data();
    target.RowStride = static_cast<std::ptrdiff_t>(stride);
  }
  r.status = DecodePngInto(file, options, target);
  for (std::uint32_t y = 0; y < header.Height; ++y) {
    const std::uint8_t* row = target.TopRow + static_cast<std::ptrdiff_t>(y) * target.RowStride;
    r.pixels.insert(r.pixels.end(), row, row + stride);  // the gap too
  }
  return r;
}

std::string Describe(const PngStatus& s) {
  return PngStatusText(s);
}

// Every thread count gives what one thread gives, in both orders, top-down and bottom-up.
void ExpectSameOnAnyThreads(const Bytes& file, const std::string& name) {
  for (const PixelOrder order : {PixelOrder::Rgba, PixelOrder::Bgra}) {
    for (const bool bottomUp : {false, true}) {
      const Result one = Decode(file, 1, order, bottomUp);
      for (const unsigned threads : {2u, 3u, 4u, 5u, 6u}) {
        const Result many = Decode(file, threads, order, bottomUp);
        SCOPED_TRACE(name + ", " + std::to_string(threads) + " threads, " +
                     (order == PixelOrder::Bgra ? "BGRA" : "RGBA") +
                     (bottomUp ? ", bottom-up" : ", top-down"));
        EXPECT_EQ(Describe(many.status), Describe(one.status));
        // Pixels are only comparable on success: a failed decode leaves any part written.
        if (one.status.ok()) {
          EXPECT_TRUE(many.pixels == one.pixels) << "pixels differ";
        }
      }
    }
  }
}

Samples Random(const Format& f, std::mt19937& rng) {
  Samples s(static_cast<std::size_t>(f.width) * f.height * f.Channels());
  // Smooth with noise, so that the filters have something to predict.
  const std::uint32_t top = 1u << f.depth;
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<std::uint16_t>((i * 7 + rng() % 5) % top);
  return s;
}

// Rows' filters: runs of Paeth and of Average (so that pairs and fours are made, and cut
// by other rows), with the other filters between, and a stretch picked at random.
unsigned MixedFilter(std::uint32_t row) {
  static const unsigned kPattern[] = {4, 4, 4, 4, 4, 3, 3, 0, 4, 4, 1, 3, 3, 3, 3, 3,
                                      2, 4, 4, 4, 3, 4, 1, 1, 4, 4, 4, 4, 4, 4, 4, 2};
  if (row % 97 >= 64) return (row * 2654435761u >> 13) % 5;
  return kPattern[row % std::size(kPattern)];
}

Bytes MakePng(const Format& f, std::mt19937& rng, unsigned paletteSize = 256) {
  const Samples samples = Random(f, rng);
  const Bytes scanlines = testing::ScanlinesFiltered(
      f, samples, [](unsigned pass, std::uint32_t row) { return MixedFilter(row + pass); });
  std::vector<std::pair<std::string, Bytes>> before;
  if (f.colourType == 3) {
    Bytes plte, trns;
    for (unsigned i = 0; i < paletteSize; ++i) {
      plte.insert(plte.end(), {static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(i * 5),
                               static_cast<std::uint8_t>(255 - i)});
      trns.push_back(static_cast<std::uint8_t>(i * 11));
    }
    before = {{"PLTE", plte}, {"tRNS", trns}};
  } else if (f.colourType == 2 && f.depth == 8) {
    before = {{"tRNS", {0, 7, 0, 14, 0, 21}}};  // a colour key that some pixels match
  }
  return testing::SimplePng(f, scanlines, before);
}

TEST(PngPipelineTest, GeneratedPicturesGiveTheSameBytesOnAnyThreads) {
  struct Kind {
    unsigned colourType, depth;
  };
  const Kind kinds[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                        {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  struct Size {
    std::uint32_t width, height;
  };
  const Size sizes[] = {{1, 1}, {1, 70}, {70, 1}, {33, 29}, {257, 19}};
  std::mt19937 rng(9);
  for (const Kind& k : kinds) {
    for (const Size& size : sizes) {
      for (const unsigned interlace : {0u, 1u}) {
        Format f;
        f.width = size.width;
        f.height = size.height;
        f.colourType = k.colourType;
        f.depth = k.depth;
        f.interlace = interlace;
        ExpectSameOnAnyThreads(
            MakePng(f, rng), "type " + std::to_string(k.colourType) + " depth " +
                                 std::to_string(k.depth) + " " + std::to_string(size.width) + "x" +
                                 std::to_string(size.height) + (interlace ? " interlaced" : ""));
      }
    }
  }
}

// Heights just under, at and over whole batches of the ring, and rows wide enough that a
// batch holds only a few.
TEST(PngPipelineTest, HeightsAroundTheBatchBoundaries) {
  std::mt19937 rng(17);
  for (const unsigned colourType : {2u, 6u, 0u}) {
    for (const std::uint32_t width : {5u, 1001u, 4000u}) {
      Format f;
      f.width = width;
      f.colourType = colourType;
      const std::size_t rowBytes = static_cast<std::size_t>(width) * f.Channels();
      const std::uint32_t batch = PipelineBatchRows(rowBytes);
      ASSERT_GE(batch, 2u) << "rows of " << rowBytes << " bytes";
      for (const std::uint32_t height :
           {batch - 1, batch, batch + 1, 2 * batch - 1, 2 * batch + 3, 9 * batch + 2}) {
        if (height == 0 || static_cast<std::uint64_t>(height) * rowBytes > 3000000) continue;
        f.height = height;
        ExpectSameOnAnyThreads(MakePng(f, rng), "type " + std::to_string(colourType) + " " +
                                                    std::to_string(width) + "x" +
                                                    std::to_string(height));
      }
    }
  }
}

TEST(PngPipelineTest, RingStaysSmall) {
  for (const std::size_t rowBytes : {1u, 100u, 15360u, 20000u, 40000u}) {
    EXPECT_GT(PipelineBatchRows(rowBytes), 0u) << rowBytes;
    EXPECT_LE(PipelineRingBytes(rowBytes), 640u * 1024) << rowBytes;
  }
  EXPECT_EQ(PipelineBatchRows(std::size_t{1} << 20), 0u);  // rows this long stay on one thread
  EXPECT_EQ(PipelineAutomaticThreads(48 * 48 * 4), 1u);    // an icon never starts a thread
}

// ---------------------------------------------------------------------------------------
// Failures: every one gives the same status on several threads as on one, and the decode
// returns (the threads are stopped and joined).

// 256 x 256 RGBA in stored blocks of 65535 bytes: five blocks, the last one late in the
// picture, so that damage can be put at a known place.
struct StoredPicture {
  Format format;
  Bytes scanlines;
  Bytes zlib;
};

StoredPicture MakeStored() {
  StoredPicture p;
  p.format.width = 256;
  p.format.height = 256;
  p.format.colourType = 6;
  std::mt19937 rng(3);
  const Samples samples = Random(p.format, rng);
  p.scanlines = testing::ScanlinesFiltered(
      p.format, samples, [](unsigned, std::uint32_t row) { return MixedFilter(row); });
  // Stored blocks by hand: a header byte, LEN and NLEN, then the bytes.
  p.zlib = {0x78, 0x01};
  for (std::size_t at = 0; at < p.scanlines.size(); at += 65535) {
    const std::size_t len = std::min<std::size_t>(65535, p.scanlines.size() - at);
    p.zlib.push_back(at + len == p.scanlines.size() ? 1 : 0);
    p.zlib.insert(p.zlib.end(),
                  {static_cast<std::uint8_t>(len), static_cast<std::uint8_t>(len >> 8),
                   static_cast<std::uint8_t>(~len), static_cast<std::uint8_t>(~len >> 8)});
    p.zlib.insert(p.zlib.end(), p.scanlines.begin() + static_cast<std::ptrdiff_t>(at),
                  p.scanlines.begin() + static_cast<std::ptrdiff_t>(at + len));
  }
  testing::PutBe32(p.zlib, testing::PlainAdler32(p.scanlines));
  return p;
}

Bytes WithImageData(const Format& f, const Bytes& zlib) {
  return PngBuilder().Ihdr(f).Idat(zlib).Iend().Build();
}

void ExpectSameFailure(const Bytes& file, PngError expected, const std::string& name) {
  for (const unsigned threads : {1u, 2u, 3u, 5u}) {
    const Result r = Decode(file, threads, PixelOrder::Bgra, true);
    EXPECT_EQ(r.status.Error, expected)
        << name << ", " << threads << " threads: " << Describe(r.status);
  }
}

TEST(PngPipelineTest, FailuresGiveTheSameStatus) {
  const StoredPicture p = MakeStored();
  const std::size_t n = p.zlib.size();
  ASSERT_GT(p.scanlines.size(), 4u * 65535);

  // The stream cut short at several points (the zlib data ends, the chunk is whole).
  for (const double at : {0.001, 0.3, 0.75, 0.999}) {
    const Bytes cut(p.zlib.begin(), p.zlib.begin() + static_cast<std::ptrdiff_t>(n * at));
    ExpectSameFailure(WithImageData(p.format, cut), PngError::BadDeflateData,
                      "cut at " + std::to_string(at));
  }
  // Only the Adler-32 missing or wrong.
  {
    Bytes noAdler(p.zlib.begin(), p.zlib.end() - 4);
    ExpectSameFailure(WithImageData(p.format, noAdler), PngError::BadDeflateData, "no Adler-32");
    Bytes badAdler = p.zlib;
    badAdler[n - 1] ^= 1;
    ExpectSameFailure(WithImageData(p.format, badAdler), PngError::AdlerMismatch, "bad Adler-32");
  }
  // The last stored block's length check damaged: most rows are already out.
  {
    Bytes damaged = p.zlib;
    const std::size_t last = 2 + 4 * (65535 + 5);  // the fifth block's header byte
    damaged[last + 3] ^= 0x40;                     // a bit of NLEN
    ExpectSameFailure(WithImageData(p.format, damaged), PngError::BadDeflateData, "late damage");
  }
  // Damage in a compressed stream's late rows: whatever it gives, the same on any threads.
  {
    std::mt19937 rng(5);
    Format f;
    f.width = 300;
    f.height = 200;
    f.colourType = 2;
    const Bytes scanlines = testing::ScanlinesFiltered(
        f, Random(f, rng), [](unsigned, std::uint32_t row) { return MixedFilter(row); });
    const Bytes zlib = testing::Zlib(scanlines);
    for (const std::size_t back : {std::size_t{40}, std::size_t{300}, zlib.size() / 3}) {
      Bytes damaged = zlib;
      damaged[zlib.size() - back] ^= 0x5A;
      const Bytes file = WithImageData(f, damaged);
      const Result one = Decode(file, 1, PixelOrder::Rgba, false);
      ASSERT_FALSE(one.status.ok());
      for (const unsigned threads : {2u, 4u, 5u}) {
        EXPECT_EQ(Describe(Decode(file, threads, PixelOrder::Rgba, false).status),
                  Describe(one.status))
            << "damaged " << back << " bytes from the end, " << threads << " threads";
      }
    }
  }
  // A whole stream that holds too few rows.
  {
    const std::size_t rowBytes = 1 + 256 * 4;
    const Bytes fewer(p.scanlines.begin(), p.scanlines.end() - 3 * rowBytes - 7);
    ExpectSameFailure(WithImageData(p.format, testing::Zlib(fewer)), PngError::ImageDataTooShort,
                      "too few rows");
  }
  // A CRC mismatch in the image data: found before any pixel, threads or not.
  {
    Bytes file = WithImageData(p.format, p.zlib);
    file[33 + 8 + 1000] ^= 1;  // inside the IDAT chunk's data
    ExpectSameFailure(file, PngError::CrcMismatch, "CRC");
  }
}

// ---------------------------------------------------------------------------------------
// A picture large enough for the automatic choice, and the decode where no thread can
// start.

TEST(PngPipelineTest, LargePictureOnTheAutomaticChoice) {
  Format f;
  f.width = 2000;
  f.height = 1500;  // 9 MB of RGB rows: several threads where there are cores
  f.colourType = 2;
  const std::size_t rows = f.height * (1 + std::size_t{f.width} * 3);
  if (std::thread::hardware_concurrency() > 1) {
    EXPECT_GT(PipelineAutomaticThreads(rows), 1u);
  }
  std::mt19937 rng(11);
  const Bytes scanlines = testing::ScanlinesFiltered(
      f, Random(f, rng), [](unsigned, std::uint32_t row) { return MixedFilter(row); });
  const Bytes file = WithImageData(f, testing::Zlib(scanlines, testing::BlockKind::Stored));
  const Result one = Decode(file, 1, PixelOrder::Bgra, true);
  ASSERT_TRUE(one.status.ok()) << Describe(one.status);
  const Result automatic = Decode(file, 0, PixelOrder::Bgra, true);
  ASSERT_TRUE(automatic.status.ok()) << Describe(automatic.status);
  EXPECT_TRUE(automatic.pixels == one.pixels);
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Under a limit on address space that leaves no room for a thread's stack, the decode goes
// on on the calling thread with the same result (run in a child process, as the limit is
// the whole process's).
TEST(PngPipelineDeathTest, NoThreadCanStart) {
  Format f;
  f.width = 200;
  f.height = 150;
  f.colourType = 6;
  std::mt19937 rng(13);
  const Bytes file = MakePng(f, rng);
  const Result one = Decode(file, 1, PixelOrder::Rgba, false);
  ASSERT_TRUE(one.status.ok());
  const auto child = [&] {
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = pages * 4096ul + (6ul << 20);  // less than a stack
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
    const Result many = Decode(file, 4, PixelOrder::Rgba, false);
    std::_Exit(!many.status.ok() ? 1 : many.pixels != one.pixels ? 2 : 0);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}
#endif

// ---------------------------------------------------------------------------------------
// The shared test suite's files, every one.

TEST(PngPipelineTest, SuiteFilesGiveTheSameBytesOnAnyThreads) {
  namespace fs = std::filesystem;
  const fs::path dir = test::Utf8Path(PIXVUE_SHARED_DIR) / "pngsuite";
  if (!fs::is_directory(dir))
    GTEST_SKIP() << PIXVUE_SHARED_DIR "/pngsuite is absent: the suite's files are not run";
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".png") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  for (const fs::path& path : files) {
    std::ifstream in(path, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ExpectSameOnAnyThreads(file, path.filename().string());
  }
}

}  // namespace
}  // namespace pixvue
