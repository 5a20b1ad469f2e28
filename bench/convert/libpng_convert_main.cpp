// libpng-convert -o DIR PNG...: the libpng-based converter as a program, for timing whole
// processes and their peak memory beside pixvue-convert. Icons are named as pixvue-convert
// names them (the file name cut at its first dot, ".ico").
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/convert/libpng_convert.h"

int main(int argc, char** argv) {
  if (argc < 4 || std::strcmp(argv[1], "-o") != 0) {
    std::fprintf(stderr, "usage: libpng-convert -o DIR PNG...\n");
    return 2;
  }
  const std::string folder = argv[2];
  int status = 0;
  for (int i = 3; i < argc; ++i) {
    std::string name = argv[i];
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    name = name.substr(0, name.find('.')) + ".ico";
    if (!LibpngConvert(argv[i], (folder + "/" + name).c_str())) {
      std::fprintf(stderr, "libpng-convert: %s: not converted\n", argv[i]);
      status = 1;
    }
  }
  return status;
}
