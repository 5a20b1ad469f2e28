#include "cli/inputs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <set>
#include <utility>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "cli/paths.h"

namespace pixvue::cli {
namespace fs = std::filesystem;
namespace {

// The folders one walk has been into, by device and inode where the system has them, so
// that a folder met again below itself (a bind mount) ends the walk there.
class FolderIdentities {
 public:
  bool FirstVisit(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return true;
#else
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return true;  // the listing says what is wrong
    return seen_
        .emplace(static_cast<unsigned long long>(info.st_dev),
                 static_cast<unsigned long long>(info.st_ino))
        .second;
#endif
  }

 private:
  std::set<std::pair<unsigned long long, unsigned long long>> seen_;
};

// The entry's file name as bytes. On Windows names are UTF-16, made UTF-8 here; a name
// that is not valid UTF-16 may fail to convert: false then.
bool NameOf(const fs::directory_entry& entry, std::string& name) {
#ifdef _WIN32
  try {
    name = FromFsPath(entry.path().filename());
  } catch (const std::exception&) {
    return false;
  }
  return true;
#else
  name = entry.path().filename().string();
  return true;
#endif
}

class Gatherer {
 public:
  Gatherer(const Options& options, std::vector<Job>& jobs, const GatherReport& report)
      : options_(options), jobs_(jobs), report_(report) {}

  // One argument or list entry.
  void Add(const std::string& path) {
    if (path.find('\0') != std::string::npos) {
      // No file name holds one; most likely a NUL-separated list read without -0.
      Problem(path, options_.NullSeparated
                        ? "the path holds a NUL byte"
                        : "the path holds a NUL byte (a list separated by NULs needs -0)");
      return;
    }
    if (options_.Recursive) {
      std::error_code error;
      // The argument itself may be a link to a folder; links found below it are not followed.
      if (fs::is_directory(FsPath(path), error)) {
        Walk(path);
        return;
      }
    }
    AddFile(path, IconPathFor(options_.OutputFolder, path, PathStyle::Native, extension_), false);
  }

  void Problem(std::string_view path, std::string_view reason) {
    all_read_ = false;
    if (report_.Problem) report_.Problem(path, reason);
  }

  bool AllRead() const { return all_read_; }

 private:
  void AddFile(std::string source, std::string icon, bool make_folder, bool listed = false) {
    jobs_.push_back({std::move(source), std::move(icon), make_folder, listed});
    if (report_.Found) report_.Found(jobs_.size());
  }

  // The PNG files below root, with their icons beside them or mirrored under -o.
  void Walk(const std::string& root) {
    struct Pending {
      std::string Path;      // the folder, as it will be printed
      std::string Mirrored;  // its place under -o (empty without -o)
    };
    const bool mirror = !options_.OutputFolder.empty();
    std::vector<Pending> stack{{root, mirror ? options_.OutputFolder : std::string()}};
    FolderIdentities walked;
    while (!stack.empty()) {
      Pending folder = std::move(stack.back());
      stack.pop_back();
      if (!walked.FirstVisit(folder.Path)) {
        // Only a mount of a folder inside itself brings it here again; links are not followed.
        Problem(folder.Path, "skipped: the same folder again below itself");
        continue;
      }
      struct Entry {
        std::string Name;
        bool Folder = false;
        bool Link = false;
        bool operator<(const Entry& other) const { return Name < other.Name; }
      };
      std::vector<Entry> entries;
      std::error_code error;
      fs::directory_iterator it(FsPath(folder.Path), error);
      for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
        const fs::directory_entry& entry = *it;
        // The entry's own kind, as the listing tells it where the file system does (no
        // look at each file), a link not followed.
        std::error_code kind_error;
        const bool link = entry.is_symlink(kind_error);
        const bool is_folder = !link && !kind_error && entry.is_directory(kind_error);
        if (kind_error) continue;  // gone since it was listed
        std::string name;
        if (!NameOf(entry, name)) {
          Problem(JoinPath(folder.Path, "?"), "skipped: a name that is not valid UTF-16");
          continue;
        }
        if (is_folder) {
          entries.push_back({std::move(name), true, false});
        } else if (HasPngExtension(name)) {
          // A link is followed to a file, never to a folder.
          if (link && fs::is_directory(entry.status(kind_error))) continue;
          entries.push_back({std::move(name), false, link});
        }
      }
      if (error) {
        Problem(folder.Path, "cannot read the folder: " + ReasonText(error));
        if (entries.empty()) continue;  // what was listed before the failure still counts
      }
      std::sort(entries.begin(), entries.end());
      std::vector<Pending> below;
      for (Entry& entry : entries) {
        std::string path = JoinPath(folder.Path, entry.Name);
        if (entry.Folder) {
          below.push_back({std::move(path), mirror ? JoinPath(folder.Mirrored, entry.Name) : ""});
        } else if (mirror) {
          AddFile(std::move(path),
                  JoinPath(folder.Mirrored,
                           LastExtensionIconName(entry.Name, PathStyle::Native, extension_)),
                  true, !entry.Link);
        } else {
          AddFile(path, IconPathFor("", path, PathStyle::Native, extension_), false, !entry.Link);
        }
      }
      // Depth first, in name order.
      for (auto i = below.rbegin(); i != below.rend(); ++i)
        stack.push_back(std::move(*i));
    }
  }

  const Options& options_;
  std::vector<Job>& jobs_;
  const GatherReport& report_;
  const std::string_view extension_ = options_.WritesCursors() ? ".cur" : ".ico";
  bool all_read_ = true;
};

}  // namespace

bool HasPngExtension(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view end = name.substr(name.size() - 4);
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return end[0] == '.' && lower(end[1]) == 'p' && lower(end[2]) == 'n' && lower(end[3]) == 'g';
}

std::string ReasonText(std::error_code error) {
  if (error == std::errc::permission_denied) return "permission denied";
  if (error == std::errc::no_such_file_or_directory) return "no such file or folder";
  if (error == std::errc::not_a_directory) return "not a folder";
  if (error == std::errc::is_a_directory) return "is a folder";
  if (error == std::errc::filename_too_long) return "file name too long";
  if (error == std::errc::too_many_files_open) return "too many open files";
  if (error == std::errc::read_only_file_system) return "read-only file system";
  std::string text = error.message();
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return text;
}

bool GatherInputs(const Options& options, std::istream* standard_input, std::vector<Job>& jobs,
                  const GatherReport& report) {
  Gatherer gatherer(options, jobs, report);
  for (const std::string& input : options.Inputs)
    gatherer.Add(input);

  const char separator = options.NullSeparated ? '\0' : '\n';
  // Longer than any path a system takes (Windows: 32,767 UTF-16 units, up to three bytes
  // each in UTF-8).
  constexpr std::size_t kLongestEntry = 128 * 1024;
  std::unique_ptr<char[]> buffer;
  if (!options.FilesFrom.empty()) buffer.reset(new char[kLongestEntry + 1]);
  for (const std::string& list : options.FilesFrom) {
    std::ifstream file;
    std::istream* in = standard_input;
    const bool from_standard_input = list == "-";
    if (!from_standard_input) {
      std::error_code error;
      if (fs::is_directory(FsPath(list), error)) {
        gatherer.Problem(list, "cannot read the list: is a folder");
        continue;
      }
      errno = 0;
      file.open(FsPath(list), std::ios::binary);
      if (!file) {
        const int code = errno != 0 ? errno : EIO;
        gatherer.Problem(list, "cannot read the list: " +
                                   ReasonText(std::error_code(code, std::generic_category())));
        continue;
      }
      in = &file;
    } else if (in == nullptr) {
      gatherer.Problem("-", "cannot read the list: standard input is not available");
      continue;
    }
    // One path at a time, so that a list of any length goes through in little memory; an
    // entry longer than any path is skipped without being held whole.
    const std::string shown = from_standard_input ? "-" : list;
    // Windows editors may begin a text file with a byte order mark: UTF-8's is dropped;
    // UTF-16 text is no list of these paths at all.
    const auto next = [in] { return in->peek(); };
    if (next() == 0xEF) {
      in->get();
      if (next() == 0xBB) {
        in->get();
        if (next() == 0xBF) {
          in->get();
        } else {
          in->unget();
          in->unget();
        }
      } else {
        in->unget();
      }
    } else if (next() == 0xFF || next() == 0xFE) {
      const int first = in->get();
      if ((first == 0xFF && next() == 0xFE) || (first == 0xFE && next() == 0xFF)) {
        gatherer.Problem(shown, "cannot read the list: it is UTF-16 text (save it as UTF-8)");
        if (from_standard_input) in->clear();
        continue;
      }
      in->unget();
    }
    std::string path;
    bool first = true;
    while (in->getline(buffer.get(), kLongestEntry + 1, separator), in->gcount() > 0) {
      const auto got = static_cast<std::size_t>(in->gcount());
      // A PNG file is no list: said so, rather than a line for each piece of its bytes.
      if (first && got >= 4 && std::memcmp(buffer.get(), "\x89PNG", 4) == 0) {
        gatherer.Problem(shown, from_standard_input
                                    ? "standard input holds a PNG file, not a list of paths "
                                      "(to convert a PNG from standard input, give '-' as a "
                                      "file, with -o FILE.ico or -o -)"
                                    : "cannot read the list: it is a PNG file, not a list of "
                                      "paths");
        in->ignore(std::numeric_limits<std::streamsize>::max());
        break;
      }
      first = false;
      if (in->fail() && !in->eof() && !in->bad()) {
        // kLongestEntry bytes and no separator yet.
        gatherer.Problem(shown, "cannot read the list: an entry of more than " +
                                    std::to_string(kLongestEntry) +
                                    " bytes, longer than any path (skipped)");
        in->clear();
        in->ignore(std::numeric_limits<std::streamsize>::max(), separator);
        continue;
      }
      // The count includes the separator when one ended the entry.
      path.assign(buffer.get(), in->eof() ? got : got - 1);
      // Lists saved with CRLF line ends are common on every system; a CR ending a line
      // belongs to the line end (a name that truly ends in one needs -0).
      if (separator == '\n' && !path.empty() && path.back() == '\r') path.pop_back();
      if (!path.empty()) gatherer.Add(path);
      if (in->eof() || in->bad()) break;
    }
    if (in->bad()) gatherer.Problem(shown, "cannot read the list: input/output error");
    if (from_standard_input) in->clear();
  }
  return gatherer.AllRead();
}

}  // namespace pixvue::cli
