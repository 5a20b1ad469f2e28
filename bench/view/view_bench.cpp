// The image view's load against the decode alone, side by side in one run:
//
//   decode/NAME    DecodePng of the file's bytes (the buffer freed at the end)
//   load/NAME      TZEPixvue::LoadPictureStream: the decode, the prepared Bitmap32 filled
//                  in one pass (blend over 0xC0C0C0 and row order), the screen bitmap at
//                  the decoded size, the decoded buffer freed
//   libpng/NAME    libpng's simplified API decoding straight into bottom-up B, G, R, A
//                  rows, a picture the program could paint without a blend (when built
//                  with libpng): what a user might pick instead of our decoder
//
//   view_bench [benchmark options] FILE.png...
//
// After the run, the medians are printed with the ratio load / decode for each file. Use
// --benchmark_repetitions (9 or more) and --benchmark_enable_random_interleaving=true on a
// shared machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/view/view_bench_support.h"
#include "png/png_decoder.h"

#ifdef PIXVUE_BENCH_LIBPNG
#include <png.h>
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Input {
  std::string name;
  Bytes bytes;
};

std::vector<Input>& Inputs() {
  static std::vector<Input> inputs;
  return inputs;
}

void Decode(benchmark::State& state, const Input* input) {
  for (auto _ : state) {
    pixvue::DecodedImage image;
    const bool ok = pixvue::DecodePng(input->bytes.data(),
                                      static_cast<std::uint32_t>(input->bytes.size()), image);
    benchmark::DoNotOptimize(image.Pixels.get());
    if (!ok) state.SkipWithError("does not decode");
  }
}

void Load(benchmark::State& state, const Input* input) {
  pixvue::bench::ViewRig rig;
  for (auto _ : state) {
    std::optional<pixvue::Bitmap32> picture = rig.view.LoadPictureStream(input->bytes, 0xC0C0C0);
    benchmark::DoNotOptimize(picture ? picture->Pixels() : nullptr);
    if (!picture) state.SkipWithError("does not load");
  }
}

#ifdef PIXVUE_BENCH_LIBPNG
void Libpng(benchmark::State& state, const Input* input) {
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, input->bytes.data(), input->bytes.size())) {
      state.SkipWithError("libpng does not read it");
      break;
    }
    image.format = PNG_FORMAT_BGRA;
    std::unique_ptr<std::uint8_t[]> pixels(new std::uint8_t[PNG_IMAGE_SIZE(image)]);
    const auto stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));  // bottom-up
    png_image_finish_read(&image, nullptr, pixels.get(), stride, nullptr);
    benchmark::DoNotOptimize(pixels.get());
    png_image_free(&image);
  }
}
#endif

// The medians, with load / decode (and load / libpng) for each file.
void PrintRatios(const pixvue::bench::MedianReporter& medians) {
  std::printf("\nmedians (ms) and ratios, per file:\n");
  for (const Input& input : Inputs()) {
    const auto find = [&](const std::string& kind) {
      return medians.Median(kind + "/" + input.name);
    };
    const double decode = find("decode");
    const double load = find("load");
    const double libpng = find("libpng");
    if (decode <= 0 || load <= 0) continue;
    std::printf("  %-40s decode %8.2f  load %8.2f  load/decode %.3f", input.name.c_str(), decode,
                load, load / decode);
    if (libpng > 0) std::printf("  libpng %8.2f  load/libpng %.3f", libpng, load / libpng);
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "view_bench: cannot read %s\n", argv[i]);
      return 1;
    }
    Input input;
    input.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Wallpapers by their theme folder and file name; other files by their last two parts.
    std::string name = argv[i];
    const std::string wallpapers = "/usr/share/wallpapers/";
    if (name.rfind(wallpapers, 0) == 0) {
      input.name = name.substr(wallpapers.size());
    } else {
      const auto slash = name.find_last_of('/');
      const auto before = slash == std::string::npos || slash == 0
                              ? std::string::npos
                              : name.find_last_of('/', slash - 1);
      input.name = before == std::string::npos ? name : name.substr(before + 1);
    }
    Inputs().push_back(std::move(input));
  }
  if (Inputs().empty()) {
    std::fprintf(stderr, "usage: view_bench [benchmark options] FILE.png...\n");
    return 2;
  }
  for (const Input& input : Inputs()) {
    benchmark::RegisterBenchmark(("decode/" + input.name).c_str(), Decode, &input)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("load/" + input.name).c_str(), Load, &input)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
#ifdef PIXVUE_BENCH_LIBPNG
    benchmark::RegisterBenchmark(("libpng/" + input.name).c_str(), Libpng, &input)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
#endif
  }
  pixvue::bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
