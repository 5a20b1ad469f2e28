// The program's resources built into the Linux window program: "ZELT" (the group icon, an
// .ico file of 48, 32 and 16 pixels) and "STREAM0" (type 100, the start picture), made from
// the same files as pixvue.rc.
#pragma once

#include <span>

#include "platform/resource_table.h"

namespace pixvue {

std::span<const ResourceEntry> EmbeddedResources();

}  // namespace pixvue
