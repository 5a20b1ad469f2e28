#include "tests/gtk_e2e/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

extern char** environ;

namespace pixvue::gtk_e2e {

std::string ChildEnd::Describe() const {
  if (Exited()) return "exit status " + std::to_string(Status);
  const char* name = ::strsignal(Signal);
  return "signal " + std::to_string(Signal) + " (" + (name != nullptr ? name : "?") + ")";
}

ChildProcess::ChildProcess(const Options& options) : log_(options.Log) {
  if (options.Arguments.empty()) {
    why_ = "no program";
    return;
  }
  // Everything the child needs is made before the fork: after it, only calls that are
  // safe in a child of a process that may have threads.
  std::vector<char*> argv;
  for (const std::string& a : options.Arguments)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : options.Environment)
    envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const std::string folder = options.WorkingFolder.string();
  const std::string log = options.Log.empty() ? std::string("/dev/null") : options.Log.string();

  // The exec's failure comes back through a pipe that closes on a successful exec.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    why_ = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    why_ = std::string("fork: ") + std::strerror(errno);
    ::close(report[0]);
    ::close(report[1]);
    return;
  }
  if (pid == 0) {
    ::setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    int error = 0;
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) {
      error = errno;
    } else if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
      error = errno;
    } else {
      ::execve(argv[0], argv.data(), envp.data());
      error = errno;
    }
    [[maybe_unused]] const ssize_t ignored = ::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(report[1]);
  // The group is set on both sides, so that it exists whichever runs first.
  ::setpgid(pid, pid);
  int error = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof error)) {
    why_ = "could not start " + options.Arguments[0] + ": " + std::strerror(error);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return;
  }
  pid_ = pid;
}

ChildProcess::~ChildProcess() {
  Stop();
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), log_(std::move(other.log_)), end_(other.end_), why_(std::move(other.why_)) {
  other.pid_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    Stop();
    pid_ = other.pid_;
    log_ = std::move(other.log_);
    end_ = other.end_;
    why_ = std::move(other.why_);
    other.pid_ = -1;
  }
  return *this;
}

// The child's end is seen without reaping it: until Stop reaps it, its pid stays its
// own and so does its process group's id, so that the signals to the group can reach
// nobody else.
bool ChildProcess::Running() {
  if (pid_ <= 0 || end_) return false;
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return false;
  }
  if (info.si_pid != pid_) return true;
  if (info.si_code == CLD_EXITED) {
    end_ = ChildEnd{info.si_status, 0};
  } else {
    end_ = ChildEnd{-1, info.si_status};
  }
  return false;
}

std::optional<ChildEnd> ChildProcess::Wait(Millis timeout) {
  if (pid_ <= 0) return end_;
  WaitFor([&] { return !Running(); }, timeout, Millis(5));
  return end_;
}

bool ChildProcess::Signal(int signal_number) const {
  return pid_ > 0 && !end_ && ::kill(pid_, signal_number) == 0;
}

void ChildProcess::Stop(Millis grace) {
  if (pid_ <= 0) return;
  if (Running()) {
    ::kill(-pid_, SIGTERM);
    if (Wait(grace) == std::nullopt) {
      ::kill(-pid_, SIGKILL);
      Wait(Millis(10000));
    }
  }
  // Whatever the child started in its group goes too, then the child is reaped.
  ::kill(-pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::string ChildProcess::LogText() const {
  if (log_.empty()) return {};
  std::ifstream in(log_, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> InheritedEnvironment() {
  std::vector<std::string> all;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e)
    all.emplace_back(*e);
  return all;
}

std::optional<std::string> FindVariable(const std::vector<std::string>& environment,
                                        const std::string& name) {
  const std::string prefix = name + "=";
  for (const std::string& e : environment) {
    if (e.compare(0, prefix.size(), prefix) == 0) return e.substr(prefix.size());
  }
  return std::nullopt;
}

void SetVariable(std::vector<std::string>& environment, const std::string& name,
                 const std::string& value) {
  const std::string prefix = name + "=";
  for (std::string& e : environment) {
    if (e.compare(0, prefix.size(), prefix) == 0) {
      e = prefix + value;
      return;
    }
  }
  environment.push_back(prefix + value);
}

std::optional<ChildEnd> RunToEnd(const ChildProcess::Options& options, Millis timeout) {
  ChildProcess child(options);
  if (!child.Started()) return std::nullopt;
  return child.Wait(timeout);
}

}  // namespace pixvue::gtk_e2e
