// The two dialogs of the main window, opened by its buttons and answered from outside:
// the open-file dialog ("Load png file") and the folder dialog ("OutdirIcons").
#include <windows.h>

#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app_process.h"
#include "running_app.h"
#include "window_probe.h"

namespace pixvue::e2e {
namespace {

constexpr DWORD kDialogTimeoutMs = 10000;

// Polls for a dialog owned by the app's main window and returns nullptr when none appears in time.
// The handle is looked up afresh on each poll.
HWND WaitForDialog(RunningApp& app) {
  HWND dialog = nullptr;
  WaitUntil(
      [&] {
        dialog = OwnedDialog(app.Process().Id(), app.Window());
        return dialog != nullptr;
      },
      kDialogTimeoutMs);
  return dialog;
}

// The class name is compared without regard to case, the text exactly. The first match in the
// order of ChildrenOf wins.
HWND ChildWithText(HWND parent, const char* class_name, const std::wstring& text) {
  for (HWND child : ChildrenOf(parent)) {
    if (::lstrcmpiA(ClassOf(child).c_str(), class_name) == 0 && TextOf(child) == text) {
      return child;
    }
  }
  return nullptr;
}

// Text written into the app's own memory, for messages whose pointer the system does
// not carry across processes.
class RemoteText {
 public:
  // The extra byte carries the terminating NUL. If the allocation fails, Address() is 0, which
  // callers must check before sending it.
  RemoteText(HANDLE process, const std::string& text) : process_(process) {
    memory_ = ::VirtualAllocEx(process, nullptr, text.size() + 1, MEM_COMMIT | MEM_RESERVE,
                               PAGE_READWRITE);
    if (memory_ != nullptr) {
      ::WriteProcessMemory(process, memory_, text.c_str(), text.size() + 1, nullptr);
    }
  }
  // The object must outlive the handling of any message that carries its address, since this frees
  // the memory in the app.
  ~RemoteText() {
    if (memory_ != nullptr) ::VirtualFreeEx(process_, memory_, 0, MEM_RELEASE);
  }
  RemoteText(const RemoteText&) = delete;
  RemoteText& operator=(const RemoteText&) = delete;
  // This address means something only inside the target process; the driver must not dereference
  // it.
  LPARAM Address() const { return reinterpret_cast<LPARAM>(memory_); }

 private:
  // Borrowed from the caller, never closed here, and needed open until the destructor has run.
  HANDLE process_;
  void* memory_ = nullptr;
};

// Opens the dialog three times in one run, because the checks concern what carries over: the name
// box must return to "nul" each time, while the folder follows the last chosen file.
TEST(Dialogs, OpenFileDialogStartsWithNulAndFollowsTheChosenFolder) {
  RunningApp app("", OutputFolder());
  ASSERT_NE(app.Window(), nullptr) << "no main window";
  const std::vector<HWND> controls = app.Controls();
  ASSERT_EQ(controls.size(), kControlCount);
  HWND load = controls[kLoadButton];
  const std::string picture = WindowsPath(PIXVUE_SOURCE_DIR "/resources/stream0.png");

  // Opened, then cancelled: owned by the main window, which takes no input meanwhile.
  ::PostMessageW(load, BM_CLICK, 0, 0);
  // The click was posted, not sent: a sent click would not return while the modal dialog is open,
  // and the test could not go on to answer it.
  HWND dialog = WaitForDialog(app);
  ASSERT_NE(dialog, nullptr) << "no dialog after \"Load png file\"";
  EXPECT_EQ(TextOf(dialog), L"Open Dialog");
  EXPECT_FALSE(::IsWindowEnabled(app.Window()));
  EXPECT_EQ(TextOf(FileNameBox(dialog)), L"nul");
  HWND types = ::GetDlgItem(dialog, 0x470);
  ASSERT_NE(types, nullptr);
  ASSERT_EQ(::SendMessageW(types, CB_GETCOUNT, 0, 0), 1);
  wchar_t type[64] = {};
  ::SendMessageW(types, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(type));
  EXPECT_STREQ(type, L"Png");
  HWND read_only = ::GetDlgItem(dialog, 0x410);
  // The box may be missing or merely hidden; either satisfies the check.
  EXPECT_TRUE(read_only == nullptr || !::IsWindowVisible(read_only)) << "read-only box shows";
  ::PostMessageW(::GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitGone(dialog, kDialogTimeoutMs));
  // The owner's state is polled rather than read once, so the test does not depend on it being
  // enabled at the very moment the dialog is gone.
  EXPECT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(app.Window()) != FALSE; }, 3000));

  // Opened again: nul again; a file is chosen by its full path.
  ::PostMessageW(load, BM_CLICK, 0, 0);
  dialog = WaitForDialog(app);
  ASSERT_NE(dialog, nullptr);
  HWND name = FileNameBox(dialog);
  EXPECT_EQ(TextOf(name), L"nul");
  // WM_SETTEXT is carried across processes by the system, so this local string needs no
  // RemoteText. It is sent, so the name is in place before the OK click is posted.
  const std::wstring wide = Widen(picture);
  ::SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  ::PostMessageW(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitGone(dialog, kDialogTimeoutMs)) << "the dialog did not take " << picture;

  // And a third time: nul still, in the folder of the file chosen before.
  ::PostMessageW(load, BM_CLICK, 0, 0);
  dialog = WaitForDialog(app);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(TextOf(FileNameBox(dialog)), L"nul");
  // The picture chosen above lies in the source tree's "resources" folder, so this control must
  // now show that name.
  HWND look_in = ::GetDlgItem(dialog, 0x471);
  ASSERT_NE(look_in, nullptr);
  EXPECT_EQ(TextOf(look_in), L"resources");
  ::PostMessageW(::GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitGone(dialog, kDialogTimeoutMs));

  ::PostMessageW(app.Window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(app.Process().WaitForExit(10000), std::optional<DWORD>(0));
}

TEST(Dialogs, FolderDialogPutsTheConfirmedFolderIntoTheOutputBox) {
  RunningApp app;
  ASSERT_NE(app.Window(), nullptr) << "no main window";
  const std::vector<HWND> controls = app.Controls();
  ASSERT_EQ(controls.size(), kControlCount);
  HWND outdir = controls[kOutdirButton];
  HWND box = controls[kOutputFolder];

  // Cancelled: the box keeps its text.
  ::PostMessageW(outdir, BM_CLICK, 0, 0);
  HWND dialog = WaitForDialog(app);
  ASSERT_NE(dialog, nullptr) << "no dialog after \"OutdirIcons\"";
  EXPECT_NE(ChildWithText(dialog, "Static", L"Select Object"), nullptr) << "no title text";
  EXPECT_NE(::FindWindowExW(dialog, nullptr, L"Edit", nullptr), nullptr) << "no edit box";
  EXPECT_NE(::FindWindowExW(dialog, nullptr, L"SysTreeView32", nullptr), nullptr);
  ::PostMessageW(::GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitGone(dialog, kDialogTimeoutMs));
  EXPECT_EQ(TextOf(box), L"F:\\ICONS");

  // Confirmed on a folder: its path, without a trailing backslash, lands in the box. A
  // shallow folder that every system has, which the dialog's tree reaches at once (one in
  // this build folder lies wherever the checkout is, maybe deep in a crowded folder).
  const std::string folder = "C:\\windows";
  ::PostMessageW(outdir, BM_CLICK, 0, 0);
  dialog = WaitForDialog(app);
  ASSERT_NE(dialog, nullptr);
  {
    RemoteText path(app.Process().Handle(), folder);
    ASSERT_NE(path.Address(), 0);
    ::SendMessageW(dialog, BFFM_SETSELECTIONA, TRUE, path.Address());
  }
  ::PostMessageW(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitGone(dialog, kDialogTimeoutMs));
  ASSERT_TRUE(Sync(app.Window()));
  EXPECT_EQ(::lstrcmpiA(Narrow(TextOf(box)).c_str(), folder.c_str()), 0)
      << "box holds \"" << Narrow(TextOf(box)) << "\", want \"" << folder << "\"";

  ::PostMessageW(app.Window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(app.Process().WaitForExit(10000), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace pixvue::e2e
