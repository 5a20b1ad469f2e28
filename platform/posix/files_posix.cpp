// The file services on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <new>
#include <string>

#include "platform/files.h"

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
    case EROFS:
      return FileError::AccessDenied;
    case ENOSPC:
    case EDQUOT:
      return FileError::NoSpace;
    case EFBIG:
      return FileError::TooLarge;
    case ENOMEM:
      return FileError::OutOfMemory;
    case EEXIST:
      return FileError::Exists;
    default:
      return FileError::Other;
  }
}

// Paths reach the system as C strings; a path with a NUL byte inside names nothing.
bool ToCString(std::string_view path, std::string& out) {
  if (path.find('\0') != std::string_view::npos) return false;
  out.assign(path);
  return true;
}

// Closes a descriptor on every way out.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

PathKind TestPath(std::string_view path) {
  std::string p;
  struct stat st {};
  if (path.empty() || !ToCString(path, p) || ::stat(p.c_str(), &st) != 0) return PathKind::Missing;
  return S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::File;
}

FileError ReadWholeFile(std::string_view path, FileBytes& bytes) {
  bytes = FileBytes{};
  std::string p;
  if (path.empty() || !ToCString(path, p)) return FileError::NotFound;
  Descriptor file;
  // Non-blocking, so that a pipe or a device never holds the program; such files are
  // refused below.
  file.fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file.fd < 0) return FromErrno(errno);
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return FromErrno(errno);
  if (S_ISDIR(st.st_mode)) return FileError::IsFolder;
  if (!S_ISREG(st.st_mode)) return FileError::NotRegular;
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > kMaxReadBytes) {
    return FileError::TooLarge;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  if (size == 0) return FileError::None;
  std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[size]);
  if (!data) return FileError::OutOfMemory;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(file.fd, data.get() + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FromErrno(errno);
    }
    if (n == 0) break;  // the file got shorter meanwhile: take what is there
    done += static_cast<std::size_t>(n);
  }
  bytes.Data = std::move(data);
  bytes.Size = done;
  return FileError::None;
}

struct FileWriteStream::Native {
  int fd = -1;
  mode_t mode = 0;  // the permission bits the file has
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
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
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
  native_->mode = st.st_mode & 07777;
}

FileWriteStream::~FileWriteStream() {
  Close();
}

bool FileWriteStream::IsOpen() const {
  return native_ && native_->fd >= 0;
}

std::size_t FileWriteStream::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> first,
                                     std::span<const std::uint8_t> second) {
  iovec parts[2] = {{const_cast<std::uint8_t*>(first.data()), first.size()},
                    {const_cast<std::uint8_t*>(second.data()), second.size()}};
  const std::size_t total = first.size() + second.size();
  std::size_t done = 0;
  while (done < total) {
    // Skip what is written already.
    int part = 0;
    std::size_t skip = done;
    if (skip >= first.size()) {
      part = 1;
      skip -= first.size();
    }
    iovec left[2] = {parts[0], parts[1]};
    left[part].iov_base = static_cast<std::uint8_t*>(left[part].iov_base) + skip;
    left[part].iov_len -= skip;
    const ssize_t n =
        ::pwritev(native_->fd, left + part, 2 - part, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      last_error_ = FromErrno(errno);
      break;
    }
    if (n == 0) {
      last_error_ = FileError::NoSpace;
      break;
    }
    done += static_cast<std::size_t>(n);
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
  if (result != 0) {
    last_error_ = FromErrno(errno);
    return false;
  }
  return true;
}

void FileWriteStream::CopyPermissionsFrom(std::string_view model) {
  std::string p;
  struct stat st {};
  if (!IsOpen() || !ToCString(model, p) || ::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return;
  }
  if ((st.st_mode & 07777) != native_->mode && ::fchmod(native_->fd, st.st_mode & 07777) == 0) {
    native_->mode = st.st_mode & 07777;
  }
}

FileError MoveFileOver(std::string_view from, std::string_view to) {
  std::string f;
  std::string t;
  if (!ToCString(from, f) || !ToCString(to, t)) return FileError::NotFound;
  if (::rename(f.c_str(), t.c_str()) != 0) return FromErrno(errno);
  return FileError::None;
}

bool RemoveFile(std::string_view path) {
  std::string p;
  return ToCString(path, p) && ::unlink(p.c_str()) == 0;
}

std::string TemporaryPathBeside(std::string_view target) {
  static unsigned counter = 0;
  static const long process = static_cast<long>(::getpid());
  ++counter;
  std::string path(target);
  path += ".~";
  path += std::to_string(process);
  path += '-';
  path += std::to_string(counter);
  path += ".tmp";
  return path;
}

}  // namespace pixvue
