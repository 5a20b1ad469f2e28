/*
 * Carries one run of the command from its arguments to its exit status. The arguments become an
 * Options value, and help, the version and usage errors are answered from that alone, before any
 * path is looked at. For the rest, -o is judged first, since that decides between one icon file
 * and a folder, and then the work goes to listing, extracting or one of the two ways of
 * converting. Text and errors go to the streams of the Console handed in, and what the chosen
 * worker function returns becomes the exit status, except where an unreadable input list overrides
 * it.
 */
#include "cli/convert_cli.h"

#include <string>

#include "cli/batch_support.h"
#include "cli/batches.h"
#include "cli/extract.h"
#include "cli/inputs.h"
#include "cli/paths.h"
#include "platform/files.h"

#ifndef PIXVUE_VERSION
#error "PIXVUE_VERSION names the project's version"
#endif

namespace pixvue::cli {
namespace {

// Shared by --help and every usage error; it ends in a newline because UsageErrorText appends its
// last line directly.
constexpr const char* kUsage =
    "usage: pixvue-convert [OPTION]... PNG...\n"
    "       pixvue-convert -r [OPTION]... FOLDER...\n"
    "       pixvue-convert --files-from=FILE [-0] [OPTION]...\n"
    "       pixvue-convert -o FILE.ico|FILE.cur|- [OPTION]... PNG...\n"
    "       pixvue-convert --list ICON...\n"
    "       pixvue-convert --extract [-o DIR] ICON...\n";

constexpr const char* kAbout =
    "Writes a Windows icon file for each PNG image, or with -o FILE.ico one icon\n"
    "(or cursor) with an image from each PNG given.\n";

// Starts with an empty line because it is streamed straight after OptionHelp(). The rules it
// states are carried out elsewhere, so a change to naming, entry formats or exit statuses has to
// be made here too.
constexpr const char* kHelpEnd =
    "\n"
    "Which icon is written:\n"
    "  without --sizes, --png, --hotspot and -o FILE: for each PNG one 32-bit image\n"
    "    at its own size with its alpha and a blank mask, as the window program\n"
    "    writes it;\n"
    "  --png (without --sizes): for each PNG one image at its own size;\n"
    "  --sizes: for each PNG one image per size, scaled from it;\n"
    "  -o FILE.ico, -o FILE.cur or -o -: one file for all the PNGs, with one image\n"
    "    for each at its own size (two PNGs of one size are an error), or with\n"
    "    --sizes each size made from the smallest PNG at least that large (one of\n"
    "    exactly that size is taken pixel for pixel);\n"
    "  --hotspot or -o FILE.cur: cursors, with the hotspot in every image.\n"
    "In all but the first case every image below 256 pixels is a 32-bit bitmap\n"
    "whose mask is set where the alpha is 0, and every image of 256 pixels or more\n"
    "is a PNG (--png=auto, the default there); --png=always makes every image a\n"
    "PNG, --png=never a bitmap. PNG images are 8-bit RGBA.\n"
    "\n"
    "An icon is named after its PNG with the last extension replaced: logo.small.png\n"
    "gives logo.small.ico (logo.small.cur for a cursor). An icon from before the\n"
    "run is replaced once the new one is complete (not with -n); one written\n"
    "earlier in the same run is never replaced (the later PNG fails). The same PNG\n"
    "given twice is converted once. One icon from several PNGs is written only\n"
    "when every one of them could be read.\n"
    "A PNG that cannot be converted gets a line on standard error and no icon;\n"
    "after more than one PNG a last line counts those not converted.\n"
    "Long options may be shortened to any unambiguous prefix.\n"
    "\n"
    "Exit status: 0 when every PNG was converted (or skipped by -n), 1 when any was\n"
    "not (or a folder or list could not be read, or standard output could not be\n"
    "written), 2 for a usage error (also -o - on a terminal, or a hotspot outside a\n"
    "picture).\n";

constexpr const char* kLicence =
    "License: the Pixvue authors' terms; no licence to copy or change it is granted here.\n"
    "This program comes with no warranty, to the extent permitted by law.\n";

}  // namespace

// The message comes first, then the usage lines, then the hint: for "bad size" the first line is
// "pixvue-convert: bad size".
std::string UsageErrorText(std::string_view text) {
  return std::string(kProgramName) + ": " + std::string(text) + '\n' + kUsage +
         "Try 'pixvue-convert --help' for more.\n";
}

// The options are a local, changeable copy because ResolveOutput rewrites the output fields.
int Run(std::span<const std::string_view> args, Console console) {
  Options options = ParseArguments(args);
  switch (options.Do) {
    case Options::Action::Help: {
      Output out(console.Out);
      out.Stream() << kUsage << '\n' << kAbout << '\n' << OptionHelp() << kHelpEnd;
      // Finish reports whether the text got out; a failed write turns even --help into status 1.
      return out.Finish(console.Err) ? 0 : 1;
    }
    case Options::Action::Version: {
      Output out(console.Out);
      out.Stream() << kProgramName << ' ' << PIXVUE_VERSION << '\n' << kLicence;
      return out.Finish(console.Err) ? 0 : 1;
    }
    case Options::Action::UsageError:
      console.Err << UsageErrorText(options.Error);
      return 2;
    case Options::Action::Convert:
      break;
  }
  // Without -o no path is tested. The file system has to be asked because an existing folder
  // called icons.ico counts as a folder, despite its ending.
  const bool output_is_folder =
      !options.OutputFolder.empty() && TestPath(options.OutputFolder) == PathKind::Folder;
  // Must run before OutputFile is read below: until then the value of -o, even "-", sits in
  // OutputFolder.
  if (std::string error = ResolveOutput(options, output_is_folder); !error.empty()) {
    console.Err << UsageErrorText(error);
    return 2;
  }
  // Refused before any input is gathered or converted.
  if (options.OutputFile == "-" && console.OutIsTerminal) {
    console.Err << UsageErrorText(
        "standard output is a terminal: -o - writes the icon's bytes there; redirect it to a "
        "file or a pipe, or give -o FILE.ico");
    return 2;
  }
  if (options.List || options.Extract) {
    // The icon files named as arguments and in the lists, in that order (folders are not
    // walked for icons).
    std::vector<Job> jobs;
    GatherReport report;
    report.Problem = [&console](std::string_view path, std::string_view reason) {
      console.Err << MessageLine(path, reason);
    };
    // A failed read does not stop the run: whatever was gathered is still listed or extracted, and
    // the failure shows only in the status.
    const bool all_read = GatherInputs(options, console.In, jobs, report);
    std::vector<std::string> files;
    files.reserve(jobs.size());
    // The paths are moved out, so the jobs must not be used for their Source after this loop.
    for (Job& job : jobs)
      files.push_back(std::move(job.Source));
    const int done = options.List ? ListIcons(files, console.Out, console.Err)
                                  : ExtractIcons(files, options, console.Out, console.Err);
    // With an unread input the status is 1 even if done is 0.
    return all_read ? done : 1;
  }
  // A non-empty OutputFile, "-" included, means one icon for all inputs; otherwise OutputFolder,
  // possibly empty, says where each icon goes.
  if (!options.OutputFile.empty()) return ConvertIntoOne(options, console);
  return ConvertEach(options, console);
}

}  // namespace pixvue::cli
