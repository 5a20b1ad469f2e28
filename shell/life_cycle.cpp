#include "shell/life_cycle.h"

#include <memory>
#include <string>
#include <utility>

#include "runtime/link.h"
#include "shell/command_line.h"

namespace pixvue {

int RunPixvue(WindowSystem& system, SchemeObserver observer) {
  const std::string first = ParamStr(system.CommandLine(), 1);
  if (first == kInfoSwitch) {
    system.ShowMessageBox(kInfoCaption, kInfoText, kCodePageCyrillic);
    return 0;
  }

  auto scheme = std::make_unique<TClassMainForm_5A36160>(system, std::move(observer));
  TClassMainForm_5A36160::SetCurrent(scheme.get());

  scheme->MainForm().StartStep();
  Dispatcher::Activate();
  StartupList::Global().Run();

  // A session that ends ends the process here and now, with the scheme alive.
  system.OnSessionEnd = [&system] { system.EndProcess(0); };
  system.RunMessageLoop();
  system.OnSessionEnd = nullptr;

  scheme.reset();
  return 0;
}

}  // namespace pixvue
