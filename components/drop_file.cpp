#include "components/drop_file.h"

namespace pixvue {

TZEDropFile::TZEDropFile(TZEMainForm& host) : host_(host) {
  if (NativeForm* form = host_.Form()) {
    previous_ = std::move(form->OnFilesDropped);
    form->OnFilesDropped = [this](const std::vector<std::string>& paths) { Dropped(paths); };
  }
  StartupList::Global().Register<&TZEDropFile::RunStartup>(*this);
}

TZEDropFile::~TZEDropFile() {
  StartupList::Global().Unregister(this);
  if (NativeForm* form = host_.Form()) {
    form->OnFilesDropped = std::move(previous_);
    form->AcceptDroppedFiles(false);
  }
}

void TZEDropFile::RunStartup() {
  if (NativeForm* form = host_.Form()) form->AcceptDroppedFiles(true);
}

void TZEDropFile::Dropped(const std::vector<std::string>& paths) {
  FireInteger(DropStarted, static_cast<std::int32_t>(paths.size()));
  for (const std::string& path : paths) {
    FireString(FileDropped, path);
  }
  FireNull(DropEnded);
  if (previous_) previous_(paths);
}

}  // namespace pixvue
