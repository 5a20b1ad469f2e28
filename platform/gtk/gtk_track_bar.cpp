// The track bar, drawn by the program and driven as Windows' track bar is: its channel and
// thumb where the common controls put them for the size and options, every position the
// user makes reported with the move that made it (a drag as it goes and on release, a click
// in the channel a page toward it and another every half second while the button is held
// and the pointer lies beyond the thumb, the arrow keys a line, PageUp and PageDown a page
// of a fifth of the range, Home and End the ends), each key or mouse action closed by
// EndTrack.
#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cmath>

#include "platform/gtk/gtk_backend.h"

namespace pixvue::gtk {
namespace {

class TrackBarGtk final : public Control<NativeTrackBar> {
 public:
  TrackBarGtk(Backend& backend, FormWidget& form, const TrackBarOptions& options)
      : Control(backend, gtk_drawing_area_new(), &form), options_(options) {
    min_ = options.Min;
    max_ = std::max(options.Min, options.Max);
    position_ = std::clamp(options.Position, min_, max_);
    page_ = std::max((max_ - min_) / 5, 1);
    thumb_length_ = options.ThumbLength > 0 ? options.ThumbLength : 20;
    gtk_widget_set_can_focus(outer_, TRUE);
    gtk_widget_add_events(outer_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                      GDK_POINTER_MOTION_MASK | GDK_KEY_PRESS_MASK |
                                      GDK_KEY_RELEASE_MASK | GDK_SCROLL_MASK |
                                      GDK_FOCUS_CHANGE_MASK);
    g_signal_connect(outer_, "draw", G_CALLBACK(&TrackBarGtk::OnDraw), this);
    g_signal_connect(outer_, "button-press-event", G_CALLBACK(&TrackBarGtk::OnPress), this);
    g_signal_connect(outer_, "button-release-event", G_CALLBACK(&TrackBarGtk::OnRelease), this);
    g_signal_connect(outer_, "motion-notify-event", G_CALLBACK(&TrackBarGtk::OnMotion), this);
    g_signal_connect(outer_, "grab-broken-event", G_CALLBACK(&TrackBarGtk::OnGrabBroken), this);
    g_signal_connect(outer_, "key-press-event", G_CALLBACK(&TrackBarGtk::OnKey), this);
    g_signal_connect(outer_, "key-release-event", G_CALLBACK(&TrackBarGtk::OnKeyUp), this);
    g_signal_connect(outer_, "scroll-event", G_CALLBACK(&TrackBarGtk::OnScroll), this);
    g_signal_connect(outer_, "focus-in-event", G_CALLBACK(&TrackBarGtk::OnFocus), this);
    g_signal_connect(outer_, "focus-out-event", G_CALLBACK(&TrackBarGtk::OnFocus), this);
    color_ = backend_.SystemColor(kSysColorButtonFace);
    Restyle();
  }
  ~TrackBarGtk() override {
    StopPaging();
    g_signal_handlers_disconnect_by_data(outer_, this);
    if (tip_ != nullptr) {
      g_signal_handlers_disconnect_by_data(tip_, this);
      gtk_widget_destroy(tip_);
      g_object_unref(tip_);
    }
  }

  GtkWidget* FocusWidget() const override { return outer_; }

  std::int32_t Position() const override { return position_; }
  void SetPosition(std::int32_t position) override {
    position_ = std::clamp(position, min_, max_);
    gtk_widget_queue_draw(outer_);
  }
  std::int32_t Min() const override { return min_; }
  std::int32_t Max() const override { return max_; }

 private:
  std::string StyleSheet() const override { return ""; }

  // The channel, as the common controls place it for a horizontal bar.
  struct Box {
    std::int32_t Left, Top, Right, Bottom;
  };
  Box Channel() const {
    const std::int32_t offset_thumb = thumb_length_ / 4;
    const std::int32_t offset_edge = offset_thumb + 3;
    const std::int32_t top = options_.ThumbBothWays ? offset_thumb + 2 : offset_edge;
    return {offset_edge, top, bounds_.Width - offset_edge, top + 4};
  }
  std::int32_t ThumbWidth() const { return (thumb_length_ / 2) | 1; }
  Box Thumb() const {
    const Box channel = Channel();
    const std::int64_t range = std::max(max_ - min_, 1);
    const std::int64_t width = channel.Right - channel.Left;
    const auto left = static_cast<std::int32_t>(channel.Left - ThumbWidth() / 2 +
                                                width * (position_ - min_) / range);
    const std::int32_t top = options_.ThumbBothWays ? 0 : (thumb_length_ + 3) / 4;
    return {left, top, left + ThumbWidth(), top + thumb_length_};
  }
  // The position under x in the channel, rounded to the nearest.
  std::int32_t PositionAt(double x) const {
    const Box channel = Channel();
    const double width = std::max(channel.Right - channel.Left, 1);
    const double value = min_ + (x - channel.Left) * (max_ - min_) / width;
    return std::clamp(static_cast<std::int32_t>(std::floor(value + 0.5)), min_, max_);
  }

  void Move(std::int32_t to, TrackBarMove move) {
    position_ = std::clamp(to, min_, max_);
    gtk_widget_queue_draw(outer_);
    if (dragging_) ShowTip();
    if (OnMoved) OnMoved(move, position_);
  }

  // The tooltip with the position, above the thumb while it is dragged: a small widget of
  // the window's own layout, put in last so that it lies over the controls made before it
  // (a popup window of its own stays black over its own window when no window manager or
  // compositor draws it).
  void ShowTip() {
    if (!options_.ToolTips || form_ == nullptr) return;
    if (tip_ == nullptr) {
      tip_ = gtk_drawing_area_new();
      g_object_ref_sink(tip_);
      g_signal_connect(tip_, "draw", G_CALLBACK(&TrackBarGtk::OnDrawTip), this);
      gtk_layout_put(form_->Layout(), tip_, 0, 0);
    }
    tip_text_ = std::to_string(position_);
    const Size text = TextSize(tip_text_);
    const int width = text.Width + 8;
    const int height = text.Height + 4;
    const Box thumb = Thumb();
    gtk_widget_set_size_request(tip_, width, height);
    gtk_layout_move(form_->Layout(), tip_,
                    bounds_.Left + (thumb.Left + thumb.Right) / 2 - width / 2,
                    bounds_.Top + thumb.Top - height - 2);
    gtk_widget_show(tip_);
    gtk_widget_queue_draw(tip_);
  }
  void HideTip() {
    if (tip_ != nullptr) gtk_widget_hide(tip_);
  }

  // The tooltip drawn as Windows draws one: its colours, a one-pixel border, the text.
  static gboolean OnDrawTip(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto* self = static_cast<TrackBarGtk*>(data);
    const int width = gtk_widget_get_allocated_width(widget);
    const int height = gtk_widget_get_allocated_height(widget);
    cairo_set_source_rgb(cr, 1.0, 1.0, 225 / 255.0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 118 / 255.0, 118 / 255.0, 118 / 255.0);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 0.5, 0.5, width - 1, height - 1);
    cairo_stroke(cr);
    PangoLayout* layout = self->TextLayout(self->tip_text_);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, 4, 2);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    return TRUE;
  }
  void EndTrack() {
    if (OnMoved) OnMoved(TrackBarMove::EndTrack, position_);
  }

  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto* self = static_cast<TrackBarGtk*>(data);
    const auto set = [cr](Rgb c) {
      cairo_set_source_rgb(cr, RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0);
    };
    set(self->color_);
    cairo_paint(cr);
    const Box channel = self->Channel();
    set(MakeRgb(231, 234, 234));
    cairo_rectangle(cr, channel.Left, channel.Top, channel.Right - channel.Left,
                    channel.Bottom - channel.Top);
    cairo_fill(cr);
    set(MakeRgb(214, 214, 214));
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, channel.Left + 0.5, channel.Top + 0.5, channel.Right - channel.Left - 1,
                    channel.Bottom - channel.Top - 1);
    cairo_stroke(cr);
    const Box thumb = self->Thumb();
    set(self->dragging_ ? MakeRgb(204, 204, 204) : MakeRgb(0, 122, 217));
    cairo_rectangle(cr, thumb.Left, thumb.Top, thumb.Right - thumb.Left, thumb.Bottom - thumb.Top);
    cairo_fill(cr);
    if (gtk_widget_has_focus(widget) && self->form_ != nullptr && self->form_->FocusCues()) {
      const double dash = 1.0;
      cairo_set_dash(cr, &dash, 1, 0);
      set(0);
      cairo_rectangle(cr, 0.5, 0.5, gtk_widget_get_allocated_width(widget) - 1,
                      gtk_widget_get_allocated_height(widget) - 1);
      cairo_stroke(cr);
    }
    return TRUE;
  }

  static gboolean OnPress(GtkWidget* widget, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<TrackBarGtk*>(data);
    if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return FALSE;
    gtk_widget_grab_focus(widget);
    // A held click whose release never came stops first, so that one repeat runs at most.
    self->StopPaging();
    const Box thumb = self->Thumb();
    if (event->x >= thumb.Left && event->x < thumb.Right && event->y >= thumb.Top &&
        event->y < thumb.Bottom) {
      self->dragging_ = true;
      self->drag_offset_ = event->x - (thumb.Left + thumb.Right) / 2.0;
      self->ShowTip();
      gtk_widget_queue_draw(widget);
      return TRUE;
    }
    // A click in the channel: a page toward the click, and again while it is held.
    self->page_toward_ = event->x < (thumb.Left + thumb.Right) / 2.0 ? -1 : 1;
    self->pointer_x_ = event->x;
    self->PageToward();
    self->page_timer_ = g_timeout_add(kPageRepeatMs, &TrackBarGtk::OnPageTimer, self);
    return TRUE;
  }

  // The time between the pages of a held click in the channel, as the common controls take.
  static constexpr guint kPageRepeatMs = 500;

  void PageToward() {
    if (page_toward_ < 0) {
      Move(position_ - page_, TrackBarMove::PageUp);
    } else {
      Move(position_ + page_, TrackBarMove::PageDown);
    }
  }
  // A held click pages on while the pointer lies beyond the thumb in the paging's direction
  // (and stops where the thumb has reached it, or the range its end).
  static gboolean OnPageTimer(gpointer data) {
    auto* self = static_cast<TrackBarGtk*>(data);
    const Box thumb = self->Thumb();
    const bool beyond =
        self->page_toward_ < 0 ? self->pointer_x_ < thumb.Left : self->pointer_x_ >= thumb.Right;
    const bool at_end = self->position_ == (self->page_toward_ < 0 ? self->min_ : self->max_);
    if (beyond && !at_end) self->PageToward();
    return G_SOURCE_CONTINUE;
  }
  bool Paging() const { return page_timer_ != 0; }
  void StopPaging() {
    if (page_timer_ != 0) g_source_remove(page_timer_);
    page_timer_ = 0;
  }

  static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    auto* self = static_cast<TrackBarGtk*>(data);
    if (self->Paging()) self->pointer_x_ = event->x;
    if (!self->dragging_) return FALSE;
    const std::int32_t to = self->PositionAt(event->x - self->drag_offset_);
    if (to != self->position_) self->Move(to, TrackBarMove::ThumbTrack);
    return TRUE;
  }

  static gboolean OnRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<TrackBarGtk*>(data);
    if (event->button != 1) return FALSE;
    if (self->dragging_) {
      const std::int32_t to = self->PositionAt(event->x - self->drag_offset_);
      if (to != self->position_) self->Move(to, TrackBarMove::ThumbTrack);
    }
    return self->EndPress() ? TRUE : FALSE;
  }
  // The pointer taken away while the button is held (another grab, the window hidden): the
  // press ends where it is, as a release there would end it.
  static gboolean OnGrabBroken(GtkWidget*, GdkEventGrabBroken*, gpointer data) {
    static_cast<TrackBarGtk*>(data)->EndPress();
    return FALSE;
  }
  // Ends a drag of the thumb (its last position reported, the tip hidden) or a held click in
  // the channel, each with EndTrack; false when neither was going on.
  bool EndPress() {
    if (dragging_) {
      dragging_ = false;
      HideTip();
      Move(position_, TrackBarMove::ThumbPosition);
      EndTrack();
      gtk_widget_queue_draw(outer_);
      return true;
    }
    if (Paging()) {
      StopPaging();
      EndTrack();
      return true;
    }
    return false;
  }

  static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<TrackBarGtk*>(data);
    const std::int32_t at = self->position_;
    const bool at_min = at == self->min_;
    const bool at_max = at == self->max_;
    switch (event->keyval) {
      case GDK_KEY_Left:
      case GDK_KEY_KP_Left:
      case GDK_KEY_Up:
      case GDK_KEY_KP_Up:
        if (!at_min) self->Move(at - 1, TrackBarMove::LineUp);
        break;
      case GDK_KEY_Right:
      case GDK_KEY_KP_Right:
      case GDK_KEY_Down:
      case GDK_KEY_KP_Down:
        if (!at_max) self->Move(at + 1, TrackBarMove::LineDown);
        break;
      case GDK_KEY_Page_Up:
      case GDK_KEY_KP_Page_Up:
        if (!at_min) self->Move(at - self->page_, TrackBarMove::PageUp);
        break;
      case GDK_KEY_Page_Down:
      case GDK_KEY_KP_Page_Down:
        if (!at_max) self->Move(at + self->page_, TrackBarMove::PageDown);
        break;
      case GDK_KEY_Home:
      case GDK_KEY_KP_Home:
        if (!at_min) self->Move(self->min_, TrackBarMove::Top);
        break;
      case GDK_KEY_End:
      case GDK_KEY_KP_End:
        if (!at_max) self->Move(self->max_, TrackBarMove::Bottom);
        break;
      default:
        return FALSE;
    }
    return TRUE;
  }

  static gboolean OnKeyUp(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<TrackBarGtk*>(data);
    switch (event->keyval) {
      case GDK_KEY_Left:
      case GDK_KEY_KP_Left:
      case GDK_KEY_Up:
      case GDK_KEY_KP_Up:
      case GDK_KEY_Right:
      case GDK_KEY_KP_Right:
      case GDK_KEY_Down:
      case GDK_KEY_KP_Down:
      case GDK_KEY_Page_Up:
      case GDK_KEY_KP_Page_Up:
      case GDK_KEY_Page_Down:
      case GDK_KEY_KP_Page_Down:
      case GDK_KEY_Home:
      case GDK_KEY_KP_Home:
      case GDK_KEY_End:
      case GDK_KEY_KP_End:
        self->EndTrack();
        return TRUE;
      default:
        return FALSE;
    }
  }

  static gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
    auto* self = static_cast<TrackBarGtk*>(data);
    // The wheel moves three lines a notch, toward the start when it turns up.
    std::int32_t lines = 0;
    if (event->direction == GDK_SCROLL_UP) lines = -3;
    if (event->direction == GDK_SCROLL_DOWN) lines = 3;
    if (event->direction == GDK_SCROLL_SMOOTH) {
      lines = static_cast<std::int32_t>(std::lround(3 * event->delta_y));
    }
    if (lines == 0) return TRUE;
    const std::int32_t to = std::clamp(self->position_ + lines, self->min_, self->max_);
    if (to == self->position_) return TRUE;
    self->Move(to, lines < 0 ? TrackBarMove::LineUp : TrackBarMove::LineDown);
    self->EndTrack();
    return TRUE;
  }

  static gboolean OnFocus(GtkWidget* widget, GdkEventFocus*, gpointer) {
    gtk_widget_queue_draw(widget);
    return FALSE;
  }

  TrackBarOptions options_;
  std::int32_t min_ = 0;
  std::int32_t max_ = 0;
  std::int32_t position_ = 0;
  std::int32_t page_ = 1;
  std::int32_t thumb_length_ = 20;
  bool dragging_ = false;
  int page_toward_ = 1;   // a held click pages toward the start (-1) or the end (1)
  double pointer_x_ = 0;  // where the pointer is while it pages
  guint page_timer_ = 0;  // the held click's repeat, 0 when none
  double drag_offset_ = 0;
  GtkWidget* tip_ = nullptr;
  std::string tip_text_;
};

}  // namespace

std::unique_ptr<NativeTrackBar> CreateTrackBar(Backend& backend, FormWidget& form,
                                               const TrackBarOptions& options) {
  return std::make_unique<TrackBarGtk>(backend, form, options);
}

}  // namespace pixvue::gtk
