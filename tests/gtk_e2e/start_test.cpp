// The native program as it starts: one top-level X window that is exactly the 610 x 285
// client area, centred, with Windows' default face colour and white lists, the start
// picture at (113, 53) of the view pixel for pixel, and status 0 after the close button.
// "/iz" shows only the message window "Zelto Info", which Enter closes, with status 0;
// other first arguments start the window as usual.
#include <cstdlib>
#include <string>
#include <vector>

#include "png/png_decoder.h"
#include "tests/gtk_e2e/gtk_test.h"
#include "tests/gtk_e2e/headless_view.h"
#include "tests/gtk_e2e/pictures.h"

namespace pixvue::gtk_e2e {
namespace {

class StartTest : public GtkTest {};

// The start picture as the view must show it, from the resource's own file: decoded,
// blended over silver, at (113, 53) of the silver view.
Shot StartView() {
  Shot view{layout::kView.Width, layout::kView.Height,
            std::vector<Rgb>(static_cast<std::size_t>(layout::kView.Width * layout::kView.Height),
                             layout::kSilver)};
  const std::optional<Bytes> png =
      ReadFile(fs::path(PIXVUE_SOURCE_DIR) / "resources" / "stream0.png");
  DecodedImage image;
  if (!png || !DecodePng(png->data(), static_cast<std::uint32_t>(png->size()), image)) return {};
  const Shot picture =
      OverSilver(image.Width, image.Height,
                 Bytes(image.Pixels.get(), image.Pixels.get() + image.PixelBytes()));
  for (int y = 0; y < picture.Height; ++y) {
    for (int x = 0; x < picture.Width; ++x)
      view.Pixels[static_cast<std::size_t>((53 + y) * view.Width + 113 + x)] = picture.At(x, y);
  }
  return view;
}

TEST_F(StartTest, OneWindowThatIsItsClientAreaCentredWithTheStartPicture) {
  auto app = Start();
  ASSERT_TRUE(app);
  const Rect client = app->Client();
  EXPECT_EQ(client.Width, layout::kClient.Width);
  EXPECT_EQ(client.Height, layout::kClient.Height);
  // Centred on the screen: the client's centre within a frame's width of the screen's.
  const Size screen = D().Screen();
  EXPECT_LE(std::abs(client.Left + client.Width / 2 - screen.Width / 2), 8)
      << "window at (" << client.Left << ", " << client.Top << ")";
  EXPECT_LE(std::abs(client.Top + client.Height / 2 - screen.Height / 2), 20)
      << "window at (" << client.Left << ", " << client.Top << ")";
  // One top-level window of the program's, and none of them a decoration of its own.
  int windows = 0;
  for (const TopWindow& w : D().TopWindows())
    windows += w.Pid == app->ProgramPid() ? 1 : 0;
  EXPECT_EQ(windows, 1);

  const Shot want = StartView();
  ASSERT_FALSE(want.Empty()) << "the start picture's file does not decode";
  EXPECT_EQ(app->WaitForView(want), "") << "the start picture";
  HeadlessView headless;
  ASSERT_TRUE(headless.Ready()) << headless.Why();
  EXPECT_EQ(Difference(headless.View(), want), "") << "the headless view's start picture";

  // Windows' default colours rather than the theme's: the face between the controls, the
  // lists' window colour below their rows.
  const Shot face = app->Area({140, 5, 30, 15});
  EXPECT_EQ(Difference(face, Shot{30, 15, std::vector<Rgb>(30 * 15, layout::kButtonFace)}), "")
      << "the window's face";
  const Shot mode_list_below_rows = app->Area({185, 108, 55, 8});
  EXPECT_EQ(Difference(mode_list_below_rows,
                       Shot{55, 8, std::vector<Rgb>(55 * 8, layout::kWindowColour)}),
            "")
      << "the mode list below its six rows";
  const Shot empty_file_list = app->Area({10, 40, 110, 200});
  EXPECT_EQ(Difference(empty_file_list,
                       Shot{110, 200, std::vector<Rgb>(110 * 200, layout::kWindowColour)}),
            "")
      << "the empty file list";
  app->Screenshot("start");
  CloseAndExpectZero(*app);
}

TEST_F(StartTest, InfoSwitchShowsOnlyTheMessageWindowAndEndsWithZero) {
  PixvueApp::Options options;
  options.Arguments = {"/iz"};
  PixvueApp app(D(), options);
  ASSERT_TRUE(app.Process().Started()) << app.Why();
  const std::optional<TopWindow> message =
      D().WaitForWindow("Zelto Info", app.WindowPid(), Millis(30000));
  ASSERT_TRUE(message.has_value()) << "no \"Zelto Info\" window; the program's output:\n"
                                   << app.Log();
  app.Screenshot("zelto-info");
  for (const TopWindow& w : D().TopWindows()) {
    if (w.Pid == app.WindowPid()) {
      EXPECT_EQ(w.Name, "Zelto Info") << "another window of the program is shown";
    }
  }
  ASSERT_TRUE(D().Focus(message->Id));
  D().Key("Return");
  const std::optional<ChildEnd> end = app.Process().Wait(Millis(15000));
  ASSERT_TRUE(end.has_value()) << "the program is still running after Enter";
  EXPECT_EQ(*end, ExitedWith(0)) << end->Describe();
  EXPECT_FALSE(D().FindWindow(kMainTitle, app.WindowPid()).has_value());
}

TEST_F(StartTest, OtherFirstArgumentsStartTheWindow) {
  const std::vector<std::vector<std::string>> cases = {{"/IZ"}, {"/iz2"}, {"-iz"},
                                                       {"iz"},  {""},     {"x", "/iz"}};
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE("arguments: \"" + (arguments.empty() ? "" : arguments[0]) + "\"" +
                 (arguments.size() > 1 ? " \"" + arguments[1] + "\"" : ""));
    PixvueApp::Options options;
    options.Arguments = arguments;
    auto app = Start(options);
    ASSERT_TRUE(app);
    EXPECT_FALSE(D().FindWindow("Zelto Info", app->WindowPid()).has_value());
    CloseAndExpectZero(*app);
  }
}

}  // namespace
}  // namespace pixvue::gtk_e2e
