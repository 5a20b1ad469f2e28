// A second look at the image view of the real pixvue.exe, driven with the mouse and the
// keyboard only (the open dialog, the mode list, the zoom track bar) on pictures of
// awkward sizes: odd and even, one pixel wide or high, larger than the view in one or
// both directions, with alpha from 0 to 255. What the screen shows is compared with a
// model of the view's rules written here from the rules themselves: the blend over the
// background, the offsets of "Center", "None" and "Mosaic" pixel for pixel, the
// rectangles of the stretched modes by their edges, and the extent of a zoomed picture.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "png_fixture.h"
#include "running_app.h"
#include "screenshot.h"
#include "tests/reference/view_model.h"
#include "window_probe.h"

namespace pixvue::e2e {
namespace {

constexpr int kW = model::kViewWidth;
constexpr int kH = model::kViewHeight;
constexpr int kBack = 0xC0;  // each channel of the view's background
constexpr COLORREF kBackground = RGB(kBack, kBack, kBack);

// --- The model ------------------------------------------------------------------------

using model::Blend;
using model::Box;
using model::HalfEven;
using model::ScaledBox;
using model::ZoomSide;

// --- Pictures --------------------------------------------------------------------------

struct Rgba {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Bytes;  // R, G, B, A; top row first
  const std::uint8_t* At(int x, int y) const {
    return Bytes.data() + (static_cast<std::size_t>(y) * Width + x) * 4;
  }
  // The pixel as the view shows it: blended over the background.
  COLORREF Shown(int x, int y) const {
    const std::uint8_t* p = At(x, y);
    return RGB(Blend(p[0], kBack, p[3]), Blend(p[1], kBack, p[3]), Blend(p[2], kBack, p[3]));
  }
};

// Every pixel its own, alpha through 0, 128, 255 and everything between.
Rgba Varied(int width, int height, int seed) {
  return {width, height, model::VariedPixels(width, height, seed)};
}

// Opaque and every red below 0x80: the picture's extent shows on the screen exactly.
Rgba Dark(int width, int height) {
  return {width, height, model::DarkPixels(width, height)};
}

std::vector<std::uint8_t> Png(const Rgba& picture) {
  return StoredPng(picture.Width, picture.Height, 6, picture.Bytes);
}

// --- What the screen must show -----------------------------------------------------------

// Gives the first few wrong pixels of a capture, or nothing when it is right.
using Check = std::function<std::string(const Picture&)>;

std::string Describe(int x, int y, COLORREF got, const std::string& want) {
  std::ostringstream s;
  s << "(" << x << ", " << y << ") shows 0x" << std::hex << got << ", want " << want << "; ";
  return s.str();
}
std::string Hex(COLORREF c) {
  std::ostringstream s;
  s << "0x" << std::hex << c;
  return s.str();
}

// Every pixel exactly: want(x, y) for each pixel of the view.
Check Exact(std::function<COLORREF(int, int)> want) {
  return [want](const Picture& got) {
    std::string wrong;
    int count = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const COLORREF w = want(x, y);
        if (got.At(x, y) != w && ++count <= 4) wrong += Describe(x, y, got.At(x, y), Hex(w));
      }
    }
    if (count > 4) wrong += std::to_string(count) + " wrong in all";
    return wrong;
  };
}

// The picture drawn one to one with its top-left corner at (left, top), the background
// around it.
Check DrawnAt(const Rgba& p, int left, int top) {
  return Exact([&p, left, top](int x, int y) {
    const int px = x - left, py = y - top;
    if (px < 0 || py < 0 || px >= p.Width || py >= p.Height) return kBackground;
    return p.Shown(px, py);
  });
}

// Tiles from the client origin, nx + 1 columns and ny + 1 rows of them.
Check Tiled(const Rgba& p) {
  const int columns = kW / p.Width + 1, rows = kH / p.Height + 1;
  return Exact([&p, columns, rows](int x, int y) {
    if (x >= columns * p.Width || y >= rows * p.Height) return kBackground;
    return p.Shown(x % p.Width, y % p.Height);
  });
}

// A picture with no pixel of the background's red stretched into r: the background
// exactly outside r, none inside, and up to `slack` pixels of either at r's edges.
Check Covers(Box r, int slack) {
  return [r, slack](const Picture& got) {
    std::string wrong;
    int count = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const bool in = x >= r.Left + slack && x < r.Right - slack && y >= r.Top + slack &&
                        y < r.Bottom - slack;
        const bool out = x < r.Left - slack || x >= r.Right + slack || y < r.Top - slack ||
                         y >= r.Bottom + slack;
        const bool back = got.At(x, y) == kBackground;
        const bool red_like_back = GetRValue(got.At(x, y)) >= 0x80;
        if ((out && !back) || (in && red_like_back)) {
          if (++count <= 4)
            wrong += Describe(x, y, got.At(x, y), out ? "the background" : "the picture");
        }
      }
    }
    if (count > 0) {
      std::ostringstream s;
      s << "rectangle (" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << "): ";
      wrong = s.str() + wrong + (count > 4 ? std::to_string(count) + " wrong in all" : "");
    }
    return wrong;
  };
}

Check BackgroundOnly() {
  return Exact([](int, int) { return kBackground; });
}

// --- Driving the program as a user does ------------------------------------------------

void Send(std::vector<INPUT> inputs) {
  ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}
INPUT KeyInput(WORD key, DWORD flags, WORD scan = 0) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.wScan = scan;
  input.ki.dwFlags = flags;
  return input;
}
void Press(WORD key) {
  Send({KeyInput(key, 0), KeyInput(key, KEYEVENTF_KEYUP)});
}
void Type(const std::wstring& text) {
  for (wchar_t c : text)
    Send({KeyInput(0, KEYEVENTF_UNICODE, c), KeyInput(0, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP, c)});
}
// A click at a point of a window's client area: the pointer moved there and both button
// events carrying that place, so that neither can land where the pointer was before.
void ClickIn(HWND window, POINT client) {
  // The system gives a button event to the window that holds the mouse capture when the
  // event comes in: wait until the control clicked before (a button or a list holds it
  // from button down to button up) has let it go, or this click would reach that one.
  WaitUntil(
      [&] {
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        return ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info) &&
               info.hwndCapture == nullptr;
      },
      3000);
  ::ClientToScreen(window, &client);
  ::SetCursorPos(client.x, client.y);
  WaitUntil(
      [&] {
        POINT at{};
        return ::GetCursorPos(&at) && at.x == client.x && at.y == client.y;
      },
      1000);
  const int width = ::GetSystemMetrics(SM_CXSCREEN), height = ::GetSystemMetrics(SM_CYSCREEN);
  INPUT down{}, up{};
  down.type = up.type = INPUT_MOUSE;
  down.mi.dx = up.mi.dx = MulDiv(client.x, 65535, std::max(1, width - 1));
  down.mi.dy = up.mi.dy = MulDiv(client.y, 65535, std::max(1, height - 1));
  down.mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  up.mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  Send({down, up});
}

// The window that has the keyboard focus on window's thread.
HWND FocusIn(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

class ViewCheck : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { app_ = new RunningApp("", OutputFolder()); }
  static void TearDownTestSuite() {
    if (app_->Window() != nullptr) ::PostMessageW(app_->Window(), WM_CLOSE, 0, 0);
    if (!app_->Process().WaitForExit(10000)) app_->Process().Kill();
    delete app_;
    app_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(app_->Window(), nullptr) << "no main window";
    controls_ = app_->Controls();
    ASSERT_EQ(controls_.size(), kControlCount);
    const SIZE view = ClientSizeOf(Control(kImageView));
    ASSERT_EQ(view.cx, kW);
    ASSERT_EQ(view.cy, kH);
  }
  HWND Control(ControlIndex i) const { return controls_[i]; }

  void Front() {
    if (::GetForegroundWindow() == app_->Window()) return;
    ::SetForegroundWindow(app_->Window());
    ASSERT_TRUE(WaitUntil([&] { return ::GetForegroundWindow() == app_->Window(); }, 3000));
  }
  void Settle() { ASSERT_TRUE(Sync(app_->Window())); }

  static std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = OutputFolder() + "\\" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // "Load png file" clicked, the path typed into the dialog's file-name box, Enter.
  void Open(const std::string& path) {
    Front();
    const RECT button = RectInParent(Control(kLoadButton));
    HWND dialog = nullptr;
    for (int attempt = 0; attempt < 3 && dialog == nullptr; ++attempt) {
      ClickIn(Control(kLoadButton),
              {(button.right - button.left) / 2, (button.bottom - button.top) / 2});
      WaitUntil(
          [&] { return (dialog = OwnedDialog(app_->Process().Id(), app_->Window())) != nullptr; },
          4000);
      if (dialog == nullptr) std::printf("note: \"Load png file\" did not take a click\n");
    }
    ASSERT_NE(dialog, nullptr) << "no open dialog";
    HWND box = FileNameBox(dialog);
    ASSERT_EQ(TextOf(box), L"nul");
    ::SetForegroundWindow(dialog);
    ASSERT_TRUE(WaitUntil([&] { return ::GetForegroundWindow() == dialog; }, 3000));
    ::SendMessageW(box, EM_SETSEL, 0, -1);
    const std::wstring name = Widen(path);
    Type(name);
    ASSERT_TRUE(WaitUntil([&] { return TextOf(box) == name; }, 5000)) << Narrow(TextOf(box));
    Press(VK_RETURN);
    ASSERT_TRUE(WaitGone(dialog)) << "the dialog did not take " << path;
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(app_->Window()) != FALSE; }, 3000));
    Settle();
  }

  // A mode chosen with a click on its line of the list.
  void ClickMode(int line) {
    Front();
    HWND list = Control(kModeList);
    const int item = static_cast<int>(::SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    const int top = static_cast<int>(::SendMessageW(list, LB_GETTOPINDEX, 0, 0));
    const SIZE size = ClientSizeOf(list);
    const int y = (line - top) * item + item / 2;
    ASSERT_TRUE(item > 0 && y >= 0 && y < size.cy) << "line " << line << " is not in sight";
    // A click the list did not take (seldom, under Wine) is clicked again, as a person
    // would.
    bool taken = false;
    for (int attempt = 0; attempt < 3 && !taken; ++attempt) {
      ClickIn(list, {std::min<LONG>(10, size.cx / 2), y});
      taken = WaitUntil([&] { return ::SendMessageW(list, LB_GETCURSEL, 0, 0) == line; }, 1500);
      if (!taken) std::printf("note: the mode list did not take a click on line %d\n", line);
    }
    ASSERT_TRUE(taken) << "the list did not take a click on line " << line;
    Settle();
  }
  // A mode chosen with the keys: Home, then Down as often as needed.
  void KeyMode(int line) {
    Front();
    HWND list = Control(kModeList);
    const int current = static_cast<int>(::SendMessageW(list, LB_GETCURSEL, 0, 0));
    ClickMode(current >= 0 ? current : 0);  // the focus, on the line already chosen
    Press(VK_HOME);
    for (int i = 0; i < line; ++i)
      Press(VK_DOWN);
    ASSERT_TRUE(WaitUntil([&] { return ::SendMessageW(list, LB_GETCURSEL, 0, 0) == line; }, 3000));
    Settle();
  }
  // The zoom track bar clicked (which gives it the focus and pages it) and then moved
  // to position with one arrow key from its neighbour.
  void Zoom(int position) {
    Front();
    HWND bar = Control(kZoomBar);
    const SIZE size = ClientSizeOf(bar);
    // The click is input: it is handled once the bar has the focus and has stopped
    // paging.
    bool focused = false;
    for (int attempt = 0; attempt < 3 && !focused; ++attempt) {
      ClickIn(bar, {size.cx / 2, size.cy / 2});
      focused = WaitUntil([&] { return FocusIn(bar) == bar; }, 1500);
      if (!focused) std::printf("note: the track bar did not take a click\n");
    }
    ASSERT_TRUE(focused) << "the bar has no focus";
    LRESULT before = -1;
    WaitUntil(
        [&] {
          Settle();
          const LRESULT now = ::SendMessageW(bar, TBM_GETPOS, 0, 0);
          const bool still = now == before;
          before = now;
          return still;
        },
        3000);
    const bool up = position > 50;
    ::SendMessageW(bar, TBM_SETPOS, TRUE, up ? position - 1 : position + 1);
    Press(up ? VK_RIGHT : VK_LEFT);
    ASSERT_TRUE(WaitUntil([&] { return ::SendMessageW(bar, TBM_GETPOS, 0, 0) == position; }, 3000))
        << "the track bar stands at " << ::SendMessageW(bar, TBM_GETPOS, 0, 0);
    Settle();
  }

  // Waits until the view shows what check accepts; the last complaint otherwise.
  void Expect(const Check& check, const std::string& what) {
    HWND view = Control(kImageView);
    std::string wrong = "nothing captured";
    WaitUntil(
        [&] {
          Sync(app_->Window());
          const Picture got = CaptureScreen(ScreenRect(view));
          if (got.Width != kW || got.Height != kH) return false;
          wrong = check(got);
          return wrong.empty();
        },
        3000);
    EXPECT_EQ(wrong, "") << what;
    if (!wrong.empty()) {
      const std::string path = OutputFolder() + "\\pixvue-view-check-failed.png";
      WritePng(path, CaptureScreen(ScreenRect(app_->Window())));
      std::printf("screenshot: %s\n", path.c_str());
    }
  }

  // The main window as it stands, for a person to look at.
  void Shot(const std::string& name) {
    const std::string path = OutputFolder() + "\\pixvue-view-check-" + name + ".png";
    EXPECT_TRUE(WritePng(path, CaptureScreen(ScreenRect(app_->Window())))) << path;
  }

  static RunningApp* app_;
  std::vector<HWND> controls_;
};
RunningApp* ViewCheck::app_ = nullptr;

// The pictures at their size: blended over the background pixel for pixel, centred with
// offsets truncated toward zero (negative for a side larger than the view), at the
// origin, and tiled.
TEST_F(ViewCheck, PicturesAtTheirSizeInCenterNoneAndMosaic) {
  struct Size {
    int w, h;
    int x, y;  // "Center", worked out by hand
  };
  const Size sizes[] = {
      {47, 33, 114, 61},   {60, 20, 107, 67},  {1, 40, 137, 57}, {90, 1, 92, 77},
      {300, 100, -12, 27}, {281, 160, -3, -2}, {276, 156, 0, 0}, {2, 155, 136, 0},
  };
  int seed = 0;
  for (const Size& s : sizes) {
    const std::string name = std::to_string(s.w) + "x" + std::to_string(s.h);
    SCOPED_TRACE(name);
    const Rgba p = Varied(s.w, s.h, seed++);
    KeyMode(0);
    Open(Write("view-check-" + name + ".png", Png(p)));
    if (HasFatalFailure()) return;
    Expect(DrawnAt(p, (kW - s.w) / 2, (kH - s.h) / 2), "Center");
    Expect(DrawnAt(p, s.x, s.y), "Center, by hand");
    ClickMode(4);
    Expect(DrawnAt(p, 0, 0), "None");
    KeyMode(3);
    Expect(Tiled(p), "Mosaic");
    if (s.w == 281) Shot("mosaic-281x160");
  }
  KeyMode(0);
}

// The stretched modes by their rectangles, on pictures that never show the background's
// colour: exact background outside, picture inside, to the pixel.
TEST_F(ViewCheck, StretchedModesFillTheirRectangles) {
  const std::pair<int, int> sizes[] = {{47, 33},   {1, 40},   {90, 1},   {300, 100},
                                       {281, 160}, {100, 50}, {50, 100}, {275, 155},
                                       {31, 200},  {22, 8},   {24, 20},  {22, 31}};
  for (const auto& [w, h] : sizes) {
    const std::string name = std::to_string(w) + "x" + std::to_string(h);
    SCOPED_TRACE(name);
    KeyMode(0);
    Open(Write("view-check-dark-" + name + ".png", Png(Dark(w, h))));
    if (HasFatalFailure()) return;
    ClickMode(1);
    Expect(Covers({0, 0, kW, kH}, 0), "Stretch");
    ClickMode(2);
    Expect(Covers(ScaledBox(w, h, false), 0), "ScaleMin");
    KeyMode(5);
    Expect(Covers(ScaledBox(w, h, true), 0), "ScaleMax");
    if (w == 31) Shot("scalemax-31x200");
  }
  // The worked rectangles, against the model itself.
  EXPECT_EQ(ScaledBox(100, 50, false).Top, 9);
  EXPECT_EQ(ScaledBox(100, 50, true).Left, -18);
  EXPECT_EQ(ScaledBox(50, 100, false).Left, 99);
  EXPECT_EQ(ScaledBox(50, 100, true).Top, -198);
  EXPECT_EQ(ScaledBox(48, 48, false).Left, 60);
  EXPECT_EQ(ScaledBox(48, 48, true).Top, -60);
  // Where 80 bits give another edge than doubles or exact fractions would (28, 44, 82).
  EXPECT_EQ(ScaledBox(22, 8, false).Top, 27);
  EXPECT_EQ(ScaledBox(24, 20, false).Left, 45);
  EXPECT_EQ(ScaledBox(22, 31, false).Left, 83);
  KeyMode(0);
}

// Zoomed sizes: the division by 100 first, halves to even; a side that rounds to 0
// empties the view until a later zoom; the track bar outside "Center" changes nothing
// and is not remembered; a load in "Center" re-applies the zoom, in other modes not.
TEST_F(ViewCheck, ZoomSizesAndWhereTheZoomActs) {
  const auto centred = [](long long w, long long h) {
    const long long left = (kW - w) / 2, top = (kH - h) / 2;
    return Box{left, top, left + w, top + h};
  };
  const Rgba odd = Dark(47, 33);
  const std::string odd_path = Write("view-check-zoom-47x33.png", Png(odd));
  KeyMode(0);
  Zoom(100);
  Open(odd_path);
  if (HasFatalFailure()) return;
  // 47 x 33 at 50: 23.5 and 16.5, to 24 and 16; at 150: 70.5 and 49.5, to 70 and 50.
  struct Step {
    int zoom;
    long long w, h;
  };
  for (const Step& s : {Step{50, 24, 16}, Step{150, 70, 50}, Step{51, 24, 17}, Step{99, 47, 33},
                        Step{333, 157, 110}, Step{1000, 470, 330}}) {
    SCOPED_TRACE("zoom " + std::to_string(s.zoom));
    ASSERT_EQ(ZoomSide(47, s.zoom), s.w);
    ASSERT_EQ(ZoomSide(33, s.zoom), s.h);
    Zoom(s.zoom);
    Expect(Covers(centred(s.w, s.h), 0), "the zoomed extent");
  }

  // Sizes where forming the quotient first in 80 bits matters: the exact x.5 of 9 x 6.5,
  // 7 x 1.5, 13 x 9.5 and 15 x 1.9 lands just above or below the half there, so exact
  // arithmetic, doubles or the product first would each give another side somewhere.
  struct Odd {
    int w, h, zoom;
    long long zw, zh;
  };
  for (const Odd& o : {Odd{9, 7, 650, 59, 46}, Odd{9, 7, 150, 14, 10}, Odd{13, 15, 950, 123, 142},
                       Odd{13, 15, 190, 25, 29}}) {
    SCOPED_TRACE(std::to_string(o.w) + "x" + std::to_string(o.h) + " at " + std::to_string(o.zoom));
    ASSERT_EQ(ZoomSide(o.w, o.zoom), o.zw);
    ASSERT_EQ(ZoomSide(o.h, o.zoom), o.zh);
    KeyMode(0);
    Zoom(100);
    Open(Write("view-check-zoom-" + std::to_string(o.w) + "x" + std::to_string(o.h) + ".png",
               Png(Dark(o.w, o.h))));
    Zoom(o.zoom);
    Expect(Covers(centred(o.zw, o.zh), 0), "the zoomed extent");
  }

  // A strip one pixel wide vanishes at 50 and comes back at 150, 2 x 60.
  KeyMode(0);
  Zoom(100);
  Open(Write("view-check-zoom-1x40.png", Png(Dark(1, 40))));
  Zoom(50);
  Expect(BackgroundOnly(), "1 x 40 at zoom 50");
  Zoom(150);
  Expect(Covers(centred(2, 60), 0), "1 x 40 at zoom 150");

  // 150 stays the zoom while the track bar moves in "None"; a load back in "Center"
  // shows the new picture at 150 again, and one in "Stretch" keeps the decoded size.
  ClickMode(4);
  Zoom(50);
  Expect(Covers({0, 0, 2, 60}, 0), "None after the track bar moved there");
  ClickMode(0);
  Expect(Covers(centred(2, 60), 0), "back in Center, the size it had");
  Open(odd_path);
  Expect(Covers(centred(70, 50), 0), "a load in Center at zoom 150");
  ClickMode(1);
  Open(odd_path);
  ClickMode(4);
  Expect(Covers({0, 0, 47, 33}, 0), "a load in Stretch, shown in None");
  KeyMode(0);
  Expect(Covers(centred(47, 33), 0), "the same in Center");
  Zoom(100);
}

// The zoomed picture as "Center" shows it is the picture every other mode paints: one to
// one in "None" and "Mosaic", and the stretched modes' rectangles follow its new size.
TEST_F(ViewCheck, ZoomedPictureInTheOtherModes) {
  KeyMode(0);
  Zoom(100);
  Open(Write("view-check-zoomed-47x33.png", Png(Varied(47, 33, 11))));
  if (HasFatalFailure()) return;
  Zoom(50);  // 24 x 16 at (125, 69)
  const Box at = {125, 69, 149, 85};
  Picture shown;
  ASSERT_TRUE(WaitUntil(
      [&] {
        Sync(app_->Window());
        shown = CaptureScreen(ScreenRect(Control(kImageView)));
        return shown.Width == kW && shown.At(124, 69) == kBackground &&
               shown.At(149, 69) == kBackground && shown.At(125, 68) == kBackground &&
               shown.At(125, 85) == kBackground;
      },
      3000));
  const auto zoomed = [&](int x, int y) {
    return shown.At(static_cast<int>(at.Left) + x, static_cast<int>(at.Top) + y);
  };
  ClickMode(4);
  Expect(Exact([&](int x, int y) { return x < 24 && y < 16 ? zoomed(x, y) : kBackground; }),
         "None, zoomed");
  KeyMode(3);
  Expect(Exact([&](int x, int y) { return zoomed(x % 24, y % 16); }), "Mosaic, zoomed");
  Shot("mosaic-zoom-50");

  Open(Write("view-check-zoomed-dark.png", Png(Dark(47, 33))));
  KeyMode(0);
  Zoom(150);  // 70 x 50
  for (bool cover : {false, true}) {
    ClickMode(cover ? 5 : 2);
    Expect(Covers(ScaledBox(70, 50, cover), 1), cover ? "ScaleMax, zoomed" : "ScaleMin, zoomed");
  }
  KeyMode(0);
  Zoom(100);
}

// Strips far longer than the view: cut in "Center", tiled, and stretched so far that the
// stretch's size times the strip's passes 32 bits.
TEST_F(ViewCheck, LongStrips) {
  for (const auto& [w, h] : {std::pair{1, 3000}, std::pair{3000, 1}, std::pair{2, 1201}}) {
    const std::string name = std::to_string(w) + "x" + std::to_string(h);
    SCOPED_TRACE(name);
    const Rgba p = Varied(w, h, w + h);
    KeyMode(0);
    Open(Write("view-check-strip-" + name + ".png", Png(p)));
    if (HasFatalFailure()) return;
    Expect(DrawnAt(p, (kW - w) / 2, (kH - h) / 2), "Center");
    ClickMode(3);
    Expect(Exact([&](int x, int y) {
             if (x >= (kW / w + 1) * w || y >= (kH / h + 1) * h) return kBackground;
             return p.Shown(x % w, y % h);
           }),
           "Mosaic");
    Open(Write("view-check-dark-strip-" + name + ".png", Png(Dark(w, h))));
    for (int line : {1, 2, 5}) {
      SCOPED_TRACE(line);
      ClickMode(line);
      Expect(Covers(line == 1 ? Box{0, 0, kW, kH} : ScaledBox(w, h, line == 5), 1), "stretched");
      if (w == 1 && line == 2) Shot("scalemin-1x3000");
    }
  }
  KeyMode(0);
}

// The other colour types reach the view as straight RGBA and are blended the same way:
// grey with alpha, a palette with transparent entries, grey and RGB with a colour key.
TEST_F(ViewCheck, OtherColourTypesBlendAsTheirColoursAndAlpha) {
  constexpr int kPw = 13, kPh = 9;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> png;
    Rgba want;
  };
  std::vector<Case> cases;
  {  // grey and alpha
    std::vector<std::uint8_t> samples;
    Rgba want{kPw, kPh, {}};
    for (int i = 0; i < kPw * kPh; ++i) {
      const auto g = static_cast<std::uint8_t>(i * 37), a = static_cast<std::uint8_t>(i * 53);
      samples.insert(samples.end(), {g, a});
      want.Bytes.insert(want.Bytes.end(), {g, g, g, a});
    }
    cases.push_back({"grey-alpha", StoredPng(kPw, kPh, 4, samples), want});
  }
  {  // palette of five, the first three with alpha 0, 128 and 200
    const std::uint8_t plte[5][3] = {
        {255, 255, 255}, {0, 0, 0}, {250, 20, 90}, {10, 200, 30}, {193, 191, 255}};
    const std::uint8_t trns[3] = {0, 128, 200};
    std::vector<std::uint8_t> samples, plte_bytes(&plte[0][0], &plte[0][0] + 15);
    Rgba want{kPw, kPh, {}};
    for (int i = 0; i < kPw * kPh; ++i) {
      const int k = (i * 3 + i / kPw) % 5;
      samples.push_back(static_cast<std::uint8_t>(k));
      want.Bytes.insert(want.Bytes.end(),
                        {plte[k][0], plte[k][1], plte[k][2], k < 3 ? trns[k] : std::uint8_t{255}});
    }
    cases.push_back(
        {"palette-trns",
         StoredPng(kPw, kPh, 3, samples, {{"PLTE", plte_bytes}, {"tRNS", {trns, trns + 3}}}),
         want});
  }
  {  // grey, 77 transparent
    std::vector<std::uint8_t> samples;
    Rgba want{kPw, kPh, {}};
    for (int i = 0; i < kPw * kPh; ++i) {
      const auto g = static_cast<std::uint8_t>(i % 3 == 0 ? 77 : i * 29);
      samples.push_back(g);
      want.Bytes.insert(want.Bytes.end(), {g, g, g, g == 77 ? std::uint8_t{0} : std::uint8_t{255}});
    }
    cases.push_back({"grey-key", StoredPng(kPw, kPh, 0, samples, {{"tRNS", {0, 77}}}), want});
  }
  {  // RGB, (10, 20, 30) transparent
    std::vector<std::uint8_t> samples;
    Rgba want{kPw, kPh, {}};
    for (int i = 0; i < kPw * kPh; ++i) {
      const bool key = i % 4 == 1;
      const std::uint8_t px[3] = {static_cast<std::uint8_t>(key ? 10 : i * 11),
                                  static_cast<std::uint8_t>(key ? 20 : 255 - i),
                                  static_cast<std::uint8_t>(key ? 30 : i * 7)};
      samples.insert(samples.end(), px, px + 3);
      const bool transparent = px[0] == 10 && px[1] == 20 && px[2] == 30;
      want.Bytes.insert(want.Bytes.end(),
                        {px[0], px[1], px[2], transparent ? std::uint8_t{0} : std::uint8_t{255}});
    }
    cases.push_back(
        {"rgb-key", StoredPng(kPw, kPh, 2, samples, {{"tRNS", {0, 10, 0, 20, 0, 30}}}), want});
  }
  KeyMode(0);
  Zoom(100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(Write(std::string("view-check-") + c.name + ".png", c.png));
    if (HasFatalFailure()) return;
    Expect(DrawnAt(c.want, (kW - kPw) / 2, (kH - kPh) / 2), "Center");
  }
}

// A file that is there but does not load leaves only the background, in every mode.
TEST_F(ViewCheck, FailedLoadShowsOnlyTheBackground) {
  const Rgba p = Varied(20, 20, 7);
  KeyMode(0);
  Open(Write("view-check-good.png", Png(p)));
  Expect(DrawnAt(p, 127, 67), "the good picture first");
  std::vector<std::uint8_t> bad = Png(p);
  bad[bad.size() - 20] ^= 0x40;  // in the image data: a wrong checksum
  Open(Write("view-check-bad.png", bad));
  for (int line = 0; line < 6; ++line) {
    SCOPED_TRACE(line);
    ClickMode(line);
    Expect(BackgroundOnly(), "after a failed load");
  }
  KeyMode(0);
  Zoom(150);
  Expect(BackgroundOnly(), "a zoom of no picture");
  // With no picture the zoom is kept all the same: the next load in "Center" takes it.
  Open(Write("view-check-after-bad.png", Png(Dark(20, 20))));
  Expect(Covers({122, 62, 152, 92}, 0), "a load after a zoom of no picture, 30 x 30");
  Zoom(100);
}

}  // namespace
}  // namespace pixvue::e2e
