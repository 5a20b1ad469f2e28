// What the workflow tests need beyond the shared helpers: folders of test files, small
// PNG fixtures, pixvue-convert as the reference converter, the user's mouse and keys,
// the two dialogs seen from outside, drops made inside the app's process, and a desktop
// drag from an X11 program.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "running_app.h"
#include "screenshot.h"

namespace pixvue::e2e {

namespace fs = std::filesystem;

// The main window's controls, found by their place in creation order.
struct MainControls {
  HWND View = nullptr;
  HWND ModeList = nullptr;
  HWND Load = nullptr;
  HWND ZoomBar = nullptr;
  HWND OutputBox = nullptr;
  HWND Outdir = nullptr;
  HWND CreateIcon = nullptr;
  HWND FileList = nullptr;
  HWND CreateAll = nullptr;
  bool Found() const { return CreateAll != nullptr; }
};
MainControls FindControls(const RunningApp& app);

// The program started in folder with its controls found; closed when this goes, and
// expected to end with exit status 0.
struct ClosingApp {
  explicit ClosingApp(const fs::path& folder);
  ~ClosingApp();
  ClosingApp(const ClosingApp&) = delete;
  ClosingApp& operator=(const ClosingApp&) = delete;
  RunningApp app;
  MainControls c;
};

// --- Files --------------------------------------------------------------------------------

// Where the tests make their files: C:\pixvue-e2e, in the test prefix's own drive, whose
// path has no dot, as the window program's icon names need (an icon's path is cut at its
// first dot), wherever the checkout and the build live.
fs::path TestFilesRoot();
// A fresh, empty folder under TestFilesRoot, for one test.
fs::path FreshFolder(const std::string& name);
// The path as the app reports it: a Windows path in UTF-16.
std::wstring WinPath(const fs::path& path);
std::vector<std::wstring> WinPaths(const std::vector<fs::path>& paths);
// The path on the Linux side (for X11 programs), where there is one.
std::string UnixPath(const fs::path& path);
std::vector<std::uint8_t> ReadBytes(const fs::path& path);
bool WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes);
// The names of the entries of a folder, sorted.
std::vector<std::wstring> FolderEntries(const fs::path& folder);

// An opaque picture of one colour with a 1-pixel frame of another; in the view, in mode
// "Center" at zoom 100, it stands pixel for pixel at ((W - w) / 2, (H - h) / 2), each
// colour blended over the background at alpha 255, the background all around it.
struct SolidPicture {
  int Width;
  int Height;
  COLORREF Fill;
  COLORREF Frame;
};

// The pictures most workflow tests show: three opaque colours, each with a yellow frame.
inline constexpr COLORREF kFrame = RGB(250, 240, 0);
inline constexpr SolidPicture kPictureA{40, 30, RGB(220, 30, 40), kFrame};
inline constexpr SolidPicture kPictureB{24, 36, RGB(20, 60, 200), kFrame};
inline constexpr SolidPicture kPictureC{33, 17, RGB(30, 170, 60), kFrame};

// An opaque PNG of one colour, with a 1-pixel frame of a second colour, so that its
// place in the view shows; written under any name.
bool WriteSolidPng(const fs::path& path, int width, int height, COLORREF fill, COLORREF frame);
bool WriteSolidPng(const fs::path& path, const SolidPicture& picture);

// pixvue-convert of this build run on png, writing into folder; its exit status.
std::optional<DWORD> RunConverter(const std::vector<fs::path>& pngs, const fs::path& folder);

// The icon pixvue-convert writes for png (in a folder of its own under scratch), or
// nothing when it wrote none.
std::vector<std::uint8_t> ReferenceIcon(const fs::path& png, const fs::path& scratch);

// --- The user's mouse and keyboard (through the system's input queue) ----------------------

bool BringToFront(HWND window);
void ClickAt(POINT screen);
// A click in a window's client area (the centre when the point is omitted).
void ClickIn(HWND window, std::optional<POINT> client = std::nullopt);
void PressKey(WORD virtual_key, bool shift = false);
// Types text as the keyboard would, one character after the other.
void TypeText(const std::wstring& text);

// --- Waiting on a busy app -------------------------------------------------------------------

// Waits until the window's thread has handled everything before, however long it is
// busy (a batch run holds it); false after timeout_ms.
bool SyncSlow(HWND window, DWORD timeout_ms);

// --- The app's windows ---------------------------------------------------------------------------

// The visible dialog (#32770) that owner owns, waited for.
HWND WaitForOwnedDialog(RunningApp& app, DWORD timeout_ms = 10000);
// The names the open-file dialog's file view lists.
std::vector<std::wstring> DialogFileView(AppProcess& app, HWND dialog);
// The folder dialog's selected tree item, as the path of item texts from the root.
std::vector<std::wstring> FolderTreeSelection(AppProcess& app, HWND dialog);
// Asks the folder dialog to select a folder, as the program itself does when it opens
// (the ANSI message, in the program's code page, UTF-8).
bool SelectInFolderDialog(AppProcess& app, HWND dialog, const std::wstring& path);
// Every visible top-level window of the process.
std::vector<HWND> VisibleTopWindows(DWORD process_id);

// The entries of a list box, as it shows them.
std::vector<std::wstring> ListItems(HWND list);
int ListSelection(HWND list);
// Where an item of a list box is, in its client area (its middle).
std::optional<POINT> ListItemPoint(HWND list, int index);

// What the image view shows (once it has painted), and a screenshot for a person.
Picture ViewPixels(HWND view);
inline constexpr COLORREF kViewBackground = RGB(0xC0, 0xC0, 0xC0);
// What is wrong with the view's pixels for that picture, or nothing; waited for.
std::string PreviewShows(HWND view, const SolidPicture& picture, DWORD timeout_ms = 5000);
// The view paints only its background, waited for.
std::string PreviewIsEmpty(HWND view, DWORD timeout_ms = 5000);
void SaveShot(RunningApp& app, const std::string& name);

// --- Whole steps, as a user takes them (each says what went wrong, or nothing) ----------------

// Everything the user did before has been handled: a key typed into the output box
// after it shows (input is handled in order), and taken back.
std::string InputBarrier(RunningApp& app, const MainControls& c);
// "Load png file", the typed name in the dialog's file-name box (after checking that the
// box starts with "nul"), Enter; the dialog gone.
std::string ChooseInOpenDialog(RunningApp& app, const MainControls& c, const std::wstring& name);
// Replaces the output box's text by typing it.
std::string TypeOutputFolder(RunningApp& app, const MainControls& c, const std::wstring& text);
// Clicks a button of the main window and waits until everything it started is done.
std::string ClickAndSettle(RunningApp& app, const MainControls& c, HWND button);

// --- Drops -------------------------------------------------------------------------------------

// Drops the paths on the window as the shell does, from inside the app's process (the
// drop probe DLL); false with a reason when that could not be done.
bool InjectDrop(AppProcess& app, HWND window, const std::vector<std::wstring>& paths,
                std::string* why);

// A Linux program started from here (Wine runs ELF files as they are); it cannot be
// waited for, so it reports through files.
bool StartUnixProgram(const std::string& command_line);

// Drives a drag of the files from a small GTK window onto the screen point, moved by
// xdotool; false with a reason when the drag source could not run.
bool DesktopDrag(const std::vector<fs::path>& files, POINT target, const fs::path& work,
                 std::string* why);

// The drive F: of the Wine prefix mapped to a folder for one test and unmapped after, as
// Wine's drive settings do it; Active() is false where that cannot be done (not Wine, or
// F: exists already).
class DriveF {
 public:
  explicit DriveF(const fs::path& folder);
  ~DriveF();
  DriveF(const DriveF&) = delete;
  DriveF& operator=(const DriveF&) = delete;
  bool Active() const { return active_; }
  const std::string& Why() const { return why_; }

 private:
  bool active_ = false;
  std::string why_;
};

}  // namespace pixvue::e2e
