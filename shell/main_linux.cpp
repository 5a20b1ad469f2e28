// pixvue: the window program on the Linux desktop (GTK 3), with its resources built in.
#include <clocale>
#include <cstdio>
#include <memory>

#include "platform/gtk/gtk_window_system.h"
#include "resources/embedded_resources.h"
#include "shell/life_cycle.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::unique_ptr<pixvue::WindowSystem> system =
      pixvue::OpenGtkWindowSystem(argc, argv, pixvue::EmbeddedResources());
  if (!system) {
    std::fputs("pixvue: cannot open the display (is DISPLAY or WAYLAND_DISPLAY set?)\n", stderr);
    return 1;
  }
  const int status = pixvue::RunPixvue(*system);
  system.reset();
  return status;
}
