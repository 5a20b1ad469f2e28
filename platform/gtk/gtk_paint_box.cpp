// The paint box: a GtkDrawingArea whose pixels the component paints. Every frame is drawn
// into a cairo image surface of the box's size through PixelCanvas (the code the headless
// window system paints with) and copied to the window one to one.
#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/gtk_paint_frame.h"
#include "platform/pixel_canvas.h"

namespace pixvue::gtk {
namespace {

class PaintBoxGtk final : public Control<NativePaintBox> {
 public:
  PaintBoxGtk(Backend& backend, FormWidget& form)
      : Control(backend, gtk_drawing_area_new(), &form) {
    // A tab stop as the Windows static is, that shows no focus of its own.
    gtk_widget_set_can_focus(outer_, TRUE);
    gtk_widget_add_events(outer_, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(outer_, "draw", G_CALLBACK(&PaintBoxGtk::OnDraw), this);
    g_signal_connect(outer_, "button-press-event", G_CALLBACK(&PaintBoxGtk::OnPress), this);
    color_ = backend_.SystemColor(kSysColorButtonFace);
    Restyle();
  }
  GtkWidget* FocusWidget() const override { return outer_; }

  ~PaintBoxGtk() override {
    g_signal_handlers_disconnect_by_data(outer_, this);
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
  }

 private:
  std::string StyleSheet() const override { return ""; }

  // The frame at the box's size, the same surface again while the size stays.
  cairo_surface_t* Surface(int width, int height) {
    if (surface_ != nullptr && (cairo_image_surface_get_width(surface_) != width ||
                                cairo_image_surface_get_height(surface_) != height)) {
      cairo_surface_destroy(surface_);
      surface_ = nullptr;
    }
    if (surface_ == nullptr) {
      surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
      if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
      }
    }
    return surface_;
  }

  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto* self = static_cast<PaintBoxGtk*>(data);
    const int width = gtk_widget_get_allocated_width(widget);
    const int height = gtk_widget_get_allocated_height(widget);
    if (width <= 0 || height <= 0) return TRUE;
    cairo_surface_t* surface = self->Surface(width, height);
    if (surface == nullptr) return TRUE;
    PaintFrame(surface, cr, [&](Canvas& canvas) {
      if (self->OnPaint) {
        self->OnPaint(canvas);
      } else {
        canvas.Fill({0, 0, width, height}, self->color_);
      }
    });
    return TRUE;
  }

  static gboolean OnPress(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<PaintBoxGtk*>(data);
    if (event->type == GDK_BUTTON_PRESS && event->button == 1 && self->OnClicked) {
      self->OnClicked();
    }
    return FALSE;
  }

  cairo_surface_t* surface_ = nullptr;
};

}  // namespace

void PaintFrame(cairo_surface_t* surface, cairo_t* cr, const std::function<void(Canvas&)>& paint) {
  cairo_surface_flush(surface);
  // CAIRO_FORMAT_RGB24: 32 bits a pixel, B, G, R, unused, in memory on this machine.
  PixelCanvas canvas(cairo_image_surface_get_width(surface),
                     cairo_image_surface_get_height(surface), cairo_image_surface_get_data(surface),
                     static_cast<std::size_t>(cairo_image_surface_get_stride(surface)), false);
  paint(canvas);
  cairo_surface_mark_dirty(surface);
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

std::unique_ptr<NativePaintBox> CreatePaintBox(Backend& backend, FormWidget& form) {
  return std::make_unique<PaintBoxGtk>(backend, form);
}

}  // namespace pixvue::gtk
