// The main window of the real pixvue.exe, seen from outside: its frame, place and
// styles, every control with its class, text, style bits and rectangle, the colours on
// the screen, the Tab order, the anchors on resizing, and the exit on close.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_process.h"
#include "exe_resources.h"
#include "platform/win32/scoped_win.h"
#include "running_app.h"
#include "screenshot.h"
#include "window_probe.h"

namespace pixvue::e2e {
namespace {

constexpr int kOuterWidth = 626;
constexpr int kOuterHeight = 324;

// One control as the window must show it, in creation order.
struct ExpectedControl {
  const char* Name;       // for messages
  const char* ClassName;  // compared without regard to case
  const wchar_t* Text;
  int Left, Top, Width, Height;  // Height -1: the form's client height (aligned left)
  bool AnchorLeft, AnchorTop, AnchorRight, AnchorBottom;
  bool SunkenEdge;
};

// Width and height of the label are its text's (checked on their own).
constexpr int kTextSized = -2;

const std::vector<ExpectedControl>& Expected() {
  static const std::vector<ExpectedControl> controls = {
      {"image view", "Static", L"", 315, 25, 275, 155, true, true, true, true, false},
      {"mode list", "ListBox", L"", 175, 25, 80, 95, true, true, false, false, true},
      {"Load png file", "Button", L"Load png file", 165, 140, 100, 20, true, true, false, false,
       false},
      {"zoom track bar", "msctls_trackbar32", L"", 165, 205, 135, 30, true, false, false, true,
       false},
      {"output folder", "Edit", L"F:\\ICONS", 165, 250, 325, 20, true, false, true, true, true},
      {"OutdirIcons", "Button", L"OutdirIcons", 505, 250, 90, 20, false, false, true, true, false},
      {"Create icon", "Button", L"Create icon", 355, 205, 110, 20, true, false, false, true, false},
      {"file list", "ListBox", L"", 0, 0, 135, -1, true, true, false, false, true},
      {"caption", "Static", L"Zoom(Center mode)", 190, 180, kTextSized, kTextSized, true, true,
       false, false, false},
      {"Create all list icon", "Button", L"Create all list icon", 475, 205, 110, 20, true, false,
       false, true, false},
  };
  return controls;
}

// Where a control must be when the form's outer size is width x height, by the anchor
// rule: distances to the edges are kept from the form's first size, 626 x 324.
RECT ExpectedRect(const ExpectedControl& c, int width, int height, SIZE client, SIZE text) {
  int w = c.Width == kTextSized ? text.cx : c.Width;
  int h = c.Height == kTextSized ? text.cy : c.Height;
  int x = c.Left;
  int y = c.Top;
  if (c.Height == -1) return {0, 0, c.Width, client.cy};  // aligned to the left edge
  const int right = kOuterWidth - c.Left - w;
  const int bottom = kOuterHeight - c.Top - h;
  if (c.AnchorRight) {
    if (c.AnchorLeft) {
      w = width - c.Left - right;
    } else {
      x = width - w - right;
    }
  }
  if (c.AnchorBottom) {
    if (c.AnchorTop) {
      h = height - c.Top - bottom;
    } else {
      y = height - h - bottom;
    }
  }
  return {x, y, x + (w < 0 ? 0 : w), y + (h < 0 ? 0 : h)};
}

std::string Describe(const RECT& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ") " +
         std::to_string(r.right - r.left) + " x " + std::to_string(r.bottom - r.top);
}

bool SameClass(const std::string& a, const char* b) {
  return ::lstrcmpiA(a.c_str(), b) == 0;
}

// The label's text measured here in the font the controls must use: "MS Sans Serif",
// 8 points at the screen's pixels per inch, antialiased.
SIZE MeasureLabelText() {
  win32::WindowDc screen(nullptr);
  const int ppi = ::GetDeviceCaps(screen.Get(), LOGPIXELSY);
  win32::UniqueFont font(::CreateFontA(
      -(8 * ppi + 36) / 72, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
      CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif"));
  win32::Selection selected(screen.Get(), font.Get());
  SIZE size{};
  const char text[] = "Zoom(Center mode)";
  ::GetTextExtentPoint32A(screen.Get(), text, static_cast<int>(sizeof text - 1), &size);
  TEXTMETRICA metrics{};
  ::GetTextMetricsA(screen.Get(), &metrics);
  return {size.cx, metrics.tmHeight};
}

bool IsWine() {
  return ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// Whether the opaque pixels of the icon image appear, exactly, somewhere in the area of
// the shot (a search over every offset).
bool ShowsIcon(const Picture& shot, const RECT& area, const IconImage& icon) {
  for (int top = area.top; top + icon.Size <= area.bottom; ++top) {
    for (int left = area.left; left + icon.Size <= area.right; ++left) {
      bool all = true;
      for (int y = 0; y < icon.Size && all; ++y) {
        for (int x = 0; x < icon.Size && all; ++x) {
          const std::uint32_t p = icon.Pixels[static_cast<std::size_t>(y) * icon.Size + x];
          if ((p >> 24) != 255) continue;
          const COLORREF want = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
          all = shot.At(left + x, top + y) == want;
        }
      }
      if (all) return true;
    }
  }
  return false;
}

class MainWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { app_ = new RunningApp; }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(app_->Process().Started())
        << "pixvue.exe did not start: error " << app_->Process().StartError() << " for "
        << PixvueExe();
    ASSERT_NE(app_->Window(), nullptr) << "no visible window captioned \"Pixvue v1.0 test\"";
    window_ = app_->Window();
  }

  static RunningApp* app_;
  HWND window_ = nullptr;
};
RunningApp* MainWindow::app_ = nullptr;

TEST_F(MainWindow, FrameHasItsSizePlaceAndStyles) {
  const RECT outer = ScreenRect(window_);
  EXPECT_EQ(outer.right - outer.left, kOuterWidth);
  EXPECT_EQ(outer.bottom - outer.top, kOuterHeight);
  // Centred on the primary screen, the divisions truncating.
  EXPECT_EQ(outer.left, (::GetSystemMetrics(SM_CXSCREEN) - kOuterWidth) / 2);
  EXPECT_EQ(outer.top, (::GetSystemMetrics(SM_CYSCREEN) - kOuterHeight) / 2);

  const LONG_PTR style = StyleOf(window_);
  for (LONG_PTR bit : {WS_CAPTION, WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX, WS_MAXIMIZEBOX}) {
    EXPECT_EQ(style & bit, bit) << std::hex << "style " << style << " lacks " << bit;
  }
  EXPECT_EQ(style & (WS_MINIMIZE | WS_MAXIMIZE | WS_CHILD | WS_POPUP), 0) << std::hex << style;
  EXPECT_NE(style & WS_VISIBLE, 0);

  const LONG_PTR ex = ExStyleOf(window_);
  EXPECT_NE(ex & WS_EX_TOPMOST, 0) << "the main window is not always-on-top";
  EXPECT_NE(ex & WS_EX_ACCEPTFILES, 0) << "the main window takes no dropped files";
  EXPECT_EQ(ex & (WS_EX_DLGMODALFRAME | WS_EX_TOOLWINDOW | WS_EX_LAYERED), 0) << std::hex << ex;
  // WS_EX_WINDOWEDGE is not asked for; Wine adds it to every sizable frame by itself,
  // so it is allowed only where the system is Wine.
  if (!IsWine()) {
    EXPECT_EQ(ex & WS_EX_WINDOWEDGE, 0) << std::hex << ex;
  }

  // Its own taskbar entry: no owner, and an icon of both sizes. (Wine answers
  // WM_GETICON from another process with 0; there the caption's icon is looked for on
  // the screen instead, in the screenshot test.)
  EXPECT_EQ(::GetWindow(window_, GW_OWNER), nullptr);
  if (!IsWine()) {
    EXPECT_NE(::SendMessageW(window_, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(::SendMessageW(window_, WM_GETICON, ICON_SMALL, 0), 0);
  }
  EXPECT_EQ(::GetMenu(window_), nullptr);
}

TEST_F(MainWindow, ControlsHaveTheirClassTextPlaceAndEdge) {
  const std::vector<HWND> controls = app_->Controls();
  ASSERT_EQ(controls.size(), Expected().size());
  const SIZE client = ClientSizeOf(window_);
  const SIZE text = MeasureLabelText();
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const ExpectedControl& want = Expected()[i];
    HWND control = controls[i];
    SCOPED_TRACE(std::string("control ") + std::to_string(i + 1) + ", " + want.Name);
    EXPECT_TRUE(SameClass(ClassOf(control), want.ClassName)) << ClassOf(control);
    EXPECT_EQ(TextOf(control), want.Text) << Narrow(TextOf(control));
    const RECT got = RectInParent(control);
    const RECT expected = ExpectedRect(want, kOuterWidth, kOuterHeight, client, text);
    EXPECT_EQ(Describe(got), Describe(expected));
    const LONG_PTR style = StyleOf(control);
    EXPECT_NE(style & WS_CHILD, 0);
    EXPECT_NE(style & WS_VISIBLE, 0);
    EXPECT_EQ(style & WS_DISABLED, 0);
    EXPECT_NE(style & WS_TABSTOP, 0) << "not a tab stop";
    EXPECT_EQ((ExStyleOf(control) & WS_EX_CLIENTEDGE) != 0, want.SunkenEdge) << "sunken edge";
  }
}

TEST_F(MainWindow, ControlsHaveTheirOwnSettings) {
  const std::vector<HWND> c = app_->Controls();
  ASSERT_EQ(c.size(), Expected().size());
  HWND mode_list = c[1];
  HWND track_bar = c[3];
  HWND edit = c[4];
  HWND file_list = c[7];
  HWND label = c[8];

  // The mode list: six items in order, nothing selected; the file list: empty.
  const wchar_t* modes[] = {L"Center", L"Stretch", L"ScaleMin", L"Mosaic", L"None", L"ScaleMax"};
  ASSERT_EQ(::SendMessageW(mode_list, LB_GETCOUNT, 0, 0), 6);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(ListItemOf(mode_list, i), modes[i]) << "item " << i;
  EXPECT_EQ(::SendMessageW(mode_list, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(::SendMessageW(file_list, LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(::SendMessageW(file_list, LB_GETCURSEL, 0, 0), LB_ERR);
  for (HWND list : {mode_list, file_list}) {
    const LONG_PTR style = StyleOf(list);
    EXPECT_NE(style & LBS_NOTIFY, 0);
    EXPECT_NE(style & LBS_NOINTEGRALHEIGHT, 0);
    EXPECT_EQ(style & LBS_SORT, 0) << "sorted";
    EXPECT_EQ(style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL), 0) << "more than one selectable";
  }

  // The track bar: 50..1000 at 100, no ticks, a both-ways thumb of 16 pixels, a tooltip.
  EXPECT_EQ(::SendMessageW(track_bar, TBM_GETRANGEMIN, 0, 0), 50);
  EXPECT_EQ(::SendMessageW(track_bar, TBM_GETRANGEMAX, 0, 0), 1000);
  EXPECT_EQ(::SendMessageW(track_bar, TBM_GETPOS, 0, 0), 100);
  EXPECT_EQ(::SendMessageW(track_bar, TBM_GETTHUMBLENGTH, 0, 0), 16);
  const LONG_PTR bar = StyleOf(track_bar);
  EXPECT_EQ(bar & TBS_VERT, 0) << "not horizontal";
  EXPECT_NE(bar & TBS_NOTICKS, 0);
  EXPECT_NE(bar & TBS_BOTH, 0);
  EXPECT_NE(bar & TBS_FIXEDLENGTH, 0);
  EXPECT_NE(bar & TBS_TOOLTIPS, 0);
  EXPECT_NE(::SendMessageW(track_bar, TBM_GETTOOLTIPS, 0, 0), 0);

  // The output-folder box: one line, left, scrolling, plain text, the largest limit.
  const LONG_PTR box = StyleOf(edit);
  EXPECT_NE(box & ES_AUTOHSCROLL, 0);
  EXPECT_EQ(box & (ES_MULTILINE | ES_PASSWORD | ES_READONLY | ES_CENTER | ES_RIGHT), 0)
      << std::hex << box;
  EXPECT_GE(static_cast<unsigned long long>(::SendMessageW(edit, EM_GETLIMITTEXT, 0, 0)),
            0x7FFFFFFEull);

  // Push buttons that may wrap, none of them the default button.
  for (std::size_t i : {2u, 5u, 6u, 9u}) {
    const LONG_PTR style = StyleOf(c[i]);
    EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON) << Expected()[i].Name;
    EXPECT_NE(style & BS_MULTILINE, 0) << Expected()[i].Name;
  }

  // The caption: left-aligned static text.
  EXPECT_EQ(StyleOf(label) & SS_TYPEMASK, SS_LEFT);
}

TEST_F(MainWindow, ScreenShowsTheColoursAndIsSavedForAPerson) {
  ::RedrawWindow(window_, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  ASSERT_TRUE(Sync(window_));
  ::Sleep(200);
  const RECT outer = ScreenRect(window_);
  const Picture shot = CaptureScreen(outer);
  ASSERT_FALSE(shot.Empty());
  const std::string path = OutputFolder() + "\\pixvue-main-window.png";
  EXPECT_TRUE(WritePng(path, shot)) << path;
  std::printf("screenshot: %s\n", path.c_str());

  // A point in the form's client coordinates, as a pixel of the shot.
  auto at = [&](int x, int y) {
    POINT p{x, y};
    ::ClientToScreen(window_, &p);
    return shot.At(p.x - outer.left, p.y - outer.top);
  };
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  const COLORREF window = ::GetSysColor(COLOR_WINDOW);
  struct Sample {
    const char* where;
    int x, y;
    COLORREF want;
  };
  const Sample samples[] = {
      {"form, above the lists", 150, 5, face},
      {"form, between the view and the list", 290, 100, face},
      {"mode list, below its items", 215, 116, window},
      {"file list, empty", 60, 150, window},
      {"output folder, right of its text", 480, 260, window},
      {"image view, top left corner", 318, 28, RGB(0xC0, 0xC0, 0xC0)},
      {"image view, bottom right corner", 586, 176, RGB(0xC0, 0xC0, 0xC0)},
  };
  for (const Sample& s : samples) {
    EXPECT_EQ(at(s.x, s.y), s.want)
        << s.where << std::hex << ": got 0x" << at(s.x, s.y) << ", want 0x" << s.want;
  }

  // The caption shows the program's own icon, the 16-pixel image of "ZELT".
  ExeResources exe;
  const std::vector<IconImage> icons = ReadGroupIcon(exe, "ZELT");
  const IconImage* small = nullptr;
  for (const IconImage& icon : icons) {
    if (icon.Size == ::GetSystemMetrics(SM_CXSMICON) && !icon.Pixels.empty()) small = &icon;
  }
  ASSERT_NE(small, nullptr) << "no image of the small icon size in ZELT";
  POINT client_origin{0, 0};
  ::ClientToScreen(window_, &client_origin);
  const RECT caption{0, 0, 64, client_origin.y - outer.top};
  EXPECT_TRUE(ShowsIcon(shot, caption, *small)) << "the caption does not show the icon";
}

TEST_F(MainWindow, TabMovesTheFocusInCreationOrder) {
  const std::vector<HWND> controls = app_->Controls();
  ASSERT_EQ(controls.size(), Expected().size());
  const DWORD thread = ::GetWindowThreadProcessId(window_, nullptr);
  auto focus = [&]() -> HWND {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return ::GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
  };
  auto index_of = [&](HWND w) {
    for (std::size_t i = 0; i < controls.size(); ++i) {
      if (controls[i] == w) return static_cast<int>(i);
    }
    return -1;
  };
  // From the control that has the focus at start, Tab once per control: round the circle.
  ASSERT_TRUE(WaitUntil([&] { return focus() != nullptr; }, 5000)) << "nothing has the focus";
  int at = index_of(focus());
  ASSERT_GE(at, 0) << "the focus is not on a control";
  for (std::size_t step = 0; step < controls.size(); ++step) {
    ::PostMessageW(focus(), WM_KEYDOWN, VK_TAB, 1);
    const int want = (at + 1) % static_cast<int>(controls.size());
    EXPECT_TRUE(WaitUntil([&] { return index_of(focus()) == want; }, 3000))
        << "Tab from " << Expected()[static_cast<std::size_t>(at)].Name << " went to control "
        << index_of(focus()) << ", want " << Expected()[static_cast<std::size_t>(want)].Name;
    at = index_of(focus());
    if (at < 0) break;
  }
  ASSERT_GE(at, 0);

  // Shift+Tab goes back: typed as real keys, so that the program sees the Shift state.
  ::SetForegroundWindow(window_);
  ASSERT_TRUE(WaitUntil([&] { return ::GetForegroundWindow() == window_; }, 3000))
      << "the main window does not come to the foreground";
  INPUT keys[4] = {};
  const WORD sequence[4][2] = {
      {VK_SHIFT, 0}, {VK_TAB, 0}, {VK_TAB, KEYEVENTF_KEYUP}, {VK_SHIFT, KEYEVENTF_KEYUP}};
  for (int i = 0; i < 4; ++i) {
    keys[i].type = INPUT_KEYBOARD;
    keys[i].ki.wVk = sequence[i][0];
    keys[i].ki.dwFlags = sequence[i][1];
  }
  const int count = static_cast<int>(controls.size());
  for (int step = 0; step < 3; ++step) {
    const int want = (at + count - 1) % count;
    ASSERT_EQ(::SendInput(4, keys, sizeof(INPUT)), 4u);
    EXPECT_TRUE(WaitUntil([&] { return index_of(focus()) == want; }, 3000))
        << "Shift+Tab from " << Expected()[static_cast<std::size_t>(at)].Name << " went to control "
        << index_of(focus()) << ", want " << Expected()[static_cast<std::size_t>(want)].Name;
    at = index_of(focus());
    if (at < 0) break;
  }
}

TEST(MainWindowLists, FileListShowsAScrollBarOnceItOverflows) {
  RunningApp app;
  ASSERT_TRUE(app.Process().Started()) << "error " << app.Process().StartError();
  ASSERT_NE(app.Window(), nullptr) << "no main window";
  const std::vector<HWND> controls = app.Controls();
  ASSERT_EQ(controls.size(), Expected().size());
  HWND file_list = controls[7];
  for (int i = 0; i < 40; ++i) {
    const std::wstring item = L"C:\\pictures\\" + std::to_wstring(i) + L".png";
    ::SendMessageW(file_list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  }
  EXPECT_EQ(::SendMessageW(file_list, LB_GETCOUNT, 0, 0), 40);
  EXPECT_NE(StyleOf(file_list) & WS_VSCROLL, 0) << "no vertical scroll bar";
  EXPECT_EQ(::SendMessageW(file_list, LB_GETCURSEL, 0, 0), LB_ERR);
  ::PostMessageW(app.Window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(app.Process().WaitForExit(10000), std::optional<DWORD>(0));
}

// Each resize case on its own fresh window, so that one case cannot spoil the next.
struct ResizeCase {
  const char* Name;
  int GrowWidth;
  int GrowHeight;
};

class MainWindowResize : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(MainWindowResize, ControlsFollowTheirAnchors) {
  RunningApp app;
  ASSERT_TRUE(app.Process().Started()) << "error " << app.Process().StartError();
  ASSERT_NE(app.Window(), nullptr) << "no main window";
  const std::vector<HWND> controls = app.Controls();
  ASSERT_EQ(controls.size(), Expected().size());
  const SIZE text = MeasureLabelText();

  const int width = kOuterWidth + GetParam().GrowWidth;
  const int height = kOuterHeight + GetParam().GrowHeight;
  ASSERT_TRUE(::SetWindowPos(app.Window(), nullptr, 0, 0, width, height,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
  ASSERT_TRUE(Sync(app.Window()));
  const RECT outer = ScreenRect(app.Window());
  ASSERT_EQ(outer.right - outer.left, width);
  ASSERT_EQ(outer.bottom - outer.top, height);

  const SIZE client = ClientSizeOf(app.Window());
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const ExpectedControl& want = Expected()[i];
    EXPECT_EQ(Describe(RectInParent(controls[i])),
              Describe(ExpectedRect(want, width, height, client, text)))
        << want.Name;
  }
  // The cases the rule gives in words, spelled out.
  const RECT view = RectInParent(controls[0]);
  EXPECT_EQ(view.right - view.left, 275 + GetParam().GrowWidth);
  EXPECT_EQ(view.bottom - view.top, 155 + GetParam().GrowHeight);
  EXPECT_EQ(RectInParent(controls[5]).left, 505 + GetParam().GrowWidth);  // OutdirIcons
  EXPECT_EQ(RectInParent(controls[3]).top, 205 + GetParam().GrowHeight);  // track bar
  EXPECT_EQ(RectInParent(controls[2]).top, 140);                          // Load png file
  EXPECT_EQ(RectInParent(controls[7]).bottom, client.cy);                 // file list

  ::PostMessageW(app.Window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(app.Process().WaitForExit(10000), std::optional<DWORD>(0));
}

INSTANTIATE_TEST_SUITE_P(GrowAndShrink, MainWindowResize,
                         ::testing::Values(ResizeCase{"Wider", 100, 0},
                                           ResizeCase{"Taller", 0, 100},
                                           ResizeCase{"Narrower", -100, 0},
                                           ResizeCase{"Shorter", 0, -100},
                                           ResizeCase{"LargerBothWays", 100, 100}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(MainWindowClose, ClosingTheWindowEndsTheProgramWithStatusZero) {
  RunningApp app;
  ASSERT_TRUE(app.Process().Started()) << "error " << app.Process().StartError();
  ASSERT_NE(app.Window(), nullptr) << "no main window";
  ::PostMessageW(app.Window(), WM_CLOSE, 0, 0);
  const std::optional<DWORD> status = app.Process().WaitForExit(10000);
  ASSERT_TRUE(status.has_value()) << "still running 10 s after WM_CLOSE";
  EXPECT_EQ(*status, 0u);
}

}  // namespace
}  // namespace pixvue::e2e

namespace pixvue::e2e {
namespace {

// The session's end: asked first (the program agrees), then told. Told that the
// session goes on, the program keeps running; told that it ends, it ends at once with
// status 0.
TEST(MainWindowSession, EndOfSessionEndsTheProgramWithStatusZero) {
  RunningApp app;
  ASSERT_TRUE(app.Process().Started()) << "error " << app.Process().StartError();
  ASSERT_NE(app.Window(), nullptr) << "no main window";
  DWORD_PTR agreed = 0;
  ASSERT_TRUE(::SendMessageTimeoutW(app.Window(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                                    SMTO_ABORTIFHUNG, 5000, &agreed));
  EXPECT_NE(agreed, 0u) << "the program refuses to let the session end";

  ::PostMessageW(app.Window(), WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
  ASSERT_TRUE(Sync(app.Window()));
  EXPECT_FALSE(app.Process().WaitForExit(300).has_value()) << "ended though the session goes on";
  EXPECT_TRUE(::IsWindowVisible(app.Window()));

  ::PostMessageW(app.Window(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  const std::optional<DWORD> status = app.Process().WaitForExit(10000);
  ASSERT_TRUE(status.has_value()) << "still running 10 s after the end of the session";
  EXPECT_EQ(*status, 0u);
}

}  // namespace
}  // namespace pixvue::e2e
