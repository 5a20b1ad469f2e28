// Inside the GTK backend only: what the controls share. Each control keeps its widget, its
// place as the program set it, its colour, font and edge, and a style sheet of its own that
// puts those on the widget; the window system hands out the handles.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <span>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/window_system.h"

namespace pixvue::gtk {

// The frame a form is taken to have, Windows' standard metrics: the layout counts a form's
// outer size as its client area plus this, whatever the window manager draws.
inline constexpr std::int32_t kFrameSide = 8;
inline constexpr std::int32_t kFrameTop = 31;
inline constexpr std::int32_t kFrameBottom = 8;
// A sunken edge: 2 pixels on each side.
inline constexpr std::int32_t kSunkenEdge = 2;

class Widget;
class FormWidget;

// What the controls need from the window system.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual NativeHandle NewHandle() = 0;
  virtual void FormCreated(FormWidget& form) = 0;
  virtual void FormClosed(FormWidget& form) = 0;
  virtual void FormDestroyed(FormWidget& form) = 0;
  virtual Rgb SystemColor(std::int32_t index) const = 0;
  // Where the primary monitor starts, in screen coordinates.
  virtual Point ScreenOrigin() const = 0;
};

// A colour as CSS text: "#rrggbb".
std::string CssColor(Rgb color);
// The font as CSS declarations (family, size in pixels, weight, style, decoration, colour).
std::string CssFont(const FontSpec& font);
// The family a Windows font name stands for here: a system sans font for the sans serif
// faces the program names.
std::string FamilyFor(std::string_view windows_name);
// The text as GTK shows it: UTF-8 as it is; other bytes in GLib's display form of a file
// name (invalid bytes as U+FFFD).
std::string DisplayText(std::string_view text);

// The common part of every window: its widget (the one placed in the parent), its
// handle, its place, colour, font, edge, tab stop and text.
class Widget {
 public:
  Widget(Backend& backend, GtkWidget* outer, FormWidget* form);
  virtual ~Widget();
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;

  GtkWidget* Outer() const { return outer_; }
  FormWidget* Form() const { return form_; }
  NativeHandle Id() const { return id_; }

  // The widgets the style sheet goes to (the outer one and those inside it that draw).
  void AddStyled(GtkWidget* widget);
  // Puts the control's style sheet on its widgets again.
  void Restyle();
  // The widget that takes the keyboard focus, or null for none.
  virtual GtkWidget* FocusWidget() const { return nullptr; }
  bool TabStop() const { return tab_stop_; }
  // The text of a single-line edit box, or nothing for any other control.
  virtual std::optional<std::string> EditText() const { return std::nullopt; }

 protected:
  // The style sheet: the control's colours, font and edge as CSS rules.
  virtual std::string StyleSheet() const = 0;

  void PlaceChild(const Rect& bounds);
  Size TextSize(std::string_view text) const;
  // A layout of the text in the control's font (the caller unrefs it).
  PangoLayout* TextLayout(std::string_view text) const;

  Backend& backend_;
  GtkWidget* outer_;
  FormWidget* form_;
  NativeHandle id_;
  Rect bounds_;
  Rgb color_ = 0;
  FontSpec font_;
  bool font_set_ = false;
  bool sunken_ = false;
  bool tab_stop_ = false;

 private:
  GtkCssProvider* provider_;
  std::vector<GtkWidget*> styled_;
};

// The NativeWindow part that every control implements alike.
template <class Interface>
class Control : public Interface, public Widget {
 public:
  Control(Backend& backend, GtkWidget* outer, FormWidget* form) : Widget(backend, outer, form) {}

  NativeHandle Handle() const override { return id_; }
  void SetBounds(const Rect& bounds) override {
    bounds_ = bounds;
    bounds_.Width = std::max(bounds_.Width, 0);
    bounds_.Height = std::max(bounds_.Height, 0);
    PlaceChild(bounds_);
    BoundsChanged();
  }
  Rect Bounds() const override { return bounds_; }
  Size ClientSize() const override {
    const std::int32_t edge = sunken_ ? 2 * kSunkenEdge : 0;
    return {std::max(bounds_.Width - edge, 0), std::max(bounds_.Height - edge, 0)};
  }
  void SetVisible(bool visible) override { gtk_widget_set_visible(outer_, visible); }
  bool IsVisible() const override { return gtk_widget_get_visible(outer_); }
  void SetEnabled(bool enabled) override { gtk_widget_set_sensitive(outer_, enabled); }
  bool IsEnabled() const override { return gtk_widget_get_sensitive(outer_); }
  void SetColor(Rgb color) override {
    color_ = color & 0x00FFFFFFu;
    Restyle();
    gtk_widget_queue_draw(outer_);
  }
  Rgb Color() const override { return color_; }
  void SetFont(const FontSpec& font) override {
    font_ = font;
    font_set_ = true;
    Restyle();
    FontChanged();
  }
  FontSpec Font() const override { return font_; }
  void SetSunkenEdge(bool sunken) override {
    sunken_ = sunken;
    Restyle();
    gtk_widget_queue_draw(outer_);
  }
  bool HasSunkenEdge() const override { return sunken_; }
  void SetTabStop(bool tab_stop) override { tab_stop_ = tab_stop; }
  bool IsTabStop() const override { return tab_stop_; }
  void SetText(std::string_view text) override { text_ = std::string(text); }
  std::string Text() const override { return text_; }
  Size TextExtent(std::string_view text) const override { return TextSize(text); }
  void Invalidate() override { gtk_widget_queue_draw(outer_); }

 protected:
  virtual void BoundsChanged() {}
  virtual void FontChanged() {}
  std::string text_;
};

// The main window: a top-level window whose client area is a layout that places the
// controls at their pixels.
class FormWidget : public Control<NativeForm> {
 public:
  FormWidget(Backend& backend, const FormOptions& options, GList* icons);
  ~FormWidget() override;

  GtkWindow* Window() const { return GTK_WINDOW(outer_); }
  GtkLayout* Layout() const { return GTK_LAYOUT(layout_); }

  void SetBounds(const Rect& bounds) override;
  Rect Bounds() const override;
  Size ClientSize() const override;
  void SetVisible(bool visible) override;
  void SetText(std::string_view text) override;
  void AcceptDroppedFiles(bool accept) override;
  void SetKeyboardNavigation(bool on) override { navigation_ = on; }
  bool Closed() const { return closed_; }

  // The controls made with this form as their parent, in the order they were made.
  void AddChild(Widget* child) { children_.push_back(child); }
  void RemoveChild(Widget* child);
  const std::vector<Widget*>& Children() const { return children_; }
  // Whether focus rectangles show: as in Windows, only once a key was pressed in the window
  // (a mouse user sees none).
  bool FocusCues() const { return focus_cues_; }
  // The text of the form's single-line edit box, when it has exactly one.
  std::optional<std::string> OnlyEditText() const;

 private:
  std::string StyleSheet() const override;
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnConfigure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean OnKey(GtkWidget*, GdkEventKey*, gpointer self);
  static void OnDragData(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint,
                         guint, gpointer self);
  void ReportSize();
  std::vector<GtkWidget*> Stops() const;
  GtkWidget* FirstStop() const;
  bool MoveFocus(bool backward);

  GtkWidget* layout_;
  std::vector<Widget*> children_;
  Size reported_{};
  Size client_{1, 1};
  Point place_{};
  bool navigation_ = false;
  bool accepting_ = false;
  bool closed_ = false;
  bool shown_before_ = false;
  bool focus_cues_ = false;
};

// The factories of the controls, each in its own file.
std::unique_ptr<NativeButton> CreateButton(Backend& backend, FormWidget& form);
std::unique_ptr<NativeListBox> CreateListBox(Backend& backend, FormWidget& form);
std::unique_ptr<NativeEdit> CreateEdit(Backend& backend, FormWidget& form);
std::unique_ptr<NativeTrackBar> CreateTrackBar(Backend& backend, FormWidget& form,
                                               const TrackBarOptions& options);
std::unique_ptr<NativeLabel> CreateLabel(Backend& backend, FormWidget& form);
std::unique_ptr<NativePaintBox> CreatePaintBox(Backend& backend, FormWidget& form);

// The dialogs (gtk_dialogs.cpp).
std::unique_ptr<NativeOpenFileDialog> CreateOpenFileDialog(const OpenFileDialogOptions& options,
                                                           std::function<GtkWindow*(NativeHandle)> owner_of);
std::optional<std::string> ShowFolderDialog(const FolderDialogOptions& options, GtkWindow* owner);
void ShowMessageDialog(std::string_view caption_utf8, std::string_view text_utf8);

// The icons of an .ico file's images (32-bit and PNG entries), largest first; null when
// none could be read. The caller frees the list with g_list_free_full(list,
// g_object_unref).
GList* IconsFromIcoFile(std::span<const std::uint8_t> ico);

}  // namespace pixvue::gtk
