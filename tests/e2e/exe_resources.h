// Resources of the shipped pixvue.exe, read from the file as data.
#pragma once

#include <windows.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace pixvue::e2e {

// The program's file loaded as data (no code runs); freed with the object.
class ExeResources {
 public:
  ExeResources();
  ~ExeResources();
  ExeResources(const ExeResources&) = delete;
  ExeResources& operator=(const ExeResources&) = delete;

  HMODULE Module() const { return module_; }
  // A resource's bytes; {nullptr, 0} when it is missing.
  std::pair<const std::uint8_t*, DWORD> Bytes(LPCSTR type, LPCSTR name) const;

 private:
  HMODULE module_ = nullptr;
};

// One image of a group icon, as stored: a 32-bit BITMAPINFOHEADER image.
struct IconImage {
  int Size = 0;  // width and height
  int BitCount = 0;
  int HeaderHeight = 0;               // the header's height: colour rows and mask rows
  std::vector<std::uint32_t> Pixels;  // 0xAARRGGBB, top row first (32-bit images only)
};

// The images of the group icon name, in the group's order; empty when it is missing.
std::vector<IconImage> ReadGroupIcon(const ExeResources& exe, LPCSTR name);

}  // namespace pixvue::e2e
