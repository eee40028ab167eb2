// The one call through which the game window runs the launcher before the game, and the BIOS
// sources it hands over. The window host never names the launcher: the program's main hands the
// call over (cyc_sdl_set_launcher), as it hands the window to the runner.
#pragma once
#include <cstdint>

#include "host/settings.h"
#include "runtime/extras_table.h"
#include "runtime/fds_bios.h"  // CycFdsBiosSources

// Result 0 play (image_path may now point at the chosen image), 1 quit, 2 anything else.
// Writes the launcher's choices back into s; never writes config.ini itself.
typedef int (*CycLauncherCall)(CycSettings *s, const char *config_path, const CycHostExtras *extras, char **image_path,
                               int is_fds, const CycFdsBiosSources *bios_sources, const void *mods);

// The launcher the prelaunch runs; null (the default): none, and the game starts at once.
void cyc_sdl_set_launcher(CycLauncherCall call);
