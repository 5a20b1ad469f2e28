// File services: the file test, whole-file reads, write streams and replacing a file.
// The Win32 and POSIX implementations give the same results and write the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace pixvue {

// Why a file service failed, one value per reason a person can act on.
enum class FileError : std::uint8_t {
  None = 0,
  NotFound,      // no such file or folder
  IsFolder,      // a folder where a file was expected
  AccessDenied,  // permission denied
  NoSpace,       // no space left on the device
  TooLarge,      // the file is larger than the program can hold in memory
  OutOfMemory,
  Exists,      // the file exists already (a create-new open)
  NotRegular,  // a device, pipe or socket where a file was expected
  Other,       // any other input/output error
};
// Text for people: "no such file", "is a folder", "permission denied", ...
const char* FileErrorText(FileError error);

enum class PathKind : std::uint8_t { Missing, File, Folder };
// What a path names. Anything that cannot be looked at counts as missing.
PathKind TestPath(std::string_view path);
inline bool IsExistingFile(std::string_view path) {
  return TestPath(path) == PathKind::File;
}

// A whole file in memory.
struct FileBytes {
  std::unique_ptr<std::uint8_t[]> Data;
  std::size_t Size = 0;
  std::span<const std::uint8_t> Bytes() const { return {Data.get(), Size}; }
};
// The largest file ReadWholeFile takes: 4 GiB less a byte.
inline constexpr std::uint64_t kMaxReadBytes = 0xFFFFFFFFu;
// Reads the whole file at path. On failure bytes is empty and the error says why.
FileError ReadWholeFile(std::string_view path, FileBytes& bytes);

// A byte sink with a position.
class WriteStream {
 public:
  virtual ~WriteStream() = default;
  virtual std::uint64_t Position() const = 0;
  virtual bool Seek(std::uint64_t position) = 0;
  // Writes count bytes at the position and moves past them; the number written, fewer
  // (0) on failure.
  virtual std::size_t Write(const void* bytes, std::size_t count) = 0;
  // The reason of the latest failure, or None.
  virtual FileError LastError() const = 0;
};

// How FileWriteStream opens its file.
enum class OpenMode : std::uint8_t {
  OpenAlways,  // an existing file is opened without being emptied; a missing one is created
  CreateNew,   // fails with Exists when the file is there
};

// A file opened for writing. Every write puts its bytes at the position and the file
// then ends right after the last byte written. Small writes are gathered and go to the
// file together with the next large one, or at a Seek or Close (whose result then tells
// whether they arrived). A stream whose file did not open writes nothing.
class FileWriteStream final : public WriteStream {
 public:
  FileWriteStream(std::string_view path, OpenMode mode);
  ~FileWriteStream() override;
  FileWriteStream(const FileWriteStream&) = delete;
  FileWriteStream& operator=(const FileWriteStream&) = delete;

  bool IsOpen() const;
  FileError OpenError() const { return open_error_; }
  std::uint64_t Position() const override { return position_; }
  bool Seek(std::uint64_t position) override;
  std::size_t Write(const void* bytes, std::size_t count) override;
  FileError LastError() const override { return last_error_; }
  // Writes what is gathered and closes the file; false when not every byte reached it.
  bool Close();
  // Gives the file the permission bits of the file at model, when that exists (no-op where
  // the platform has no such bits).
  void CopyPermissionsFrom(std::string_view model);

 private:
  // The platform's part. WriteAt writes first and then second at offset and gives the
  // number of bytes written (fewer on failure, with last_error_ set); SetEnd makes the file
  // end at length; CloseFile closes it.
  std::size_t WriteAt(std::uint64_t offset, std::span<const std::uint8_t> first,
                      std::span<const std::uint8_t> second);
  bool SetEnd(std::uint64_t length);
  bool CloseFile();
  // Writes the gathered bytes, then more; the number of more's bytes written.
  std::size_t WriteGathered(std::span<const std::uint8_t> more);

  static constexpr std::size_t kGatherBytes = 256;
  struct Native;
  std::unique_ptr<Native> native_;
  std::uint64_t position_ = 0;  // where the next byte goes, gathered bytes included
  std::uint64_t end_ = 0;       // the file's length as this stream has left it
  std::uint8_t gathered_[kGatherBytes] = {};
  std::size_t gathered_size_ = 0;  // bytes waiting, just before position_
  FileError open_error_ = FileError::None;
  FileError last_error_ = FileError::None;
};

// Puts the file at from in the place of to, replacing a file there, in one step.
FileError MoveFileOver(std::string_view from, std::string_view to);
// Deletes a file; false when it could not.
bool RemoveFile(std::string_view path);
// A path for a temporary file in the same folder as target, unique within this process
// and unlikely to meet another's.
std::string TemporaryPathBeside(std::string_view target);

}  // namespace pixvue
