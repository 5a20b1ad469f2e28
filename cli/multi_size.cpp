// Whole files read after a look at their first bytes, and written complete or not at all.
#include "cli/multi_size.h"

#include <algorithm>

#include "cli/convert_cli.h"
#include "cli/inputs.h"
#include "cli/paths.h"
#include "platform/files.h"

namespace pixvue::cli {

// The three reasons passed through already read as a full message for people; the others only name
// a cause, so they get the prefix.
std::string ReadFailureText(FileError error) {
  if (error == FileError::NotFound || error == FileError::IsFolder ||
      error == FileError::NotRegular) {
    return FileErrorText(error);
  }
  return std::string("cannot read: ") + FileErrorText(error);
}

std::string ReadHead(std::string_view path, std::size_t most, FileHead& head) {
  if (const FileError error = head.File.Open(path); error != FileError::None) {
    return ReadFailureText(error);
  }
  head.FileBytes = head.File.Size();
  // The smaller of size and limit is taken in 64 bits before narrowing, so the result fits size_t
  // even for a file larger than memory can address.
  head.Bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(head.FileBytes, most)));
  std::size_t got = 0;
  if (const FileError error = head.File.Read(0, head.Bytes, got); error != FileError::None) {
    return ReadFailureText(error);
  }
  // Bytes is cut to what was really read, so no zero filling from the resize passes for file
  // content.
  head.Bytes.resize(got);
  return {};
}

std::string ReadRest(FileHead& head) {
  const std::size_t have = head.Bytes.size();
  if (have >= head.FileBytes) return {};
  // This limit is checked before the resize below, so an oversized file is refused without its
  // memory being asked for.
  if (head.FileBytes > kMaxReadBytes) return ReadFailureText(FileError::TooLarge);
  head.Bytes.resize(static_cast<std::size_t>(head.FileBytes));
  std::size_t got = 0;
  // Reading goes on where the head stopped: with 4,096 of 10,000 bytes held, it asks for 5,904
  // bytes at offset 4,096.
  const FileError error =
      head.File.Read(have, {head.Bytes.data() + have, head.Bytes.size() - have}, got);
  if (error != FileError::None) return ReadFailureText(error);
  head.Bytes.resize(have + got);
  return {};
}

FileError WriteAll(FileReplacement& file, std::span<const std::uint8_t> bytes) {
  WriteStream& stream = file.Stream();
  if (stream.Write(bytes.data(), bytes.size()) == bytes.size()) return FileError::None;
  // A short write with no error recorded becomes Other, so the caller cannot take it for success.
  const FileError error =
      stream.LastError() != FileError::None ? stream.LastError() : FileError::Other;
  file.Abandon();
  return error;
}

std::string WriteWholeFile(std::string_view path, std::span<const std::uint8_t> bytes,
                           bool new_only, FileError* error) {
  FileReplacement file;
  // Each step runs only if the one before succeeded, so result keeps the first failure and Commit
  // never sees a partly written file.
  FileError result = file.Begin(path);
  if (result == FileError::None) result = WriteAll(file, bytes);
  if (result == FileError::None) {
    result = file.Commit(new_only ? FileReplacement::CommitMode::NewStaysNew
                                  : FileReplacement::CommitMode::Replace);
  }
  if (error != nullptr) *error = result;
  if (result == FileError::None) return {};
  return "cannot write " + ShowPath(path) + ": " + FileErrorText(result);
}

}  // namespace pixvue::cli
