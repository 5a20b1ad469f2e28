// pixvue-convert's reading of icon and cursor files: --list describes their entries and
// --extract writes each entry's picture as a PNG file.
#pragma once

#include <ostream>
#include <span>
#include <string>

#include "cli/convert_cli.h"

namespace pixvue::cli {

// --list: for each file a line "FILE: N images" and one line per entry, "  INDEX: W x H,
// B-bit, bitmap|PNG, N bytes" (", hotspot X,Y" for a cursor's), on out. A file that cannot
// be read or is no icon or cursor file gets "pixvue-convert: FILE: reason" on err; an entry
// that cannot be read is listed as such, with "pixvue-convert: FILE: entry I: reason" on
// err. The exit status: 0 when every entry of every file was listed, 1 otherwise.
int ListIcons(std::span<const std::string> files, std::ostream& out, std::ostream& err);

// --extract: every readable entry of each file as a PNG file beside it, or in
// options.OutputFolder: NAME-WxH.png (NAME: the file's name without its last extension),
// NAME-WxH-I.png where an earlier entry of the same file took that name (I: the entry's
// index). A PNG entry is written as stored; a bitmap entry as an 8-bit RGBA PNG of its
// picture (DecodeIconEntry). Each file appears whole or not at all and replaces an
// existing one once complete; one written earlier in the run is never replaced, nor is an
// icon or cursor the run reads. Every failure, a damaged entry's among them, is a line on
// err naming the file and the reason; -v prints each PNG written on out. The exit status:
// 0 when every entry of every file was written, 1 otherwise.
int ExtractIcons(std::span<const std::string> files, const Options& options, std::ostream& out,
                 std::ostream& err);

}  // namespace pixvue::cli
