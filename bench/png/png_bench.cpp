// PNG decoding speed: our decoder, libpng and libspng side by side on the same files, all
// three producing 8-bit R, G, B, A (checked byte for byte), with each one's throughput in
// decoded bytes per second and our ratio to the others. Also the most heap our decoder
// holds per file, and on a decompression bomb.
//
//   png_bench [--min-time SECONDS] [--once] [--bomb-mib N] PATH...
//
// Each PATH is a PNG file or a folder, whose PNG files count as one input (many small
// icons). --once decodes everything once (a smoke run: the pixels are still compared).
#include <png.h>
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "png/png_decoder.h"

// ---------------------------------------------------------------------------------------
// Heap accounting: every operator new of the program goes through here.

namespace {
std::atomic<std::size_t> gHeapNow{0};
std::atomic<std::size_t> gHeapPeak{0};
constexpr std::size_t kHeader = 16;

// Kept out of line: inlined into the replaced operators, GCC mistakes the bookkeeping
// for mismatched allocation calls.
[[gnu::noinline]] void* CountedAlloc(std::size_t n) {
  void* p = std::malloc(n + kHeader);
  if (p == nullptr) return nullptr;
  std::memcpy(p, &n, sizeof n);
  const std::size_t now = gHeapNow += n;
  std::size_t peak = gHeapPeak.load();
  while (now > peak && !gHeapPeak.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(p) + kHeader;
}

[[gnu::noinline]] void CountedFree(void* q) {
  if (q == nullptr) return;
  void* p = static_cast<char*>(q) - kHeader;
  std::size_t n;
  std::memcpy(&n, p, sizeof n);
  gHeapNow -= n;
  std::free(p);
}
}  // namespace

void* operator new(std::size_t n) {
  if (void* p = CountedAlloc(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = CountedAlloc(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return CountedAlloc(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return CountedAlloc(n);
}
void operator delete(void* p) noexcept {
  CountedFree(p);
}
void operator delete[](void* p) noexcept {
  CountedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
  CountedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  CountedFree(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  CountedFree(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  CountedFree(p);
}

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using CBuffer = std::unique_ptr<std::uint8_t, FreeDeleter>;

// ---------------------------------------------------------------------------------------
// The three decoders, each to R, G, B, A in a buffer of its own.

struct Picture {
  std::uint32_t width = 0, height = 0;
  const std::uint8_t* pixels = nullptr;
  std::size_t Bytes() const { return std::size_t{width} * height * 4; }
};

bool DecodeOurs(const Bytes& file, pixvue::DecodedImage& image, Picture& out) {
  if (!pixvue::DecodePngDetailed(file, image).ok()) return false;
  out = {static_cast<std::uint32_t>(image.Width), static_cast<std::uint32_t>(image.Height),
         image.Pixels.get()};
  return true;
}

struct MemoryReader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (r->size - r->pos < n) png_error(png, "read past the end");
  std::memcpy(out, r->data + r->pos, n);
  r->pos += n;
}

// libpng reports errors by longjmp, so this function holds nothing that needs a destructor:
// its buffers are malloc'ed and freed by hand.
bool DecodeLibpngRaw(const std::uint8_t* data, std::size_t size, std::uint8_t** pixels,
                     std::uint32_t* width, std::uint32_t* height) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  MemoryReader reader{data, size, 0};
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
  png_set_strip_16(png);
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
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::free(rows);
  *pixels = buffer;
  *width = w;
  *height = h;
  return true;
}

bool DecodeLibpng(const Bytes& file, CBuffer& holder, Picture& out) {
  std::uint8_t* pixels = nullptr;
  if (!DecodeLibpngRaw(file.data(), file.size(), &pixels, &out.width, &out.height)) return false;
  holder.reset(pixels);
  out.pixels = pixels;
  return true;
}

bool DecodeSpng(const Bytes& file, CBuffer& holder, Picture& out) {
  spng_ctx* ctx = spng_ctx_new(0);
  if (ctx == nullptr) return false;
  bool ok = false;
  std::size_t size = 0;
  spng_ihdr ihdr{};
  if (spng_set_png_buffer(ctx, file.data(), file.size()) == 0 && spng_get_ihdr(ctx, &ihdr) == 0 &&
      spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0) {
    holder.reset(static_cast<std::uint8_t*>(std::malloc(size)));
    ok =
        holder && spng_decode_image(ctx, holder.get(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0;
    out = {ihdr.width, ihdr.height, holder.get()};
  }
  spng_ctx_free(ctx);
  return ok;
}

// ---------------------------------------------------------------------------------------

struct Input {
  std::string name;
  std::vector<Bytes> files;
  std::uint64_t fileBytes = 0;
  std::uint64_t pixelBytes = 0;
  std::string size;  // "2048 x 2048" or "300 x 48 x 48"
};

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

enum class Decoder { Ours, Libpng, Spng };
const char* const kNames[] = {"ours", "libpng", "libspng"};

// One decode of every file of the input; false if a decoder failed.
bool DecodeAll(Decoder d, const Input& input) {
  for (const Bytes& f : input.files) {
    Picture p;
    if (d == Decoder::Ours) {
      pixvue::DecodedImage image;
      if (!DecodeOurs(f, image, p)) return false;
    } else {
      CBuffer holder;
      if (!(d == Decoder::Libpng ? DecodeLibpng(f, holder, p) : DecodeSpng(f, holder, p)))
        return false;
    }
  }
  return true;
}

// The three must give the same pixels, file by file.
bool CheckSame(const Input& input) {
  for (std::size_t i = 0; i < input.files.size(); ++i) {
    const Bytes& f = input.files[i];
    pixvue::DecodedImage image;
    CBuffer a, b;
    Picture ours, lib, spng;
    const pixvue::PngStatus status = pixvue::DecodePngDetailed(f, image);
    if (!status.ok()) {
      std::printf("%s: file %zu: our decoder fails: %s\n", input.name.c_str(), i,
                  pixvue::PngStatusText(status).c_str());
      return false;
    }
    DecodeOurs(f, image, ours);
    if (!DecodeLibpng(f, a, lib) || !DecodeSpng(f, b, spng)) {
      std::printf("%s: file %zu: libpng or libspng fails\n", input.name.c_str(), i);
      return false;
    }
    for (const Picture* other : {&lib, &spng}) {
      if (other->width != ours.width || other->height != ours.height ||
          std::memcmp(other->pixels, ours.pixels, ours.Bytes()) != 0) {
        std::printf("%s: file %zu: pixels differ from %s\n", input.name.c_str(), i,
                    other == &lib ? "libpng" : "libspng");
        return false;
      }
    }
  }
  return true;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The median time of one pass over the input for each decoder. The passes are taken in
// rounds of one pass per decoder, so that a change in the machine's load touches all three
// alike; rounds go on for at least minTime seconds per decoder and at least 5 times.
void TimePasses(const Input& input, double minTime, double (&median)[3]) {
  std::vector<double> times[3];
  double total[3] = {};
  while (times[0].size() < 5 || total[0] < minTime || total[1] < minTime || total[2] < minTime) {
    for (int d = 0; d < 3; ++d) {
      const auto t0 = std::chrono::steady_clock::now();
      DecodeAll(static_cast<Decoder>(d), input);
      const double t = Seconds(std::chrono::steady_clock::now() - t0);
      times[d].push_back(t);
      total[d] += t;
    }
  }
  for (int d = 0; d < 3; ++d) {
    std::sort(times[d].begin(), times[d].end());
    median[d] = times[d][times[d].size() / 2];
  }
}

// The most heap our decoder holds for any one file of the input, beyond what was in use.
std::size_t PeakHeap(const Input& input) {
  std::size_t most = 0;
  for (const Bytes& f : input.files) {
    const std::size_t before = gHeapNow.load();
    gHeapPeak.store(before);
    {
      pixvue::DecodedImage image;
      pixvue::DecodePngDetailed(f, image);
    }
    most = std::max(most, gHeapPeak.load() - before);
  }
  return most;
}

// A 1 x 1 RGBA picture whose image data inflates to `mib` MiB.
Bytes MakeBomb(unsigned mib) {
  z_stream z{};
  deflateInit(&z, 9);
  Bytes packed(1 << 20);
  Bytes zeros(1 << 20, 0);
  Bytes out;
  for (unsigned i = 0; i <= mib; ++i) {
    z.next_in = zeros.data();
    z.avail_in = static_cast<uInt>(zeros.size());
    const int flush = i == mib ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = packed.data();
      z.avail_out = static_cast<uInt>(packed.size());
      deflate(&z, flush);
      out.insert(out.end(), packed.data(), packed.data() + (packed.size() - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  const auto be32 = [](Bytes& b, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
      b.push_back(static_cast<std::uint8_t>(v >> s));
  };
  const auto chunk = [&](Bytes& file, const char* type, const Bytes& data) {
    be32(file, static_cast<std::uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    file.insert(file.end(), typed.begin(), typed.end());
    be32(file, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
  };
  Bytes file = {137, 80, 78, 71, 13, 10, 26, 10};
  chunk(file, "IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0});
  chunk(file, "IDAT", out);
  chunk(file, "IEND", {});
  return file;
}

std::string Megabytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", bytes / 1e6);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  double minTime = 2.0;
  bool once = false;
  unsigned bombMib = 1024;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--once") {
      once = true;
    } else if (a == "--min-time" && i + 1 < argc) {
      minTime = std::atof(argv[++i]);
    } else if (a == "--bomb-mib" && i + 1 < argc) {
      bombMib = static_cast<unsigned>(std::atoi(argv[++i]));
    } else {
      paths.push_back(a);
    }
  }
  if (paths.empty()) {
    std::fprintf(stderr, "usage: png_bench [--min-time S] [--once] [--bomb-mib N] PATH...\n");
    return 2;
  }

  std::vector<Input> inputs;
  for (const std::string& p : paths) {
    Input in;
    in.name = fs::path(p).filename().string();
    std::vector<fs::path> files;
    if (fs::is_directory(p)) {
      for (const auto& e : fs::directory_iterator(p)) {
        if (e.path().extension() == ".png") files.push_back(e.path());
      }
      std::sort(files.begin(), files.end());
      in.name += "/";
    } else {
      files.push_back(p);
    }
    for (const fs::path& f : files)
      in.files.push_back(ReadFile(f));
    if (in.files.empty()) continue;
    for (const Bytes& f : in.files) {
      in.fileBytes += f.size();
      pixvue::DecodedImage image;
      Picture pic;
      if (DecodeOurs(f, image, pic)) in.pixelBytes += pic.Bytes();
      if (in.size.empty()) in.size = std::to_string(pic.width) + " x " + std::to_string(pic.height);
    }
    if (in.files.size() > 1) in.size = std::to_string(in.files.size()) + " x " + in.size;
    inputs.push_back(std::move(in));
  }

  for (const Input& in : inputs) {
    if (!CheckSame(in)) return 1;
  }
  std::printf("All %zu inputs: the three decoders give identical R, G, B, A bytes.\n\n",
              inputs.size());
  std::printf("%-22s %16s %9s %9s | %9s %9s %9s | %8s %8s | %s\n", "input", "pixels", "file MB",
              "RGBA MB", "ours", "libpng", "libspng", "/libpng", "/libspng", "peak heap / RGBA");
  std::printf("%-22s %16s %9s %9s | %9s %9s %9s |\n", "", "", "", "", "MB/s", "MB/s", "MB/s");
  std::vector<double> vsLibpng, vsSpng;
  for (const Input& in : inputs) {
    double seconds[3];
    if (once) {
      for (int d = 0; d < 3; ++d) {
        const auto t0 = std::chrono::steady_clock::now();
        DecodeAll(static_cast<Decoder>(d), in);
        seconds[d] = Seconds(std::chrono::steady_clock::now() - t0);
      }
    } else {
      TimePasses(in, minTime, seconds);
    }
    double mbps[3];
    for (int d = 0; d < 3; ++d)
      mbps[d] = static_cast<double>(in.pixelBytes) / seconds[d] / 1e6;
    const double peak = static_cast<double>(PeakHeap(in));
    const double perFile =
        static_cast<double>(in.pixelBytes) / static_cast<double>(in.files.size());
    vsLibpng.push_back(mbps[0] / mbps[1]);
    vsSpng.push_back(mbps[0] / mbps[2]);
    std::printf("%-22s %16s %9s %9s | %9.0f %9.0f %9.0f | %8.2f %8.2f | %.3f\n", in.name.c_str(),
                in.size.c_str(), Megabytes(static_cast<double>(in.fileBytes)).c_str(),
                Megabytes(static_cast<double>(in.pixelBytes)).c_str(), mbps[0], mbps[1], mbps[2],
                mbps[0] / mbps[1], mbps[0] / mbps[2], peak / perFile);
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty()      ? 0.0
           : v.size() % 2 ? v[v.size() / 2]
                          : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  };
  std::printf("\nmedian ratio: %.2f x libpng, %.2f x libspng%s\n", median(vsLibpng), median(vsSpng),
              once ? "   (one pass each: --once, not a measurement)" : "");
  std::printf(
      "(ratios: our throughput over theirs; peak heap: the most our decoder holds at once,\n"
      " over the R, G, B, A bytes it returns)\n");

  if (bombMib > 0) {
    const Bytes bomb = MakeBomb(bombMib);
    Input in;
    in.name = "bomb";
    in.files.push_back(bomb);
    const auto t0 = std::chrono::steady_clock::now();
    pixvue::DecodedImage image;
    const pixvue::PngStatus status = pixvue::DecodePngDetailed(bomb, image);
    const double t = Seconds(std::chrono::steady_clock::now() - t0);
    image.Pixels.reset();
    std::printf(
        "\nbomb: a 1 x 1 picture, %zu byte file, image data inflating to %u MiB: %s in %.2f s,"
        " peak heap %zu bytes\n",
        bomb.size(), bombMib, pixvue::PngStatusText(status).c_str(), t, PeakHeap(in));
    if (!status.ok()) return 1;
  }
  return 0;
}
