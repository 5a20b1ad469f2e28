// The view's repaint in its stretched modes, as the Linux window paints it, against a plain
// area-average resample of the same rectangle, side by side in one run:
//
//   paint/MODE/NAME     TZEPixvue::PaintView of the loaded picture in MODE (Stretch,
//                       ScaleMin, ScaleMax) into a 275 x 155 RGB24 frame through
//                       PixelCanvas, as the GTK paint box draws one, then (with cairo) the
//                       frame copied one to one onto another image surface, as onto the
//                       window
//   resample/MODE/NAME  StretchPixels alone into the same rectangle of the frame: the area
//                       average the repaint does, without its fill, geometry and copy
//   cairo/MODE/NAME     cairo's area average of the same picture into the same rectangle
//                       (CAIRO_FILTER_GOOD: pixman's separable box filter when shrinking), a
//                       top-down RGB24 copy of the picture made beforehand: what a program on
//                       this desktop would call instead (with cairo)
//
//   view_paint_bench [benchmark options] FILE.png...
//
// After the run the medians are printed with paint / cairo and paint / resample for every
// file and mode, and the weakest case (the largest paint / cairo) is named.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/view/view_bench_support.h"
#include "platform/pixel_canvas.h"
#include "platform/stretch.h"
#include "runtime/link.h"
#include "runtime/tdata.h"
#include "view/view_geometry.h"

#ifdef PIXVUE_BENCH_CAIRO
#include <cairo.h>
#endif

namespace {

constexpr std::int32_t kW = pixvue::bench::kViewWidth;
constexpr std::int32_t kH = pixvue::bench::kViewHeight;

struct Mode {
  const char* Name;
  std::int32_t Number;
};
constexpr Mode kModes[] = {{"Stretch", 1}, {"ScaleMin", 2}, {"ScaleMax", 5}};

// The program's view with a picture loaded.
struct ViewRig : pixvue::bench::ViewRig {
  explicit ViewRig(const std::string& path) {
    pixvue::TData file = pixvue::StringValue(path);
    view.LoadFile(file);
  }
  void SetMode(std::int32_t mode) {
    pixvue::TData value = pixvue::IntegerValue(mode);
    view.SetMode(value);
  }
  pixvue::BitmapPixels Picture() const {
    const pixvue::Bitmap32* p = view.Picture();
    if (p == nullptr || p->Empty()) return {};
    return {p->Width(), p->Height(), p->Pixels(), nullptr};
  }
};

// Where the view puts the picture in the mode.
pixvue::Rect TargetOf(std::int32_t mode, std::int32_t w, std::int32_t h) {
  if (mode == 1) return {0, 0, kW, kH};
  const pixvue::EdgeRect r = pixvue::ScaledRect(kW, kH, {0, 0, kW, kH}, w, h, mode == 5);
  return {static_cast<std::int32_t>(r.Left), static_cast<std::int32_t>(r.Top),
          static_cast<std::int32_t>(r.Right - r.Left), static_cast<std::int32_t>(r.Bottom - r.Top)};
}

struct Input {
  std::string Name;
  std::string Path;
};

void Paint(benchmark::State& state, const Input* input, Mode mode) {
  ViewRig rig(input->Path);
  if (rig.Picture().Empty()) {
    state.SkipWithError("does not load");
    return;
  }
  rig.SetMode(mode.Number);
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(kW) * kH * 4);
#ifdef PIXVUE_BENCH_CAIRO
  cairo_surface_t* source =
      cairo_image_surface_create_for_data(frame.data(), CAIRO_FORMAT_RGB24, kW, kH, kW * 4);
  cairo_surface_t* window = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
#endif
  for (auto _ : state) {
    pixvue::PixelCanvas canvas(kW, kH, frame.data(), kW * 4, false);
    rig.view.PaintView(canvas);
#ifdef PIXVUE_BENCH_CAIRO
    cairo_surface_mark_dirty(source);
    cairo_t* cr = cairo_create(window);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(window);
#endif
    benchmark::DoNotOptimize(frame.data());
  }
#ifdef PIXVUE_BENCH_CAIRO
  cairo_surface_destroy(window);
  cairo_surface_destroy(source);
#endif
}

void Resample(benchmark::State& state, const Input* input, Mode mode) {
  ViewRig rig(input->Path);
  const pixvue::BitmapPixels picture = rig.Picture();
  if (picture.Empty()) {
    state.SkipWithError("does not load");
    return;
  }
  const pixvue::Rect target = TargetOf(mode.Number, picture.Width, picture.Height);
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(kW) * kH * 4);
  for (auto _ : state) {
    pixvue::StretchPixels(picture, target, {kW, kH, frame.data(), kW * 4, false},
                          pixvue::StretchMode::Halftone);
    benchmark::DoNotOptimize(frame.data());
  }
}

#ifdef PIXVUE_BENCH_CAIRO
void Cairo(benchmark::State& state, const Input* input, Mode mode) {
  ViewRig rig(input->Path);
  const pixvue::BitmapPixels picture = rig.Picture();
  if (picture.Empty()) {
    state.SkipWithError("does not load");
    return;
  }
  // cairo's rows run top-down: a copy of the picture in its order, made once.
  cairo_surface_t* source =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.Width, picture.Height);
  const int stride = cairo_image_surface_get_stride(source);
  std::uint8_t* bits = cairo_image_surface_get_data(source);
  for (std::int32_t y = 0; y < picture.Height; ++y) {
    std::copy_n(picture.Bits + static_cast<std::size_t>(picture.Height - 1 - y) * picture.Width * 4,
                static_cast<std::size_t>(picture.Width) * 4,
                bits + static_cast<std::ptrdiff_t>(y) * stride);
  }
  cairo_surface_mark_dirty(source);
  const pixvue::Rect target = TargetOf(mode.Number, picture.Width, picture.Height);
  cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
  for (auto _ : state) {
    cairo_t* cr = cairo_create(frame);
    cairo_rectangle(cr, target.Left, target.Top, target.Width, target.Height);
    cairo_clip(cr);
    cairo_translate(cr, target.Left, target.Top);
    cairo_scale(cr, static_cast<double>(target.Width) / picture.Width,
                static_cast<double>(target.Height) / picture.Height);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(frame);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(frame));
  }
  cairo_surface_destroy(frame);
  cairo_surface_destroy(source);
}
#endif

std::vector<Input>& Inputs() {
  static std::vector<Input> inputs;
  return inputs;
}

// The medians, with paint / resample (and paint / cairo) for each file and mode, and the
// weakest case named.
void PrintRatios(const pixvue::bench::MedianReporter& medians) {
  std::printf("\nmedians (ms) and ratios:\n");
  std::string weakest;
  double weakest_ratio = 0;
  for (const Input& input : Inputs()) {
    for (const Mode& mode : kModes) {
      const std::string key = std::string(mode.Name) + "/" + input.Name;
      const auto find = [&](const std::string& kind) { return medians.Median(kind + "/" + key); };
      const double paint = find("paint");
      const double resample = find("resample");
      const double cairo = find("cairo");
      if (paint <= 0 || resample <= 0) continue;
      std::printf("  %-46s paint %8.3f  resample %8.3f  paint/resample %.3f", key.c_str(), paint,
                  resample, paint / resample);
      if (cairo > 0) {
        std::printf("  cairo %8.3f  paint/cairo %.3f", cairo, paint / cairo);
        if (paint / cairo > weakest_ratio) {
          weakest_ratio = paint / cairo;
          weakest = key;
        }
      }
      std::printf("\n");
    }
  }
  if (!weakest.empty())
    std::printf("weakest: %s, paint/cairo %.3f\n", weakest.c_str(), weakest_ratio);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    std::string path = argv[i];
    const auto slash = path.find_last_of('/');
    Inputs().push_back({slash == std::string::npos ? path : path.substr(slash + 1), path});
  }
  if (Inputs().empty()) {
    std::fprintf(stderr, "usage: view_paint_bench [benchmark options] FILE.png...\n");
    return 2;
  }
  for (const Input& input : Inputs()) {
    for (const Mode& mode : kModes) {
      const std::string key = std::string(mode.Name) + "/" + input.Name;
      benchmark::RegisterBenchmark(("paint/" + key).c_str(), Paint, &input, mode)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark(("resample/" + key).c_str(), Resample, &input, mode)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
#ifdef PIXVUE_BENCH_CAIRO
      benchmark::RegisterBenchmark(("cairo/" + key).c_str(), Cairo, &input, mode)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
#endif
    }
  }
  pixvue::bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
