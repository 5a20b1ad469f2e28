// The window system on GTK 3: start-up, the main loop, the screen and colour questions, the
// built-in resources, the control factories, keep-above, the dialogs and the message window.
#include "platform/gtk/gtk_window_system.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>

#include "platform/gtk/gtk_backend.h"
#include "platform/pixel_canvas.h"
#include "platform/system_colors.h"
#include "platform/user_folders.h"

namespace pixvue {

// Blanks separate the arguments, and an argument goes in quotes when it is empty or holds a quote,
// a blank or any other byte up to 32. A null entry in argv counts as an empty argument. The three
// arguments app, my file and an empty one give: app "my file" " ".
std::string CommandLineOf(int argc, const char* const* argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    const std::string_view argument = argv[i] != nullptr ? argv[i] : "";
    bool plain = !argument.empty();
    for (char c : argument) {
      // The cast keeps bytes of UTF-8 letters above 127 where char is signed; as negative numbers
      // they would pass for blanks and get the argument quoted needlessly.
      if (static_cast<unsigned char>(c) <= 32 || c == '"') plain = false;
    }
    if (i > 0) line += ' ';
    if (argument.empty()) {
      // The rule skips an empty pair of quotes: an empty argument is written as a quoted
      // blank, which reads back as one blank (never the info switch).
      line += "\" \"";
    } else if (plain) {
      line += argument;
    } else {
      line += '"';
      line += argument;
      line += '"';
    }
  }
  return line;
}

namespace gtk {
namespace {

// Serves two sides: the program asks it for windows and controls through WindowSystem, while the
// widgets it makes get it as their Backend and report back. Forms enter and leave forms_ through
// FormCreated and FormDestroyed, and every lookup by handle relies on that map.
class WindowSystemGtk final : public WindowSystem, public Backend {
 public:
  // The resources are held as a span, not copied, so the entries must outlive this object.
  WindowSystemGtk(std::string command_line, std::span<const ResourceEntry> resources)
      : command_line_(std::move(command_line)), resources_(resources) {}
  ~WindowSystemGtk() override = default;

  // --- The process -----------------------------------------------------------------

  std::string CommandLine() const override { return command_line_; }

  // A main form closed before the loop started has already had its FormClosed call, which quits
  // nothing outside the loop. Without this check gtk_main would then wait for a quit that never
  // comes.
  void RunMessageLoop() override {
    if (main_form_ == nullptr || main_form_->Closed()) return;
    in_loop_ = true;
    gtk_main();
    in_loop_ = false;
  }

  // std::exit runs the static destructors and exit handlers but does not unwind the stack, so
  // forms and controls held by callers' local variables are not destroyed.
  [[noreturn]] void EndProcess(int status) override {
    std::fflush(nullptr);
    std::exit(status);
  }

  // --- Screen, colours, resources --------------------------------------------------

  Size ScreenSize() const override {
    const GdkRectangle area = PrimaryMonitor();
    return {area.width, area.height};
  }
  Point ScreenOrigin() const override {
    const GdkRectangle area = PrimaryMonitor();
    return {area.x, area.y};
  }
  std::int32_t PixelsPerInchY() const override {
    GdkScreen* screen = gdk_screen_get_default();
    const double dpi = screen != nullptr ? gdk_screen_get_resolution(screen) : -1.0;
    // GDK reports -1 when no resolution is set, and 96 stands in then. Otherwise the value is
    // rounded to the nearest: 119.6 gives 120.
    return dpi > 0 ? static_cast<std::int32_t>(dpi + 0.5) : 96;
  }
  Rgb SystemColor(std::int32_t index) const override { return DefaultSystemColor(index); }
  std::string DefaultOutputFolder(std::string_view) const override { return UserPicturesFolder(); }

  // Returns a copy of the first entry that matches, or an empty vector when none does. The sizes
  // are compared first because the comparison of name.size() characters alone would also accept a
  // longer entry that merely begins with the name.
  std::vector<std::uint8_t> ResourceBytes(std::uint16_t type,
                                          std::string_view name) const override {
    for (const ResourceEntry& entry : resources_) {
      // Resource names are matched in any case, as Windows matches them.
      if (entry.Type == type && entry.Name.size() == name.size() &&
          g_ascii_strncasecmp(entry.Name.data(), name.data(), name.size()) == 0) {
        return {entry.Bytes.begin(), entry.Bytes.end()};
      }
    }
    return {};
  }

  // --- Windows and controls ----------------------------------------------------------

  std::unique_ptr<NativeForm> CreateForm(const FormOptions& options) override {
    GList* icons = nullptr;
    if (!options.IconResource.empty()) {
      const std::vector<std::uint8_t> ico =
          ResourceBytes(kResourceTypeGroupIcon, options.IconResource);
      icons = IconsFromIcoFile(ico);
    }
    auto form = std::make_unique<FormWidget>(*this, options, icons);
    // The list and its references belong to this method and go once the form is built; an icon the
    // form keeps needs a reference of its own.
    if (icons != nullptr) g_list_free_full(icons, g_object_unref);
    return form;
  }
  // As in the factories below, a parent that is not a registered form gives null. The gtk:: prefix
  // picks the free function; the bare name would find this member instead.
  std::unique_ptr<NativeButton> CreateButton(NativeWindow& parent) override {
    FormWidget* form = FormOf(parent);
    return form != nullptr ? gtk::CreateButton(*this, *form) : nullptr;
  }
  std::unique_ptr<NativeListBox> CreateListBox(NativeWindow& parent) override {
    FormWidget* form = FormOf(parent);
    return form != nullptr ? gtk::CreateListBox(*this, *form) : nullptr;
  }
  std::unique_ptr<NativeEdit> CreateEdit(NativeWindow& parent) override {
    FormWidget* form = FormOf(parent);
    return form != nullptr ? gtk::CreateEdit(*this, *form) : nullptr;
  }
  std::unique_ptr<NativeTrackBar> CreateTrackBar(NativeWindow& parent,
                                                 const TrackBarOptions& options) override {
    FormWidget* form = FormOf(parent);
    return form != nullptr ? gtk::CreateTrackBar(*this, *form, options) : nullptr;
  }
  std::unique_ptr<NativeLabel> CreateLabel(NativeWindow& parent) override {
    FormWidget* form = FormOf(parent);
    return form != nullptr ? gtk::CreateLabel(*this, *form) : nullptr;
  }
  std::unique_ptr<NativePaintBox> CreatePaintBox(NativeWindow& parent) override {
    FormWidget* form = FormOf(parent);
    return form != nullptr ? gtk::CreatePaintBox(*this, *form) : nullptr;
  }

  void SetTopmost(NativeHandle window, bool topmost) override {
    auto found = forms_.find(window);
    if (found == forms_.end()) return;
    gtk_window_set_keep_above(found->second->Window(), topmost ? TRUE : FALSE);
  }

  // --- Drawing in memory -------------------------------------------------------------

  std::unique_ptr<Canvas> CreateMemoryCanvas(MutableBitmapPixels target) override {
    if (target.Empty()) return nullptr;
    // The caller must expect null both for an empty target and for a failed allocation of the
    // canvas object. A row takes four bytes a pixel, so 100 pixels make 400 bytes; widening before
    // the multiplication keeps a large width from overflowing.
    return std::unique_ptr<Canvas>(new (std::nothrow) PixelCanvas(
        target.Width, target.Height, target.Bits, static_cast<std::size_t>(target.Width) * 4,
        true));
  }

  // --- Dialogs and the message box ------------------------------------------------------

  std::unique_ptr<NativeOpenFileDialog> CreateOpenFileDialog(
      const OpenFileDialogOptions& options) override {
    // The owner's handle is looked up only when the dialog calls back, so the window system must
    // still exist then.
    return gtk::CreateOpenFileDialog(options, [this](NativeHandle owner) { return WindowOf(owner); });
  }
  std::optional<std::string> ShowFolderDialog(const FolderDialogOptions& options,
                                              NativeHandle owner) override {
    // The chooser opens where the owner's folder box points, when it names a folder: on
    // Linux the output box starts at the pictures folder and the user may have typed
    // another; the options' selection is the fallback.
    FolderDialogOptions shown = options;
    auto found = forms_.find(owner);
    if (found != forms_.end()) {
      if (std::optional<std::string> typed = found->second->OnlyEditText()) {
        // A half-typed path or the name of a plain file leaves the options' selection in place.
        if (g_file_test(typed->c_str(), G_FILE_TEST_IS_DIR)) shown.InitialSelection = *typed;
      }
    }
    return gtk::ShowFolderDialog(shown, WindowOf(owner));
  }
  void ShowMessageBox(std::string_view caption, std::string_view text,
                      std::uint32_t code_page) override {
    ShowMessageDialog(ToUtf8(caption, code_page), ToUtf8(text, code_page));
  }

  // --- Backend -------------------------------------------------------------------------

  NativeHandle NewHandle() override {
    // Forms and controls draw from one sequence, 0x100, 0x104, 0x108 and so on, so a control's
    // handle is not found among the forms.
    const NativeHandle handle = next_handle_;
    next_handle_ += 4;
    return handle;
  }
  void FormCreated(FormWidget& form) override {
    forms_[form.Id()] = &form;
    // The first form made is the main one. had_main_form_ stays set after that form is destroyed,
    // so a later form does not take over its role.
    if (main_form_ == nullptr && !had_main_form_) {
      main_form_ = &form;
      had_main_form_ = true;
    }
  }
  void FormClosed(FormWidget& form) override {
    // gtk_main_quit is valid only while gtk_main runs, hence the flag; closing any other form
    // leaves the loop running.
    if (&form == main_form_ && in_loop_) gtk_main_quit();
  }
  void FormDestroyed(FormWidget& form) override {
    forms_.erase(form.Id());
    // RunMessageLoop reads this pointer, which would otherwise dangle once the form is gone.
    if (&form == main_form_) main_form_ = nullptr;
  }

 private:
  // Falls back from the primary monitor to the first one, since a display may name no primary, and
  // to 1024 by 768 at the origin when there is no display or monitor.
  static GdkRectangle PrimaryMonitor() {
    GdkRectangle area{0, 0, 1024, 768};
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return area;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
      monitor = gdk_display_get_monitor(display, 0);
    }
    if (monitor != nullptr) gdk_monitor_get_geometry(monitor, &area);
    return area;
  }

  FormWidget* FormOf(NativeWindow& parent) const {
    auto found = forms_.find(parent.Handle());
    return found != forms_.end() ? found->second : nullptr;
  }
  GtkWindow* WindowOf(NativeHandle handle) const {
    auto found = forms_.find(handle);
    return found != forms_.end() ? found->second->Window() : nullptr;
  }

  // Text in a code page as UTF-8: the Cyrillic code page through iconv; UTF-8 as it is.
  static std::string ToUtf8(std::string_view text, std::uint32_t code_page) {
    // Cyrillic text is converted even when its bytes happen to be valid UTF-8: D0 90 is two
    // letters in CP1251 but a single one in UTF-8. Text in any other code page is kept if valid,
    // and read as WINDOWS-1252 if not.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) &&
        code_page != kCodePageCyrillic) {
      return std::string(text);
    }
    const std::string from = code_page == kCodePageCyrillic ? "CP1251" : "WINDOWS-1252";
    gsize written = 0;
    gchar* converted = g_convert(text.data(), static_cast<gssize>(text.size()), "UTF-8",
                                 from.c_str(), nullptr, &written, nullptr);
    // A byte the code page does not define makes the conversion fail; DisplayText then gives
    // something that can still be shown.
    if (converted == nullptr) return DisplayText(text);
    std::string result(converted, written);
    g_free(converted);
    return result;
  }

  std::string command_line_;
  std::span<const ResourceEntry> resources_;
  // The pointers are not owned; each form must call FormDestroyed before it goes.
  std::map<NativeHandle, FormWidget*> forms_;
  FormWidget* main_form_ = nullptr;
  bool had_main_form_ = false;
  bool in_loop_ = false;
  NativeHandle next_handle_ = 0x100;
};

}  // namespace
}  // namespace gtk

// Both arguments are references because GTK takes the options it knows out of argv. CommandLineOf
// therefore has to run after the initialisation, so that the program sees only what is left.
std::unique_ptr<WindowSystem> OpenGtkWindowSystem(int& argc, char**& argv,
                                                  std::span<const ResourceEntry> resources) {
  // No client-side decorations: with no window manager the top-level X window is exactly the
  // client area.
  g_setenv("GTK_CSD", "0", TRUE);
  // Fails, for one, when no display can be opened; the caller gets null instead of the process
  // ending, as it would with gtk_init.
  if (!gtk_init_check(&argc, &argv)) return nullptr;
  return std::make_unique<gtk::WindowSystemGtk>(CommandLineOf(argc, argv), resources);
}

}  // namespace pixvue
