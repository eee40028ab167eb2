// What the pad profile stores (pad_profiles.cpp, snes_pads.cpp) call back in the binding glue: the
// files the glue's load named, and the refresh of every label after a store changed. The glue
// (binds.cpp) defines them; the stores include this instead of the whole glue, which calls them.
#pragma once
#include <string>

#include "launcher/model/model.h"

// The files the load named: config.ini (hotkeys, Super NES pads), the console store's file, and
// the PlayStation and Nintendo 64 pad files beside it.
const char *kui_binds_config_file();
const char *kui_binds_keybinds_file(const LauncherModel *model);
std::string kui_binds_psx_pad_file();
std::string kui_binds_n64_pad_file();
// Every label of the model again from the stores.
void launcher_binds_refresh(LauncherModel *model);
