// The window's icons from an .ico file: each 32-bit image (bottom-up B, G, R, A rows after a
// BITMAPINFOHEADER) or PNG image of the file as a GdkPixbuf.
#include <algorithm>
#include <cstring>

#include "platform/gtk/gtk_backend.h"

namespace pixvue::gtk {
namespace {

// Turns the bytes of an icon file into a list of pixbufs, widest first. IconsFromIcoFile walks the
// directory and cuts out each image, whose first eight bytes choose between FromPng and
// FromBitmap; either returns null for an image it can't use, and that image alone is left out.
// Numbers are put together byte by byte, low byte first, so neither alignment nor the machine's
// byte order matters. Read32 and Read16 check no length, so their callers must do so first.
std::uint32_t Read32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Read16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

GdkPixbuf* FromPng(std::span<const std::uint8_t> bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns its pixbuf, so without this reference the unref below would free the image
    // being returned.
    if (pixbuf != nullptr) g_object_ref(pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

GdkPixbuf* FromBitmap(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 40 || Read32(bytes.data()) < 40) return nullptr;
  const auto width = static_cast<std::int32_t>(Read32(bytes.data() + 4));
  const auto doubled = static_cast<std::int32_t>(Read32(bytes.data() + 8));
  const std::uint16_t bits = Read16(bytes.data() + 14);
  // The stored height counts the colour rows and the mask rows together: 64 for an icon 32 pixels
  // high. The mask is not read; transparency comes from the alpha bytes.
  const std::int32_t height = doubled / 2;
  if (bits != 32 || width <= 0 || width > 1024 || height <= 0 || height > 1024) return nullptr;
  const std::size_t header = Read32(bytes.data());
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  // An image 32 pixels square after a 40-byte header needs 40 + 128 * 32 = 4136 bytes.
  if (bytes.size() < header + row * static_cast<std::size_t>(height)) return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  if (pixbuf == nullptr) return nullptr;
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* from =
        bytes.data() + header + static_cast<std::size_t>(height - 1 - y) * row;
    guchar* to = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (std::int32_t x = 0; x < width; ++x) {
      to[4 * x] = from[4 * x + 2];
      to[4 * x + 1] = from[4 * x + 1];
      to[4 * x + 2] = from[4 * x];
      to[4 * x + 3] = from[4 * x + 3];
    }
  }
  return pixbuf;
}

}  // namespace

GList* IconsFromIcoFile(std::span<const std::uint8_t> ico) {
  if (ico.size() < 6 || Read16(ico.data()) != 0 || Read16(ico.data() + 2) != 1) return nullptr;
  const std::uint16_t count = Read16(ico.data() + 4);
  std::vector<GdkPixbuf*> images;
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + static_cast<std::size_t>(i) * 16;
    if (entry + 16 > ico.size()) break;
    const std::uint32_t size = Read32(ico.data() + entry + 8);
    const std::uint32_t offset = Read32(ico.data() + entry + 12);
    // The offset is tested first so that the subtraction can't wrap; a bad entry is skipped and
    // the later ones are still tried.
    if (offset > ico.size() || size > ico.size() - offset) continue;
    const std::span<const std::uint8_t> image = ico.subspan(offset, size);
    static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    GdkPixbuf* pixbuf = image.size() >= 8 && std::memcmp(image.data(), kPng, 8) == 0
                            ? FromPng(image)
                            : FromBitmap(image);
    if (pixbuf != nullptr) images.push_back(pixbuf);
  }
  std::stable_sort(images.begin(), images.end(), [](GdkPixbuf* a, GdkPixbuf* b) {
    return gdk_pixbuf_get_width(a) > gdk_pixbuf_get_width(b);
  });
  GList* list = nullptr;
  // Prepending from the back keeps the sorted order without walking the list each time. The caller
  // gets the list and one reference to each pixbuf.
  for (auto at = images.rbegin(); at != images.rend(); ++at)
    list = g_list_prepend(list, *at);
  return list;
}

}  // namespace pixvue::gtk
