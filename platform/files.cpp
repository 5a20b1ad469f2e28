/*
 * Holds the parts of the file services that leave system calls to other functions: name helpers,
 * error texts, a whole-file read built on InputFile, and the buffering of write streams. Small
 * writes to a FileWriteStream wait in gathered_ while position_ already counts them, so the
 * waiting bytes belong at position_ - gathered_size_. A write too big for the buffer goes out
 * after them, and position_ and end_ are then set from the number of bytes that arrived. Close
 * comes last, because a gathered write can still fail there.
 */
#include "platform/files.h"

#include "platform/files_backend.h"

#include <cstring>
#include <new>

namespace pixvue {

namespace files_backend {

// A path with a NUL inside is refused, since a C call would stop there and name a different file.
// out is then unchanged.
bool ToCString(std::string_view path, std::string& out) {
  if (path.find('\0') != std::string_view::npos) return false;
  out.assign(path);
  return true;
}

// Advances state, then spells the multiplied value in base 36 over the six X places, which begin
// at index 8, after ".pixvue-". Nothing here checks whether the name is taken.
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

}  // namespace files_backend

FileError ReadWholeFile(std::string_view path, FileBytes& bytes) {
  bytes = FileBytes{};
  InputFile file;
  const FileError opened = file.Open(path);
  if (opened != FileError::None) return opened;
  if (file.Size() > kMaxReadBytes) return FileError::TooLarge;
  const auto size = static_cast<std::size_t>(file.Size());
  if (size == 0) return FileError::None;
  std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[size]);
  if (!data) return FileError::OutOfMemory;
  std::size_t got = 0;
  const FileError read = file.Read(0, {data.get(), size}, got);
  if (read != FileError::None) return read;
  // Handed over only after a good read, so a failure leaves bytes empty. The buffer starts
  // uninitialised and got may be below size, so Size must be got.
  bytes.Data = std::move(data);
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
  return "input/output error";
}

// 10000 zeros go out as 4096, 4096 and 1808; a short write ends the loop.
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
  if (wrote < count) return wrote;
  return wrote + WriteZeros(zeros);
}

bool FileWriteStream::Seek(std::uint64_t position) {
  if (!IsOpen()) return false;
  // Gathered bytes belong before the old position, so they go out before it changes.
  // WriteGathered({}) returns 0 either way; only gathered_size_ shows whether they arrived.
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
  // With 200 bytes waiting, 56 more fit and 57 do not. Success here means only gathered: a failure
  // to reach the file shows in a later call.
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
  if (gathered_size_ > 0) {
    WriteGathered({});
    if (gathered_size_ > 0) return 0;
  }
  const std::size_t wrote = WriteZerosAt(position_, count);
  position_ += wrote;
  // With end_ at 1000, a write ending at 300 cuts the file to 300. If SetEnd fails, end_ keeps the
  // old length, so a later write ending below it tries again.
  if (position_ < end_) {
    if (SetEnd(position_)) end_ = position_;
  } else {
    end_ = position_;
  }
  return wrote;
}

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

// With at 800, 200 gathered and 300 of the caller's bytes, wrote 500 gives position_ 1300 and
// returns 300; wrote 250 returns 50; wrote 150 returns 0 and leaves gathered_size_ at 50.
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

bool FileWriteStream::Close() {
  if (!IsOpen()) return true;
  bool complete = true;
  if (gathered_size_ > 0) {
    WriteGathered({});
    complete = gathered_size_ == 0;
    gathered_size_ = 0;
  }
  // CloseFile stands first so that the file is closed even when gathered bytes were lost.
  return CloseFile() && complete;
}

}  // namespace pixvue
