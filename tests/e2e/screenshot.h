// Pixels of the screen, for colour checks and for pictures a person looks at.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pixvue::e2e {

struct Picture {
  int Width = 0;
  int Height = 0;
  std::vector<COLORREF> Pixels;  // top row first; red in the lowest byte

  bool Empty() const { return Pixels.empty(); }
  // The pixel at (x, y), or CLR_INVALID outside the picture.
  COLORREF At(int x, int y) const;
};

// What the screen shows inside rect (screen coordinates); empty on failure.
Picture CaptureScreen(const RECT& rect);

// Writes the picture as an 8-bit RGB PNG file (uncompressed deflate blocks); false when
// the file could not be written.
bool WritePng(const std::string& path, const Picture& picture);

}  // namespace pixvue::e2e
