/*
 * Builds the main window's components, wires them together and tears them down again. The
 * constructor creates every component first and only then fills the links, because a link holds
 * the address of its target. Ownership sits in one list in creation order, while the typed member
 * pointers only refer to the objects in it. Once the dispatcher is active, clicks, chosen files
 * and dropped files travel along the links; the value memory sits in the middle, passing a stored
 * file to the view and giving it to the converter on request.
 */
#include "shell/scheme.h"

#include <utility>

namespace pixvue {

namespace {

// Not owned. It is null until a scheme is constructed, and again once the current one has been
// destroyed.
TClassMainForm_5A36160* g_current = nullptr;

// The settings every windowed component here shares.
void CommonSettings(TZEWin& win, std::int32_t left, std::int32_t top, std::int32_t width,
                    std::int32_t height, TAnchors anchors, ColorValue color, bool sunken) {
  // Only fields are set here. Callers add the component's own settings afterwards and call Init
  // last.
  win.Left = left;
  win.Top = top;
  win.Width = width;
  win.Height = height;
  win.Anchors = anchors;
  win.Color = color;
  win.SunkenEdge = sunken;
  win.Font = TFontRec{"MS Sans Serif", 8, 0, 0, 1};
  win.Visible = true;
  win.Enabled = true;
  win.TabStop = true;
}

// The output folder the box starts with and the folder dialog opens at; the window
// system may put the desktop's own in its place (the Linux program: the pictures folder).
constexpr std::string_view kDefaultOutputFolder = "F:\\ICONS";

// The four flags stand for left, top, right and bottom, in that order: kLeftBottom is {true,
// false, false, true}.
constexpr TAnchors kLeftTop{true, true, false, false};
constexpr TAnchors kAll{true, true, true, true};
constexpr TAnchors kLeftBottom{true, false, false, true};
constexpr TAnchors kLeftRightBottom{true, false, true, true};
constexpr TAnchors kRightBottom{false, false, true, true};

}  // namespace

TClassMainForm_5A36160* TClassMainForm_5A36160::Current() {
  return g_current;
}
void TClassMainForm_5A36160::SetCurrent(TClassMainForm_5A36160* scheme) {
  g_current = scheme;
}

// Creates a T, hands its ownership to components_ and returns a plain pointer for the typed
// member. The list holds unrelated types as void*, so each entry carries a captureless lambda that
// casts back to T before deleting; without that cast the right destructor could not run.
// class_name is kept as a pointer, not copied, so it must outlive the scheme, as the string
// literals passed here do.
template <class T, class... Args>
T* TClassMainForm_5A36160::Make(const char* class_name, Args&&... args) {
  std::unique_ptr<T> made = std::make_unique<T>(std::forward<Args>(args)...);
  T* object = made.get();
  components_.push_back(
      {class_name, std::unique_ptr<void, void (*)(void*)>(
                       made.release(), [](void* p) { delete static_cast<T*>(p); })});
  // The size is taken after the push, so the main window is number 1 and the hub 19. The object is
  // constructed at this point but has none of the settings that CreateComponents gives it.
  if (observer_.Created) observer_.Created(static_cast<int>(components_.size()), class_name);
  return object;
}

TClassMainForm_5A36160::TClassMainForm_5A36160(WindowSystem& system, SchemeObserver observer)
    : system_(system), observer_(std::move(observer)) {
  SetCurrent(this);
  components_.reserve(kComponentCount);
  CreateComponents();
  FillLinks();
  main_form_->EnableKeyboardNavigation();
}

TClassMainForm_5A36160::~TClassMainForm_5A36160() {
  // Popping from the back fixes the order, which the vector's own destructor would not promise.
  // The main window, created first, therefore goes last, after the controls and dialogs that were
  // given a pointer or reference to it. While Freeing reports number n, component n still exists
  // but those with higher numbers are gone.
  while (!components_.empty()) {
    if (observer_.Freeing) {
      observer_.Freeing(static_cast<int>(components_.size()), components_.back().ClassName);
    }
    components_.pop_back();
  }
  // Another scheme may have been made current meanwhile; its registration must stay.
  if (g_current == this) g_current = nullptr;
}

void TClassMainForm_5A36160::CreateComponents() {
  // 1. The main window.
  main_form_ = Make<TZEMainForm>("TZEMainForm", system_);
  CommonSettings(*main_form_, 0, 0, 626, 324, kLeftTop, kColorButtonFace, false);
  main_form_->Caption = "Pixvue v1.0 test";
  main_form_->Icon = "ZELT";
  main_form_->Init();
  // A colour given as the parent's is the main window's colour now.
  const ColorValue parent_color = main_form_->Color;

  // 2. The image view.
  image_view_ = Make<TZEPixvue>("TZEPixvue", system_, main_form_);
  CommonSettings(*image_view_, 315, 25, 275, 155, kAll, 0xC0C0C0, false);
  image_view_->Mode = 0;
  image_view_->SetDefaultPicture(system_.ResourceBytes(kPictureResourceType, kPictureResourceName));
  image_view_->DefaultFileName = "";
  image_view_->Init();

  // 3. The mode list box.
  mode_list_ = Make<TZEListBox>("TZEListBox", system_, main_form_);
  CommonSettings(*mode_list_, 175, 25, 80, 95, kLeftTop, kColorWindow, true);
  mode_list_->Strings = "Center\r\nStretch\r\nScaleMin\r\nMosaic\r\nNone\r\nScaleMax";
  mode_list_->SendText = false;
  mode_list_->Init();

  // 4. The button "Load png file".
  load_button_ = Make<TZEButton>("TZEButton", system_, main_form_);
  CommonSettings(*load_button_, 165, 140, 100, 20, kLeftTop, parent_color, false);
  load_button_->Caption = "Load png file";
  load_button_->Init();

  // 5. The open dialog.
  open_dialog_ = Make<TZEODialog>("TZEODialog", system_, *main_form_);
  open_dialog_->Filter = "Png|*.png";
  open_dialog_->Title = "Open Dialog";
  // Built from a character: assigning the one-character literal trips a false -Wrestrict
  // alarm of g++ 12 at -O3.
  open_dialog_->InitialDir = std::string(1, '.');
  open_dialog_->FileName = "nul";

  // 6. The zoom track bar.
  zoom_bar_ = Make<TZETrackBar>("TZETrackBar", system_, main_form_);
  CommonSettings(*zoom_bar_, 165, 205, 135, 30, kLeftBottom, kColorButtonFace, false);
  zoom_bar_->Min = 50;
  zoom_bar_->Max = 1000;
  zoom_bar_->Position = 100;
  zoom_bar_->Frequency = 1;
  zoom_bar_->ShowTicks = false;
  zoom_bar_->ThumbLength = 16;
  zoom_bar_->ThumbBothWays = true;
  zoom_bar_->ToolTips = true;
  zoom_bar_->Transparent = true;
  zoom_bar_->Init();

  // 7. The converter.
  converter_ = Make<TZEPngToIcon>("TZEPngToIcon");

  // 8. The output-folder box.
  output_folder_ = Make<TZEEdit>("TZEEdit", system_, main_form_);
  // The box ends at 165 + 325 = 490, 15 short of the button at 505. Both are anchored to the
  // right, so the box widens with the window and the gap stays.
  CommonSettings(*output_folder_, 165, 250, 325, 20, kLeftRightBottom, kColorWindow, true);
  output_folder_->Text = system_.DefaultOutputFolder(kDefaultOutputFolder);
  output_folder_->Init();

  // 9. The button "OutdirIcons".
  outdir_button_ = Make<TZEButton>("TZEButton", system_, main_form_);
  CommonSettings(*outdir_button_, 505, 250, 90, 20, kRightBottom, parent_color, false);
  outdir_button_->Caption = "OutdirIcons";
  outdir_button_->Init();

  // 10. The folder dialog.
  folder_dialog_ = Make<TZEBrowse>("TZEBrowse", system_, *main_form_);
  folder_dialog_->Title = "Select Object";
  // Same start folder as the box. Later choices flow from the dialog to the box by link 9; no link
  // carries the box's text back.
  folder_dialog_->Folder = system_.DefaultOutputFolder(kDefaultOutputFolder);

  // 11. The value memory.
  memory_ = Make<TZEMemory>("TZEMemory");

  // 12. The button "Create icon".
  create_icon_button_ = Make<TZEButton>("TZEButton", system_, main_form_);
  CommonSettings(*create_icon_button_, 355, 205, 110, 20, kLeftBottom, parent_color, false);
  create_icon_button_->Caption = "Create icon";
  create_icon_button_->Init();

  // 13. The drop receiver.
  drop_receiver_ = Make<TZEDropFile>("TZEDropFile", *main_form_);

  // 14. The file list.
  file_list_ = Make<TZEListBox>("TZEListBox", system_, main_form_);
  CommonSettings(*file_list_, 0, 0, 135, 285, kLeftTop, kColorWindow, true);
  file_list_->Align = TAlign::Left;
  // On here, unlike in the mode list, because a click goes to the value memory, which the
  // converter reads as its source file.
  file_list_->SendText = true;
  file_list_->Init();

  // 15. The caption beside the track bar.
  zoom_caption_ = Make<TZELabel>("TZELabel", system_, main_form_);
  CommonSettings(*zoom_caption_, 190, 180, 97, 17, kLeftTop, kColorButtonFace, false);
  zoom_caption_->Caption = "Zoom(Center mode)";
  zoom_caption_->AutoSize = true;
  zoom_caption_->Init();

  // 16. The window tools.
  window_tools_ = Make<TZEWinTools>("TZEWinTools", system_);

  // 17. The button "Create all list icon".
  create_all_button_ = Make<TZEButton>("TZEButton", system_, main_form_);
  CommonSettings(*create_all_button_, 475, 205, 110, 20, kLeftBottom, parent_color, false);
  create_all_button_->Caption = "Create all list icon";
  create_all_button_->Init();

  // 18. The array enumerator.
  array_enum_ = Make<TZEArrayEnum>("TZEArrayEnum");
  array_enum_->Backward = false;

  // 19. The event splitter.
  hub_ = Make<TZEHub>("TZEHub");
}

// Each output holds a single link, so a second Bind on it would replace the first; reaching two
// targets takes the hub. The number passed to Bind is handed to handlers that take an index and
// dropped for those that don't.
void TClassMainForm_5A36160::FillLinks() {
  main_form_->Created.Bind<&TZEWinTools::SetTopmost>(*window_tools_, 1);         // 1
  mode_list_->Clicked.Bind<&TZEPixvue::SetMode>(*image_view_, 0);                // 2
  load_button_->Clicked.Bind<&TZEODialog::ShowDialog>(*open_dialog_, 0);         // 3
  open_dialog_->FileChosen.Bind<&TZEMemory::Store>(*memory_, 0);                 // 4
  zoom_bar_->PositionChanged.Bind<&TZEPixvue::SetZoom>(*image_view_, 2);         // 5
  // A data input, so the direction is reversed: the converter asks the memory for the file when it
  // needs it.
  converter_->SourceFile.Bind<&TZEMemory::StoredValue>(*memory_, 0);             // 6
  converter_->OutputFolder.Bind<&TZEEdit::CurrentText>(*output_folder_, 0);      // 7
  outdir_button_->Clicked.Bind<&TZEBrowse::ShowDialog>(*folder_dialog_, 0);      // 8
  folder_dialog_->FolderChosen.Bind<&TZEEdit::SetText>(*output_folder_, 0);      // 9
  memory_->Stored.Bind<&TZEPixvue::LoadFile>(*image_view_, 1);                   // 10
  create_icon_button_->Clicked.Bind<&TZEPngToIcon::Convert>(*converter_, 0);     // 11
  // A dropped file only joins the list; link 13 stores it when its row is clicked.
  drop_receiver_->FileDropped.Bind<&TZEListBox::AddItem>(*file_list_, 0);        // 12
  file_list_->Clicked.Bind<&TZEMemory::Store>(*memory_, 0);                      // 13
  window_tools_->WindowHandle.Bind<&TZEMainForm::WindowHandle>(*main_form_, 0);  // 14
  create_all_button_->Clicked.Bind<&TZEArrayEnum::Enumerate>(*array_enum_, 0);   // 15
  array_enum_->ItemVisited.Bind<&TZEHub::Relay>(*hub_, 0);                       // 16
  array_enum_->Items.Bind<&TZEListBox::Items>(*file_list_, 2);                   // 17
  // For each item of the list, Store has to run before Convert, since the converter reads its file
  // back from the memory through link 6. With these two targets swapped, it would convert the item
  // stored before.
  hub_->FirstOut.Bind<&TZEMemory::Store>(*memory_, 0);                           // 18
  hub_->SecondOut.Bind<&TZEPngToIcon::Convert>(*converter_, 0);                  // 19
}

}  // namespace pixvue
