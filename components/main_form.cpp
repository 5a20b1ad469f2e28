/*
 * Takes the main window from hidden creation to its first showing and passes its resizes on to the
 * child components. The constructor only registers start-up work; Init makes the window, and
 * RunStartup fires Created and then shows it if Visible is still on. Without a control by then,
 * Show does nothing.
 */
#include "components/main_form.h"

namespace pixvue {

TZEMainForm::TZEMainForm(WindowSystem& system) : TZEWin(system, nullptr) {
  StartupList::Global().Register<&TZEMainForm::RunStartup>(*this);
}

TZEMainForm::~TZEMainForm() {
  StartupList::Global().Unregister(this);
  if (Form() != nullptr) Form()->OnResized = nullptr;
}

Point TZEMainForm::CentredPlace() const {
  const Size screen = System().ScreenSize();
  // A window 800 wide on a 1920-wide screen gets Left 560.
  return {(screen.Width - Width) / 2, (screen.Height - Height) / 2};
}

void TZEMainForm::Centre() {
  const Point place = CentredPlace();
  Left = place.X;
  Top = place.Y;
}

std::unique_ptr<NativeWindow> TZEMainForm::CreateControl() {
  Centre();
  return System().CreateForm({Caption, Icon});
}

void TZEMainForm::ConnectEvents() {
  Form()->OnResized = [this](Size outer) { FollowResize(outer); };
}

void TZEMainForm::FollowResize(Size outer) {
  // Kept current so that a later centring uses the real size.
  Width = outer.Width;
  Height = outer.Height;
  const Size client = Form()->ClientSize();
  // A copy: a child's move cannot change the list, but keep the walk independent of it.
  const std::vector<TZEWin*> children = children_;
  for (TZEWin* child : children)
    child->FollowParent(outer, client);
}

void TZEMainForm::WindowHandle(TData& record) {
  if (Control() == nullptr) Init();
  const NativeHandle handle = Control() != nullptr ? Control()->Handle() : 0;
  // Window handles are 32-bit values; the Integer holds them as the system's own
  // conversion does.
  MakeInteger(record, static_cast<std::int32_t>(static_cast<std::uint32_t>(handle)));
}

void TZEMainForm::StartStep() {
  taskbar_entry_visible_ = Visible;
}

void TZEMainForm::EnableKeyboardNavigation() {
  if (Form() != nullptr) Form()->SetKeyboardNavigation(true);
}

void TZEMainForm::RunStartup() {
  FireNull(Created);
  if (Visible) Show();
}

void TZEMainForm::Show() {
  if (Control() == nullptr) return;
  if (!shown_before_) {
    shown_before_ = true;
    // Centred again because Init may have filled in a zero Width or Height, or a resize changed
    // them, since CreateControl.
    Centre();
    ApplyBounds();
  }
  Control()->SetVisible(true);
}

}  // namespace pixvue
