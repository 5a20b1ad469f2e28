// TZEDropFile: receives files dropped from the shell onto its host window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "runtime/link.h"
#include "components/main_form.h"

namespace pixvue {

class TZEDropFile final {
 public:
  // Takes the host's drop notifications first (handing them on to whoever had them
  // before) and registers the start-up work that makes the host a drop target.
  explicit TZEDropFile(TZEMainForm& host);
  // Gives the notifications back and stops the host being a drop target.
  ~TZEDropFile();
  TZEDropFile(const TZEDropFile&) = delete;
  TZEDropFile& operator=(const TZEDropFile&) = delete;

  // One String per dropped item, in the system's order: the path whole, however long, so
  // that an entry never names another file than the one dropped.
  ComponentLink FileDropped;
  ComponentLink DropStarted;  // the number of items, before the first
  ComponentLink DropEnded;    // Null, after the last

 private:
  void RunStartup();
  void Dropped(const std::vector<std::string>& paths);

  TZEMainForm& host_;
  std::function<void(const std::vector<std::string>&)> previous_;
};

}  // namespace pixvue
