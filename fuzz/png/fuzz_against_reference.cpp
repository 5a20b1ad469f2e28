// The fast inflater and decoder against the plain reference models: same verdict, same
// bytes.
#include <cstdio>
#include <cstdlib>

#include "fuzz/png/png_fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem = pixvue::fuzzing::CheckAgainstReference(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "against_reference: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
