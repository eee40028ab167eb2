// The descriptor and settings the NES bridge hands the launcher for an image, as the program would
// start it: the bridge runs with a window driver that keeps what it is handed and quits at once.
// The image name and the BIOS lookup the bridge is given live in static storage, since the
// descriptor may point into them after the run.
#pragma once
#include <cstdio>
#include <string>

#include "bridge/bridge_nes.h"
#include "bridge/bridge_seams.h"
#include "host/settings.h"

struct NesBridgeRun {
  LauncherGameInfo info{};
  LauncherSettings settings{};
};

// What the last run handed the launcher.
inline NesBridgeRun &nes_bridge_last() {
  static NesBridgeRun last;
  return last;
}

// Runs the bridge for image_path (a disk image when disk is 1) with config_path and the host
// settings given (the defaults without them).
inline const NesBridgeRun &nes_bridge_descriptor(const std::string &image_path, int disk,
                                                 const std::string &config_path = "/nonexistent/config.ini",
                                                 const CycSettings *settings = nullptr) {
  CycSettings host;
  if (settings) host = *settings;
  else cyc_settings_default(&host);
  static CycFdsBiosSources lookup;
  lookup = CycFdsBiosSources{nullptr, nullptr, nullptr, 0};
  static char name[512];
  std::snprintf(name, sizeof name, "%s", image_path.c_str());
  char *image = name;
  cyc_ui_window_driver = [](const char *, LauncherSettings *s, const LauncherGameInfo *info, const char *, const char *,
                            char *, int) -> int {
    nes_bridge_last().info = *info;
    nes_bridge_last().settings = *s;
    return KELM_RUN_QUIT;
  };
  cyc_ui_launcher(&host, config_path.c_str(), nullptr, &image, disk, &lookup, nullptr);
  cyc_ui_window_driver = nullptr;
  return nes_bridge_last();
}
