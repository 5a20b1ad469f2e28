// The window program, measured on an X display as a person meets it.
//
//   window_bench start --native PIXVUE [--wine-exe PIXVUE.EXE] [--runs N]
//     From the program's start to its first painted frame (the start picture whole on
//     the screen, found in the window's pixels read back from X): the native program and,
//     side by side, pixvue.exe under Wine with a wineserver already running (the caller
//     sets WINEPREFIX and starts it). The runs alternate; each program's first run warms
//     the caches and is not counted.
//
//   window_bench batch --native PIXVUE --convert PIXVUE-CONVERT [--corpus icons|made]
//                      [--files N] [--rounds N]
//     "Create all list icon" over N dropped files in the native window, from the click
//     to the last icon written, against pixvue-convert -j 1 on the same list (from its
//     start to its end). The corpus is Debian's icon themes (N PNGs under /usr/share/icons
//     that pixvue-convert converts, every k-th of them in name order, so that every theme
//     and size has its share) or N pictures of 48 x 48 made here.
//
// With DISPLAY set the programs run on that display (the Wine prefix's, so that Wine's
// own processes and the window share it); without, on a private Xvfb.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "png/png_decoder.h"
#include "tests/gtk_e2e/child_process.h"
#include "tests/gtk_e2e/desktop_drag.h"
#include "tests/gtk_e2e/virtual_display.h"
#include "tests/reference/view_model.h"
#include "tests/unit/icon/icon_test_support.h"

namespace pixvue::gtk_e2e {
namespace {

constexpr const char* kTitle = "Pixvue v1.0 test";

struct Args {
  std::string Command;
  std::string Native, WineExe, Convert, Corpus = "icons";
  int Runs = 10, Files = 500, Rounds = 3;
};

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void PrintLoad() {
  std::ifstream in("/proc/loadavg");
  std::string load;
  std::getline(in, load);
  std::printf("load average: %s (%u cores)\n", load.c_str(),
              static_cast<unsigned>(std::thread::hardware_concurrency()));
}

// A home of its own for one program run, removed afterwards.
struct TempHome {
  TempHome() {
    char pattern[] = "/tmp/pixvue-window-bench.XXXXXX";
    if (::mkdtemp(pattern) != nullptr) Root = pattern;
    fs::create_directories(Root / "home" / "Pictures");
    fs::create_directories(Root / "run");
    ::chmod((Root / "run").c_str(), 0700);
  }
  ~TempHome() {
    std::error_code ignored;
    fs::remove_all(Root, ignored);
  }
  fs::path Home() const { return Root / "home"; }
  fs::path Pictures() const { return Root / "home" / "Pictures"; }
  std::vector<std::string> Environment(const std::string& display) const {
    std::vector<std::string> env = {
        "PATH=/usr/local/bin:/usr/bin:/bin",
        "LANG=C.UTF-8",
        "DISPLAY=" + display,
        "HOME=" + Home().string(),
        "XDG_CONFIG_HOME=" + (Home() / ".config").string(),
        "XDG_RUNTIME_DIR=" + (Root / "run").string(),
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (Root / "run" / "no-bus").string(),
        "NO_AT_BRIDGE=1",
        "GTK_A11Y=none",
        "GDK_BACKEND=x11",
        "GSETTINGS_BACKEND=memory",
        "GIO_USE_VFS=local",
        "GTK_USE_PORTAL=0"};
    return env;
  }
  fs::path Root;
};

// --- The first painted frame ------------------------------------------------------------

// The start picture as the view shows it, blended over silver.
std::optional<Shot> StartPicture() {
  const fs::path path = fs::path(PIXVUE_SOURCE_DIR) / "resources" / "stream0.png";
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
  DecodedImage image;
  if (png.empty() || !DecodePng(png.data(), static_cast<std::uint32_t>(png.size()), image)) {
    return std::nullopt;
  }
  Shot s{image.Width, image.Height, {}};
  for (std::size_t i = 0; i < image.PixelBytes(); i += 4) {
    const std::uint8_t* p = image.Pixels.get() + i;
    s.Pixels.push_back(MakeRgb(static_cast<std::uint8_t>(model::Blend(p[0], 0xC0, p[3])),
                               static_cast<std::uint8_t>(model::Blend(p[1], 0xC0, p[3])),
                               static_cast<std::uint8_t>(model::Blend(p[2], 0xC0, p[3]))));
  }
  return s;
}

// Whether the picture stands whole somewhere in the shot.
bool Contains(const Shot& shot, const Shot& picture) {
  // Anchored on the picture's first pixel that is not the background.
  std::size_t anchor = 0;
  while (anchor < picture.Pixels.size() && picture.Pixels[anchor] == 0xC0C0C0)
    ++anchor;
  if (anchor == picture.Pixels.size()) return false;
  const int ax = static_cast<int>(anchor % static_cast<std::size_t>(picture.Width));
  const int ay = static_cast<int>(anchor / static_cast<std::size_t>(picture.Width));
  const Rgb first = picture.Pixels[anchor];
  for (int y = ay; y + picture.Height - ay <= shot.Height; ++y) {
    for (int x = ax; x + picture.Width - ax <= shot.Width; ++x) {
      if (shot.At(x, y) != first) continue;
      const int left = x - ax, top = y - ay;
      bool all = true;
      for (int py = 0; py < picture.Height && all; ++py) {
        for (int px = 0; px < picture.Width && all; ++px)
          all = shot.At(left + px, top + py) == picture.At(px, py);
      }
      if (all) return true;
    }
  }
  return false;
}

struct StartTimes {
  double Window = 0;  // the top-level window shown
  double Frame = 0;   // the start picture whole on the screen
  bool Ok = false;
};

StartTimes TimeStart(VirtualDisplay& display, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment, const Shot& picture) {
  StartTimes t;
  // The last run's window must be gone: its picture would be found again.
  WaitFor([&] { return !display.FindWindow(kTitle).has_value(); }, Millis(10000));
  ChildProcess::Options options;
  options.Arguments = arguments;
  options.Environment = environment;
  const auto start = Clock::now();
  ChildProcess app(options);
  if (!app.Started()) {
    std::printf("  cannot start %s: %s\n", arguments[0].c_str(), app.Why().c_str());
    return t;
  }
  std::optional<TopWindow> window;
  const auto deadline = start + Millis(60000);
  while (Clock::now() < deadline) {
    if (!window) {
      window = display.FindWindow(kTitle);
      if (window) t.Window = Ms(Clock::now() - start);
    }
    if (window) {
      const std::optional<Rect> bounds = display.Bounds(window->Id);
      if (bounds && Contains(display.Capture(*bounds), picture)) {
        t.Frame = Ms(Clock::now() - start);
        t.Ok = true;
        break;
      }
    }
    SleepFor(Millis(1));
  }
  if (window) display.RequestClose(window->Id);
  if (!app.Wait(Millis(15000))) std::printf("  the program did not end after the close request\n");
  return t;
}

int RunStart(const Args& args, VirtualDisplay& display) {
  const std::optional<Shot> picture = StartPicture();
  if (!picture) {
    std::printf("cannot read the start picture\n");
    return 1;
  }
  struct Program {
    const char* Name;
    std::vector<std::string> Arguments;
    std::vector<std::string> Environment;
    std::vector<double> Windows, Frames;
  };
  TempHome home;
  std::vector<Program> programs;
  programs.push_back({"native pixvue", {args.Native}, home.Environment(display.Name()), {}, {}});
  if (!args.WineExe.empty()) {
    // Wine's own settings (WINEPREFIX, WINEDEBUG, ...) come from the caller.
    std::vector<std::string> env = InheritedEnvironment();
    SetVariable(env, "DISPLAY", display.Name());
    const std::string wine = FindVariable(env, "PIXVUE_WINE").value_or("/usr/bin/wine");
    programs.push_back({"pixvue.exe under Wine", {wine, args.WineExe}, env, {}, {}});
  }
  PrintLoad();
  for (int run = 0; run <= args.Runs; ++run) {
    for (Program& p : programs) {
      const StartTimes t = TimeStart(display, p.Arguments, p.Environment, *picture);
      if (!t.Ok) {
        std::printf("%s: no first frame within 60 s\n", p.Name);
        return 1;
      }
      if (run == 0) continue;  // the warm-up
      p.Windows.push_back(t.Window);
      p.Frames.push_back(t.Frame);
    }
  }
  std::printf("start to the first painted frame, %d runs each after one warm-up:\n", args.Runs);
  for (const Program& p : programs) {
    std::printf("  %-22s window shown %7.1f ms, first frame median %7.1f ms (%.1f to %.1f)\n",
                p.Name, Median(p.Windows), Median(p.Frames),
                *std::min_element(p.Frames.begin(), p.Frames.end()),
                *std::max_element(p.Frames.begin(), p.Frames.end()));
  }
  if (programs.size() == 2) {
    std::printf("  Wine over native: %.2fx\n",
                Median(programs[1].Frames) / Median(programs[0].Frames));
  }
  PrintLoad();
  return 0;
}

// --- The batch ---------------------------------------------------------------------------

std::optional<ChildEnd> Convert(const std::string& convert, const fs::path& list,
                                const fs::path& out) {
  ChildProcess::Options options;
  options.Arguments = {convert, "-q", "-j", "1", "-o", out.string(), "--files-from", list.string()};
  options.Environment = InheritedEnvironment();
  return RunToEnd(options, Millis(600000));
}

void EmptyFolder(const fs::path& folder) {
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  fs::create_directories(folder, ignored);
}

// N PNG files with names of their own (the window cuts a name at its first dot, the
// converter at its last: the names are made so that neither cut makes two alike).
std::vector<fs::path> MakeCorpus(const Args& args, const fs::path& folder) {
  std::vector<fs::path> files;
  fs::create_directories(folder);
  if (args.Corpus == "made") {
    for (int i = 0; i < args.Files; ++i) {
      const fs::path png = folder / ("made-" + std::to_string(i) + ".png");
      const std::vector<std::uint8_t> bytes =
          test::MakeRgbaPng(48, 48, model::VariedPixels(48, 48, i));
      std::ofstream(png, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
      files.push_back(png);
    }
    return files;
  }
  std::vector<fs::path> all;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator("/usr/share/icons", error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file(error) && it->path().extension() == ".png") all.push_back(it->path());
  }
  std::sort(all.begin(), all.end());
  // Spread over the themes and their sizes: every step-th file, then those after them.
  std::vector<fs::path> spread;
  const std::size_t step =
      std::max<std::size_t>(1, all.size() / static_cast<std::size_t>(args.Files));
  for (std::size_t first = 0; first < step; ++first) {
    for (std::size_t i = first; i < all.size(); i += step)
      spread.push_back(all[i]);
  }
  // Only pictures the converter converts: checked one at a time into a scratch folder.
  const fs::path check = folder / "check";
  for (const fs::path& source : spread) {
    if (static_cast<int>(files.size()) == args.Files) break;
    std::string stem = source.stem().string();
    std::replace(stem.begin(), stem.end(), '.', '_');
    const fs::path png = folder / (std::to_string(files.size()) + "-" + stem + ".png");
    fs::copy_file(source, png, fs::copy_options::overwrite_existing, error);
    if (error) continue;
    EmptyFolder(check);
    const fs::path one = folder / "one.txt";
    std::ofstream(one) << png.string() << '\n';
    if (Convert(args.Convert, one, check) != std::optional<ChildEnd>(ExitedWith(0))) {
      fs::remove(png, error);
      continue;
    }
    files.push_back(png);
  }
  fs::remove_all(check, error);
  return files;
}

fs::path IconOf(const fs::path& folder, const fs::path& png) {
  std::string name = png.filename().string();
  name = name.substr(0, name.find('.'));
  return folder / (name + ".ico");
}

int RunBatch(const Args& args, VirtualDisplay& display) {
  TempHome home;
  const std::vector<fs::path> files = MakeCorpus(args, home.Root / "corpus");
  if (static_cast<int>(files.size()) < args.Files) {
    std::printf("only %zu files for the corpus \"%s\"\n", files.size(), args.Corpus.c_str());
    return 1;
  }
  std::uintmax_t bytes = 0;
  for (const fs::path& f : files)
    bytes += fs::file_size(f);
  const fs::path list = home.Root / "list.txt";
  {
    std::ofstream out(list, std::ios::binary);
    for (const fs::path& f : files)
      out << f.string() << '\n';
  }
  std::printf("batch of %zu PNGs (%s, %ju bytes in all)\n", files.size(),
              args.Corpus == "made" ? "48 x 48 made here" : "Debian's icon themes",
              static_cast<std::uintmax_t>(bytes));
  PrintLoad();

  ChildProcess::Options options;
  options.Arguments = {args.Native};
  options.Environment = home.Environment(display.Name());
  ChildProcess app(options);
  std::optional<TopWindow> window = display.WaitForWindow(kTitle, app.Pid(), Millis(30000));
  if (!window) {
    std::printf("no window\n");
    return 1;
  }
  const Point view{window->Bounds.Left + 315 + 137, window->Bounds.Top + 25 + 77};
  const Point create_all{window->Bounds.Left + 475 + 55, window->Bounds.Top + 205 + 10};
  std::vector<std::string> paths;
  for (const fs::path& f : files)
    paths.push_back(f.string());
  const std::string dropped =
      DragFiles(display, home.Environment(display.Name()), paths, view, home.Root);
  if (!dropped.empty()) {
    std::printf("the drop failed: %s\n", dropped.c_str());
    return 1;
  }
  const fs::path out = home.Pictures();
  const fs::path last = IconOf(out, files.back());
  const fs::path converted = home.Root / "converted";
  std::vector<double> window_ms, convert_ms;
  for (int round = 0; round < args.Rounds; ++round) {
    EmptyFolder(out);
    display.Focus(window->Id);
    const auto start = Clock::now();
    display.Click(create_all);
    struct stat st {};
    if (!WaitFor([&] { return ::stat(last.c_str(), &st) == 0; }, Millis(600000), Millis(1))) {
      std::printf("the batch did not end\n");
      return 1;
    }
    window_ms.push_back(Ms(Clock::now() - start));
    std::size_t made = 0;
    for (const fs::path& f : files)
      made += fs::exists(IconOf(out, f)) ? 1 : 0;
    if (made != files.size())
      std::printf("  the window wrote %zu icons of %zu\n", made, files.size());

    EmptyFolder(converted);
    const auto convert_start = Clock::now();
    if (Convert(args.Convert, list, converted) != std::optional<ChildEnd>(ExitedWith(0))) {
      std::printf("pixvue-convert failed\n");
      return 1;
    }
    convert_ms.push_back(Ms(Clock::now() - convert_start));
    std::printf("  round %d: window %8.1f ms, pixvue-convert -j 1 %8.1f ms\n", round + 1,
                window_ms.back(), convert_ms.back());
  }
  display.RequestClose(window->Id);
  app.Wait(Millis(30000));
  const double w = Median(window_ms), c = Median(convert_ms);
  std::printf(
      "median: window %.1f ms (%.3f ms an icon), pixvue-convert -j 1 %.1f ms (%.3f ms an "
      "icon), window over convert %.2fx\n",
      w, w / static_cast<double>(files.size()), c, c / static_cast<double>(files.size()), w / c);
  PrintLoad();
  return 0;
}

int Usage() {
  std::printf(
      "usage: window_bench start --native PIXVUE [--wine-exe PIXVUE.EXE] [--runs N]\n"
      "       window_bench batch --native PIXVUE --convert PIXVUE-CONVERT [--corpus icons|made]\n"
      "                          [--files N] [--rounds N]\n");
  return 2;
}

}  // namespace
}  // namespace pixvue::gtk_e2e

int main(int argc, char** argv) {
  using namespace pixvue::gtk_e2e;
  if (argc < 2) return Usage();
  Args args;
  args.Command = argv[1];
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string option = argv[i], value = argv[i + 1];
    if (option == "--native")
      args.Native = value;
    else if (option == "--wine-exe")
      args.WineExe = value;
    else if (option == "--convert")
      args.Convert = value;
    else if (option == "--corpus")
      args.Corpus = value;
    else if (option == "--runs")
      args.Runs = std::atoi(value.c_str());
    else if (option == "--files")
      args.Files = std::atoi(value.c_str());
    else if (option == "--rounds")
      args.Rounds = std::atoi(value.c_str());
    else
      return Usage();
  }
  if (args.Native.empty() || !fs::exists(args.Native)) {
    std::printf("skipped: no native pixvue (%s)\n", args.Native.c_str());
    return 77;
  }
  std::string why;
  const char* existing = std::getenv("DISPLAY");
  std::unique_ptr<VirtualDisplay> display = existing != nullptr && *existing != '\0'
                                                ? VirtualDisplay::Connect(existing, &why)
                                                : VirtualDisplay::Start({1280, 1024}, &why);
  if (!display) {
    std::printf("no display: %s\n", why.c_str());
    return 1;
  }
  std::printf("display %s\n", display->Name().c_str());
  if (args.Command == "start") return RunStart(args, *display);
  if (args.Command == "batch") {
    if (args.Convert.empty()) return Usage();
    return RunBatch(args, *display);
  }
  return Usage();
}
