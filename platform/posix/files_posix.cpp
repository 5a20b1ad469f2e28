// The file services on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#if !defined(F_OFD_SETLK)
#include <sys/file.h>
#endif
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <string>

#include "platform/files.h"
#include "platform/files_backend.h"

namespace pixvue {
namespace {

FileError FromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return FileError::NotFound;
    case EISDIR:
      return FileError::IsFolder;
    case EACCES:
    case EPERM:
      return FileError::AccessDenied;
    case EROFS:
      return FileError::ReadOnlyFileSystem;
    case ENAMETOOLONG:
      return FileError::NameTooLong;
    case ELOOP:
      return FileError::LinkLoop;
    case ENOSPC:
    case EDQUOT:
      return FileError::NoSpace;
    case EFBIG:
      return FileError::TooLarge;
    case ENOMEM:
      return FileError::OutOfMemory;
    case EEXIST:
      return FileError::Exists;
    case ENXIO:  // a pipe without a reader, a device without its hardware
      return FileError::NotRegular;
    default:
      return FileError::Other;
  }
}

using files_backend::ToCString;

// Closes a descriptor on every way out.
struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  explicit Descriptor(int f) : fd(f) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Reset(); }
  void Reset(int f = -1) {
    if (fd >= 0) ::close(fd);
    fd = f;
  }
  int Release() {
    const int f = fd;
    fd = -1;
    return f;
  }
};

// --- The temporary files in flight, removed when a signal ends the run ---------------
//
// Several threads may each have one in flight, so each name has a slot of its own. A slot
// goes Free -> Filling (claimed; the name is written and the file is being made) -> Armed
// (the file exists) -> Free again once the file is renamed into place or removed. The
// handler, on whichever thread the signal lands, first says the run is ending (a thread
// about to make a file then waits for the end instead), waits for slots being filled (the
// thread filling one has the signals blocked, so it is never the handler's own), and takes
// each armed slot for itself before reading its name, so the name cannot change under it.

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

enum SlotState : int { kFree = 0, kFilling = 1, kArmed = 2, kRemoving = 3 };
static_assert(kFree == 0, "the states start zeroed, as static memory does");
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free atomics");
// More than the jobs a batch keeps in flight (see cli/convert_cli.cpp) and the names they
// take while being put in place.
constexpr int kInFlightSlots = 256;
// The states apart from the names, and neither given a value at start-up: the names take a
// megabyte of address space, whose pages the program only touches as it uses them.
constinit std::atomic<int> g_slot_state[kInFlightSlots];
char g_slot_path[kInFlightSlots][PATH_MAX];
constinit std::atomic<int> g_ending{0};

extern "C" void RemoveTemporaryAndDie(int signal_number) {
  const int saved_errno = errno;
  g_ending.store(1);
  for (int slot = 0; slot < kInFlightSlots; ++slot) {
    int state = g_slot_state[slot].load();
    // A name being filled in on another thread: its file is being made (or not) right now,
    // one system call. Waited for up to 5 s (a hung network file system is let go).
    for (int waited = 0; state == kFilling && waited < 10000; ++waited) {
      const timespec pause{0, 500000};
      ::nanosleep(&pause, nullptr);
      state = g_slot_state[slot].load();
    }
    if (state == kArmed && g_slot_state[slot].compare_exchange_strong(state, kRemoving)) {
      ::unlink(g_slot_path[slot]);
    }
  }
  errno = saved_errno;
  // The handler was reset to the default on entry (SA_RESETHAND) and the signal is not
  // blocked (SA_NODEFER): raising it again ends the process as it would have.
  ::raise(signal_number);
}

// A caught SIGXFSZ makes a write past the file-size limit fail with EFBIG, which is
// reported, instead of ending the process.
extern "C" void IgnoreFileSizeSignal(int) {}

void InstallHandlersOnce() {
  static const bool installed = [] {
    for (const int signal_number : kCleanupSignals) {
      struct sigaction old {};
      // A handler of the program's own (or an ignored signal) stays as it is.
      if (::sigaction(signal_number, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
      struct sigaction action {};
      action.sa_handler = RemoveTemporaryAndDie;
      action.sa_flags = SA_RESETHAND | SA_NODEFER;
      sigemptyset(&action.sa_mask);
      ::sigaction(signal_number, &action, nullptr);
    }
    struct sigaction old {};
    if (::sigaction(SIGXFSZ, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
      struct sigaction action {};
      action.sa_handler = IgnoreFileSizeSignal;
      sigemptyset(&action.sa_mask);
      ::sigaction(SIGXFSZ, &action, nullptr);
    }
    return true;
  }();
  (void)installed;
}

// Blocks the cleanup signals on this thread for as long as it lives.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : kCleanupSignals)
      sigaddset(&set, signal_number);
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

// Makes a file under a name that the handler removes: make(name) makes it and gives its
// descriptor (or -1, errno set). Call with the signals blocked. The slot taken is in slot
// (-1: none free, or a name too long for one: the file is made all the same, unguarded).
template <typename Make>
int MakeGuarded(const std::string& path, int& slot, Make make) {
  slot = -1;
  if (path.size() < PATH_MAX) {
    for (int i = 0; i < kInFlightSlots; ++i) {
      int expected = kFree;
      if (g_slot_state[i].compare_exchange_strong(expected, kFilling)) {
        slot = i;
        break;
      }
    }
  }
  // The claim comes before the look at g_ending, as the handler sets g_ending before it
  // looks at the slots: either this thread sees the run ending, or the handler sees the
  // slot being filled and waits for its file.
  if (g_ending.load() != 0) {
    // The run is ending on another thread: a file made now might outlive it. The slot is
    // given back first, so that the handler does not wait for it.
    if (slot >= 0) g_slot_state[slot].store(kFree);
    for (;;)
      ::pause();
  }
  if (slot >= 0) std::memcpy(g_slot_path[slot], path.c_str(), path.size() + 1);
  const int result = make(path.c_str());
  if (slot >= 0) {
    g_slot_state[slot].store(result >= 0 ? kArmed : kFree);
    if (result < 0) slot = -1;
  }
  return result;
}

// The file of the slot has been renamed or removed: the slot is free again (unless the
// handler has it already).
void Disarm(int& slot) {
  if (slot < 0) return;
  int expected = kArmed;
  g_slot_state[slot].compare_exchange_strong(expected, kFree);
  slot = -1;
}

// Temporary names from a generator seeded once by the time and the process, for any
// thread.
std::string TemporaryName() {
  static std::mutex lock;
  static std::uint64_t state = [] {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^
           static_cast<std::uint64_t>(::getpid()) << 32 ^ static_cast<std::uint64_t>(now.tv_sec);
  }();
  const std::lock_guard<std::mutex> locked(lock);
  return files_backend::TemporaryName(state);
}

std::atomic<bool> g_use_unnamed{true};

// Whether an unnamed file can be given a name: through /proc/self/fd (AT_EMPTY_PATH needs
// a privilege that a normal user lacks).
bool CanLinkUnnamed() {
  static const bool can = ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

// --- The writer's lock on its temporary file -------------------------------------------
//
// Every temporary file of ours is locked by its writer for as long as it has a name, from
// its making (an unnamed one: before it is given a temporary name at Commit) until it is
// renamed into place or removed: a later run that sweeps the folder for leftovers (RemoveStaleTemporaryFiles)
// cannot take the lock and leaves the file alone. The locks belong to the open file, not to
// the process (open file description locks on Linux, flock elsewhere), so that another
// thread of the same run is kept off as well as another run; the system drops them when a
// kill ends the writer.

// Takes the writer's lock, waiting while a sweep looks at the file; false where the file
// system has no locks (such files are then never swept).
bool HoldWriterLock(int fd) {
#if defined(F_OFD_SETLKW)
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  while (::fcntl(fd, F_OFD_SETLKW, &lock) != 0) {
    if (errno != EINTR) return false;
  }
#else
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
#endif
  return true;
}

// Whether a file's writer's lock is free: taken (shared, without waiting) and held until
// the descriptor closes; false when it is held or cannot be told.
bool TakeFreeWriterLock(int fd) {
#if defined(F_OFD_SETLK)
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
#else
  return ::flock(fd, LOCK_SH | LOCK_NB) == 0;
#endif
}

bool Stale(const struct stat& st, const timespec& now) {
  return S_ISREG(st.st_mode) && now.tv_sec - st.st_mtime > files_backend::kStaleSeconds;
}

// Removes the file name in the folder dir when it is a leftover: a regular file, stale,
// whose writer's lock is free. Looked at again under the lock, where no writer can change
// it, and removed only while the name still leads to the file looked at.
bool RemoveIfStale(int dir, const char* name, const timespec& now) {
  struct stat named {};
  if (::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !Stale(named, now)) return false;
  Descriptor file(::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat opened {};
  if (file.fd < 0 || ::fstat(file.fd, &opened) != 0 || opened.st_dev != named.st_dev ||
      opened.st_ino != named.st_ino || !TakeFreeWriterLock(file.fd)) {
    return false;
  }
  if (::fstat(file.fd, &opened) != 0 || opened.st_nlink == 0 || !Stale(opened, now) ||
      ::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || opened.st_dev != named.st_dev ||
      opened.st_ino != named.st_ino) {
    return false;
  }
  return ::unlinkat(dir, name, 0) == 0;
}

}  // namespace

std::size_t RemoveStaleTemporaryFiles(std::string_view folder) {
  std::string f;
  if (!ToCString(folder, f)) return 0;
  DIR* const dir = ::opendir(f.empty() ? "." : f.c_str());
  if (dir == nullptr) return 0;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::size_t removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    // Only the name is looked at for every entry; a file is looked at only with our name.
    if (!files_backend::IsTemporaryName(entry->d_name)) continue;
#if defined(DT_UNKNOWN)
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
#endif
    if (RemoveIfStale(::dirfd(dir), entry->d_name, now)) ++removed;
  }
  ::closedir(dir);
  return removed;
}

PathKind TestPath(std::string_view path) {
  std::string p;
  struct stat st {};
  if (path.empty() || !ToCString(path, p) || ::stat(p.c_str(), &st) != 0) return PathKind::Missing;
  return S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::File;
}

// --- Reading -------------------------------------------------------------------------

struct InputFile::Native {
  Descriptor file;
};

InputFile::InputFile() = default;
InputFile::~InputFile() = default;

FileError InputFile::Open(std::string_view path) {
  native_.reset();
  size_ = 0;
  std::string p;
  if (path.empty() || !ToCString(path, p)) return FileError::NotFound;
  std::unique_ptr<Native> native(new (std::nothrow) Native);
  if (!native) return FileError::OutOfMemory;
  // Non-blocking, so that a pipe or a device never holds the program; such files are
  // refused below.
  native->file.fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (native->file.fd < 0) return FromErrno(errno);
  struct stat st {};
  if (::fstat(native->file.fd, &st) != 0) return FromErrno(errno);
  if (S_ISDIR(st.st_mode)) return FileError::IsFolder;
  if (!S_ISREG(st.st_mode)) return FileError::NotRegular;
  size_ = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  native_ = std::move(native);
  return FileError::None;
}

FileError InputFile::Read(std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& got) {
  got = 0;
  if (!native_) return FileError::NotFound;
  while (got < into.size()) {
    const std::size_t left = std::min<std::size_t>(into.size() - got, 0x40000000u);
    const ssize_t n =
        ::pread(native_->file.fd, into.data() + got, left, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return FromErrno(errno);
    }
    if (n == 0) break;  // the file got shorter meanwhile: take what is there
    got += static_cast<std::size_t>(n);
  }
  return FileError::None;
}

// --- Writing -------------------------------------------------------------------------

struct FileWriteStream::Native {
  int fd = -1;
};

FileWriteStream::FileWriteStream(std::string_view path, OpenMode mode)
    : native_(new (std::nothrow) Native) {
  if (!native_) {
    open_error_ = last_error_ = FileError::OutOfMemory;
    return;
  }
  std::string p;
  if (path.empty() || !ToCString(path, p)) {
    open_error_ = last_error_ = FileError::NotFound;
    return;
  }
  // Non-blocking, so that a pipe without a reader is refused instead of waited for.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK;
  if (mode == OpenMode::CreateNew) flags |= O_EXCL;
  native_->fd = ::open(p.c_str(), flags, 0666);
  if (native_->fd < 0) {
    open_error_ = last_error_ = FromErrno(errno);
    return;
  }
  struct stat st {};
  if (::fstat(native_->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    open_error_ = last_error_ = FileError::NotRegular;
    ::close(native_->fd);
    native_->fd = -1;
    return;
  }
  end_ = static_cast<std::uint64_t>(st.st_size);
}

FileWriteStream::FileWriteStream(std::unique_ptr<Native> native, std::uint64_t end)
    : native_(std::move(native)), end_(end) {}

FileWriteStream::~FileWriteStream() {
  Close();
}

bool FileWriteStream::IsOpen() const {
  return native_ && native_->fd >= 0;
}

namespace {

// Writes parts at offset, going on after short writes; the number of bytes written.
std::size_t WriteVector(int fd, iovec* parts, int count, std::uint64_t offset, FileError& error) {
  std::size_t done = 0;
  while (count > 0) {
    const ssize_t n = ::pwritev(fd, parts, count, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      error = FromErrno(errno);
      break;
    }
    if (n == 0) {
      error = FileError::NoSpace;
      break;
    }
    done += static_cast<std::size_t>(n);
    // Skip what is written already.
    auto left = static_cast<std::size_t>(n);
    while (count > 0 && left >= parts->iov_len) {
      left -= parts->iov_len;
      ++parts;
      --count;
    }
    if (count > 0) {
      parts->iov_base = static_cast<std::uint8_t*>(parts->iov_base) + left;
      parts->iov_len -= left;
    }
  }
  return done;
}

}  // namespace

std::size_t FileWriteStream::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> first,
                                     std::span<const std::uint8_t> second) {
  iovec parts[2] = {{const_cast<std::uint8_t*>(first.data()), first.size()},
                    {const_cast<std::uint8_t*>(second.data()), second.size()}};
  const int skip = first.empty() ? 1 : 0;
  const int count = second.empty() ? 1 - skip : 2 - skip;
  if (count <= 0) return 0;
  return WriteVector(native_->fd, parts + skip, count, offset, last_error_);
}

namespace {

// One small zero block, named many times over in each request.
constexpr std::size_t kZeroBlock = 64 * 1024;
constexpr int kPartsPerCall = 256;
const std::uint8_t kZeros[kZeroBlock] = {};

}  // namespace

std::size_t FileWriteStream::WriteAtThenZeros(std::uint64_t offset,
                                              std::span<const std::uint8_t> first,
                                              std::span<const std::uint8_t> second,
                                              std::size_t zeros) {
  iovec parts[kPartsPerCall];
  int used = 0;
  for (std::span<const std::uint8_t> part : {first, second}) {
    if (!part.empty()) parts[used++] = {const_cast<std::uint8_t*>(part.data()), part.size()};
  }
  const std::size_t bytes = first.size() + second.size();
  std::size_t batch = 0;
  while (used < kPartsPerCall && batch < zeros) {
    const std::size_t part = std::min(kZeroBlock, zeros - batch);
    parts[used++] = {const_cast<std::uint8_t*>(kZeros), part};
    batch += part;
  }
  if (used == 0) return 0;
  std::size_t done = WriteVector(native_->fd, parts, used, offset, last_error_);
  if (done == bytes + batch && batch < zeros) {
    done += WriteZerosAt(offset + done, zeros - batch);
  }
  return done;
}

std::size_t FileWriteStream::WriteZerosAt(std::uint64_t offset, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    iovec parts[kPartsPerCall];
    int used = 0;
    std::size_t batch = 0;
    while (used < kPartsPerCall && done + batch < count) {
      const std::size_t part = std::min(kZeroBlock, count - done - batch);
      parts[used++] = {const_cast<std::uint8_t*>(kZeros), part};
      batch += part;
    }
    const std::size_t wrote = WriteVector(native_->fd, parts, used, offset + done, last_error_);
    done += wrote;
    if (wrote < batch) break;
  }
  return done;
}

bool FileWriteStream::SetEnd(std::uint64_t length) {
  if (::ftruncate(native_->fd, static_cast<off_t>(length)) == 0) return true;
  last_error_ = FromErrno(errno);
  return false;
}

bool FileWriteStream::CloseFile() {
  const int result = ::close(native_->fd);
  native_->fd = -1;
  if (result != 0 && errno != EINTR) {
    last_error_ = FromErrno(errno);
    return false;
  }
  return true;
}

bool RemoveFile(std::string_view path) {
  std::string p;
  return ToCString(path, p) && ::unlink(p.c_str()) == 0;
}

void AdviseFilling(std::span<std::uint8_t> memory) {
#if defined(MADV_HUGEPAGE)
  // Only the 2 MiB blocks wholly inside the memory can become large pages.
  constexpr std::uintptr_t kLarge = 2u << 20;
  if (memory.size() < 2 * kLarge) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(memory.data());
  const std::uintptr_t first = (begin + kLarge - 1) & ~(kLarge - 1);
  const std::uintptr_t last = (begin + memory.size()) & ~(kLarge - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)memory;
#endif
}

// --- Replacing -----------------------------------------------------------------------

struct FileReplacement::Native {
  enum class Kind { Unnamed, Named, InPlaceNew, InPlaceExisting };
  Kind kind = Kind::InPlaceNew;
  std::string folder;     // the target's folder, ending in "/" (empty: the current one)
  std::string file;       // the target's path, symbolic links followed
  std::string temporary;  // the named temporary file's path, while it has one
  int slot = -1;          // its place among the names removed on a signal
  bool existed = false;
  bool new_only = false;  // Placement::NewOnly: never put in the place of anything
  Descriptor target;  // the existing file, opened for writing to show that it may be
};

FileReplacement::FileReplacement() = default;

FileReplacement::~FileReplacement() {
  Abandon();
}

void FileReplacement::UseUnnamedTemporaryFiles(bool use) {
  g_use_unnamed.store(use);
}

namespace {

// Follows symbolic links from path to the name of the file they lead to, which may be
// missing. st is that file's status when it exists.
FileError FollowLinks(std::string path, std::string& result, bool& exists, struct stat& st) {
  for (int hop = 0; hop < 40; ++hop) {
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return FromErrno(errno);
      exists = false;
      result = std::move(path);
      return FileError::None;
    }
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      result = std::move(path);
      return FileError::None;
    }
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    if (n < 0) return FromErrno(errno);
    if (static_cast<std::size_t>(n) >= sizeof target) return FileError::NameTooLong;
    std::string next(target, static_cast<std::size_t>(n));
    if (next.empty()) return FileError::NotFound;
    if (next[0] != '/') {
      // Relative to the folder that holds the link.
      const std::size_t slash = path.rfind('/');
      next = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + next;
    }
    path = std::move(next);
  }
  return FileError::LinkLoop;
}

}  // namespace

namespace {

// Makes a named temporary file in folder, exclusively, with the writer's lock held and
// removed should a signal end the run; -1 when none can be made.
int CreateNamedTemporary(const std::string& folder, std::string& path, int& slot) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string candidate = folder + TemporaryName();
    int fd = -1;
    int error = 0;
    {
      SignalsBlocked blocked;
      fd = MakeGuarded(candidate, slot, [](const char* name) {
        return ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
      });
      error = errno;
    }
    if (fd < 0) {
      errno = error;
      if (error != EEXIST) break;
      continue;
    }
    // The lock comes a moment after the name. A sweep that looked in between saw a file
    // just made, too young to be a leftover, unless the file system's clock is far behind
    // ours: then a sweep may have removed it, which shows as no name left.
    struct stat st {};
    if (HoldWriterLock(fd) && ::fstat(fd, &st) == 0 && st.st_nlink == 0) {
      ::close(fd);
      Disarm(slot);
      continue;
    }
    path = std::move(candidate);
    return fd;
  }
  return -1;
}

// Gives the named temporary file the name file when nothing has that name; EEXIST when
// something has.
int RenameNoReplace(const char* temporary, const char* file) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, temporary, AT_FDCWD, file, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  // A second name and the first one dropped: the same, where hard links exist.
  if (::link(temporary, file) == 0) {
    ::unlink(temporary);
    return 0;
  }
  if (errno == EEXIST) return -1;
  // No hard links here (a FAT file system): a check, then the rename.
  struct stat st {};
  if (::lstat(file, &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(temporary, file);
}

#if defined(__linux__)
// The names of a file's extended attributes, each ending in a NUL; false when they cannot
// be read. A file system without them has none.
bool AttributeNames(int fd, std::unique_ptr<char[]>& names, std::size_t& size) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t needed = ::flistxattr(fd, nullptr, 0);
    if (needed < 0) {
      size = 0;
      return errno == ENOTSUP;
    }
    size = static_cast<std::size_t>(needed);
    if (size == 0) return true;
    names.reset(new (std::nothrow) char[size]);
    if (!names) return false;
    const ssize_t got = ::flistxattr(fd, names.get(), size);
    if (got >= 0) {
      size = static_cast<std::size_t>(got);
      return true;
    }
    if (errno != ERANGE) return false;  // ERANGE: one was added meanwhile
  }
  return false;
}

bool HasName(const char* names, std::size_t size, const char* name) {
  for (const char* at = names; at < names + size; at += std::strlen(at) + 1) {
    if (std::strcmp(at, name) == 0) return true;
  }
  return false;
}
#endif

// Gives the file `to` the extended attributes of the file `from`, access control lists
// among them, and takes from it those that `from` lacks (an access list it took from its
// folder, say); false when one of them cannot be read, set or removed.
bool CopyExtendedAttributes([[maybe_unused]] int from, [[maybe_unused]] int to) {
#if defined(__linux__)
  std::unique_ptr<char[]> names;
  std::size_t size = 0;
  std::unique_ptr<char[]> own;
  std::size_t own_size = 0;
  if (!AttributeNames(from, names, size) || !AttributeNames(to, own, own_size)) return false;
  for (const char* at = own.get(); at < own.get() + own_size; at += std::strlen(at) + 1) {
    if (!HasName(names.get(), size, at) && ::fremovexattr(to, at) != 0) return false;
  }
  std::unique_ptr<char[]> value;
  std::size_t room = 0;
  for (const char* at = names.get(); at < names.get() + size; at += std::strlen(at) + 1) {
    const ssize_t length = ::fgetxattr(from, at, nullptr, 0);
    if (length < 0) return false;
    if (static_cast<std::size_t>(length) > room) {
      room = static_cast<std::size_t>(length);
      value.reset(new (std::nothrow) char[room]);
      if (!value) return false;
    }
    const ssize_t got = ::fgetxattr(from, at, value.get(), room);
    if (got < 0 || ::fsetxattr(to, at, value.get(), static_cast<std::size_t>(got), 0) != 0) {
      return false;
    }
  }
#endif
  return true;
}

}  // namespace

namespace {

// Puts contents into the open file fd in place of what it holds, keeping the old bytes
// whole until the new ones are sure to fit: room for the new length is taken first
// (fallocate, without changing the length), then the part past the old end is written (and
// cut off again should it fail, which a file system without fallocate reports only here),
// and only then are the old bytes overwritten, which takes no new room, and the file cut
// to its new length.
// The file cut back to its old length after a failed write past its end. Whether that
// succeeds changes nothing for the caller, who hears of the write's failure.
void CutBack(int fd, std::uint64_t old_size) {
  if (::ftruncate(fd, static_cast<off_t>(old_size)) != 0) return;
}

FileError ReplaceContentsInPlace(int fd, std::span<const std::uint8_t> contents) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return FromErrno(errno);
  const auto old_size = static_cast<std::uint64_t>(st.st_size);
  const std::uint64_t size = contents.size();
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
  if (size > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0) {
    const int error = errno;
    if (error == ENOSPC || error == EDQUOT || error == EFBIG) {
      CutBack(fd, old_size);  // what it took past the end goes
      return FromErrno(error);
    }
    // Not offered here (EOPNOTSUPP and the like): the order below keeps the old bytes.
  }
#endif
  FileError error = FileError::None;
  if (size > old_size) {
    iovec tail{const_cast<std::uint8_t*>(contents.data()) + old_size,
               static_cast<std::size_t>(size - old_size)};
    if (WriteVector(fd, &tail, 1, old_size, error) != tail.iov_len) {
      CutBack(fd, old_size);
      return error == FileError::None ? FileError::Other : error;
    }
  }
  const auto head_size = static_cast<std::size_t>(std::min(size, old_size));
  if (head_size > 0) {
    iovec head{const_cast<std::uint8_t*>(contents.data()), head_size};
    if (WriteVector(fd, &head, 1, 0, error) != head_size) {
      return error == FileError::None ? FileError::Other : error;
    }
  }
  if (size < old_size && ::ftruncate(fd, static_cast<off_t>(size)) != 0) return FromErrno(errno);
  return FileError::None;
}

}  // namespace

FileError FileReplacement::Begin(std::string_view path, Placement placement) {
  Abandon();
  std::string p;
  if (path.empty() || !ToCString(path, p)) return FileError::NotFound;
  std::unique_ptr<Native> n(new (std::nothrow) Native);
  if (!n) return FileError::OutOfMemory;
  InstallHandlersOnce();

  struct stat st {};
  if (placement == Placement::NewOnly) {
    // Not followed: a link there counts as taken, at Commit.
    n->file = std::move(p);
    n->existed = false;
    n->new_only = true;
  } else if (const FileError followed = FollowLinks(std::move(p), n->file, n->existed, st);
             followed != FileError::None) {
    return followed;
  }
  if (n->existed && S_ISDIR(st.st_mode)) return FileError::IsFolder;
  if (n->existed && !S_ISREG(st.st_mode)) return FileError::NotRegular;
  const std::size_t slash = n->file.rfind('/');
  n->folder = slash == std::string::npos ? std::string() : n->file.substr(0, slash + 1);
  const std::string_view name =
      std::string_view(n->file).substr(slash == std::string::npos ? 0 : slash + 1);
  if (name.empty() || name == "." || name == "..") return FileError::IsFolder;
  // Leftovers of runs that were killed are looked for once per folder in a run, when its
  // first file is begun: never a scan of the folder per file.
  if (files_backend::FirstTimeIn(n->folder)) RemoveStaleTemporaryFiles(n->folder);

  if (n->existed) {
    // Opening the file for writing (without emptying it) is the true test that the user
    // may write it: modes, access lists, immutable files and read-only mounts alike.
    n->target.fd = ::open(n->file.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (n->target.fd < 0) {
      if (errno != ENOENT) return errno == ELOOP ? FileError::Other : FromErrno(errno);
      n->existed = false;  // removed meanwhile: written as a new file
    } else if (::fstat(n->target.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      return FileError::NotRegular;
    }
  }

  // Every name of a file with several hard links must see the new contents.
  const bool keep_inode = n->existed && st.st_nlink > 1;
  Descriptor temp;
  if (keep_inode && placement != Placement::Any) return FileError::NeedsInPlace;
  if (!keep_inode && g_use_unnamed.load() && CanLinkUnnamed()) {
    temp.fd =
        ::open(n->folder.empty() ? "." : n->folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (temp.fd >= 0) n->kind = Native::Kind::Unnamed;
  }
  if (!keep_inode && temp.fd < 0) {
    temp.fd = CreateNamedTemporary(n->folder, n->temporary, n->slot);
    if (temp.fd >= 0) n->kind = Native::Kind::Named;
  }
  if (temp.fd >= 0 && n->existed) {
    // The new file takes the old one's owner, group, permission bits and extended
    // attributes. Where the system does not let us, the old file is written in place,
    // which keeps them.
    struct stat now {};
    bool kept = ::fstat(temp.fd, &now) == 0;
    if (kept && (now.st_uid != st.st_uid || now.st_gid != st.st_gid)) {
      kept = ::fchown(temp.fd, st.st_uid, st.st_gid) == 0;
    }
    if (kept && (now.st_mode & 07777) != (st.st_mode & 07777)) {
      kept = ::fchmod(temp.fd, st.st_mode & 07777) == 0;
    }
    // Its extended attributes too, access control lists among them (which also set the
    // group bits of the mode, so they come after it).
    kept = kept && CopyExtendedAttributes(n->target.fd, temp.fd);
    if (!kept) {
      temp.Reset();
      if (n->kind == Native::Kind::Named) {
        ::unlink(n->temporary.c_str());
        Disarm(n->slot);
        n->temporary.clear();
      }
    }
  }

  if (temp.fd < 0 && placement != Placement::Any) return FileError::NeedsInPlace;
  std::unique_ptr<FileWriteStream::Native> stream(new (std::nothrow) FileWriteStream::Native);
  if (!stream) {
    if (!n->temporary.empty()) {
      ::unlink(n->temporary.c_str());
      Disarm(n->slot);
    }
    return FileError::OutOfMemory;
  }
  std::uint64_t end = 0;
  if (temp.fd >= 0) {
    stream->fd = temp.Release();
  } else if (n->existed) {
    // No temporary file: the old file is written in place, from the contents held until
    // Commit.
    held_.reset(new (std::nothrow) files_backend::HeldContents);
    if (!held_) return FileError::OutOfMemory;
    n->kind = Native::Kind::InPlaceExisting;
    stream->fd = n->target.Release();
    end = static_cast<std::uint64_t>(st.st_size);
  } else {
    n->kind = Native::Kind::InPlaceNew;
    stream->fd =
        ::open(n->file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (stream->fd < 0) return FromErrno(errno);
  }
  in_place_ = n->kind == Native::Kind::InPlaceNew || n->kind == Native::Kind::InPlaceExisting;
  native_ = std::move(n);
  open_ = true;
  stream_.reset(new (std::nothrow) FileWriteStream(std::move(stream), end));
  if (!stream_) {
    Abandon();
    return FileError::OutOfMemory;
  }
  return FileError::None;
}

FileError FileReplacement::Commit(CommitMode mode) {
  if (!open_) return FileError::Other;
  Native& n = *native_;
  if (n.new_only) mode = CommitMode::NewStaysNew;
  // What is gathered goes out first: the file must be complete before it gets its name.
  if (!stream_->Seek(stream_->Position())) {
    const FileError error = stream_->LastError();
    Abandon();
    return error == FileError::None ? FileError::Other : error;
  }
  FileError error = FileError::None;
  if (held_) {
    error = ReplaceContentsInPlace(stream_->native_->fd, held_->Bytes());
    held_.reset();
  }
  if (n.kind == Native::Kind::Unnamed) {
    const std::string self = "/proc/self/fd/" + std::to_string(stream_->native_->fd);
    bool linked = false;
    if (!n.existed) {
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, n.file.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        linked = true;
      } else if (errno != EEXIST || mode == CommitMode::NewStaysNew) {
        error = FromErrno(errno);
      }
    }
    if (!linked && error == FileError::None) {
      // A name beside the file, then renamed over it: the old contents stay until the
      // rename replaces them in one step. The writer's lock comes first, before the name
      // exists (a file linked straight to its own name needs none).
      HoldWriterLock(stream_->native_->fd);
      for (int attempt = 0; attempt < 16 && n.temporary.empty(); ++attempt) {
        std::string name = n.folder + TemporaryName();
        SignalsBlocked blocked;
        const int linked_name = MakeGuarded(name, n.slot, [&self](const char* to) {
          return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to, AT_SYMLINK_FOLLOW);
        });
        if (linked_name == 0) {
          n.temporary = std::move(name);
        } else if (errno != EEXIST) {
          error = FromErrno(errno);
          break;
        }
      }
      if (error == FileError::None && n.temporary.empty()) error = FileError::Exists;
    }
  }
  if (error == FileError::None && !n.temporary.empty()) {
    const bool only_new = mode == CommitMode::NewStaysNew && !n.existed;
    if ((only_new ? RenameNoReplace(n.temporary.c_str(), n.file.c_str())
                  : ::rename(n.temporary.c_str(), n.file.c_str())) != 0) {
      error = FromErrno(errno);
      ::unlink(n.temporary.c_str());
    }
    Disarm(n.slot);
    n.temporary.clear();
  }
  if (error != FileError::None) {
    Abandon();
    return error;
  }
  const bool closed = stream_->Close();
  const FileError close_error = stream_->LastError();
  stream_.reset();
  native_.reset();
  open_ = false;
  in_place_ = false;
  if (!closed) return close_error == FileError::None ? FileError::Other : close_error;
  return FileError::None;
}

void FileReplacement::Abandon() {
  if (!open_) {
    native_.reset();
    stream_.reset();
    held_.reset();
    return;
  }
  Native& n = *native_;
  held_.reset();    // an existing file written in place keeps its old bytes
  stream_.reset();  // closes the file; an unnamed one goes with it
  if (!n.temporary.empty()) {
    ::unlink(n.temporary.c_str());
    Disarm(n.slot);
  } else if (n.kind == Native::Kind::InPlaceNew) {
    ::unlink(n.file.c_str());
  }
  native_.reset();
  open_ = false;
  in_place_ = false;
}

}  // namespace pixvue
