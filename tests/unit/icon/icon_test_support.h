// Helpers for the icon and command-line tests: scratch folders, whole-file helpers, an
// in-memory write stream, a small PNG writer for test inputs and an icon file reader.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files.h"

namespace pixvue::test {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      path_ = base / ("pixvue-test-" + std::to_string(random() % 100000000000ull));
      std::error_code error;
      if (std::filesystem::create_directory(path_, error)) return;
    }
  }
  ~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  std::string Str() const { return path_.string(); }
  // The names of everything in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path path_;
};

inline std::optional<Bytes> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A write stream in memory. With a budget it takes that many bytes in all and then writes
// short, as a full disk does.
class MemoryStream final : public WriteStream {
 public:
  explicit MemoryStream(std::optional<std::size_t> budget = std::nullopt) : budget_(budget) {}
  Bytes Data;

  std::uint64_t Position() const override { return position_; }
  bool Seek(std::uint64_t position) override {
    position_ = static_cast<std::size_t>(position);
    return true;
  }
  std::size_t Write(const void* bytes, std::size_t count) override {
    std::size_t take = count;
    if (budget_) {
      take = std::min(count, *budget_);
      *budget_ -= take;
    }
    const auto* from = static_cast<const std::uint8_t*>(bytes);
    if (Data.size() < position_ + take) Data.resize(position_ + take);
    std::copy(from, from + take, Data.begin() + static_cast<std::ptrdiff_t>(position_));
    position_ += take;
    Data.resize(position_);  // the stream ends after the last byte written
    if (take < count) last_error_ = FileError::NoSpace;
    return take;
  }
  FileError LastError() const override { return last_error_; }

 private:
  std::optional<std::size_t> budget_;
  std::size_t position_ = 0;
  FileError last_error_ = FileError::None;
};

// Passes writes on to another stream until a budget of bytes is spent, then writes short.
class ShortWriteStream final : public WriteStream {
 public:
  ShortWriteStream(WriteStream& inner, std::size_t budget) : inner_(inner), budget_(budget) {}
  std::uint64_t Position() const override { return inner_.Position(); }
  bool Seek(std::uint64_t position) override { return inner_.Seek(position); }
  std::size_t Write(const void* bytes, std::size_t count) override {
    const std::size_t take = std::min(count, budget_);
    const std::size_t wrote = take > 0 ? inner_.Write(bytes, take) : 0;
    budget_ -= wrote;
    if (wrote < count) failed_ = true;
    return wrote;
  }
  FileError LastError() const override { return failed_ ? FileError::NoSpace : inner_.LastError(); }

 private:
  WriteStream& inner_;
  std::size_t budget_;
  bool failed_ = false;
};

// --- A small PNG writer for test inputs: stored deflate blocks, filter type 0. ---

inline std::uint32_t TestCrc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

inline void PutBe32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(v >> shift));
}

inline void PutChunk(Bytes& png, const char* type, const Bytes& data) {
  PutBe32(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  PutBe32(png, TestCrc32(png.data() + start, png.size() - start));
}

// A PNG file whose header announces width x height pixels of the colour type and bit
// depth, with imageData as its one IDAT chunk (none when empty), whatever those bytes are.
inline Bytes PngAround(std::uint32_t width, std::uint32_t height, std::uint8_t colourType,
                       std::uint8_t bitDepth, const Bytes& imageData) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  PutBe32(ihdr, width);
  PutBe32(ihdr, height);
  ihdr.insert(ihdr.end(), {bitDepth, colourType, 0, 0, 0});
  PutChunk(png, "IHDR", ihdr);
  if (!imageData.empty()) PutChunk(png, "IDAT", imageData);
  PutChunk(png, "IEND", {});
  return png;
}

// A PNG of width x height with the given colour type and bit depth; samples holds the
// rows' bytes without filter bytes (big-endian for 16-bit samples).
inline Bytes MakePng(std::uint32_t width, std::uint32_t height, std::uint8_t colourType,
                     std::uint8_t bitDepth, const Bytes& samples) {
  static const std::uint8_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  const std::size_t row =
      (static_cast<std::size_t>(width) * kChannels[colourType] * bitDepth + 7) / 8;
  Bytes raw;
  for (std::uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), samples.begin() + static_cast<std::ptrdiff_t>(y * row),
               samples.begin() + static_cast<std::ptrdiff_t>((y + 1) * row));
  }
  Bytes z = {0x78, 0x01};
  std::size_t at = 0;
  do {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    z.push_back(at + n == raw.size() ? 1 : 0);
    z.push_back(static_cast<std::uint8_t>(n));
    z.push_back(static_cast<std::uint8_t>(n >> 8));
    z.push_back(static_cast<std::uint8_t>(~n));
    z.push_back(static_cast<std::uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
             raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < raw.size());
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  PutBe32(z, (b << 16) | a);
  return PngAround(width, height, colourType, bitDepth, z);
}

// RGBA pixels where every pixel differs from its neighbours in every channel, alpha
// included, and the rows differ from each other.
inline Bytes PatternRgba(std::uint32_t width, std::uint32_t height, std::uint32_t seed = 1) {
  Bytes pixels;
  pixels.reserve(static_cast<std::size_t>(width) * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      pixels.push_back(static_cast<std::uint8_t>(x * 7 + y * 3 + seed));
      pixels.push_back(static_cast<std::uint8_t>(x * 5 + y * 11 + 2 * seed));
      pixels.push_back(static_cast<std::uint8_t>(x * 13 + y * 17 + 3 * seed));
      pixels.push_back(static_cast<std::uint8_t>(x * 3 + y * 29 + 5 * seed));
    }
  }
  return pixels;
}

inline Bytes MakeRgbaPng(std::uint32_t width, std::uint32_t height, const Bytes& rgba) {
  return MakePng(width, height, 6, 8, rgba);
}

// --- Reading an icon file back, field by field. ---

inline std::uint32_t Le16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}
inline std::uint32_t Le32(const Bytes& b, std::size_t at) {
  return Le16(b, at) | (Le16(b, at + 2) << 16);
}

}  // namespace pixvue::test
