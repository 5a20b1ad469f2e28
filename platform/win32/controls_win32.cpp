/*
 * Wraps a top-level form and a handful of standard Windows child controls behind platform-neutral
 * interfaces. A shared template base holds the window handle, colour, font and background brush,
 * and the concrete classes add what their control needs. The system reports a child's clicks,
 * scrolls and colour questions to its parent, so the form's window procedure looks up the child
 * object through a property on its window and passes the message on. The object then raises the
 * program's callback. List, edit and paint boxes are also subclassed to catch messages that the
 * parent does not see. The window class has to be registered before a form is created, and
 * factories return null when a window could not be made.
 */
#include "platform/win32/controls_win32.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/canvas_win32.h"
#include "platform/win32/scoped_win.h"
#include "platform/win32/text_win32.h"

namespace pixvue::win32 {
namespace {

// The property that links a child control's window to its object, so that the form can
// hand on the notifications the control sends to its parent.
constexpr const char* kControlProperty = "PixvueControl";

// Control identifiers start above the dialog manager's IDOK and IDCANCEL.
WORD NextControlId() {
  // One counter serves the children of all forms. Notifications are routed by window handle and
  // not by this number, so it mainly has to keep clear of IDOK (1) and IDCANCEL (2).
  static WORD next = 100;
  return next++;
}

RECT ClientRect(HWND window) {
  RECT r{};
  ::GetClientRect(window, &r);
  return r;
}

// What the form hands on to a child: its notifications and its colour questions.
class ChildControl {
 public:
  virtual ~ChildControl() = default;
  // Empty by default, so that a control without notifications of interest, such as the label, need
  // not override it. The code is the high word of WM_COMMAND's wParam.
  virtual void HandleCommand(WORD /*code*/) {}
  // The code is the low word of the scroll message's wParam; a track bar is the one control here
  // that answers it.
  virtual void HandleScroll(WORD /*code*/) {}
  // WM_CTLCOLOR*: sets the DC's colours and gives the background brush.
  virtual HBRUSH HandleControlColor(HDC dc) = 0;
};

ChildControl* ChildOf(HWND window) {
  // WM_COMMAND from a menu or an accelerator carries no window handle, which arrives here as null.
  if (window == nullptr) return nullptr;
  // A window without the property gives null, so a child that was not made here, or one already
  // unlinked, is passed over by the callers. The cast is right only because AttachChild stores
  // exactly a ChildControl pointer.
  return static_cast<ChildControl*>(::GetPropA(window, kControlProperty));
}

// A font object for a FontSpec.
UniqueFont MakeFont(const FontSpec& font) {
  const BOOL italic = (font.Styles & FontSpec::Italic) != 0;
  const BOOL underline = (font.Styles & FontSpec::Underline) != 0;
  const BOOL strike = (font.Styles & FontSpec::StrikeOut) != 0;
  const int weight = (font.Styles & FontSpec::Bold) != 0 ? FW_BOLD : FW_NORMAL;
  const DWORD quality = font.Antialiased ? ANTIALIASED_QUALITY : DEFAULT_QUALITY;
  // The height goes through unchanged, with GDI's meaning of its sign: negative asks for a
  // character height, positive for a cell height that includes the internal leading.
  return UniqueFont(::CreateFontA(font.Height, 0, 0, 0, weight, static_cast<DWORD>(italic),
                                  static_cast<DWORD>(underline), static_cast<DWORD>(strike),
                                  font.CharSet, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, quality,
                                  DEFAULT_PITCH | FF_DONTCARE, font.Name.c_str()));
}

// Describes the font a window draws its text with, for a window whose font the program
// never set.
FontSpec DescribeFont(HWND window) {
  // A null answer to WM_GETFONT means that the control draws with the system font, so that one is
  // described instead.
  auto font = reinterpret_cast<HGDIOBJ>(::SendMessageA(window, WM_GETFONT, 0, 0));
  if (font == nullptr) font = ::GetStockObject(SYSTEM_FONT);
  LOGFONTA lf{};
  FontSpec described;
  // GetObjectA returns the number of bytes it stored. Anything but a whole LOGFONTA leaves the
  // FontSpec at its defaults.
  if (::GetObjectA(font, sizeof lf, &lf) != sizeof lf) return described;
  described.Name = lf.lfFaceName;
  described.Height = lf.lfHeight;
  // The cut is at FW_BOLD (700): a semibold font of weight 600 is described as not bold, and one
  // of 900 as bold.
  described.Styles = static_cast<std::uint8_t>(
      (lf.lfWeight >= FW_BOLD ? FontSpec::Bold : 0) | (lf.lfItalic ? FontSpec::Italic : 0) |
      (lf.lfUnderline ? FontSpec::Underline : 0) | (lf.lfStrikeOut ? FontSpec::StrikeOut : 0));
  described.CharSet = lf.lfCharSet;
  // Other smoothing qualities, ClearType among them, read back as not antialiased. The colour
  // keeps the FontSpec's default, because a GDI font has none.
  described.Antialiased = lf.lfQuality == ANTIALIASED_QUALITY;
  return described;
}

void ChangeStyle(HWND window, int which, LONG_PTR bits, bool on) {
  const LONG_PTR old = ::GetWindowLongPtrA(window, which);
  const LONG_PTR now = on ? (old | bits) : (old & ~bits);
  // An unchanged style returns here, which spares the window a frame recalculation and a repaint.
  if (now == old) return;
  ::SetWindowLongPtrA(window, which, now);
  // The frame (the edge) is part of the non-client area: have it recomputed and redrawn.
  ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// The common part of every window: geometry, visibility, colour, font, edge, tab stop,
// text. Interface is the control's interface from platform/controls.h. Every final
// class calls DestroyNative() first in its destructor, so that no message reaches a
// half-destroyed object.
template <class Interface>
class WindowImpl : public Interface, public ChildControl {
 public:
  // A second line of defence: after a final class has called DestroyNative() the handle is null
  // and this call does nothing. It could not replace that call, because virtual functions no
  // longer reach the final class from here and its BeforeDestroy would be skipped.
  ~WindowImpl() override { DestroyNative(); }

  HWND Hwnd() const { return window_.Get(); }

  NativeHandle Handle() const override { return reinterpret_cast<NativeHandle>(Hwnd()); }

  // Coordinates are relative to the parent's client area for a child and to the screen for the
  // form. Negative sizes become 0.
  void SetBounds(const Rect& b) override {
    ::SetWindowPos(Hwnd(), nullptr, b.Left, b.Top, std::max(0, b.Width), std::max(0, b.Height),
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
  Rect Bounds() const override {
    RECT r{};
    ::GetWindowRect(Hwnd(), &r);
    // GetWindowRect answers in screen coordinates. A child's are mapped to its parent's client
    // area, so that Bounds() gives back what SetBounds() took: with the parent's client area at
    // (100, 130), a child at screen position (110, 150) reports (10, 20). The two points mapped
    // are the rectangle's corners.
    if ((::GetWindowLongPtrA(Hwnd(), GWL_STYLE) & WS_CHILD) != 0) {
      ::MapWindowPoints(HWND_DESKTOP, ::GetParent(Hwnd()), reinterpret_cast<POINT*>(&r), 2);
    }
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
  }
  Size ClientSize() const override {
    const RECT r = ClientRect(Hwnd());
    return {r.right - r.left, r.bottom - r.top};
  }

  // The show command is virtual because children are shown without being activated (SW_SHOWNA),
  // while the form is activated (SW_SHOW).
  void SetVisible(bool visible) override {
    ::ShowWindow(Hwnd(), visible ? ShowCommand() : SW_HIDE);
  }
  bool IsVisible() const override {
    // Reads the window's own style bit, where IsWindowVisible would also ask the parents. A child
    // that was shown still counts as visible while its form is hidden.
    return (::GetWindowLongPtrA(Hwnd(), GWL_STYLE) & WS_VISIBLE) != 0;
  }
  void SetEnabled(bool enabled) override { ::EnableWindow(Hwnd(), enabled ? TRUE : FALSE); }
  bool IsEnabled() const override { return ::IsWindowEnabled(Hwnd()) != FALSE; }

  void SetColor(Rgb color) override {
    // The top byte of a COLORREF selects palette forms of colour, so it is cleared to leave a
    // plain RGB value.
    color_ = color & 0x00FFFFFFu;
    // The brush has to change together with color_, since HandleControlColor hands out both.
    // Should creation fail, Brush() tries again at the next use.
    brush_.Reset(::CreateSolidBrush(static_cast<COLORREF>(color_)));
    ::InvalidateRect(Hwnd(), nullptr, TRUE);
  }
  Rgb Color() const override { return color_; }

  void SetFont(const FontSpec& wanted) override {
    UniqueFont font = MakeFont(wanted);
    // When GDI gives no font, the old font and its description both stay, so Font() keeps telling
    // what is on the screen.
    if (!font) return;
    ::SendMessageA(Hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font.Get()), TRUE);
    // The control draws with the new font now; the old one can go.
    font_ = std::move(font);
    font_spec_ = wanted;
    // From here on Font() answers from the stored description instead of asking the window, and
    // TextColor() uses the font's colour instead of black.
    font_set_ = true;
  }
  FontSpec Font() const override { return font_set_ ? font_spec_ : DescribeFont(Hwnd()); }

  void SetSunkenEdge(bool sunken) override {
    ChangeStyle(Hwnd(), GWL_EXSTYLE, WS_EX_CLIENTEDGE, sunken);
  }
  bool HasSunkenEdge() const override {
    return (::GetWindowLongPtrA(Hwnd(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0;
  }

  void SetTabStop(bool tab_stop) override {
    // The frame refresh of ChangeStyle is not needed: this bit is read when the next tab stop is
    // searched for and changes nothing in the control's look.
    const LONG_PTR old = ::GetWindowLongPtrA(Hwnd(), GWL_STYLE);
    ::SetWindowLongPtrA(Hwnd(), GWL_STYLE, tab_stop ? (old | WS_TABSTOP) : (old & ~WS_TABSTOP));
  }
  bool IsTabStop() const override {
    return (::GetWindowLongPtrA(Hwnd(), GWL_STYLE) & WS_TABSTOP) != 0;
  }

  void SetText(std::string_view text) override {
    // A string_view need not end in a zero byte, which SetWindowTextA relies on, hence the copy.
    // Text after an embedded zero is not shown.
    const std::string copy(text);
    ::SetWindowTextA(Hwnd(), copy.c_str());
  }
  std::string Text() const override {
    const int length = ::GetWindowTextLengthA(Hwnd());
    if (length <= 0) return {};
    // The extra character is room for the terminating zero that GetWindowTextA writes. For "abc"
    // the length is 3, the buffer 4 and the count copied 3, so the resize below drops the
    // terminator.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const int got = ::GetWindowTextA(Hwnd(), text.data(), length + 1);
    // The announced length may be larger than the text really is, so the count actually copied
    // decides. A failed read gives an empty string.
    text.resize(static_cast<std::size_t>(std::max(0, got)));
    return text;
  }

  Size TextExtent(std::string_view text) const override {
    WindowDc dc(Hwnd());
    if (!dc) return {};
    auto font = reinterpret_cast<HGDIOBJ>(::SendMessageA(Hwnd(), WM_GETFONT, 0, 0));
    // A DC fetched for a window starts with the system font, not the control's, so the control's
    // font has to be selected before measuring. Declared after the DC, the selection is undone
    // before the DC is released.
    Selection selected(dc.Get(), font != nullptr ? font : ::GetStockObject(SYSTEM_FONT));
    SIZE size{};
    ::GetTextExtentPoint32A(dc.Get(), text.data(), static_cast<int>(text.size()), &size);
    TEXTMETRICA metrics{};
    ::GetTextMetricsA(dc.Get(), &metrics);
    // The height is the font's line height and not that of the measured text, so an empty text
    // still has the height of a line. Line breaks are not interpreted: the text is measured as a
    // single line.
    return {size.cx, metrics.tmHeight};
  }

  void Invalidate() override { ::InvalidateRect(Hwnd(), nullptr, TRUE); }

  HBRUSH HandleControlColor(HDC dc) override {
    ::SetTextColor(dc, static_cast<COLORREF>(TextColor()));
    ::SetBkColor(dc, static_cast<COLORREF>(color_));
    // The text colour and background colour set on the DC cover the characters' cells, and this
    // brush covers the rest; with differing colours the text would stand on patches. The brush
    // stays owned by this object, and the system must not delete it.
    return Brush();
  }

 protected:
  // Only the colour is noted here; the brush is made when Brush() is first called.
  explicit WindowImpl(Rgb default_color) : color_(default_color) {}

  // Takes ownership of a created child control and links it to this object.
  void AttachChild(HWND window) {
    window_.Reset(window);
    // The pointer is converted to ChildControl before it is stored as untyped memory. The object
    // has two base classes, whose addresses differ, and ChildOf converts back to this very type.
    if (window != nullptr) ::SetPropA(window, kControlProperty, static_cast<ChildControl*>(this));
  }
  // No property is set for a form: its window procedure finds the object through GWLP_USERDATA,
  // which is filled in during WM_NCCREATE.
  void AttachForm(HWND window) { window_.Reset(window); }

  // Unlinks the object from its window and destroys the window. Safe to call twice.
  void DestroyNative() {
    HWND window = Hwnd();
    if (window == nullptr) return;
    // The links are cut before the window goes, because destroying it still sends messages. First
    // the subclass procedure is removed, then the property through which the form finds a child,
    // then the user data, so that the form's Proc hands WM_DESTROY and what follows to the default
    // procedure.
    BeforeDestroy(window);
    ::RemovePropA(window, kControlProperty);
    ::SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    window_.Reset();
  }
  // A final class's last word before its window goes (unsubclassing, ...).
  virtual void BeforeDestroy(HWND /*window*/) {}
  virtual int ShowCommand() const { return SW_SHOWNA; }

  // Black until a font has been set, whatever colour the default FontSpec holds.
  Rgb TextColor() const { return font_set_ ? (font_spec_.Color & 0x00FFFFFFu) : 0; }
  HBRUSH Brush() {
    // Made on demand, so a control that keeps its default colour gets its brush at the first
    // colour question or background fill.
    if (!brush_) brush_.Reset(::CreateSolidBrush(static_cast<COLORREF>(color_)));
    return brush_.Get();
  }

 private:
  // Declared before the window, so that the window is destroyed before the font and the
  // brush it uses.
  UniqueFont font_;
  UniqueBrush brush_;
  Rgb color_;
  FontSpec font_spec_;
  bool font_set_ = false;
  UniqueWindow window_;
};

HWND CreateChild(HINSTANCE instance, HWND parent, const char* class_name, DWORD style,
                 std::int32_t width, std::int32_t height) {
  // For a child window the menu parameter carries the control's identifier. WS_VISIBLE is not
  // among the styles, so the control stays hidden, at the parent's top left corner, until
  // SetBounds and SetVisible are called.
  return ::CreateWindowExA(
      0, class_name, "", WS_CHILD | WS_CLIPSIBLINGS | style, 0, 0, width, height, parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(NextControlId())), instance, nullptr);
}

Rgb SysColor(int index) {
  return static_cast<Rgb>(::GetSysColor(index));
}

// --- The form ------------------------------------------------------------------------

class FormWin32 final : public WindowImpl<NativeForm> {
 public:
  FormWin32(HINSTANCE instance, FormHost& host, const FormOptions& options)
      : WindowImpl(SysColor(COLOR_BTNFACE)), host_(host) {
    constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                             WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;
    // Proc already runs on this object while this call is in progress, since `this` travels along
    // as the creation parameter. Hwnd() is still null then, which is why the message handlers work
    // with the window handle they are given.
    HWND window = ::CreateWindowExA(0, kFormClassName, options.Caption.c_str(), kStyle,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                    nullptr, nullptr, instance, this);
    AttachForm(window);
    if (window == nullptr) return;
    // WM_SETICON does not hand over ownership. The icons are members of the form, and its
    // destructor destroys the window before they are released. A missing icon resource merely
    // leaves the default icon.
    if (!options.IconResource.empty()) {
      big_icon_.Reset(LoadIconResource(instance, options.IconResource, SM_CXICON, SM_CYICON));
      small_icon_.Reset(LoadIconResource(instance, options.IconResource, SM_CXSMICON, SM_CYSMICON));
      if (big_icon_) {
        ::SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_icon_.Get()));
      }
      if (small_icon_) {
        ::SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon_.Get()));
      }
    }
    RECT r{};
    ::GetWindowRect(window, &r);
    // The size at creation counts as reported, so OnResized is raised only when the form departs
    // from it.
    reported_size_ = {r.right - r.left, r.bottom - r.top};
  }
  ~FormWin32() override {
    // The host hears of the end while the handle is still valid, before DestroyNative. A form
    // whose window was never created skips this, so the host gets no notice for it.
    if (Hwnd() != nullptr) {
      if (accepting_drops_) ::DragAcceptFiles(Hwnd(), FALSE);
      host_.FormDestroying(Hwnd());
    }
    DestroyNative();
  }

  bool Created() const { return Hwnd() != nullptr; }

  void AcceptDroppedFiles(bool accept) override {
    // Remembered so that the destructor can withdraw the registration.
    accepting_drops_ = accept;
    ::DragAcceptFiles(Hwnd(), accept ? TRUE : FALSE);
  }
  void SetKeyboardNavigation(bool on) override { host_.SetKeyboardNavigation(Hwnd(), on); }

  // A top-level window is no tab stop, and its style bit of that name is the maximise
  // box: the setting is only remembered.
  void SetTabStop(bool tab_stop) override { tab_stop_ = tab_stop; }
  bool IsTabStop() const override { return tab_stop_; }

  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      // The creation parameter is the FormWin32 pointer the constructor passed. Storing it at
      // WM_NCCREATE lets the later messages of the creation reach the object.
      const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
      ::SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<FormWin32*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    // Null before WM_NCCREATE, as for the WM_GETMINMAXINFO sent ahead of it, and again once
    // DestroyNative has cleared the link.
    if (self == nullptr) return ::DefWindowProcA(window, message, wparam, lparam);
    return self->HandleMessage(window, message, wparam, lparam);
  }

 protected:
  int ShowCommand() const override { return SW_SHOW; }

 private:
  static HICON LoadIconResource(HINSTANCE instance, const std::string& name, int cx, int cy) {
    // Loaded without LR_SHARED, so the icon belongs to the caller and has to be destroyed by it.
    return static_cast<HICON>(::LoadImageA(instance, name.c_str(), IMAGE_ICON,
                                           ::GetSystemMetrics(cx), ::GetSystemMetrics(cy),
                                           LR_DEFAULTCOLOR));
  }

  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_ERASEBKGND:
      case WM_PRINTCLIENT: {
        // Both messages carry the DC in wParam. The answer 1 to WM_ERASEBKGND says the background
        // is done; the window class has no brush of its own to do it with.
        const RECT r = ClientRect(window);
        ::FillRect(reinterpret_cast<HDC>(wparam), &r, Brush());
        return 1;
      }
      case WM_SIZE:
        // A minimised window has the size of its placeholder, which must not be reported as the
        // form's new size.
        if (wparam != SIZE_MINIMIZED) ReportSize(window);
        return 0;
      case WM_COMMAND:
        if (ChildControl* child = ChildOf(reinterpret_cast<HWND>(lparam))) {
          child->HandleCommand(HIWORD(wparam));
        }
        return 0;
      case WM_HSCROLL:
      case WM_VSCROLL:
        if (ChildControl* child = ChildOf(reinterpret_cast<HWND>(lparam))) {
          child->HandleScroll(LOWORD(wparam));
        }
        return 0;
      case WM_CTLCOLORBTN:
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORLISTBOX:
      case WM_CTLCOLORSTATIC:
        // An unknown child falls through to the default procedure and gets the system's colours.
        if (ChildControl* child = ChildOf(reinterpret_cast<HWND>(lparam))) {
          return reinterpret_cast<LRESULT>(
              child->HandleControlColor(reinterpret_cast<HDC>(wparam)));
        }
        break;
      case WM_DROPFILES:
        HandleDrop(reinterpret_cast<HDROP>(wparam));
        return 0;
      case WM_CLOSE:
        // Closing hides the form; its window lives until its object goes.
        ::ShowWindow(window, SW_HIDE);
        host_.FormClosed(window);
        return 0;
      case WM_QUERYENDSESSION:
        return TRUE;
      case WM_ENDSESSION:
        // wParam is zero when the shutdown was called off after WM_QUERYENDSESSION, for instance
        // because another program refused; the host is told only when the session really ends.
        if (wparam != 0) host_.SessionEnding();
        return 0;
      case WM_ACTIVATE:
        if (LOWORD(wparam) == WA_INACTIVE) {
          RememberFocus(window);
        } else if (HIWORD(wparam) == 0) {  // not minimised
          // Returning here keeps the default procedure from giving the focus to the form itself.
          // Deactivation does go on to it, after the focused control has been noted.
          RestoreFocus(window);
          return 0;
        }
        break;
      case WM_SETFOCUS:
        // The form has nothing to do with the keyboard itself, so the focus is passed to a child.
        // It stays on the form when no child can take it.
        RestoreFocus(window);
        return 0;
      default:
        break;
    }
    return ::DefWindowProcA(window, message, wparam, lparam);
  }

  void ReportSize(HWND window) {
    RECT r{};
    ::GetWindowRect(window, &r);
    // The whole window is measured, frame included, while WM_SIZE itself carries the client size.
    const Size outer{r.right - r.left, r.bottom - r.top};
    // Restoring a minimised 800 x 600 form sends WM_SIZE again, but the size equals the one last
    // reported and no event is raised.
    if (outer == reported_size_) return;
    reported_size_ = outer;
    if (OnResized) OnResized(outer);
  }

  void HandleDrop(HDROP drop) {
    // The drop's memory goes back with DragFinish on every way out.
    struct Finish {
      HDROP drop;
      ~Finish() { ::DragFinish(drop); }
    } finish{drop};
    // Each path whole, however long: read as UTF-16 into a buffer of its own length, then
    // made the program's bytes.
    std::vector<std::string> paths;
    // The index 0xFFFFFFFF asks for the number of files instead of a path.
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
    paths.reserve(count);
    for (UINT i = 0; i < count; ++i) {
      // Without a buffer the call gives the length in characters, terminator not counted. A path
      // of 8 characters gets a buffer of 9 and is then cut back to 8.
      const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
      std::wstring path(static_cast<std::size_t>(length) + 1, L'\0');
      const UINT got = ::DragQueryFileW(drop, i, path.data(), length + 1);
      path.resize(std::min<std::size_t>(got, length));
      paths.push_back(AnsiFromWide(path));
    }
    if (OnFilesDropped && !paths.empty()) OnFilesDropped(paths);
  }

  void RememberFocus(HWND window) {
    HWND focus = ::GetFocus();
    // The focus may be nowhere or in another window when the form is deactivated; the control
    // remembered earlier is then kept.
    if (focus != nullptr && ::IsChild(window, focus)) last_focus_ = focus;
  }
  void RestoreFocus(HWND window) {
    // The remembered handle is not owned and can be out of date: its control may have been
    // destroyed, hidden or disabled meanwhile. IsChild also turns away a handle that Windows has
    // since given to a window elsewhere.
    if (last_focus_ != nullptr && ::IsWindow(last_focus_) && ::IsChild(window, last_focus_) &&
        ::IsWindowVisible(last_focus_) && ::IsWindowEnabled(last_focus_)) {
      ::SetFocus(last_focus_);
      return;
    }
    // With no usable memory, as on the first activation, the first tab stop gets the focus.
    HWND first = ::GetNextDlgTabItem(window, nullptr, FALSE);
    if (first != nullptr) ::SetFocus(first);
  }

  FormHost& host_;
  UniqueIcon big_icon_;
  UniqueIcon small_icon_;
  Size reported_size_;
  HWND last_focus_ = nullptr;
  bool accepting_drops_ = false;
  bool tab_stop_ = false;
};

// --- Push buttons ----------------------------------------------------------------------

class ButtonWin32 final : public WindowImpl<NativeButton> {
 public:
  ButtonWin32(HINSTANCE instance, HWND parent) : WindowImpl(SysColor(COLOR_BTNFACE)) {
    AttachChild(CreateChild(instance, parent, "BUTTON", BS_PUSHBUTTON | BS_MULTILINE, 75, 25));
  }
  ~ButtonWin32() override { DestroyNative(); }

  void HandleCommand(WORD code) override {
    if (code == BN_CLICKED && OnClicked) OnClicked();
  }
};

// --- List boxes ------------------------------------------------------------------------

class ListBoxWin32 final : public WindowImpl<NativeListBox> {
 public:
  ListBoxWin32(HINSTANCE instance, HWND parent) : WindowImpl(SysColor(COLOR_WINDOW)) {
    // LBS_NOTIFY is what makes the control report selection changes. LBS_NOINTEGRALHEIGHT keeps
    // the height exactly as set instead of rounding it to whole lines, and without LBS_SORT new
    // lines go to the end.
    AttachChild(CreateChild(instance, parent, "LISTBOX",
                            LBS_NOTIFY | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL, 121,
                            97));
    if (Hwnd() == nullptr) return;
    ::SetWindowSubclass(Hwnd(), &ListBoxWin32::Subclass, kSubclassId,
                        reinterpret_cast<DWORD_PTR>(this));
  }
  ~ListBoxWin32() override { DestroyNative(); }

  void HandleCommand(WORD code) override {
    // The control sends this for the user's choices; LB_SETCURSEL, and with it SetSelectedIndex,
    // raises no event.
    if (code == LBN_SELCHANGE && OnSelectionChanged) OnSelectionChanged();
  }

  void AddItem(std::string_view text) override {
    // Some window systems draw the list again at every line added (Wine: about 4 ms a
    // line, so a drop of 5,000 files took 20 s). Lines added one after another, as a drop
    // adds them, are drawn once: drawing is held until the program is back in its message
    // loop, where the message posted here turns it on again.
    if (!redraw_held_ && IsVisible() && ::PostMessageA(Hwnd(), kRedrawAgain, 0, 0)) {
      // Drawing is turned off only after the message that restores it has been posted. If posting
      // fails, the line is added with drawing on, as nothing would turn it on again. Further lines
      // find redraw_held_ set and post nothing more.
      Send(WM_SETREDRAW, FALSE, 0);
      redraw_held_ = true;
    }
    const std::string copy(text);
    const LRESULT index = Send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(copy.c_str()));
    // A negative index means that the line was not added (LB_ERR or LB_ERRSPACE), and then there
    // is no item to give data to.
    if (index >= 0) Send(LB_SETITEMDATA, static_cast<WPARAM>(index), 0);
  }
  std::int32_t Count() const override {
    const LRESULT count = Send(LB_GETCOUNT, 0, 0);
    return count < 0 ? 0 : static_cast<std::int32_t>(count);
  }
  std::string ItemText(std::int32_t index) const override {
    if (index < 0 || index >= Count()) return {};
    const LRESULT length = Send(LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const LRESULT got =
        Send(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    // The announced length may exceed the real one, so the count returned by LB_GETTEXT decides.
    // The upper bound leaves out the place of the terminator.
    text.resize(got < 0 ? 0 : std::min(static_cast<std::size_t>(got), text.size() - 1));
    return text;
  }
  void SetItemText(std::int32_t index, std::string_view text) override {
    if (index < 0 || index >= Count()) return;
    // A list box has no message that replaces a line's text, so the line is deleted and inserted
    // anew. Its data and selection would be lost with it and are read beforehand.
    const LRESULT data = Send(LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    const bool selected = SelectedIndex() == index;
    const std::string copy(text);
    ::SendMessageA(Hwnd(), WM_SETREDRAW, FALSE, 0);
    Send(LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    // Inserting at the old index also works for the last line: with 3 lines and index 2, the
    // deletion leaves 2, and index 2 then means the end.
    Send(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(copy.c_str()));
    Send(LB_SETITEMDATA, static_cast<WPARAM>(index), data == LB_ERR ? 0 : data);
    if (selected) Send(LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ::SendMessageA(Hwnd(), WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(Hwnd(), nullptr, TRUE);
  }
  std::int32_t ItemData(std::int32_t index) const override {
    if (index < 0 || index >= Count()) return 0;
    return static_cast<std::int32_t>(Send(LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
  }
  std::int32_t SelectedIndex() const override {
    const LRESULT selected = Send(LB_GETCURSEL, 0, 0);
    return selected < 0 ? -1 : static_cast<std::int32_t>(selected);
  }
  void SetSelectedIndex(std::int32_t index) override {
    // -1 clears the selection; an index past the end does the same in the control.
    Send(LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }

 protected:
  void BeforeDestroy(HWND window) override {
    ::RemoveWindowSubclass(window, &ListBoxWin32::Subclass, kSubclassId);
  }

 private:
  // Windows tells subclasses apart by procedure and identifier together, so the other control
  // classes can use the same number with their own procedures.
  static constexpr UINT_PTR kSubclassId = 1;
  // Messages from WM_APP upwards are left to applications, so this one does not collide with the
  // list box's own.
  static constexpr UINT kRedrawAgain = WM_APP + 1;

  LRESULT Send(UINT message, WPARAM wparam, LPARAM lparam) const {
    return ::SendMessageA(Hwnd(), message, wparam, lparam);
  }

  static LRESULT CALLBACK Subclass(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                   UINT_PTR /*id*/, DWORD_PTR data) {
    auto* self = reinterpret_cast<ListBoxWin32*>(data);
    if (message == kRedrawAgain) {
      if (self->redraw_held_) {
        // Turning drawing on does not repaint what changed in the meantime, so the whole list, its
        // frame included, is invalidated after it.
        self->redraw_held_ = false;
        ::DefSubclassProc(window, WM_SETREDRAW, TRUE, 0);
        ::RedrawWindow(window, nullptr, nullptr,
                       RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
      }
      return 0;
    }
    return ::DefSubclassProc(window, message, wparam, lparam);
  }

  bool redraw_held_ = false;  // lines were added since drawing was last on
};

// --- Edit boxes ------------------------------------------------------------------------

class EditWin32 final : public WindowImpl<NativeEdit> {
 public:
  EditWin32(HINSTANCE instance, HWND parent) : WindowImpl(SysColor(COLOR_WINDOW)) {
    // A single-line box, because ES_MULTILINE is absent. ES_AUTOHSCROLL lets the text grow beyond
    // the visible width.
    AttachChild(CreateChild(instance, parent, "EDIT", ES_LEFT | ES_AUTOHSCROLL, 121, 21));
    if (Hwnd() == nullptr) return;
    // 0 asks for the largest limit the control has.
    ::SendMessageA(Hwnd(), EM_LIMITTEXT, 0, 0);
    ::SetWindowSubclass(Hwnd(), &EditWin32::Subclass, kSubclassId,
                        reinterpret_cast<DWORD_PTR>(this));
  }
  ~EditWin32() override { DestroyNative(); }

  void HandleCommand(WORD code) override {
    // A single-line edit control sends EN_CHANGE for text set by the program too, so SetText also
    // leads to OnChanged.
    if (code == EN_CHANGE && OnChanged) OnChanged();
  }

  std::int32_t CaretPosition() const override {
    DWORD start = 0;
    DWORD end = 0;
    ::SendMessageA(Hwnd(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    // With a selection this is its start: if "cd" is selected in "abcdef", the control answers 2
    // and 4, and the result is 2.
    return static_cast<std::int32_t>(start);
  }
  void SetCaretPosition(std::int32_t position) override {
    const int length = ::GetWindowTextLengthA(Hwnd());
    // With 5 characters, 9 becomes 5 and -3 becomes 0. The lower limit matters because EM_SETSEL
    // gives a start of -1 a meaning of its own. Equal start and end place the caret and select
    // nothing.
    const int at = std::clamp(position, 0, std::max(0, length));
    ::SendMessageA(Hwnd(), EM_SETSEL, static_cast<WPARAM>(at), static_cast<LPARAM>(at));
  }

 protected:
  void BeforeDestroy(HWND window) override {
    ::RemoveWindowSubclass(window, &EditWin32::Subclass, kSubclassId);
  }

 private:
  static constexpr UINT_PTR kSubclassId = 1;

  // Enter in a single-line box: the program's event, and no beep from the control.
  static LRESULT CALLBACK Subclass(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                   UINT_PTR /*id*/, DWORD_PTR data) {
    auto* self = reinterpret_cast<EditWin32*>(data);
    if (message == WM_KEYDOWN && wparam == VK_RETURN) {
      if (self->OnEnter) self->OnEnter();
      return 0;
    }
    // The key press also arrives as a character once the message loop has translated it, and it is
    // this one that makes the control beep.
    if (message == WM_CHAR && wparam == '\r') return 0;
    return ::DefSubclassProc(window, message, wparam, lparam);
  }
};

// --- Track bars ------------------------------------------------------------------------

class TrackBarWin32 final : public WindowImpl<NativeTrackBar> {
 public:
  TrackBarWin32(HINSTANCE instance, HWND parent, const TrackBarOptions& options)
      : WindowImpl(SysColor(COLOR_BTNFACE)) {
    DWORD style = TBS_HORZ;
    style |= options.ShowTicks ? TBS_AUTOTICKS : TBS_NOTICKS;
    if (options.ThumbBothWays) style |= TBS_BOTH;
    // TBM_SETTHUMBLENGTH takes effect only with this style, so both depend on the same condition.
    if (options.ThumbLength > 0) style |= TBS_FIXEDLENGTH;
    if (options.ToolTips) style |= TBS_TOOLTIPS;
    if (options.TransparentBackground) style |= TBS_TRANSPARENTBKGND;
    AttachChild(CreateChild(instance, parent, TRACKBAR_CLASSA, style, 150, 45));
    if (Hwnd() == nullptr) return;
    // The range goes in before the position, because the control limits a position to its current
    // range. With the initial range 0 to 100, a position of 150 in a wanted range up to 200 would
    // end at 100.
    Send(TBM_SETRANGEMIN, FALSE, options.Min);
    Send(TBM_SETRANGEMAX, FALSE, options.Max);
    Send(TBM_SETTICFREQ, static_cast<WPARAM>(options.TickFrequency), 0);
    if (options.ThumbLength > 0)
      Send(TBM_SETTHUMBLENGTH, static_cast<WPARAM>(options.ThumbLength), 0);
    Send(TBM_SETPOS, TRUE, options.Position);
  }
  ~TrackBarWin32() override { DestroyNative(); }

  void HandleScroll(WORD code) override {
    // The track bar's codes run from 0 to TB_ENDTRACK, and anything above has no counterpart to
    // cast to.
    if (code > TB_ENDTRACK || !OnMoved) return;
    // The position is asked of the control, since the scroll message carries it only for thumb
    // movements.
    OnMoved(static_cast<TrackBarMove>(code), Position());
  }

  std::int32_t Position() const override {
    return static_cast<std::int32_t>(Send(TBM_GETPOS, 0, 0));
  }
  void SetPosition(std::int32_t position) override {
    // std::clamp needs a lower limit not above the upper one; the inner max ensures that even for
    // a reversed range. From 0 to 100, a position of 120 becomes 100.
    Send(TBM_SETPOS, TRUE, std::clamp(position, Min(), std::max(Min(), Max())));
  }
  std::int32_t Min() const override {
    return static_cast<std::int32_t>(Send(TBM_GETRANGEMIN, 0, 0));
  }
  std::int32_t Max() const override {
    return static_cast<std::int32_t>(Send(TBM_GETRANGEMAX, 0, 0));
  }

 private:
  LRESULT Send(UINT message, WPARAM wparam, LPARAM lparam) const {
    return ::SendMessageA(Hwnd(), message, wparam, lparam);
  }
};

// --- Static text ------------------------------------------------------------------------

class LabelWin32 final : public WindowImpl<NativeLabel> {
 public:
  LabelWin32(HINSTANCE instance, HWND parent) : WindowImpl(SysColor(COLOR_BTNFACE)) {
    // Without SS_NOTIFY the label sends its parent no clicks.
    AttachChild(CreateChild(instance, parent, "STATIC", SS_LEFT, 65, 13));
  }
  ~LabelWin32() override { DestroyNative(); }
};

// --- Paint boxes ------------------------------------------------------------------------

// A child of the system class "STATIC" (no text, no border) whose painting the component
// takes over: WM_PAINT and WM_PRINTCLIENT paint straight onto the DC they carry, with no
// off-screen buffer. SS_NOTIFY makes the control report clicks to its parent as
// STN_CLICKED, which the form hands on.
class PaintBoxWin32 final : public WindowImpl<NativePaintBox> {
 public:
  PaintBoxWin32(HINSTANCE instance, HWND parent) : WindowImpl(SysColor(COLOR_BTNFACE)) {
    AttachChild(CreateChild(instance, parent, "STATIC",
                            WS_CLIPCHILDREN | SS_NOTIFY | SS_NOPREFIX | SS_LEFTNOWORDWRAP, 105,
                            105));
    if (Hwnd() == nullptr) return;
    ::SetWindowSubclass(Hwnd(), &PaintBoxWin32::Subclass, kSubclassId,
                        reinterpret_cast<DWORD_PTR>(this));
  }
  ~PaintBoxWin32() override { DestroyNative(); }

  void HandleCommand(WORD code) override {
    if (code == STN_CLICKED && OnClicked) OnClicked();
  }

 protected:
  void BeforeDestroy(HWND window) override {
    ::RemoveWindowSubclass(window, &PaintBoxWin32::Subclass, kSubclassId);
  }

 private:
  static constexpr UINT_PTR kSubclassId = 1;

  static LRESULT CALLBACK Subclass(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                   UINT_PTR /*id*/, DWORD_PTR data) {
    auto* self = reinterpret_cast<PaintBoxWin32*>(data);
    switch (message) {
      case WM_ERASEBKGND:
        // The paint handler fills the whole client area first: erasing here as well would
        // only make the picture flicker.
        if (!self->OnPaint) {
          const RECT r = ClientRect(window);
          ::FillRect(reinterpret_cast<HDC>(wparam), &r, self->Brush());
        }
        // Reported as erased in both cases, so the system does not ask for it again at the next
        // paint.
        return 1;
      case WM_PAINT: {
        PaintDc dc(window);
        if (dc) self->PaintOn(window, dc.Get());
        return 0;
      }
      case WM_PRINTCLIENT:
        // The DC belongs to whoever sent the message, so it is painted on directly and no paint
        // cycle is opened on the window.
        self->PaintOn(window, reinterpret_cast<HDC>(wparam));
        return 0;
      default:
        return ::DefSubclassProc(window, message, wparam, lparam);
    }
  }

  void PaintOn(HWND window, HDC dc) {
    const RECT r = ClientRect(window);
    if (OnPaint) {
      // The handler may alter the DC, as stretching a picture does with the stretch mode. The
      // state is put back after the canvas has gone, which matters most for a DC lent by
      // WM_PRINTCLIENT.
      SavedDcState saved(dc);
      DcCanvas canvas(dc, {r.right - r.left, r.bottom - r.top});
      // The canvas lives for this call alone, and the handler must not keep a reference to it.
      OnPaint(canvas);
    } else {
      ::FillRect(dc, &r, Brush());
    }
  }
};

template <class T, class... Args>
std::unique_ptr<T> MakeIfCreated(Args&&... args) {
  // A constructor cannot return a failure, so a null handle stands for one. Together with the
  // non-throwing new, the caller sees both kinds of failure as a null pointer.
  std::unique_ptr<T> control(new (std::nothrow) T(std::forward<Args>(args)...));
  // The failed object is destroyed on the way out, and DestroyNative finds no window to undo.
  if (!control || control->Hwnd() == nullptr) return nullptr;
  return control;
}

}  // namespace

bool RegisterWindowClasses(HINSTANCE instance) {
  // The background brush stays null because the form fills its own background in WM_ERASEBKGND,
  // with the colour that SetColor can change.
  WNDCLASSEXA form{};
  form.cbSize = sizeof form;
  form.style = CS_DBLCLKS;
  form.lpfnWndProc = &FormWin32::Proc;
  form.hInstance = instance;
  form.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  form.lpszClassName = kFormClassName;
  return ::RegisterClassExA(&form) != 0;
}

// Windows refuses to unregister a class that still has windows, so the forms must be destroyed
// first.
void UnregisterWindowClasses(HINSTANCE instance) {
  ::UnregisterClassA(kFormClassName, instance);
}

std::unique_ptr<NativeForm> CreateFormWindow(HINSTANCE instance, FormHost& host,
                                             const FormOptions& options) {
  return MakeIfCreated<FormWin32>(instance, host, options);
}
std::unique_ptr<NativeButton> CreateButtonWindow(HINSTANCE instance, HWND parent) {
  return MakeIfCreated<ButtonWin32>(instance, parent);
}
std::unique_ptr<NativeListBox> CreateListBoxWindow(HINSTANCE instance, HWND parent) {
  return MakeIfCreated<ListBoxWin32>(instance, parent);
}
std::unique_ptr<NativeEdit> CreateEditWindow(HINSTANCE instance, HWND parent) {
  return MakeIfCreated<EditWin32>(instance, parent);
}
std::unique_ptr<NativeTrackBar> CreateTrackBarWindow(HINSTANCE instance, HWND parent,
                                                     const TrackBarOptions& options) {
  return MakeIfCreated<TrackBarWin32>(instance, parent, options);
}
std::unique_ptr<NativeLabel> CreateLabelWindow(HINSTANCE instance, HWND parent) {
  return MakeIfCreated<LabelWin32>(instance, parent);
}
std::unique_ptr<NativePaintBox> CreatePaintBoxWindow(HINSTANCE instance, HWND parent) {
  return MakeIfCreated<PaintBoxWin32>(instance, parent);
}

void MoveFocusToNextControl(HWND form, bool backward) {
  HWND focus = ::GetFocus();
  // A focus outside this form is no starting point for its tab order; the search then begins at
  // the form's start.
  if (focus != nullptr && !::IsChild(form, focus)) focus = nullptr;
  // The search wraps round: forwards from the last tab stop comes the first one again, and
  // backwards from the first comes the last.
  HWND next = ::GetNextDlgTabItem(form, focus, backward ? TRUE : FALSE);
  if (next == nullptr) return;
  ::SetFocus(next);
  // As in dialogs: an edit box reached by Tab has its whole text selected.
  if ((::SendMessageA(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0) {
    ::SendMessageA(next, EM_SETSEL, 0, -1);
  }
}

}  // namespace pixvue::win32
