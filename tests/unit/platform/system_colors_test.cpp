// Windows' default system colours, which the Linux window and the headless one paint with.
#include <gtest/gtest.h>

#include "platform/geometry.h"
#include "platform/system_colors.h"

namespace pixvue {
namespace {

// Pins DefaultSystemColor to literal values, so a changed table entry fails here by name. The
// first test looks up single entries, written as packed numbers or through MakeRgb; the second
// walks the whole index range for stray high bits and then steps past both ends.
TEST(SystemColors, TheColoursTheProgramPaintsWith) {
  EXPECT_EQ(DefaultSystemColor(kSysColorButtonFace), 0xF0F0F0u);
  EXPECT_EQ(DefaultSystemColor(kSysColorWindow), 0xFFFFFFu);
  EXPECT_EQ(DefaultSystemColor(kSysColorWindowText), 0x000000u);
  EXPECT_EQ(DefaultSystemColor(kSysColorButtonText), 0x000000u);
  // Red in the lowest byte: the highlight is RGB(0, 120, 215).
  EXPECT_EQ(DefaultSystemColor(kSysColorHighlight), MakeRgb(0, 120, 215));
  // The same entry as a bare number, so the byte order is fixed without relying on MakeRgb: blue
  // 215 is 0xD7, green 120 is 0x78, red 0 is 0x00. The greys cannot show a swap of red and blue.
  EXPECT_EQ(DefaultSystemColor(kSysColorHighlight), 0xD77800u);
  EXPECT_EQ(DefaultSystemColor(kSysColorHighlightText), 0xFFFFFFu);
  EXPECT_EQ(DefaultSystemColor(kSysColorButtonShadow), MakeRgb(160, 160, 160));
  EXPECT_EQ(DefaultSystemColor(kSysColorButtonHighlight), 0xFFFFFFu);
  EXPECT_EQ(DefaultSystemColor(kSysColor3DDarkShadow), MakeRgb(105, 105, 105));
  EXPECT_EQ(DefaultSystemColor(kSysColor3DLight), MakeRgb(227, 227, 227));
  EXPECT_EQ(DefaultSystemColor(kSysColorGrayText), MakeRgb(109, 109, 109));
  EXPECT_EQ(DefaultSystemColor(24), MakeRgb(255, 255, 225));  // tooltip background
}

TEST(SystemColors, EveryValueIsPlainRgbAndOutsideTheTableIsBlack) {
  for (std::int32_t i = 0; i < kSystemColorCount; ++i) {
    EXPECT_EQ(DefaultSystemColor(i) & 0xFF000000u, 0u) << i;
  }
  // The indexes next to both ends of the table. The 0 returned equals a real black entry such as
  // the window text, so the result alone does not tell a bad index.
  EXPECT_EQ(DefaultSystemColor(-1), 0u);
  EXPECT_EQ(DefaultSystemColor(kSystemColorCount), 0u);
  EXPECT_EQ(DefaultSystemColor(0xFF), 0u);
}

}  // namespace
}  // namespace pixvue
