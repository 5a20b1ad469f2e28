// --extract on any bytes: see CheckExtract.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/extract/extract_fuzz_checks.h"

// Prints what the check found to stderr and aborts, so the fuzzer records the input as a crash; an
// empty answer returns 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem = pixvue::fuzzing::CheckExtract(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "fuzz_extract: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
