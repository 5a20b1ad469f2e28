// The dialogs on GTK: the file chooser to open a file, the folder chooser and the message
// window. Each is modal and owned by the window it is given (a new top-level window of its
// own, kept above its owner).
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/gtk/gtk_backend.h"

namespace pixvue::gtk {
namespace {

// A pattern of a filter matched in any case: "*.png" as "*.[pP][nN][gG]".
std::string AnyCasePattern(std::string_view pattern) {
  std::string out;
  for (char c : pattern) {
    const char lower = g_ascii_tolower(c);
    const char upper = g_ascii_toupper(c);
    if (lower != upper) {
      out += '[';
      out += lower;
      out += upper;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

// The process's current folder, or "/" when it cannot be had.
std::string CurrentFolder() {
  gchar* folder = g_get_current_dir();
  std::string result = folder != nullptr ? folder : "/";
  g_free(folder);
  return result;
}

// The file chooser's choice as the bytes of its path on disk, whatever their encoding.
std::optional<std::string> ChosenPath(GtkFileChooser* chooser) {
  gchar* name = gtk_file_chooser_get_filename(chooser);
  if (name == nullptr) return std::nullopt;
  std::string path = name;
  g_free(name);
  if (path.empty()) return std::nullopt;
  return path;
}

constexpr int kChooserWidth = 640;
constexpr int kChooserHeight = 420;

// Once the chooser shows (it sets its own size as it maps): the size above, centred on its
// owner, or on the screen without one.
void FitWhenMapped(GtkWidget* widget, gpointer) {
  GtkWindow* dialog = GTK_WINDOW(widget);
  gtk_window_resize(dialog, kChooserWidth, kChooserHeight);
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  if (GtkWindow* owner = gtk_window_get_transient_for(dialog)) {
    gtk_window_get_position(owner, &x, &y);
    gtk_window_get_size(owner, &width, &height);
  } else if (GdkScreen* screen = gtk_widget_get_screen(widget)) {
    GdkRectangle area{0, 0, 1024, 768};
    GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_screen_get_display(screen));
    if (monitor != nullptr) gdk_monitor_get_geometry(monitor, &area);
    x = area.x;
    y = area.y;
    width = area.width;
    height = area.height;
  }
  gtk_window_move(dialog, std::max(0, x + (width - kChooserWidth) / 2),
                  std::max(0, y + (height - kChooserHeight) / 2));
}

// A chooser of a size that fits a small screen, centred on its owner: the chooser's own
// size is larger than a 1024 x 768 screen, and with no window manager nobody moves it.
void FitOnScreen(GtkWidget* dialog) {
  gtk_window_set_default_size(GTK_WINDOW(dialog), kChooserWidth, kChooserHeight);
  g_signal_connect_after(dialog, "map", G_CALLBACK(&FitWhenMapped), nullptr);
}

class OpenFileDialogGtk final : public NativeOpenFileDialog {
 public:
  OpenFileDialogGtk(OpenFileDialogOptions options, std::function<GtkWindow*(NativeHandle)> owner_of)
      : options_(std::move(options)), owner_of_(std::move(owner_of)) {}
  ~OpenFileDialogGtk() override {
    if (dialog_ != nullptr) gtk_widget_destroy(dialog_);
  }

  std::optional<std::string> Show(NativeHandle owner, const std::string& /*file_name*/) override {
    // Made on first use and kept, as the Windows dialog is; a kept chooser takes a typed
    // path each time it is shown again. There is no file-name box to fill in beforehand:
    // the chooser starts with the folder's files.
    if (dialog_ == nullptr) Make();
    GtkWindow* parent = owner_of_ ? owner_of_(owner) : nullptr;
    gtk_window_set_transient_for(GTK_WINDOW(dialog_), parent);
    // The folder "." names: the process's current folder, which a choice moves to the
    // chosen file's folder.
    const std::string folder =
        options_.InitialFolder.empty() || options_.InitialFolder == "." ? CurrentFolder()
                                                                         : options_.InitialFolder;
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog_), folder.c_str());
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog_));
    std::optional<std::string> chosen;
    if (response == GTK_RESPONSE_ACCEPT) chosen = ChosenPath(GTK_FILE_CHOOSER(dialog_));
    gtk_widget_hide(dialog_);
    if (chosen) {
      const std::size_t slash = chosen->rfind('/');
      if (slash != std::string::npos) {
        const std::string chosen_folder = slash == 0 ? "/" : chosen->substr(0, slash);
        if (::chdir(chosen_folder.c_str()) != 0) {
          // The folder stays as it was; the file was chosen all the same.
        }
      }
    }
    return chosen;
  }

 private:
  void Make() {
    dialog_ = gtk_file_chooser_dialog_new(options_.Title.c_str(), nullptr,
                                          GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                          GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT,
                                          nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog_);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_select_multiple(chooser, FALSE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog_), GTK_RESPONSE_ACCEPT);
    gtk_window_set_modal(GTK_WINDOW(dialog_), TRUE);
    gtk_window_set_keep_above(GTK_WINDOW(dialog_), TRUE);
    FitOnScreen(dialog_);
    // "description|pattern" pairs; each pattern may hold several, separated by ";".
    std::string_view rest = options_.Filter;
    while (!rest.empty()) {
      const std::size_t bar = rest.find('|');
      if (bar == std::string_view::npos) break;
      const std::string_view name = rest.substr(0, bar);
      rest.remove_prefix(bar + 1);
      const std::size_t next = rest.find('|');
      std::string_view patterns = rest.substr(0, next);
      rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next + 1);
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, std::string(name).c_str());
      while (!patterns.empty()) {
        const std::size_t semicolon = patterns.find(';');
        const std::string_view one = patterns.substr(0, semicolon);
        patterns = semicolon == std::string_view::npos ? std::string_view{}
                                                       : patterns.substr(semicolon + 1);
        if (!one.empty()) gtk_file_filter_add_pattern(filter, AnyCasePattern(one).c_str());
      }
      gtk_file_chooser_add_filter(chooser, filter);
    }
  }

  OpenFileDialogOptions options_;
  std::function<GtkWindow*(NativeHandle)> owner_of_;
  GtkWidget* dialog_ = nullptr;
};

}  // namespace

std::unique_ptr<NativeOpenFileDialog> CreateOpenFileDialog(
    const OpenFileDialogOptions& options, std::function<GtkWindow*(NativeHandle)> owner_of) {
  return std::make_unique<OpenFileDialogGtk>(options, std::move(owner_of));
}

std::optional<std::string> ShowFolderDialog(const FolderDialogOptions& options, GtkWindow* owner) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      options.Title.c_str(), owner, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
      GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_create_folders(chooser, TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  FitOnScreen(dialog);
  if (!options.InitialSelection.empty() &&
      g_file_test(options.InitialSelection.c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, options.InitialSelection.c_str());
  } else {
    gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
  }
  std::optional<std::string> chosen;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) chosen = ChosenPath(chooser);
  gtk_widget_destroy(dialog);
  return chosen;
}

void ShowMessageDialog(std::string_view caption_utf8, std::string_view text_utf8) {
  const std::string text(text_utf8);
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                             GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(caption_utf8).c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace pixvue::gtk
