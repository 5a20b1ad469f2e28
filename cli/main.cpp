// pixvue-convert [OPTION]... PNG...
#include <cstdio>
#include <iostream>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define PIXVUE_ISATTY(fd) _isatty(fd)
#define PIXVUE_FILENO(f) _fileno(f)
#else
#include <unistd.h>
#define PIXVUE_ISATTY(fd) isatty(fd)
#define PIXVUE_FILENO(f) fileno(f)
#endif

#include "cli/convert_cli.h"
#include "platform/console.h"

int main(int argc, char** argv) {
#ifdef _WIN32
  // An icon on standard output, a PNG from standard input: bytes, not text whose line ends
  // are changed (lists of paths read from standard input drop a CR before each LF anyway).
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  std::ios::sync_with_stdio(false);
  // Names and messages are UTF-8; a Windows console gets them as UTF-16.
  const pixvue::ConsoleText console;
  std::vector<std::string_view> args;
  args.reserve(argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);
  for (int i = 1; i < argc; ++i)
    args.emplace_back(argv[i]);
  const bool terminal = PIXVUE_ISATTY(PIXVUE_FILENO(stderr)) != 0;
  const bool out_terminal = PIXVUE_ISATTY(PIXVUE_FILENO(stdout)) != 0;
  return pixvue::cli::Run(args, {std::cout, std::cerr, terminal, &std::cin, out_terminal});
}
