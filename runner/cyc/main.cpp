// Process entry: the program joins the runner to its game window, and the window to the launcher
// bridge. The runner owns every message and exit code and never calls the window host itself, so
// tests and benchmarks drive the same runner in-process (headless) without it.
#include "bridge/bridge_nes.h"
#include "host/launcher_call.h"
#include "host/window_road.h"
#include "runtime/cli.h"
#include "runtime/native.h"

namespace {

// The window start, after the runner has powered the machine on: the title is the generated
// program's name when it has one, else the image's path.
int run_window(const char *image_path, const char *present_out, int present_every, int scale) {
  cyc_sdl_present_out(present_out, present_every);
  cyc_sdl_image_path(image_path);
  const char *title = cyc_native_display_name ? cyc_native_display_name
                      : cyc_native_program_name ? cyc_native_program_name
                                                : image_path;
  return cyc_sdl_main(title, scale);
}

const CycWindowRoad WINDOW = {cyc_sdl_option, cyc_sdl_prelaunch, run_window, cyc_sdl_error_box};

}  // namespace

int main(int argc, char **argv) {
  cyc_sdl_set_launcher(cyc_ui_launcher);
  cyc_set_window(&WINDOW);
  return cyc_main(argc, argv);
}
