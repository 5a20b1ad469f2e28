/*
 * Holds the part of the file services that needs no system calls of its own: temporary names,
 * contents kept in memory, whole-file reads and the gathering of small writes. FileWriteStream
 * keeps waiting bytes just before position_, so they belong at position_ - gathered_size_ in the
 * file. A flush hands them to the platform's write and lets Advance settle position, length and
 * what failed to arrive. A count still above zero after a flush means failure, which Seek,
 * WriteZeros and Close test.
 */
#include "platform/files.h"

#include "platform/files_backend.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <set>

namespace pixvue {

namespace files_backend {

// A C string ends at its first NUL, so a path holding one would name another file; it is refused
// and out stays as it was.
bool ToCString(std::string_view path, std::string& out) {
  if (path.find('\0') != std::string_view::npos) return false;
  out.assign(path);
  return true;
}

// Steps the caller's state and spells six base-36 digits over the X's, at indexes 8 to 13. Names
// can repeat, so the caller must still cope with one that is taken.
std::string TemporaryName(std::uint64_t& state) {
  if (state == 0) state = 1;  // xorshift64* never leaves 0
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  std::uint64_t bits = state * 0x2545F4914F6CDD1Dull;
  static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = ".pixvue-XXXXXX.tmp";
  for (std::size_t i = 8; i < 14; ++i) {
    name[i] = kDigits[bits % 36];
    bits /= 36;
  }
  return name;
}

// Must accept exactly the form TemporaryName makes: 8 + 6 + 4 = 18 characters. The length is
// tested first, which keeps the later slices in range.
bool IsTemporaryName(std::string_view name) {
  constexpr std::string_view kStart = ".pixvue-";
  constexpr std::string_view kEnd = ".tmp";
  if (name.size() != kStart.size() + 6 + kEnd.size() || name.substr(0, kStart.size()) != kStart ||
      name.substr(kStart.size() + 6) != kEnd) {
    return false;
  }
  return std::all_of(name.begin() + kStart.size(), name.begin() + kStart.size() + 6,
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// True once per spelling of a folder: "a" and "a/" count as two.
bool FirstTimeIn(const std::string& folder) {
  static std::mutex lock;
  // Never destroyed: a worker thread may still begin a file while the process ends.
  static std::set<std::string>* const seen = new (std::nothrow) std::set<std::string>;
  if (!seen) return false;
  const std::lock_guard<std::mutex> locked(lock);
  try {
    return seen->insert(folder).second;
  } catch (...) {
    return false;  // no memory to remember it: the folder is not swept
  }
}

// Makes room for count bytes at position_ and zeroes a gap before it, without moving position_ or
// size_. On failure the contents held so far are untouched.
bool HeldContents::Reach(std::size_t count) {
  // Growth happens only when end, at most kMost, exceeds capacity_, so doubling capacity_ cannot
  // wrap. Testing position_ first keeps the subtraction from wrapping.
  constexpr std::uint64_t kMost = std::numeric_limits<std::size_t>::max() / 2;
  if (position_ > kMost || count > kMost - position_) {
    error_ = FileError::OutOfMemory;
    return false;
  }
  const auto end = static_cast<std::size_t>(position_ + count);
  if (end > capacity_) {
    // Twice the room for small writes; a large one (an icon's rows) gets what it needs.
    const std::size_t room = std::max({capacity_ * 2, std::size_t{64 * 1024}, end});
    std::unique_ptr<std::uint8_t[]> bigger(new (std::nothrow) std::uint8_t[room]);
    if (!bigger) {
      error_ = FileError::OutOfMemory;
      return false;
    }
    if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = room;
  }
  // A position past the end leaves a gap, which reads as zeros, as in a file.
  if (position_ > size_)
    std::memset(data_.get() + size_, 0, static_cast<std::size_t>(position_) - size_);
  return true;
}

std::size_t HeldContents::Write(const void* bytes, std::size_t count) {
  if (!Reach(count)) return 0;
  if (count > 0) std::memcpy(data_.get() + position_, bytes, count);
  position_ += count;
  // The contents end at the last byte written, even when that shortens them: 10 bytes written at 0
  // over 100 leave 10.
  size_ = static_cast<std::size_t>(position_);
  return count;
}

std::size_t HeldContents::WriteThenZeros(const void* bytes, std::size_t count, std::size_t zeros) {
  // Room for both parts is taken up front, so the two calls below cannot fail halfway; the first
  // test keeps count + zeros from wrapping.
  if (zeros > std::numeric_limits<std::size_t>::max() - count || !Reach(count + zeros)) return 0;
  return Write(bytes, count) + WriteZeros(zeros);
}

std::size_t HeldContents::WriteZeros(std::size_t count) {
  if (!Reach(count)) return 0;
  std::memset(data_.get() + position_, 0, count);
  position_ += count;
  size_ = static_cast<std::size_t>(position_);
  return count;
}

}  // namespace files_backend

FileError ReadWholeFile(std::string_view path, FileBytes& bytes) {
  bytes = FileBytes{};
  InputFile file;
  const FileError opened = file.Open(path);
  if (opened != FileError::None) return opened;
  // Tested before the cast, so the size also fits a 32-bit size_t.
  if (file.Size() > kMaxReadBytes) return FileError::TooLarge;
  const auto size = static_cast<std::size_t>(file.Size());
  // An empty file succeeds with Data null and Size 0.
  if (size == 0) return FileError::None;
  std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[size]);
  if (!data) return FileError::OutOfMemory;
  std::size_t got = 0;
  const FileError read = file.Read(0, {data.get(), size}, got);
  if (read != FileError::None) return read;
  bytes.Data = std::move(data);
  // The number read, not the number allocated: the file may have shrunk since it was opened.
  bytes.Size = got;
  return FileError::None;
}

const char* FileErrorText(FileError error) {
  switch (error) {
    case FileError::None:
      return "no error";
    case FileError::NotFound:
      return "no such file";
    case FileError::IsFolder:
      return "is a folder";
    case FileError::AccessDenied:
      return "permission denied";
    case FileError::NoSpace:
      return "no space left on the device";
    case FileError::TooLarge:
      return "file too large";
    case FileError::OutOfMemory:
      return "out of memory";
    case FileError::Exists:
      return "file exists";
    case FileError::NotRegular:
      return "not a regular file";
    case FileError::NameTooLong:
      return "file name too long";
    case FileError::ReadOnlyFileSystem:
      return "read-only file system";
    case FileError::LinkLoop:
      return "too many levels of symbolic links";
    case FileError::NeedsInPlace:
      return "the file can only be written in place";
    case FileError::Other:
      break;
  }
  // Reached for Other, and for a value outside the enumeration.
  return "input/output error";
}

// Goes out in blocks of at most 4096: 10000 zeros take writes of 4096, 4096 and 1808. The first
// short write ends it.
std::size_t WriteStream::WriteZeros(std::size_t count) {
  static constexpr std::uint8_t kZeros[4096] = {};
  std::size_t done = 0;
  while (done < count) {
    const std::size_t part = count - done < sizeof kZeros ? count - done : sizeof kZeros;
    const std::size_t wrote = Write(kZeros, part);
    done += wrote;
    if (wrote < part) break;
  }
  return done;
}

std::size_t WriteStream::WriteThenZeros(const void* bytes, std::size_t count, std::size_t zeros) {
  const std::size_t wrote = Write(bytes, count);
  // Zeros after a short write would land where the missing bytes belong.
  if (wrote < count) return wrote;
  return wrote + WriteZeros(zeros);
}

WriteStream& FileReplacement::Stream() {
  if (held_) return *held_;
  return *stream_;
}

bool FileWriteStream::Seek(std::uint64_t position) {
  if (!IsOpen()) return false;
  // Waiting bytes belong before the old position, so they must reach the file before position_
  // changes. If they do not, the seek is refused.
  if (gathered_size_ > 0) {
    WriteGathered({});
    if (gathered_size_ > 0) return false;
  }
  position_ = position;
  return true;
}

std::size_t FileWriteStream::Write(const void* bytes, std::size_t count) {
  if (!IsOpen()) {
    last_error_ = open_error_;
    return 0;
  }
  // With 200 bytes waiting, 56 more still fit the 256; 57 go out together with the 200. Gathered
  // bytes are reported as written before the file has them.
  if (count <= kGatherBytes - gathered_size_) {
    if (count > 0) std::memcpy(gathered_ + gathered_size_, bytes, count);
    gathered_size_ += count;
    position_ += count;
    return count;
  }
  return WriteGathered({static_cast<const std::uint8_t*>(bytes), count});
}

std::size_t FileWriteStream::WriteZeros(std::size_t count) {
  if (!IsOpen()) {
    last_error_ = open_error_;
    return 0;
  }
  if (count <= kGatherBytes - gathered_size_) {
    if (count > 0) std::memset(gathered_ + gathered_size_, 0, count);
    gathered_size_ += count;
    position_ += count;
    return count;
  }
  // WriteZerosAt takes no leading bytes, so the waiting ones go first.
  if (gathered_size_ > 0) {
    WriteGathered({});
    if (gathered_size_ > 0) return 0;
  }
  const std::size_t wrote = WriteZerosAt(position_, count);
  position_ += wrote;
  if (position_ < end_) {
    // If the cut fails, end_ keeps the old length and the next write to the file tries again.
    if (SetEnd(position_)) end_ = position_;
  } else {
    end_ = position_;
  }
  return wrote;
}

// Does not gather even a small request; the waiting bytes, the caller's and the zeros go out in
// one call.
std::size_t FileWriteStream::WriteThenZeros(const void* bytes, std::size_t count,
                                            std::size_t zeros) {
  if (!IsOpen()) {
    last_error_ = open_error_;
    return 0;
  }
  const std::uint64_t at = position_ - gathered_size_;
  const std::size_t gathered = gathered_size_;
  const std::size_t wrote = WriteAtThenZeros(
      at, {gathered_, gathered}, {static_cast<const std::uint8_t*>(bytes), count}, zeros);
  return Advance(at, gathered, wrote);
}

std::size_t FileWriteStream::WriteGathered(std::span<const std::uint8_t> more) {
  const std::uint64_t at = position_ - gathered_size_;
  const std::size_t gathered = gathered_size_;
  return Advance(at, gathered, WriteAt(at, {gathered_, gathered}, more));
}

// With at 800 and 200 gathered, 500 written gives position 1300 and returns 300; 150 written gives
// position 950, leaves 50 in gathered_size_ and returns 0.
std::size_t FileWriteStream::Advance(std::uint64_t at, std::size_t gathered, std::size_t wrote) {
  gathered_size_ = 0;
  position_ = at + wrote;
  // The file ends right after the last byte written.
  if (position_ < end_) {
    if (SetEnd(position_)) end_ = position_;
  } else {
    end_ = position_;
  }
  if (wrote < gathered) {
    // Bytes already counted as written did not arrive: keep the failure for Close.
    gathered_size_ = gathered - wrote;
    return 0;
  }
  return wrote - gathered;
}

// A stream that is not open gives true, so a failed open shows only in OpenError.
bool FileWriteStream::Close() {
  if (!IsOpen()) return true;
  bool complete = true;
  if (gathered_size_ > 0) {
    WriteGathered({});
    complete = gathered_size_ == 0;
    gathered_size_ = 0;
  }
  // CloseFile stands first so that the file is closed even when the flush failed.
  return CloseFile() && complete;
}

}  // namespace pixvue
