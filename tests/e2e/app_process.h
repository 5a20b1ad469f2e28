// The program under test, started as a person would start it, and always ended: a
// driver that fails or stops early ends the app it started, so that nothing is left
// holding CTest's output pipe.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace pixvue::e2e {

// A path as Windows programs take it: a Linux path /a/b becomes Z:\a\b (Wine's drive
// for the root of the file system); other paths are returned as they are.
std::string WindowsPath(const std::string& path);

// The pixvue.exe of this build, as a Windows path.
std::string PixvueExe();

// A folder for the files the tests leave for a person to look at (screenshots).
std::string OutputFolder();

class AppProcess {
 public:
  // Starts exe with the arguments appended to its quoted name, exactly as given, in the
  // working folder (the driver's own when empty).
  AppProcess(const std::string& exe, const std::string& arguments,
             const std::string& working_folder = "");
  ~AppProcess();
  AppProcess(const AppProcess&) = delete;
  AppProcess& operator=(const AppProcess&) = delete;

  bool Started() const { return process_ != nullptr; }
  DWORD Id() const { return id_; }
  // Why the start failed (the system's error code), 0 when it did not.
  DWORD StartError() const { return start_error_; }

  // The exit status once the process has ended within timeout_ms; nothing if it is
  // still running then.
  std::optional<DWORD> WaitForExit(DWORD timeout_ms);
  // Ends the process at once, if it still runs.
  void Kill();
  HANDLE Handle() const { return process_; }

 private:
  HANDLE job_ = nullptr;
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
  DWORD start_error_ = 0;
};

}  // namespace pixvue::e2e
