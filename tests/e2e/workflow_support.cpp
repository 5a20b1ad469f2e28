/*
 * Works the real program from outside: it prepares files, sends mouse and keyboard input, and
 * reads the outcome back through window messages, screen captures and the folders written to. The
 * whole steps bring a window to the front, click or type, and then wait for a visible effect; they
 * return an empty string on success and otherwise the reason. Control messages that carry pointers
 * go through memory allocated in the app's process, and a drop runs code from a DLL loaded there.
 * Foreground window, cursor and mouse capture belong to the whole desktop, so tests using these
 * helpers cannot run side by side.
 */
#include "workflow_support.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <functional>
#include <system_error>

#include "app_process.h"
#include "platform/win32/scoped_win.h"
#include "window_probe.h"
#include "workflow_drop_request.h"

namespace pixvue::e2e {

using win32::UniqueHandle;

// Controls are told apart by their position in the app's list alone. With an unexpected number of
// them the positions mean nothing, so the result stays as constructed and callers find out through
// Found().
MainControls FindControls(const RunningApp& app) {
  MainControls c;
  const std::vector<HWND> all = app.Controls();
  if (all.size() != kControlCount) return c;
  c.View = all[kImageView];
  c.ModeList = all[kModeList];
  c.Load = all[kLoadButton];
  c.ZoomBar = all[kZoomBar];
  c.OutputBox = all[kOutputFolder];
  c.Outdir = all[kOutdirButton];
  c.CreateIcon = all[kCreateIconButton];
  c.FileList = all[kFileList];
  c.CreateAll = all[kCreateAllButton];
  return c;
}

// --- Files --------------------------------------------------------------------------------

fs::path TestFilesRoot() {
  // At the root of C:, the test prefix's own drive: its path has no dot wherever the build
  // lives, and the folder dialog's tree reaches it at once (C:\ holds a few folders,
  // where /tmp as Z:\tmp may hold hundreds, which a loaded machine lists for longer
  // than the tests wait).
  return fs::path(L"C:\\pixvue-e2e");
}

// Errors are ignored here: a folder that could not be emptied or created shows only in the
// caller's later steps.
fs::path FreshFolder(const std::string& name) {
  const fs::path folder = TestFilesRoot() / Widen(name);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  fs::create_directories(folder, ignored);
  return folder;
}

std::wstring WinPath(const fs::path& path) {
  return path.wstring();
}

std::vector<std::wstring> WinPaths(const std::vector<fs::path>& paths) {
  std::vector<std::wstring> out;
  for (const fs::path& p : paths)
    out.push_back(WinPath(p));
  return out;
}

// Without a main window the controls are not looked up, so a test has to check the window first
// and Found() second.
ClosingApp::ClosingApp(const fs::path& folder) : app("", Narrow(WinPath(folder))) {
  if (app.Window() != nullptr) c = FindControls(app);
}

// The close is posted, so the destructor does not hang in a busy app. No exit within 10 s, or a
// code other than 0, fails the test; it is an EXPECT because gtest's ASSERT macros return from the
// function and cannot be used in a destructor.
ClosingApp::~ClosingApp() {
  if (app.Window() == nullptr) return;
  ::PostMessageW(app.Window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(app.Process().WaitForExit(10000), std::optional<DWORD>(0));
}

std::string UnixPath(const fs::path& path) {
  // Wine says where any of its paths lies (a drive's folder, the prefix's C: included).
  using UnixFileName = char*(__cdecl*)(LPCWSTR);
  // Looked up once and kept. The export exists only under Wine, so on Windows the pointer is null
  // and the drive-letter fallback below is used.
  static const auto unix_file_name = reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (unix_file_name != nullptr) {
    char* name = unix_file_name(fs::absolute(path).wstring().c_str());
    // No Unix name for the path gives an empty string. Otherwise the name is copied first, since
    // the buffer has to go back to the process heap.
    if (name == nullptr) return {};
    std::string out(name);
    ::HeapFree(::GetProcessHeap(), 0, name);
    return out;
  }
  // Without Wine's function only drive Z: can be translated, taken as the root of the Unix file
  // system: Z:\tmp\a becomes /tmp/a. Any other path gives an empty string.
  std::wstring wide = path.wstring();
  if (wide.size() < 3 || (wide[0] != L'Z' && wide[0] != L'z') || wide[1] != L':') return {};
  wide.erase(0, 2);
  std::replace(wide.begin(), wide.end(), L'\\', L'/');
  return Narrow(wide);
}

// A file that is missing or cannot be opened gives an empty vector, the same as an empty file. A
// comparison with a reference icon therefore proves something only if the reference is not empty.
std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
}

bool WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A folder that cannot be opened gives an empty list, just like an empty folder. The names are
// sorted because directory iteration has no guaranteed order, and tests compare whole lists.
std::vector<std::wstring> FolderEntries(const fs::path& folder) {
  std::vector<std::wstring> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().wstring());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Fills the picture, then overwrites a border one pixel wide. Pixels lie row by row, so in a
// picture 40 wide the pixel (3, 2) is at index 2 * 40 + 3 = 83.
bool WriteSolidPng(const fs::path& path, int width, int height, COLORREF fill, COLORREF frame) {
  Picture picture;
  picture.Width = width;
  picture.Height = height;
  picture.Pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (x == 0 || y == 0 || x == width - 1 || y == height - 1) {
        picture.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(x)] = frame;
      }
    }
  }
  // Written under a plain name first: the writer takes ANSI paths.
  const fs::path plain = path.parent_path() / L"~writing.png";
  if (!WritePng(Narrow(plain.wstring()), picture)) return false;
  std::error_code error;
  // The temporary file is in the target's own folder, so this is a rename within one volume, and
  // it can give the file a name that the writer could not take.
  fs::rename(plain, path, error);
  return !error;
}

bool WriteSolidPng(const fs::path& path, const SolidPicture& picture) {
  return WriteSolidPng(path, picture.Width, picture.Height, picture.Fill, picture.Frame);
}

// Gives the converter's exit code, or nothing when it did not start. Callers compare with an
// optional 0, so that case counts as a failure too.
std::optional<DWORD> RunConverter(const std::vector<fs::path>& pngs, const fs::path& folder) {
  // The list goes through a file: 500 paths are more than a command line holds.
  const fs::path list = folder.parent_path() / (folder.filename().wstring() + L"-inputs.txt");
  {
    // The inner block closes the stream, so the list is complete on disk before the converter
    // starts to read it.
    std::ofstream out(list, std::ios::binary | std::ios::trunc);
    for (const fs::path& png : pngs)
      out << Narrow(png.wstring()) << "\n";
  }
  AppProcess converter(
      WindowsPath(PIXVUE_CONVERT_EXE),
      "-q -o \"" + Narrow(folder.wstring()) + "\" --files-from \"" + Narrow(list.wstring()) + "\"");
  if (!converter.Started()) return std::nullopt;
  return converter.WaitForExit(120000);
}

// For "a.png" the icon is read from scratch/reference-a/a.ico. The folder is emptied first, so an
// icon left by an earlier call cannot pass for this one, and a failed conversion gives an empty
// vector.
std::vector<std::uint8_t> ReferenceIcon(const fs::path& png, const fs::path& scratch) {
  const fs::path folder = scratch / (L"reference-" + png.stem().wstring());
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  fs::create_directories(folder, ignored);
  if (RunConverter({png}, folder) != std::optional<DWORD>(0)) return {};
  return ReadBytes(folder / (png.stem().wstring() + L".ico"));
}

// --- Input ---------------------------------------------------------------------------------

bool BringToFront(HWND window) {
  // The system may refuse or delay a change of foreground window, so the request's own result is
  // ignored and the actual foreground window decides, for up to 3 s.
  if (::GetForegroundWindow() == window) return true;
  ::SetForegroundWindow(window);
  return WaitUntil([&] { return ::GetForegroundWindow() == window; }, 3000);
}

namespace {

// Events passed in one SendInput call are inserted together, without other input in between. The
// vector is taken by value because the call wants a pointer to non-const events.
void Send(std::vector<INPUT> inputs) {
  ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// With KEYEVENTF_UNICODE the virtual key has to be 0, and scan carries the UTF-16 unit to type;
// for ordinary keys scan stays 0.
INPUT Key(WORD virtual_key, DWORD flags, WORD scan = 0) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtual_key;
  input.ki.wScan = scan;
  input.ki.dwFlags = flags;
  return input;
}

// The event has no move flag and no coordinates, so the button acts wherever the cursor is at that
// moment.
INPUT Mouse(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  return input;
}

}  // namespace

// The cursor has to be in place before the button events are sent, because they carry no position.
// The wait is limited to 1 s and the click is sent in either case.
void ClickAt(POINT screen) {
  ::SetCursorPos(screen.x, screen.y);
  WaitUntil(
      [&] {
        POINT at{};
        return ::GetCursorPos(&at) && at.x == screen.x && at.y == screen.y;
      },
      1000);
  Send({Mouse(MOUSEEVENTF_LEFTDOWN), Mouse(MOUSEEVENTF_LEFTUP)});
}

// Without a point the middle of the client area is clicked: (50, 15) for a control of 100 by 30.
// If the capture is not released within 3 s the click is sent anyway, so callers have to check its
// effect.
void ClickIn(HWND window, std::optional<POINT> client) {
  // A button event goes to the window holding the mouse capture when it comes in: wait
  // until the control clicked before (a button or a list holds it from button down to
  // button up) has let it go, or this click reaches that control instead.
  WaitUntil(
      [&] {
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        return ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info) &&
               info.hwndCapture == nullptr;
      },
      3000);
  POINT point{};
  if (client) {
    point = *client;
  } else {
    const SIZE size = ClientSizeOf(window);
    point = {size.cx / 2, size.cy / 2};
  }
  ::ClientToScreen(window, &point);
  ClickAt(point);
}

// Shift goes down before the key and up after it within one batch, so it cannot stay pressed for a
// later key.
void PressKey(WORD virtual_key, bool shift) {
  std::vector<INPUT> keys;
  if (shift) keys.push_back(Key(VK_SHIFT, 0));
  keys.push_back(Key(virtual_key, 0));
  keys.push_back(Key(virtual_key, KEYEVENTF_KEYUP));
  if (shift) keys.push_back(Key(VK_SHIFT, KEYEVENTF_KEYUP));
  Send(keys);
}

// Each UTF-16 unit is sent as a character rather than a key, so the text does not depend on the
// keyboard layout, and letters the layout lacks can be typed. A character outside the basic plane
// goes as its two surrogates.
void TypeText(const std::wstring& text) {
  for (wchar_t c : text) {
    Send({Key(0, KEYEVENTF_UNICODE, c), Key(0, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP, c)});
  }
}

// WM_NULL has no effect, but it is answered only when the window's thread gets round to messages.
// An answer therefore means the thread is free again; false means it was not within the time
// given.
bool SyncSlow(HWND window, DWORD timeout_ms) {
  DWORD_PTR result = 0;
  return ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, timeout_ms, &result) != 0;
}

// --- The app's windows -----------------------------------------------------------------------

HWND WaitForOwnedDialog(RunningApp& app, DWORD timeout_ms) {
  // Stays null when no dialog appears in time, which callers have to check before sending messages
  // to it.
  HWND dialog = nullptr;
  WaitUntil(
      [&] {
        dialog = OwnedDialog(app.Process().Id(), app.Window());
        return dialog != nullptr;
      },
      timeout_ms);
  return dialog;
}

namespace {

// Memory in the app's process, for messages whose pointers the system does not carry.
class RemoteMemory {
 public:
  // The process handle is only borrowed, so it has to stay open for as long as this object lives.
  RemoteMemory(HANDLE process, std::size_t size) : process_(process) {
    memory_ = ::VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  ~RemoteMemory() {
    // MEM_RELEASE frees the whole allocation and requires a size of 0.
    if (memory_ != nullptr) ::VirtualFreeEx(process_, memory_, 0, MEM_RELEASE);
  }
  // A copy would free the same remote block a second time.
  RemoteMemory(const RemoteMemory&) = delete;
  RemoteMemory& operator=(const RemoteMemory&) = delete;

  explicit operator bool() const { return memory_ != nullptr; }
  // The address is valid only in the app's process. It may be put into messages and passed to
  // Write or Read, but must not be dereferenced here.
  char* At(std::size_t offset) const { return static_cast<char*>(memory_) + offset; }
  bool Write(std::size_t offset, const void* bytes, std::size_t size) const {
    return ::WriteProcessMemory(process_, At(offset), bytes, size, nullptr) != 0;
  }
  bool Read(std::size_t offset, void* bytes, std::size_t size) const {
    return ::ReadProcessMemory(process_, At(offset), bytes, size, nullptr) != 0;
  }

 private:
  HANDLE process_;
  void* memory_ = nullptr;
};

// Room for one item's text, terminator included. The remote blocks place these 1024 bytes directly
// behind the item structure.
constexpr std::size_t kTextChars = 512;

// Looks at the direct children first and then goes down into each of them, since the dialogs may
// keep their list or tree inside other child windows. The first match wins; null means there is
// none at any depth.
HWND FindDescendant(HWND parent, const wchar_t* class_name) {
  HWND direct = ::FindWindowExW(parent, nullptr, class_name, nullptr);
  if (direct != nullptr) return direct;
  for (HWND child : ChildrenOf(parent)) {
    if (HWND found = FindDescendant(child, class_name)) return found;
  }
  return nullptr;
}

// The remote block holds the TVITEMW at offset 0 and the text right behind it. The control follows
// pszText in its own process, so the pointer has to be a remote address. The structure is written
// as laid out here, so both processes need the same pointer size.
std::wstring TreeItemText(const RemoteMemory& remote, HWND tree, HTREEITEM item) {
  TVITEMW query{};
  query.mask = TVIF_TEXT;
  query.hItem = item;
  query.pszText = reinterpret_cast<wchar_t*>(remote.At(sizeof query));
  query.cchTextMax = kTextChars;
  remote.Write(0, &query, sizeof query);
  if (!::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote.At(0)))) return {};
  wchar_t text[kTextChars] = {};
  // One character less than the buffer is read, so the last zero of the local array always ends
  // the string.
  remote.Read(sizeof query, text, sizeof text - sizeof(wchar_t));
  return text;
}

}  // namespace

// Returns the names as the list shows them, sorted so that the view's own order does not matter.
// Without a list or remote memory the result is empty, the same as for an empty folder.
std::vector<std::wstring> DialogFileView(AppProcess& app, HWND dialog) {
  std::vector<std::wstring> names;
  HWND view = FindDescendant(dialog, L"SysListView32");
  if (view == nullptr) return names;
  RemoteMemory remote(app.Handle(), sizeof(LVITEMW) + kTextChars * sizeof(wchar_t));
  if (!remote) return names;
  const LRESULT count = ::SendMessageW(view, LVM_GETITEMCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    LVITEMW item{};
    item.iSubItem = 0;
    item.pszText = reinterpret_cast<wchar_t*>(remote.At(sizeof item));
    item.cchTextMax = kTextChars;
    // Written anew for each item, so nothing that the previous answer left in the structure is
    // carried over.
    remote.Write(0, &item, sizeof item);
    const LRESULT length = ::SendMessageW(view, LVM_GETITEMTEXTW, static_cast<WPARAM>(i),
                                          reinterpret_cast<LPARAM>(remote.At(0)));
    wchar_t text[kTextChars] = {};
    // For a length of 0 the remote text is not read, as it may still hold the previous item's
    // name; the entry is then an empty string.
    if (length > 0) remote.Read(sizeof item, text, sizeof text - sizeof(wchar_t));
    names.emplace_back(text);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Walks from the selected item up to the root and puts each text in front: {c}, then {b, c}, then
// {a, b, c}. The last element is thus the selected folder itself, and an empty result means no
// tree or no selection. The limit of 64 levels bounds the walk.
std::vector<std::wstring> FolderTreeSelection(AppProcess& app, HWND dialog) {
  std::vector<std::wstring> path;
  HWND tree = FindDescendant(dialog, L"SysTreeView32");
  if (tree == nullptr) return path;
  RemoteMemory remote(app.Handle(), sizeof(TVITEMW) + kTextChars * sizeof(wchar_t));
  if (!remote) return path;
  auto item = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  while (item != nullptr && path.size() < 64) {
    path.insert(path.begin(), TreeItemText(remote, tree, item));
    item = reinterpret_cast<HTREEITEM>(
        ::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(item)));
  }
  return path;
}

namespace {

// The child of item (expanded first, which fills it) whose text passes the test; null when
// none does within a few seconds (a folder's children may come in a little later).
HTREEITEM TreeChild(const RemoteMemory& remote, HWND tree, HTREEITEM item,
                    const std::function<bool(const std::wstring&)>& test) {
  HTREEITEM found = nullptr;
  WaitUntil(
      [&] {
        ::SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
        // Read again on every try, since the children being waited for may have been added after
        // the last one.
        auto child = reinterpret_cast<HTREEITEM>(
            ::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
        for (; child != nullptr;
             child = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT,
                                                                reinterpret_cast<LPARAM>(child)))) {
          if (test(TreeItemText(remote, tree, child))) {
            found = child;
            return true;
          }
        }
        return false;
      },
      5000);
  return found;
}

// Selects a folder "L:\a\b" in the dialog's tree as a person does, item by item: the
// drive's item under one of the desktop's children, then each folder below it.
bool SelectInFolderTree(AppProcess& app, HWND dialog, const std::wstring& path) {
  HWND tree = FindDescendant(dialog, L"SysTreeView32");
  RemoteMemory remote(app.Handle(), sizeof(TVITEMW) + kTextChars * sizeof(wchar_t));
  // The path needs at least a drive, a colon and one more character, because the folder names are
  // read from index 3 on.
  if (tree == nullptr || !remote || path.size() < 3 || path[1] != L':') return false;
  auto root = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  if (root == nullptr) return false;
  // Only the end of an item's text is compared, so for C: an item with any label followed by
  // "(C:)" matches.
  const std::wstring drive = std::wstring(L"(") + path.substr(0, 2) + L")";
  auto names_drive = [&](const std::wstring& text) {
    return text.size() >= drive.size() &&
           ::lstrcmpiW(text.substr(text.size() - drive.size()).c_str(), drive.c_str()) == 0;
  };
  HTREEITEM item = nullptr;
  ::SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
  // Stops at the first child that holds the drive. A child without it costs the full 5 s that
  // TreeChild waits.
  for (auto place = reinterpret_cast<HTREEITEM>(
           ::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(root)));
       place != nullptr && item == nullptr;
       place = reinterpret_cast<HTREEITEM>(
           ::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(place)))) {
    item = TreeChild(remote, tree, place, names_drive);
  }
  std::size_t at = 3;
  while (item != nullptr && at < path.size()) {
    // The last name has no backslash after it, so npos is cut to the path's length. For "C:\ab\c",
    // of 7 characters, the first round takes 3 to 5, "ab", and the second 6 to 7, "c"; then at is
    // 8 and the loop ends.
    const std::size_t end = std::min(path.find(L'\\', at), path.size());
    const std::wstring name = path.substr(at, end - at);
    item = TreeChild(remote, tree, item, [&](const std::wstring& text) {
      return ::lstrcmpiW(text.c_str(), name.c_str()) == 0;
    });
    at = end + 1;
  }
  if (item == nullptr) return false;
  ::SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
  return true;
}

}  // namespace

bool SelectInFolderDialog(AppProcess& app, HWND dialog, const std::wstring& path) {
  // The ANSI message, as the program sends it, in the program's code page: UTF-8.
  const std::string bytes = Narrow(path);
  RemoteMemory remote(app.Handle(), bytes.size() + 1);
  if (!remote || !remote.Write(0, bytes.c_str(), bytes.size() + 1)) return false;
  // Without a backslash npos + 1 is 0, so the whole path is the leaf.
  const std::wstring leaf = path.substr(path.find_last_of(L'\\') + 1);
  // Only the last name is compared, without regard to case. A folder of the same name elsewhere in
  // the tree would pass as well, so test folders need distinct names.
  auto shown = [&] {
    const std::vector<std::wstring> selected = FolderTreeSelection(app, dialog);
    return !selected.empty() && ::lstrcmpiW(selected.back().c_str(), leaf.c_str()) == 0;
  };
  // One request right after the dialog appears may not take, and each request starts the
  // tree's walk anew: it is repeated a few times, each after the tree had a while to get
  // there. Wine's dialog at times takes none of them (seen with a drive mapped into the
  // prefix, the folder then on another drive); then the tree is walked item by item.
  for (int attempt = 0; attempt < 3; ++attempt) {
    ::SendMessageW(dialog, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(remote.At(0)));
    // The waits grow from 2 to 3 to 4 s, so the slower walk through the tree starts only after
    // about 9 s without success.
    if (WaitUntil(shown, 2000 + 1000 * static_cast<DWORD>(attempt))) return true;
  }
  return SelectInFolderTree(app, dialog, path) && WaitUntil(shown, 5000);
}

// Hidden windows are left out, so a test can require the main window to be the only one and
// thereby notice an unexpected message box.
std::vector<HWND> VisibleTopWindows(DWORD process_id) {
  std::vector<HWND> visible;
  for (HWND window : TopWindowsOf(process_id)) {
    if (::IsWindowVisible(window)) visible.push_back(window);
  }
  return visible;
}

std::vector<std::wstring> ListItems(HWND list) {
  std::vector<std::wstring> items;
  const LRESULT count = ::SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    items.push_back(ListItemOf(list, static_cast<int>(i)));
  return items;
}

// Gives -1 (LB_ERR) when nothing is selected.
int ListSelection(HWND list) {
  return static_cast<int>(::SendMessageW(list, LB_GETCURSEL, 0, 0));
}

// The middle of the item's row, in client coordinates. With rows 16 high and item 2 at the top,
// item 4 is at 2 * 16 + 8 = 40. An item scrolled out above, or whose middle lies below the visible
// part, gives nothing instead of a point that would hit something else.
std::optional<POINT> ListItemPoint(HWND list, int index) {
  const LRESULT top = ::SendMessageW(list, LB_GETTOPINDEX, 0, 0);
  const LRESULT height = ::SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
  if (top < 0 || height <= 0 || index < top) return std::nullopt;
  const LONG y = static_cast<LONG>((index - top) * height + height / 2);
  if (y >= ClientSizeOf(list).cy) return std::nullopt;
  return POINT{20, y};
}

Picture ViewPixels(HWND view) {
  RECT client{};
  ::GetClientRect(view, &client);
  ::MapWindowPoints(view, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
  // Once the window has painted: the same pixels twice in a row, a little apart.
  Sync(::GetAncestor(view, GA_ROOT));
  // The rectangle is in screen coordinates by now. Up to 50 captures follow, 40 ms apart; if no
  // two in a row agree within about 2 s, the last one is returned all the same.
  Picture last = CaptureScreen(client);
  for (int i = 0; i < 50; ++i) {
    ::Sleep(40);
    Picture now = CaptureScreen(client);
    if (now.Pixels == last.Pixels) return now;
    last = std::move(now);
  }
  return last;
}

namespace {

// A COLORREF keeps red in its lowest byte, so the digits read blue, green, red: RGB(200, 90, 10)
// prints as 0x0a5ac8.
std::string Hex(COLORREF c) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%06lx", static_cast<unsigned long>(c));
  return text;
}

// An opaque colour as the view shows it: blended once over its background with alpha
// 255, which takes one from every channel brighter than the background's.
COLORREF OverBackground(COLORREF c) {
  // Over a background channel of 100, for example, 200 becomes 199, while 100 and 90 stay as they
  // are.
  auto channel = [](int f, int b) { return f > b ? f - 1 : f; };
  return RGB(channel(GetRValue(c), GetRValue(kViewBackground)),
             channel(GetGValue(c), GetGValue(kViewBackground)),
             channel(GetBValue(c), GetBValue(kViewBackground)));
}

// The first pixel of the view that differs from the picture shown centred, or nothing.
std::string FirstDifference(const Picture& view, const SolidPicture* picture) {
  if (view.Empty()) return "the view could not be captured";
  // A null picture stands for a view that shows nothing but background. For a picture larger than
  // the view the offset is negative: a view 20 wide and a picture 30 wide give -5, so column 0 is
  // compared with the picture's column 5 and only its middle part is checked.
  const int left = picture != nullptr ? (view.Width - picture->Width) / 2 : 0;
  const int top = picture != nullptr ? (view.Height - picture->Height) / 2 : 0;
  for (int y = 0; y < view.Height; ++y) {
    for (int x = 0; x < view.Width; ++x) {
      COLORREF want = kViewBackground;
      if (picture != nullptr) {
        const int px = x - left;
        const int py = y - top;
        if (px >= 0 && py >= 0 && px < picture->Width && py < picture->Height) {
          const bool edge =
              px == 0 || py == 0 || px == picture->Width - 1 || py == picture->Height - 1;
          want = OverBackground(edge ? picture->Frame : picture->Fill);
        }
      }
      if (view.At(x, y) != want) {
        return "view pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
               Hex(view.At(x, y)) + ", want " + Hex(want);
      }
    }
  }
  return {};
}

// Each try replaces why, so after a timeout it describes the last capture, and it is empty only if
// that capture matched. The rectangle is read on every try, so a window that moves meanwhile is
// followed.
std::string WaitForView(HWND view, const SolidPicture* picture, DWORD timeout_ms) {
  std::string why;
  WaitUntil(
      [&] {
        RECT client{};
        ::GetClientRect(view, &client);
        ::MapWindowPoints(view, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
        why = FirstDifference(CaptureScreen(client), picture);
        return why.empty();
      },
      timeout_ms);
  return why;
}

}  // namespace

std::string PreviewShows(HWND view, const SolidPicture& picture, DWORD timeout_ms) {
  return WaitForView(view, &picture, timeout_ms);
}

std::string PreviewIsEmpty(HWND view, DWORD timeout_ms) {
  return WaitForView(view, nullptr, timeout_ms);
}

// Takes the smallest rectangle around all visible windows of the app, so an open dialog is in the
// picture even where it reaches beyond the main window. With no visible window nothing is saved.
void SaveShot(RunningApp& app, const std::string& name) {
  RECT all{};
  bool any = false;
  AppProcess& process = app.Process();
  for (HWND window : VisibleTopWindows(process.Id())) {
    const RECT r = ScreenRect(window);
    if (!any) {
      all = r;
      any = true;
    } else {
      ::UnionRect(&all, &all, &r);
    }
  }
  if (!any) return;
  // Once everything has painted: the same pixels twice in a row.
  Picture shot = CaptureScreen(all);
  for (int i = 0; i < 25; ++i) {
    ::Sleep(40);
    Picture now = CaptureScreen(all);
    const bool same = now.Pixels == shot.Pixels;
    shot = std::move(now);
    if (same) break;
  }
  // The result is ignored: a picture that cannot be written does not fail a test.
  WritePng(OutputFolder() + "\\workflow-" + name + ".png", shot);
}

// --- Whole steps ---------------------------------------------------------------------------------

std::string InputBarrier(RunningApp& app, const MainControls& c) {
  // Input is handled in order, so once a "#" typed now shows in the output box, the input sent
  // before it has been dealt with. The text from before is kept, because the box names the output
  // folder and has to be restored exactly.
  const std::wstring before = TextOf(c.OutputBox);
  // How many marks the box shows after its text, or -1 when it shows something else.
  const auto marks = [&]() -> int {
    const std::wstring now = TextOf(c.OutputBox);
    if (now.size() < before.size() || now.compare(0, before.size(), before) != 0) return -1;
    const std::wstring rest = now.substr(before.size());
    // With "F:\ICONS" before, "F:\ICONS##" gives 2, the unchanged text gives 0, and "F:\ICON" or
    // any other addition gives -1.
    return rest.find_first_not_of(L'#') == std::wstring::npos ? static_cast<int>(rest.size()) : -1;
  };
  // On a loaded machine a click or a key press now and then does not arrive (the window
  // is not yet in front again after a dialog, say): the mark is typed again, saying so.
  int typed = 0;
  // A mark is typed again only while none is visible. A box that changed in some other way gives
  // -1 and ends the loop too.
  for (int attempt = 0; attempt < 6 && marks() == 0; ++attempt) {
    if (attempt > 0) std::printf("input barrier: no mark after 20 s, typing it again\n");
    if (!BringToFront(app.Window())) return "the main window does not come to the front";
    ClickIn(c.OutputBox);
    // The mark has to go behind the text, or marks() would not recognise it; the click alone puts
    // the caret somewhere in the middle.
    PressKey(VK_END);
    TypeText(L"#");
    ++typed;
    WaitUntil([&] { return marks() != 0; }, 20000);
  }
  // Marks typed twice may both arrive: all of them go again.
  WaitUntil([&] { return marks() == typed || marks() < 0; }, 2000);
  const int shown = marks();
  // Covers both a box that never changed and one whose text was altered. In the second case no
  // Backspace is sent, as it could delete part of the path.
  if (shown <= 0) return "the output box did not take a key press";
  for (int i = 0; i < shown; ++i)
    PressKey(VK_BACK);
  if (!WaitUntil([&] { return TextOf(c.OutputBox) == before; }, 10000)) {
    return "the output box did not take Backspace";
  }
  return {};
}

std::string ChooseInOpenDialog(RunningApp& app, const MainControls& c, const std::wstring& name) {
  if (!BringToFront(app.Window())) return "the main window does not come to the front";
  ClickIn(c.Load);
  HWND dialog = WaitForOwnedDialog(app);
  if (dialog == nullptr) return "no dialog after \"Load png file\"";
  HWND box = FileNameBox(dialog);
  // Also guards the steps that follow: a box with any other text means the dialog is not in the
  // state they expect.
  if (TextOf(box) != L"nul") return "the file-name box starts with \"" + Narrow(TextOf(box)) + "\"";
  if (!BringToFront(dialog)) return "the dialog does not come to the front";
  ::SendMessageW(box, EM_SETSEL, 0, -1);
  TypeText(name);
  // Enter may be pressed only when the full name has arrived, or the dialog would be given part of
  // it.
  if (!WaitUntil([&] { return TextOf(box) == name; }, 5000)) {
    return "the file-name box shows \"" + Narrow(TextOf(box)) + "\" after typing";
  }
  PressKey(VK_RETURN);
  // A dialog that stays open has refused the name, for instance because there is no such file.
  if (!WaitGone(dialog)) return "the dialog did not take \"" + Narrow(name) + "\"";
  // The program goes on with the chosen file after the dialog has closed. The main window's answer
  // shows that its thread is free again, for which it gets up to 30 s.
  if (!SyncSlow(app.Window(), 30000)) return "the main window does not answer";
  return {};
}

std::string TypeOutputFolder(RunningApp& app, const MainControls& c, const std::wstring& text) {
  if (!BringToFront(app.Window())) return "the main window does not come to the front";
  ClickIn(c.OutputBox);
  // Home, Shift+End and Delete empty the box by keyboard, as a user would. The wait for an empty
  // box keeps the new text from mixing with the old.
  PressKey(VK_HOME);
  PressKey(VK_END, true);
  PressKey(VK_DELETE);
  if (!WaitUntil([&] { return TextOf(c.OutputBox).empty(); }, 5000)) {
    return "the output box was not emptied: \"" + Narrow(TextOf(c.OutputBox)) + "\"";
  }
  TypeText(text);
  if (!WaitUntil([&] { return TextOf(c.OutputBox) == text; }, 5000)) {
    return "the output box shows \"" + Narrow(TextOf(c.OutputBox)) + "\" after typing";
  }
  return {};
}

// An empty result means that input sent after the click was handled. It does not prove that the
// click itself arrived, so tests still have to check what the button did.
std::string ClickAndSettle(RunningApp& app, const MainControls& c, HWND button) {
  if (!BringToFront(app.Window())) return "the main window does not come to the front";
  ClickIn(button);
  return InputBarrier(app, c);
}

// --- Drops -------------------------------------------------------------------------------------

namespace {

// Module lists carry bare file names, so "C:\x\drop.dll" is reduced to "drop.dll" for the
// comparison; both kinds of slash are accepted.
std::wstring ModuleFileName(const std::string& path) {
  const std::wstring wide = Widen(path);
  const std::size_t slash = wide.find_last_of(L"\\/");
  return slash == std::wstring::npos ? wide : wide.substr(slash + 1);
}

// Where the module named name is loaded in the process, or null.
char* RemoteModuleBase(DWORD process_id, const std::wstring& name) {
  // A failed snapshot is INVALID_HANDLE_VALUE and not null, hence the wrapper that is also used
  // for CreateFile handles instead of UniqueHandle.
  win32::UniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process_id));
  if (!snapshot) return nullptr;
  MODULEENTRY32W entry{};
  // Module32FirstW fails unless the size is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Module32FirstW(snapshot.Get(), &entry); more;
       more = ::Module32NextW(snapshot.Get(), &entry)) {
    if (::lstrcmpiW(entry.szModule, name.c_str()) == 0) {
      return reinterpret_cast<char*>(entry.modBaseAddr);
    }
  }
  return nullptr;
}

// Runs start(parameter) on a new thread of the process; its exit code.
std::optional<DWORD> RunRemoteThread(HANDLE process, void* start, void* parameter) {
  // Gives nothing when the thread could not be created, did not end within 10 s, or has no
  // readable exit code, so callers can tell these cases from a code of 0.
  UniqueHandle thread(::CreateRemoteThread(
      process, nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(start), parameter, 0, nullptr));
  if (!thread) return std::nullopt;
  if (::WaitForSingleObject(thread.Get(), 10000) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  if (!::GetExitCodeThread(thread.Get(), &code)) return std::nullopt;
  return code;
}

}  // namespace

bool InjectDrop(AppProcess& app, HWND window, const std::vector<std::wstring>& paths,
                std::string* why) {
  const std::string dll = WindowsPath(PIXVUE_DROP_DLL);
  const std::wstring dll_name = ModuleFileName(dll);
  char* base = RemoteModuleBase(app.Id(), dll_name);
  // A drop made earlier in the same app has already loaded the DLL, and then this step is skipped.
  if (base == nullptr) {
    RemoteMemory name(app.Handle(), dll.size() + 1);
    if (!name || !name.Write(0, dll.c_str(), dll.size() + 1)) {
      *why = "no memory in the app for the DLL's name";
      return false;
    }
    // kernel32 sits at the same address in every process of a session.
    void* load = reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "LoadLibraryA"));
    const std::optional<DWORD> loaded = RunRemoteThread(app.Handle(), load, name.At(0));
    // A thread's exit code has 32 bits and cannot hold a whole module address in a 64-bit process.
    // It only tells whether loading failed; the address comes from the module list.
    base = RemoteModuleBase(app.Id(), dll_name);
    if (!loaded || *loaded == 0 || base == nullptr) {
      *why = "the app did not load " + dll;
      return false;
    }
  }
  // The entry's offset in the DLL, from a copy loaded here.
  static HMODULE local = ::LoadLibraryA(dll.c_str());
  FARPROC entry = local != nullptr ? ::GetProcAddress(local, "PostDropRequest") : nullptr;
  if (entry == nullptr) {
    *why = "no PostDropRequest in " + dll;
    return false;
  }
  // The function lies equally far from the base in both copies of the DLL: with a local base of
  // 0x10000000, an entry at 0x10001200 and a remote base of 0x20000000, it is at 0x20001200.
  char* remote_entry = base + (reinterpret_cast<char*>(entry) - reinterpret_cast<char*>(local));

  // Each path ends with a zero and one more zero ends the list: "a" and "bc" become a, 0, b, c, 0,
  // 0, which is 6 characters and 12 bytes.
  std::vector<wchar_t> list;
  for (const std::wstring& path : paths) {
    list.insert(list.end(), path.begin(), path.end());
    list.push_back(L'\0');
  }
  list.push_back(L'\0');
  DropRequest header{};
  header.Window = reinterpret_cast<std::uint64_t>(window);
  header.ClientX = 10;
  header.ClientY = 10;
  header.PathBytes = static_cast<std::uint32_t>(list.size() * sizeof(wchar_t));
  // The header is written only up to Paths and the list begins exactly there, so padding at the
  // structure's end cannot shift it.
  const std::size_t paths_at = offsetof(DropRequest, Paths);
  RemoteMemory request(app.Handle(), paths_at + header.PathBytes);
  if (!request || !request.Write(0, &header, paths_at) ||
      !request.Write(paths_at, list.data(), header.PathBytes)) {
    *why = "no memory in the app for the drop";
    return false;
  }
  const std::optional<DWORD> result = RunRemoteThread(app.Handle(), remote_entry, request.At(0));
  if (result != std::optional<DWORD>(kDropPosted)) {
    *why = "the drop was not posted (" + (result ? std::to_string(*result) : "no thread") + ")";
    return false;
  }
  return true;
}

// The program is everything before the first space, so its own path cannot contain one. True means
// only that it was started: nobody waits for it, and its exit code is not seen.
bool StartUnixProgram(const std::string& command_line) {
  const std::size_t space = command_line.find(' ');
  const std::string program = WindowsPath(command_line.substr(0, space));
  // CreateProcessA takes a non-const command line, so it gets a copy of its own with a terminating
  // zero.
  std::vector<char> line(command_line.begin(), command_line.end());
  line.push_back('\0');
  // Its output goes nowhere: a program left running must not hold the test's pipes.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  win32::UniqueFile nowhere(::CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                          OPEN_EXISTING, 0, nullptr));
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  // If NUL cannot be opened the program still starts, but without inheriting any handles.
  if (nowhere) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nowhere.Get();
  }
  PROCESS_INFORMATION info{};
  if (!::CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, nowhere ? TRUE : FALSE, 0,
                        nullptr, nullptr, &startup, &info)) {
    return false;
  }
  // Closing these handles does not end the program; it only gives up this process's hold on it.
  if (info.hThread != nullptr) ::CloseHandle(info.hThread);
  if (info.hProcess != nullptr) ::CloseHandle(info.hProcess);
  return true;
}

bool DesktopDrag(const std::vector<fs::path>& files, POINT target, const fs::path& work,
                 std::string* why) {
  const fs::path list = work / L"drag-files.txt";
  const fs::path result = work / L"drag-result.txt";
  std::error_code ignored;
  // The result file is the signal that the drag is over, so one from an earlier drag would end the
  // wait at once with the wrong answer.
  fs::remove(result, ignored);
  {
    // Closed at the end of the block, before the script starts. The script runs as a Unix program,
    // so it is given Unix paths.
    std::ofstream out(list, std::ios::binary | std::ios::trunc);
    for (const fs::path& file : files)
      out << UnixPath(file) << "\n";
  }
  const std::string command = "/usr/bin/python3 \"" PIXVUE_DRAG_SOURCE "\" --files \"" +
                              UnixPath(list) + "\" --target " + std::to_string(target.x) + " " +
                              std::to_string(target.y) + " --result \"" + UnixPath(result) + "\"";
  if (!StartUnixProgram(command)) {
    *why = "could not start " + command;
    return false;
  }
  // The script ends itself within 30 s whatever happens, and says how it went.
  if (!WaitUntil([&] { return fs::exists(result); }, 40000)) {
    *why = "the drag source gave no answer";
    return false;
  }
  std::ifstream in(result, std::ios::binary);
  std::string answer((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The answer has to begin with "ok"; whatever else it says is passed on as the reason.
  if (answer.rfind("ok", 0) != 0) {
    *why = "the drag source said: " + answer;
    return false;
  }
  return true;
}

namespace {

// Wine's mount manager, as its drive settings use it: defines or (with no mount point)
// removes a drive letter that stands for a Linux folder.
constexpr DWORD kDefineUnixDrive =
    CTL_CODE(0x6D, 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);

// Asking needs read access only, so UnixDriveFolder opens the manager without write access.
constexpr DWORD kQueryUnixDrive = CTL_CODE(0x6D, 33, METHOD_BUFFERED, FILE_READ_ACCESS);

// The fixed head of a request or answer, with the strings behind it in the same buffer. Offsets
// count from the start of the buffer, and 0 means that the string is absent. The order and size of
// the fields are part of the interface to the mount manager and must stay as they are.
struct UnixDriveRequest {
  ULONG Size;
  ULONG Type;
  ULONG FsType;
  DWORD Serial;
  ULONGLONG UnixDevice;
  WCHAR Letter;
  USHORT MountPointOffset;
  USHORT DeviceOffset;
  USHORT LabelOffset;
};

bool DefineUnixDrive(wchar_t letter, const std::string& unix_folder) {
  win32::UniqueFile manager(::CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
  if (!manager) return false;
  // Head, folder and terminating zero in one block: the head takes 32 bytes, so "/tmp/f" makes 39.
  // An empty folder leaves just the head and a zero, and the drive type below then asks for
  // removal.
  std::vector<char> buffer(sizeof(UnixDriveRequest) + unix_folder.size() + 1, '\0');
  UnixDriveRequest request{};
  request.Size = static_cast<ULONG>(buffer.size());
  request.Type = unix_folder.empty() ? DRIVE_NO_ROOT_DIR : DRIVE_FIXED;
  request.Letter = static_cast<WCHAR>(::towlower(letter));
  if (!unix_folder.empty()) {
    request.MountPointOffset = sizeof request;
    std::memcpy(buffer.data() + sizeof request, unix_folder.c_str(), unix_folder.size() + 1);
  }
  // Copied last, when size and offset are final.
  std::memcpy(buffer.data(), &request, sizeof request);
  DWORD returned = 0;
  return ::DeviceIoControl(manager.Get(), kDefineUnixDrive, buffer.data(),
                           static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr) != 0;
}

// The Linux folder a drive letter stands for, empty when none.
std::string UnixDriveFolder(wchar_t letter) {
  win32::UniqueFile manager(::CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
  if (!manager) return {};
  UnixDriveRequest request{};
  request.Size = sizeof request;
  request.Letter = static_cast<WCHAR>(::towlower(letter));
  // The call is told of one byte less than there is, so the zero at the end always terminates the
  // string read from the answer.
  std::vector<char> answer(4096, '\0');
  DWORD returned = 0;
  if (!::DeviceIoControl(manager.Get(), kQueryUnixDrive, &request, sizeof request, answer.data(),
                         static_cast<DWORD>(answer.size() - 1), &returned, nullptr) ||
      returned < sizeof request) {
    return {};
  }
  UnixDriveRequest got{};
  std::memcpy(&got, answer.data(), sizeof got);
  // The offset comes from the answer, so it has to lie within the bytes actually returned before
  // it is used.
  if (got.MountPointOffset == 0 || got.MountPointOffset >= returned) return {};
  return std::string(answer.data() + got.MountPointOffset);
}

}  // namespace

DriveF::DriveF(const fs::path& folder) {
  // Mapping works only through Wine's mount manager. Elsewhere the object stays inactive and gives
  // the reason, so tests can skip themselves.
  if (::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "wine_get_version") == nullptr) {
    why_ = "not Wine";
    return;
  }
  // A drive F: of the machine's own is left alone; one that a test run that was killed
  // left behind (in this build's test folders, or gone) is taken over.
  if (::GetFileAttributesW(L"F:\\") != INVALID_FILE_ATTRIBUTES) {
    const std::string target = UnixDriveFolder(L'F');
    const std::string ours = UnixPath(TestFilesRoot());
    // The test for an empty string is needed because every string begins with the empty one, and
    // then any existing drive F: would be taken over.
    if (ours.empty() || target.rfind(ours, 0) != 0) {
      why_ = "drive F: exists already (" + target + ")";
      return;
    }
  }
  // A request that was accepted does not make the drive usable at once, so the root has to become
  // visible before the object counts as active.
  if (!DefineUnixDrive(L'F', UnixPath(folder)) ||
      !WaitUntil([] { return ::GetFileAttributesW(L"F:\\") != INVALID_FILE_ATTRIBUTES; }, 5000)) {
    why_ = "Wine's mount manager did not map F: (error " + std::to_string(::GetLastError()) + ")";
    return;
  }
  active_ = true;
}

DriveF::~DriveF() {
  // A drive that this object did not map is not removed.
  if (!active_) return;
  DefineUnixDrive(L'F', "");
  // Waits until the letter is really gone, so that the next test does not find a drive F: that is
  // about to disappear.
  WaitUntil([] { return ::GetFileAttributesW(L"F:\\") == INVALID_FILE_ATTRIBUTES; }, 5000);
}

}  // namespace pixvue::e2e
