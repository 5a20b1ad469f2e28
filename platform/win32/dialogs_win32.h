// The open-file dialog (comdlg32) and the folder dialog (shell32). Inside the backend only.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/dialogs.h"

namespace pixvue::win32 {

std::unique_ptr<NativeOpenFileDialog> CreateOpenFileDialog(const OpenFileDialogOptions& options);

// Needs OLE initialised on the calling thread (the new dialog style).
std::optional<std::string> ShowFolderDialog(const FolderDialogOptions& options, HWND owner);

// "Png|*.png" as the dialog takes it: every '|' a NUL, and a second NUL at the end.
std::string FilterForDialog(const std::string& filter);

}  // namespace pixvue::win32
