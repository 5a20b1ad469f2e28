// A program started by the end-to-end tests: its own argument vector and environment,
// a working folder, standard input from /dev/null and its output into a log file. It
// runs in a process group of its own, which is ended (TERM, then KILL) when the object
// goes, so that nothing a failing test started outlives it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pixvue::gtk_e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// How a child ended: its exit status, or the signal that ended it.
struct ChildEnd {
  int Status = -1;  // 0..255 when it exited
  int Signal = 0;   // the signal's number when one ended it
  bool Exited() const { return Signal == 0; }
  std::string Describe() const;
  friend bool operator==(const ChildEnd&, const ChildEnd&) = default;
};
inline ChildEnd ExitedWith(int status) {
  return {status, 0};
}

class ChildProcess {
 public:
  struct Options {
    std::vector<std::string> Arguments;    // the program first
    std::vector<std::string> Environment;  // "NAME=value", the whole environment
    fs::path WorkingFolder;                // empty: the test's own
    fs::path Log;                          // standard output and error; empty: /dev/null
  };
  ChildProcess() = default;
  explicit ChildProcess(const Options& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  const std::string& Why() const { return why_; }
  // Still running. An ended child is reaped only by Stop (or the destructor).
  bool Running();
  // Waits for the end; nothing when it is still running after the timeout.
  std::optional<ChildEnd> Wait(Millis timeout);
  // The end, once it is known.
  const std::optional<ChildEnd>& End() const { return end_; }
  // Sends a signal to the child alone.
  bool Signal(int signal_number) const;
  // Ends the child's process group: TERM, a grace period, then KILL.
  void Stop(Millis grace = Millis(3000));
  std::string LogText() const;

 private:
  pid_t pid_ = -1;
  fs::path log_;
  std::optional<ChildEnd> end_;
  std::string why_;
};

// The environment of this process, as "NAME=value" strings.
std::vector<std::string> InheritedEnvironment();
// The value of name in an environment list, or nothing.
std::optional<std::string> FindVariable(const std::vector<std::string>& environment,
                                        const std::string& name);
// Sets name=value in the list, replacing an earlier value.
void SetVariable(std::vector<std::string>& environment, const std::string& name,
                 const std::string& value);

// Runs a program to its end (at most timeout) and gives how it ended; the output goes to
// log (or nowhere).
std::optional<ChildEnd> RunToEnd(const ChildProcess::Options& options, Millis timeout);

// Polls condition every few milliseconds until it holds or the timeout passes; the
// condition is asked once more at the end.
template <class Condition>
bool WaitFor(Condition condition, Millis timeout, Millis step = Millis(10)) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (Clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(step);
  }
}

inline void SleepFor(Millis time) {
  std::this_thread::sleep_for(time);
}

}  // namespace pixvue::gtk_e2e
