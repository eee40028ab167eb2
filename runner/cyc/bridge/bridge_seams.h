// The bridge's two seams for tests, kept out of its public header: the window driver it runs and the
// digest of the image it expects. The program itself never sets either.
#pragma once
#include "launcher/model/records.h"

// The window driver the bridge calls (null: kelm_launcher_run_window).
typedef int (*CycUiWindowDriver)(const char *title, LauncherSettings *settings, const LauncherGameInfo *info,
                                 const char *dir, const char *rom_path, char *out_path, int out_size);
extern CycUiWindowDriver cyc_ui_window_driver;

// The SHA-256 (64 hex digits) of the supported image after its iNES header, or "" for none. The
// program's own is empty; a test program links a definition of its own to verify a fixture.
const char *cyc_ui_expected_sha256();
