// Small PNG files made by the tests themselves: 8-bit samples, no filtering, the image
// data in stored deflate blocks, so that every byte of the file is known.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pixvue::e2e {

// Chunks (type, data) to put between IHDR and IDAT, in this order.
using PngChunks = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// A PNG of any colour type at 8 bits from its rows of samples (no filter bytes).
std::vector<std::uint8_t> StoredPng(int width, int height, std::uint8_t colour_type,
                                    const std::vector<std::uint8_t>& samples,
                                    const PngChunks& before_data = {});

}  // namespace pixvue::e2e
