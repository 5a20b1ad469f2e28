// Native windows and controls, as the components see them. A backend creates them
// (WindowSystem in window_system.h); the component that asked owns the object, and
// destroying the object destroys the native window.
//
// Events are plain callables that the component sets; an unset one is not called. A
// backend calls them on the GUI thread from inside its message handling, synchronously,
// and never before the component set them. A handler may call back into the control.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas.h"
#include "platform/geometry.h"

namespace pixvue {

// A font request. Height in pixels as the window system takes it: negative for the
// character height without internal leading. The backend keeps a font object per
// control and releases it with the control.
struct FontSpec {
  enum Style : std::uint8_t { Bold = 1, Italic = 2, Underline = 4, StrikeOut = 8 };

  std::string Name;
  std::int32_t Height = 0;
  std::uint8_t Styles = 0;   // a set of Style bits; 0 is regular
  Rgb Color = 0;             // the text colour
  std::uint8_t CharSet = 1;  // 1 is the system default
  bool Antialiased = true;   // requested with antialiased quality
  friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

// What every window offers. A control is created hidden, as a child of the window
// named at creation, at the backend's default place and size.
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  NativeWindow() = default;
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  // The native handle as a number, stable for the window's life; never 0.
  virtual NativeHandle Handle() const = 0;

  // Place and outer size: for a child in its parent's client coordinates, for a form in
  // screen coordinates. A negative width or height is taken as 0.
  virtual void SetBounds(const Rect& bounds) = 0;
  virtual Rect Bounds() const = 0;
  // The size of the client area (a form's inside of its frame; a child's inside of its
  // edge).
  virtual Size ClientSize() const = 0;

  virtual void SetVisible(bool visible) = 0;
  // True when the window itself is shown (whatever its parent is).
  virtual bool IsVisible() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool IsEnabled() const = 0;

  // The background colour (already resolved to RGB): the window's own background, and
  // for static text, edit and list controls the colour behind their text too.
  virtual void SetColor(Rgb color) = 0;
  virtual Rgb Color() const = 0;

  // The font of the control's text (for a form: of its caption-less text, unused here).
  virtual void SetFont(const FontSpec& font) = 0;
  virtual FontSpec Font() const = 0;

  // On: a sunken three-dimensional edge (the client edge); off: flat.
  virtual void SetSunkenEdge(bool sunken) = 0;
  virtual bool HasSunkenEdge() const = 0;

  // Whether Tab stops at this control. Tab moves through the controls of a form in
  // the order they were created.
  virtual void SetTabStop(bool tab_stop) = 0;
  virtual bool IsTabStop() const = 0;

  // The window text: a form's caption, a button's caption, an edit box's contents, a
  // static text's text. ANSI bytes.
  virtual void SetText(std::string_view text) = 0;
  virtual std::string Text() const = 0;

  // The size the text takes when drawn in the control's current font on one line,
  // in pixels (width, line height).
  virtual Size TextExtent(std::string_view text) const = 0;

  // Requests a repaint of the whole client area with the background erased: a paint
  // handler runs at the next paint message, after the caller returned.
  virtual void Invalidate() = 0;
};

// A top-level window: the program's main window. Created hidden with a resizable frame,
// caption, system menu, minimise and maximise boxes, no menu, in the normal state, fully
// opaque, not draggable by its client area, and none of the extended styles dialog frame
// or tool window. It is its own taskbar entry, with its caption and icon. The first form
// created is the main form: closing it ends the message loop.
struct FormOptions {
  std::string Caption;
  std::string IconResource;  // the group icon resource of the program's module; "" for none
};

class NativeForm : public NativeWindow {
 public:
  // The window's outer size changed (the user, SetBounds, or the system); handed the
  // new outer size. Sent after the native window has its new size.
  std::function<void(Size outer)> OnResized;

  // Files were dropped from the shell onto the window (only while AcceptDroppedFiles
  // is on): each item's full path, as the system reports it and in its order, not cut.
  std::function<void(const std::vector<std::string>& paths)> OnFilesDropped;

  // Makes the window a drop target for files from the shell, or stops it being one.
  virtual void AcceptDroppedFiles(bool accept) = 0;

  // Tab and Shift+Tab move the keyboard focus between the form's tab-stop controls.
  virtual void SetKeyboardNavigation(bool on) = 0;
};

// A push button whose caption may wrap to several lines; never the default button, no
// image.
class NativeButton : public NativeWindow {
 public:
  // The user pressed the button (mouse, keyboard, or a click message).
  std::function<void()> OnClicked;
};

// A list box: single selection, notifies selection changes, vertical scroll bar, not
// sorted, its height not rounded to whole items. Nothing is selected at first.
class NativeListBox : public NativeWindow {
 public:
  // The user changed the selection with the mouse or the keyboard. Not sent for changes
  // the program makes (AddItem, SetSelectedIndex).
  std::function<void()> OnSelectionChanged;

  // Appends an item as the new last one (with data word 0); the selection stays.
  virtual void AddItem(std::string_view text) = 0;
  virtual std::int32_t Count() const = 0;
  // An item's text; "" when index is out of range.
  virtual std::string ItemText(std::int32_t index) const = 0;
  // Replaces an item's text, keeping its place, its data word and the selection; nothing
  // when index is out of range.
  virtual void SetItemText(std::int32_t index, std::string_view text) = 0;
  // The number kept with an item; 0 when index is out of range.
  virtual std::int32_t ItemData(std::int32_t index) const = 0;
  // The selected item, or -1 for none.
  virtual std::int32_t SelectedIndex() const = 0;
  virtual void SetSelectedIndex(std::int32_t index) = 0;
};

// A single-line edit box: editable, scrolls horizontally as the text grows, text aligned
// left, no password masking, the largest length limit the control allows.
class NativeEdit : public NativeWindow {
 public:
  // The text changed (typed, or set by the program).
  std::function<void()> OnChanged;
  // The user pressed Enter in the box.
  std::function<void()> OnEnter;

  // The caret's position, in characters from the start (the start of the selection).
  virtual std::int32_t CaretPosition() const = 0;
  // Puts the caret at position (clamped to the text), with nothing selected.
  virtual void SetCaretPosition(std::int32_t position) = 0;
};

// A horizontal track bar. Options fixed at creation.
struct TrackBarOptions {
  std::int32_t Min = 0;
  std::int32_t Max = 10;
  std::int32_t Position = 0;
  std::int32_t TickFrequency = 1;
  bool ShowTicks = true;         // off: no tick marks at all
  std::int32_t ThumbLength = 0;  // a fixed thumb length in pixels; 0 the default
  bool ThumbBothWays = false;    // the thumb points up and down
  bool ToolTips = false;         // a tooltip shows the position while dragging
  bool TransparentBackground = false;
};

// What moved the thumb: the track bar's scroll notification codes.
enum class TrackBarMove : std::int32_t {
  LineUp = 0,
  LineDown = 1,
  PageUp = 2,
  PageDown = 3,
  ThumbPosition = 4,  // the thumb was released after a drag
  ThumbTrack = 5,     // the thumb is being dragged
  Top = 6,
  Bottom = 7,
  EndTrack = 8,  // the end of a keyboard or mouse action; the position did not move again
};

class NativeTrackBar : public NativeWindow {
 public:
  // One scroll notification, sent for every move the user makes (and EndTrack after
  // each), with the position after the move. Not sent for SetPosition.
  std::function<void(TrackBarMove move, std::int32_t position)> OnMoved;

  virtual std::int32_t Position() const = 0;
  virtual void SetPosition(std::int32_t position) = 0;  // clamped to the range
  virtual std::int32_t Min() const = 0;
  virtual std::int32_t Max() const = 0;
};

// Static text, left-aligned, no border of its own. Text() is its text.
class NativeLabel : public NativeWindow {};

// A paint box: a child static window with no text and no border that reports clicks
// and whose painting belongs to the component.
class NativePaintBox : public NativeWindow {
 public:
  // Paints the whole client area. The canvas is valid only during the call. Without a
  // handler the background colour is painted.
  std::function<void(Canvas& canvas)> OnPaint;
  // The user clicked the box.
  std::function<void()> OnClicked;
};

}  // namespace pixvue
