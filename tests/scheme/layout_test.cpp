// The main window as the scheme builds it: every component, setting and rectangle; the
// anchors after resizes; centring; creation and teardown order; the start-up work.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/scheme/scheme_rig.h"

namespace pixvue {
namespace {

using testing::kTestButtonFace;
using testing::kTestWindow;
using testing::SchemeRig;

// GoogleTest makes a new fixture object for each test, so each one starts with its own rig and
// chooses itself when to build the scheme and when to start it.
class LayoutTest : public ::testing::Test {
 protected:
  SchemeRig rig;
};

// Compared forwards with the creation record and backwards with the freeing record. Names repeat
// because a class can be used more than once: there are four buttons and two list boxes, so the
// position tells them apart.
const std::vector<std::string> kCreationOrder = {
    "TZEMainForm", "TZEPixvue",    "TZEListBox",   "TZEButton",  "TZEODialog",
    "TZETrackBar", "TZEPngToIcon", "TZEEdit",      "TZEButton",  "TZEBrowse",
    "TZEMemory",   "TZEButton",    "TZEDropFile",  "TZEListBox", "TZELabel",
    "TZEWinTools", "TZEButton",    "TZEArrayEnum", "TZEHub"};

// One expected row per windowed component. The text also serves as the string to measure when the
// row describes a label.
struct ControlRow {
  const char* what;
  // A plain function pointer, so the lambdas in the table can't capture anything. They spell out
  // the return type to give back the base reference instead of a copy.
  TZEWin& (*get)(TClassMainForm_5A36160&);
  HeadlessKind kind;
  Rect bounds;
  Rgb color;
  bool sunken;
  const char* text;
};

TEST_F(LayoutTest, EveryWindowedComponentHasItsSettingsAndRectangle) {
  rig.BuildAndStart();
  const ControlRow rows[] = {
      {"image view",
       [](TClassMainForm_5A36160& s) -> TZEWin& { return s.ImageView(); },
       HeadlessKind::PaintBox,
       {315, 25, 275, 155},
       0xC0C0C0,
       false,
       ""},
      {"mode list",
       [](TClassMainForm_5A36160& s) -> TZEWin& { return s.ModeList(); },
       HeadlessKind::ListBox,
       {175, 25, 80, 95},
       kTestWindow,
       true,
       ""},
      {"Load png file",
       [](TClassMainForm_5A36160& s) -> TZEWin& { return s.LoadButton(); },
       HeadlessKind::Button,
       {165, 140, 100, 20},
       kTestButtonFace,
       false,
       "Load png file"},
      {"zoom track bar",
       [](TClassMainForm_5A36160& s) -> TZEWin& { return s.ZoomBar(); },
       HeadlessKind::TrackBar,
       {165, 205, 135, 30},
       kTestButtonFace,
       false,
       ""},
      {"output folder",
       [](TClassMainForm_5A36160& s) -> TZEWin& { return s.OutputFolderBox(); },
       HeadlessKind::Edit,
       {165, 250, 325, 20},
       kTestWindow,
       true,
       "F:\\ICONS"},
      {"OutdirIcons",
       [](TClassMainForm_5A36160& s) -> TZEWin& { return s.OutdirButton(); },
       HeadlessKind::Button,
       {505, 250, 90, 20},
       kTestButtonFace,
       false,
       "OutdirIcons"},
      {"Create icon",
       [](TClassMainForm_5A36160& s) -> TZEWin& { return s.CreateIconButton(); },
       HeadlessKind::Button,
       {355, 205, 110, 20},
       kTestButtonFace,
       false,
       "Create icon"},
      {"file list",
       [](TClassMainForm_5A36160& s) -> TZEWin& { return s.FileList(); },
       HeadlessKind::ListBox,
       {0, 0, 135, 285},
       kTestWindow,
       true,
       ""},
      {"zoom caption",
       [](TClassMainForm_5A36160& s) -> TZEWin& { return s.ZoomCaption(); },
       HeadlessKind::Label,
       {190, 180, 0, 0},
       kTestButtonFace,
       false,
       "Zoom(Center mode)"},
      {"Create all list icon",
       [](TClassMainForm_5A36160& s) -> TZEWin& { return s.CreateAllButton(); },
       HeadlessKind::Button,
       {475, 205, 110, 20},
       kTestButtonFace,
       false,
       "Create all list icon"},
  };
  for (const ControlRow& row : rows) {
    SCOPED_TRACE(row.what);
    TZEWin& win = row.get(rig.S());
    const HeadlessWindowState& s = rig.State(win);
    EXPECT_EQ(s.Kind, row.kind);
    EXPECT_EQ(s.Parent, rig.Form());
    // Copied because the row is const and a label's size has to be filled in. The table holds 0 by
    // 0 for the caption, since its size depends on the font and not on the layout.
    Rect want = row.bounds;
    if (row.kind == HeadlessKind::Label) {
      // Sized to its text, in its own font.
      const Size text = win.Control()->TextExtent(row.text);
      want.Width = text.Width;
      want.Height = text.Height;
    }
    EXPECT_EQ(s.Bounds, want);
    EXPECT_EQ(s.Color, row.color);
    EXPECT_EQ(s.SunkenEdge, row.sunken);
    EXPECT_EQ(s.Text, row.text);
    EXPECT_TRUE(s.Visible);
    EXPECT_TRUE(s.Enabled);
    EXPECT_TRUE(s.TabStop);
    // The height of -11 belongs to the rig's default pixel density; the font height test below
    // covers other densities.
    EXPECT_EQ(s.Font, (FontSpec{"MS Sans Serif", -11, 0, 0, 1, true}));
  }
}

TEST_F(LayoutTest, MainWindowIsCentredResizableTopmostAndShownAfterTheStart) {
  rig.Build();
  // The reference is kept across Start, so the checks after it read the same window's updated
  // state without looking it up again.
  const HeadlessWindowState& form = rig.State(rig.S().MainForm());
  EXPECT_FALSE(form.Visible) << "hidden while the scheme is built";
  EXPECT_EQ(form.Kind, HeadlessKind::Form);
  EXPECT_EQ(form.Text, "Pixvue v1.0 test");
  EXPECT_EQ(form.Form.Caption, "Pixvue v1.0 test");
  EXPECT_EQ(form.Form.IconResource, "ZELT");
  EXPECT_EQ(form.Color, kTestButtonFace);
  EXPECT_FALSE(form.SunkenEdge);
  EXPECT_TRUE(form.KeyboardNavigation);
  // Centred on the 1024x768 screen: (1024 - 626) / 2 = 199 and (768 - 324) / 2 = 222.
  EXPECT_EQ(form.Bounds, (Rect{199, 222, 626, 324}));
  rig.Start();
  EXPECT_TRUE(form.Visible);
  EXPECT_TRUE(form.Topmost);
  EXPECT_TRUE(form.AcceptsDrops);
  EXPECT_EQ(form.Bounds, (Rect{199, 222, 626, 324})) << "topmost neither moves nor resizes";
  // The frame takes 626 - 610 = 16 pixels of width and 324 - 285 = 39 of height. Control
  // rectangles relate to this client area, while Resize takes the outer size.
  EXPECT_EQ(rig.S().MainForm().Form()->ClientSize(), (Size{610, 285}));
}

TEST_F(LayoutTest, OwnSettingsOfTheListsTrackBarViewAndDialogs) {
  rig.BuildAndStart();
  TClassMainForm_5A36160& s = rig.S();
  EXPECT_EQ(
      rig.State(s.ModeList()).Items,
      (std::vector<std::string>{"Center", "Stretch", "ScaleMin", "Mosaic", "None", "ScaleMax"}));
  // -1 stands for no selection, so neither list starts with a chosen entry, although the mode list
  // is already filled.
  EXPECT_EQ(rig.State(s.ModeList()).Selected, -1);
  EXPECT_FALSE(s.ModeList().SendText);
  EXPECT_TRUE(rig.State(s.FileList()).Items.empty());
  EXPECT_EQ(rig.State(s.FileList()).Selected, -1);
  EXPECT_TRUE(s.FileList().SendText);
  // Left alignment matches the file list's rectangle, which starts at (0, 0) and is 285 high, the
  // full client height.
  EXPECT_EQ(s.FileList().Align, TAlign::Left);

  const HeadlessWindowState& bar = rig.State(s.ZoomBar());
  // The start position agrees with the view's own zoom of 100 checked below. It lies inside the
  // range from 50 to 1000, so the bar doesn't have to clamp it.
  EXPECT_EQ(bar.Position, 100);
  EXPECT_EQ(bar.TrackBar.Min, 50);
  EXPECT_EQ(bar.TrackBar.Max, 1000);
  EXPECT_EQ(bar.TrackBar.TickFrequency, 1);
  EXPECT_FALSE(bar.TrackBar.ShowTicks);
  EXPECT_EQ(bar.TrackBar.ThumbLength, 16);
  EXPECT_TRUE(bar.TrackBar.ThumbBothWays);
  EXPECT_TRUE(bar.TrackBar.ToolTips);
  EXPECT_TRUE(bar.TrackBar.TransparentBackground);

  EXPECT_EQ(s.ImageView().Mode, 0);
  EXPECT_EQ(s.ImageView().DefaultFileName, "");
  EXPECT_EQ(s.ImageView().DefaultPicture(), testing::TestPictureBytes());
  EXPECT_EQ(s.ImageView().Zoom(), 100);
  EXPECT_EQ(s.ImageView().PaintStretchMode(), StretchMode::Halftone);
  // The view already holds the default picture's bytes, yet after the start it must show its
  // background alone. Counting the matching pixels and comparing with the total proves that no
  // pixel differs.
  const HeadlessFramebuffer view = rig.system.Paint(rig.H(s.ImageView()));
  ASSERT_EQ(view.Extent, (Size{275, 155}));
  EXPECT_EQ(std::count(view.Pixels.begin(), view.Pixels.end(), 0xC0C0C0u),
            static_cast<std::ptrdiff_t>(view.Pixels.size()));

  EXPECT_EQ(s.OpenDialog().Filter, "Png|*.png");
  EXPECT_EQ(s.OpenDialog().Title, "Open Dialog");
  EXPECT_EQ(s.OpenDialog().InitialDir, ".");
  EXPECT_EQ(s.OpenDialog().FileName, "nul");
  EXPECT_EQ(s.FolderDialog().Title, "Select Object");
  // The same folder as the edit box's starting text; a change to one of the two defaults needs a
  // look at the other.
  EXPECT_EQ(s.FolderDialog().Folder, "F:\\ICONS");
  // Nothing has been stored yet, so the memory must report the null tag and not an empty value of
  // another type.
  EXPECT_TRUE(s.ValueMemory().Value().Is(DataTag::Null));
  EXPECT_FALSE(s.ArrayEnumerator().Backward);
}

TEST(LayoutStandaloneTest, MissingStartPictureGivesTheViewAnEmptyStream) {
  // The last argument leaves the start picture out. The view must then hold an empty stream and
  // still be built and shown.
  SchemeRig rig({1024, 768}, 96, false);
  rig.BuildAndStart();
  EXPECT_TRUE(rig.S().ImageView().DefaultPicture().empty());
  EXPECT_TRUE(rig.State(rig.S().ImageView()).Visible);
}

TEST(LayoutStandaloneTest, FontHeightFollowsThePixelsPerInch) {
  // The heights match an 8 point font, rounded to whole pixels and negated: 8 * 96 / 72 = 10.67
  // gives -11, 8 * 120 / 72 = 13.33 gives -13, and 144 and 72 divide evenly into -16 and -8.
  for (const auto& [ppi, height] : {std::pair{96, -11}, {120, -13}, {144, -16}, {72, -8}}) {
    SchemeRig rig({1024, 768}, ppi);
    rig.BuildAndStart();
    // Walks all windows the system lists, the form included, so a control that missed the scaled
    // font is reported by its kind.
    for (const HeadlessWindowState* w : rig.system.Windows()) {
      EXPECT_EQ(w->Font.Height, height) << ppi << " ppi, " << HeadlessKindName(w->Kind);
    }
  }
}

TEST(LayoutStandaloneTest, CentresOnThePrimaryScreenTruncatingTowardZero) {
  // The place is (screen - window) / 2 for a 626x324 window. At 627x325 the remainder of 1 halves
  // to 0. At 625x323 it is -1, which also gives 0, where rounding down would give -1. At 600x300
  // the window is larger than the screen: -26 / 2 = -13 and -24 / 2 = -12.
  struct Case {
    Size screen;
    Point place;
  } cases[] = {{{1024, 768}, {199, 222}}, {{1920, 1080}, {647, 378}}, {{800, 600}, {87, 138}},
               {{627, 325}, {0, 0}},      {{625, 323}, {0, 0}},       {{600, 300}, {-13, -12}}};
  for (const Case& c : cases) {
    // The screen size goes in at construction, so each case needs a rig of its own; the previous
    // one is gone before the next is built.
    SchemeRig rig(c.screen);
    rig.BuildAndStart();
    const Rect b = rig.State(rig.S().MainForm()).Bounds;
    EXPECT_EQ((Point{b.Left, b.Top}), c.place) << c.screen.Width << "x" << c.screen.Height;
    EXPECT_EQ((Size{b.Width, b.Height}), (Size{626, 324}));
  }
}

TEST(LayoutStandaloneTest, CentresAgainWhenFirstShown) {
  SchemeRig rig({1024, 768});
  rig.Build();
  EXPECT_EQ(rig.State(rig.S().MainForm()).Bounds.Left, 199);
  // Building has already placed the window for the old screen. If showing it didn't centre it
  // again, the left edge would stay at 199 instead of (1920 - 626) / 2 = 647.
  rig.system.SetScreenSize({1920, 1080});  // the screen changed before the window showed
  rig.Start();
  EXPECT_EQ(rig.State(rig.S().MainForm()).Bounds, (Rect{647, 378, 626, 324}));
}

// --- Resizing ---------------------------------------------------------------------------

struct ResizeCase {
  // Becomes the suffix of the test's name, so it must be unique within the suite and use only
  // letters, digits and underscores.
  const char* name;
  // The whole window with its frame. The client area is 16 narrower and 39 lower, so the 200x100
  // case leaves 184x61, which is where the file list's height of 61 comes from.
  Size outer;
  // Expected rectangles: view, track bar, edit, OutdirIcons, Create icon, Create all,
  // file list.
  Rect view, bar, edit, outdir, create, create_all, files;
};

class ResizeTest : public ::testing::TestWithParam<ResizeCase> {};

// Each case resizes once from the start layout, checks the anchored controls and the fixed ones,
// then returns to the start size. The return trip catches rounding or clamping that would build up
// over several resizes.
TEST_P(ResizeTest, ControlsFollowTheirAnchors) {
  const ResizeCase& c = GetParam();
  SchemeRig rig;
  rig.BuildAndStart();
  TClassMainForm_5A36160& s = rig.S();
  // Keeps copies of the rectangles, taken before the resize, for the three controls that must not
  // move. A reference to the live state would follow a wrong move and hide it.
  std::vector<std::pair<NativeHandle, Rect>> still;
  for (TZEWin* w :
       std::initializer_list<TZEWin*>{&s.ModeList(), &s.LoadButton(), &s.ZoomCaption()}) {
    still.emplace_back(rig.H(*w), rig.State(*w).Bounds);
  }
  ASSERT_TRUE(rig.system.Resize(rig.Form(), c.outer));
  EXPECT_EQ(rig.State(s.ImageView()).Bounds, c.view);
  EXPECT_EQ(rig.State(s.ZoomBar()).Bounds, c.bar);
  EXPECT_EQ(rig.State(s.OutputFolderBox()).Bounds, c.edit);
  EXPECT_EQ(rig.State(s.OutdirButton()).Bounds, c.outdir);
  EXPECT_EQ(rig.State(s.CreateIconButton()).Bounds, c.create);
  EXPECT_EQ(rig.State(s.CreateAllButton()).Bounds, c.create_all);
  EXPECT_EQ(rig.State(s.FileList()).Bounds, c.files);
  for (const auto& [handle, bounds] : still)
    EXPECT_EQ(rig.system.Find(handle)->Bounds, bounds);

  // Back to the start size: every control is where it began.
  ASSERT_TRUE(rig.system.Resize(rig.Form(), {626, 324}));
  // Matters most after the tiny case, where the view's width was cut to 0. Adding the 426 pixels
  // back to that 0 would give 426, so the width has to come from the original layout to be 275
  // again.
  EXPECT_EQ(rig.State(s.ImageView()).Bounds, (Rect{315, 25, 275, 155}));
  EXPECT_EQ(rig.State(s.ZoomBar()).Bounds, (Rect{165, 205, 135, 30}));
  EXPECT_EQ(rig.State(s.OutputFolderBox()).Bounds, (Rect{165, 250, 325, 20}));
  EXPECT_EQ(rig.State(s.OutdirButton()).Bounds, (Rect{505, 250, 90, 20}));
  EXPECT_EQ(rig.State(s.CreateIconButton()).Bounds, (Rect{355, 205, 110, 20}));
  EXPECT_EQ(rig.State(s.CreateAllButton()).Bounds, (Rect{475, 205, 110, 20}));
  EXPECT_EQ(rig.State(s.FileList()).Bounds, (Rect{0, 0, 135, 285}));
}

// Differences are against 626x324. With 100 more in width, the view and the edit box widen and
// OutdirIcons moves right. With 100 more in height, the view and the file list grow and the lower
// row of controls moves down. In the tiny case the view would be 275 - 426 wide, so it stops at 0,
// while the track bar's top goes to 205 - 224 = -19.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ResizeTest,
    ::testing::Values(ResizeCase{"wider",
                                 {726, 324},
                                 {315, 25, 375, 155},
                                 {165, 205, 135, 30},
                                 {165, 250, 425, 20},
                                 {605, 250, 90, 20},
                                 {355, 205, 110, 20},
                                 {475, 205, 110, 20},
                                 {0, 0, 135, 285}},
                      ResizeCase{"taller",
                                 {626, 424},
                                 {315, 25, 275, 255},
                                 {165, 305, 135, 30},
                                 {165, 350, 325, 20},
                                 {505, 350, 90, 20},
                                 {355, 305, 110, 20},
                                 {475, 305, 110, 20},
                                 {0, 0, 135, 385}},
                      ResizeCase{"narrower",
                                 {526, 324},
                                 {315, 25, 175, 155},
                                 {165, 205, 135, 30},
                                 {165, 250, 225, 20},
                                 {405, 250, 90, 20},
                                 {355, 205, 110, 20},
                                 {475, 205, 110, 20},
                                 {0, 0, 135, 285}},
                      ResizeCase{"shorter",
                                 {626, 224},
                                 {315, 25, 275, 55},
                                 {165, 105, 135, 30},
                                 {165, 150, 325, 20},
                                 {505, 150, 90, 20},
                                 {355, 105, 110, 20},
                                 {475, 105, 110, 20},
                                 {0, 0, 135, 185}},
                      ResizeCase{"both",
                                 {726, 424},
                                 {315, 25, 375, 255},
                                 {165, 305, 135, 30},
                                 {165, 350, 425, 20},
                                 {605, 350, 90, 20},
                                 {355, 305, 110, 20},
                                 {475, 305, 110, 20},
                                 {0, 0, 135, 385}},
                      // Smaller than the layout: stretched controls have no size left, movers go
                      // above and left of the client area.
                      ResizeCase{"tiny",
                                 {200, 100},
                                 {315, 25, 0, 0},
                                 {165, -19, 135, 30},
                                 {165, 26, 0, 20},
                                 {79, 26, 90, 20},
                                 {355, -19, 110, 20},
                                 {475, -19, 110, 20},
                                 {0, 0, 135, 61}}),
    [](const ::testing::TestParamInfo<ResizeCase>& info) { return std::string(info.param.name); });

// --- Order ------------------------------------------------------------------------------

TEST_F(LayoutTest, ComponentsAreMadeInOrderAndFreedInReverse) {
  rig.BuildAndStart();
  EXPECT_EQ(rig.created, kCreationOrder);
  const std::vector<const HeadlessWindowState*> windows = rig.system.Windows();
  std::vector<HeadlessKind> kinds;
  for (const auto* w : windows)
    kinds.push_back(w->Kind);
  using K = HeadlessKind;
  // Only 11 of the 19 components own a window. The order here is the creation order with the
  // others left out, and the teardown check below relies on these positions for its handles.
  EXPECT_EQ(kinds,
            (std::vector<K>{K::Form, K::PaintBox, K::ListBox, K::Button, K::TrackBar, K::Edit,
                            K::Button, K::Button, K::ListBox, K::Label, K::Button}));

  // A first showing makes the open dialog, so that freeing it shows too.
  rig.system.Click(rig.H(rig.S().LoadButton()));
  // Marks the end of the log so far, so that only lines written while the scheme is destroyed are
  // compared.
  const std::size_t before = rig.system.Log().size();
  rig.scheme.reset();
  std::vector<std::string> reversed(kCreationOrder.rbegin(), kCreationOrder.rend());
  EXPECT_EQ(rig.freed, reversed);

  std::vector<std::string> teardown(rig.system.Log().begin() + static_cast<std::ptrdiff_t>(before),
                                    rig.system.Log().end());
  auto h = [&](std::size_t i) { return std::to_string(windows[i]->Handle); };
  // Exact reverse of creation, with the form last because it is the parent of the other windows.
  // Components without a window show up in their own place: the drop receiver was made between
  // Create icon and the file list, the open dialog between Load png file and the track bar. The
  // folder dialog was not shown here and adds no line.
  EXPECT_EQ(teardown, (std::vector<std::string>{"destroy Button " + h(10),   // Create all list icon
                                                "destroy Label " + h(9),     // caption
                                                "destroy ListBox " + h(8),   // file list
                                                "stop drops " + h(0),        // the drop receiver
                                                "destroy Button " + h(7),    // Create icon
                                                "destroy Button " + h(6),    // OutdirIcons
                                                "destroy Edit " + h(5),      // output folder
                                                "destroy TrackBar " + h(4),  // zoom
                                                "destroy OpenFileDialog",    // open dialog
                                                "destroy Button " + h(3),    // Load png file
                                                "destroy ListBox " + h(2),   // mode list
                                                "destroy PaintBox " + h(1),  // image view
                                                "destroy Form " + h(0)}));
  EXPECT_EQ(TClassMainForm_5A36160::Current(), nullptr);
}

TEST_F(LayoutTest, StartUpWorkRunsMainWindowThenEditThenDropReceiver) {
  rig.Build();
  EXPECT_EQ(TClassMainForm_5A36160::Current(), rig.scheme.get());
  // Building only queues the work: three entries wait in the global list until Start runs them and
  // leaves it empty.
  ASSERT_EQ(StartupList::Global().Size(), 3u);
  // The edit box's entry hands its control to the attachment: make it visible here.
  struct Witness {
    HeadlessWindowSystem* system;
    std::size_t log_size = 0;
    bool called = false;
    // Stores the log's length at the moment of the call, which places a call that writes no log
    // line among those that do.
    void Take(TData&) {
      called = true;
      log_size = system->Log().size();
    }
  } witness{&rig.system};
  // Has to be bound before Start, because the entry runs during it.
  rig.S().OutputFolderBox().Attachment.Bind<&Witness::Take>(witness, 0);
  const std::size_t before = rig.system.Log().size();
  rig.Start();
  EXPECT_EQ(StartupList::Global().Size(), 0u);
  const std::vector<std::string>& log = rig.system.Log();
  const std::string form = std::to_string(rig.Form());
  // Two lines from three entries: the edit box's entry writes none, which is why the witness is
  // needed to see it.
  ASSERT_EQ(log.size(), before + 2);
  EXPECT_EQ(log[before], "topmost " + form + " on");
  EXPECT_EQ(log[before + 1], "accept drops " + form);
  ASSERT_TRUE(witness.called);
  EXPECT_EQ(witness.log_size, before + 1) << "the edit box's entry runs between the two";
}

TEST_F(LayoutTest, TabMovesThroughTheControlsInCreationOrder) {
  rig.BuildAndStart();
  TClassMainForm_5A36160& s = rig.S();
  // The caption takes part although it is a label, and the file list comes before it because it
  // was made first. Nothing is focused by the test beforehand, so the first Tab must land on the
  // image view.
  const std::vector<NativeHandle> order = {rig.H(s.ImageView()),        rig.H(s.ModeList()),
                                           rig.H(s.LoadButton()),       rig.H(s.ZoomBar()),
                                           rig.H(s.OutputFolderBox()),  rig.H(s.OutdirButton()),
                                           rig.H(s.CreateIconButton()), rig.H(s.FileList()),
                                           rig.H(s.ZoomCaption()),      rig.H(s.CreateAllButton())};
  for (NativeHandle want : order) {
    ASSERT_TRUE(rig.system.PressTab(false));
    EXPECT_EQ(rig.system.Focused(), want);
  }
  // One Tab past the last control wraps to the first. A backward Tab from there must wrap the
  // other way, to the last.
  ASSERT_TRUE(rig.system.PressTab(false));
  EXPECT_EQ(rig.system.Focused(), order.front());
  ASSERT_TRUE(rig.system.PressTab(true));
  EXPECT_EQ(rig.system.Focused(), order.back());
}

}  // namespace
}  // namespace pixvue
