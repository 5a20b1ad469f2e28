// The single-line edit box: a GtkEntry without the theme's minimum sizes. Its text is the
// program's bytes: a text that is not UTF-8 (a folder name in another encoding) is shown in
// GLib's display form and handed back as the bytes it was given until the user edits it.
#include "platform/gtk/gtk_backend.h"

namespace pixvue::gtk {
namespace {

class EditGtk final : public Control<NativeEdit> {
 public:
  EditGtk(Backend& backend, FormWidget& form) : Control(backend, gtk_entry_new(), &form) {
    GtkEntry* entry = GTK_ENTRY(outer_);
    gtk_entry_set_width_chars(entry, 1);
    gtk_entry_set_max_length(entry, 0);  // no limit of the entry's own
    gtk_entry_set_alignment(entry, 0.0f);
    g_signal_connect(outer_, "changed", G_CALLBACK(&EditGtk::OnChange), this);
    g_signal_connect(outer_, "activate", G_CALLBACK(&EditGtk::OnActivate), this);
    color_ = backend_.SystemColor(kSysColorWindow);
    Restyle();
  }
  ~EditGtk() override { g_signal_handlers_disconnect_by_data(outer_, this); }

  GtkWidget* FocusWidget() const override { return outer_; }
  std::optional<std::string> EditText() const override { return Text(); }

  void SetText(std::string_view text) override {
    raw_ = std::string(text);
    shown_ = DisplayText(text);
    // The entry reports the change itself, as the Windows control does for a text set.
    gtk_entry_set_text(GTK_ENTRY(outer_), shown_.c_str());
    gtk_editable_set_position(GTK_EDITABLE(outer_), 0);
  }
  std::string Text() const override {
    const char* now = gtk_entry_get_text(GTK_ENTRY(outer_));
    const std::string current = now != nullptr ? now : "";
    return current == shown_ ? raw_ : current;
  }

  std::int32_t CaretPosition() const override {
    gint start = 0;
    gint end = 0;
    if (gtk_editable_get_selection_bounds(GTK_EDITABLE(outer_), &start, &end)) return start;
    return gtk_editable_get_position(GTK_EDITABLE(outer_));
  }
  void SetCaretPosition(std::int32_t position) override {
    const auto length = static_cast<std::int32_t>(gtk_entry_get_text_length(GTK_ENTRY(outer_)));
    const std::int32_t at = std::clamp(position, 0, length);
    gtk_editable_select_region(GTK_EDITABLE(outer_), at, at);
    gtk_editable_set_position(GTK_EDITABLE(outer_), at);
  }

 private:
  std::string StyleSheet() const override {
    const std::string border =
        sunken_ ? "border: 1px solid #7a7a7a; padding: 1px 2px;" : "border: 0; padding: 0 1px;";
    return "entry { min-height: 0; min-width: 0; margin: 0; border-radius: 0; box-shadow: none;"
           " background-image: none; transition: none; " +
           border + " background-color: " + CssColor(color_) + "; " + CssFont(font_) +
           "}\n"
           "entry:focus { border-color: #0078d7; }\n";
  }

  static void OnChange(GtkEditable*, gpointer data) {
    auto* self = static_cast<EditGtk*>(data);
    if (self->OnChanged) self->OnChanged();
  }
  static void OnActivate(GtkEntry*, gpointer data) {
    auto* self = static_cast<EditGtk*>(data);
    if (self->OnEnter) self->OnEnter();
  }

  std::string raw_;
  std::string shown_;
};

}  // namespace

std::unique_ptr<NativeEdit> CreateEdit(Backend& backend, FormWidget& form) {
  return std::make_unique<EditGtk>(backend, form);
}

}  // namespace pixvue::gtk
