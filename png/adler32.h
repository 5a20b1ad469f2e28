// Adler-32 of the zlib format: s1 starts at 1 and s2 at 0, both modulo 65521; the
// result is s2 * 65536 + s1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pixvue {

// The Adler-32 of length bytes at data; length 0 gives 1.
std::uint32_t Adler32(const std::uint8_t* data, std::size_t length);
inline std::uint32_t Adler32(std::span<const std::uint8_t> data) {
  return Adler32(data.data(), data.size());
}

// Continues an Adler-32: Adler32Update(Adler32(a), b) == Adler32(a followed by b). Start
// from 1.
std::uint32_t Adler32Update(std::uint32_t adler, const std::uint8_t* data, std::size_t length);

}  // namespace pixvue
