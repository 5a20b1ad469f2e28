// The link table as the scheme fills it: for each of the nineteen links its source's
// event output or data input, the target component, the target's action or data point
// and the index; and every other event output and data input of the nineteen
// components left unwired.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/scheme/scheme_rig.h"

namespace pixvue {
namespace {

using testing::SchemeRig;

// The handler a link bound to Member calls.
template <auto Member>
LinkHandler HandlerOf() {
  // Each member pointer instantiates its own CallHandler, so the address returned here stands for
  // that one member. The tests compare it with the Handler a link holds and never call it.
  return &detail::CallHandler<Member>;
}

// Pairs a handler's address with its readable name. Used for failure messages only; no check
// passes or fails on the name.
struct NamedPoint {
  const char* name;
  LinkHandler handler;
};

// Every action and data point the scheme's components offer, to name what a link calls.
const std::vector<NamedPoint>& AllPoints() {
  // Built on the first call and kept for the rest of the run, so the reference handed out stays
  // valid. A point left out of this list does not change a result, but NameOf then reports it as
  // "an unknown handler".
  static const std::vector<NamedPoint> points = {
      {"TZEWinTools::SetTopmost", HandlerOf<&TZEWinTools::SetTopmost>()},
      {"TZEMainForm::WindowHandle", HandlerOf<&TZEMainForm::WindowHandle>()},
      {"TZEPixvue::LoadFile", HandlerOf<&TZEPixvue::LoadFile>()},
      {"TZEPixvue::SetMode", HandlerOf<&TZEPixvue::SetMode>()},
      {"TZEPixvue::SetZoom", HandlerOf<&TZEPixvue::SetZoom>()},
      {"TZEODialog::ShowDialog", HandlerOf<&TZEODialog::ShowDialog>()},
      {"TZEBrowse::ShowDialog", HandlerOf<&TZEBrowse::ShowDialog>()},
      {"TZEMemory::Store", HandlerOf<&TZEMemory::Store>()},
      {"TZEMemory::StoredValue", HandlerOf<&TZEMemory::StoredValue>()},
      {"TZEEdit::CurrentText", HandlerOf<&TZEEdit::CurrentText>()},
      {"TZEEdit::SetText", HandlerOf<&TZEEdit::SetText>()},
      {"TZEPngToIcon::Convert", HandlerOf<&TZEPngToIcon::Convert>()},
      {"TZEListBox::AddItem", HandlerOf<&TZEListBox::AddItem>()},
      {"TZEListBox::Items", HandlerOf<&TZEListBox::Items>()},
      {"TZEArrayEnum::Enumerate", HandlerOf<&TZEArrayEnum::Enumerate>()},
      {"TZEArrayEnum::Stop", HandlerOf<&TZEArrayEnum::Stop>()},
      {"TZEHub::Relay", HandlerOf<&TZEHub::Relay>()},
  };
  return points;
}

// Turns a handler back into text by a linear search on the address. Null is answered first, so a
// link without a handler reads as "nothing" rather than as an unknown one.
std::string NameOf(LinkHandler handler) {
  if (handler == nullptr) return "nothing";
  for (const NamedPoint& p : AllPoints()) {
    if (p.handler == handler) return p.name;
  }
  return "an unknown handler";
}

// The address is untyped so that components of unrelated classes fit in one list and can be
// compared with a link's Target.
struct Component {
  const char* role;
  const void* object;
};

// Made afresh on each call from the addresses inside this scheme, so it is good only while that
// scheme lives. The zoom caption is listed although no link in the table touches it: a link that
// went there by mistake could still be named.
std::vector<Component> Components(const TClassMainForm_5A36160& s) {
  return {{"main window", &s.MainForm()},
          {"image view", &s.ImageView()},
          {"mode list box", &s.ModeList()},
          {"button \"Load png file\"", &s.LoadButton()},
          {"open dialog", &s.OpenDialog()},
          {"zoom track bar", &s.ZoomBar()},
          {"converter", &s.Converter()},
          {"output-folder box", &s.OutputFolderBox()},
          {"button \"OutdirIcons\"", &s.OutdirButton()},
          {"folder dialog", &s.FolderDialog()},
          {"value memory", &s.ValueMemory()},
          {"button \"Create icon\"", &s.CreateIconButton()},
          {"drop receiver", &s.DropReceiver()},
          {"file list", &s.FileList()},
          {"zoom caption", &s.ZoomCaption()},
          {"window tools", &s.WindowTools()},
          {"button \"Create all list icon\"", &s.CreateAllButton()},
          {"array enumerator", &s.ArrayEnumerator()},
          {"event splitter", &s.EventSplitter()}};
}

// Called only from the messages streamed after a failed expectation, which gtest evaluates on
// failure alone, so rebuilding the component list each time costs a passing run nothing.
std::string RoleOf(const TClassMainForm_5A36160& s, const void* target) {
  if (target == nullptr) return "nothing";
  for (const Component& c : Components(s)) {
    if (c.object == target) return c.role;
  }
  return "an object outside the scheme";
}

// One expected link beside the real one. The number and source only label failures; target,
// handler and index are what the real link is compared with.
struct LinkRow {
  int number;
  const char* source;  // the source component and its event output or data input
  // A reference to the component's own link, not a copy: the row reads the link as it is when
  // checked, and must not outlive the scheme.
  const ComponentLink& link;
  const void* target;
  LinkHandler handler;  // the target's action or data point
  // Written by hand next to the handler; nothing checks that the two agree, so change them
  // together.
  const char* handler_name;
  std::uint16_t index;
};

// A link belongs to the component that uses it. For an event output the target is what gets
// called; for a data input (links 6, 7, 14 and 17) the target is where the value is fetched. Link
// 6 is thus held by the converter and points at the value memory's StoredValue. Several sources
// may share one point: Store is reached by links 4, 13 and 18, Convert by 11 and 19.
std::vector<LinkRow> ExpectedLinks(const TClassMainForm_5A36160& s) {
  return {
      {1, "main window Created", s.MainForm().Created, &s.WindowTools(),
       HandlerOf<&TZEWinTools::SetTopmost>(), "TZEWinTools::SetTopmost", 1},
      {2, "mode list box Clicked", s.ModeList().Clicked, &s.ImageView(),
       HandlerOf<&TZEPixvue::SetMode>(), "TZEPixvue::SetMode", 0},
      {3, "button \"Load png file\" Clicked", s.LoadButton().Clicked, &s.OpenDialog(),
       HandlerOf<&TZEODialog::ShowDialog>(), "TZEODialog::ShowDialog", 0},
      {4, "open dialog FileChosen", s.OpenDialog().FileChosen, &s.ValueMemory(),
       HandlerOf<&TZEMemory::Store>(), "TZEMemory::Store", 0},
      {5, "zoom track bar PositionChanged", s.ZoomBar().PositionChanged, &s.ImageView(),
       HandlerOf<&TZEPixvue::SetZoom>(), "TZEPixvue::SetZoom", 2},
      {6, "converter data input SourceFile", s.Converter().SourceFile, &s.ValueMemory(),
       HandlerOf<&TZEMemory::StoredValue>(), "TZEMemory::StoredValue", 0},
      {7, "converter data input OutputFolder", s.Converter().OutputFolder, &s.OutputFolderBox(),
       HandlerOf<&TZEEdit::CurrentText>(), "TZEEdit::CurrentText", 0},
      {8, "button \"OutdirIcons\" Clicked", s.OutdirButton().Clicked, &s.FolderDialog(),
       HandlerOf<&TZEBrowse::ShowDialog>(), "TZEBrowse::ShowDialog", 0},
      {9, "folder dialog FolderChosen", s.FolderDialog().FolderChosen, &s.OutputFolderBox(),
       HandlerOf<&TZEEdit::SetText>(), "TZEEdit::SetText", 0},
      {10, "value memory Stored", s.ValueMemory().Stored, &s.ImageView(),
       HandlerOf<&TZEPixvue::LoadFile>(), "TZEPixvue::LoadFile", 1},
      {11, "button \"Create icon\" Clicked", s.CreateIconButton().Clicked, &s.Converter(),
       HandlerOf<&TZEPngToIcon::Convert>(), "TZEPngToIcon::Convert", 0},
      {12, "drop receiver FileDropped", s.DropReceiver().FileDropped, &s.FileList(),
       HandlerOf<&TZEListBox::AddItem>(), "TZEListBox::AddItem", 0},
      {13, "file list Clicked", s.FileList().Clicked, &s.ValueMemory(),
       HandlerOf<&TZEMemory::Store>(), "TZEMemory::Store", 0},
      {14, "window tools data input WindowHandle", s.WindowTools().WindowHandle, &s.MainForm(),
       HandlerOf<&TZEMainForm::WindowHandle>(), "TZEMainForm::WindowHandle", 0},
      {15, "button \"Create all list icon\" Clicked", s.CreateAllButton().Clicked,
       &s.ArrayEnumerator(), HandlerOf<&TZEArrayEnum::Enumerate>(), "TZEArrayEnum::Enumerate", 0},
      {16, "array enumerator ItemVisited", s.ArrayEnumerator().ItemVisited, &s.EventSplitter(),
       HandlerOf<&TZEHub::Relay>(), "TZEHub::Relay", 0},
      {17, "array enumerator data input Items", s.ArrayEnumerator().Items, &s.FileList(),
       HandlerOf<&TZEListBox::Items>(), "TZEListBox::Items", 2},
      {18, "event splitter FirstOut", s.EventSplitter().FirstOut, &s.ValueMemory(),
       HandlerOf<&TZEMemory::Store>(), "TZEMemory::Store", 0},
      {19, "event splitter SecondOut", s.EventSplitter().SecondOut, &s.Converter(),
       HandlerOf<&TZEPngToIcon::Convert>(), "TZEPngToIcon::Convert", 0},
  };
}

// Needs no expected target, handler or index, since the only demand on such a link is that it is
// not wired.
struct UnwiredRow {
  const char* source;
  const ComponentLink& link;
};

// The event outputs and data inputs of the nineteen components that are not in the
// table. With the table's they are every one the components have: the main window,
// the four buttons, the converter, the caption, the window tools and the event
// splitter have no others.
std::vector<UnwiredRow> OtherPoints(const TClassMainForm_5A36160& s) {
  // Kept by hand. When the scheme starts to use one of these points, its row moves to
  // ExpectedLinks and the count of 19 checked below changes with it; a point newly added to a
  // component goes unchecked until it is listed.
  return {
      {"image view data input SourceFile (its file name)", s.ImageView().SourceFile},
      {"image view Clicked", s.ImageView().Clicked},
      {"mode list box data input AddedText", s.ModeList().AddedText},
      {"open dialog Cancelled", s.OpenDialog().Cancelled},
      {"open dialog data input FileNameInput", s.OpenDialog().FileNameInput},
      {"zoom track bar MoveStarted", s.ZoomBar().MoveStarted},
      {"zoom track bar MoveEnded", s.ZoomBar().MoveEnded},
      {"output-folder box Changed", s.OutputFolderBox().Changed},
      {"output-folder box EnterPressed", s.OutputFolderBox().EnterPressed},
      {"output-folder box data input TextInput", s.OutputFolderBox().TextInput},
      {"output-folder box Attachment", s.OutputFolderBox().Attachment},
      {"folder dialog Cancelled", s.FolderDialog().Cancelled},
      {"value memory data input Input", s.ValueMemory().Input},
      {"drop receiver DropStarted", s.DropReceiver().DropStarted},
      {"drop receiver DropEnded", s.DropReceiver().DropEnded},
      {"file list data input AddedText", s.FileList().AddedText},
      {"array enumerator Ended", s.ArrayEnumerator().Ended},
      {"array enumerator Broken", s.ArrayEnumerator().Broken},
  };
}

// Compares the live links with both lists. The text in when goes into each link's failure message,
// because the test runs this twice on the same scheme.
void ExpectTheLinkTable(const TClassMainForm_5A36160& s, const char* when) {
  const std::vector<LinkRow> table = ExpectedLinks(s);
  // Catches a row lost from or added to the expected list. A wrong count leaves this function at
  // once, before a single link is compared, but the calling test goes on.
  ASSERT_EQ(table.size(), 19u);
  for (const LinkRow& row : table) {
    // Prefixes any failure in this pass of the loop, for example "as constructed, link 1: main
    // window Created".
    SCOPED_TRACE(std::string(when) + ", link " + std::to_string(row.number) + ": " + row.source);
    // These are EXPECTs, so one run reports every wrong link and every wrong part of it.
    EXPECT_TRUE(row.link.IsWired());
    EXPECT_EQ(row.link.Target, row.target)
        << "goes to " << RoleOf(s, row.link.Target) << ", not " << RoleOf(s, row.target);
    // The target alone is not enough: links 4 and 6 both go to the value memory, one to Store and
    // the other to StoredValue.
    EXPECT_EQ(row.link.Handler, row.handler)
        << "calls " << NameOf(row.link.Handler) << ", not " << row.handler_name;
    EXPECT_EQ(row.link.Index, row.index);
  }
  for (const UnwiredRow& row : OtherPoints(s)) {
    // A stray link is reported with the point and component it reaches, which usually shows which
    // row it was confused with.
    EXPECT_FALSE(row.link.IsWired())
        << when << ": " << row.source << " calls " << NameOf(row.link.Handler) << " on "
        << RoleOf(s, row.link.Target);
  }
}

// Build only constructs the scheme, so the first pass shows that the constructor alone wires all
// the links. It has to come before rig.S(), which dereferences the scheme.
TEST(LinkTable, EachLinkJoinsItsSourceToItsTargetsPointWithItsIndex) {
  SchemeRig rig;
  rig.Build();
  ExpectTheLinkTable(rig.S(), "as constructed");
  // The start-up work and the dispatcher change no link.
  rig.Start();
  // The lists are rebuilt here and read the same links again, so a failure in this pass alone
  // points to the start-up steps rather than to the construction.
  ExpectTheLinkTable(rig.S(), "after the start");
}

}  // namespace
}  // namespace pixvue
