// The open-file and folder dialogs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/geometry.h"

namespace pixvue {

// An open-file dialog: single selection; the chosen file and its folder must exist; the
// read-only check box hidden; explorer style; resizable. The dialog may change the
// process's current folder to the chosen file's folder.
struct OpenFileDialogOptions {
  // Pairs of description and pattern separated by '|': "Png|*.png".
  std::string Filter;
  std::string Title;
  std::string InitialFolder;  // "" for the system's choice
};

class NativeOpenFileDialog {
 public:
  virtual ~NativeOpenFileDialog() = default;

  // The longest path a dialog returns, in characters.
  static constexpr std::size_t kMaxPath = 261;

  // Shows the dialog modally, owned by owner (0 for none), with file_name in its
  // file-name box. The full path of the confirmed file, or nothing when the user
  // cancelled or the dialog failed (a longer path than kMaxPath fails).
  virtual std::optional<std::string> Show(NativeHandle owner, const std::string& file_name) = 0;
};

// A folder dialog: file-system folders only, with an edit box for typing a folder name,
// new dialog style, rooted at the desktop.
struct FolderDialogOptions {
  std::string Title;
  // The folder selected when the dialog opens. The Linux window system opens the dialog at
  // the folder named in the owner window's one single-line box instead, when that text
  // names a folder (the box the chosen folder goes to).
  std::string InitialSelection;
};

}  // namespace pixvue
