/*
 * Runs a program inside a job object and ties its lifetime to the AppProcess that started it. The
 * constructor creates the job, starts the process suspended, puts it in the job and only then lets
 * it run. Waiting and killing work on the process handle, which stays null after a failed start
 * and turns both into no-ops. The destructor ends the process before it closes the handles.
 */
#include "app_process.h"

#include <vector>

namespace pixvue::e2e {

std::string WindowsPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return path;
  std::string out = "Z:" + path;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

std::string PixvueExe() {
  return WindowsPath(PIXVUE_EXE);
}

std::string OutputFolder() {
  return WindowsPath(PIXVUE_E2E_OUT);
}

AppProcess::AppProcess(const std::string& exe, const std::string& arguments,
                       const std::string& working_folder) {
  // A job that ends the app when the driver's handle to it goes, even if the driver
  // itself dies.
  job_ = ::CreateJobObjectA(nullptr, nullptr);
  // Without a job the app still starts; then only the destructor ends it.
  if (job_ != nullptr) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ::SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }
  std::string line = "\"" + exe + "\"";
  if (!arguments.empty()) line += " " + arguments;
  // CreateProcess takes the command line as a writable, NUL-terminated buffer, hence the copy.
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessA(exe.c_str(), buffer.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                        nullptr, working_folder.empty() ? nullptr : working_folder.c_str(),
                        &startup, &info)) {
    start_error_ = ::GetLastError();
    return;
  }
  if (job_ != nullptr) ::AssignProcessToJobObject(job_, info.hProcess);
  ::ResumeThread(info.hThread);
  ::CloseHandle(info.hThread);
  process_ = info.hProcess;
  id_ = info.dwProcessId;
}

AppProcess::~AppProcess() {
  Kill();
  if (process_ != nullptr) ::CloseHandle(process_);
  if (job_ != nullptr) ::CloseHandle(job_);
}

std::optional<DWORD> AppProcess::WaitForExit(DWORD timeout_ms) {
  if (process_ == nullptr) return std::nullopt;
  // A timeout and a failed wait look the same to the caller: no status.
  if (::WaitForSingleObject(process_, timeout_ms) != WAIT_OBJECT_0) return std::nullopt;
  DWORD status = 0;
  if (!::GetExitCodeProcess(process_, &status)) return std::nullopt;
  return status;
}

void AppProcess::Kill() {
  if (process_ == nullptr) return;
  // The zero timeout only polls, so a process that has already ended keeps its own exit status
  // instead of 99.
  if (::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    ::TerminateProcess(process_, 99);
    ::WaitForSingleObject(process_, 5000);
  }
}

}  // namespace pixvue::e2e
