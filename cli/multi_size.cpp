// Whole files read after a look at their first bytes, and written complete or not at all.
#include "cli/multi_size.h"

#include <algorithm>
#include <cstring>

#include "cli/convert_cli.h"
#include "cli/inputs.h"
#include "cli/paths.h"
#include "platform/files.h"

namespace pixvue::cli {
namespace {

std::string ReadFailureText(FileError error) {
  if (error == FileError::NotFound || error == FileError::IsFolder ||
      error == FileError::NotRegular) {
    return FileErrorText(error);
  }
  return std::string("cannot read: ") + FileErrorText(error);
}

}  // namespace

std::string ReadAfterALook(std::string_view path, FileBytes& bytes,
                           std::string (*look)(std::span<const std::uint8_t> head, bool whole)) {
  {
    InputFile file;
    if (const FileError error = file.Open(path); error != FileError::None) {
      return ReadFailureText(error);
    }
    std::uint8_t head[4096];
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), sizeof head));
    std::size_t got = 0;
    if (const FileError error = file.Read(0, {head, want}, got); error != FileError::None) {
      return ReadFailureText(error);
    }
    std::string reason = look({head, got}, got >= file.Size());
    if (!reason.empty()) return reason;
  }
  if (const FileError error = ReadWholeFile(path, bytes); error != FileError::None) {
    return ReadFailureText(error);
  }
  return {};
}

std::string WriteWholeFile(std::string_view path, std::span<const std::uint8_t> bytes,
                           bool new_only, FileError* error) {
  FileReplacement file;
  FileError result = file.Begin(path);
  if (result == FileError::None) {
    WriteStream& stream = file.Stream();
    if (stream.Write(bytes.data(), bytes.size()) != bytes.size()) {
      result = stream.LastError() != FileError::None ? stream.LastError() : FileError::Other;
      file.Abandon();
    } else {
      result = file.Commit(new_only ? FileReplacement::CommitMode::NewStaysNew
                                    : FileReplacement::CommitMode::Replace);
    }
  }
  if (error != nullptr) *error = result;
  if (result == FileError::None) return {};
  return "cannot write " + ShowPath(path) + ": " + FileErrorText(result);
}

}  // namespace pixvue::cli
