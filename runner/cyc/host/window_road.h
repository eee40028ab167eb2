// The game window host's entry points, in the order a window run calls them: the program's main
// hands them to the runner (runtime/cli.h's CycWindowRoad), which never calls the host itself.
#pragma once
#include <cstdint>

// A window option of the command line, as given (stored until the window opens).
void cyc_sdl_option(const char *option, const char *value);
// config.ini, the mods folder and the launcher, before the image is read; nonzero: quit (exit 0).
int cyc_sdl_prelaunch(char **image_path, const char *fds_bios_option, int8_t hle_out[2], const char **bios_out);
// --present-out FILE and its frame interval.
void cyc_sdl_present_out(const char *file, int every);
// The image the window runs (for its slot files and title).
void cyc_sdl_image_path(const char *path);
// Opens the window and runs the game until it closes; returns the exit code.
int cyc_sdl_main(const char *name, int scale);
// An error message box (no parent window); false when none was shown.
bool cyc_sdl_error_box(const char *title, const char *text);
