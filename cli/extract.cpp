#include "cli/extract.h"

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "cli/inputs.h"
#include "cli/multi_size.h"
#include "cli/paths.h"
#include "icon/icon_reader.h"
#include "icon/png_encoder.h"
#include "platform/files.h"

namespace pixvue::cli {
namespace {

// An icon file's first bytes: a PNG's signature, the reserved field, the type and the count.
std::string LookAtIcon(std::span<const std::uint8_t> head, bool whole) {
  if (whole || head.size() < 6) return {};
  IconDirectory none;
  const IconReadResult read = ReadIconFile(head.first(6), none);
  if (read.Error == IconReadError::PngFile || read.Error == IconReadError::BadReserved ||
      read.Error == IconReadError::BadType || read.Error == IconReadError::NoEntries) {
    return read.Text;
  }
  return {};
}

std::string Line(std::string_view path, std::string_view reason) {
  std::string line = kProgramName;
  line += ": ";
  line += ShowPath(path);
  line += ": ";
  line += reason;
  line += '\n';
  return line;
}

// Reads a whole icon or cursor file and its directory; the reason for people on failure.
std::string ReadIcon(std::string_view path, FileBytes& bytes, IconDirectory& directory) {
  if (std::string reason = ReadAfterALook(path, bytes, LookAtIcon); !reason.empty()) return reason;
  const IconReadResult read = ReadIconFile(bytes.Bytes(), directory);
  return read.ok() ? std::string() : read.Text;
}

// Standard output's state at the end: false, with the reason on err, when it failed.
bool OutputArrived(std::ostream& out, std::ostream& err) {
  errno = 0;
  out.flush();
  if (out) return true;
  err << std::string(kProgramName) + ": write error on standard output: " +
             (errno != 0 ? ReasonText(std::error_code(errno, std::generic_category()))
                         : "input/output error") +
             '\n';
  return false;
}

// Which paths name the same file: by name (absolute, "." and ".." resolved; on Windows
// without letter case) and, on POSIX systems, by the file itself (device and inode).
struct FileKey {
  static std::string Of(std::string_view path) {
    std::error_code error;
    std::filesystem::path p = std::filesystem::absolute(FsPath(path), error);
    if (error) p = FsPath(path);
    std::string key = FromFsPath(p.lexically_normal());
#ifdef _WIN32
    for (char& c : key) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c == '/') c = '\\';
    }
#endif
    return key;
  }
  using Identity = std::pair<unsigned long long, unsigned long long>;
  static std::optional<Identity> IdentityOf(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return std::nullopt;
#else
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return Identity{static_cast<unsigned long long>(info.st_dev),
                    static_cast<unsigned long long>(info.st_ino)};
#endif
  }
};

class Extraction {
 public:
  Extraction(const Options& options, std::ostream& out, std::ostream& err)
      : options_(options), out_(out), err_(err) {}

  int Go(std::span<const std::string> files) {
    if (!options_.OutputFolder.empty()) {
      const PathKind kind = TestPath(options_.OutputFolder);
      if (kind == PathKind::File) {
        Fail(options_.OutputFolder, "not a folder");
        return 1;
      }
      if (kind == PathKind::Missing) {
        std::error_code error;
        std::filesystem::create_directories(FsPath(options_.OutputFolder), error);
        if (error) {
          Fail(options_.OutputFolder, "cannot make the folder: " + ReasonText(error));
          return 1;
        }
      }
    }
    // The icons the run reads are never replaced by a picture it writes.
    for (const std::string& file : files) {
      inputs_.insert(FileKey::Of(file));
      if (const auto identity = FileKey::IdentityOf(file)) input_files_.insert(*identity);
    }
    std::set<FileKey::Identity> done_files;
    std::unordered_set<std::string> done_names;
    for (const std::string& file : files) {
      // The same file given twice is read once.
      const auto identity = FileKey::IdentityOf(file);
      if (!done_names.insert(FileKey::Of(file)).second) continue;
      if (identity && !done_files.insert(*identity).second) continue;
      ExtractFile(file);
    }
    const bool arrived = OutputArrived(out_, err_);
    return all_ && arrived ? 0 : 1;
  }

 private:
  void Fail(std::string_view path, std::string_view reason) {
    all_ = false;
    out_.flush();
    err_ << Line(path, reason) << std::flush;
  }

  void ExtractFile(const std::string& path) {
    FileBytes bytes;
    IconDirectory directory;
    if (const std::string reason = ReadIcon(path, bytes, directory); !reason.empty()) {
      return Fail(path, reason);
    }
    std::string stem = LastExtensionIconName(path);
    stem.resize(stem.size() - 4);  // ".ico"
    const std::string folder =
        options_.OutputFolder.empty() ? std::string(FolderOf(path)) : options_.OutputFolder;
    std::unordered_set<std::string> taken;
    for (std::size_t i = 0; i < directory.Entries.size(); ++i) {
      const IconEntryInfo& entry = directory.Entries[i];
      const auto index = static_cast<std::int32_t>(i);
      DecodedImage picture;
      const IconReadResult read = DecodeIconEntry(bytes.Bytes(), entry, index, picture);
      if (!read.ok()) {
        Fail(path, read.Text);
        continue;
      }
      const std::string size = std::to_string(picture.Width) + "x" + std::to_string(picture.Height);
      std::string name = stem + "-" + size + ".png";
      if (!taken.insert(name).second) {
        name = stem + "-" + size + "-" + std::to_string(i) + ".png";
        taken.insert(name);
      }
      const std::string target = JoinPath(folder, name);
      std::vector<std::uint8_t> encoded;
      std::span<const std::uint8_t> png;
      if (entry.Format == IconEntryFormat::Png) {
        png = bytes.Bytes().subspan(entry.Offset, entry.Bytes);  // as stored
      } else {
        const RgbaView view{
            picture.Width, picture.Height, {picture.Pixels.get(), picture.PixelBytes()}};
        encoded = EncodePng(view, PngEffort::Quick);
        if (encoded.empty()) {
          Fail(path, "entry " + std::to_string(i) + ": not enough memory for its PNG file");
          continue;
        }
        png = encoded;
      }
      picture = {};
      Write(path, i, target, png);
    }
  }

  // Why the picture of entry of path must not be written to target in this run, or empty.
  std::string Refusal(const std::string& path, std::size_t entry, const std::string& target,
                      const std::string& key) {
    const std::string shown = ShowPath(target);
    const std::string what = "entry " + std::to_string(entry) + ": not written: ";
    if (const auto it = written_.find(key); it != written_.end()) {
      return what + shown + " was written from " + it->second + " earlier in this run";
    }
    const auto identity = FileKey::IdentityOf(target);
    if (identity) {
      if (const auto it = written_files_.find(*identity); it != written_files_.end()) {
        // Unless another program has replaced it since.
        if (FileKey::IdentityOf(it->second.first) == identity) {
          return what + shown + " is the file written from " + it->second.second +
                 " earlier in this run";
        }
      }
    }
    if (inputs_.count(key) != 0 || (identity && input_files_.count(*identity) != 0)) {
      return what + shown + " would replace a file this run reads";
    }
    (void)path;
    return {};
  }

  void Write(const std::string& path, std::size_t entry, const std::string& target,
             std::span<const std::uint8_t> png) {
    const std::string key = FileKey::Of(target);
    if (const std::string refusal = Refusal(path, entry, target, key); !refusal.empty()) {
      return Fail(path, refusal);
    }
    if (const std::string error = WriteWholeFile(target, png); !error.empty()) {
      return Fail(path, "entry " + std::to_string(entry) + ": " + error);
    }
    const std::string from = ShowPath(path) + " entry " + std::to_string(entry);
    written_.emplace(key, from);
    if (const auto identity = FileKey::IdentityOf(target)) {
      written_files_[*identity] = {target, from};
    }
    if (options_.Verbose) out_ << ShowPath(target) << '\n';
  }

  const Options& options_;
  std::ostream& out_;
  std::ostream& err_;
  bool all_ = true;
  std::unordered_set<std::string> inputs_;
  std::set<FileKey::Identity> input_files_;
  std::unordered_map<std::string, std::string> written_;  // by name: where it came from
  std::map<FileKey::Identity, std::pair<std::string, std::string>> written_files_;
};

}  // namespace

int ListIcons(std::span<const std::string> files, std::ostream& out, std::ostream& err) {
  bool all = true;
  for (const std::string& path : files) {
    FileBytes bytes;
    IconDirectory directory;
    if (const std::string reason = ReadIcon(path, bytes, directory); !reason.empty()) {
      out.flush();
      err << Line(path, reason) << std::flush;
      all = false;
      continue;
    }
    const std::vector<IconEntryInfo>& entries = directory.Entries;
    const bool cursor = directory.Type == IconFileType::Cursor;
    std::string text = ShowPath(path) + ": " + std::to_string(entries.size()) +
                       (entries.size() == 1 ? " image" : " images") + '\n';
    std::string faults;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const IconEntryInfo& e = entries[i];
      text += "  " + std::to_string(i) + ": ";
      if (!e.Fault.ok()) {
        text += "cannot be read\n";
        faults += Line(path, e.Fault.Text);
        continue;
      }
      text += std::to_string(e.Width) + " x " + std::to_string(e.Height) + ", " +
              std::to_string(e.BitCount) + "-bit, " +
              (e.Format == IconEntryFormat::Png ? "PNG" : "bitmap") + ", " +
              std::to_string(e.Bytes) + " bytes";
      if (cursor) {
        text += ", hotspot " + std::to_string(e.HotspotX) + "," + std::to_string(e.HotspotY);
      }
      text += '\n';
    }
    out << text;
    if (!faults.empty()) {
      out.flush();
      err << faults << std::flush;
      all = false;
    }
  }
  return OutputArrived(out, err) && all ? 0 : 1;
}

int ExtractIcons(std::span<const std::string> files, const Options& options, std::ostream& out,
                 std::ostream& err) {
  return Extraction(options, out, err).Go(files);
}

}  // namespace pixvue::cli
