#include "components/drop_file.h"

namespace pixvue {
namespace {

// The text's first count characters. The program's texts hold UTF-8 (the ANSI code page
// it asks for), so a character is a lead byte with the continuation bytes that follow it,
// and one beyond U+FFFF counts twice, as the system's UTF-16 counts it. Bytes that are no
// UTF-8 count one each, so that plain one-byte text is cut at count bytes.
std::string_view CutToCharacters(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  std::size_t characters = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xF4) length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    for (std::size_t i = 1; i < length; ++i) {
      if (at + i >= text.size() || (static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
        length = 1;
        break;
      }
    }
    const std::size_t units = length == 4 ? 2 : 1;
    if (characters + units > count) break;
    characters += units;
    at += length;
  }
  return text.substr(0, at);
}

}  // namespace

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
    FireString(FileDropped, CutToCharacters(path, kMaxPath));
  }
  FireNull(DropEnded);
  if (previous_) previous_(paths);
}

}  // namespace pixvue
