// The main window: a top-level GTK window without client-side decorations whose client area
// is a GtkLayout, so that the controls sit at their pixels and the window can be made
// smaller than they reach. Its outer size, as the program counts it, is the client area plus
// Windows' standard frame (kFrameSide, kFrameTop, kFrameBottom); its place is where that
// frame would start, so the client area lies on screen where the Windows program's does.
#include <gdk/gdkkeysyms.h>

#include <algorithm>

#include "platform/file_uri.h"
#include "platform/gtk/gtk_backend.h"

namespace pixvue::gtk {

FormWidget::FormWidget(Backend& backend, const FormOptions& options, GList* icons)
    : Control(backend, gtk_window_new(GTK_WINDOW_TOPLEVEL), nullptr),
      layout_(gtk_layout_new(nullptr, nullptr)) {
  GtkWindow* window = Window();
  gtk_window_set_title(window, DisplayText(options.Caption).c_str());
  text_ = options.Caption;
  if (icons != nullptr) gtk_window_set_icon_list(window, icons);
  // gtk_window_move and gtk_window_get_position then speak of the client area itself,
  // whatever frame a window manager puts around it.
  gtk_window_set_gravity(window, GDK_GRAVITY_STATIC);
  gtk_window_set_resizable(window, TRUE);
  gtk_window_set_default_size(window, 1, 1);
  gtk_widget_set_app_paintable(layout_, FALSE);
  AddStyled(layout_);
  gtk_container_add(GTK_CONTAINER(window), layout_);
  gtk_widget_show(layout_);
  gtk_widget_add_events(outer_, GDK_KEY_PRESS_MASK | GDK_STRUCTURE_MASK);
  g_signal_connect(outer_, "delete-event", G_CALLBACK(&FormWidget::OnDelete), this);
  g_signal_connect(outer_, "configure-event", G_CALLBACK(&FormWidget::OnConfigure), this);
  g_signal_connect(outer_, "key-press-event", G_CALLBACK(&FormWidget::OnKey), this);
  g_signal_connect(outer_, "drag-data-received", G_CALLBACK(&FormWidget::OnDragData), this);
  int width = 0;
  int height = 0;
  gtk_window_get_default_size(window, &width, &height);
  reported_ = {std::max(width, 1) + 2 * kFrameSide, std::max(height, 1) + kFrameTop + kFrameBottom};
  color_ = backend_.SystemColor(kSysColorButtonFace);
  Restyle();
  backend_.FormCreated(*this);
}

FormWidget::~FormWidget() {
  g_signal_handlers_disconnect_by_data(outer_, this);
  if (accepting_) gtk_drag_dest_unset(outer_);
  backend_.FormDestroyed(*this);
}

std::string FormWidget::StyleSheet() const {
  return "window, layout { background-color: " + CssColor(color_) +
         "; background-image: none; }\n";
}

void FormWidget::RemoveChild(Widget* child) {
  children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
}

std::optional<std::string> FormWidget::OnlyEditText() const {
  std::optional<std::string> found;
  for (const Widget* child : children_) {
    std::optional<std::string> text = child->EditText();
    if (!text) continue;
    if (found) return std::nullopt;
    found = std::move(text);
  }
  return found;
}

void FormWidget::SetBounds(const Rect& bounds) {
  const Point origin = backend_.ScreenOrigin();
  place_ = {bounds.Left, bounds.Top};
  const std::int32_t width = std::max(bounds.Width - 2 * kFrameSide, 1);
  const std::int32_t height = std::max(bounds.Height - kFrameTop - kFrameBottom, 1);
  gtk_window_move(Window(), origin.X + bounds.Left + kFrameSide, origin.Y + bounds.Top + kFrameTop);
  gtk_window_resize(Window(), width, height);
  // As the system tells a window of its new size before the call that set it returns.
  client_ = {width, height};
  ReportSize();
}

Rect FormWidget::Bounds() const {
  Point place = place_;
  if (gtk_widget_get_mapped(outer_)) {
    const Point origin = backend_.ScreenOrigin();
    int x = 0;
    int y = 0;
    gtk_window_get_position(Window(), &x, &y);
    place = {x - origin.X - kFrameSide, y - origin.Y - kFrameTop};
  }
  return {place.X, place.Y, client_.Width + 2 * kFrameSide,
          client_.Height + kFrameTop + kFrameBottom};
}

Size FormWidget::ClientSize() const {
  return client_;
}

void FormWidget::SetVisible(bool visible) {
  if (visible) {
    closed_ = false;
    // As Windows activates a dialog-like window: the focus on the first tab-stop control in
    // the order they were made (here the image view, which shows no focus), not on the one
    // GTK would pick by place.
    if (!shown_before_) {
      shown_before_ = true;
      if (GtkWidget* first = FirstStop()) gtk_window_set_focus(Window(), first);
    }
    gtk_widget_show(outer_);
  } else {
    gtk_widget_hide(outer_);
  }
}

void FormWidget::SetText(std::string_view text) {
  text_ = std::string(text);
  gtk_window_set_title(Window(), DisplayText(text).c_str());
}

void FormWidget::AcceptDroppedFiles(bool accept) {
  if (accept == accepting_) return;
  accepting_ = accept;
  if (accept) {
    static const GtkTargetEntry kUris[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
    gtk_drag_dest_set(outer_, GTK_DEST_DEFAULT_ALL, kUris, 1,
                      static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE |
                                                 GDK_ACTION_LINK));
  } else {
    gtk_drag_dest_unset(outer_);
  }
}

void FormWidget::ReportSize() {
  const Size outer{client_.Width + 2 * kFrameSide, client_.Height + kFrameTop + kFrameBottom};
  if (outer == reported_) return;
  reported_ = outer;
  if (OnResized) OnResized(outer);
}

gboolean FormWidget::OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<FormWidget*>(data);
  // Closing hides the form; its window lives until its object goes.
  gtk_widget_hide(self->outer_);
  self->closed_ = true;
  self->backend_.FormClosed(*self);
  return TRUE;
}

gboolean FormWidget::OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* self = static_cast<FormWidget*>(data);
  self->client_ = {event->width, event->height};
  self->ReportSize();
  return FALSE;
}

gboolean FormWidget::OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<FormWidget*>(data);
  if (!self->focus_cues_) {
    self->focus_cues_ = true;
    gtk_widget_queue_draw(self->outer_);
  }
  // Alt+F4 closes the window as the system menu's Close does, also with no window manager
  // to take the key.
  if (event->keyval == GDK_KEY_F4 && (event->state & GDK_MOD1_MASK) != 0) {
    OnDelete(self->outer_, nullptr, self);
    return TRUE;
  }
  if (!self->navigation_) return FALSE;
  if (event->keyval != GDK_KEY_Tab && event->keyval != GDK_KEY_ISO_Left_Tab &&
      event->keyval != GDK_KEY_KP_Tab) {
    return FALSE;
  }
  if ((event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0) return FALSE;
  const bool backward =
      event->keyval == GDK_KEY_ISO_Left_Tab || (event->state & GDK_SHIFT_MASK) != 0;
  return self->MoveFocus(backward) ? TRUE : FALSE;
}

GtkWidget* FormWidget::FirstStop() const {
  const std::vector<GtkWidget*> stops = Stops();
  return stops.empty() ? nullptr : stops.front();
}

std::vector<GtkWidget*> FormWidget::Stops() const {
  // The tab-stop controls that can take the focus, in the order they were made.
  std::vector<GtkWidget*> stops;
  for (Widget* child : children_) {
    GtkWidget* focus = child->FocusWidget();
    if (focus == nullptr || !child->TabStop()) continue;
    if (!gtk_widget_get_visible(child->Outer()) || !gtk_widget_get_sensitive(child->Outer())) {
      continue;
    }
    stops.push_back(focus);
  }
  return stops;
}

bool FormWidget::MoveFocus(bool backward) {
  const std::vector<GtkWidget*> stops = Stops();
  if (stops.empty()) return false;
  GtkWidget* current = gtk_window_get_focus(Window());
  std::size_t at = stops.size();
  for (std::size_t i = 0; i < stops.size(); ++i) {
    if (current != nullptr && (current == stops[i] || gtk_widget_is_ancestor(current, stops[i]))) {
      at = i;
    }
  }
  std::size_t next;
  if (at == stops.size()) {
    next = backward ? stops.size() - 1 : 0;
  } else {
    next = backward ? (at + stops.size() - 1) % stops.size() : (at + 1) % stops.size();
  }
  gtk_widget_grab_focus(stops[next]);
  return true;
}

void FormWidget::OnDragData(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data,
                            guint, guint, gpointer self_data) {
  auto* self = static_cast<FormWidget*>(self_data);
  if (!self->accepting_ || data == nullptr) return;
  const gint length = gtk_selection_data_get_length(data);
  const guchar* bytes = gtk_selection_data_get_data(data);
  if (length <= 0 || bytes == nullptr) return;
  const std::string_view list(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  const std::vector<std::string> paths = LocalPathsOfUriList(list, g_get_host_name());
  if (!paths.empty() && self->OnFilesDropped) self->OnFilesDropped(paths);
}

}  // namespace pixvue::gtk
