// What the POSIX and Win32 file backends share. Not for use outside platform/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace pixvue::files_backend {

// Paths reach the system as C strings; a path with a NUL byte inside names nothing.
bool ToCString(std::string_view path, std::string& out);

// A fresh name ".pixvue-XXXXXX.tmp": short and of one length, so that it fits wherever the
// file's own name fits, and saying what it is should a kill leave it behind. The names come
// from the generator whose state this moves on; a backend seeds it once from the time and
// the process, so that two runs in one folder are unlikely to meet (creating the file
// exclusively makes a meeting harmless).
std::string TemporaryName(std::uint64_t& state);
// Whether name is one that TemporaryName makes: ".pixvue-", six of a-z and 0-9, ".tmp",
// exactly (no other case, nothing before or after).
bool IsTemporaryName(std::string_view name);

// A temporary file of ours last written longer ago than this, that nobody has open, was
// left by a run that a kill (or a power cut) ended.
inline constexpr std::int64_t kStaleSeconds = 60;

// True the first time a folder is named in this run (and then the caller sweeps it), false
// after; folder is as FileReplacement::Begin puts temporary files there ("" for the current
// folder). Safe on any thread.
bool FirstTimeIn(const std::string& folder);

// The new contents of an existing file written in place, held in memory until Commit puts
// them in the file in one go: room first, so that a full disk fails before any old byte
// changes (see ReplaceContentsInPlace in each backend). Writes behave as a file's do: bytes
// go at the position, and the contents then end right after the last byte written.
class HeldContents final : public WriteStream {
 public:
  std::uint64_t Position() const override { return position_; }
  bool Seek(std::uint64_t position) override {
    position_ = position;
    return true;
  }
  std::size_t Write(const void* bytes, std::size_t count) override;
  std::size_t WriteZeros(std::size_t count) override;
  // Room for both at once: an icon's rows and its mask in one piece of memory.
  std::size_t WriteThenZeros(const void* bytes, std::size_t count, std::size_t zeros) override;
  FileError LastError() const override { return error_; }
  std::span<const std::uint8_t> Bytes() const { return {data_.get(), size_}; }

 private:
  // Makes room for count bytes at the position and fills a gap before it with zeros;
  // false (error_ set) without memory for them.
  bool Reach(std::size_t count);

  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::uint64_t position_ = 0;
  FileError error_ = FileError::None;
};

}  // namespace pixvue::files_backend
