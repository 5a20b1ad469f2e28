// Linux builds have no window system of their own: bitmaps stay in plain memory.
#include "platform/native_bitmap.h"

namespace pixvue {

std::unique_ptr<NativeBitmap> CreateNativeBitmap32(std::int32_t, std::int32_t) {
  return nullptr;
}

}  // namespace pixvue
