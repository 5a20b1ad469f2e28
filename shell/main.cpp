// pixvue.exe: the real window system and the program's life cycle.
#include <memory>

#include "platform/window_system.h"
#include "shell/life_cycle.h"

int main() {
  std::unique_ptr<pixvue::WindowSystem> system = pixvue::OpenNativeWindowSystem();
  if (!system) return 1;
  const int status = pixvue::RunPixvue(*system);
  system.reset();  // the platform's finalisations
  return status;
}
