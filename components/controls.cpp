/*
 * Builds the native controls behind five window components and turns their notifications into link
 * events. TZEWin::Init drives each component: CreateControl makes the control from the start
 * settings, then ConnectEvents and AfterInit run with Control() already set. The parent needs its
 * own control first, because CreateControl dereferences it. List and edit actions can arrive
 * before Init, so they check for a null control themselves.
 */
#include "components/controls.h"

namespace pixvue {

// --- TZEButton ----------------------------------------------------------------------

std::unique_ptr<NativeWindow> TZEButton::CreateControl() {
  auto button = System().CreateButton(*Parent()->Control());
  button->SetText(Caption);
  return button;
}

void TZEButton::ConnectEvents() {
  Button()->OnClicked = [this] { FireNull(Clicked); };
}

// --- TZEListBox ---------------------------------------------------------------------

TZEListBox::~TZEListBox() {
  // The base class still holds the control after this body ends, so its handler, which captures
  // this, is removed first.
  if (List() != nullptr) List()->OnSelectionChanged = nullptr;
}

// CR LF counts as one break, and two breaks in a row give an empty item: a, CR LF, LF, b yields a,
// an empty string and b.
std::vector<std::string> TZEListBox::SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::unique_ptr<NativeWindow> TZEListBox::CreateControl() {
  auto list = System().CreateListBox(*Parent()->Control());
  for (const std::string& line : SplitLines(Strings))
    list->AddItem(line);
  return list;
}

void TZEListBox::ConnectEvents() {
  List()->OnSelectionChanged = [this] { SelectionChanged(); };
}

void TZEListBox::SelectionChanged() {
  const std::int32_t index = List()->SelectedIndex();
  if (index < 0) return;
  TData data_word = IntegerValue(List()->ItemData(index));
  TData value = SendText ? StringValue(List()->ItemText(index)) : IntegerValue(index);
  // The chained record lives on this stack frame, so the link is valid only until this method
  // returns.
  value.Next = &data_word;
  FireEvent(Clicked, value);
}

void TZEListBox::AddItem(TData& value) {
  const std::string text = ReadString(value, AddedText, "");
  if (List() != nullptr) List()->AddItem(text);
}

void TZEListBox::Items(TData& record) {
  if (!array_) {
    array_ = std::make_unique<ArrayAccess>(
        ArrayAccess::For<&TZEListBox::GetItem, &TZEListBox::CountItems, &TZEListBox::SetItem,
                         &TZEListBox::AddArrayItem>(*this));
  }
  MakeArray(record, *array_);
}

bool TZEListBox::GetItem(const TData& index, TData& item) {
  const std::int32_t i = ToIndex(index);
  // With three items, index 3 returns false, which is how TZEArrayEnum finds the end of a forward
  // walk.
  if (List() == nullptr || i < 0 || i >= List()->Count()) return false;
  MakeString(item, List()->ItemText(i));
  return true;
}

std::int32_t TZEListBox::CountItems() {
  return List() != nullptr ? List()->Count() : 0;
}

void TZEListBox::SetItem(const TData& index, const TData& item) {
  const std::int32_t i = ToIndex(index);
  if (List() == nullptr || i < 0 || i >= List()->Count()) return;
  List()->SetItemText(i, ToString(item));
}

void TZEListBox::AddArrayItem(const TData& item) {
  if (List() != nullptr) List()->AddItem(ToString(item));
}

// --- TZEEdit ------------------------------------------------------------------------

TZEEdit::~TZEEdit() {
  // The start-up list was given this object in AfterInit, so it has to drop it before the object
  // goes.
  StartupList::Global().Unregister(this);
  if (Edit() != nullptr) {
    Edit()->OnChanged = nullptr;
    Edit()->OnEnter = nullptr;
  }
}

std::unique_ptr<NativeWindow> TZEEdit::CreateControl() {
  auto edit = System().CreateEdit(*Parent()->Control());
  edit->SetText(Text);
  return edit;
}

void TZEEdit::ConnectEvents() {
  Edit()->OnChanged = [this] { FireString(Changed, Edit()->Text()); };
  Edit()->OnEnter = [this] { FireString(EnterPressed, Edit()->Text()); };
}

void TZEEdit::AfterInit() {
  StartupList::Global().Register<&TZEEdit::RunStartup>(*this);
}

void TZEEdit::RunStartup() {
  if (Attachment.IsWired() && Control() != nullptr) {
    // The handle is cut to its low 32 bits and then read as signed, so 0xFFFFFFFE arrives as -2.
    FireInteger(Attachment,
                static_cast<std::int32_t>(static_cast<std::uint32_t>(Control()->Handle())));
  }
}

void TZEEdit::CurrentText(TData& record) {
  MakeString(record, Edit() != nullptr ? Edit()->Text() : Text);
}

void TZEEdit::SetText(TData& value) {
  const std::string text = ReadString(value, TextInput, "");
  if (Edit() == nullptr) return;
  // Read before the replacement, which can move the caret.
  const std::int32_t caret = Edit()->CaretPosition();
  Edit()->SetText(text);
  Edit()->SetCaretPosition(caret);
}

// --- TZELabel -----------------------------------------------------------------------

std::unique_ptr<NativeWindow> TZELabel::CreateControl() {
  auto label = System().CreateLabel(*Parent()->Control());
  label->SetText(Caption);
  return label;
}

void TZELabel::AfterInit() {
  if (!AutoSize) return;
  // The font is already set when AfterInit runs, so the text is measured as it will be drawn;
  // RememberSize then makes anchoring keep the measured size.
  const Size text = Control()->TextExtent(Caption);
  Width = text.Width;
  Height = text.Height;
  RememberSize();
  ApplyBounds();
}

// --- TZETrackBar --------------------------------------------------------------------

TZETrackBar::~TZETrackBar() {
  if (Bar() != nullptr) Bar()->OnMoved = nullptr;
}

std::unique_ptr<NativeWindow> TZETrackBar::CreateControl() {
  TrackBarOptions options;
  options.Min = Min;
  options.Max = Max;
  options.Position = Position;
  options.TickFrequency = Frequency;
  options.ShowTicks = ShowTicks;
  options.ThumbLength = ThumbLength;
  options.ThumbBothWays = ThumbBothWays;
  options.ToolTips = ToolTips;
  options.TransparentBackground = Transparent;
  return System().CreateTrackBar(*Parent()->Control(), options);
}

void TZETrackBar::ConnectEvents() {
  Bar()->OnMoved = [this](TrackBarMove move, std::int32_t position) { Moved(move, position); };
}

// Moves to 3 and 4 and a release at 4 fire MoveStarted 3, PositionChanged 3, PositionChanged 4 and
// MoveEnded 4.
void TZETrackBar::Moved(TrackBarMove move, std::int32_t position) {
  Position = position;
  if (move == TrackBarMove::EndTrack) {
    moving_ = false;
    FireInteger(MoveEnded, position);
    return;
  }
  if (!moving_) {
    // Set before firing, so a move arriving during the delivery does not start a second time.
    moving_ = true;
    FireInteger(MoveStarted, position);
  }
  FireInteger(PositionChanged, position);
}

}  // namespace pixvue
