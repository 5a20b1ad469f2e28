// DecodePng on any input: no crash, and results that hold together.
#include <cstdio>
#include <cstdlib>

#include "fuzz/png/png_fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem = pixvue::fuzzing::CheckDecodePng(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "decode_png: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
