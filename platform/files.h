// File services: the file test, reads whole or in pieces, write streams and replacing a file.
// The Win32 and POSIX implementations give the same results and write the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace pixvue {

namespace files_backend {
class HeldContents;
}

// Why a file service failed, one value per reason a person can act on.
enum class FileError : std::uint8_t {
  None = 0,
  NotFound,      // no such file or folder
  IsFolder,      // a folder where a file was expected
  AccessDenied,  // permission denied
  NoSpace,       // no space left on the device
  TooLarge,      // the file is larger than the program can hold in memory
  OutOfMemory,
  Exists,              // the file exists already (a create-new open)
  NotRegular,          // a device, pipe or socket where a file was expected
  NameTooLong,         // a file name or path longer than the system takes
  ReadOnlyFileSystem,  // the file lives on a file system mounted read-only
  LinkLoop,            // symbolic links that lead round in a circle (or too many of them)
  NeedsInPlace,        // the file can only be written in place, which was not allowed
  Other,               // any other input/output error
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

// A file opened for reading, read in pieces where the caller wants them.
class InputFile {
 public:
  InputFile();
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens a regular file: NotFound, IsFolder, NotRegular (a device or a pipe, which is
  // never waited for), AccessDenied, ... on failure.
  FileError Open(std::string_view path);
  // The file's size when it was opened.
  std::uint64_t Size() const { return size_; }
  // Reads into.size() bytes from offset, fewer where the file ends first; got is the
  // number read.
  FileError Read(std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& got);

 private:
  struct Native;
  std::unique_ptr<Native> native_;
  std::uint64_t size_ = 0;
};

// A byte sink with a position.
class WriteStream {
 public:
  virtual ~WriteStream() = default;
  virtual std::uint64_t Position() const = 0;
  virtual bool Seek(std::uint64_t position) = 0;
  // Writes count bytes at the position and moves past them; the number written, fewer
  // (0) on failure.
  virtual std::size_t Write(const void* bytes, std::size_t count) = 0;
  // Writes count zero bytes, as Write does; streams that can do it without a buffer of
  // that size do so.
  virtual std::size_t WriteZeros(std::size_t count);
  // Writes count bytes and then zeros zero bytes, as Write and WriteZeros one after the
  // other (a file stream does it in one request to the system); the number written.
  virtual std::size_t WriteThenZeros(const void* bytes, std::size_t count, std::size_t zeros);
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
  std::size_t WriteZeros(std::size_t count) override;
  std::size_t WriteThenZeros(const void* bytes, std::size_t count, std::size_t zeros) override;
  FileError LastError() const override { return last_error_; }
  // Writes what is gathered and closes the file; false when not every byte reached it.
  bool Close();

 private:
  friend class FileReplacement;
  struct Native;
  // A stream on a file the platform code has opened already; end is its length.
  FileWriteStream(std::unique_ptr<Native> native, std::uint64_t end);

  // The platform's part. WriteAt writes first and then second at offset and gives the
  // number of bytes written (fewer on failure, with last_error_ set); SetEnd makes the file
  // end at length; CloseFile closes it.
  std::size_t WriteAt(std::uint64_t offset, std::span<const std::uint8_t> first,
                      std::span<const std::uint8_t> second);
  bool SetEnd(std::uint64_t length);
  // Writes count zero bytes at offset; the number written.
  std::size_t WriteZerosAt(std::uint64_t offset, std::size_t count);
  // Writes first, second and then zeros zero bytes at offset; the number written.
  std::size_t WriteAtThenZeros(std::uint64_t offset, std::span<const std::uint8_t> first,
                               std::span<const std::uint8_t> second, std::size_t zeros);
  // Moves the stream past wrote bytes of a write that began with the gathered ones; the
  // number of the caller's bytes that were written.
  std::size_t Advance(std::uint64_t at, std::size_t gathered, std::size_t wrote);
  bool CloseFile();
  // Writes the gathered bytes, then more; the number of more's bytes written.
  std::size_t WriteGathered(std::span<const std::uint8_t> more);

  static constexpr std::size_t kGatherBytes = 256;
  std::unique_ptr<Native> native_;
  std::uint64_t position_ = 0;  // where the next byte goes, gathered bytes included
  std::uint64_t end_ = 0;       // the file's length as this stream has left it
  std::uint8_t gathered_[kGatherBytes] = {};
  std::size_t gathered_size_ = 0;  // bytes waiting, just before position_
  FileError open_error_ = FileError::None;
  FileError last_error_ = FileError::None;
};

// Writes a file that is seen under its name only complete. The new contents go to a
// temporary file in the target's folder (on Linux an unnamed one where the file system
// has them, else a name of the form ".pixvue-XXXXXX.tmp") that takes the target's place
// when Commit is called; until then an existing file keeps its bytes and a missing one
// stays missing. A run removes its temporary files when SIGINT, SIGTERM or SIGHUP ends it
// (on Windows: Ctrl+C, Ctrl+Break, closing the console); only a kill that cannot be
// caught (or a power cut) leaves one behind, and the first Begin of a later run in that
// folder removes it (RemoveStaleTemporaryFiles).
//
// Replacing keeps what the user set up: a symbolic link is followed and the file it
// points to is replaced (the link stays); a file the user may not write is refused with
// AccessDenied (or ReadOnlyFileSystem) and left alone; owner, group, permission bits and
// extended attributes (access control lists among them) are carried over, and where that
// is not allowed, or the file has several hard links, the file is written in place, so that
// it keeps them and every name sees the new contents.
// Where no temporary file can be made (a name that gets too long, a folder that refuses
// new files) the file is written in place too. An existing file written in place gets its
// new contents at Commit, from memory: room for the new length is taken first and the part
// past the old end written next, so that a full disk (or a file size limit) fails before
// any old byte changes and leaves the old contents whole; only a failure of the device
// after that (or a kill in the middle) leaves them partly overwritten. A new file written
// in place is removed on failure.
//
// Begin and Commit may be called on different threads; the files of several replacements
// in flight at once, on any threads, are all removed when a signal ends the run.
class FileReplacement {
 public:
  // Where Begin may put the contents.
  enum class Placement : std::uint8_t {
    Any,            // a temporary file, or the file itself where there is no other way
    TemporaryOnly,  // a temporary file only: otherwise Begin fails with NeedsInPlace and
                    // has touched nothing
    // A new file only, in a temporary file as TemporaryOnly: the name is not looked at
    // (no look-up that would wait for other threads making files in the folder), and
    // Commit, in either mode, puts the contents there only where nothing has that name
    // (no file, folder or link; otherwise it fails with Exists and leaves it alone). On
    // Windows the name is looked at, and Begin fails with Exists where it is taken.
    NewOnly,
  };
  // What Commit does when the file was missing at Begin and has appeared since.
  enum class CommitMode : std::uint8_t {
    Replace,      // the new contents take its place all the same
    NewStaysNew,  // it is left alone and Commit fails with Exists (the contents are dropped)
  };

  FileReplacement();
  ~FileReplacement();  // abandons contents not committed
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Opens where the new contents go. IsFolder, NotRegular, AccessDenied, NotFound (no such
  // folder), ... when the file cannot be written.
  FileError Begin(std::string_view path, Placement placement = Placement::Any);
  // Where the contents are written; only after Begin succeeded.
  WriteStream& Stream();
  // True when the contents go straight into the file.
  bool InPlace() const { return in_place_; }
  // Puts the complete contents in place. On failure nothing of them is left (see above for
  // a file written in place).
  FileError Commit(CommitMode mode = CommitMode::Replace);
  // Drops the contents: nothing of them is left (see above for a file written in place).
  void Abandon();

  // Which temporary files to use: unnamed ones where the system has them (the default),
  // or named ones always (for tests of the named files and their removal).
  static void UseUnnamedTemporaryFiles(bool use);

 private:
  struct Native;
  std::unique_ptr<Native> native_;
  std::unique_ptr<FileWriteStream> stream_;
  // The contents of an existing file written in place, until Commit (Stream() then).
  std::unique_ptr<files_backend::HeldContents> held_;
  bool in_place_ = false;
  bool open_ = false;
};

// Removes the temporary files of ours that a run ended by a kill (or a power cut) left in
// folder ("" for the current one; a trailing separator or none): files named as Begin
// names them (".pixvue-" six letters or digits ".tmp"), last written more than a minute
// ago, that no run has open (on POSIX: whose writer's lock can be taken, held by every
// run for as long as its temporary file lives; on Windows: that opens with no sharing).
// Anything else stays: other names, folders and links of that name, files in use or
// written within the minute. The number of files removed. FileReplacement::Begin does it
// once per folder in a run.
std::size_t RemoveStaleTemporaryFiles(std::string_view folder);

// Deletes a file; false when it could not.
bool RemoveFile(std::string_view path);

// Memory the program is about to fill from start to end, such as a picture being decoded:
// where the system has large pages, they are asked for, so that filling it takes far fewer
// page faults. A hint only: nothing changes where it is not taken.
void AdviseFilling(std::span<std::uint8_t> memory);

}  // namespace pixvue
