// The file services on the Windows API. Paths are ANSI bytes, passed to the A entry
// points as they are.
#include <windows.h>

#include <cstdint>
#include <limits>
#include <new>
#include <string>

#include "platform/files.h"
#include "platform/win32/scoped_win.h"

namespace pixvue {
namespace {

FileError FromLastError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_PATHNAME:
      return FileError::NotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return FileError::AccessDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return FileError::NoSpace;
    case ERROR_FILE_TOO_LARGE:
      return FileError::TooLarge;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return FileError::OutOfMemory;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return FileError::Exists;
    default:
      return FileError::Other;
  }
}

bool ToCString(std::string_view path, std::string& out) {
  if (path.find('\0') != std::string_view::npos) return false;
  out.assign(path);
  return true;
}

}  // namespace

PathKind TestPath(std::string_view path) {
  std::string p;
  if (path.empty() || !ToCString(path, p)) return PathKind::Missing;
  const DWORD attributes = ::GetFileAttributesA(p.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::File;
}

FileError ReadWholeFile(std::string_view path, FileBytes& bytes) {
  bytes = FileBytes{};
  std::string p;
  if (path.empty() || !ToCString(path, p)) return FileError::NotFound;
  const DWORD attributes = ::GetFileAttributesA(p.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return FileError::IsFolder;
  }
  win32::UniqueFile file(::CreateFileA(p.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return FromLastError(::GetLastError());
  if (::GetFileType(file.Get()) != FILE_TYPE_DISK) return FileError::NotRegular;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.Get(), &size)) return FromLastError(::GetLastError());
  if (size.QuadPart < 0 || static_cast<std::uint64_t>(size.QuadPart) > kMaxReadBytes) {
    return FileError::TooLarge;
  }
  const auto total = static_cast<std::size_t>(size.QuadPart);
  if (total == 0) return FileError::None;
  std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[total]);
  if (!data) return FileError::OutOfMemory;
  std::size_t done = 0;
  while (done < total) {
    const std::size_t left = total - done;
    const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    DWORD got = 0;
    if (!::ReadFile(file.Get(), data.get() + done, chunk, &got, nullptr)) {
      return FromLastError(::GetLastError());
    }
    if (got == 0) break;  // the file got shorter meanwhile: take what is there
    done += got;
  }
  bytes.Data = std::move(data);
  bytes.Size = done;
  return FileError::None;
}

struct FileWriteStream::Native {
  HANDLE h = INVALID_HANDLE_VALUE;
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
  const DWORD attributes = ::GetFileAttributesA(p.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    open_error_ = last_error_ = FileError::IsFolder;
    return;
  }
  native_->h = ::CreateFileA(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             mode == OpenMode::CreateNew ? CREATE_NEW : OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (native_->h == INVALID_HANDLE_VALUE) {
    open_error_ = last_error_ = FromLastError(::GetLastError());
    return;
  }
  LARGE_INTEGER size{};
  if (::GetFileType(native_->h) != FILE_TYPE_DISK || !::GetFileSizeEx(native_->h, &size)) {
    open_error_ = last_error_ = FileError::NotRegular;
    ::CloseHandle(native_->h);
    native_->h = INVALID_HANDLE_VALUE;
    return;
  }
  end_ = static_cast<std::uint64_t>(size.QuadPart);
}

FileWriteStream::~FileWriteStream() {
  Close();
}

bool FileWriteStream::IsOpen() const {
  return native_ && native_->h != INVALID_HANDLE_VALUE;
}

std::size_t FileWriteStream::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> first,
                                     std::span<const std::uint8_t> second) {
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (!::SetFilePointerEx(native_->h, at, nullptr, FILE_BEGIN)) {
    last_error_ = FromLastError(::GetLastError());
    return 0;
  }
  std::size_t done = 0;
  for (std::span<const std::uint8_t> part : {first, second}) {
    std::size_t part_done = 0;
    while (part_done < part.size()) {
      const std::size_t left = part.size() - part_done;
      const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
      DWORD wrote = 0;
      const BOOL ok = ::WriteFile(native_->h, part.data() + part_done, chunk, &wrote, nullptr);
      part_done += wrote;
      if (!ok || wrote == 0) {
        last_error_ = ok ? FileError::NoSpace : FromLastError(::GetLastError());
        return done + part_done;
      }
    }
    done += part_done;
  }
  return done;
}

// The file pointer is at length: SetEndOfFile ends the file there.
bool FileWriteStream::SetEnd(std::uint64_t length) {
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(length);
  if (::SetFilePointerEx(native_->h, at, nullptr, FILE_BEGIN) && ::SetEndOfFile(native_->h)) {
    return true;
  }
  last_error_ = FromLastError(::GetLastError());
  return false;
}

bool FileWriteStream::CloseFile() {
  const BOOL closed = ::CloseHandle(native_->h);
  native_->h = INVALID_HANDLE_VALUE;
  if (!closed) {
    last_error_ = FromLastError(::GetLastError());
    return false;
  }
  return true;
}

// Windows files carry no permission bits that a copy would need.
void FileWriteStream::CopyPermissionsFrom(std::string_view) {}

FileError MoveFileOver(std::string_view from, std::string_view to) {
  std::string f;
  std::string t;
  if (!ToCString(from, f) || !ToCString(to, t)) return FileError::NotFound;
  if (!::MoveFileExA(f.c_str(), t.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const DWORD error = ::GetLastError();
    // A folder in the target's place refuses with "access denied": say what it is.
    const DWORD attributes = ::GetFileAttributesA(t.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return FileError::IsFolder;
    }
    return FromLastError(error);
  }
  return FileError::None;
}

bool RemoveFile(std::string_view path) {
  std::string p;
  return ToCString(path, p) && ::DeleteFileA(p.c_str()) != 0;
}

std::string TemporaryPathBeside(std::string_view target) {
  static unsigned counter = 0;
  static const unsigned long process = ::GetCurrentProcessId();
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
