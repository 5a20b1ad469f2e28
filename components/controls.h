// The windowed pack components: push button, list box, edit box, static text and track
// bar. Each is a TZEWin whose native control its parent's control holds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/link.h"
#include "components/zewin.h"

namespace pixvue {

class TZEButton final : public TZEWin {
 public:
  using TZEWin::TZEWin;

  std::string Caption;

  ComponentLink Clicked;  // Null, on every click

 protected:
  std::unique_ptr<NativeWindow> CreateControl() override;
  void ConnectEvents() override;

 private:
  NativeButton* Button() const { return static_cast<NativeButton*>(Control()); }
};

class TZEListBox final : public TZEWin {
 public:
  using TZEWin::TZEWin;
  ~TZEListBox() override;

  // The items at start: lines separated by "\r\n" (or a lone "\r" or "\n"); a line
  // break at the very end makes no empty item.
  std::string Strings;
  // On: Clicked carries the selected item's text; off: its index.
  bool SendText = false;

  // Fired on every selection change the user makes, with the item's index or text
  // and, chained behind it, an Integer with the item's data word.
  ComponentLink Clicked;
  // The text input of AddItem (a connected input wins over the incoming value).
  ComponentLink AddedText;

  // Action: appends ReadString(value, AddedText, "") as the new last item; no
  // selection, no event.
  void AddItem(TData& value);
  // Data point: an Array over the items (Get, Set, Count, Add), made on the first
  // request and kept while the list lives.
  void Items(TData& record);

  // The items one by one, split as Strings is.
  static std::vector<std::string> SplitLines(std::string_view text);

 protected:
  std::unique_ptr<NativeWindow> CreateControl() override;
  void ConnectEvents() override;

 private:
  NativeListBox* List() const { return static_cast<NativeListBox*>(Control()); }
  void SelectionChanged();
  bool GetItem(const TData& index, TData& item);
  std::int32_t CountItems();
  void SetItem(const TData& index, const TData& item);
  void AddArrayItem(const TData& item);

  std::unique_ptr<ArrayAccess> array_;
};

class TZEEdit final : public TZEWin {
 public:
  using TZEWin::TZEWin;
  ~TZEEdit() override;

  std::string Text;  // the text at start

  ComponentLink Changed;       // the current text, after every change
  ComponentLink EnterPressed;  // the current text, when Enter is pressed
  ComponentLink TextInput;     // the text input of SetText
  // Receives the control's native handle as an Integer in the start-up work.
  ComponentLink Attachment;

  // Data point: the current text as a String.
  void CurrentText(TData& record);
  // Action: replaces the text with ReadString(value, TextInput, "") and puts the caret
  // back where it was.
  void SetText(TData& value);

 protected:
  std::unique_ptr<NativeWindow> CreateControl() override;
  void ConnectEvents() override;
  // Registers the start-up work that hands the control to Attachment.
  void AfterInit() override;

 private:
  NativeEdit* Edit() const { return static_cast<NativeEdit*>(Control()); }
  void RunStartup();
};

class TZELabel final : public TZEWin {
 public:
  using TZEWin::TZEWin;

  std::string Caption;
  // On: Init sizes the label to its text, in its font.
  bool AutoSize = true;

 protected:
  std::unique_ptr<NativeWindow> CreateControl() override;
  void AfterInit() override;
};

class TZETrackBar final : public TZEWin {
 public:
  using TZEWin::TZEWin;
  ~TZETrackBar() override;

  std::int32_t Min = 0;
  std::int32_t Max = 10;
  std::int32_t Position = 0;
  std::int32_t Frequency = 1;
  bool ShowTicks = true;
  std::int32_t ThumbLength = 0;  // 0: the control's own
  bool ThumbBothWays = false;
  bool ToolTips = false;
  bool Transparent = false;

  // The position as an Integer, for every move the user makes except the end of a
  // keyboard or mouse action.
  ComponentLink PositionChanged;
  ComponentLink MoveStarted;  // the position, at the first move after a finished one
  ComponentLink MoveEnded;    // the position, at the end of a keyboard or mouse action

 protected:
  std::unique_ptr<NativeWindow> CreateControl() override;
  void ConnectEvents() override;

 private:
  NativeTrackBar* Bar() const { return static_cast<NativeTrackBar*>(Control()); }
  void Moved(TrackBarMove move, std::int32_t position);

  bool moving_ = false;
};

}  // namespace pixvue
