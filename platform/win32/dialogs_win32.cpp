#include "platform/win32/dialogs_win32.h"

#include <commdlg.h>
#include <shlobj.h>

#include <new>

#include "platform/win32/scoped_win.h"

namespace pixvue::win32 {
namespace {

class OpenFileDialogWin32 final : public NativeOpenFileDialog {
 public:
  explicit OpenFileDialogWin32(const OpenFileDialogOptions& options)
      : filter_(FilterForDialog(options.Filter)),
        title_(options.Title),
        initial_folder_(options.InitialFolder) {}

  std::optional<std::string> Show(NativeHandle owner, const std::string& file_name) override {
    // The buffer holds the longest path the dialog may return and its terminating NUL, in
    // bytes of the ANSI code page: with UTF-8 a character takes up to three (a pair of
    // UTF-16 units, four). The limit itself counts characters, below.
    char buffer[kMaxPath * 3 + 1] = {};
    file_name.copy(buffer, kMaxPath);

    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = reinterpret_cast<HWND>(owner);
    ofn.lpstrFilter = filter_.empty() ? nullptr : filter_.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = static_cast<DWORD>(sizeof buffer);
    ofn.lpstrInitialDir = initial_folder_.empty() ? nullptr : initial_folder_.c_str();
    ofn.lpstrTitle = title_.empty() ? nullptr : title_.c_str();
    // No OFN_NOCHANGEDIR: the dialog moves the current folder to the chosen file's.
    ofn.Flags =
        OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER | OFN_ENABLESIZING;
    // Cancelled, or failed (CommDlgExtendedError says why: a path too long, ...).
    if (!::GetOpenFileNameA(&ofn)) return std::nullopt;
    buffer[sizeof buffer - 1] = '\0';
    std::string path(buffer);
    // A longer path than kMaxPath characters fails, as it would in a buffer of that many.
    const int characters = ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0) - 1;
    if (characters < 0 || static_cast<std::size_t>(characters) > kMaxPath) return std::nullopt;
    // The chosen file's folder becomes the current folder, so that the next "." names
    // it. Windows' dialog does this itself; Wine's does not, so it is done here for both.
    if (ofn.nFileOffset > 0 && ofn.nFileOffset <= path.size()) {
      std::string folder = path.substr(0, ofn.nFileOffset);
      if (folder.size() > 3 && folder.back() == '\\') folder.pop_back();  // keep "C:\"
      ::SetCurrentDirectoryA(folder.c_str());
    }
    return path;
  }

 private:
  std::string filter_;
  std::string title_;
  std::string initial_folder_;
};

int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM /*lparam*/, LPARAM data) {
  if (message == BFFM_INITIALIZED) {
    const auto* selection = reinterpret_cast<const std::string*>(data);
    if (!selection->empty()) {
      ::SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE,
                     reinterpret_cast<LPARAM>(selection->c_str()));
    }
  }
  return 0;
}

}  // namespace

std::string FilterForDialog(const std::string& filter) {
  if (filter.empty()) return {};
  std::string out = filter;
  for (char& c : out) {
    if (c == '|') c = '\0';
  }
  // The list ends with two NULs: one added here, one from c_str().
  out.push_back('\0');
  return out;
}

std::unique_ptr<NativeOpenFileDialog> CreateOpenFileDialog(const OpenFileDialogOptions& options) {
  return std::unique_ptr<NativeOpenFileDialog>(new (std::nothrow) OpenFileDialogWin32(options));
}

std::optional<std::string> ShowFolderDialog(const FolderDialogOptions& options, HWND owner) {
  char display_name[MAX_PATH] = {};
  const std::string selection = options.InitialSelection;
  BROWSEINFOA info{};
  info.hwndOwner = owner;
  info.pidlRoot = nullptr;  // the desktop
  info.pszDisplayName = display_name;
  info.lpszTitle = options.Title.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
  info.lpfn = &BrowseCallback;
  info.lParam = reinterpret_cast<LPARAM>(&selection);
  CoTaskMem<ITEMIDLIST> chosen(::SHBrowseForFolderA(&info));
  if (!chosen) return std::nullopt;
  char path[MAX_PATH] = {};
  // Items outside the file system (a printer, the network root) have no path.
  if (!::SHGetPathFromIDListA(chosen.Get(), path)) return std::nullopt;
  return std::string(path);
}

}  // namespace pixvue::win32
