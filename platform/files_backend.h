// What the POSIX and Win32 file backends share. Not for use outside platform/.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pixvue::files_backend {

// Paths reach the system as C strings; a path with a NUL byte inside names nothing.
bool ToCString(std::string_view path, std::string& out);

// A fresh name ".pixvue-XXXXXX.tmp": short and of one length, so that it fits wherever the
// file's own name fits, and saying what it is should a kill leave it behind. The names come
// from the generator whose state this moves on; a backend seeds it once from the time and
// the process, so that two runs in one folder are unlikely to meet (creating the file
// exclusively makes a meeting harmless).
std::string TemporaryName(std::uint64_t& state);

}  // namespace pixvue::files_backend
