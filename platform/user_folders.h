// The user's folders on a Linux desktop, as the freedesktop.org user-dirs file names them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pixvue {

// The value of KEY (for instance "XDG_PICTURES_DIR") in the text of a user-dirs.dirs
// file: a line KEY="VALUE", where VALUE is "$HOME" or "$HOME/..." (home put in) or an
// absolute path, with backslash escapes. The last such line counts; nothing when the key
// is missing or its value is neither form. A trailing "/" is dropped (but "/" stays).
std::optional<std::string> UserDirFromText(std::string_view text, std::string_view key,
                                           std::string_view home);

// The folder the output-folder box starts with on Linux: XDG_PICTURES_DIR from
// $XDG_CONFIG_HOME/user-dirs.dirs (~/.config when XDG_CONFIG_HOME is unset or not
// absolute), else $HOME/Pictures when that is a folder, else $HOME (the password
// database's home when HOME is unset or empty; "/" as the last resort).
std::string UserPicturesFolder();

}  // namespace pixvue
