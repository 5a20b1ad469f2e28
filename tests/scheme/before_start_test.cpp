// Runs in a process of its own: the dispatcher is off until the start step, and nothing
// may reach any component before it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/scheme/scheme_rig.h"

namespace pixvue {
namespace {

using testing::SchemeRig;

// What the user's actions would send, called straight from the native controls (the
// window is hidden before the start, so the headless user cannot reach it).
void ActAsTheUser(TClassMainForm_5A36160& s) {
  static_cast<NativeButton*>(s.LoadButton().Control())->OnClicked();
  static_cast<NativeButton*>(s.OutdirButton().Control())->OnClicked();
  s.MainForm().Form()->OnFilesDropped({"C:\\dropped.png"});
}

TEST(BeforeStartTest, NothingIsDeliveredOrReadUntilTheStartStep) {
  ASSERT_FALSE(Dispatcher::IsActive());
  SchemeRig rig;
  rig.Build();
  TClassMainForm_5A36160& s = rig.S();

  // Building the scheme delivered nothing.
  EXPECT_FALSE(rig.State(s.MainForm()).Topmost);
  EXPECT_FALSE(rig.State(s.MainForm()).Visible);
  EXPECT_TRUE(s.ValueMemory().Value().Is(DataTag::Null));
  EXPECT_EQ(ReadString(s.Converter().OutputFolder), "") << "reads give Null";
  EXPECT_EQ(ReadInteger(s.WindowTools().WindowHandle), 0);

  rig.system.AnswerOpenFileDialog("C:\\chosen.png");
  rig.system.AnswerFolderDialog("D:\\chosen");
  ActAsTheUser(s);
  EXPECT_TRUE(rig.system.OpenFileShowings().empty());
  EXPECT_TRUE(rig.system.FolderShowings().empty());
  EXPECT_TRUE(rig.State(s.FileList()).Items.empty());
  EXPECT_EQ(rig.State(s.OutputFolderBox()).Text, "F:\\ICONS");

  s.MainForm().StartStep();
  EXPECT_FALSE(Dispatcher::IsActive()) << "the start step itself delivers nothing";
  Dispatcher::Activate();
  StartupList::Global().Run();
  EXPECT_TRUE(rig.State(s.MainForm()).Topmost);
  EXPECT_TRUE(rig.State(s.MainForm()).Visible);

  // The same actions now go through.
  ActAsTheUser(s);
  EXPECT_EQ(rig.system.OpenFileShowings().size(), 1u);
  EXPECT_EQ(ToString(s.ValueMemory().Value()), "C:\\chosen.png");
  EXPECT_EQ(rig.State(s.OutputFolderBox()).Text, "D:\\chosen");
  EXPECT_EQ(rig.State(s.FileList()).Items, std::vector<std::string>{"C:\\dropped.png"});
  EXPECT_EQ(ReadString(s.Converter().OutputFolder), "D:\\chosen");
}

}  // namespace
}  // namespace pixvue
