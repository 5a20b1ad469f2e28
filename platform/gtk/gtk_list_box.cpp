// The list box, drawn by the program as Windows draws one, so that its rows are 13 pixels
// at this font and the first starts right inside the sunken edge: a GtkDrawingArea for the
// rows beside a vertical GtkScrollbar that shows when the rows do not fit. Single
// selection. A click on a row selects it and reports it (every click on a row, as Windows
// does); an arrow key, Home, End, PageUp or PageDown reports only a move; what the program
// sets reports nothing.
#include <gdk/gdkkeysyms.h>

#include <algorithm>

#include "platform/gtk/gtk_backend.h"
#include "platform/system_colors.h"

namespace pixvue::gtk {
namespace {

// The height of a row: the text's line height at the program's font (13 at an 11-pixel
// height, as Windows' list box has it).
constexpr std::int32_t kDefaultRowHeight = 13;

class ListBoxGtk final : public Control<NativeListBox> {
 public:
  ListBoxGtk(Backend& backend, FormWidget& form)
      : Control(backend, gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0), &form),
        rows_(gtk_drawing_area_new()),
        adjustment_(GTK_ADJUSTMENT(g_object_ref_sink(gtk_adjustment_new(0, 0, 0, 1, 1, 1)))),
        scrollbar_(gtk_scrollbar_new(GTK_ORIENTATION_VERTICAL, adjustment_)) {
    gtk_widget_set_hexpand(rows_, TRUE);
    gtk_widget_set_can_focus(rows_, TRUE);
    gtk_widget_add_events(rows_, GDK_BUTTON_PRESS_MASK | GDK_KEY_PRESS_MASK |
                                     GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK |
                                     GDK_FOCUS_CHANGE_MASK);
    gtk_box_pack_start(GTK_BOX(outer_), rows_, TRUE, TRUE, 0);
    gtk_box_pack_end(GTK_BOX(outer_), scrollbar_, FALSE, FALSE, 0);
    gtk_widget_show(rows_);
    AddStyled(rows_);
    AddStyled(scrollbar_);
    g_signal_connect(rows_, "draw", G_CALLBACK(&ListBoxGtk::OnDraw), this);
    g_signal_connect(rows_, "button-press-event", G_CALLBACK(&ListBoxGtk::OnPress), this);
    g_signal_connect(rows_, "key-press-event", G_CALLBACK(&ListBoxGtk::OnKey), this);
    g_signal_connect(rows_, "scroll-event", G_CALLBACK(&ListBoxGtk::OnScroll), this);
    g_signal_connect(rows_, "focus-in-event", G_CALLBACK(&ListBoxGtk::OnFocus), this);
    g_signal_connect(rows_, "focus-out-event", G_CALLBACK(&ListBoxGtk::OnFocus), this);
    g_signal_connect(adjustment_, "value-changed", G_CALLBACK(&ListBoxGtk::OnScrolled), this);
    color_ = backend_.SystemColor(kSysColorWindow);
    Restyle();
  }
  ~ListBoxGtk() override {
    g_signal_handlers_disconnect_by_data(rows_, this);
    g_signal_handlers_disconnect_by_data(adjustment_, this);
    g_object_unref(adjustment_);
  }

  GtkWidget* FocusWidget() const override { return rows_; }

  void AddItem(std::string_view text) override {
    items_.emplace_back(text);
    shown_.push_back(DisplayText(text));
    data_.push_back(0);
    Changed();
  }
  std::int32_t Count() const override { return static_cast<std::int32_t>(items_.size()); }
  std::string ItemText(std::int32_t index) const override {
    if (index < 0 || index >= Count()) return {};
    return items_[static_cast<std::size_t>(index)];
  }
  void SetItemText(std::int32_t index, std::string_view text) override {
    if (index < 0 || index >= Count()) return;
    items_[static_cast<std::size_t>(index)] = std::string(text);
    shown_[static_cast<std::size_t>(index)] = DisplayText(text);
    gtk_widget_queue_draw(rows_);
  }
  std::int32_t ItemData(std::int32_t index) const override {
    if (index < 0 || index >= Count()) return 0;
    return data_[static_cast<std::size_t>(index)];
  }
  std::int32_t SelectedIndex() const override { return selected_; }
  void SetSelectedIndex(std::int32_t index) override {
    selected_ = index >= 0 && index < Count() ? index : -1;
    if (selected_ >= 0) caret_ = selected_;
    EnsureVisible(caret_);
    gtk_widget_queue_draw(rows_);
  }

 protected:
  void BoundsChanged() override { Changed(); }
  void SetSunkenEdge(bool sunken) override {
    Control::SetSunkenEdge(sunken);
    Changed();
  }
  void FontChanged() override {
    // Windows' list box makes a row the font's cell: its character height and the two
    // pixels of internal leading of the dialog font (13 at a height of -11).
    row_height_ = font_.Height < 0 ? -font_.Height + 2 : std::max(font_.Height, 1);
    Changed();
  }

 private:
  std::string StyleSheet() const override {
    // The sunken edge: Windows' two-pixel client edge, shadow above and to the left.
    const std::string edge =
        sunken_ ? "border-style: solid; border-width: 1px;"
                  " border-color: #a0a0a0 #ffffff #ffffff #a0a0a0;"
                  " box-shadow: inset 1px 1px #696969, inset -1px -1px #e3e3e3;"
                  " padding: 1px;"
                : "border: 0; padding: 0;";
    return "box { " + edge + " background-color: " + CssColor(color_) +
           "; background-image: none; }\n"
           "* { " + CssFont(font_) + "}\n"
           "scrollbar { min-width: 17px; margin: 0; padding: 0; border: 0;"
           " background-color: #f0f0f0; background-image: none; }\n"
           "scrollbar trough { min-width: 17px; border: 0; background-color: #f0f0f0; }\n"
           "scrollbar slider { min-width: 15px; min-height: 17px; margin: 0 1px; border: 0;"
           " border-radius: 0; background-color: #cdcdcd; }\n"
           "scrollbar slider:hover { background-color: #a6a6a6; }\n";
  }

  // The height of the rows' area: the control's inside of its edge, as the program placed it
  // (not the allocation, which follows a frame later).
  std::int32_t RowsHeight() const { return ClientSize().Height; }
  std::int32_t VisibleRows() const { return std::max(1, RowsHeight() / row_height_); }

  // After the items, the size or the rows' height changed: the scroll bar's range and
  // whether it shows.
  void Changed() {
    const std::int32_t height = RowsHeight();
    const std::int32_t fit = std::max(1, height / row_height_);
    const bool overflows = static_cast<std::int64_t>(Count()) * row_height_ > height;
    gtk_widget_set_visible(scrollbar_, overflows);
    gtk_adjustment_configure(adjustment_, std::min<double>(top_, std::max(0, Count() - fit)), 0,
                             Count(), 1, std::max(1, fit - 1), fit);
    gtk_widget_queue_draw(rows_);
  }

  void EnsureVisible(std::int32_t index) {
    if (index < 0) return;
    const std::int32_t fit = VisibleRows();
    if (index < top_) {
      gtk_adjustment_set_value(adjustment_, index);
    } else if (index >= top_ + fit) {
      gtk_adjustment_set_value(adjustment_, index - fit + 1);
    }
  }

  // The user chose a row: selected, scrolled into view, reported.
  void Choose(std::int32_t index, bool report) {
    selected_ = index;
    caret_ = index;
    EnsureVisible(index);
    gtk_widget_queue_draw(rows_);
    if (report && OnSelectionChanged) OnSelectionChanged();
  }

  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto* self = static_cast<ListBoxGtk*>(data);
    const int width = gtk_widget_get_allocated_width(widget);
    const int height = gtk_widget_get_allocated_height(widget);
    const auto set = [cr](Rgb c) {
      cairo_set_source_rgb(cr, RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0);
    };
    set(self->color_);
    cairo_paint(cr);
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, nullptr);
    const bool focused =
        gtk_widget_has_focus(widget) && self->form_ != nullptr && self->form_->FocusCues();
    const Rgb text = self->font_set_ ? self->font_.Color : 0;
    for (std::int32_t i = self->top_; i < self->Count(); ++i) {
      const std::int32_t y = (i - self->top_) * self->row_height_;
      if (y >= height) break;
      const bool selected = i == self->selected_;
      if (selected) {
        set(self->backend_.SystemColor(kSysColorHighlight));
        cairo_rectangle(cr, 0, y, width, self->row_height_);
        cairo_fill(cr);
      }
      const std::string& shown = self->shown_[static_cast<std::size_t>(i)];
      pango_layout_set_text(layout, shown.c_str(), static_cast<int>(shown.size()));
      set(selected ? self->backend_.SystemColor(kSysColorHighlightText) : text);
      cairo_move_to(cr, 1, y);
      pango_cairo_show_layout(cr, layout);
      if (focused && i == std::max(self->caret_, 0)) {
        // The dotted focus rectangle round the caret's row.
        const double dash = 1.0;
        cairo_set_dash(cr, &dash, 1, 0);
        cairo_set_line_width(cr, 1);
        set(selected ? self->backend_.SystemColor(kSysColorHighlightText) : text);
        cairo_rectangle(cr, 0.5, y + 0.5, width - 1, self->row_height_ - 1);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
      }
    }
    g_object_unref(layout);
    return TRUE;
  }

  static gboolean OnPress(GtkWidget* widget, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<ListBoxGtk*>(data);
    if (event->button != 1) return FALSE;
    gtk_widget_grab_focus(widget);
    // The second press of a double click is the double click itself: no new selection.
    if (event->type != GDK_BUTTON_PRESS) return TRUE;
    const std::int32_t row = self->top_ + static_cast<std::int32_t>(event->y) / self->row_height_;
    if (event->y < 0 || row >= self->Count()) return TRUE;  // below the rows: nothing
    GtkSettings* settings = gtk_widget_get_settings(widget);
    gint double_time = 400;
    gint double_distance = 5;
    g_object_get(settings, "gtk-double-click-time", &double_time, "gtk-double-click-distance",
                 &double_distance, nullptr);
    const bool second = self->last_press_time_ != 0 &&
                        event->time - self->last_press_time_ <= static_cast<guint32>(double_time) &&
                        std::abs(event->x - self->last_press_x_) <= double_distance &&
                        std::abs(event->y - self->last_press_y_) <= double_distance;
    self->last_press_time_ = second ? 0 : event->time;
    self->last_press_x_ = event->x;
    self->last_press_y_ = event->y;
    if (second && row == self->selected_) return TRUE;
    self->Choose(row, true);
    return TRUE;
  }

  static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<ListBoxGtk*>(data);
    const std::int32_t count = self->Count();
    if (count == 0) return FALSE;
    const std::int32_t from = self->selected_;
    const std::int32_t page = std::max(1, self->VisibleRows() - 1);
    std::int32_t to;
    switch (event->keyval) {
      case GDK_KEY_Up:
      case GDK_KEY_KP_Up:
      case GDK_KEY_Left:
      case GDK_KEY_KP_Left:
        to = from < 0 ? 0 : from - 1;
        break;
      case GDK_KEY_Down:
      case GDK_KEY_KP_Down:
      case GDK_KEY_Right:
      case GDK_KEY_KP_Right:
        to = from < 0 ? 0 : from + 1;
        break;
      case GDK_KEY_Home:
      case GDK_KEY_KP_Home:
        to = 0;
        break;
      case GDK_KEY_End:
      case GDK_KEY_KP_End:
        to = count - 1;
        break;
      case GDK_KEY_Page_Up:
      case GDK_KEY_KP_Page_Up:
        to = from < 0 ? 0 : from - page;
        break;
      case GDK_KEY_Page_Down:
      case GDK_KEY_KP_Page_Down:
        to = from < 0 ? 0 : from + page;
        break;
      default:
        return FALSE;
    }
    to = std::clamp(to, 0, count - 1);
    if (to != from) self->Choose(to, true);
    return TRUE;
  }

  static gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
    auto* self = static_cast<ListBoxGtk*>(data);
    double step = 0;
    if (event->direction == GDK_SCROLL_UP) step = -3;
    if (event->direction == GDK_SCROLL_DOWN) step = 3;
    if (event->direction == GDK_SCROLL_SMOOTH) step = 3 * event->delta_y;
    const double top = gtk_adjustment_get_upper(self->adjustment_) -
                       gtk_adjustment_get_page_size(self->adjustment_);
    gtk_adjustment_set_value(self->adjustment_,
                             std::clamp(gtk_adjustment_get_value(self->adjustment_) + step, 0.0,
                                        std::max(top, 0.0)));
    return TRUE;
  }

  static gboolean OnFocus(GtkWidget* widget, GdkEventFocus*, gpointer) {
    gtk_widget_queue_draw(widget);
    return FALSE;
  }

  static void OnScrolled(GtkAdjustment* adjustment, gpointer data) {
    auto* self = static_cast<ListBoxGtk*>(data);
    self->top_ = static_cast<std::int32_t>(gtk_adjustment_get_value(adjustment) + 0.5);
    gtk_widget_queue_draw(self->rows_);
  }

  GtkWidget* rows_;
  GtkAdjustment* adjustment_;
  GtkWidget* scrollbar_;
  std::vector<std::string> items_;
  std::vector<std::string> shown_;
  std::vector<std::int32_t> data_;
  std::int32_t selected_ = -1;
  std::int32_t caret_ = -1;
  std::int32_t top_ = 0;
  std::int32_t row_height_ = kDefaultRowHeight;
  guint32 last_press_time_ = 0;
  double last_press_x_ = 0;
  double last_press_y_ = 0;
};

}  // namespace

std::unique_ptr<NativeListBox> CreateListBox(Backend& backend, FormWidget& form) {
  return std::make_unique<ListBoxGtk>(backend, form);
}

}  // namespace pixvue::gtk
