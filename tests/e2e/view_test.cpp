// The image view of the real pixvue.exe, read back from the screen: the start picture,
// a PNG chosen in the open dialog and shown in each mode picked in the mode list, the
// zoom track bar, and a file that does not load. Screenshots of the six modes are left
// in the build folder for a person to look at.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "png/png_decoder.h"
#include "png_fixture.h"
#include "running_app.h"
#include "screenshot.h"
#include "window_probe.h"

namespace pixvue::e2e {
namespace {

constexpr DWORD kDialogTimeoutMs = 10000;
constexpr int kW = 275;
constexpr int kH = 155;
constexpr COLORREF kSilver = RGB(0xC0, 0xC0, 0xC0);

// --- Pictures ------------------------------------------------------------------------

using Rgba = std::vector<std::uint8_t>;  // width * height * 4 bytes, top row first

// An 8-bit RGBA PNG, the image data in stored deflate blocks.
std::vector<std::uint8_t> EncodeRgbaPng(int width, int height, const Rgba& rgba) {
  return StoredPng(width, height, 6, rgba);
}

// Every pixel differs from its neighbours, alpha included.
Rgba Pattern(int width, int height) {
  Rgba p;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      p.push_back(static_cast<std::uint8_t>(x * 7 + y * 3 + 1));
      p.push_back(static_cast<std::uint8_t>(x * 5 + y * 11 + 2));
      p.push_back(static_cast<std::uint8_t>(x * 13 + y * 17 + 3));
      p.push_back(static_cast<std::uint8_t>(x * 3 + y * 29 + 5));
    }
  }
  return p;
}

// Four uniform quadrants, each with its own colour and alpha.
const std::uint8_t kQuadrants[4][4] = {
    {255, 0, 0, 128}, {40, 200, 60, 255}, {50, 60, 210, 200}, {230, 210, 40, 255}};
Rgba Quadrants(int side) {
  Rgba p;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const std::uint8_t* q = kQuadrants[(y < side / 2 ? 0 : 2) + (x < side / 2 ? 0 : 1)];
      p.insert(p.end(), q, q + 4);
    }
  }
  return p;
}

int Blend(int f, int b, int a) {
  const int product = a * (f - b);
  return b + (product >= 0 ? product / 256 : -((-product + 255) / 256));
}
COLORREF OverSilver(const std::uint8_t* rgba) {
  return RGB(Blend(rgba[0], 0xC0, rgba[3]), Blend(rgba[1], 0xC0, rgba[3]),
             Blend(rgba[2], 0xC0, rgba[3]));
}
// The picture as the view shows it over silver.
struct Shown {
  int Width = 0, Height = 0;
  std::vector<COLORREF> Pixels;
  COLORREF At(int x, int y) const { return Pixels[static_cast<std::size_t>(y * Width + x)]; }
};
Shown OverSilver(int width, int height, const std::uint8_t* rgba) {
  Shown s{width, height, {}};
  for (int i = 0; i < width * height; ++i)
    s.Pixels.push_back(OverSilver(rgba + i * 4));
  return s;
}

bool Near(COLORREF a, COLORREF b, int tolerance) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
         std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// The start picture as the view at its place in the main window shows it.
Shown StartPicture() {
  std::ifstream in(PIXVUE_SOURCE_DIR "/resources/stream0.png", std::ios::binary);
  const std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
  DecodedImage decoded;
  if (png.empty() || !DecodePng(png.data(), static_cast<std::uint32_t>(png.size()), decoded) ||
      decoded.Width != 48 || decoded.Height != 48) {
    return {};
  }
  return OverSilver(48, 48, decoded.Pixels.get());
}

// The program copied into a user's folder whose names hold letters beyond ASCII, a space
// and dots, as a program installed under C:\Users\Jürgen\ is, starts there from its own
// resources: the main window opens with the start picture in the view, and it ends with
// status 0 when closed.
TEST(InstalledProgram, StartsFromAFolderWithLettersBeyondAsciiASpaceAndDots) {
  const std::wstring folder = L"C:\\users\\J\u00fcrgen\\AppData\\Local\\Pixvue v1.0 \u00fc\u0436";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  ASSERT_FALSE(error) << error.message();
  const std::wstring exe = folder + L"\\pixvue.exe";
  ASSERT_TRUE(::CopyFileW(Widen(PixvueExe()).c_str(), exe.c_str(), FALSE))
      << "error " << ::GetLastError();
  const Shown start = StartPicture();
  ASSERT_EQ(start.Width, 48);
  {
    AppProcess app(Narrow(exe), "", Narrow(folder));
    ASSERT_TRUE(app.Started()) << "error " << app.StartError();
    HWND window = WaitForTopWindow(app.Id(), kMainCaption, kStartTimeoutMs);
    ASSERT_NE(window, nullptr) << "no main window from " << Narrow(exe);
    const std::vector<HWND> controls = ChildrenOf(window);
    ASSERT_EQ(controls.size(), kControlCount);
    HWND view = controls[kImageView];
    ::UpdateWindow(view);
    Sync(window);
    ::Sleep(150);
    const Picture shown = CaptureScreen(ScreenRect(view));
    ASSERT_EQ(shown.Width, kW);
    ASSERT_EQ(shown.Height, kH);
    int wrong = 0;
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 48; ++x) {
        if (shown.At(113 + x, 53 + y) != start.At(x, y) && ++wrong <= 5)
          ADD_FAILURE() << "start picture at (" << x << ", " << y << ") differs";
      }
    }
    EXPECT_EQ(wrong, 0);
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(app.WaitForExit(10000), std::optional<DWORD>(0));
  }
  std::filesystem::remove_all(L"C:\\users\\J\u00fcrgen", error);
}

// --- Driving the program ---------------------------------------------------------------

class ViewOnScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { app_ = new RunningApp("", OutputFolder()); }
  static void TearDownTestSuite() {
    if (app_->Window() != nullptr) ::PostMessageW(app_->Window(), WM_CLOSE, 0, 0);
    app_->Process().WaitForExit(10000);
    delete app_;
    app_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(app_->Window(), nullptr) << "no main window";
    controls_ = app_->Controls();
    ASSERT_EQ(controls_.size(), kControlCount);
  }
  HWND Control(ControlIndex i) const { return controls_[i]; }

  static std::string WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = OutputFolder() + "\\" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // Chooses the file in the open dialog of "Load png file".
  void OpenFile(const std::string& path) {
    ::PostMessageW(Control(kLoadButton), BM_CLICK, 0, 0);
    HWND dialog = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
          dialog = OwnedDialog(app_->Process().Id(), app_->Window());
          return dialog != nullptr;
        },
        kDialogTimeoutMs))
        << "no open dialog";
    const std::wstring wide = Widen(path);
    ::SendMessageW(FileNameBox(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    ::PostMessageW(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(dialog) || !::IsWindowVisible(dialog); },
                          kDialogTimeoutMs))
        << "the dialog did not take " << path;
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(app_->Window()) != FALSE; }, 3000));
    ASSERT_TRUE(Sync(app_->Window()));
  }
  // Selects a line of the mode list as a click does: the selection, then the
  // notification to the list's parent.
  void ChooseMode(int line) {
    HWND list = Control(kModeList);
    ::SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
    ::SendMessageW(app_->Window(), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(list), LBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(list));
  }
  // Moves the zoom thumb to position and lets it go.
  void MoveZoom(int position) {
    HWND bar = Control(kZoomBar);
    ::SendMessageW(bar, TBM_SETPOS, TRUE, position);
    ::SendMessageW(app_->Window(), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position),
                   reinterpret_cast<LPARAM>(bar));
    ::SendMessageW(app_->Window(), WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, position),
                   reinterpret_cast<LPARAM>(bar));
  }
  // What the view shows now, after every repaint it asked for.
  Picture ViewPixels() {
    HWND view = Control(kImageView);
    ::UpdateWindow(view);
    Sync(app_->Window());
    ::Sleep(150);
    return CaptureScreen(ScreenRect(view));
  }
  void SaveWindow(const std::string& name) {
    const Picture shot = CaptureScreen(ScreenRect(app_->Window()));
    const std::string path = OutputFolder() + "\\" + name;
    EXPECT_TRUE(WritePng(path, shot)) << path;
    std::printf("screenshot: %s\n", path.c_str());
  }

  // Every pixel exactly: the picture where place says, silver elsewhere.
  template <class Place>
  static void ExpectExact(const Picture& got, Place place) {
    ASSERT_EQ(got.Width, kW);
    ASSERT_EQ(got.Height, kH);
    int wrong = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        COLORREF want = kSilver;
        place(x, y, want);
        if (got.At(x, y) != want && ++wrong <= 5) {
          ADD_FAILURE() << "at (" << x << ", " << y << ") got 0x" << std::hex << got.At(x, y)
                        << ", want 0x" << want;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  // The quadrant picture stretched into r (left, top, right, bottom): silver exactly
  // outside r, and inside each quadrant's colour away from the seams between them.
  static void ExpectQuadrantsIn(const Picture& got, const Shown& quad, RECT r) {
    ASSERT_EQ(got.Width, kW);
    ASSERT_EQ(got.Height, kH);
    const int mid_x = (r.left + r.right) / 2;
    const int mid_y = (r.top + r.bottom) / 2;
    const int band_x = (r.right - r.left) / quad.Width + 3;
    const int band_y = (r.bottom - r.top) / quad.Height + 3;
    int wrong = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        bool ok = true;
        COLORREF want = kSilver;
        if (!inside) {
          ok = got.At(x, y) == kSilver;
        } else if (std::abs(x - mid_x) > band_x && std::abs(y - mid_y) > band_y) {
          want = quad.At(x < mid_x ? 0 : quad.Width - 1, y < mid_y ? 0 : quad.Height - 1);
          ok = Near(got.At(x, y), want, 2);
        } else {
          ok = got.At(x, y) != kSilver || quad.At(0, 0) == kSilver;
        }
        if (!ok && ++wrong <= 5) {
          ADD_FAILURE() << "at (" << x << ", " << y << ") got 0x" << std::hex << got.At(x, y)
                        << ", want 0x" << want << (inside ? " (inside)" : " (outside)");
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }

  static RunningApp* app_;
  std::vector<HWND> controls_;
};
RunningApp* ViewOnScreen::app_ = nullptr;

TEST_F(ViewOnScreen, ViewIsAStaticWithItsStylesAndNoBorder) {
  HWND view = Control(kImageView);
  EXPECT_EQ(::lstrcmpiA(ClassOf(view).c_str(), "Static"), 0) << ClassOf(view);
  const LONG_PTR style = StyleOf(view);
  for (LONG_PTR bit : {LONG_PTR{WS_CHILD}, LONG_PTR{WS_VISIBLE}, LONG_PTR{WS_CLIPSIBLINGS},
                       LONG_PTR{WS_CLIPCHILDREN}, LONG_PTR{SS_NOTIFY}, LONG_PTR{SS_NOPREFIX}}) {
    EXPECT_EQ(style & bit, bit) << std::hex << "style 0x" << style << " lacks 0x" << bit;
  }
  EXPECT_EQ(style & SS_TYPEMASK, SS_LEFTNOWORDWRAP);
  EXPECT_EQ(style & (WS_BORDER | WS_DLGFRAME | SS_SUNKEN), 0);
  EXPECT_EQ(ExStyleOf(view) & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE | WS_EX_WINDOWEDGE), 0);
  EXPECT_EQ(TextOf(view), L"");
  const SIZE client = ClientSizeOf(view);
  EXPECT_EQ(client.cx, kW);
  EXPECT_EQ(client.cy, kH);
}

// Runs first of the screen tests (gtest keeps the order within a file).
TEST_F(ViewOnScreen, StartPictureShowsPixelExactAt113And53) {
  std::ifstream in(PIXVUE_SOURCE_DIR "/resources/stream0.png", std::ios::binary);
  const std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
  ASSERT_FALSE(png.empty());
  DecodedImage decoded;
  ASSERT_TRUE(DecodePng(png.data(), static_cast<std::uint32_t>(png.size()), decoded));
  ASSERT_EQ(decoded.Width, 48);
  ASSERT_EQ(decoded.Height, 48);
  const Shown start = OverSilver(48, 48, decoded.Pixels.get());
  ExpectExact(ViewPixels(), [&](int x, int y, COLORREF& want) {
    if (x >= 113 && x < 161 && y >= 53 && y < 101) want = start.At(x - 113, y - 53);
  });
}

TEST_F(ViewOnScreen, ChosenPictureInEachModeOfTheList) {
  const Rgba pattern = Pattern(48, 48);
  const Shown exact = OverSilver(48, 48, pattern.data());
  OpenFile(WriteFile("view-pattern.png", EncodeRgbaPng(48, 48, pattern)));
  ChooseMode(0);
  ExpectExact(ViewPixels(), [&](int x, int y, COLORREF& want) {
    if (x >= 113 && x < 161 && y >= 53 && y < 101) want = exact.At(x - 113, y - 53);
  });
  ChooseMode(4);
  ExpectExact(ViewPixels(), [&](int x, int y, COLORREF& want) {
    if (x < 48 && y < 48) want = exact.At(x, y);
  });
  ChooseMode(3);
  ExpectExact(ViewPixels(), [&](int x, int y, COLORREF& want) { want = exact.At(x % 48, y % 48); });

  // The quadrants in all six modes, each saved for a person to look at.
  const Rgba quadrants = Quadrants(48);
  const Shown quad = OverSilver(48, 48, quadrants.data());
  ChooseMode(0);
  OpenFile(WriteFile("view-quadrants.png", EncodeRgbaPng(48, 48, quadrants)));
  struct ModeCase {
    int line;
    const char* name;
    RECT rect;  // where the picture goes
    bool exact;
  };
  const ModeCase modes[] = {
      {0, "Center", {113, 53, 161, 101}, true},  {1, "Stretch", {0, 0, 275, 155}, false},
      {2, "ScaleMin", {60, 0, 215, 155}, false}, {3, "Mosaic", {0, 0, 275, 155}, true},
      {4, "None", {0, 0, 48, 48}, true},         {5, "ScaleMax", {0, -60, 275, 215}, false},
  };
  for (const ModeCase& m : modes) {
    SCOPED_TRACE(m.name);
    ChooseMode(m.line);
    const Picture got = ViewPixels();
    SaveWindow(std::string("pixvue-view-") + std::to_string(m.line) + "-" + m.name + ".png");
    if (m.line == 3) {
      ExpectExact(got, [&](int x, int y, COLORREF& want) { want = quad.At(x % 48, y % 48); });
    } else if (m.exact) {
      ExpectExact(got, [&](int x, int y, COLORREF& want) {
        if (x >= m.rect.left && x < m.rect.right && y >= m.rect.top && y < m.rect.bottom)
          want = quad.At(x - m.rect.left, y - m.rect.top);
      });
    } else {
      ExpectQuadrantsIn(got, quad, m.rect);
    }
  }
  ChooseMode(0);
}

TEST_F(ViewOnScreen, TrackBarResizesInCenterOnly) {
  const Rgba quadrants = Quadrants(48);
  const Shown quad = OverSilver(48, 48, quadrants.data());
  OpenFile(WriteFile("view-quadrants.png", EncodeRgbaPng(48, 48, quadrants)));
  ChooseMode(0);
  MoveZoom(150);  // 72 x 72 at (101, 41)
  const Picture zoomed = ViewPixels();
  SaveWindow("pixvue-view-zoom-150.png");
  ExpectExact(zoomed, [&](int x, int y, COLORREF& want) {
    if (x >= 101 && x < 173 && y >= 41 && y < 113) {
      // Each quadrant is 36 x 36 now; only the seam may take either side.
      const int qx = x - 101, qy = y - 41;
      want = quad.At(qx < 36 ? 0 : 47, qy < 36 ? 0 : 47);
      if (qx == 35 || qx == 36 || qy == 35 || qy == 36) want = zoomed.At(x, y);
    }
  });

  ChooseMode(1);
  const Picture stretched = ViewPixels();
  MoveZoom(50);  // not in Center: nothing changes
  EXPECT_EQ(ViewPixels().Pixels, stretched.Pixels) << "the zoom acted in Stretch";
  ChooseMode(0);
  EXPECT_EQ(ViewPixels().Pixels, zoomed.Pixels) << "the picture lost its zoomed size";

  MoveZoom(50);  // 24 x 24 at (125, 65)
  ExpectExact(ViewPixels(), [&](int x, int y, COLORREF& want) {
    if (x >= 125 && x < 149 && y >= 65 && y < 89)
      want = quad.At(x - 125 < 12 ? 0 : 47, y - 65 < 12 ? 0 : 47);
  });
  MoveZoom(100);
}

TEST_F(ViewOnScreen, ZoomTooLargeForAnyBitmapShowsTheBackgroundUntilASmallerOne) {
  // 2400 x 2400 at 1000 would be 24000 x 24000 pixels, 2.3 GB: refused by its size.
  constexpr int kSide = 2400;
  const Rgba quadrants = Quadrants(kSide);
  // The colour of quadrant (qx, qy) over silver.
  const auto quad = [](int qx, int qy) { return OverSilver(kQuadrants[qy * 2 + qx]); };
  ChooseMode(0);
  MoveZoom(100);
  OpenFile(WriteFile("view-large.png", EncodeRgbaPng(kSide, kSide, quadrants)));
  // At its size the picture is cut on all sides: its centre (1200, 1200) lands at
  // (1200 - 1062, 1200 - 1122) = (138, 78).
  const auto centre = [&](int x, int y, COLORREF& want) {
    want = quad(x < 138 ? 0 : 1, y < 78 ? 0 : 1);
  };
  ExpectExact(ViewPixels(), centre);
  MoveZoom(1000);
  ExpectExact(ViewPixels(), [](int, int, COLORREF&) {});
  MoveZoom(100);
  ExpectExact(ViewPixels(), centre);
}

TEST_F(ViewOnScreen, FileThatDoesNotLoadShowsTheBackground) {
  OpenFile(WriteFile("view-not-a-picture.png", {'n', 'o', 't', ' ', 'p', 'n', 'g', '\n'}));
  for (int line : {0, 1, 2, 3, 4, 5}) {
    SCOPED_TRACE(line);
    ChooseMode(line);
    ExpectExact(ViewPixels(), [](int, int, COLORREF&) {});
  }
  ChooseMode(0);
}

}  // namespace
}  // namespace pixvue::e2e
