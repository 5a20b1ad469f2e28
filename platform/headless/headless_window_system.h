// An in-memory window system for the native tests. Controls keep their state, text and
// geometry in records that outlive them (so a test can see what was destroyed and
// when); painting goes into a framebuffer per window; and a test plays the user: it
// clicks, selects, types, moves the track bar, drops files, resizes and closes the
// window, and answers the next dialog.
//
// Frame of a form: 8 pixels left, right and bottom, 31 on top (caption included), so a
// 626 x 324 form has a 610 x 285 client area. A sunken edge takes 2 pixels on each side
// of a control's client area. Text is measured as ceil(|font height| / 2) pixels per
// character and |font height| + 2 pixels per line. Painting and the memory canvases
// draw with PixelCanvas, whose stretches resample as stretch.h says (the Linux window
// paints with the same code).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/window_system.h"

namespace pixvue {

enum class HeadlessKind : std::uint8_t { Form, Button, ListBox, Edit, TrackBar, Label, PaintBox };
const char* HeadlessKindName(HeadlessKind kind);

// Everything a window is and holds. Kept by the system after the window is destroyed.
struct HeadlessWindowState {
  NativeHandle Handle = 0;
  HeadlessKind Kind = HeadlessKind::Form;
  NativeHandle Parent = 0;
  bool Destroyed = false;

  Rect Bounds;
  bool Visible = false;
  bool Enabled = true;
  Rgb Color = 0;
  FontSpec Font;
  bool SunkenEdge = false;
  bool TabStop = false;
  std::string Text;
  bool NeedsPaint = true;

  // Form
  FormOptions Form;
  bool Topmost = false;
  bool AcceptsDrops = false;
  bool KeyboardNavigation = false;
  bool Closed = false;
  bool EverShown = false;
  // List box
  std::vector<std::string> Items;
  std::vector<std::int32_t> ItemData;
  std::int32_t Selected = -1;
  // Edit
  std::int32_t Caret = 0;
  // Track bar
  TrackBarOptions TrackBar;
  std::int32_t Position = 0;
  StretchMode LastStretchMode = StretchMode::BlackOnWhite;
};

// What a test sees of a painted window: Width x Height RGB values, top row first.
struct HeadlessFramebuffer {
  Size Extent;
  std::vector<Rgb> Pixels;
  Rgb At(std::int32_t x, std::int32_t y) const {
    return Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(Extent.Width) +
                  static_cast<std::size_t>(x)];
  }
};

struct HeadlessMessageBox {
  std::string Caption;
  std::string Text;
  std::uint32_t CodePage = 0;
};

struct HeadlessOpenFileShowing {
  OpenFileDialogOptions Options;
  NativeHandle Owner = 0;
  std::string FileName;  // what was put into the file-name box
  std::optional<std::string> Answer;
};

struct HeadlessFolderShowing {
  FolderDialogOptions Options;
  NativeHandle Owner = 0;
  std::optional<std::string> Answer;
};

class HeadlessWindowSystem final : public WindowSystem {
 public:
  HeadlessWindowSystem();
  ~HeadlessWindowSystem() override;

  // --- Set-up ----------------------------------------------------------------------
  void SetCommandLine(std::string command_line) { command_line_ = std::move(command_line); }
  void SetScreenSize(Size size) { screen_ = size; }
  void SetPixelsPerInch(std::int32_t ppi) { ppi_ = ppi; }
  void SetSystemColor(std::int32_t index, Rgb color);
  void SetResource(std::uint16_t type, std::string name, std::vector<std::uint8_t> bytes);
  // What DefaultOutputFolder answers (by default the scheme's own default, as Windows).
  void SetDefaultOutputFolder(std::optional<std::string> folder) {
    default_output_folder_ = std::move(folder);
  }
  // Runs inside RunMessageLoop, as the user of the running program. When it returns
  // and the main form is still open, the user closes it.
  void SetLoopScript(std::function<void()> script) { loop_script_ = std::move(script); }
  // Called by EndProcess before the process ends, with the status.
  void SetProcessEndHook(std::function<void(int)> hook) { process_end_hook_ = std::move(hook); }

  // --- What happened ---------------------------------------------------------------
  // Every window ever created, in creation order.
  std::vector<const HeadlessWindowState*> Windows() const;
  // A window by handle (destroyed ones too), or null.
  const HeadlessWindowState* Find(NativeHandle handle) const;
  // The windows of a kind, in creation order, destroyed ones left out.
  std::vector<const HeadlessWindowState*> LiveWindows(HeadlessKind kind) const;
  // A log of the native objects' lives, one line each: "create Button 4", "destroy
  // ListBox 3", "accept drops 1", "stop drops 1", "create OpenFileDialog",
  // "destroy OpenFileDialog", "topmost 1 on".
  const std::vector<std::string>& Log() const { return log_; }
  const std::vector<HeadlessMessageBox>& MessageBoxes() const { return message_boxes_; }
  const std::vector<HeadlessOpenFileShowing>& OpenFileShowings() const { return open_showings_; }
  const std::vector<HeadlessFolderShowing>& FolderShowings() const { return folder_showings_; }
  int MessageLoopRuns() const { return loop_runs_; }
  NativeHandle Focused() const { return focused_; }

  // Paints every window that asked for it (as the system would at the next paint
  // message), then hands out the window's framebuffer (empty for an unknown handle).
  HeadlessFramebuffer Paint(NativeHandle handle);

  // --- The user --------------------------------------------------------------------
  // Each returns false, doing nothing, when the window is not there, not of that kind,
  // hidden or disabled (or, for a drop, not accepting drops).
  bool Click(NativeHandle button_or_paint_box);
  // A mouse click on the item (-1 or past the end: a click below the items).
  bool ClickItem(NativeHandle list_box, std::int32_t index);
  // The down (or up) arrow key in a list box: the selection moves one item.
  bool PressArrow(NativeHandle list_box, bool down);
  // Types text at the caret of an edit box, one character at a time.
  bool Type(NativeHandle edit, std::string_view text);
  bool PressEnter(NativeHandle edit);
  // Drags the track bar's thumb through the positions and lets it go.
  bool DragThumb(NativeHandle track_bar, const std::vector<std::int32_t>& positions);
  // A key or a click on the track bar's channel: LineUp/LineDown (arrows, one step),
  // PageUp/PageDown (a page of a fifth of the range), Top/Bottom (Home, End).
  bool PressTrackBarKey(NativeHandle track_bar, TrackBarMove move);
  bool DropFiles(NativeHandle form, const std::vector<std::string>& paths);
  // The user drags the frame to a new outer size.
  bool Resize(NativeHandle form, Size outer);
  bool PressTab(bool shift);
  // The user closes the form (title-bar button, Alt+F4).
  bool Close(NativeHandle form);
  // The system ends the session (log-off or shut-down granted).
  void EndSession();
  // Answers for the next showings of the dialogs, first in first out; a showing with no
  // answer waiting is cancelled. nullopt answers with a cancel.
  void AnswerOpenFileDialog(std::optional<std::string> answer);
  void AnswerFolderDialog(std::optional<std::string> answer);

  // --- WindowSystem ----------------------------------------------------------------
  std::string CommandLine() const override { return command_line_; }
  void RunMessageLoop() override;
  [[noreturn]] void EndProcess(int status) override;
  Size ScreenSize() const override { return screen_; }
  std::int32_t PixelsPerInchY() const override { return ppi_; }
  Rgb SystemColor(std::int32_t index) const override;
  std::string DefaultOutputFolder(std::string_view scheme_default) const override {
    return default_output_folder_ ? *default_output_folder_ : std::string(scheme_default);
  }
  std::vector<std::uint8_t> ResourceBytes(std::uint16_t type, std::string_view name) const override;
  std::unique_ptr<NativeForm> CreateForm(const FormOptions& options) override;
  std::unique_ptr<NativeButton> CreateButton(NativeWindow& parent) override;
  std::unique_ptr<NativeListBox> CreateListBox(NativeWindow& parent) override;
  std::unique_ptr<NativeEdit> CreateEdit(NativeWindow& parent) override;
  std::unique_ptr<NativeTrackBar> CreateTrackBar(NativeWindow& parent,
                                                 const TrackBarOptions& options) override;
  std::unique_ptr<NativeLabel> CreateLabel(NativeWindow& parent) override;
  std::unique_ptr<NativePaintBox> CreatePaintBox(NativeWindow& parent) override;
  void SetTopmost(NativeHandle window, bool topmost) override;
  std::unique_ptr<Canvas> CreateMemoryCanvas(MutableBitmapPixels target) override;
  std::unique_ptr<NativeOpenFileDialog> CreateOpenFileDialog(
      const OpenFileDialogOptions& options) override;
  std::optional<std::string> ShowFolderDialog(const FolderDialogOptions& options,
                                              NativeHandle owner) override;
  void ShowMessageBox(std::string_view caption, std::string_view text,
                      std::uint32_t code_page) override;

  // For the backend's own objects.
  struct Registered {
    std::unique_ptr<HeadlessWindowState> State;
    NativeWindow* Object = nullptr;  // null once destroyed
  };
  HeadlessWindowState& Register(HeadlessKind kind, NativeWindow* object, NativeHandle parent);
  void Unregister(NativeHandle handle);
  void Note(std::string line) { log_.push_back(std::move(line)); }
  std::optional<std::string> NextOpenFileAnswer(bool& answered);
  void RecordOpenFileShowing(HeadlessOpenFileShowing showing) {
    open_showings_.push_back(std::move(showing));
  }

 private:
  Registered* Lookup(NativeHandle handle);
  const Registered* Lookup(NativeHandle handle) const;
  template <class T>
  T* Live(NativeHandle handle, HeadlessKind kind);
  bool Usable(const HeadlessWindowState& state) const;
  void PaintWindow(Registered& window);
  NativeHandle MainForm() const;

  std::string command_line_ = "pixvue.exe";
  Size screen_{1024, 768};
  std::int32_t ppi_ = 96;
  std::vector<std::pair<std::int32_t, Rgb>> system_colors_;
  std::optional<std::string> default_output_folder_;
  struct Resource {
    std::uint16_t Type;
    std::string Name;
    std::vector<std::uint8_t> Bytes;
  };
  std::vector<Resource> resources_;
  std::function<void()> loop_script_;
  std::function<void(int)> process_end_hook_;

  std::vector<Registered> windows_;
  std::vector<std::pair<NativeHandle, HeadlessFramebuffer>> framebuffers_;
  std::vector<std::string> log_;
  std::vector<HeadlessMessageBox> message_boxes_;
  std::vector<HeadlessOpenFileShowing> open_showings_;
  std::vector<HeadlessFolderShowing> folder_showings_;
  std::deque<std::optional<std::string>> open_answers_;
  std::deque<std::optional<std::string>> folder_answers_;
  NativeHandle next_handle_ = 0x100;
  NativeHandle focused_ = 0;
  int loop_runs_ = 0;
  bool in_loop_ = false;
};

}  // namespace pixvue
