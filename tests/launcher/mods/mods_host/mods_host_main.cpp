// The mods test host as a program: opens the launcher window over the mods descriptor and prints
// the run's result, every call the fake mod service saw and the service's end state, for the window
// test. Usage: mods_host IMAGE
#include <cstdio>
#include <string>

#include "launcher/shell/window_driver.h"
#include "mods_host.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s IMAGE\n", argv[0]);
    return 2;
  }
  static LauncherGameInfo info{};
  static FakeModService service;
  mods_host_descriptor(info, service);
  static LauncherSettings settings{};
  char out[1024] = {};
  const int result = kelm_launcher_run_window("Skyline", &settings, &info, ".", argv[1], out, sizeof out);
  std::printf("result=%d\n", result);
  std::printf("image=%s\n", out);
  for (const std::string &c : service.calls())
    if (c != "stamp" && c.rfind("get_", 0) != 0 && c.rfind("feature_count", 0) != 0 &&
        c.rfind("package_count", 0) != 0 && c.rfind("resource_count", 0) != 0 && c.rfind("validation_count", 0) != 0 &&
        c.rfind("version_count", 0) != 0 && c != "failed_count" && c != "last_error")
      std::printf("call=%s\n", c.c_str());
  for (const FakeModFeature &f : service.features) {
    std::printf("feature=%s:%d\n", f.rec.id, f.rec.enabled);
    for (const FakeModOption &o : f.options) std::printf("option=%s:%s=%s\n", f.rec.id, o.rec.id, o.rec.value);
    for (const FakeModResource &r : f.resources) std::printf("resource=%s:%s=%s\n", f.rec.id, r.rec.id, r.rec.path);
  }
  std::printf("committed=%d\n", service.committed == service.stamp ? 1 : 0);
  return 0;
}
