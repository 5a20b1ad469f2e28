// TZEODialog and TZEBrowse: the open-file and folder dialogs, owned by a window.
#pragma once

#include <memory>
#include <string>

#include "platform/window_system.h"
#include "runtime/link.h"
#include "components/zewin.h"

namespace pixvue {

class TZEODialog final {
 public:
  TZEODialog(WindowSystem& system, const TZEWin& owner) : system_(system), owner_(owner) {}

  // --- Settings ---------------------------------------------------------------------
  std::string Filter;  // "description|pattern" pairs
  std::string Title;
  std::string InitialDir;
  std::string FileName;  // put into the file-name box at every showing

  // --- Points -------------------------------------------------------------------------
  ComponentLink FileChosen;     // the full path of the confirmed file, as a String
  ComponentLink Cancelled;      // Null, when the user cancels or the dialog fails
  ComponentLink FileNameInput;  // the file-name input of ShowDialog

  // Action: shows the dialog modally, owned by the owner window, with
  // ReadString(value, FileNameInput, FileName) in its file-name box, and forwards the
  // result. The native dialog is made on the first call and kept.
  void ShowDialog(TData& value);

 private:
  WindowSystem& system_;
  const TZEWin& owner_;
  std::unique_ptr<NativeOpenFileDialog> dialog_;
};

class TZEBrowse final {
 public:
  TZEBrowse(WindowSystem& system, const TZEWin& owner) : system_(system), owner_(owner) {}

  // --- Settings ---------------------------------------------------------------------
  std::string Title;
  std::string Folder;  // the folder selected whenever the dialog opens

  // --- Points -------------------------------------------------------------------------
  ComponentLink FolderChosen;  // the confirmed folder's path, as a String
  ComponentLink Cancelled;     // Null, when the user cancels or the item is no folder

  // Action: shows the folder dialog modally, owned by the owner window, with Folder
  // selected, and forwards the result.
  void ShowDialog(TData& value);

  // The folder last chosen ("" before the first).
  const std::string& Path() const { return path_; }

 private:
  WindowSystem& system_;
  const TZEWin& owner_;
  std::string path_;
};

}  // namespace pixvue
