/*
 * Shows modal dialogs owned by a window and forwards either the chosen path or a cancel through
 * the record that came in.
 */
#include "components/dialogs.h"

#include <optional>

namespace pixvue {

namespace {

NativeHandle OwnerHandle(const TZEWin& owner) {
  return owner.Control() != nullptr ? owner.Control()->Handle() : 0;
}

}  // namespace

void TZEODialog::ShowDialog(TData& value) {
  // A failed creation leaves dialog_ null, so this showing counts as cancelled and the next call
  // tries again.
  if (!dialog_) dialog_ = system_.CreateOpenFileDialog({Filter, Title, InitialDir});
  const std::string name = ReadString(value, FileNameInput, FileName);
  std::optional<std::string> chosen;
  if (dialog_) chosen = dialog_->Show(OwnerHandle(owner_), name);
  if (chosen) {
    ForwardTo(value, FileChosen, *chosen);
  } else {
    ForwardTo(value, Cancelled);
  }
}

void TZEBrowse::ShowDialog(TData& value) {
  std::optional<std::string> chosen =
      system_.ShowFolderDialog({Title, Folder}, OwnerHandle(owner_));
  if (chosen && !chosen->empty()) {
    path_ = *chosen;
    ForwardTo(value, FolderChosen, path_);
  } else {
    ForwardTo(value, Cancelled);
  }
}

}  // namespace pixvue
