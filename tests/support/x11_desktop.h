// A real X server for window tests (Xvfb on a free display, stopped by its process id), screen
// grabs through xwd, XTEST input through xdotool, and a close request as a window manager sends
// it. Test-only; starts child processes and talks to the X server it started.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "window_run.h"

bool have(const char *path);
// Skips the test when the X server, the grabber or the input tool is not installed.
#define SKIP_WITHOUT_X11_TOOLS()                                                      \
  do {                                                                                \
    if (!have("/usr/bin/Xvfb") || !have("/usr/bin/xwd") || !have("/usr/bin/xdotool")) \
      GTEST_SKIP() << "Xvfb, xwd or xdotool not installed";                           \
  } while (0)

// A screen grab in the xwd format: big-endian header, name, colour map, then rows of pixels.
struct Grab {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;
  uint32_t at(int x, int y) const { return rgb[(size_t)y * width + x]; }
};
int channel(uint32_t pixel, uint32_t mask);
bool parse_xwd(const std::string &d, Grab *g);

// One Xvfb server on a display number no other server holds, stopped by its process id.
struct XServer {
  Child child;
  int display = -1;
  std::string name() const { return display_name(display); }
  // ":N" (built by appending: GCC 12 warns falsely on ":" + std::to_string(n)).
  static std::string display_name(int n) {
    std::string s(1, ':');
    s += std::to_string(n);
    return s;
  }
  bool start(const std::string &screen = "1280x720x24");
  ~XServer() { stop_child(child); }
};

struct Desktop {
  XServer x;
  // How the last wait for a colour went (grabs taken, failed, seconds), for failure messages.
  std::string waited;
  // The game window alone unless a test asks for the launcher ("TAVREL_NO_LAUNCHER=" removes it).
  std::vector<std::string> env() const {
    // Under the sanitizers, the system's D-Bus and Mesa libraries keep allocations past exit; the
    // window's own leaks are checked by the dummy-driver tests.
    return {"DISPLAY=" + x.name(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "TAVREL_NO_LAUNCHER=1",
            "LSAN_OPTIONS=detect_leaks=0"};
  }
  bool grab(Grab *g, const std::string &dir);
  ProgramRun run_tool(const std::vector<std::string> &args);
  int tool(const std::vector<std::string> &args) { return run_tool(args).code; }
  // Sends the window the close request (WM_DELETE_WINDOW) a window manager's close button sends.
  bool close_window(unsigned long window);
};

// The colour that rules the middle of the screen, where the centred window sits.
uint32_t centre_colour(const Grab &g);
// Waits until the screen's centre shows the colour (the next frames reach the server).
bool wait_for_colour(Desktop &d, const std::string &dir, uint32_t colour, uint32_t *seen);
// Waits until the screen's centre shows any colour but the given one.
bool wait_for_change(Desktop &d, const std::string &dir, uint32_t from, uint32_t *seen);
// Holds a key down (XTEST) until done() says the window acted on it, at most a minute, then
// releases it: for a test that waits on the effect rather than on a fixed time.
bool hold_key_until(Desktop &d, const char *key, bool (*done)(const std::string &), const std::string &arg);
// The probe's backdrop colour with nothing held, from a headless run of the same cartridge.
uint32_t headless_colour(const WindowDir &w, const std::string &cart);
