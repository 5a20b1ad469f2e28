// PNG bytes to an icon of several sizes and back: whatever decodes becomes an icon file
// that our reader accepts, with one entry per size that fits, and every PNG entry decodes
// to exactly the pixels of its size.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "icon/icon_reader.h"
#include "icon/multi_icon.h"
#include "png/png_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte picks the sizes and the PNG policy; the rest is the PNG file.
  const std::uint8_t pick = data[0];
  const std::span<const std::uint8_t> png(data + 1, size - 1);
  pixvue::PngHeader header;
  if (!pixvue::ReadPngHeader(png, header, {.Scale16 = true}).ok()) return 0;
  if (std::uint64_t{header.Width} * header.Height > 512 * 512) return 0;  // keep runs quick
  pixvue::DecodedImage image;
  if (!pixvue::DecodePngDetailed(png, {.Scale16 = true}, image).ok()) return 0;
  const pixvue::RgbaView picture{
      image.Width,
      image.Height,
      {image.Pixels.get(), static_cast<std::size_t>(image.PixelBytes())}};
  std::vector<std::int32_t> requested;
  for (int bit = 0; bit < 5; ++bit) {
    if (pick & (1 << bit)) requested.push_back(std::min(256, 1 + (pick >> 5) * 37 + bit * 11));
  }
  requested.push_back(1);
  const auto policy = static_cast<pixvue::PngEntryPolicy>((pick >> 5) % 3);
  const pixvue::SizePlan plan = pixvue::PlanSizes(requested, image.Width, image.Height);
  if (plan.Sizes.empty()) std::abort();  // 1 always fits
  const std::vector<pixvue::IconEntry> entries =
      pixvue::MakeSizedEntries(picture, plan.Sizes, policy);
  if (entries.size() != plan.Sizes.size()) std::abort();
  const std::vector<std::uint8_t> file = pixvue::WriteIconFile(entries);
  std::vector<pixvue::IconEntryInfo> infos;
  if (!pixvue::ReadIconDirectory(file, infos).ok() || infos.size() != entries.size()) std::abort();
  for (std::size_t i = 0; i < infos.size(); ++i) {
    if (infos[i].Width != plan.Sizes[i] || infos[i].Height != plan.Sizes[i]) std::abort();
    if (infos[i].Format != pixvue::IconEntryFormat::Png) continue;
    pixvue::DecodedImage back;
    if (!pixvue::DecodePngDetailed(entries[i].Data, back).ok()) std::abort();
    const pixvue::RgbaImage want = pixvue::FitSquare(picture, plan.Sizes[i]);
    if (std::memcmp(back.Pixels.get(), want.Pixels.data(), want.Pixels.size()) != 0) std::abort();
  }
  return 0;
}
