/*
 * Stands in for a real screen: a control here is only a thin object over a record that the window
 * system owns, and simulated user actions change that record and call the control's handlers
 * directly. Constructing a control registers it and gets back its record and handle; destroying it
 * clears the object pointer but keeps the record for later inspection. User actions look the
 * handle up, most of them also checking kind and usability, then update the state first and call
 * the handler last, so a handler sees the new values. Painting happens only when asked for, into
 * one framebuffer per window. Dialogs never wait: they take the next queued answer and record what
 * was shown.
 */
#include "platform/headless/headless_window_system.h"

#include "platform/pixel_canvas.h"
#include "platform/system_colors.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pixvue {

const char* HeadlessKindName(HeadlessKind kind) {
  switch (kind) {
    case HeadlessKind::Form:
      return "Form";
    case HeadlessKind::Button:
      return "Button";
    case HeadlessKind::ListBox:
      return "ListBox";
    case HeadlessKind::Edit:
      return "Edit";
    case HeadlessKind::TrackBar:
      return "TrackBar";
    case HeadlessKind::Label:
      return "Label";
    case HeadlessKind::PaintBox:
      return "PaintBox";
  }
  // Reached only by a value outside the enumeration, since the switch covers every named kind.
  return "?";
}

namespace {

constexpr std::int32_t kFrameSide = 8;
constexpr std::int32_t kFrameTop = 31;
constexpr std::int32_t kSunkenEdge = 2;

// The behaviour shared by all controls, written once over whichever native interface Base is. The
// system must outlive every control, because the destructor calls back into it. The state_ pointer
// stays good for the control's whole life: the record is allocated on its own and is not removed
// when windows come or go.
template <class Base>
class HeadlessControl : public Base {
 public:
  HeadlessControl(HeadlessWindowSystem& system, HeadlessKind kind, NativeHandle parent)
      : system_(system), state_(&system.Register(kind, this, parent)) {}
  ~HeadlessControl() override { system_.Unregister(state_->Handle); }

  HeadlessWindowState& State() { return *state_; }

  NativeHandle Handle() const override { return state_->Handle; }
  // Negative sizes become 0, so later size arithmetic never sees them. The new bounds are stored
  // before Resized runs, so a handler that asks for Bounds or ClientSize gets the new values. A
  // pure move, with the same width and height, asks for a repaint but does not call Resized.
  void SetBounds(const Rect& bounds) override {
    Rect r = bounds;
    r.Width = std::max(r.Width, 0);
    r.Height = std::max(r.Height, 0);
    const bool resized = r.Width != state_->Bounds.Width || r.Height != state_->Bounds.Height;
    state_->Bounds = r;
    state_->NeedsPaint = true;
    if (resized) Resized();
  }
  Rect Bounds() const override { return state_->Bounds; }
  // A form loses its frame here and its SunkenEdge flag is not looked at; another control loses
  // the edge only when it has one. A 120 x 97 list box with a sunken edge gives 116 x 93. A window
  // smaller than its frame gives 0, not a negative size, which PaintWindow relies on when it sizes
  // its buffer.
  Size ClientSize() const override {
    std::int32_t w = state_->Bounds.Width;
    std::int32_t h = state_->Bounds.Height;
    if (state_->Kind == HeadlessKind::Form) {
      w -= 2 * kFrameSide;
      h -= kFrameTop + kFrameSide;
    } else if (state_->SunkenEdge) {
      w -= 2 * kSunkenEdge;
      h -= 2 * kSunkenEdge;
    }
    return {std::max(w, 0), std::max(h, 0)};
  }
  // Changes this window's own flag only. Children keep theirs, and Usable works out the combined
  // effect by walking up the parents. EverShown stays set after a later hide.
  void SetVisible(bool visible) override {
    state_->Visible = visible;
    if (visible) {
      state_->EverShown = true;
      state_->NeedsPaint = true;
    }
  }
  bool IsVisible() const override { return state_->Visible; }
  void SetEnabled(bool enabled) override { state_->Enabled = enabled; }
  bool IsEnabled() const override { return state_->Enabled; }
  void SetColor(Rgb color) override {
    state_->Color = color;
    state_->NeedsPaint = true;
  }
  Rgb Color() const override { return state_->Color; }
  void SetFont(const FontSpec& font) override { state_->Font = font; }
  FontSpec Font() const override { return state_->Font; }
  void SetSunkenEdge(bool sunken) override { state_->SunkenEdge = sunken; }
  bool HasSunkenEdge() const override { return state_->SunkenEdge; }
  void SetTabStop(bool tab_stop) override { state_->TabStop = tab_stop; }
  bool IsTabStop() const override { return state_->TabStop; }
  // The text is stored before TextSet runs, so an edit box's OnChanged handler already reads the
  // new text.
  void SetText(std::string_view text) override {
    state_->Text = std::string(text);
    state_->NeedsPaint = true;
    TextSet();
  }
  std::string Text() const override { return state_->Text; }
  // The font height may be negative, so its absolute value is used. A height of -11 gives 6 pixels
  // per character and a line of 13, so "Hello" measures 30 x 13. The count is of bytes, so a
  // character encoded in several bytes counts several times.
  Size TextExtent(std::string_view text) const override {
    const std::int32_t height = std::abs(state_->Font.Height);
    const std::int32_t char_width = (height + 1) / 2;
    return {static_cast<std::int32_t>(text.size()) * char_width, height + 2};
  }
  void Invalidate() override { state_->NeedsPaint = true; }

 protected:
  // Hooks for the derived controls, called after the record has changed; by default they do
  // nothing.
  virtual void Resized() {}
  virtual void TextSet() {}

  HeadlessWindowSystem& system_;
  HeadlessWindowState* state_;
};

class HeadlessForm final : public HeadlessControl<NativeForm> {
 public:
  HeadlessForm(HeadlessWindowSystem& system, const FormOptions& options)
      : HeadlessControl(system, HeadlessKind::Form, 0) {
    // The caption goes straight into the record instead of through SetText. The whole options
    // value is kept too, so a test can check what the form was created with.
    state_->Form = options;
    state_->Text = options.Caption;
  }
  // DropFiles refuses a form until this has been called with true. Every call is logged, even one
  // that repeats the present setting.
  void AcceptDroppedFiles(bool accept) override {
    state_->AcceptsDrops = accept;
    system_.Note(std::string(accept ? "accept drops " : "stop drops ") +
                 std::to_string(state_->Handle));
  }
  void SetKeyboardNavigation(bool on) override { state_->KeyboardNavigation = on; }

 private:
  // Reports the outer size, frame included, not the client size. It runs for any size change,
  // whether the program called SetBounds or the user action Resize did.
  void Resized() override {
    if (OnResized) OnResized({state_->Bounds.Width, state_->Bounds.Height});
  }
};

class HeadlessButton final : public HeadlessControl<NativeButton> {
 public:
  HeadlessButton(HeadlessWindowSystem& system, NativeHandle parent)
      : HeadlessControl(system, HeadlessKind::Button, parent) {
    // The size a control has until the program calls SetBounds, written directly so that no resize
    // is reported. The other controls' constructors do the same with their own sizes.
    state_->Bounds = {0, 0, 75, 25};
  }
};

class HeadlessListBox final : public HeadlessControl<NativeListBox> {
 public:
  HeadlessListBox(HeadlessWindowSystem& system, NativeHandle parent)
      : HeadlessControl(system, HeadlessKind::ListBox, parent) {
    state_->Bounds = {0, 0, 120, 97};
  }
  // Items and ItemData must grow together: ItemData checks its index against Count, which is the
  // length of Items alone. The new item's data value is 0, and the selection does not move.
  void AddItem(std::string_view text) override {
    state_->Items.emplace_back(text);
    state_->ItemData.push_back(0);
    state_->NeedsPaint = true;
  }
  std::int32_t Count() const override { return static_cast<std::int32_t>(state_->Items.size()); }
  std::string ItemText(std::int32_t index) const override {
    if (index < 0 || index >= Count()) return {};
    return state_->Items[static_cast<std::size_t>(index)];
  }
  void SetItemText(std::int32_t index, std::string_view text) override {
    if (index < 0 || index >= Count()) return;
    state_->Items[static_cast<std::size_t>(index)] = std::string(text);
  }
  std::int32_t ItemData(std::int32_t index) const override {
    if (index < 0 || index >= Count()) return 0;
    return state_->ItemData[static_cast<std::size_t>(index)];
  }
  std::int32_t SelectedIndex() const override { return state_->Selected; }
  // An index outside the list clears the selection to -1. OnSelectionChanged is not called here:
  // only the user actions ClickItem and PressArrow report a change.
  void SetSelectedIndex(std::int32_t index) override {
    state_->Selected = (index >= 0 && index < Count()) ? index : -1;
  }
};

class HeadlessEdit final : public HeadlessControl<NativeEdit> {
 public:
  HeadlessEdit(HeadlessWindowSystem& system, NativeHandle parent)
      : HeadlessControl(system, HeadlessKind::Edit, parent) {
    state_->Bounds = {0, 0, 121, 21};
  }
  std::int32_t CaretPosition() const override { return state_->Caret; }
  // The caret is a byte offset from 0 up to the text's length, the latter meaning after the last
  // character. With the text "abc", a position of 9 becomes 3 and -1 becomes 0.
  void SetCaretPosition(std::int32_t position) override {
    state_->Caret = std::clamp(position, 0, static_cast<std::int32_t>(state_->Text.size()));
  }

 private:
  // Setting the text puts the caret at the start and reports a change, as the native
  // control does.
  void TextSet() override {
    state_->Caret = 0;
    if (OnChanged) OnChanged();
  }
};

class HeadlessTrackBar final : public HeadlessControl<NativeTrackBar> {
 public:
  HeadlessTrackBar(HeadlessWindowSystem& system, NativeHandle parent,
                   const TrackBarOptions& options)
      : HeadlessControl(system, HeadlessKind::TrackBar, parent) {
    state_->Bounds = {0, 0, 150, 45};
    state_->TrackBar = options;
    // std::clamp needs its upper bound to be no less than its lower one, so a Max below Min is
    // raised to Min. With Min 5 and Max 3 the position is then always 5. SetPosition applies the
    // same rule.
    state_->Position =
        std::clamp(options.Position, options.Min, std::max(options.Min, options.Max));
  }
  std::int32_t Position() const override { return state_->Position; }
  // Moves the thumb without calling OnMoved; DragThumb and PressTrackBarKey make that call
  // themselves after using this.
  void SetPosition(std::int32_t position) override {
    state_->Position = std::clamp(position, Min(), std::max(Min(), Max()));
  }
  std::int32_t Min() const override { return state_->TrackBar.Min; }
  std::int32_t Max() const override { return state_->TrackBar.Max; }
};

class HeadlessLabel final : public HeadlessControl<NativeLabel> {
 public:
  HeadlessLabel(HeadlessWindowSystem& system, NativeHandle parent)
      : HeadlessControl(system, HeadlessKind::Label, parent) {
    state_->Bounds = {0, 0, 65, 17};
  }
};

class HeadlessPaintBox final : public HeadlessControl<NativePaintBox> {
 public:
  HeadlessPaintBox(HeadlessWindowSystem& system, NativeHandle parent)
      : HeadlessControl(system, HeadlessKind::PaintBox, parent) {
    state_->Bounds = {0, 0, 105, 105};
  }
};

// Not a registered window: it has no handle and does not appear in Windows, so its life can be
// followed only in the log.
class HeadlessOpenFileDialog final : public NativeOpenFileDialog {
 public:
  HeadlessOpenFileDialog(HeadlessWindowSystem& system, OpenFileDialogOptions options)
      : system_(system), options_(std::move(options)) {
    system_.Note("create OpenFileDialog");
  }
  ~HeadlessOpenFileDialog() override { system_.Note("destroy OpenFileDialog"); }

  // Returns at once with the next queued answer. The flag from NextOpenFileAnswer is not used,
  // because an empty queue and a queued cancel both reach the caller as no value.
  std::optional<std::string> Show(NativeHandle owner, const std::string& file_name) override {
    bool answered = false;
    std::optional<std::string> answer = system_.NextOpenFileAnswer(answered);
    // A path longer than the dialog's buffer makes the dialog fail.
    if (answer && answer->size() > kMaxPath) answer.reset();
    // Recorded after the length check, so the record holds what the caller really gets: a path
    // that was too long shows up as no answer.
    system_.RecordOpenFileShowing({options_, owner, file_name, answer});
    return answer;
  }

 private:
  HeadlessWindowSystem& system_;
  OpenFileDialogOptions options_;
};

}  // namespace

HeadlessWindowSystem::HeadlessWindowSystem() = default;
HeadlessWindowSystem::~HeadlessWindowSystem() = default;

// Overwrites an earlier setting of the same index, so each index has at most one entry and
// SystemColor can stop at the first match.
void HeadlessWindowSystem::SetSystemColor(std::int32_t index, Rgb color) {
  for (auto& entry : system_colors_) {
    if (entry.first == index) {
      entry.second = color;
      return;
    }
  }
  system_colors_.emplace_back(index, color);
}

// Entries are added at the end and ResourceBytes returns the first match, so a second entry with
// the same type and name does not replace the first.
void HeadlessWindowSystem::SetResource(std::uint16_t type, std::string name,
                                       std::vector<std::uint8_t> bytes) {
  resources_.push_back({type, std::move(name), std::move(bytes)});
}

// The pointers lead to records owned by the system and stay valid until it is destroyed, even if
// more windows are created. The list itself is a snapshot and does not grow.
std::vector<const HeadlessWindowState*> HeadlessWindowSystem::Windows() const {
  std::vector<const HeadlessWindowState*> all;
  for (const auto& w : windows_)
    all.push_back(w.State.get());
  return all;
}

const HeadlessWindowState* HeadlessWindowSystem::Find(NativeHandle handle) const {
  const Registered* r = Lookup(handle);
  return r != nullptr ? r->State.get() : nullptr;
}

std::vector<const HeadlessWindowState*> HeadlessWindowSystem::LiveWindows(HeadlessKind kind) const {
  std::vector<const HeadlessWindowState*> found;
  for (const auto& w : windows_) {
    if (w.Object != nullptr && w.State->Kind == kind) found.push_back(w.State.get());
  }
  return found;
}

// Finds destroyed windows too, so callers that need the object must check Object for null. The
// returned pointer leads into windows_ and is good only until the next Register, which may move
// the entries.
HeadlessWindowSystem::Registered* HeadlessWindowSystem::Lookup(NativeHandle handle) {
  for (auto& w : windows_) {
    if (w.State->Handle == handle) return &w;
  }
  return nullptr;
}

const HeadlessWindowSystem::Registered* HeadlessWindowSystem::Lookup(NativeHandle handle) const {
  for (const auto& w : windows_) {
    if (w.State->Handle == handle) return &w;
  }
  return nullptr;
}

// Called from the control's base constructor, while the derived part does not exist yet, so the
// object pointer is only stored here and no method is called on it. Handles start at 0x100 and go
// up by 4 (256, 260, 264) and are not reused, so an old handle keeps naming its destroyed window.
// 0 is never given out and means no window.
HeadlessWindowState& HeadlessWindowSystem::Register(HeadlessKind kind, NativeWindow* object,
                                                    NativeHandle parent) {
  auto state = std::make_unique<HeadlessWindowState>();
  state->Handle = next_handle_;
  next_handle_ += 4;
  state->Kind = kind;
  state->Parent = parent;
  // Taken before the record's owner is moved into the list. The move passes on ownership but
  // leaves the record where it is, so the reference stays valid.
  HeadlessWindowState& ref = *state;
  windows_.push_back({std::move(state), object});
  Note("create " + std::string(HeadlessKindName(kind)) + " " + std::to_string(ref.Handle));
  return ref;
}

// Runs from the control's destructor. The entry stays in the list with a null object, which is how
// the other methods tell a destroyed window from a live one.
void HeadlessWindowSystem::Unregister(NativeHandle handle) {
  Registered* r = Lookup(handle);
  if (r == nullptr) return;
  // Children should be destroyed before their parent; if one is still alive, the log line says so
  // and a test can detect the wrong order. The children themselves are left alone.
  bool live_children = false;
  for (const auto& w : windows_) {
    if (w.Object != nullptr && w.State->Parent == handle) live_children = true;
  }
  r->Object = nullptr;
  r->State->Destroyed = true;
  r->State->Visible = false;
  // Focus does not pass to another window; the next PressTab then starts from the first or last
  // stop.
  if (focused_ == handle) focused_ = 0;
  Note("destroy " + std::string(HeadlessKindName(r->State->Kind)) + " " + std::to_string(handle) +
       (live_children ? " with live children" : ""));
}

// Sets answered to false when nothing was queued, which tells that case from a queued cancel; both
// return no value. Each call uses up one answer.
std::optional<std::string> HeadlessWindowSystem::NextOpenFileAnswer(bool& answered) {
  answered = !open_answers_.empty();
  if (!answered) return std::nullopt;
  std::optional<std::string> answer = std::move(open_answers_.front());
  open_answers_.pop_front();
  return answer;
}

// The main form is the first form ever created. Once it is destroyed the result is 0, even if a
// later form is still alive.
NativeHandle HeadlessWindowSystem::MainForm() const {
  for (const auto& w : windows_) {
    if (w.State->Kind == HeadlessKind::Form) return w.Object != nullptr ? w.State->Handle : 0;
  }
  return 0;
}

// Turns a handle into the control's own type, or null when the window is gone, of another kind, or
// unusable. The cast is correct only because the kind was compared first, so the kind passed in
// must be the one that T registers with.
template <class T>
T* HeadlessWindowSystem::Live(NativeHandle handle, HeadlessKind kind) {
  Registered* r = Lookup(handle);
  if (r == nullptr || r->Object == nullptr || r->State->Kind != kind) return nullptr;
  if (!Usable(*r->State)) return nullptr;
  return static_cast<T*>(r->Object);
}

// A window takes input when it and every window above it are shown and enabled.
bool HeadlessWindowSystem::Usable(const HeadlessWindowState& state) const {
  const HeadlessWindowState* s = &state;
  while (s != nullptr) {
    if (s->Destroyed || !s->Visible || !s->Enabled) return false;
    // Find also returns destroyed records, so a child whose parent has been destroyed fails the
    // Destroyed test on the next round instead of passing as a top-level window.
    s = s->Parent != 0 ? Find(s->Parent) : nullptr;
  }
  return true;
}

// Draws one window's client area by itself. Children are not drawn into their parent's picture,
// and text, items and thumbs are not drawn at all: apart from a paint box, a window is a plain
// fill of its colour.
void HeadlessWindowSystem::PaintWindow(Registered& window) {
  // Refers to the record, not the list entry, so it remains valid if an OnPaint handler creates
  // windows and windows_ moves its entries.
  HeadlessWindowState& state = *window.State;
  const Size extent = window.Object->ClientSize();
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(extent.Width) *
                                 static_cast<std::size_t>(extent.Height) * 4);
  PixelCanvas canvas(extent.Width, extent.Height, bits.data(),
                     static_cast<std::size_t>(extent.Width) * 4, false, &state.LastStretchMode);
  canvas.Fill({0, 0, extent.Width, extent.Height}, state.Color);  // the erase
  if (state.Kind == HeadlessKind::PaintBox) {
    auto* box = static_cast<HeadlessPaintBox*>(window.Object);
    if (box->OnPaint) box->OnPaint(canvas);
  }
  HeadlessFramebuffer fb;
  fb.Extent = extent;
  fb.Pixels.resize(bits.size() / 4);
  for (std::size_t i = 0; i < fb.Pixels.size(); ++i) {
    // The canvas memory holds four bytes per pixel, blue first, then green and red; the fourth
    // byte is dropped. Pixel 1, for instance, takes red from byte 6, green from byte 5 and blue
    // from byte 4.
    fb.Pixels[i] = MakeRgb(bits[i * 4 + 2], bits[i * 4 + 1], bits[i * 4]);
  }
  state.NeedsPaint = false;
  for (auto& entry : framebuffers_) {
    if (entry.first == state.Handle) {
      entry.second = std::move(fb);
      return;
    }
  }
  framebuffers_.emplace_back(state.Handle, std::move(fb));
}

HeadlessFramebuffer HeadlessWindowSystem::Paint(NativeHandle handle) {
  // Goes by index because a paint handler may create windows, which would invalidate an iterator.
  // Windows added that way are reached in the same pass.
  for (std::size_t i = 0; i < windows_.size(); ++i) {
    Registered& w = windows_[i];
    if (w.Object != nullptr && w.State->NeedsPaint && Usable(*w.State)) PaintWindow(w);
  }
  // A window that is hidden, or already up to date, gives its last picture. One that has never
  // been painted gives an empty framebuffer, just as an unknown handle does.
  for (const auto& entry : framebuffers_) {
    if (entry.first == handle) return entry.second;
  }
  return {};
}

// A button takes the focus and a paint box does not. The result is true even without a handler: it
// says that the click landed, not that anything reacted.
bool HeadlessWindowSystem::Click(NativeHandle handle) {
  if (auto* button = Live<HeadlessButton>(handle, HeadlessKind::Button)) {
    focused_ = handle;
    if (button->OnClicked) button->OnClicked();
    return true;
  }
  if (auto* box = Live<HeadlessPaintBox>(handle, HeadlessKind::PaintBox)) {
    if (box->OnClicked) box->OnClicked();
    return true;
  }
  return false;
}

bool HeadlessWindowSystem::ClickItem(NativeHandle handle, std::int32_t index) {
  auto* list = Live<HeadlessListBox>(handle, HeadlessKind::ListBox);
  if (list == nullptr) return false;
  focused_ = handle;
  if (index < 0 || index >= list->Count()) return true;  // below the items: nothing
  // Clicking the item that is already selected still calls OnSelectionChanged, unlike an arrow key
  // that cannot move.
  list->State().Selected = index;
  list->State().NeedsPaint = true;
  if (list->OnSelectionChanged) list->OnSelectionChanged();
  return true;
}

bool HeadlessWindowSystem::PressArrow(NativeHandle handle, bool down) {
  auto* list = Live<HeadlessListBox>(handle, HeadlessKind::ListBox);
  if (list == nullptr) return false;
  focused_ = handle;
  const std::int32_t count = list->Count();
  if (count == 0) return true;
  const std::int32_t old = list->State().Selected;
  // With nothing selected, either arrow selects item 0. Otherwise the move stops at the ends: with
  // 3 items and item 2 selected, down gives clamp(3, 0, 2) = 2, which counts as no change and
  // calls no handler.
  const std::int32_t now = old < 0 ? 0 : std::clamp(old + (down ? 1 : -1), 0, count - 1);
  if (now == old) return true;
  list->State().Selected = now;
  list->State().NeedsPaint = true;
  if (list->OnSelectionChanged) list->OnSelectionChanged();
  return true;
}

bool HeadlessWindowSystem::Type(NativeHandle handle, std::string_view text) {
  auto* edit = Live<HeadlessEdit>(handle, HeadlessKind::Edit);
  if (edit == nullptr) return false;
  focused_ = handle;
  for (char c : text) {
    // The state is read afresh for each character because OnChanged may have replaced the text or
    // moved the caret. Typing "b" into "ac" with the caret at 1 gives "abc" and a caret of 2. The
    // text is changed in place because SetText would send the caret back to 0.
    HeadlessWindowState& s = edit->State();
    const auto caret = static_cast<std::size_t>(
        std::clamp<std::int32_t>(s.Caret, 0, static_cast<std::int32_t>(s.Text.size())));
    s.Text.insert(caret, 1, c);
    s.Caret = static_cast<std::int32_t>(caret) + 1;
    s.NeedsPaint = true;
    if (edit->OnChanged) edit->OnChanged();
  }
  return true;
}

bool HeadlessWindowSystem::PressEnter(NativeHandle handle) {
  auto* edit = Live<HeadlessEdit>(handle, HeadlessKind::Edit);
  if (edit == nullptr) return false;
  focused_ = handle;
  if (edit->OnEnter) edit->OnEnter();
  return true;
}

bool HeadlessWindowSystem::DragThumb(NativeHandle handle,
                                     const std::vector<std::int32_t>& positions) {
  auto* bar = Live<HeadlessTrackBar>(handle, HeadlessKind::TrackBar);
  if (bar == nullptr) return false;
  focused_ = handle;
  for (std::int32_t p : positions) {
    // The handler gets the position after clamping, not the requested one. On a bar from 0 to 100,
    // the positions 50 and 120 report ThumbTrack 50 and 100, then ThumbPosition 100 and EndTrack
    // 100. An empty list still sends the last two, with the position unchanged.
    bar->SetPosition(p);
    if (bar->OnMoved) bar->OnMoved(TrackBarMove::ThumbTrack, bar->Position());
  }
  if (bar->OnMoved) bar->OnMoved(TrackBarMove::ThumbPosition, bar->Position());
  if (bar->OnMoved) bar->OnMoved(TrackBarMove::EndTrack, bar->Position());
  return true;
}

bool HeadlessWindowSystem::PressTrackBarKey(NativeHandle handle, TrackBarMove move) {
  auto* bar = Live<HeadlessTrackBar>(handle, HeadlessKind::TrackBar);
  if (bar == nullptr) return false;
  focused_ = handle;
  // A range of 0 to 100 gives a page of 20. A range below 5 would divide down to 0 and the page
  // keys would not move, hence the minimum of 1.
  const std::int32_t page = std::max((bar->Max() - bar->Min()) / 5, 1);
  const std::int32_t p = bar->Position();
  switch (move) {
    case TrackBarMove::LineUp:
      bar->SetPosition(p - 1);
      break;
    case TrackBarMove::LineDown:
      bar->SetPosition(p + 1);
      break;
    case TrackBarMove::PageUp:
      bar->SetPosition(p - page);
      break;
    case TrackBarMove::PageDown:
      bar->SetPosition(p + page);
      break;
    case TrackBarMove::Top:
      bar->SetPosition(bar->Min());
      break;
    case TrackBarMove::Bottom:
      bar->SetPosition(bar->Max());
      break;
    default:
      return false;  // thumb moves come from DragThumb
  }
  // Reported even when the thumb was already at the end and did not move. EndTrack follows each
  // key, so a handler that acts only on the end of a movement also works for keys.
  if (bar->OnMoved) bar->OnMoved(move, bar->Position());
  if (bar->OnMoved) bar->OnMoved(TrackBarMove::EndTrack, bar->Position());
  return true;
}

bool HeadlessWindowSystem::DropFiles(NativeHandle handle, const std::vector<std::string>& paths) {
  auto* form = Live<HeadlessForm>(handle, HeadlessKind::Form);
  if (form == nullptr || !form->State().AcceptsDrops) return false;
  if (form->OnFilesDropped) form->OnFilesDropped(paths);
  return true;
}

// Goes through SetBounds, so negative sizes are clamped and OnResized runs only if the size really
// changed. The position is kept.
bool HeadlessWindowSystem::Resize(NativeHandle handle, Size outer) {
  Registered* r = Lookup(handle);
  if (r == nullptr || r->Object == nullptr || r->State->Kind != HeadlessKind::Form) return false;
  Rect b = r->State->Bounds;
  b.Width = outer.Width;
  b.Height = outer.Height;
  r->Object->SetBounds(b);
  return true;
}

bool HeadlessWindowSystem::PressTab(bool shift) {
  const NativeHandle main = MainForm();
  const HeadlessWindowState* form = Find(main);
  if (form == nullptr || !form->KeyboardNavigation) return false;
  // The tab order is the creation order of the main form's direct children that are tab stops and
  // usable. It is rebuilt on every press, so hiding or disabling a control takes effect at once.
  std::vector<NativeHandle> stops;
  for (const auto& w : windows_) {
    if (w.Object != nullptr && w.State->Parent == main && w.State->TabStop && Usable(*w.State)) {
      stops.push_back(w.State->Handle);
    }
  }
  if (stops.empty()) return false;
  auto at = std::find(stops.begin(), stops.end(), focused_);
  std::size_t i;
  if (at == stops.end()) {
    i = shift ? stops.size() - 1 : 0;
  } else {
    const std::size_t cur = static_cast<std::size_t>(at - stops.begin());
    // Adding the size before subtracting 1 keeps the unsigned value from going below zero. With 3
    // stops and the focus on the first, Shift+Tab gives (0 + 3 - 1) % 3 = 2, the last one.
    i = shift ? (cur + stops.size() - 1) % stops.size() : (cur + 1) % stops.size();
  }
  focused_ = stops[i];
  return true;
}

// Hides the form and marks it closed but does not destroy it; the program still owns the object.
bool HeadlessWindowSystem::Close(NativeHandle handle) {
  Registered* r = Lookup(handle);
  if (r == nullptr || r->Object == nullptr || r->State->Kind != HeadlessKind::Form) return false;
  r->Object->SetVisible(false);
  r->State->Closed = true;
  return true;
}

void HeadlessWindowSystem::EndSession() {
  Note("end session");
  if (OnSessionEnd) OnSessionEnd();
}

void HeadlessWindowSystem::AnswerOpenFileDialog(std::optional<std::string> answer) {
  open_answers_.push_back(std::move(answer));
}

void HeadlessWindowSystem::AnswerFolderDialog(std::optional<std::string> answer) {
  folder_answers_.push_back(std::move(answer));
}

void HeadlessWindowSystem::RunMessageLoop() {
  ++loop_runs_;
  in_loop_ = true;
  // No window has handle 0, so this call is made only for its painting: the script starts with
  // every usable window drawn.
  Paint(0);
  if (loop_script_) loop_script_();
  // Looked up after the script, which may have closed or destroyed the main form. In either case
  // there is nothing left to close.
  const NativeHandle main = MainForm();
  const HeadlessWindowState* form = Find(main);
  if (form != nullptr && !form->Closed) Close(main);
  in_loop_ = false;
}

// The log line is written before the hook runs, so the hook can find it in Log. std::exit does not
// unwind the stack, so controls held by local variables of the callers are not destroyed and log
// nothing.
void HeadlessWindowSystem::EndProcess(int status) {
  Note("end process " + std::to_string(status));
  if (process_end_hook_) process_end_hook_(status);
  std::fflush(nullptr);
  std::exit(status);
}

Rgb HeadlessWindowSystem::SystemColor(std::int32_t index) const {
  for (const auto& entry : system_colors_) {
    if (entry.first == index) return entry.second;
  }
  return DefaultSystemColor(index);
}

std::vector<std::uint8_t> HeadlessWindowSystem::ResourceBytes(std::uint16_t type,
                                                              std::string_view name) const {
  for (const auto& r : resources_) {
    if (r.Type == type && r.Name == name) return r.Bytes;
  }
  return {};
}

std::unique_ptr<NativeForm> HeadlessWindowSystem::CreateForm(const FormOptions& options) {
  return std::make_unique<HeadlessForm>(*this, options);
}

std::unique_ptr<NativeButton> HeadlessWindowSystem::CreateButton(NativeWindow& parent) {
  // The child keeps only the parent's handle, not a reference to the parent. The caller owns the
  // returned control; the system holds a plain pointer until the control unregisters itself.
  return std::make_unique<HeadlessButton>(*this, parent.Handle());
}

std::unique_ptr<NativeListBox> HeadlessWindowSystem::CreateListBox(NativeWindow& parent) {
  return std::make_unique<HeadlessListBox>(*this, parent.Handle());
}

std::unique_ptr<NativeEdit> HeadlessWindowSystem::CreateEdit(NativeWindow& parent) {
  return std::make_unique<HeadlessEdit>(*this, parent.Handle());
}

std::unique_ptr<NativeTrackBar> HeadlessWindowSystem::CreateTrackBar(
    NativeWindow& parent, const TrackBarOptions& options) {
  return std::make_unique<HeadlessTrackBar>(*this, parent.Handle(), options);
}

std::unique_ptr<NativeLabel> HeadlessWindowSystem::CreateLabel(NativeWindow& parent) {
  return std::make_unique<HeadlessLabel>(*this, parent.Handle());
}

std::unique_ptr<NativePaintBox> HeadlessWindowSystem::CreatePaintBox(NativeWindow& parent) {
  return std::make_unique<HeadlessPaintBox>(*this, parent.Handle());
}

// Does not require the form to be visible, so it can be set before the first show. Handles of
// other kinds or of destroyed forms are ignored and not logged.
void HeadlessWindowSystem::SetTopmost(NativeHandle window, bool topmost) {
  Registered* r = Lookup(window);
  if (r == nullptr || r->Object == nullptr || r->State->Kind != HeadlessKind::Form) return;
  r->State->Topmost = topmost;
  Note("topmost " + std::to_string(window) + (topmost ? " on" : " off"));
}

// The canvas draws directly into the target's memory, which must therefore outlive it. Rows follow
// each other without padding, Width * 4 bytes each.
std::unique_ptr<Canvas> HeadlessWindowSystem::CreateMemoryCanvas(MutableBitmapPixels target) {
  if (target.Empty()) return nullptr;
  return std::make_unique<PixelCanvas>(target.Width, target.Height, target.Bits,
                                       static_cast<std::size_t>(target.Width) * 4, true, nullptr);
}

std::unique_ptr<NativeOpenFileDialog> HeadlessWindowSystem::CreateOpenFileDialog(
    const OpenFileDialogOptions& options) {
  return std::make_unique<HeadlessOpenFileDialog>(*this, options);
}

// An empty queue acts as a cancel. The showing is recorded in either case, with the same answer
// that the caller gets.
std::optional<std::string> HeadlessWindowSystem::ShowFolderDialog(
    const FolderDialogOptions& options, NativeHandle owner) {
  std::optional<std::string> answer;
  if (!folder_answers_.empty()) {
    answer = std::move(folder_answers_.front());
    folder_answers_.pop_front();
  }
  folder_showings_.push_back({options, owner, answer});
  return answer;
}

// Returns at once, as if the user had dismissed the box. The text is kept byte for byte together
// with its code page, with no conversion.
void HeadlessWindowSystem::ShowMessageBox(std::string_view caption, std::string_view text,
                                          std::uint32_t code_page) {
  Note("message box");
  message_boxes_.push_back({std::string(caption), std::string(text), code_page});
}

}  // namespace pixvue
