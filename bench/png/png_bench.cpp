// PNG decoding speed: our decoder, libpng and libspng side by side on the same files, all
// three producing 8-bit R, G, B, A (checked byte for byte; 16-bit files scaled with exact
// rounding, checked against libpng only, since libspng truncates), with each one's
// throughput in decoded bytes per second and our ratio to the others. Also the most heap
// our decoder holds per file, our inflater alone on the same image data, and a
// decompression bomb.
//
//   png_bench [--min-time SECONDS] [--once] [--bomb-mib N] [--threads N] PATH...
//   png_bench --per-file [--min-time SECONDS] [--worst N] [--threads N] PATH...
//
// Each PATH is a PNG file or a folder, whose PNG files count as one input (many small
// icons). --once decodes everything once (a smoke run: the pixels are still compared).
// --per-file times every PNG file under the PATHs (folders walked recursively) on its
// own, one file at a time, and summarises the ratios by group and size, naming the
// weakest files.
#include <png.h>
#include <spng.h>
#include <time.h>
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
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "png/inflate.h"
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

// --threads: PngDecodeOptions::Threads for our decoder (0, the default: its own choice).
unsigned gThreads = 0;

pixvue::PngDecodeOptions Options() {
  pixvue::PngDecodeOptions o;
  o.Scale16 = true;
  o.Threads = gThreads;
  return o;
}

// Our decoder on the calling thread alone, for the side-by-side figure on large pictures.
bool DecodeOursOnOneThread(const Bytes& file, pixvue::DecodedImage& image) {
  pixvue::PngDecodeOptions o = Options();
  o.Threads = 1;
  return pixvue::DecodePngDetailed(file, o, image).ok();
}

// The processor time of the whole process (every thread), for decodes on several threads.
double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

bool DecodeOurs(const Bytes& file, pixvue::DecodedImage& image, Picture& out) {
  if (!pixvue::DecodePngDetailed(file, Options(), image).ok()) return false;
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

void Quiet(png_structp, png_const_charp) {}  // warnings (an sRGB profile libpng knows to be off)

// libpng reports errors by longjmp, so this function holds nothing that needs a destructor:
// its buffers are malloc'ed and freed by hand.
bool DecodeLibpngRaw(const std::uint8_t* data, std::size_t size, std::uint8_t** pixels,
                     std::uint32_t* width, std::uint32_t* height) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, Quiet);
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
    const pixvue::PngStatus status = pixvue::DecodePngDetailed(f, Options(), image);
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
    pixvue::PngHeader header;
    pixvue::ReadPngHeader(f, header, Options());
    for (const Picture* other : {&lib, &spng}) {
      if (other == &spng && header.BitDepth == 16) continue;  // libspng truncates 16 bits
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

// ---------------------------------------------------------------------------------------
// Our inflater alone on a file's image data: the IDAT chunks read in place, as the decoder
// reads them, the output taken and thrown away.

std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

class IdatPieces final : public pixvue::InflateInput {
 public:
  explicit IdatPieces(const Bytes& file) : file_(file) {}
  std::span<const std::uint8_t> Next() override {
    while (at_ + 12 <= file_.size()) {
      const std::uint32_t length = Be32(file_.data() + at_);
      const bool idat = std::memcmp(file_.data() + at_ + 4, "IDAT", 4) == 0 && length > 0;
      const std::size_t body = at_ + 8;
      at_ += 12 + std::size_t{length};
      if (idat) return {file_.data() + body, length};
    }
    return {};
  }
  static std::uint64_t Length(const Bytes& file) {
    std::uint64_t total = 0;
    for (std::size_t at = 8; at + 12 <= file.size();) {
      const std::uint32_t length = Be32(file.data() + at);
      if (std::memcmp(file.data() + at + 4, "IDAT", 4) == 0) total += length;
      at += 12 + std::size_t{length};
    }
    return total;
  }

 private:
  const Bytes& file_;
  std::size_t at_ = 8;
};

class Discard final : public pixvue::InflateSink {
 public:
  std::size_t Take(const std::uint8_t*, std::size_t length) override { return length; }
};

bool InflateAlone(const Bytes& file) {
  IdatPieces pieces(file);
  Discard discard;
  std::uint64_t total = 0;
  return pixvue::InflateToSink(pieces, IdatPieces::Length(file), true, discard, 1 << 16, 0,
                               total) == pixvue::InflateError::None;
}

// ---------------------------------------------------------------------------------------
// One file at a time.

struct FileResult {
  std::string path;
  std::string group;
  std::uint32_t width = 0, height = 0;
  double seconds[3] = {};  // median time of one decode: ours, libpng, libspng
  double inflate = 0;      // median time of our inflater alone
  double cpu = 0;          // median processor time of our decode, all its threads together
  double oneThread = 0;    // large pictures: median time of our decode on one thread
  double VsLibpng() const { return seconds[1] / seconds[0]; }
  double VsSpng() const { return seconds[2] / seconds[0]; }
};

// Medians of one decode of the file by each decoder (and of our inflater alone), timed in
// rounds of one batch per decoder; a batch repeats the decode enough times to last about
// 50 microseconds, and rounds go on for at least minTime seconds per decoder and 5 times.
// Large pictures are also decoded by ours on one thread, in the same rounds.
void TimeFile(const Bytes& file, double minTime, bool large, FileResult& r) {
  const int kinds = large ? 5 : 4;
  const auto once = [&](int d) {
    Picture p;
    if (d == 0) {
      pixvue::DecodedImage image;
      DecodeOurs(file, image, p);
    } else if (d == 3) {
      InflateAlone(file);
    } else if (d == 4) {
      pixvue::DecodedImage image;
      DecodeOursOnOneThread(file, image);
    } else {
      CBuffer holder;
      if (d == 1) {
        DecodeLibpng(file, holder, p);
      } else {
        DecodeSpng(file, holder, p);
      }
    }
  };
  const auto t0 = std::chrono::steady_clock::now();
  once(0);
  const double first = Seconds(std::chrono::steady_clock::now() - t0);
  const int batch = first >= 50e-6 ? 1 : static_cast<int>(50e-6 / std::max(first, 1e-8)) + 1;
  std::vector<double> times[5], cpu;
  double total[5] = {};
  const auto enough = [&] {
    if (times[0].size() < 5) return false;
    for (int d = 0; d < kinds; ++d) {
      if (total[d] < minTime) return false;
    }
    return true;
  };
  while (!enough()) {
    for (int d = 0; d < kinds; ++d) {
      // Processor time only where threads may run: reading it is a system call, which
      // would weigh on a small icon's rounds.
      const bool cpuToo = d == 0 && large;
      const double cpu0 = cpuToo ? ProcessSeconds() : 0;
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < batch; ++i)
        once(d);
      const double t = Seconds(std::chrono::steady_clock::now() - start);
      if (cpuToo) cpu.push_back((ProcessSeconds() - cpu0) / batch);
      times[d].push_back(t / batch);
      total[d] += t;
    }
  }
  for (int d = 0; d < kinds; ++d) {
    std::sort(times[d].begin(), times[d].end());
    const double median = times[d][times[d].size() / 2];
    (d == 3 ? r.inflate : d == 4 ? r.oneThread : r.seconds[d]) = median;
  }
  std::sort(cpu.begin(), cpu.end());
  if (!cpu.empty()) r.cpu = cpu[cpu.size() / 2];
}

const char* SizeClass(std::uint32_t w, std::uint32_t h) {
  const std::uint32_t m = std::max(w, h);
  return m <= 24     ? "<= 24 px"
         : m <= 48   ? "<= 48 px"
         : m <= 128  ? "<= 128 px"
         : m <= 256  ? "<= 256 px"
         : m <= 1024 ? "<= 1024 px"
                     : "> 1024 px";
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void Summarise(const char* title, const std::vector<const FileResult*>& files) {
  if (files.empty()) return;
  std::vector<double> lib, spng;
  const FileResult* weakest = files[0];
  std::size_t below = 0;
  for (const FileResult* f : files) {
    lib.push_back(f->VsLibpng());
    spng.push_back(f->VsSpng());
    if (f->VsLibpng() < weakest->VsLibpng()) weakest = f;
    if (f->VsLibpng() < 1.5) ++below;
  }
  std::printf("%-34s %6zu | %7.2f %7.2f | %7.2f %6zu | %s (%u x %u)\n", title, files.size(),
              Median(lib), Median(spng), weakest->VsLibpng(), below, weakest->path.c_str(),
              weakest->width, weakest->height);
}

int PerFile(const std::vector<std::string>& paths, double minTime, std::size_t worst) {
  std::vector<FileResult> results;
  std::size_t skipped = 0;
  for (const std::string& root : paths) {
    if (!fs::exists(root)) {
      std::printf("%s: absent, left out\n", root.c_str());
      continue;
    }
    std::vector<fs::path> files;
    if (fs::is_directory(root)) {
      for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file() && e.path().extension() == ".png") files.push_back(e.path());
      }
      std::sort(files.begin(), files.end());
    } else {
      files.push_back(root);
    }
    for (const fs::path& path : files) {
      Input one;
      one.name = path.string();
      one.files.push_back(ReadFile(path));
      pixvue::PngHeader header;
      if (!pixvue::ReadPngHeader(one.files[0], header, Options()).ok() || !CheckSame(one)) {
        ++skipped;  // CheckSame has said why
        continue;
      }
      FileResult r;
      r.path = path.string();
      r.group = root;
      r.width = header.Width;
      r.height = header.Height;
      TimeFile(one.files[0], minTime, std::uint64_t{r.width} * r.height >= 1000000, r);
      results.push_back(r);
    }
  }
  if (results.empty()) {
    std::printf("no files\n");
    return 1;
  }
  std::printf(
      "%zu files timed one at a time (%zu skipped); each decoded to identical R, G, B, A "
      "bytes by all three.\n\n",
      results.size(), skipped);
  std::printf("%-34s %6s | %7s %7s | %7s %6s | %s\n", "group", "files", "/libpng", "/libspng",
              "lowest", "<1.5x", "weakest file (vs libpng)");
  std::printf("%-34s %6s | %7s %7s |\n", "", "", "median", "median");
  std::map<std::string, std::vector<const FileResult*>> byGroup, bySize;
  std::vector<const FileResult*> all;
  for (const FileResult& r : results) {
    byGroup[r.group].push_back(&r);
    bySize[SizeClass(r.width, r.height)].push_back(&r);
    all.push_back(&r);
  }
  for (const auto& [name, files] : byGroup)
    Summarise(name.c_str(), files);
  for (const char* size :
       {"<= 24 px", "<= 48 px", "<= 128 px", "<= 256 px", "<= 1024 px", "> 1024 px"}) {
    const auto it = bySize.find(size);
    if (it != bySize.end()) Summarise(size, it->second);
  }
  Summarise("all files", all);
  // Medians over groups, so that a group of thousands of icons does not decide alone.
  std::vector<double> groupMedians;
  for (const auto& [name, files] : bySize) {
    std::vector<double> v;
    for (const FileResult* f : files)
      v.push_back(f->VsLibpng());
    groupMedians.push_back(Median(v));
  }
  std::printf("median of the size groups' medians: %.2f x libpng\n", Median(groupMedians));

  // Large pictures: the whole decode against our inflater alone on the same data.
  std::vector<const FileResult*> large;
  for (const FileResult& r : results) {
    if (std::uint64_t{r.width} * r.height >= 1000000) large.push_back(&r);
  }
  if (!large.empty()) {
    std::sort(large.begin(), large.end(), [](const FileResult* a, const FileResult* b) {
      return a->seconds[0] / a->inflate > b->seconds[0] / b->inflate;
    });
    std::vector<double> v, cpu, one;
    for (const FileResult* f : large) {
      v.push_back(f->seconds[0] / f->inflate);
      cpu.push_back(f->cpu / f->inflate);
      one.push_back(f->oneThread / f->inflate);
    }
    std::printf(
        "\n%zu pictures of 1 megapixel or more: whole decode / inflate alone: median "
        "%.2f, highest %.2f (%s)\n"
        "  the same in processor time (all threads of the decode): median %.2f, highest %.2f;\n"
        "  on one thread (Threads = 1), in the same rounds: median %.2f, highest %.2f\n",
        large.size(), Median(v), v.front(), large.front()->path.c_str(), Median(cpu),
        *std::max_element(cpu.begin(), cpu.end()), Median(one),
        *std::max_element(one.begin(), one.end()));
    std::printf("  %7s %8s %8s | %10s %10s %10s %10s | %7s\n", "/infl", "cpu/infl", "1thr/infl",
                "decode ms", "cpu ms", "1 thr ms", "inflate ms", "/libpng");
    for (std::size_t i = 0; i < large.size() && i < worst; ++i) {
      const FileResult& f = *large[i];
      std::printf("  %7.2f %8.2f %8.2f | %10.2f %10.2f %10.2f %10.2f | %7.2f  %5u x %-5u  %s\n",
                  f.seconds[0] / f.inflate, f.cpu / f.inflate, f.oneThread / f.inflate,
                  f.seconds[0] * 1e3, f.cpu * 1e3, f.oneThread * 1e3, f.inflate * 1e3, f.VsLibpng(),
                  f.width, f.height, f.path.c_str());
    }
  }

  std::vector<const FileResult*> sorted = all;
  std::sort(sorted.begin(), sorted.end(),
            [](const FileResult* a, const FileResult* b) { return a->VsLibpng() < b->VsLibpng(); });
  std::printf("\nweakest %zu files:\n", std::min(worst, sorted.size()));
  for (std::size_t i = 0; i < sorted.size() && i < worst; ++i) {
    const FileResult& f = *sorted[i];
    std::printf("  %5.2f x libpng  %5.2f x libspng  %8.1f us  %5u x %-5u  %s\n", f.VsLibpng(),
                f.VsSpng(), f.seconds[0] * 1e6, f.width, f.height, f.path.c_str());
  }
  return 0;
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
  double minTime = -1;
  bool once = false;
  bool perFile = false;
  std::size_t worst = 15;
  unsigned bombMib = 1024;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--once") {
      once = true;
    } else if (a == "--per-file") {
      perFile = true;
    } else if (a == "--worst" && i + 1 < argc) {
      worst = static_cast<std::size_t>(std::atoi(argv[++i]));
    } else if (a == "--min-time" && i + 1 < argc) {
      minTime = std::atof(argv[++i]);
    } else if (a == "--threads" && i + 1 < argc) {
      gThreads = static_cast<unsigned>(std::atoi(argv[++i]));
    } else if (a == "--bomb-mib" && i + 1 < argc) {
      bombMib = static_cast<unsigned>(std::atoi(argv[++i]));
    } else {
      paths.push_back(a);
    }
  }
  if (paths.empty()) {
    std::fprintf(stderr,
                 "usage: png_bench [--min-time S] [--once] [--bomb-mib N] [--threads N] PATH...\n"
                 "       png_bench --per-file [--min-time S] [--worst N] [--threads N] PATH...\n");
    return 2;
  }
  if (perFile) return PerFile(paths, minTime < 0 ? 0.01 : minTime, worst);
  if (minTime < 0) minTime = 2.0;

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
