// The window system on the Windows API: the process's start and stop (common controls,
// OLE), the message loop with Tab navigation, screen and colour questions, resources,
// the control factories, always-on-top, and the message box.
#include <windows.h>

#include <commctrl.h>
#include <ole2.h>

#include <algorithm>
#include <new>
#include <vector>

#include "platform/win32/canvas_win32.h"
#include "platform/win32/controls_win32.h"
#include "platform/win32/dialogs_win32.h"
#include "platform/win32/scoped_win.h"
#include "platform/win32/text_win32.h"
#include "platform/win32/topmost_win32.h"
#include "platform/window_system.h"

namespace pixvue {
namespace win32 {
namespace {

HWND AsHwnd(NativeHandle handle) {
  return reinterpret_cast<HWND>(handle);
}

class WindowSystemWin32 final : public WindowSystem, public FormHost {
 public:
  WindowSystemWin32() : instance_(::GetModuleHandleA(nullptr)) {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES | ICC_BAR_CLASSES;
    ::InitCommonControlsEx(&controls);
    // The folder dialog's new style needs OLE on this thread. S_FALSE (already
    // initialised) must be balanced too.
    ole_ = SUCCEEDED(::OleInitialize(nullptr));
    classes_ = RegisterWindowClasses(instance_);
  }
  ~WindowSystemWin32() override { Finalise(); }

  bool Ready() const { return classes_; }

  // --- The process ---------------------------------------------------------------

  std::string CommandLine() const override {
    const char* line = ::GetCommandLineA();
    return line != nullptr ? std::string(line) : std::string();
  }

  void RunMessageLoop() override {
    MSG message{};
    // Taken as UTF-16 and handed on as such: a typed character outside the ANSI code page
    // reaches the controls whole (the ANSI road turns it into "?").
    while (true) {
      const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
      if (got == 0 || got == -1) break;  // WM_QUIT, or the queue is gone
      if (HandleNavigationKey(message)) continue;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }

  [[noreturn]] void EndProcess(int status) override {
    Finalise();
    ::ExitProcess(static_cast<UINT>(status));
  }

  // --- Screen, colours, resources ----------------------------------------------------

  Size ScreenSize() const override {
    return {::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  }
  std::int32_t PixelsPerInchY() const override {
    WindowDc screen(nullptr);
    const int ppi = screen ? ::GetDeviceCaps(screen.Get(), LOGPIXELSY) : 0;
    return ppi > 0 ? ppi : 96;
  }
  Rgb SystemColor(std::int32_t index) const override {
    return static_cast<Rgb>(::GetSysColor(index)) & 0x00FFFFFFu;
  }

  std::vector<std::uint8_t> ResourceBytes(std::uint16_t type,
                                          std::string_view name) const override {
    const std::string id(name);
    HRSRC found = ::FindResourceA(instance_, id.c_str(), MAKEINTRESOURCEA(type));
    if (found == nullptr) return {};
    const DWORD size = ::SizeofResource(instance_, found);
    HGLOBAL loaded = ::LoadResource(instance_, found);  // module memory: nothing to free
    const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    if (bytes == nullptr || size == 0) return {};
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    return std::vector<std::uint8_t>(first, first + size);
  }

  // --- Windows and controls -----------------------------------------------------------

  std::unique_ptr<NativeForm> CreateForm(const FormOptions& options) override {
    auto form = CreateFormWindow(instance_, *this, options);
    if (form && main_form_ == nullptr && !had_main_form_) {
      main_form_ = AsHwnd(form->Handle());
      had_main_form_ = true;
    }
    return form;
  }
  std::unique_ptr<NativeButton> CreateButton(NativeWindow& parent) override {
    return CreateButtonWindow(instance_, AsHwnd(parent.Handle()));
  }
  std::unique_ptr<NativeListBox> CreateListBox(NativeWindow& parent) override {
    return CreateListBoxWindow(instance_, AsHwnd(parent.Handle()));
  }
  std::unique_ptr<NativeEdit> CreateEdit(NativeWindow& parent) override {
    return CreateEditWindow(instance_, AsHwnd(parent.Handle()));
  }
  std::unique_ptr<NativeTrackBar> CreateTrackBar(NativeWindow& parent,
                                                 const TrackBarOptions& options) override {
    return CreateTrackBarWindow(instance_, AsHwnd(parent.Handle()), options);
  }
  std::unique_ptr<NativeLabel> CreateLabel(NativeWindow& parent) override {
    return CreateLabelWindow(instance_, AsHwnd(parent.Handle()));
  }
  std::unique_ptr<NativePaintBox> CreatePaintBox(NativeWindow& parent) override {
    return CreatePaintBoxWindow(instance_, AsHwnd(parent.Handle()));
  }

  void SetTopmost(NativeHandle window, bool topmost) override {
    HWND hwnd = AsHwnd(window);
    if (hwnd == nullptr || !::IsWindow(hwnd)) return;
    DWORD process = 0;
    ::GetWindowThreadProcessId(hwnd, &process);
    if (process != ::GetCurrentProcessId()) return;
    MakeTopmost(hwnd, topmost);
  }

  // --- Drawing in memory ----------------------------------------------------------------

  std::unique_ptr<Canvas> CreateMemoryCanvas(MutableBitmapPixels target) override {
    return win32::CreateMemoryCanvas(target);
  }

  // --- Dialogs and the message box --------------------------------------------------------

  std::unique_ptr<NativeOpenFileDialog> CreateOpenFileDialog(
      const OpenFileDialogOptions& options) override {
    return win32::CreateOpenFileDialog(options);
  }
  std::optional<std::string> ShowFolderDialog(const FolderDialogOptions& options,
                                              NativeHandle owner) override {
    return win32::ShowFolderDialog(options, AsHwnd(owner));
  }

  void ShowMessageBox(std::string_view caption, std::string_view text,
                      std::uint32_t code_page) override {
    // Converted here from the caller's code page, so that the text reads right whatever
    // the system's ANSI code page is.
    const std::wstring wide_caption = WideFromCodePage(caption, code_page);
    const std::wstring wide_text = WideFromCodePage(text, code_page);
    ::MessageBoxW(nullptr, wide_text.c_str(), wide_caption.c_str(), MB_OK);
  }

  // --- FormHost ---------------------------------------------------------------------------

  void FormClosed(HWND form) override {
    if (form == main_form_) ::PostQuitMessage(0);
  }
  void SessionEnding() override {
    if (OnSessionEnd) OnSessionEnd();
    // The handler ends the process; should it come back, the session still ends.
    EndProcess(0);
  }
  void SetKeyboardNavigation(HWND form, bool on) override {
    auto at = std::find(navigable_.begin(), navigable_.end(), form);
    if (on && at == navigable_.end()) navigable_.push_back(form);
    if (!on && at != navigable_.end()) navigable_.erase(at);
  }
  void FormDestroying(HWND form) override {
    SetKeyboardNavigation(form, false);
    if (form == main_form_) main_form_ = nullptr;
  }

 private:
  // Tab and Shift+Tab inside a form with keyboard navigation on, unless the control with
  // the focus takes Tab itself.
  bool HandleNavigationKey(const MSG& message) {
    if (message.message != WM_KEYDOWN || message.wParam != VK_TAB || message.hwnd == nullptr) {
      return false;
    }
    HWND form = ::GetAncestor(message.hwnd, GA_ROOT);
    if (std::find(navigable_.begin(), navigable_.end(), form) == navigable_.end()) return false;
    if ((::GetKeyState(VK_CONTROL) & 0x8000) != 0 || (::GetKeyState(VK_MENU) & 0x8000) != 0) {
      return false;
    }
    if (message.hwnd != form) {
      const LRESULT wants = ::SendMessageA(message.hwnd, WM_GETDLGCODE, message.wParam,
                                           reinterpret_cast<LPARAM>(&message));
      if ((wants & (DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) != 0) return false;
    }
    MoveFocusToNextControl(form, (::GetKeyState(VK_SHIFT) & 0x8000) != 0);
    return true;
  }

  void Finalise() {
    if (finalised_) return;
    finalised_ = true;
    if (classes_) UnregisterWindowClasses(instance_);
    if (ole_) ::OleUninitialize();
  }

  HINSTANCE instance_;
  bool ole_ = false;
  bool classes_ = false;
  bool finalised_ = false;
  HWND main_form_ = nullptr;
  bool had_main_form_ = false;
  std::vector<HWND> navigable_;
};

}  // namespace
}  // namespace win32

std::unique_ptr<WindowSystem> OpenNativeWindowSystem() {
  std::unique_ptr<win32::WindowSystemWin32> system(new (std::nothrow) win32::WindowSystemWin32);
  if (!system || !system->Ready()) return nullptr;
  return system;
}

}  // namespace pixvue
