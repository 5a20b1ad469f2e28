// What the Linux window's backend does that needs no display: the command line it reports
// for the process's arguments, and the view's frames on the way to the screen (painted by
// PixelCanvas into a cairo RGB24 surface and copied onto the window's, by the paint box's
// own PaintFrame), which must hold the headless framebuffer's bytes.
#include <gtest/gtest.h>

#include <cairo.h>

#include <string>
#include <vector>

#include "components/main_form.h"
#include "platform/gtk/gtk_paint_frame.h"
#include "platform/gtk/gtk_window_system.h"
#include "platform/headless/headless_window_system.h"
#include "runtime/tdata.h"
#include "shell/command_line.h"
#include "tests/unit/icon/icon_test_support.h"
#include "view/pixvue_view.h"

namespace pixvue {
namespace {

TEST(GtkCommandLine, EveryArgumentReadsBackWhole) {
  const std::vector<std::vector<std::string>> cases = {
      {"pixvue"},
      {"pixvue", "/iz"},
      {"/usr/bin/pixvue", "/iz", "more"},
      {"pixvue", "/iz x"},    // one argument with a blank: not the switch
      {"pixvue", ""},         // an empty argument
      {"pixvue", "", "/iz"},  // the switch as the second argument
      {"/opt/my apps/pixvue", "/IZ"},
      {"pixvue", "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.png", "a\tb"},
  };
  for (const auto& arguments : cases) {
    std::vector<const char*> argv;
    for (const std::string& a : arguments)
      argv.push_back(a.c_str());
    const std::string line = CommandLineOf(static_cast<int>(argv.size()), argv.data());
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      // An empty argument reads back as one blank: the rule has no empty argument.
      const std::string want = arguments[i].empty() ? " " : arguments[i];
      EXPECT_EQ(ParamStr(line, static_cast<int>(i)), want) << line << " argument " << i;
    }
    if (arguments.size() > 1) {
      EXPECT_EQ(ParamStr(line, 1) == "/iz", arguments[1] == "/iz") << line;
    }
    EXPECT_EQ(ParamStr(line, static_cast<int>(arguments.size())), "") << line;
  }
}

// The view of the main window with a picture of its own, on the headless window system.
struct ViewRig {
  HeadlessWindowSystem system;
  TZEMainForm form{system};
  TZEPixvue view{system, &form};
  ViewRig(std::int32_t width, std::int32_t height) {
    form.Width = 626;
    form.Height = 324;
    form.Init();
    view.Left = 315;
    view.Top = 25;
    view.Width = 275;
    view.Height = 155;
    view.Color = 0xC0C0C0;
    view.SetDefaultPicture(
        test::MakeRgbaPng(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                          test::PatternRgba(static_cast<std::uint32_t>(width),
                                            static_cast<std::uint32_t>(height), 5)));
    view.Init();
    form.Control()->SetVisible(true);
  }
};

// The frame as the window gets it: painted as the paint box paints every frame, onto a
// window's surface that starts out another colour; as RGB values, top row first.
std::vector<Rgb> ThroughCairo(TZEPixvue& view) {
  const int w = 275;
  const int h = 155;
  cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_surface_t* window = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(window);
  cairo_set_source_rgb(cr, 1, 0, 1);
  cairo_paint(cr);
  gtk::PaintFrame(frame, cr, [&](Canvas& canvas) { view.PaintView(canvas); });
  cairo_destroy(cr);
  cairo_surface_flush(window);
  std::vector<Rgb> pixels;
  const unsigned char* data = cairo_image_surface_get_data(window);
  const int stride = cairo_image_surface_get_stride(window);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = data + y * stride + x * 4;
      pixels.push_back(MakeRgb(p[2], p[1], p[0]));
    }
  }
  cairo_surface_destroy(window);
  cairo_surface_destroy(frame);
  return pixels;
}

TEST(GtkPaint, TheWindowShowsTheHeadlessFramebuffersBytes) {
  struct Case {
    std::int32_t Width, Height;
  };
  for (const Case c : {Case{48, 48}, Case{300, 170}, Case{97, 211}, Case{1, 400}}) {
    ViewRig rig(c.Width, c.Height);
    for (std::int32_t mode = 0; mode <= 5; ++mode) {
      TData value = IntegerValue(mode);
      rig.view.SetMode(value);
      const HeadlessFramebuffer fb = rig.system.Paint(rig.view.Control()->Handle());
      ASSERT_EQ(fb.Extent, (Size{275, 155}));
      EXPECT_EQ(ThroughCairo(rig.view), fb.Pixels)
          << c.Width << " x " << c.Height << " in mode " << mode;
    }
  }
}

}  // namespace
}  // namespace pixvue
