// The file services on the Windows API. Paths are ANSI bytes, passed to the A entry
// points as they are.
#include <windows.h>

#include <cstdint>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/files_backend.h"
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
      return FileError::AccessDenied;
    case ERROR_WRITE_PROTECT:
      return FileError::ReadOnlyFileSystem;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return FileError::NameTooLong;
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

using files_backend::ToCString;

}  // namespace

PathKind TestPath(std::string_view path) {
  std::string p;
  if (path.empty() || !ToCString(path, p)) return PathKind::Missing;
  const DWORD attributes = ::GetFileAttributesA(p.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::File;
}

struct InputFile::Native {
  win32::UniqueFile file;
};

InputFile::InputFile() = default;
InputFile::~InputFile() = default;

FileError InputFile::Open(std::string_view path) {
  native_.reset();
  size_ = 0;
  std::string p;
  if (path.empty() || !ToCString(path, p)) return FileError::NotFound;
  const DWORD attributes = ::GetFileAttributesA(p.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return FileError::IsFolder;
  }
  std::unique_ptr<Native> native(new (std::nothrow) Native);
  if (!native) return FileError::OutOfMemory;
  native->file.Reset(::CreateFileA(p.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!native->file) return FromLastError(::GetLastError());
  if (::GetFileType(native->file.Get()) != FILE_TYPE_DISK) return FileError::NotRegular;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(native->file.Get(), &size)) return FromLastError(::GetLastError());
  size_ = size.QuadPart > 0 ? static_cast<std::uint64_t>(size.QuadPart) : 0;
  native_ = std::move(native);
  return FileError::None;
}

FileError InputFile::Read(std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& got) {
  got = 0;
  if (!native_) return FileError::NotFound;
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (!::SetFilePointerEx(native_->file.Get(), at, nullptr, FILE_BEGIN)) {
    return FromLastError(::GetLastError());
  }
  while (got < into.size()) {
    const std::size_t left = into.size() - got;
    const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    DWORD n = 0;
    if (!::ReadFile(native_->file.Get(), into.data() + got, chunk, &n, nullptr)) {
      return FromLastError(::GetLastError());
    }
    if (n == 0) break;  // the file got shorter meanwhile: take what is there
    got += n;
  }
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

FileWriteStream::FileWriteStream(std::unique_ptr<Native> native, std::uint64_t end)
    : native_(std::move(native)), end_(end) {}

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

std::size_t FileWriteStream::WriteZerosAt(std::uint64_t offset, std::size_t count) {
  static constexpr std::size_t kBlock = 64 * 1024;
  static const std::uint8_t kZeros[kBlock] = {};
  std::size_t done = 0;
  while (done < count) {
    const std::size_t part = count - done < kBlock ? count - done : kBlock;
    const std::size_t wrote = WriteAt(offset + done, {kZeros, part}, {});
    done += wrote;
    if (wrote < part) break;
  }
  return done;
}

std::size_t FileWriteStream::WriteAtThenZeros(std::uint64_t offset,
                                              std::span<const std::uint8_t> first,
                                              std::span<const std::uint8_t> second,
                                              std::size_t zeros) {
  const std::size_t wrote = WriteAt(offset, first, second);
  if (wrote < first.size() + second.size()) return wrote;
  return wrote + WriteZerosAt(offset + wrote, zeros);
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

bool RemoveFile(std::string_view path) {
  std::string p;
  return ToCString(path, p) && ::DeleteFileA(p.c_str()) != 0;
}

// Large pages on Windows need a privilege and a different allocation: not asked for.
void AdviseFilling(std::span<std::uint8_t>) {}

// --- Replacing -----------------------------------------------------------------------

namespace {

// The temporary files in flight, deleted when Ctrl+C, Ctrl+Break or closing the console
// ends the run; several threads may each have one. The system runs the handler on a
// thread of its own. A file is made and listed under the same lock, so the handler sees
// every file made so far; once it has begun, no thread makes another (one that tries
// waits for the end). The files are open with FILE_SHARE_DELETE, so deleting one while
// it is being written works: it goes when the ending process closes it.
struct InFlight {
  CRITICAL_SECTION lock;
  std::vector<std::string> paths;
  bool ending = false;
  InFlight() { ::InitializeCriticalSection(&lock); }
};

// Never destroyed: the handler may run while the process ends, after static objects are
// gone.
InFlight& TheInFlight() {
  static InFlight* const in_flight = new InFlight;
  return *in_flight;
}

BOOL WINAPI RemoveTemporaryOnExit(DWORD) {
  InFlight& in_flight = TheInFlight();
  ::EnterCriticalSection(&in_flight.lock);
  in_flight.ending = true;
  for (const std::string& path : in_flight.paths)
    ::DeleteFileA(path.c_str());
  in_flight.paths.clear();
  ::LeaveCriticalSection(&in_flight.lock);
  return FALSE;  // the next handler (the default one) ends the process
}

// Makes the temporary file with make() (which gives its handle) and lists it, under the
// lock.
template <typename Make>
HANDLE MakeListed(const std::string& path, Make make) {
  static const bool installed = ::SetConsoleCtrlHandler(RemoveTemporaryOnExit, TRUE) != 0;
  (void)installed;
  InFlight& in_flight = TheInFlight();
  ::EnterCriticalSection(&in_flight.lock);
  if (in_flight.ending) {
    // The run is ending: a file made now might outlive it.
    ::LeaveCriticalSection(&in_flight.lock);
    for (;;)
      ::Sleep(INFINITE);
  }
  const HANDLE made = make();
  DWORD error = ::GetLastError();
  if (made != INVALID_HANDLE_VALUE) {
    try {
      in_flight.paths.push_back(path);
    } catch (...) {
      // No memory to list it: it goes unguarded.
    }
  }
  ::LeaveCriticalSection(&in_flight.lock);
  ::SetLastError(error);
  return made;
}

// The file is in place or deleted: no longer listed.
void Unlist(const std::string& path) {
  InFlight& in_flight = TheInFlight();
  ::EnterCriticalSection(&in_flight.lock);
  for (std::size_t i = 0; i < in_flight.paths.size(); ++i) {
    if (in_flight.paths[i] == path) {
      in_flight.paths[i].swap(in_flight.paths.back());
      in_flight.paths.pop_back();
      break;
    }
  }
  ::LeaveCriticalSection(&in_flight.lock);
}

// Temporary names from a generator seeded once by the time and the process.
std::string TemporaryName() {
  static std::mutex lock;
  static std::uint64_t state = [] {
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    return static_cast<std::uint64_t>(now.QuadPart) * 0x9E3779B97F4A7C15ull ^
           static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32;
  }();
  const std::lock_guard<std::mutex> locked(lock);
  return files_backend::TemporaryName(state);
}

// --- Leftovers of runs that were killed ------------------------------------------------

// A file time (100 ns steps) as one number.
std::uint64_t Ticks(const FILETIME& time) {
  return static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

bool Stale(DWORD attributes, const FILETIME& written, std::uint64_t now) {
  constexpr std::uint64_t kTicksPerSecond = 10000000;
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
         now > Ticks(written) &&
         now - Ticks(written) > files_backend::kStaleSeconds * kTicksPerSecond;
}

// Removes the file at path when it is a leftover: stale, and opened with no sharing at all,
// which fails while any process (this one included) has it open. Looked at again through
// that handle, and removed through it, so that it is the very file looked at.
bool RemoveIfStale(const std::string& path, std::uint64_t now) {
  win32::UniqueFile file(::CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file || ::GetFileType(file.Get()) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(file.Get(), &info) ||
      !Stale(info.dwFileAttributes, info.ftLastWriteTime, now)) {
    return false;
  }
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return ::SetFileInformationByHandle(file.Get(), FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

}  // namespace

std::size_t RemoveStaleTemporaryFiles(std::string_view folder) {
  std::string f;
  if (!ToCString(folder, f)) return 0;
  if (!f.empty() && f.back() != '\\' && f.back() != '/' && f.back() != ':') f += '\\';
  WIN32_FIND_DATAA found{};
  const HANDLE search = ::FindFirstFileExA((f + ".pixvue-*.tmp").c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return 0;
  FILETIME now_time{};
  ::GetSystemTimeAsFileTime(&now_time);
  const std::uint64_t now = Ticks(now_time);
  std::size_t removed = 0;
  do {
    // The pattern also matches other cases and short names: the long name must be ours.
    if (files_backend::IsTemporaryName(found.cFileName) &&
        Stale(found.dwFileAttributes, found.ftLastWriteTime, now) &&
        RemoveIfStale(f + found.cFileName, now)) {
      ++removed;
    }
  } while (::FindNextFileA(search, &found));
  ::FindClose(search);
  return removed;
}

namespace {

// Writes all of bytes at offset; false (error set) when they did not all arrive.
bool WriteAllAt(HANDLE h, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                FileError& error) {
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (!::SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) {
    error = FromLastError(::GetLastError());
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t left = bytes.size() - done;
    const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    DWORD wrote = 0;
    const BOOL ok = ::WriteFile(h, bytes.data() + done, chunk, &wrote, nullptr);
    done += wrote;
    if (!ok || wrote == 0) {
      error = ok ? FileError::NoSpace : FromLastError(::GetLastError());
      return false;
    }
  }
  return true;
}

bool EndAt(HANDLE h, std::uint64_t length) {
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(length);
  return ::SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && ::SetEndOfFile(h);
}

// Puts contents into the open file h in place of what it holds, keeping the old bytes whole
// until the new ones are sure to fit: room for a larger file is asked for first (its
// allocation size; Wine does not offer it), then the part past the old end is written (and
// cut off again should it fail), and only then are the old bytes overwritten, which takes
// no new room, and the file cut to its new length.
FileError ReplaceContentsInPlace(HANDLE h, std::span<const std::uint8_t> contents) {
  LARGE_INTEGER old_length{};
  if (!::GetFileSizeEx(h, &old_length)) return FromLastError(::GetLastError());
  const auto old_size = static_cast<std::uint64_t>(old_length.QuadPart);
  const std::uint64_t size = contents.size();
  FileError error = FileError::None;
  if (size > old_size) {
    FILE_ALLOCATION_INFO room{};
    room.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFileInformationByHandle(h, FileAllocationInfo, &room, sizeof room)) {
      const DWORD last = ::GetLastError();
      if (last == ERROR_DISK_FULL || last == ERROR_HANDLE_DISK_FULL) {
        EndAt(h, old_size);
        return FileError::NoSpace;
      }
    }
    if (!WriteAllAt(h, old_size, contents.subspan(static_cast<std::size_t>(old_size)), error)) {
      EndAt(h, old_size);
      return error;
    }
  }
  const auto head_size = static_cast<std::size_t>(size < old_size ? size : old_size);
  if (!WriteAllAt(h, 0, contents.first(head_size), error)) return error;
  if (size < old_size && !EndAt(h, size)) return FromLastError(::GetLastError());
  return FileError::None;
}

}  // namespace

struct FileReplacement::Native {
  enum class Kind { Named, InPlaceNew, InPlaceExisting };
  Kind kind = Kind::InPlaceNew;
  std::string target;
  std::string temporary;  // the named temporary file's path
  bool existed = false;
  bool new_only = false;  // Placement::NewOnly: never put in the place of anything
};

FileReplacement::FileReplacement() = default;

FileReplacement::~FileReplacement() {
  Abandon();
}

// Windows has no unnamed files: the named ones are always used.
void FileReplacement::UseUnnamedTemporaryFiles(bool) {}

FileError FileReplacement::Begin(std::string_view path, Placement placement) {
  Abandon();
  std::string p;
  if (path.empty() || !ToCString(path, p)) return FileError::NotFound;
  std::unique_ptr<Native> n(new (std::nothrow) Native);
  if (!n) return FileError::OutOfMemory;
  n->target = p;

  const DWORD attributes = ::GetFileAttributesA(p.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return FileError::IsFolder;
  }
  n->existed = attributes != INVALID_FILE_ATTRIBUTES;
  if (placement == Placement::NewOnly) {
    if (n->existed) return FileError::Exists;
    n->new_only = true;
  }
  std::size_t cut = p.find_last_of("\\/");
  if (cut == std::string::npos && p.size() >= 2 && p[1] == ':') cut = 1;
  const std::string folder = cut == std::string::npos ? std::string() : p.substr(0, cut + 1);
  // Leftovers of runs that were killed are looked for once per folder in a run, when its
  // first file is begun: never a scan of the folder per file.
  if (files_backend::FirstTimeIn(folder)) RemoveStaleTemporaryFiles(folder);
  bool keep_file = false;
  win32::UniqueFile target;
  if (n->existed && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    // Windows refuses to open such a file for writing; said here too, since a process with
    // every right (Wine run by root) would otherwise get it.
    return FileError::AccessDenied;
  }
  if (n->existed) {
    // Opening the file for writing (without emptying it) is the true test that the user
    // may write it: a read-only file or one whose access list refuses us is left alone.
    target.Reset(::CreateFileA(p.c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!target) return FromLastError(::GetLastError());
    if (::GetFileType(target.Get()) != FILE_TYPE_DISK) return FileError::NotRegular;
    BY_HANDLE_FILE_INFORMATION info{};
    // Several hard links, or a link of the file system: written in place, so that every
    // name sees the new contents and a link stays a link.
    keep_file = (::GetFileInformationByHandle(target.Get(), &info) && info.nNumberOfLinks > 1) ||
                (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  }

  if (keep_file && placement != Placement::Any) return FileError::NeedsInPlace;
  std::unique_ptr<FileWriteStream::Native> stream(new (std::nothrow) FileWriteStream::Native);
  if (!stream) return FileError::OutOfMemory;
  std::uint64_t end = 0;
  if (!keep_file) {
    for (int attempt = 0; attempt < 16; ++attempt) {
      const std::string temporary = folder + TemporaryName();
      stream->h = MakeListed(temporary, [&temporary] {
        return ::CreateFileA(temporary.c_str(), GENERIC_WRITE | DELETE,
                             FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      });
      if (stream->h != INVALID_HANDLE_VALUE) {
        n->temporary = temporary;
        n->kind = Native::Kind::Named;
        break;
      }
      const DWORD error = ::GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
  }
  if (stream->h == INVALID_HANDLE_VALUE && placement != Placement::Any) {
    return FileError::NeedsInPlace;
  }
  if (stream->h == INVALID_HANDLE_VALUE) {
    // No temporary file (a path that gets too long, a folder that refuses new files):
    // the file is written in place.
    if (n->existed) {
      // From the contents held until Commit.
      held_.reset(new (std::nothrow) files_backend::HeldContents);
      if (!held_) return FileError::OutOfMemory;
      n->kind = Native::Kind::InPlaceExisting;
      LARGE_INTEGER size{};
      if (!::GetFileSizeEx(target.Get(), &size)) return FromLastError(::GetLastError());
      end = static_cast<std::uint64_t>(size.QuadPart);
      stream->h = target.Release();
    } else {
      n->kind = Native::Kind::InPlaceNew;
      stream->h = ::CreateFileA(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
      if (stream->h == INVALID_HANDLE_VALUE) return FromLastError(::GetLastError());
    }
  }
  in_place_ = n->kind != Native::Kind::Named;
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
  if (held_) {
    const FileError put = ReplaceContentsInPlace(stream_->native_->h, held_->Bytes());
    held_.reset();
    if (put != FileError::None) {
      Abandon();
      return put;
    }
  }
  if (n.kind == Native::Kind::Named && stream_->IsOpen()) {
    // Written just now, whatever the file system makes of the time: the file is closed
    // before it takes the target's place, and in that moment only its age keeps a sweep of
    // another run (RemoveStaleTemporaryFiles) off it.
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    ::SetFileTime(stream_->native_->h, nullptr, nullptr, &now);
  }
  const bool closed = stream_->Close();
  const FileError close_error = stream_->LastError();
  if (!closed) {
    Abandon();
    return close_error == FileError::None ? FileError::Other : close_error;
  }
  FileError error = FileError::None;
  if (n.kind == Native::Kind::Named) {
    // ReplaceFile keeps the old file's attributes and access list; where it cannot be used
    // the new file is moved over the old one.
    // A sweep of another run that is looking at the file holds it with no sharing for a
    // moment: the rename is tried again meanwhile.
    bool replaced = false;
    bool moved = false;
    DWORD last = ERROR_SUCCESS;
    const DWORD move_flags =
        n.existed || mode == CommitMode::Replace ? MOVEFILE_REPLACE_EXISTING : 0;
    for (int attempt = 0; attempt < 10 && !replaced && !moved; ++attempt) {
      if (attempt > 0) ::Sleep(10);
      if (n.existed) {
        replaced = ::ReplaceFileA(n.target.c_str(), n.temporary.c_str(), nullptr,
                                  REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
      }
      if (!replaced) {
        moved = ::MoveFileExA(n.temporary.c_str(), n.target.c_str(), move_flags) != 0;
        last = moved ? ERROR_SUCCESS : ::GetLastError();
      }
      if (last != ERROR_SHARING_VIOLATION) break;
    }
    if (!replaced && !moved) {
      const DWORD attributes = ::GetFileAttributesA(n.target.c_str());
      error = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                  ? FileError::IsFolder
                  : FromLastError(last);
      ::DeleteFileA(n.temporary.c_str());
    }
    Unlist(n.temporary);
  }
  stream_.reset();
  native_.reset();
  open_ = false;
  in_place_ = false;
  return error;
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
  stream_.reset();  // closes the file
  switch (n.kind) {
    case Native::Kind::Named:
      ::DeleteFileA(n.temporary.c_str());
      Unlist(n.temporary);
      break;
    case Native::Kind::InPlaceNew:
      ::DeleteFileA(n.target.c_str());
      break;
    case Native::Kind::InPlaceExisting:
      break;
  }
  native_.reset();
  open_ = false;
  in_place_ = false;
}

}  // namespace pixvue
