// The Win32 window system itself, in this process: controls keep and report their
// state, hand on the user's actions as events, draw exactly, and the services answer
// as the program relies on. Run under Wine here, on the real user32 and gdi32.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/native_bitmap.h"
#include "platform/win32/scoped_win.h"
#include "platform/win32/text_win32.h"
#include "platform/window_system.h"

namespace pixvue {
namespace {

// Turns the wrapper's opaque handle back into an HWND, so a test can ask user32 directly and
// compare the answer with what the wrapper claims.
HWND AsHwnd(const NativeWindow& window) {
  return reinterpret_cast<HWND>(window.Handle());
}

// Gives each test a new window system and a new form that has not been shown yet. Controls are
// locals of the test body, so they are destroyed before TearDown takes away the form they were
// created on. A failed ASSERT in SetUp keeps the test body from running, so tests use system_ and
// form_ without checking them.
class Win32Backend : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = OpenNativeWindowSystem();
    ASSERT_NE(system_, nullptr);
    form_ = system_->CreateForm({"Backend test", "ZELT"});
    ASSERT_NE(form_, nullptr);
    form_->SetBounds({40, 40, 626, 324});
  }
  void TearDown() override {
    // The form goes before the system that created it. The member order gives the same sequence if
    // the fixture is destroyed without this call.
    form_.reset();
    system_.reset();
  }

  std::unique_ptr<WindowSystem> system_;
  std::unique_ptr<NativeForm> form_;
};

TEST(Win32Text, MessageTextIsReadInItsOwnCodePage) {
  // "Сделано в Zelto." in Windows-1251.
  const std::string cyrillic = "\xD1\xE4\xE5\xEB\xE0\xED\xEE \xE2 Zelto.";
  // Each byte from 0x80 up must go through the given code page, not the system's ANSI page: 0xD1
  // becomes U+0421 here. ASCII bytes such as those in "Zelto" come out the same either way.
  EXPECT_EQ(win32::WideFromCodePage(cyrillic, kCodePageCyrillic),
            L"\u0421\u0434\u0435\u043b\u0430\u043d\u043e \u0432 Zelto.");
  EXPECT_EQ(win32::WideFromCodePage("Zelto Info", kCodePageCyrillic), L"Zelto Info");
  EXPECT_EQ(win32::WideFromCodePage("", kCodePageCyrillic), L"");
  // A code page the system does not know: read as ANSI rather than lost.
  EXPECT_EQ(win32::WideFromCodePage("plain", 59999), L"plain");
}

TEST_F(Win32Backend, ServicesAnswer) {
  const Size screen = system_->ScreenSize();
  EXPECT_EQ(screen.Width, ::GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(screen.Height, ::GetSystemMetrics(SM_CYSCREEN));
  EXPECT_GT(system_->PixelsPerInchY(), 0);
  EXPECT_EQ(system_->SystemColor(kSysColorButtonFace), ::GetSysColor(COLOR_BTNFACE));
  // ResolveColor looks up a system colour constant through the window system, while an ordinary
  // colour such as 0xC0C0C0 on the next line passes through unchanged.
  EXPECT_EQ(ResolveColor(kColorWindow, *system_), ::GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(ResolveColor(0xC0C0C0, *system_), 0xC0C0C0u);

  // This test program carries the program's resources too.
  const std::vector<std::uint8_t> png = system_->ResourceBytes(100, "STREAM0");
  // The size must be established first, because the memcmp below reads 8 bytes.
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
  // Number and name must both match. Changing either one gives an empty vector, not an error.
  EXPECT_TRUE(system_->ResourceBytes(100, "NOSUCHNAME").empty());
  EXPECT_TRUE(system_->ResourceBytes(101, "STREAM0").empty());

  EXPECT_EQ(system_->CommandLine(), std::string(::GetCommandLineA()));
}

TEST_F(Win32Backend, FormReportsEachNewOuterSizeOnce) {
  std::vector<Size> reported;
  // The handler is attached after SetUp has already sized the form to 626 x 324, so that first
  // size is not in the list.
  form_->OnResized = [&](Size outer) { reported.push_back(outer); };
  form_->SetBounds({40, 40, 726, 424});
  form_->SetBounds({60, 60, 726, 424});  // moved only
  form_->SetBounds({60, 60, 526, 224});
  // Three calls give two reports, since the second changes only the position. This is an ASSERT
  // because the lines below index into the vector.
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0], (Size{726, 424}));
  EXPECT_EQ(reported[1], (Size{526, 224}));
  EXPECT_EQ(form_->Bounds(), (Rect{60, 60, 526, 224}));
  const Size client = form_->ClientSize();
  // The client area is what remains inside the frame and caption, so it must be smaller than the
  // outer size in both directions, yet not collapse to nothing.
  EXPECT_LT(client.Width, 526);
  EXPECT_LT(client.Height, 224);
  EXPECT_GT(client.Height, 0);
}

TEST_F(Win32Backend, FormKeepsItsFrameWhateverItsTabStop) {
  // WS_TABSTOP and WS_MAXIMIZEBOX are the same style bit. On a top-level window, writing the tab
  // stop into the style would add or remove the maximize box, so the form has to remember the tab
  // stop elsewhere and leave its style alone.
  const LONG_PTR before = ::GetWindowLongPtrA(AsHwnd(*form_), GWL_STYLE);
  form_->SetTabStop(false);
  form_->SetTabStop(true);
  form_->SetTabStop(false);
  EXPECT_FALSE(form_->IsTabStop());
  EXPECT_EQ(::GetWindowLongPtrA(AsHwnd(*form_), GWL_STYLE), before);
  // Shows that the shared bit was set to begin with. Without this, the comparison above could pass
  // on a form that never had a maximize box to lose.
  EXPECT_NE(before & WS_MAXIMIZEBOX, 0);
  EXPECT_FALSE(form_->IsVisible());
  form_->SetVisible(true);
  EXPECT_TRUE(form_->IsVisible());
}

TEST_F(Win32Backend, ControlsKeepGeometryColourFontEdgeAndTabStop) {
  auto list = system_->CreateListBox(*form_);
  ASSERT_NE(list, nullptr);
  list->SetBounds({175, 25, 80, 95});
  EXPECT_EQ(list->Bounds(), (Rect{175, 25, 80, 95}));
  list->SetBounds({10, 10, -5, 20});  // a negative width is taken as 0
  EXPECT_EQ(list->Bounds(), (Rect{10, 10, 0, 20}));

  // The three bytes differ, so a swap of red and blue would show up as 0x563412.
  list->SetColor(0x123456);
  EXPECT_EQ(list->Color(), 0x123456u);

  FontSpec font;
  font.Name = "MS Sans Serif";
  // A negative height asks GDI for a character height of 11 pixels, where a positive one would
  // mean the whole cell, including internal leading.
  font.Height = -11;
  font.Antialiased = true;
  list->SetFont(font);
  EXPECT_EQ(list->Font(), font);
  // Font() could merely echo the stored spec, so the font the control really uses is fetched with
  // WM_GETFONT and taken apart. GetObjectA returns the number of bytes it wrote, which confirms
  // that the handle is a font and the structure is filled.
  LOGFONTA lf{};
  auto handle = reinterpret_cast<HGDIOBJ>(::SendMessageA(AsHwnd(*list), WM_GETFONT, 0, 0));
  ASSERT_EQ(::GetObjectA(handle, sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(lf.lfHeight, -11);
  EXPECT_EQ(lf.lfQuality, ANTIALIASED_QUALITY);
  EXPECT_STREQ(lf.lfFaceName, "MS Sans Serif");
  EXPECT_EQ(lf.lfCharSet, 1);

  EXPECT_FALSE(list->HasSunkenEdge());
  list->SetSunkenEdge(true);
  EXPECT_TRUE(list->HasSunkenEdge());
  // Checks the window's own extended style as well, so the property cannot pass by just
  // remembering a flag.
  EXPECT_NE(::GetWindowLongPtrA(AsHwnd(*list), GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
  list->SetSunkenEdge(false);
  EXPECT_FALSE(list->HasSunkenEdge());

  list->SetTabStop(true);
  EXPECT_TRUE(list->IsTabStop());
  list->SetTabStop(false);
  EXPECT_FALSE(list->IsTabStop());

  // Hidden until shown; enabled state.
  EXPECT_FALSE(list->IsVisible());
  list->SetVisible(true);
  EXPECT_TRUE(list->IsVisible());
  list->SetEnabled(false);
  EXPECT_FALSE(list->IsEnabled());
}

TEST_F(Win32Backend, ListBoxKeepsItsItemsAndReportsOnlyTheUsersSelection) {
  auto list = system_->CreateListBox(*form_);
  ASSERT_NE(list, nullptr);
  list->SetBounds({0, 0, 135, 200});
  list->SetVisible(true);
  int changes = 0;
  list->OnSelectionChanged = [&] { ++changes; };

  EXPECT_EQ(list->Count(), 0);
  // -1 stands for no selection, both in an empty list and, further down, after items have been
  // added.
  EXPECT_EQ(list->SelectedIndex(), -1);
  list->AddItem("C:\\b.png");
  list->AddItem("C:\\a.png");  // not sorted
  list->AddItem("C:\\b.png");  // duplicates stay
  ASSERT_EQ(list->Count(), 3);
  EXPECT_EQ(list->ItemText(0), "C:\\b.png");
  EXPECT_EQ(list->ItemText(1), "C:\\a.png");
  // Index 3 is one past the last of three items. Indexes out of range on either side give an empty
  // string.
  EXPECT_EQ(list->ItemText(3), "");
  EXPECT_EQ(list->ItemText(-1), "");
  EXPECT_EQ(list->ItemData(1), 0);
  EXPECT_EQ(list->SelectedIndex(), -1) << "adding selected something";

  list->SetSelectedIndex(1);
  EXPECT_EQ(list->SelectedIndex(), 1);
  // A Win32 list box has no message that changes an item's text, so replacing means deleting and
  // inserting, and deleting the selected item clears the selection. The selection therefore has to
  // be put back, without counting as a user's change.
  list->SetItemText(1, "C:\\c.png");
  EXPECT_EQ(list->ItemText(1), "C:\\c.png");
  EXPECT_EQ(list->SelectedIndex(), 1) << "replacing an item lost the selection";
  EXPECT_EQ(list->Count(), 3);
  // An index that is out of range is ignored; it neither appends nor alters the count.
  list->SetItemText(7, "nowhere");
  EXPECT_EQ(list->Count(), 3);
  EXPECT_EQ(changes, 0) << "program changes were reported as the user's";

  // The user moves the selection with the keyboard: one event per change.
  ::SendMessageA(AsHwnd(*list), WM_KEYDOWN, VK_DOWN, 0);
  // SendMessage returns only after the key has been handled, so the result can be read at once:
  // the selection went from 1 to 2.
  EXPECT_EQ(list->SelectedIndex(), 2);
  EXPECT_EQ(changes, 1);
}

TEST_F(Win32Backend, EditBoxKeepsTextAndCaretAndReportsChangesAndEnter) {
  auto edit = system_->CreateEdit(*form_);
  ASSERT_NE(edit, nullptr);
  int changed = 0;
  int entered = 0;
  edit->OnChanged = [&] { ++changed; };
  edit->OnEnter = [&] { ++entered; };
  edit->SetText("F:\\ICONS");
  EXPECT_EQ(edit->Text(), "F:\\ICONS");
  // Unlike the list box and the track bar, the edit box also reports the program's own change: one
  // SetText, one event.
  EXPECT_EQ(changed, 1);
  edit->SetCaretPosition(3);
  EXPECT_EQ(edit->CaretPosition(), 3);
  // Positions are clamped to the text. "F:\ICONS" has 8 characters, so 99 becomes 8, and below -4
  // becomes 0.
  edit->SetCaretPosition(99);
  EXPECT_EQ(edit->CaretPosition(), 8);
  edit->SetCaretPosition(-4);
  EXPECT_EQ(edit->CaretPosition(), 0);
  // An edit control starts with a much lower limit on typed text; this requires that limit to have
  // been raised, so that long paths can be entered.
  EXPECT_GE(static_cast<unsigned long long>(::SendMessageA(AsHwnd(*edit), EM_GETLIMITTEXT, 0, 0)),
            0x7FFFFFFEull);

  ::SendMessageA(AsHwnd(*edit), WM_KEYDOWN, VK_RETURN, 0);
  ::SendMessageA(AsHwnd(*edit), WM_CHAR, '\r', 0);
  // A real Enter key arrives as both WM_KEYDOWN and WM_CHAR. Only one of the two may raise
  // OnEnter, or each press would count twice.
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(edit->Text(), "F:\\ICONS") << "Enter changed the text";
}

TEST_F(Win32Backend, TrackBarTakesItsOptionsAndReportsTheUsersMoves) {
  TrackBarOptions options;
  // The range and position differ from the control's own defaults of 0 to 100 and 0, so an option
  // that was not applied shows up below.
  options.Min = 50;
  options.Max = 1000;
  options.Position = 100;
  options.ShowTicks = false;
  options.ThumbLength = 16;
  options.ThumbBothWays = true;
  options.ToolTips = true;
  options.TransparentBackground = true;
  auto bar = system_->CreateTrackBar(*form_, options);
  ASSERT_NE(bar, nullptr);
  HWND hwnd = AsHwnd(*bar);
  EXPECT_EQ(bar->Min(), 50);
  EXPECT_EQ(bar->Max(), 1000);
  EXPECT_EQ(bar->Position(), 100);
  EXPECT_EQ(::SendMessageA(hwnd, TBM_GETTHUMBLENGTH, 0, 0), 16);
  const LONG_PTR style = ::GetWindowLongPtrA(hwnd, GWL_STYLE);
  EXPECT_NE(style & TBS_NOTICKS, 0);
  EXPECT_NE(style & TBS_BOTH, 0);
  EXPECT_NE(style & TBS_TOOLTIPS, 0);
  // A horizontal bar has no bit of its own, since TBS_HORZ is zero; only the absence of TBS_VERT
  // can be tested.
  EXPECT_EQ(style & TBS_VERT, 0);

  std::vector<std::pair<TrackBarMove, std::int32_t>> moves;
  bar->OnMoved = [&](TrackBarMove move, std::int32_t position) {
    moves.emplace_back(move, position);
  };
  // Positions outside 50 to 1000 are clamped to the nearer end: 5000 becomes 1000, and 10 becomes
  // 50.
  bar->SetPosition(5000);
  EXPECT_EQ(bar->Position(), 1000);
  bar->SetPosition(10);
  EXPECT_EQ(bar->Position(), 50);
  // Puts the thumb back at a known place inside the range, so that the single line step below must
  // end at 101.
  bar->SetPosition(100);
  EXPECT_TRUE(moves.empty()) << "the program's own moves were reported";

  // The user presses the right arrow: a line step, then the end of the action.
  ::SendMessageA(hwnd, WM_KEYDOWN, VK_RIGHT, 0);
  ::SendMessageA(hwnd, WM_KEYUP, VK_RIGHT, 0);
  // The key press gives the step and the key release gives EndTrack. EndTrack carries the final
  // position again, so a handler that acts only at the end still gets the right value.
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].first, TrackBarMove::LineDown);
  EXPECT_EQ(moves[0].second, 101);
  EXPECT_EQ(moves[1].first, TrackBarMove::EndTrack);
  EXPECT_EQ(moves[1].second, 101);
}

TEST_F(Win32Backend, ButtonReportsClicksAndLabelMeasuresItsText) {
  auto button = system_->CreateButton(*form_);
  ASSERT_NE(button, nullptr);
  button->SetText("Create icon");
  EXPECT_EQ(button->Text(), "Create icon");
  const LONG_PTR style = ::GetWindowLongPtrA(AsHwnd(*button), GWL_STYLE);
  // The button kind is a number in the low bits, not a flag, and BS_PUSHBUTTON is 0. It has to be
  // compared under the mask.
  EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON);
  EXPECT_NE(style & BS_MULTILINE, 0);
  int clicks = 0;
  button->OnClicked = [&] { ++clicks; };
  ::SendMessageA(AsHwnd(*button), BM_CLICK, 0, 0);
  EXPECT_EQ(clicks, 1);

  auto label = system_->CreateLabel(*form_);
  ASSERT_NE(label, nullptr);
  FontSpec font;
  font.Name = "MS Sans Serif";
  font.Height = -11;
  label->SetFont(font);
  const Size shorter = label->TextExtent("Zoom");
  const Size longer = label->TextExtent("Zoom(Center mode)");
  EXPECT_GT(shorter.Width, 0);
  EXPECT_GT(longer.Width, shorter.Width);
  // Height depends on the font and not on the text, as both strings are a single line. It is at
  // least the 11 pixels asked for by the font height of -11.
  EXPECT_EQ(longer.Height, shorter.Height);
  EXPECT_GE(longer.Height, 11);
  EXPECT_EQ(label->TextExtent("").Width, 0);
}

TEST_F(Win32Backend, AlwaysOnTopHoldsForAWindowThatOwnsATooltip) {
  TrackBarOptions options;
  options.ToolTips = true;
  auto bar = system_->CreateTrackBar(*form_, options);
  ASSERT_NE(bar, nullptr);
  // The track bar creates its tooltip itself because of the ToolTips option, so the window has to
  // be fetched from the control.
  HWND tip = reinterpret_cast<HWND>(::SendMessageA(AsHwnd(*bar), TBM_GETTOOLTIPS, 0, 0));
  ASSERT_NE(tip, nullptr);
  // A precondition of the test: a popup created for a child window is owned by the child's
  // top-level window, here the form. Without that link the checks below would not exercise an
  // owner with an owned window.
  ASSERT_EQ(::GetWindow(tip, GW_OWNER), AsHwnd(*form_));
  const Rect before = form_->Bounds();
  // Reads the style from the window at each call, so every check sees the current state and not a
  // remembered one.
  auto topmost = [&] {
    return (::GetWindowLongPtrA(AsHwnd(*form_), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  };

  system_->SetTopmost(form_->Handle(), true);
  EXPECT_TRUE(topmost());
  EXPECT_EQ(::GetWindow(tip, GW_OWNER), AsHwnd(*form_)) << "the tooltip lost its owner";
  EXPECT_NE(::GetWindowLongPtrA(tip, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  form_->SetVisible(true);
  EXPECT_TRUE(topmost()) << "showing the window undid it";
  // Off and on again, because the switch must work repeatedly and not just on a window that was
  // never topmost.
  system_->SetTopmost(form_->Handle(), false);
  EXPECT_FALSE(topmost());
  system_->SetTopmost(form_->Handle(), true);
  EXPECT_TRUE(topmost());
  EXPECT_EQ(form_->Bounds(), before) << "moved or resized";
  system_->SetTopmost(0, true);  // nothing, and no crash
}

// Draws through a paint box's handler into a memory DC (the box paints on
// WM_PRINTCLIENT as on WM_PAINT) and returns the pixels, top row first, 0x00RRGGBB.
std::vector<std::uint32_t> PaintInto(NativePaintBox& box, int width, int height) {
  std::vector<std::uint32_t> pixels;
  win32::WindowDc screen(nullptr);
  win32::UniqueMemoryDc memory(::CreateCompatibleDC(screen.Get()));
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height makes the rows run from the top, so pixel (x, y) is at y * width + x in the
  // result.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  win32::UniqueBitmap bitmap(
      ::CreateDIBSection(screen.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  // On failure the result is empty, which is why callers assert the pixel count before indexing.
  if (!memory || !bitmap || bits == nullptr) return pixels;
  // Declared last and so destroyed first: the selection ends before the bitmap and the memory DC
  // are released. GDI does not delete a bitmap that is still selected into a DC.
  win32::Selection selected(memory.Get(), bitmap.Get());
  ::SendMessageA(reinterpret_cast<HWND>(box.Handle()), WM_PRINTCLIENT,
                 reinterpret_cast<WPARAM>(memory.Get()), PRF_CLIENT);
  ::GdiFlush();
  // GDI may batch its drawing, so the bits are read only after GdiFlush has carried it out.
  const auto* p = static_cast<const std::uint32_t*>(bits);
  // Rows of 32-bit pixels need no padding, so the whole picture can be copied as one run of width
  // * height values.
  pixels.assign(p, p + static_cast<std::size_t>(width) * height);
  // GDI leaves the fourth byte of a pixel in no dependable state. Clearing it lets callers compare
  // whole values.
  for (auto& v : pixels)
    v &= 0x00FFFFFFu;
  return pixels;
}

TEST_F(Win32Backend, PaintBoxCanvasFillsDrawsExactlyAndStretches) {
  auto box = system_->CreatePaintBox(*form_);
  ASSERT_NE(box, nullptr);
  box->SetBounds({0, 0, 8, 6});
  // The client area equals the bounds, so no border takes pixels away and the canvas coordinates
  // below match those of the result.
  ASSERT_EQ(box->ClientSize(), (Size{8, 6}));
  box->SetColor(0xC0C0C0);

  // Without a handler: the background colour (0xC0C0C0 is grey in both byte orders).
  const std::vector<std::uint32_t> plain = PaintInto(*box, 8, 6);
  ASSERT_EQ(plain.size(), 48u);
  for (std::uint32_t p : plain)
    ASSERT_EQ(p, 0xC0C0C0u);

  // A 2 x 2 picture, bottom row first, B, G, R, X.
  const std::uint8_t picture_bytes[16] = {
      0x01, 0x02, 0x03, 0x00, 0x11, 0x12, 0x13, 0xFF,   // bottom: (0,1) (1,1)
      0x21, 0x22, 0x23, 0x80, 0x31, 0x32, 0x33, 0x7F};  // top: (0,0) (1,0)
  const BitmapPixels picture{2, 2, picture_bytes};
  Size extent{};
  box->OnPaint = [&](Canvas& canvas) {
    extent = canvas.Extent();
    canvas.Fill({0, 0, 8, 6}, MakeRgb(0xAA, 0xBB, 0xCC));
    canvas.Fill({0, 0, -3, 4}, MakeRgb(0, 0, 0));  // empty: nothing
    // One to one at (1, 1), this covers x 1 to 2 and y 1 to 2; (0, 1) and (3, 2) beside it must
    // keep the fill.
    canvas.Draw(picture, 1, 1);
    canvas.Draw(picture, -1, 4);  // cut at the left edge
    canvas.Stretch(picture, {4, 0, 4, 4}, StretchMode::ColorOnColor);
    canvas.Stretch(picture, {0, 0, 0, 5}, StretchMode::ColorOnColor);  // empty target
  };
  const std::vector<std::uint32_t> got = PaintInto(*box, 8, 6);
  ASSERT_EQ(got.size(), 48u);
  EXPECT_EQ(extent, (Size{8, 6}));
  auto at = [&](int x, int y) { return got[static_cast<std::size_t>(y) * 8 + x]; };
  const std::uint32_t fill = 0xAABBCC;  // 0x00RRGGBB
  // The bytes are stored blue first, so 0x21, 0x22, 0x23 read back as 0x232221. The top row comes
  // from the second half of the array.
  const std::uint32_t top_left = 0x232221, top_right = 0x333231;
  const std::uint32_t bottom_left = 0x030201, bottom_right = 0x131211;
  EXPECT_EQ(at(0, 0), fill);
  EXPECT_EQ(at(0, 1), fill);
  EXPECT_EQ(at(1, 1), top_left);
  EXPECT_EQ(at(2, 1), top_right);
  EXPECT_EQ(at(1, 2), bottom_left);
  EXPECT_EQ(at(2, 2), bottom_right);
  EXPECT_EQ(at(3, 2), fill);
  EXPECT_EQ(at(0, 4), top_right);  // the picture drawn at x = -1
  EXPECT_EQ(at(0, 5), bottom_right);
  EXPECT_EQ(at(1, 5), fill);
  // Doubled without mixing: each source pixel becomes a 2 x 2 block.
  EXPECT_EQ(at(4, 0), top_left);
  EXPECT_EQ(at(5, 1), top_left);
  EXPECT_EQ(at(6, 0), top_right);
  EXPECT_EQ(at(7, 1), top_right);
  EXPECT_EQ(at(4, 2), bottom_left);
  EXPECT_EQ(at(7, 3), bottom_right);
  // The stretched picture ends at y = 3, so the row just below it still shows the fill.
  EXPECT_EQ(at(4, 4), fill);
}

TEST_F(Win32Backend, PictureWithANativeBitmapDrawsAsItsBits) {
  auto box = system_->CreatePaintBox(*form_);
  ASSERT_NE(box, nullptr);
  box->SetBounds({0, 0, 9, 7});
  // A 3 x 2 picture with distinct pixels, once as bare bits and once as a DIB section.
  const std::uint8_t bytes[24] = {0x10, 0x20, 0x30, 0, 0x40, 0x50, 0x60, 0, 0x70, 0x80, 0x90, 0,
                                  0xA0, 0xB0, 0xC0, 0, 0xD0, 0xE0, 0xF0, 0, 0x05, 0x15, 0x25, 0};
  std::unique_ptr<NativeBitmap> native = CreateNativeBitmap32(3, 2);
  ASSERT_NE(native, nullptr);
  std::memcpy(native->Bits(), bytes, sizeof bytes);
  // Bits() was written directly by the CPU, so the bitmap is flushed before GDI draws from it.
  native->Flush();
  const BitmapPixels bare{3, 2, bytes};
  // Same size and pixels as the bare picture, with the GDI bitmap handle added. The handle may
  // change how the picture is drawn but not the result.
  const BitmapPixels with_native{3, 2, native->Bits(), native->Handle()};

  for (StretchMode mode : {StretchMode::BlackOnWhite, StretchMode::WhiteOnBlack,
                           StretchMode::ColorOnColor, StretchMode::Halftone}) {
    SCOPED_TRACE("stretch mode " + std::to_string(static_cast<int>(mode)));
    // Paints one picture with a one-to-one draw and a stretch of 3 x 2 to 6 x 5, which is 2 times
    // across but 2.5 times down, so uneven scaling is compared too. PaintInto runs the handler
    // before this lambda returns, while the captured references are still valid.
    auto paint = [&](const BitmapPixels& picture) {
      box->OnPaint = [&](Canvas& canvas) {
        canvas.Fill({0, 0, 9, 7}, MakeRgb(1, 2, 3));
        canvas.Draw(picture, 0, 0);
        canvas.Stretch(picture, {3, 2, 6, 5}, mode);
      };
      return PaintInto(*box, 9, 7);
    };
    const std::vector<std::uint32_t> from_bits = paint(bare);
    const std::vector<std::uint32_t> from_native = paint(with_native);
    ASSERT_EQ(from_bits.size(), 63u);
    EXPECT_EQ(from_native, from_bits);
    // Anchors the comparison to a known value, since two equally wrong pictures would also be
    // equal. The top row is the second in memory and begins with 0xA0, 0xB0, 0xC0.
    EXPECT_EQ(from_native[0], 0xC0B0A0u) << "top left pixel, one to one";
  }
}

TEST_F(Win32Backend, MemoryCanvasDrawsIntoTheCallersPixelsAndKeepsTheirFourthByte) {
  // The filler value makes it visible both where nothing was drawn and where a fourth byte was
  // overwritten.
  std::vector<std::uint8_t> target(4 * 3 * 4, 0x5A);  // 4 x 3, every byte 0x5A
  // A surface without width gives no canvas, even though the pixel pointer is valid.
  EXPECT_EQ(system_->CreateMemoryCanvas({0, 3, target.data()}), nullptr);
  {
    // The canvas lives only in this inner scope, so it is gone before the pixels are read below.
    auto canvas = system_->CreateMemoryCanvas({4, 3, target.data()});
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->Extent(), (Size{4, 3}));
    // The source's fourth byte is 0, unlike the target's 0x5A, so copying it along would be
    // noticed.
    const std::uint8_t one[4] = {0x10, 0x20, 0x30, 0x00};
    canvas->Fill({0, 0, 2, 3}, MakeRgb(0xFF, 0x00, 0x80));
    canvas->Draw({1, 1, one}, 3, 0);
    canvas->Stretch({1, 1, one}, {2, 2, 2, 1}, StretchMode::Halftone);
  }
  // Bottom-up rows, B, G, R, then the caller's own fourth byte.
  auto pixel = [&](int x, int y) {
    // Counts rows from the bottom: pixel (3, 0) is in memory row 2, at (2 * 4 + 3) * 4 = byte 44.
    const std::size_t at = (static_cast<std::size_t>(2 - y) * 4 + x) * 4;
    return std::vector<std::uint8_t>(target.begin() + static_cast<std::ptrdiff_t>(at),
                                     target.begin() + static_cast<std::ptrdiff_t>(at + 4));
  };
  EXPECT_EQ(pixel(0, 0), (std::vector<std::uint8_t>{0x80, 0x00, 0xFF, 0x5A}));
  EXPECT_EQ(pixel(1, 2), (std::vector<std::uint8_t>{0x80, 0x00, 0xFF, 0x5A}));
  EXPECT_EQ(pixel(3, 0), (std::vector<std::uint8_t>{0x10, 0x20, 0x30, 0x5A}));
  EXPECT_EQ(pixel(2, 2), (std::vector<std::uint8_t>{0x10, 0x20, 0x30, 0x5A}));
  EXPECT_EQ(pixel(3, 2), (std::vector<std::uint8_t>{0x10, 0x20, 0x30, 0x5A}));
  // No fill, draw or stretch reaches this pixel, so all four of its bytes stay as they were.
  EXPECT_EQ(pixel(2, 0), (std::vector<std::uint8_t>{0x5A, 0x5A, 0x5A, 0x5A}));
}

TEST_F(Win32Backend, StretchFarBeyondTheSurfaceStillDrawsItsVisiblePart) {
  // A strip of 4000 x 1 pixels stretched 155 times, as "ScaleMax" does it in the main
  // window's view: only a few source pixels reach the 8 x 6 box. Source pixel s is red
  // 2 * (s mod 100), so each one seen can be told apart.
  std::unique_ptr<NativeBitmap> strip = CreateNativeBitmap32(4000, 1);
  ASSERT_NE(strip, nullptr);
  for (int x = 0; x < 4000; ++x) {
    std::uint8_t* p = strip->Bits() + static_cast<std::size_t>(x) * 4;
    p[0] = 0x40;
    p[1] = 0x50;
    // The largest value is 2 * 99 = 198, which fits a byte.
    p[2] = static_cast<std::uint8_t>(2 * (x % 100));
  }
  strip->Flush();
  auto box = system_->CreatePaintBox(*form_);
  ASSERT_NE(box, nullptr);
  box->SetBounds({0, 0, 8, 6});
  // Source pixel 2000 starts at 310000 - 310000 = 0 of the box.
  const Rect target{-310000, 0, 620000, 6};
  for (StretchMode mode : {StretchMode::ColorOnColor, StretchMode::Halftone}) {
    SCOPED_TRACE(static_cast<int>(mode));
    box->OnPaint = [&](Canvas& canvas) {
      canvas.Fill({0, 0, 8, 6}, MakeRgb(1, 2, 3));
      canvas.Stretch({4000, 1, strip->Bits(), strip->Handle()}, target, mode);
    };
    const std::vector<std::uint32_t> got = PaintInto(*box, 8, 6);
    ASSERT_EQ(got.size(), 48u);
    // 0x00RRGGBB: green 0x50 and blue 0x40 wherever the strip was drawn.
    EXPECT_EQ(got[0] & 0x00FFFFu, 0x5040u) << std::hex << got[0];
    // The opposite corner, index 47. Only green and blue are compared, as they are equal along the
    // whole strip; the background would leave 0x0203 here.
    EXPECT_EQ(got[5 * 8 + 7] & 0x00FFFFu, 0x5040u) << std::hex << got[47];
    // Halftone may average neighbouring source pixels and so shift the red, so the exact pixel is
    // checked only in the mode that does not mix.
    if (mode == StretchMode::ColorOnColor) {
      EXPECT_EQ(got[3], 0x005040u) << std::hex << got[3];  // pixel 2000: red 0
    }
  }
}

TEST_F(Win32Backend, PaintBoxIsAStaticThatReportsClicks) {
  auto box = system_->CreatePaintBox(*form_);
  ASSERT_NE(box, nullptr);
  HWND window = reinterpret_cast<HWND>(box->Handle());
  char name[32] = {};
  ::GetClassNameA(window, name, sizeof name);
  // Window class names do not depend on case, so the comparison ignores it too.
  EXPECT_EQ(::lstrcmpiA(name, "Static"), 0) << name;
  const LONG_PTR style = ::GetWindowLongPtrA(window, GWL_STYLE);
  EXPECT_EQ(style & (SS_NOTIFY | SS_NOPREFIX | WS_CLIPCHILDREN | WS_CLIPSIBLINGS),
            SS_NOTIFY | SS_NOPREFIX | WS_CLIPCHILDREN | WS_CLIPSIBLINGS);
  // The static's kind is a number in the low bits, so it is compared under its mask and not tested
  // as a flag.
  EXPECT_EQ(style & SS_TYPEMASK, SS_LEFTNOWORDWRAP);
  EXPECT_EQ(style & (WS_BORDER | WS_VISIBLE), 0) << "a border, or shown before it is asked";
  EXPECT_EQ(box->Text(), "");
  int clicks = 0;
  box->OnClicked = [&] { ++clicks; };
  box->SetBounds({10, 10, 50, 40});
  form_->SetVisible(true);
  box->SetVisible(true);
  ::SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  ::SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  MSG msg;
  // Empties this thread's message queue before counting, so that a click handed on by a posted
  // message is included and a second one would be noticed.
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    ::DispatchMessageA(&msg);
  EXPECT_EQ(clicks, 1);
}

TEST_F(Win32Backend, ScreenBitmapHoldsTheCopyAndStretchesIntoANativeBitmapInPlace) {
  // A 4 x 2 picture, bottom row first, B, G, R, X.
  const std::uint8_t bytes[32] = {0x10, 0x20, 0x30, 0,    0x11, 0x21, 0x31, 0,    0x12, 0x22, 0x32,
                                  0,    0x13, 0x23, 0x33, 0,    0xF0, 0xE0, 0xD0, 0,    0xF1, 0xE1,
                                  0xD1, 0,    0xF2, 0xE2, 0xD2, 0,    0xF3, 0xE3, 0xD3, 0};
  std::unique_ptr<ScreenBitmap> copy = CreateScreenBitmap(4, 2, bytes, nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Width(), 4);
  EXPECT_EQ(copy->Height(), 2);
  ASSERT_NE(copy->Handle(), nullptr);
  // A zero width gives no bitmap, as it gives no canvas for memory.
  EXPECT_EQ(CreateScreenBitmap(0, 2, bytes, nullptr), nullptr);

  // Doubled into a DIB section through a canvas drawn straight into its memory, in the
  // memory canvas's own mode (BLACKONWHITE): each source pixel a 2 x 2 block.
  std::unique_ptr<NativeBitmap> target = CreateNativeBitmap32(8, 4);
  ASSERT_NE(target, nullptr);
  {
    auto canvas = system_->CreateMemoryCanvas({8, 4, target->Bits(), target->Handle()});
    ASSERT_NE(canvas, nullptr);
    canvas->Fill({0, 0, 8, 4}, MakeRgb(1, 2, 3));
    canvas->Stretch({4, 2, copy->Bits(), copy->Handle()}, {0, 0, 8, 4}, StretchMode::BlackOnWhite);
  }
  // Drawing went through GDI, so it is flushed before the memory is read directly.
  target->Flush();
  auto pixel = [&](int x, int y) {  // y from the top
    // The rows are stored from the bottom: y = 0 is memory row 3, which starts at byte 3 * 8 * 4 =
    // 96.
    const std::uint8_t* p = target->Bits() + (static_cast<std::size_t>(3 - y) * 8 + x) * 4;
    return RGB(p[2], p[1], p[0]);
  };
  EXPECT_EQ(pixel(0, 0), RGB(0xD0, 0xE0, 0xF0));  // the top row is the second in memory
  EXPECT_EQ(pixel(1, 1), RGB(0xD0, 0xE0, 0xF0));
  EXPECT_EQ(pixel(7, 1), RGB(0xD3, 0xE3, 0xF3));
  // Halving (2, 2) gives source pixel (1, 1), in the lower row. That row is first in memory, so
  // its bytes are 0x11, 0x21, 0x31.
  EXPECT_EQ(pixel(2, 2), RGB(0x31, 0x21, 0x11));
  EXPECT_EQ(pixel(7, 3), RGB(0x33, 0x23, 0x13));
}

// A drop as the shell makes it: DROPFILES and a double-NUL list of ANSI paths.
HGLOBAL MakeDrop(const std::vector<std::string>& paths) {
  // The extra byte is the second NUL that ends the list. Each path adds its length and its own
  // NUL, so "D:\y" takes 5 bytes.
  std::size_t bytes = sizeof(DROPFILES) + 1;
  for (const auto& p : paths)
    bytes += p.size() + 1;
  // GHND clears the block, so the closing NUL is already there and no code below has to write it.
  HGLOBAL memory = ::GlobalAlloc(GHND, bytes);
  auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
  // The list's offset from the start of the structure; the receiver finds the paths through it.
  // fWide then says they are single-byte characters.
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = FALSE;
  char* list = reinterpret_cast<char*>(drop) + sizeof(DROPFILES);
  for (const auto& p : paths) {
    std::memcpy(list, p.c_str(), p.size() + 1);
    list += p.size() + 1;
  }
  ::GlobalUnlock(memory);
  // Nothing here frees the block: with WM_DROPFILES the receiving window releases it, by
  // DragFinish.
  return memory;
}

TEST_F(Win32Backend, DroppedFilesArriveWholeAndInOrderWhileAccepted) {
  std::vector<std::vector<std::string>> drops;
  form_->OnFilesDropped = [&](const std::vector<std::string>& paths) { drops.push_back(paths); };
  // 3 + 300 + 4 = 307 characters, more than MAX_PATH (260), so a fixed buffer of that size would
  // cut it. The list also repeats its first path, which must be delivered twice.
  const std::string long_path = "C:\\" + std::string(300, 'x') + ".png";
  const std::vector<std::string> paths = {"C:\\x\\logo.png", "D:\\y", long_path, "C:\\x\\logo.png"};
  form_->AcceptDroppedFiles(true);
  EXPECT_NE(::GetWindowLongPtrA(AsHwnd(*form_), GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
  ::SendMessageA(AsHwnd(*form_), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(paths)), 0);
  // The whole drop arrives as one event with all its paths, not as one event for each file.
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0], paths);
  form_->AcceptDroppedFiles(false);
  EXPECT_EQ(::GetWindowLongPtrA(AsHwnd(*form_), GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
}

}  // namespace
}  // namespace pixvue
