/*
 * Runs the scheme on the headless window system and turns each test step into simulated input on
 * it. The constructor supplies the start picture as a resource and starts the scheme; each later
 * step looks up its control's handle through the rig and passes the input on, so Position and View
 * read what the earlier steps left behind. After a failed constructor the scheme was never
 * started, so check Ready before taking any step.
 */
#include "tests/gtk_e2e/headless_view.h"

#include <fstream>
#include <iterator>

#include "tests/scheme/scheme_rig.h"

namespace pixvue::gtk_e2e {

struct HeadlessView::Rig {
  // The start picture is the program's own; the rig's stand-in is left out.
  testing::SchemeRig Scheme{{1024, 768}, 96, false};
};

HeadlessView::HeadlessView() : rig_(std::make_unique<Rig>()) {
  const fs::path picture = fs::path(PIXVUE_SOURCE_DIR) / "resources" / "stream0.png";
  std::ifstream in(picture, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  // A file that cannot be opened and an empty one both end up here, since the stream iterators
  // then yield no bytes; ready_ stays false.
  if (bytes.empty()) {
    why_ = "cannot read the start picture " + picture.string();
    return;
  }
  HeadlessWindowSystem& system = rig_->Scheme.system;
  // Windows' default colours, as the native window takes them.
  system.SetSystemColor(kSysColorButtonFace, 0xF0F0F0);
  system.SetSystemColor(kSysColorWindow, 0xFFFFFF);
  system.SetResource(TClassMainForm_5A36160::kPictureResourceType,
                     TClassMainForm_5A36160::kPictureResourceName, std::move(bytes));
  rig_->Scheme.BuildAndStart();
  ready_ = true;
}

// Defined here because unique_ptr needs the complete Rig to delete it, and the header only
// declares that type.
HeadlessView::~HeadlessView() = default;

void HeadlessView::Open(const std::string& path) {
  testing::SchemeRig& r = rig_->Scheme;
  r.system.AnswerOpenFileDialog(path);
  r.system.Click(r.H(r.S().LoadButton()));
}

void HeadlessView::Mode(int line) {
  testing::SchemeRig& r = rig_->Scheme;
  r.system.ClickItem(r.H(r.S().ModeList()), line);
}

void HeadlessView::Drag(const std::vector<int>& steps) {
  testing::SchemeRig& r = rig_->Scheme;
  r.system.DragThumb(r.H(r.S().ZoomBar()), {steps.begin(), steps.end()});
}

void HeadlessView::Key(TrackBarMove move) {
  testing::SchemeRig& r = rig_->Scheme;
  r.system.PressTrackBarKey(r.H(r.S().ZoomBar()), move);
}

int HeadlessView::Position() const {
  testing::SchemeRig& r = rig_->Scheme;
  return r.State(r.S().ZoomBar()).Position;
}

void HeadlessView::Resize(Size outer) {
  testing::SchemeRig& r = rig_->Scheme;
  r.system.Resize(r.Form(), outer);
}

Shot HeadlessView::View() {
  testing::SchemeRig& r = rig_->Scheme;
  const HeadlessFramebuffer fb = r.system.Paint(r.H(r.S().ImageView()));
  return {fb.Extent.Width, fb.Extent.Height, fb.Pixels};
}

}  // namespace pixvue::gtk_e2e
