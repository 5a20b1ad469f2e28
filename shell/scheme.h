// The main window's scheme: the nineteen components with their settings, in creation
// order, and the nineteen links between them.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "icon/png_to_icon.h"
#include "platform/window_system.h"
#include "components/array_enum.h"
#include "components/controls.h"
#include "components/dialogs.h"
#include "components/drop_file.h"
#include "components/hub.h"
#include "components/main_form.h"
#include "components/memory.h"
#include "components/win_tools.h"
#include "view/pixvue_view.h"

namespace pixvue {

// Told about each component as it is created and just before it is freed: its place in
// the creation order (1 to 19) and its class name.
struct SchemeObserver {
  std::function<void(int number, const char* class_name)> Created;
  std::function<void(int number, const char* class_name)> Freeing;
};

class TClassMainForm_5A36160 {
 public:
  static constexpr int kComponentCount = 19;
  // The resource with the view's start picture.
  static constexpr std::uint16_t kPictureResourceType = 100;
  static constexpr const char* kPictureResourceName = "STREAM0";

  // Creates the components in order, each given its settings and then initialised;
  // fills the links; switches on keyboard navigation. The process-wide current scheme
  // is this object from the first step on.
  explicit TClassMainForm_5A36160(WindowSystem& system, SchemeObserver observer = {});
  // Frees the components in the reverse order of their creation.
  ~TClassMainForm_5A36160();
  TClassMainForm_5A36160(const TClassMainForm_5A36160&) = delete;
  TClassMainForm_5A36160& operator=(const TClassMainForm_5A36160&) = delete;

  // The components, by their role.
  TZEMainForm& MainForm() const { return *main_form_; }
  TZEPixvue& ImageView() const { return *image_view_; }
  TZEListBox& ModeList() const { return *mode_list_; }
  TZEButton& LoadButton() const { return *load_button_; }
  TZEODialog& OpenDialog() const { return *open_dialog_; }
  TZETrackBar& ZoomBar() const { return *zoom_bar_; }
  TZEPngToIcon& Converter() const { return *converter_; }
  TZEEdit& OutputFolderBox() const { return *output_folder_; }
  TZEButton& OutdirButton() const { return *outdir_button_; }
  TZEBrowse& FolderDialog() const { return *folder_dialog_; }
  TZEMemory& ValueMemory() const { return *memory_; }
  TZEButton& CreateIconButton() const { return *create_icon_button_; }
  TZEDropFile& DropReceiver() const { return *drop_receiver_; }
  TZEListBox& FileList() const { return *file_list_; }
  TZELabel& ZoomCaption() const { return *zoom_caption_; }
  TZEWinTools& WindowTools() const { return *window_tools_; }
  TZEButton& CreateAllButton() const { return *create_all_button_; }
  TZEArrayEnum& ArrayEnumerator() const { return *array_enum_; }
  TZEHub& EventSplitter() const { return *hub_; }

  // The scheme the process is running, or null.
  static TClassMainForm_5A36160* Current();
  static void SetCurrent(TClassMainForm_5A36160* scheme);

 private:
  template <class T, class... Args>
  T* Make(const char* class_name, Args&&... args);
  void CreateComponents();
  void FillLinks();

  // One owned component: freeing it runs its destructor.
  struct Owned {
    const char* ClassName;
    std::unique_ptr<void, void (*)(void*)> Object;
  };

  WindowSystem& system_;
  SchemeObserver observer_;
  std::vector<Owned> components_;

  TZEMainForm* main_form_ = nullptr;
  TZEPixvue* image_view_ = nullptr;
  TZEListBox* mode_list_ = nullptr;
  TZEButton* load_button_ = nullptr;
  TZEODialog* open_dialog_ = nullptr;
  TZETrackBar* zoom_bar_ = nullptr;
  TZEPngToIcon* converter_ = nullptr;
  TZEEdit* output_folder_ = nullptr;
  TZEButton* outdir_button_ = nullptr;
  TZEBrowse* folder_dialog_ = nullptr;
  TZEMemory* memory_ = nullptr;
  TZEButton* create_icon_button_ = nullptr;
  TZEDropFile* drop_receiver_ = nullptr;
  TZEListBox* file_list_ = nullptr;
  TZELabel* zoom_caption_ = nullptr;
  TZEWinTools* window_tools_ = nullptr;
  TZEButton* create_all_button_ = nullptr;
  TZEArrayEnum* array_enum_ = nullptr;
  TZEHub* hub_ = nullptr;
};

}  // namespace pixvue
