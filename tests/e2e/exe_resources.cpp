/*
 * Reads icons out of the built program's resources without running it. ExeResources maps the
 * executable as data and hands out pointers into that mapping, so they hold only while the object
 * lives. ReadGroupIcon walks a group's directory, follows each entry's id to the icon itself and
 * copies the pixels out, so its result does not depend on the mapping.
 */
#include "exe_resources.h"

#include <cstring>

#include "app_process.h"

namespace pixvue::e2e {

ExeResources::ExeResources()
    : module_(::LoadLibraryExA(PixvueExe().c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}

ExeResources::~ExeResources() {
  if (module_ != nullptr) ::FreeLibrary(module_);
}

// A failed load, an unknown name and a failed lock all give {nullptr, 0}, so callers need to test
// only the size.
std::pair<const std::uint8_t*, DWORD> ExeResources::Bytes(LPCSTR type, LPCSTR name) const {
  if (module_ == nullptr) return {nullptr, 0};
  HRSRC found = ::FindResourceA(module_, name, type);
  if (found == nullptr) return {nullptr, 0};
  HGLOBAL loaded = ::LoadResource(module_, found);
  const auto* bytes = static_cast<const std::uint8_t*>(::LockResource(loaded));
  if (bytes == nullptr) return {nullptr, 0};
  return {bytes, ::SizeofResource(module_, found)};
}

namespace {

#pragma pack(push, 2)
// Two-byte packing makes the entry 14 bytes, as stored; default alignment would pad it to 16 and
// misplace every entry after the first.
struct GroupIconEntry {  // GRPICONDIRENTRY
  BYTE Width, Height, Colors, Reserved;
  WORD Planes, BitCount;
  DWORD BytesInRes;
  WORD Id;
};
#pragma pack(pop)

const LPCSTR kGroupIconType = MAKEINTRESOURCEA(14);  // RT_GROUP_ICON
const LPCSTR kIconType = MAKEINTRESOURCEA(3);        // RT_ICON

}  // namespace

std::vector<IconImage> ReadGroupIcon(const ExeResources& exe, LPCSTR name) {
  std::vector<IconImage> images;
  const auto [group, group_size] = exe.Bytes(kGroupIconType, name);
  if (group_size < 6) return images;
  WORD count = 0;
  std::memcpy(&count, group + 4, sizeof count);
  // Three entries, for example, need 6 + 3 * 14 = 48 bytes.
  if (group_size < 6 + count * sizeof(GroupIconEntry)) return images;
  for (WORD i = 0; i < count; ++i) {
    GroupIconEntry entry;
    std::memcpy(&entry, group + 6 + i * sizeof(GroupIconEntry), sizeof entry);
    IconImage image;
    // The width is a single byte, so 256 is stored as 0.
    image.Size = entry.Width == 0 ? 256 : entry.Width;
    const auto [bytes, size] = exe.Bytes(kIconType, MAKEINTRESOURCEA(entry.Id));
    BITMAPINFOHEADER header{};
    if (size >= sizeof header) {
      std::memcpy(&header, bytes, sizeof header);
      image.BitCount = header.biBitCount;
      image.HeaderHeight = header.biHeight;
      const std::size_t pixels = static_cast<std::size_t>(image.Size) * image.Size;
      // Other formats and truncated data leave Pixels empty, but the image is still listed.
      if (header.biBitCount == 32 && header.biWidth == image.Size &&
          size >= sizeof header + pixels * 4) {
        image.Pixels.resize(pixels);
        // Rows are stored bottom-up, B, G, R, A.
        for (int y = 0; y < image.Size; ++y) {
          // For a 16-pixel icon, y = 0 reads stored row 15, at byte 40 + 15 * 64 = 1000.
          const std::uint8_t* row =
              bytes + sizeof header + static_cast<std::size_t>(image.Size - 1 - y) * image.Size * 4;
          for (int x = 0; x < image.Size; ++x) {
            std::uint32_t value = 0;
            std::memcpy(&value, row + x * 4, 4);
            // On a little-endian machine the value reads as 0xAARRGGBB.
            image.Pixels[static_cast<std::size_t>(y) * image.Size + x] = value;
          }
        }
      }
    }
    images.push_back(std::move(image));
  }
  return images;
}

}  // namespace pixvue::e2e
