// The converter a user would write with libpng instead: the PNG read through libpng from
// its file, every pixel turned into B, G, R, A (palettes and transparency expanded, grey
// made RGB, 16-bit samples scaled, Adam7 undone) straight into the icon's bottom-up rows,
// then the icon file written: header, directory entry, BITMAPINFOHEADER, rows, blank mask.
#pragma once

// Writes the icon of the PNG at input to output; false when the PNG does not decode or
// the file cannot be written. Plainly (fopen "wb", as such a converter would), or, with
// atomic, as an unnamed file linked into place once complete (Linux), which is what
// pixvue does for a new icon: the same work for the file system.
bool LibpngConvert(const char* input, const char* output, bool atomic = false);
