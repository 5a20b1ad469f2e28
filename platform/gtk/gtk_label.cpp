// Static text: a GtkLabel, left-aligned at the top of its rectangle, on its own colour.
#include "platform/gtk/gtk_backend.h"

namespace pixvue::gtk {
namespace {

// Shows a text in a label whose font and background come from its style sheet; the background
// starts as the system's button-face colour. CreateLabel returns it as a NativeLabel that the
// caller owns.
class LabelGtk final : public Control<NativeLabel> {
 public:
  LabelGtk(Backend& backend, FormWidget& form) : Control(backend, gtk_label_new(""), &form) {
    gtk_label_set_xalign(GTK_LABEL(outer_), 0.0f);
    gtk_label_set_yalign(GTK_LABEL(outer_), 0.0f);
    color_ = backend_.SystemColor(kSysColorButtonFace);
    Restyle();
  }

  void SetText(std::string_view text) override {
    // The bytes are kept as given, because the display form can differ from them.
    text_ = std::string(text);
    gtk_label_set_text(GTK_LABEL(outer_), DisplayText(text).c_str());
  }

 private:
  std::string StyleSheet() const override {
    return "label { padding: 0; margin: 0; min-height: 0; min-width: 0; background-color: " +
           CssColor(color_) + "; " + CssFont(font_) + "}\n";
  }
};

}  // namespace

std::unique_ptr<NativeLabel> CreateLabel(Backend& backend, FormWidget& form) {
  return std::make_unique<LabelGtk>(backend, form);
}

}  // namespace pixvue::gtk
