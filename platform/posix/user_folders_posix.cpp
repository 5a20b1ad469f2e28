/*
 * Finds the user's pictures folder. The home folder is settled first, from the environment, then
 * the password database, then the root, because it both helps locate the user-dirs file and
 * replaces $HOME inside it. A usable entry in that file is returned without checking that the
 * folder exists; the fallback under home must exist, or home itself is returned.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/files.h"
#include "platform/user_folders.h"

namespace pixvue {
namespace {

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  // getpwuid_r with a buffer of the size the system suggests.
  long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry also gives 0, with found left null, so both are tested.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
    // pw_dir points into buffer, so the path is copied into the returned string before buffer goes
    // away.
    return found->pw_dir;
  }
  return "/";
}

std::string WithoutTrailingSlash(std::string path) {
  // The size test keeps the root "/" from becoming empty.
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

}  // namespace

// Lines that don't parse are skipped, and a later valid line for the key replaces an earlier one.
std::optional<std::string> UserDirFromText(std::string_view text, std::string_view key,
                                           std::string_view home) {
  std::optional<std::string> found;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Advances before any continue below, so a skipped line can't stall the loop.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
      line.remove_prefix(1);
    if (line.substr(0, key.size()) != key) continue;
    line.remove_prefix(key.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
      line.remove_prefix(1);
    // Also rejects longer names that merely begin with key.
    if (line.empty() || line.front() != '=') continue;
    line.remove_prefix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
      line.remove_prefix(1);
    if (line.empty() || line.front() != '"') continue;
    line.remove_prefix(1);
    // The quoted value, its backslash escapes undone.
    std::string value;
    bool closed = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        value.push_back(line[++i]);
      } else if (line[i] == '"') {
        closed = true;
        break;
      } else {
        value.push_back(line[i]);
      }
    }
    if (!closed) continue;
    constexpr std::string_view kHome = "$HOME";
    // "$HOMEX/a" fails the second test and, not starting with a slash, is ignored.
    if (std::string_view(value).substr(0, kHome.size()) == kHome &&
        (value.size() == kHome.size() || value[kHome.size()] == '/')) {
      // With home "/", "$HOME/Pics" becomes "/Pics" rather than "//Pics", while a bare "$HOME"
      // stays "/".
      const std::string base = home == "/" && value.size() > kHome.size() ? "" : std::string(home);
      found = WithoutTrailingSlash(base + value.substr(kHome.size()));
    } else if (!value.empty() && value.front() == '/') {
      found = WithoutTrailingSlash(value);
    }
  }
  return found;
}

std::string UserPicturesFolder() {
  const std::string home = HomeFolder();
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored.
  const std::string config_home =
      config != nullptr && config[0] == '/' ? std::string(config) : home + "/.config";
  FileBytes bytes;
  if (ReadWholeFile(config_home + "/user-dirs.dirs", bytes) == FileError::None) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.Data.get()), bytes.Size);
    if (std::optional<std::string> pictures = UserDirFromText(text, "XDG_PICTURES_DIR", home)) {
      return *pictures;
    }
  }
  const std::string pictures = (home == "/" ? std::string() : WithoutTrailingSlash(home)) + "/Pictures";
  if (TestPath(pictures) == PathKind::Folder) return pictures;
  return home;
}

}  // namespace pixvue
