// Our pack components on the headless window system, each wired to recorders.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "components/controls.h"
#include "components/dialogs.h"
#include "components/drop_file.h"
#include "components/main_form.h"
#include "components/win_tools.h"
#include "platform/headless/headless_window_system.h"
#include "runtime/link.h"
#include "view/pixvue_view.h"

namespace pixvue {
namespace {

// Records every value it is handed: the first value's text ("<null>" for Null) and the
// chained values behind it.
struct Recorder {
  std::vector<std::string> seen;
  std::vector<std::vector<std::int32_t>> chained;
  std::vector<DataTag> kinds;
  // Adds one entry to each of the three vectors per call, so index i in seen, chained and kinds
  // belongs to the same delivery. Nothing is cleared between calls; tests compare the whole
  // history.
  void Take(TData& value) {
    kinds.push_back(value.Kind());
    seen.push_back(value.Is(DataTag::Null) ? "<null>" : ToString(value));
    std::vector<std::int32_t> rest;
    // Starts at value.Next, so the first value stays out of chained; a value with nothing behind
    // it gives an empty inner vector.
    for (const TData* n = value.Next; n != nullptr; n = n->Next)
      rest.push_back(ToInteger(*n));
    chained.push_back(rest);
  }
};

// Owns one headless window system, one initialised but still hidden main window and the children a
// test asks for. A test creates a child, fills in its settings, calls Init, binds recorders, then
// plays the user through system and compares what arrived.
class ComponentsTest : public ::testing::Test {
 protected:
  // Links deliver nothing while the dispatcher is off, so it is switched on once before the first
  // test of the suite.
  static void SetUpTestSuite() { Dispatcher::Activate(); }

  // The form is made and initialised here because Child hands its pointer to each new control as
  // the parent.
  ComponentsTest() {
    form = std::make_unique<TZEMainForm>(system);
    form->Width = 626;
    form->Height = 324;
    form->Caption = "test";
    form->Init();
  }
  // A destructor body runs before the members are destroyed, so form and children still exist
  // here. Recorders local to a test body are already gone, so a test that records start-up events
  // has to call Start itself.
  ~ComponentsTest() override {
    // Start-up entries of these components must not outlive them.
    StartupList::Global().Run();
  }

  void Start() { StartupList::Global().Run(); }
  // Shows the window without the start-up work, so that the user can reach it.
  void ShowForm() { form->Control()->SetVisible(true); }
  NativeHandle H(const TZEWin& win) { return win.Control()->Handle(); }
  // Dereferences the result of Find unchecked, so the window must exist: call it after Init. The
  // result is a reference to the system's own record; copy what has to be compared across an
  // action.
  const HeadlessWindowState& State(const TZEWin& win) { return *system.Find(H(win)); }

  // A child of the window, kept until the fixture ends (after the start-up work ran).
  template <class T>
  T* Child(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    // Init is left to the caller, because settings such as Strings, AutoSize or Min have to be in
    // place before it runs.
    auto c = std::make_unique<T>(system, form.get());
    c->Left = left;
    c->Top = top;
    c->Width = width;
    c->Height = height;
    // The raw pointer is taken before the move empties c. It stays valid when children grows,
    // since the vector moves the owning pointers and not the controls.
    T* child = c.get();
    children.push_back(std::move(c));
    return child;
  }

  // Declaration order matters: members are destroyed in reverse, so the children go first, then
  // the form they were given as parent, and last the window system they were all built on.
  HeadlessWindowSystem system;
  std::unique_ptr<TZEMainForm> form;
  std::vector<std::unique_ptr<TZEWin>> children;
};

// --- List box ------------------------------------------------------------------------

TEST_F(ComponentsTest, ListBoxClickedSendsTheIndexOrTheTextWithTheDataWordChained) {
  auto by_index = Child<TZEListBox>(10, 10, 80, 95);
  // Items are separated by CR LF, so this makes three, with indexes 0 to 2.
  by_index->Strings = "Center\r\nStretch\r\nScaleMin";
  by_index->Init();
  auto by_text = Child<TZEListBox>(100, 10, 80, 95);
  by_text->SendText = true;
  by_text->Strings = "C:\\a.png\r\nC:\\b.png";
  by_text->Init();
  ShowForm();
  Recorder index_seen, text_seen;
  // The last argument of Bind is the data word of the link. It arrives chained behind the value,
  // which is why chained[0] is expected to hold a single 0.
  by_index->Clicked.Bind<&Recorder::Take>(index_seen, 0);
  by_text->Clicked.Bind<&Recorder::Take>(text_seen, 0);

  ASSERT_TRUE(system.ClickItem(H(*by_index), 2));
  ASSERT_TRUE(system.PressArrow(H(*by_index), false));  // up to item 1
  // The call itself succeeds although no item 7 exists; the proof that nothing was sent is that
  // index_seen holds just "2" and "1".
  ASSERT_TRUE(system.ClickItem(H(*by_index), 7));       // below the items: nothing
  EXPECT_EQ(index_seen.seen, (std::vector<std::string>{"2", "1"}));
  EXPECT_EQ(index_seen.kinds[0], DataTag::Integer);
  EXPECT_EQ(index_seen.chained[0], std::vector<std::int32_t>{0});

  ASSERT_TRUE(system.PressArrow(H(*by_text), true));  // nothing selected: the first item
  ASSERT_TRUE(system.PressArrow(H(*by_text), true));
  // The third press returns true as well, but text_seen must stay at two entries because the
  // selection did not move.
  ASSERT_TRUE(system.PressArrow(H(*by_text), true));  // already at the last: no change
  EXPECT_EQ(text_seen.seen, (std::vector<std::string>{"C:\\a.png", "C:\\b.png"}));
  EXPECT_EQ(text_seen.kinds[0], DataTag::String);
  EXPECT_EQ(text_seen.chained[1], std::vector<std::int32_t>{0});
}

TEST_F(ComponentsTest, ListBoxAddItemAppendsWithoutSelectingOrFiring) {
  auto list = Child<TZEListBox>(0, 0, 135, 285);
  list->SendText = true;
  list->Init();
  Recorder clicked;
  list->Clicked.Bind<&Recorder::Take>(clicked, 0);
  ComponentLink add;
  add.Bind<&TZEListBox::AddItem>(*list, 0);
  FireString(add, "A");
  FireString(add, "B");
  // The repeated "A" must become an item of its own: duplicates are kept, in order of arrival.
  FireString(add, "A");
  EXPECT_EQ(State(*list).Items, (std::vector<std::string>{"A", "B", "A"}));
  // -1 stands for no selection.
  EXPECT_EQ(State(*list).Selected, -1);
  EXPECT_TRUE(clicked.seen.empty());

  // A connected text input wins over the incoming value.
  struct Fixed {
    void Answer(TData& r) { MakeString(r, "from input"); }
  } fixed;
  list->AddedText.Bind<&Fixed::Answer>(fixed, 0);
  // The link still carries a text, but the list asks AddedText when it is connected, so "ignored"
  // must not show up as the last item.
  FireString(add, "ignored");
  EXPECT_EQ(State(*list).Items.back(), "from input");
}

TEST_F(ComponentsTest, ListBoxItemsArrayGetsSetsCountsAndAdds) {
  auto list = Child<TZEListBox>(0, 0, 135, 285);
  list->Strings = "a\r\nb";
  list->Init();
  TData first, second;
  list->Items(first);
  list->Items(second);
  ASSERT_TRUE(first.Is(DataTag::Array));
  EXPECT_EQ(first.Array, second.Array) << "made once and kept";
  const ArrayAccess& items = *first.Array;
  EXPECT_EQ(items.Count(), 2);

  TData item = StringValue("untouched");
  EXPECT_TRUE(items.Get(IntegerValue(1), item));
  EXPECT_EQ(item.Text, "b");
  // An index may also come as numeric text: "0" finds the first item just as the integer would.
  EXPECT_TRUE(items.Get(StringValue("0"), item));
  EXPECT_EQ(item.Text, "a");
  // With two items, 2 is the first index past the end. Each refused index must return false and
  // leave the output alone, so out is made afresh with a marker text on each pass.
  for (const TData& bad : {IntegerValue(2), IntegerValue(-1), StringValue("x"), NullValue()}) {
    TData out = StringValue("untouched");
    EXPECT_FALSE(items.Get(bad, out)) << ToString(bad);
    EXPECT_EQ(out.Text, "untouched");
  }

  items.Set(IntegerValue(0), StringValue("A"));
  // Setting past the end is ignored and does not lengthen the list; otherwise the count below
  // would not be 3.
  items.Set(IntegerValue(5), StringValue("nowhere"));
  items.Add(StringValue("c"));
  EXPECT_EQ(State(*list).Items, (std::vector<std::string>{"A", "b", "c"}));
  // The same access object said 2 before the Add, so it reads the live list and not a copy made
  // when Items was called.
  EXPECT_EQ(items.Count(), 3);
}

// --- Edit box --------------------------------------------------------------------------

TEST_F(ComponentsTest, EditSetTextReplacesTheTextAndKeepsTheCaret) {
  auto edit = Child<TZEEdit>(165, 250, 325, 20);
  edit->Text = "F:\\ICONS";
  edit->Init();
  ShowForm();
  EXPECT_EQ(State(*edit).Text, "F:\\ICONS");
  // The caret is placed through the native control, since the test needs a position that is
  // neither the start nor the end of the text.
  static_cast<NativeEdit*>(edit->Control())->SetCaretPosition(3);

  ComponentLink set;
  set.Bind<&TZEEdit::SetText>(*edit, 0);
  FireString(set, "D:\\output\\icons");
  EXPECT_EQ(State(*edit).Text, "D:\\output\\icons");
  // The new text has 15 characters, so position 3 still exists and is kept. With "E:" next, 3 lies
  // past the end and becomes 2, the length of the text.
  EXPECT_EQ(State(*edit).Caret, 3);
  FireString(set, "E:");  // a caret past the new end stays at the end
  EXPECT_EQ(State(*edit).Caret, 2);
  // Null counts as empty text, which also clears the box for the typing below.
  FireNull(set);
  EXPECT_EQ(State(*edit).Text, "");

  TData current;
  system.Type(H(*edit), "abc");
  edit->CurrentText(current);
  ASSERT_TRUE(current.Is(DataTag::String));
  EXPECT_EQ(current.Text, "abc");
}

TEST_F(ComponentsTest, EditReportsChangesAndEnterAndHandsItsControlToTheAttachment) {
  auto edit = Child<TZEEdit>(0, 0, 100, 20);
  edit->Init();
  ShowForm();
  Recorder changed, enter, attached;
  edit->Changed.Bind<&Recorder::Take>(changed, 0);
  edit->EnterPressed.Bind<&Recorder::Take>(enter, 0);
  edit->Attachment.Bind<&Recorder::Take>(attached, 0);
  system.Type(H(*edit), "ab");
  system.PressEnter(H(*edit));
  // Typing reports once per character, each time with the whole text so far. Enter adds an entry
  // to enter but none to changed.
  EXPECT_EQ(changed.seen, (std::vector<std::string>{"a", "ab"}));
  EXPECT_EQ(enter.seen, std::vector<std::string>{"ab"});
  EXPECT_TRUE(attached.seen.empty()) << "only in the start-up work";
  Start();
  // The attachment receives the native handle as its value; the recorder turns it into text, hence
  // to_string.
  EXPECT_EQ(attached.seen, std::vector<std::string>{std::to_string(H(*edit))});
}

// --- Track bar ---------------------------------------------------------------------------

TEST_F(ComponentsTest, TrackBarSendsEveryUserMoveButTheEndOfTrack) {
  auto bar = Child<TZETrackBar>(165, 205, 135, 30);
  bar->Min = 50;
  bar->Max = 1000;
  bar->Position = 100;
  bar->Init();
  ShowForm();
  Recorder changed, started, ended;
  bar->PositionChanged.Bind<&Recorder::Take>(changed, 0);
  bar->MoveStarted.Bind<&Recorder::Take>(started, 0);
  bar->MoveEnded.Bind<&Recorder::Take>(ended, 0);
  EXPECT_EQ(State(*bar).Position, 100);
  EXPECT_TRUE(changed.seen.empty()) << "the initial position is never sent";

  system.DragThumb(H(*bar), {120, 2000});  // the range holds the thumb at 1000
  // Two drag positions give three changes: 120, then 2000 held at 1000, then 1000 once more, so a
  // change is reported even where the position stays the same.
  EXPECT_EQ(changed.seen, (std::vector<std::string>{"120", "1000", "1000"}));
  system.PressTrackBarKey(H(*bar), TrackBarMove::LineUp);
  system.PressTrackBarKey(H(*bar), TrackBarMove::Top);
  // One line up from 1000 gives 999, and Top goes to Min, which is 50 and not 0.
  EXPECT_EQ(changed.seen, (std::vector<std::string>{"120", "1000", "1000", "999", "50"}));
  // The drag counts as one move, started at 120 and ended at 1000, while each key press is a
  // complete move with its own start and end.
  EXPECT_EQ(started.seen, (std::vector<std::string>{"120", "999", "50"}));
  EXPECT_EQ(ended.seen, (std::vector<std::string>{"1000", "999", "50"}));
}

// --- Label ---------------------------------------------------------------------------

TEST_F(ComponentsTest, LabelSizesItselfToItsText) {
  auto sized = Child<TZELabel>(190, 180, 97, 17);
  sized->Caption = "Zoom(Center mode)";
  sized->Init();
  auto fixed = Child<TZELabel>(10, 10, 97, 17);
  fixed->Caption = "Zoom(Center mode)";
  fixed->AutoSize = false;
  fixed->Init();
  // The expected size is measured by the control itself, so the test does not depend on the
  // metrics of a particular font.
  const Size text = sized->Control()->TextExtent("Zoom(Center mode)");
  EXPECT_EQ(State(*sized).Bounds, (Rect{190, 180, text.Width, text.Height}));
  // Guards the test: if the text happened to measure 97, the width set above, the sized label
  // could not be told from an unsized one.
  EXPECT_NE(text.Width, 97);
  EXPECT_EQ(State(*fixed).Bounds, (Rect{10, 10, 97, 17}));
}

// --- TZEWin ----------------------------------------------------------------------------

TEST_F(ComponentsTest, WinAppliesItsSettingsAndKeepsTheNativeSizeForZero) {
  auto button = Child<TZEButton>(5, 6, 0, 0);  // zero: the control's own size
  button->Color = 0x00123456;
  button->SunkenEdge = true;
  button->TabStop = false;
  button->Enabled = false;
  button->Font.Size = 10;
  button->Font.Style = TFontRec::Bold | TFontRec::Italic;
  button->Font.Color = kColorWindow;
  button->Caption = "Go";
  button->Init();
  const HeadlessWindowState& s = State(*button);
  EXPECT_EQ(s.Bounds.Left, 5);
  EXPECT_EQ(s.Bounds.Top, 6);
  EXPECT_GT(s.Bounds.Width, 0);
  // The size the native control chose is written back to the component, replacing the 0 it was
  // given.
  EXPECT_EQ(button->Width, s.Bounds.Width);
  EXPECT_EQ(s.Color, 0x00123456u);
  EXPECT_TRUE(s.SunkenEdge);
  EXPECT_FALSE(s.TabStop);
  EXPECT_FALSE(s.Enabled);
  EXPECT_TRUE(s.Visible);
  EXPECT_EQ(s.Text, "Go");
  // 10 points at 96 dots per inch are 10 * 96 / 72 = 13.33 pixels, cut to 13; the minus sign is
  // the Windows way to ask for character height rather than cell height.
  EXPECT_EQ(s.Font.Height, -13);
  EXPECT_EQ(s.Font.Styles, FontSpec::Bold | FontSpec::Italic);
  // kColorWindow names a system colour, so the expected value is looked up in the window system
  // instead of being written as a number.
  EXPECT_EQ(s.Font.Color, system.SystemColor(kSysColorWindow));

  button->Init();  // a second Init makes nothing new
  EXPECT_EQ(system.LiveWindows(HeadlessKind::Button).size(), 1u);
}

TEST_F(ComponentsTest, ButtonClickedFiresNullOnlyWhenUsable) {
  auto button = Child<TZEButton>(0, 0, 50, 20);
  button->Init();
  Recorder clicked;
  button->Clicked.Bind<&Recorder::Take>(clicked, 0);
  // This refused click must not be recorded either: after the successful one, clicked holds a
  // single "<null>".
  EXPECT_FALSE(system.Click(H(*button))) << "the form is still hidden";
  Start();
  EXPECT_TRUE(system.Click(H(*button)));
  EXPECT_EQ(clicked.seen, std::vector<std::string>{"<null>"});
}

// --- Main window ---------------------------------------------------------------------------

TEST_F(ComponentsTest, MainFormFiresCreatedBeforeItShowsAndGivesItsHandle) {
  // Notes whether the form is visible at the very moment Created fires; checking afterwards could
  // not show the order.
  struct Witness {
    HeadlessWindowSystem* system;
    NativeHandle form;
    std::vector<bool> visible_then;
    void Take(TData&) { visible_then.push_back(system->Find(form)->Visible); }
  } witness{&system, H(*form), {}};
  form->Created.Bind<&Witness::Take>(witness, 0);
  EXPECT_FALSE(State(*form).Visible);
  // StartStep already shows the taskbar entry, but the Created event and the showing of the window
  // wait for the start-up list that Start runs.
  form->StartStep();
  EXPECT_TRUE(form->TaskbarEntryVisible());
  Start();
  // One entry holding false proves two things: Created fired exactly once, and the window was
  // still hidden then.
  EXPECT_EQ(witness.visible_then, std::vector<bool>{false});
  EXPECT_TRUE(State(*form).Visible);

  TData handle;
  form->WindowHandle(handle);
  ASSERT_TRUE(handle.Is(DataTag::Integer));
  EXPECT_EQ(static_cast<NativeHandle>(handle.Integer), H(*form));
}

// --- Window tools ---------------------------------------------------------------------------

TEST_F(ComponentsTest, WinToolsSetsTopmostByTheIncomingValue) {
  TZEWinTools tools(system);
  // The tools hold no window of their own; they ask this link for the handle, here answered by the
  // form.
  tools.WindowHandle.Bind<&TZEMainForm::WindowHandle>(*form, 0);
  ComponentLink set;
  set.Bind<&TZEWinTools::SetTopmost>(tools, 1);
  struct Case {
    // Of these values just the integer 0 switches topmost off; Null and both texts, even "0",
    // switch it on. A 0 stands before 2 and before the empty text, so their true has to be set and
    // cannot be left over.
    TData value;
    bool topmost;
  } cases[] = {{NullValue(), true},      {IntegerValue(0), false}, {IntegerValue(2), true},
               {StringValue("0"), true}, {IntegerValue(0), false}, {StringValue(""), true}};
  for (Case& c : cases) {
    // The text is taken before firing, because link handlers receive a non-const reference and may
    // change the value.
    const std::string what = ToString(c.value);
    FireEvent(set, c.value);
    EXPECT_EQ(State(*form).Topmost, c.topmost) << "value [" << what << "]";
  }
  // auto makes a copy here; a reference into the state would change along with the window and
  // always compare equal.
  const auto before = State(*form).Bounds;
  FireNull(set);
  EXPECT_EQ(State(*form).Bounds, before) << "neither moved nor resized";
}

// --- Drop receiver ---------------------------------------------------------------------------

TEST_F(ComponentsTest, DropFileRegistersAtStartAndFiresEachPathCut) {
  std::vector<std::string> before_us;
  // Installed before the drop receiver is made, so the receiver finds a handler in place that it
  // has to call and later restore.
  form->Form()->OnFilesDropped = [&](const std::vector<std::string>& paths) {
    before_us.insert(before_us.end(), paths.begin(), paths.end());
  };
  // Held by its own pointer rather than among the children, so that it can be destroyed in the
  // middle of the test.
  auto drop = std::make_unique<TZEDropFile>(*form);
  Recorder dropped, started, ended;
  drop->FileDropped.Bind<&Recorder::Take>(dropped, 0);
  drop->DropStarted.Bind<&Recorder::Take>(started, 0);
  drop->DropEnded.Bind<&Recorder::Take>(ended, 0);
  form->StartStep();
  EXPECT_FALSE(system.DropFiles(H(*form), {"early"})) << "not a drop target before the start";
  Start();
  ASSERT_TRUE(State(*form).AcceptsDrops);

  // Every path whole, however long (a cut one could name another file), in UTF-8 too.
  const std::string p258(258, 'b'), p259(259, 'c'), p300(300, 'd');
  // Grows in whole characters, 2 + 3 bytes a pass: from 3 bytes, 120 passes give 603, so the text
  // never ends inside a UTF-8 sequence.
  std::string wide_letters = "C:\\";
  while (wide_letters.size() < 600)
    wide_letters += "\xC3\xBC\xE6\x97\xA5";  // ü, 日
  ASSERT_TRUE(
      system.DropFiles(H(*form), {"C:\\x\\A.png", p258, p259, p300, wide_letters, "C:\\dir"}));
  EXPECT_EQ(dropped.seen,
            (std::vector<std::string>{"C:\\x\\A.png", p258, p259, p300, wide_letters, "C:\\dir"}));
  EXPECT_EQ(dropped.kinds[0], DataTag::String);
  // The start event carries the number of paths, the end event Null.
  EXPECT_EQ(started.seen, std::vector<std::string>{"6"});
  EXPECT_EQ(ended.seen, std::vector<std::string>{"<null>"});
  EXPECT_EQ(before_us.size(), 6u) << "the previous handler still gets the drop";
  EXPECT_EQ(before_us[3], p300);

  drop.reset();
  EXPECT_FALSE(State(*form).AcceptsDrops);
  before_us.clear();
  // Destroying the receiver turned drops off, so they are switched on by hand; without this the
  // drop would be refused and the restored handler never tried.
  form->Form()->AcceptDroppedFiles(true);
  system.DropFiles(H(*form), {"after"});
  EXPECT_EQ(before_us, std::vector<std::string>{"after"}) << "the handler is given back";
  EXPECT_EQ(dropped.seen.size(), 6u);
}

// --- Dialogs ---------------------------------------------------------------------------

TEST_F(ComponentsTest, OpenDialogIsMadeOnFirstUseAndForwardsTheChoice) {
  TZEODialog dialog(system, *form);
  dialog.Filter = "Png|*.png";
  dialog.Title = "Open Dialog";
  dialog.InitialDir = ".";
  dialog.FileName = "nul";
  Recorder chosen, cancelled;
  dialog.FileChosen.Bind<&Recorder::Take>(chosen, 0);
  dialog.Cancelled.Bind<&Recorder::Take>(cancelled, 0);
  ComponentLink show;
  show.Bind<&TZEODialog::ShowDialog>(dialog, 0);
  // Counts creations in the system's log, which tells one dialog shown three times from three
  // dialogs.
  auto dialogs_made = [&] {
    return std::count(system.Log().begin(), system.Log().end(), "create OpenFileDialog");
  };
  EXPECT_EQ(dialogs_made(), 0);

  // Answers are queued and used up in order, one per showing.
  system.AnswerOpenFileDialog("C:\\pics\\a.png");
  system.AnswerOpenFileDialog(std::nullopt);
  system.AnswerOpenFileDialog(std::string(262, 'x'));  // too long: the dialog fails
  FireString(show, "other.png");  // the file-name setting wins over the incoming text
  FireNull(show);
  FireNull(show);
  EXPECT_EQ(chosen.seen, std::vector<std::string>{"C:\\pics\\a.png"});
  EXPECT_EQ(chosen.kinds[0], DataTag::String);
  // The dismissed dialog and the failed one look the same to the receiver: each fires Cancelled
  // with Null.
  EXPECT_EQ(cancelled.seen, (std::vector<std::string>{"<null>", "<null>"}));
  EXPECT_EQ(dialogs_made(), 1);
  ASSERT_EQ(system.OpenFileShowings().size(), 3u);
  for (const auto& showing : system.OpenFileShowings()) {
    EXPECT_EQ(showing.FileName, "nul");
    EXPECT_EQ(showing.Owner, H(*form));
    EXPECT_EQ(showing.Options.Filter, "Png|*.png");
    EXPECT_EQ(showing.Options.Title, "Open Dialog");
    EXPECT_EQ(showing.Options.InitialFolder, ".");
  }

  // Without a file-name setting the incoming text fills the box.
  dialog.FileName.clear();
  FireString(show, "typed.png");
  EXPECT_EQ(system.OpenFileShowings().back().FileName, "typed.png");
}

TEST_F(ComponentsTest, FolderDialogOpensAtItsFolderEveryTimeAndForwardsTheChoice) {
  TZEBrowse browse(system, *form);
  browse.Title = "Select Object";
  browse.Folder = "F:\\ICONS";
  Recorder chosen, cancelled;
  browse.FolderChosen.Bind<&Recorder::Take>(chosen, 0);
  browse.Cancelled.Bind<&Recorder::Take>(cancelled, 0);
  ComponentLink show;
  show.Bind<&TZEBrowse::ShowDialog>(browse, 0);

  system.AnswerFolderDialog("D:\\out");
  system.AnswerFolderDialog(std::nullopt);
  system.AnswerFolderDialog("");  // an item without a file-system path
  system.AnswerFolderDialog("E:\\");
  for (int i = 0; i < 4; ++i)
    FireNull(show);
  EXPECT_EQ(chosen.seen, (std::vector<std::string>{"D:\\out", "E:\\"}));
  // The dismissed dialog and the empty path both end in Cancelled; an empty folder is never
  // forwarded as a choice.
  EXPECT_EQ(cancelled.seen.size(), 2u);
  EXPECT_EQ(browse.Path(), "E:\\");
  for (const auto& showing : system.FolderShowings()) {
    // Still the folder from the settings after "D:\out" was chosen: the choice goes to Path and
    // does not move the starting point.
    EXPECT_EQ(showing.Options.InitialSelection, "F:\\ICONS");
    EXPECT_EQ(showing.Options.Title, "Select Object");
    EXPECT_EQ(showing.Owner, H(*form));
  }
}

// --- Image view ---------------------------------------------------------------------------

TEST_F(ComponentsTest, ImageViewPaintsItsBackgroundColour) {
  auto view = Child<TZEPixvue>(315, 25, 275, 155);
  // The three channels are equal, so the comparison with the painted pixels holds whichever order
  // red and blue are stored in.
  view->Color = 0xC0C0C0;
  // Three bytes are too few for a PNG, whose signature alone takes eight, so they yield no picture
  // and the background has to fill the whole view.
  view->SetDefaultPicture({1, 2, 3});
  view->Init();
  EXPECT_EQ(view->PaintStretchMode(), StretchMode::Halftone);
  EXPECT_EQ(view->Zoom(), 100);
  EXPECT_EQ(view->DefaultPicture(), (std::vector<std::uint8_t>{1, 2, 3}));
  Start();
  const HeadlessFramebuffer fb = system.Paint(H(*view));
  ASSERT_EQ(fb.Extent, (Size{275, 155}));
  EXPECT_TRUE(
      std::all_of(fb.Pixels.begin(), fb.Pixels.end(), [](Rgb p) { return p == 0xC0C0C0u; }));
}

}  // namespace
}  // namespace pixvue
