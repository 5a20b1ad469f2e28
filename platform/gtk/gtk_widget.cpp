// The part every control shares: the widget, its place in the form's layout, and the style
// sheet that gives it the program's colours, font and edge instead of the theme's.
#include <algorithm>

#include "platform/gtk/gtk_backend.h"

namespace pixvue::gtk {

std::string CssColor(Rgb color) {
  char text[8];
  g_snprintf(text, sizeof text, "#%02x%02x%02x", RedOf(color), GreenOf(color), BlueOf(color));
  return text;
}

std::string FamilyFor(std::string_view windows_name) {
  // The sans serif faces of Windows' dialogs; any other name is asked for as it is, and
  // fontconfig falls back to a face it has.
  static constexpr std::string_view kSans[] = {
      "",       "MS Sans Serif", "Microsoft Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2",
      "Tahoma", "Segoe UI"};
  for (std::string_view sans : kSans) {
    if (g_ascii_strcasecmp(std::string(sans).c_str(), std::string(windows_name).c_str()) == 0) {
      return "Sans";
    }
  }
  return std::string(windows_name);
}

std::string CssFont(const FontSpec& font) {
  // A negative height is the character height without internal leading, the font's em in
  // pixels; a positive one the cell height, taken as the em as well.
  const std::int32_t pixels = std::max(1, font.Height < 0 ? -font.Height : font.Height);
  std::string css = "font-family: \"" + FamilyFor(font.Name) +
                    "\"; font-size: " + std::to_string(pixels) + "px; ";
  css += (font.Styles & FontSpec::Bold) != 0 ? "font-weight: bold; " : "font-weight: normal; ";
  css += (font.Styles & FontSpec::Italic) != 0 ? "font-style: italic; " : "font-style: normal; ";
  std::string lines;
  if ((font.Styles & FontSpec::Underline) != 0) lines += " underline";
  if ((font.Styles & FontSpec::StrikeOut) != 0) lines += " line-through";
  css += "text-decoration-line:" + (lines.empty() ? std::string(" none") : lines) + "; ";
  css += "color: " + CssColor(font.Color) + "; ";
  return css;
}

std::string DisplayText(std::string_view text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) &&
      text.find('\0') == std::string_view::npos) {
    return std::string(text);
  }
  const std::string bytes(text);
  gchar* shown = g_filename_display_name(bytes.c_str());
  std::string result = shown != nullptr ? shown : "";
  g_free(shown);
  return result;
}

Widget::Widget(Backend& backend, GtkWidget* outer, FormWidget* form)
    : backend_(backend),
      outer_(GTK_WIDGET(g_object_ref_sink(outer))),
      form_(form),
      id_(backend.NewHandle()),
      provider_(gtk_css_provider_new()) {
  AddStyled(outer_);
  if (form_ != nullptr) {
    gtk_layout_put(form_->Layout(), outer_, 0, 0);
    form_->AddChild(this);
  }
}

Widget::~Widget() {
  if (form_ != nullptr) form_->RemoveChild(this);
  // The window forgets its focus and default widget where either is this control or lies
  // inside it. GTK does so by itself only where the parent's focus child is this control,
  // which the program's own focus handling (the first tab stop at the start) does not
  // always make it; a window left holding a freed widget touches it when it goes.
  if (GtkWidget* top = gtk_widget_get_toplevel(outer_); GTK_IS_WINDOW(top)) {
    GtkWindow* window = GTK_WINDOW(top);
    auto inside = [this](GtkWidget* widget) {
      return widget != nullptr && (widget == outer_ || gtk_widget_is_ancestor(widget, outer_));
    };
    if (inside(gtk_window_get_focus(window))) gtk_window_set_focus(window, nullptr);
    if (inside(gtk_window_get_default_widget(window))) gtk_window_set_default(window, nullptr);
  }
  for (GtkWidget* widget : styled_) {
    gtk_style_context_remove_provider(gtk_widget_get_style_context(widget),
                                      GTK_STYLE_PROVIDER(provider_));
  }
  gtk_widget_destroy(outer_);
  g_object_unref(outer_);
  g_object_unref(provider_);
}

void Widget::AddStyled(GtkWidget* widget) {
  styled_.push_back(widget);
  GtkStyleContext* context = gtk_widget_get_style_context(widget);
  gtk_style_context_add_class(context, "pixvue");
  // Above the theme and the user's own style sheet: the program's colours are Windows'.
  gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(provider_),
                                 GTK_STYLE_PROVIDER_PRIORITY_USER + 10);
}

void Widget::Restyle() {
  const std::string css = StyleSheet();
  gtk_css_provider_load_from_data(provider_, css.c_str(), static_cast<gssize>(css.size()), nullptr);
}

void Widget::PlaceChild(const Rect& bounds) {
  if (form_ == nullptr) return;
  gtk_layout_move(form_->Layout(), outer_, bounds.Left, bounds.Top);
  gtk_widget_set_size_request(outer_, bounds.Width, bounds.Height);
}

Size Widget::TextSize(std::string_view text) const {
  PangoLayout* layout = TextLayout(text);
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  return {width, height};
}

PangoLayout* Widget::TextLayout(std::string_view text) const {
  PangoLayout* layout = gtk_widget_create_pango_layout(outer_, nullptr);
  const std::string shown = DisplayText(text);
  pango_layout_set_text(layout, shown.c_str(), static_cast<int>(shown.size()));
  if (font_set_) {
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, FamilyFor(font_.Name).c_str());
    const std::int32_t pixels = std::max(1, font_.Height < 0 ? -font_.Height : font_.Height);
    pango_font_description_set_absolute_size(description, pixels * PANGO_SCALE);
    pango_font_description_set_weight(description, (font_.Styles & FontSpec::Bold) != 0
                                                       ? PANGO_WEIGHT_BOLD
                                                       : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(description, (font_.Styles & FontSpec::Italic) != 0
                                                      ? PANGO_STYLE_ITALIC
                                                      : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
  }
  return layout;
}

}  // namespace pixvue::gtk
