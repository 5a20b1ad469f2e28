// A drag of files from a file manager onto a point of the screen, as a person makes it:
// a small GTK 3 window (drag_source.py) offers them through XDND as text/uri-list, and
// the pointer, moved through XTest, carries them from it onto the target.
#pragma once

#include <string>
#include <vector>

#include "tests/gtk_e2e/virtual_display.h"

namespace pixvue::gtk_e2e {

// The entries are paths (any bytes) or "uri:" and a URI given as it is. work is a folder
// for the drag source's files; environment is the drag source's. Empty when the source
// saw its data taken by a drop, else what went wrong ("unavailable: ..." when the drag
// source cannot run here). A drag that went astray is tried again, at most twice.
std::string DragFiles(VirtualDisplay& display, const std::vector<std::string>& environment,
                      const std::vector<std::string>& files, Point target, const fs::path& work);

}  // namespace pixvue::gtk_e2e
