// The X server helpers of the window tests: Xvfb on a free display, xwd grabs decoded, xdotool
// runs and a WM_DELETE_WINDOW close request sent through Xlib. Test-only.
#include "x11_desktop.h"

#include <X11/Xlib.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include "testroms.h"

bool have(const char *path) { return access(path, X_OK) == 0; }

static double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static uint32_t be(const std::string &d, size_t i) {
  return (uint32_t)(uint8_t)d[i] << 24 | (uint32_t)(uint8_t)d[i + 1] << 16 | (uint32_t)(uint8_t)d[i + 2] << 8 |
         (uint8_t)d[i + 3];
}

int channel(uint32_t pixel, uint32_t mask) {
  if (!mask) return 0;
  int shift = __builtin_ctz(mask);
  return (int)((pixel & mask) >> shift);
}

bool parse_xwd(const std::string &d, Grab *g) {
  if (d.size() < 100) return false;
  const uint32_t header = be(d, 0), width = be(d, 16), height = be(d, 20), byte_order = be(d, 28),
                 bpp = be(d, 44), line = be(d, 48), rmask = be(d, 56), gmask = be(d, 60), bmask = be(d, 64),
                 ncolors = be(d, 76);
  if (bpp != 24 && bpp != 32) return false;  // Xvfb's depth-24 screen gives packed 3-byte pixels
  const size_t step = bpp / 8;
  const size_t data = header + (size_t)ncolors * 12;
  if (d.size() < data + (size_t)line * height) return false;
  g->width = (int)width;
  g->height = (int)height;
  g->rgb.assign((size_t)width * height, 0);
  for (uint32_t y = 0; y < height; y++)
    for (uint32_t x = 0; x < width; x++) {
      const size_t o = data + (size_t)y * line + (size_t)x * step;
      uint32_t p = 0;
      for (size_t k = 0; k < step; k++) {
        const uint32_t byte = (uint8_t)d[o + k];
        p |= byte_order ? byte << (8 * (step - 1 - k)) : byte << (8 * k);
      }
      g->rgb[(size_t)y * width + x] =
          (uint32_t)channel(p, rmask) << 16 | (uint32_t)channel(p, gmask) << 8 | (uint32_t)channel(p, bmask);
    }
  return true;
}

bool XServer::start(const std::string &screen) {
  // Xvfb chooses the display itself (-displayfd): it claims a number by binding its sockets, which
  // two servers cannot both do, and writes it only once it accepts clients. Choosing a number here
  // and checking lock files raced: of two servers started on one number at once, the loser exits
  // while the winner's socket makes it look started, and two tests then share one screen.
  // No reset: by default the server starts afresh each time its last client leaves, as every grab
  // and xdotool run does before the window has connected, and a window connecting during that
  // reset is refused ("x11 not available") and the screen stays black.
  // Autorepeat far off: on a loaded machine the xdotool that sends a key-up can start late enough
  // for the server to repeat the key, and a menu test then lands on the wrong row.
  child = start_child("/usr/bin/Xvfb",
                      {"-displayfd", "1", "-noreset", "-screen", "0", screen, "-dpi", "96", "-nolisten", "tcp",
                       "-ardelay", "60000"},
                      {}, "");
  // Starting is load-bound (a loaded machine has taken seconds); a server that exits is not waited for.
  for (int i = 0; i < 200 && child.pid > 0; i++) {
    const std::string out = read_file_bytes(child.out_path);
    const size_t nl = out.find('\n');
    if (nl != std::string::npos && nl > 0 && out.find_first_not_of("0123456789") == nl) {
      display = std::atoi(out.c_str());
      return true;
    }
    int status = 0;
    if (waitpid(child.pid, &status, WNOHANG) == child.pid) child.pid = -1;
    else usleep(50000);
  }
  stop_child(child);
  return false;
}

bool Desktop::grab(Grab *g, const std::string &dir) {
  const std::string path = dir + "/grab.xwd";
  ProgramRun r = run_window("/bin/sh", {"-c", "exec /usr/bin/xwd -root -silent > \"$0\"", path}, env(), "", 20);
  return r.code == 0 && parse_xwd(read_file_bytes(path), g);
}

ProgramRun Desktop::run_tool(const std::vector<std::string> &args) {
  return run_window("/usr/bin/xdotool", args, env(), "", 20);
}

bool Desktop::close_window(unsigned long window) {
  Display *d = XOpenDisplay(x.name().c_str());
  if (!d) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
  e.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(d, window, False, NoEventMask, &e) != 0;
  XFlush(d);
  XCloseDisplay(d);
  return sent;
}

// The colour that rules the middle of the screen, where the centred window sits.
uint32_t centre_colour(const Grab &g) { return g.at(g.width / 2, g.height / 2); }

// Waits until the screen's centre shows the colour (same = true) or any other (same = false).
static bool wait_centre(Desktop &d, const std::string &dir, uint32_t colour, bool same, uint32_t *seen) {
  const double start = now_seconds();
  int grabs = 0, failed = 0;
  bool found = false;
  // A minute: a loaded machine may take seconds for one grab or one frame.
  while (!found && now_seconds() - start < 60) {
    Grab g;
    grabs++;
    if (d.grab(&g, dir)) {
      *seen = centre_colour(g);
      found = (*seen == colour) == same;
    } else {
      failed++;
    }
    if (!found) usleep(100000);
  }
  char report[96];
  std::snprintf(report, sizeof report, "%d grabs (%d failed) over %.1f s", grabs, failed, now_seconds() - start);
  d.waited = report;
  return found;
}
bool wait_for_colour(Desktop &d, const std::string &dir, uint32_t colour, uint32_t *seen) {
  return wait_centre(d, dir, colour, true, seen);
}
bool wait_for_change(Desktop &d, const std::string &dir, uint32_t from, uint32_t *seen) {
  return wait_centre(d, dir, from, false, seen);
}

bool hold_key_until(Desktop &d, const char *key, bool (*done)(const std::string &), const std::string &arg) {
  if (d.tool({"keydown", key}) != 0) return false;
  bool seen = false;
  const double start = now_seconds();
  while (!(seen = done(arg)) && now_seconds() - start < 60) usleep(100000);
  return d.tool({"keyup", key}) == 0 && seen;
}

// The probe's backdrop colour with nothing held, from a headless run of the same cartridge.
uint32_t headless_colour(const WindowDir &w, const std::string &cart) {
  const std::string shot = w.dir + "/colour.png";
  std::vector<std::string> args = {cart, "--frames", "8", "--screenshot", shot};
  ProgramRun r = run_window(w.exe, args, {}, w.dir, 60);
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  if (r.code != 0 || !read_png_rgb(shot, &width, &height, &px)) return 0xFFFFFFFF;
  return px[(size_t)120 * width + 128];
}

