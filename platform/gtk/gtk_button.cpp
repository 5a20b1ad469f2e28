// Push buttons: a GtkButton whose label wraps to several lines, drawn flat as Windows' are,
// in the program's font.
#include "platform/gtk/gtk_backend.h"

namespace pixvue::gtk {
namespace {

class ButtonGtk final : public Control<NativeButton> {
 public:
  ButtonGtk(Backend& backend, FormWidget& form)
      : Control(backend, gtk_button_new(), &form), label_(gtk_label_new("")) {
    gtk_label_set_line_wrap(GTK_LABEL(label_), TRUE);
    gtk_label_set_justify(GTK_LABEL(label_), GTK_JUSTIFY_CENTER);
    gtk_container_add(GTK_CONTAINER(outer_), label_);
    gtk_widget_show(label_);
    AddStyled(label_);
    g_signal_connect(outer_, "clicked", G_CALLBACK(&ButtonGtk::OnClick), this);
    color_ = backend_.SystemColor(kSysColorButtonFace);
    Restyle();
  }
  ~ButtonGtk() override { g_signal_handlers_disconnect_by_data(outer_, this); }

  GtkWidget* FocusWidget() const override { return outer_; }

  void SetText(std::string_view text) override {
    text_ = std::string(text);
    gtk_label_set_text(GTK_LABEL(label_), DisplayText(text).c_str());
  }

 private:
  std::string StyleSheet() const override {
    // Windows' push button: a one-pixel border round a light face, blue when the mouse is
    // over it or it has the focus; no theme gradient, shadow or minimum size.
    return "button { min-height: 0; min-width: 0; padding: 0 1px; margin: 0; border-radius: 0;"
           " border: 1px solid #adadad; background-image: none; background-color: #e1e1e1;"
           " box-shadow: none; text-shadow: none; outline-offset: -3px; -gtk-outline-radius: 0;"
           " transition: none; }\n"
           "button:hover { background-color: #e5f1fb; border-color: #0078d7; }\n"
           "button:focus { border-color: #0078d7; }\n"
           "button:active { background-color: #cce4f7; border-color: #005499; }\n"
           "label { padding: 0; margin: 0; min-height: 0; min-width: 0; " +
           CssFont(font_) + "}\n";
  }

  static void OnClick(GtkButton*, gpointer data) {
    auto* self = static_cast<ButtonGtk*>(data);
    if (self->OnClicked) self->OnClicked();
  }

  GtkWidget* label_;
};

}  // namespace

std::unique_ptr<NativeButton> CreateButton(Backend& backend, FormWidget& form) {
  return std::make_unique<ButtonGtk>(backend, form);
}

}  // namespace pixvue::gtk
