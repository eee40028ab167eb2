// The game window's control-server commands, in registry order: liveness and state, held keys,
// buttons and shortcuts, the light gun, drive, menu and HLE switches, screenshots, RAM reads, ring
// dumps, save states, the presented width and the window's geometry, statistics and quit. Each one
// answers once; an argument error changes nothing. Files are written only through the atomic writer.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "base/files.h"
#include "base/png.h"
#include "host/menu_call.h"
#include "host/tcp_call.h"
#include "host/window.h"
#include "hw/hw.h"
#include "runtime/cyc.h"
#include "runtime/disk.h"
#include "runtime/runner.h"

static const char *bool_text(bool b) { return b ? "true" : "false"; }

// An integer argument, read before anything is done: absent keeps *out (and *given false); a value
// that is no JSON integer of the range is answered with the error, and false stops the handler.
static bool int_arg(int id, const char *command, const char *line, const char *key, int32_t *out,
                    bool *given = nullptr) {
  const int read = cyc_tcp_int(line, key, out);
  if (given) *given = read == 1;
  if (read >= 0) return true;
  cyc_tcp_bad_int(id, command, key);
  return false;
}

// The hold time: 3 frames unless given, clamped to 1..36000.
static bool frames_arg(int id, const char *command, const char *line, int32_t *frames) {
  *frames = 3;
  if (!int_arg(id, command, line, "frames", frames)) return false;
  *frames = *frames < 1 ? 1 : *frames > 36000 ? 36000 : *frames;
  return true;
}

// The reply of a command whose only field is the window's frame counter.
static void ok_frame(int id) {
  char fields[48];
  std::snprintf(fields, sizeof fields, "\"frame\":%ld", (long)cyc_win().session.frames_done);
  cyc_tcp_ok(id, fields);
}

// A string argument that must be there; false after answering with the error.
static bool need_str(int id, const char *line, const char *key, char *out, size_t size, const char *error) {
  if (cyc_tcp_str(line, key, out, size)) return true;
  cyc_tcp_err(id, error);
  return false;
}

// A file path argument (at most 1,023 characters); a longer one is refused rather than cut to
// another file's name.
static bool need_path(int id, const char *line, char out[1024], const char *error) {
  char path[1025];
  if (!cyc_tcp_str(line, "path", path, sizeof path) || std::strlen(path) > 1023) {
    cyc_tcp_err(id, error);
    return false;
  }
  std::memcpy(out, path, 1024);
  return true;
}

static void cmd_ping(int id, const char *) { ok_frame(id); }

// ---- Light gun

static void cmd_zapper(int id, const char *line) {
  CycZapperState z;
  cyc_zapper_state(&z);
  if (z.port == 0) return cyc_tcp_err(id, "no Zapper attached");
  int32_t x = z.x, y = z.y, wx = 0, wy = 0;
  bool trigger = z.trigger != 0, mouse = false, gx = false, gy = false, gwx = false, gwy = false;
  if (!int_arg(id, "zapper", line, "x", &x, &gx) || !int_arg(id, "zapper", line, "y", &y, &gy) ||
      !int_arg(id, "zapper", line, "window_x", &wx, &gwx) || !int_arg(id, "zapper", line, "window_y", &wy, &gwy))
    return;
  const bool gt = cyc_tcp_bool(line, "trigger", &trigger);
  if (gwx && gwy) {
    int ax = -1, ay = -1;
    cyc_sdl_zapper_window_point(wx, wy, &ax, &ay, nullptr, nullptr);
    cyc_set_zapper(ax, ay, trigger);
    cyc_sdl_zapper_set_by_tcp(true);
  } else if (gx || gy || gt) {
    cyc_set_zapper(x, y, trigger);
    cyc_sdl_zapper_set_by_tcp(true);
  }
  if (cyc_tcp_bool(line, "mouse", &mouse)) cyc_sdl_zapper_set_by_tcp(!mouse);
  cyc_zapper_state(&z);
  int pw = 0, ph = 0;
  cyc_sdl_picture(&pw, &ph);
  const CycSettings &set = cyc_win().session.set;
  char fields[512];
  std::snprintf(fields, sizeof fields,
                "\"port\":%u,\"aim\":[%d,%d],\"trigger\":%s,\"light\":%s,\"mouse\":%s,\"mouse_enabled\":%s,"
                "\"crosshair\":%s,\"picture_width\":%d,\"native_origin\":%d",
                z.port, z.x, z.y, bool_text(z.trigger), bool_text(z.light), bool_text(!cyc_sdl_zapper_by_tcp()),
                bool_text(set.zapper_mouse != 0), bool_text(set.zapper_crosshair != 0), pw,
                cyc_sdl_picture_origin(pw, cyc_win().video.picture_rendered));
  cyc_tcp_ok(id, fields);
}

// ---- Window state

static void cmd_state(int id, const char *) {
  const bool menu_open = cyc_ui_runtime() && cyc_ui_is_open();
  const CycWindowState &w = cyc_win();
  const bool fds = w.session.fds;
  char title[256], body[640], hint[64], hint_q[160], hle_q[128], save_q[256];
  cyc_tcp_quote(w.toast.title, title, sizeof title);
  cyc_tcp_quote(w.toast.body, body, sizeof body);
  cyc_tcp_quote(fds ? cyc_host_hle_text() : "", hle_q, sizeof hle_q);
  const char *save = fds ? cyc_host_disk_save_status() : nullptr;
  cyc_tcp_quote(save ? save : "", save_q, sizeof save_q);
  cyc_binding_hint(&w.session.set.bindings.shortcuts[CYC_SC_DISK], hint, sizeof hint);
  cyc_tcp_quote(hint, hint_q, sizeof hint_q);
  int pw = 0, ph = 0;
  cyc_sdl_picture(&pw, &ph);
  uint8_t nes[CYC_PLAYERS];
  cyc_sdl_last_nes_bytes(nes);
  // The drive's side, sides, motor and write gate: a cartridge program has none.
  const int32_t side = fds ? cyc_fds_side() : -1;
  const unsigned sides = fds ? cyc_fds_side_count() : 0u;
  const bool motor = fds && cyc_fds_motor_on(), writing = fds && cyc_fds_writing();
  static char out[2048];
  int n = std::snprintf(out, sizeof out,
                        "\"frame\":%ld,\"menu_open\":%s,\"fds\":%s,\"side\":%d,\"sides\":%u,\"motor\":%s,"
                        "\"writing\":%s,\"toast\":{\"visible\":%s,\"title\":%s,\"body\":%s},\"hle\":%s,"
                        "\"disk_save\":%s,\"disk_binding\":%s,\"picture\":[%d,%d],\"dev_ui\":%s,\"kelm_ui\":%s,"
                        "\"native\":%s,\"nes\":[%u,%u],\"pads\":[",
                        (long)w.session.frames_done, bool_text(menu_open), bool_text(fds), side, sides, bool_text(motor),
                        bool_text(writing), bool_text(w.toast.up), title, body, hle_q, save_q, hint_q, pw, ph,
                        "false", "true",
                        bool_text(cyc_run_native != 0), nes[0], nes[1]);
  CycInputFrame frame;
  cyc_sdl_input_frame(&frame);
  for (int i = 0; i < frame.pad_count && n > 0 && n <= 1983; i++)
    n += std::snprintf(out + n, sizeof out - (size_t)n, "%s{\"guid\":\"%.32s\",\"buttons\":%u}", i ? "," : "",
                       frame.pad_guid[i] ? frame.pad_guid[i] : "", frame.pad_buttons[i] & 0x1FFFFFu);
  if (n > 0 && (size_t)n < sizeof out - 1) std::snprintf(out + n, sizeof out - (size_t)n, "]");
  cyc_tcp_ok(id, out);
}

// ---- Held input

static void cmd_key(int id, const char *line) {
  char name[64];
  int32_t key = 0;
  if (!cyc_tcp_str(line, "name", name, sizeof name) || !cyc_key_parse(name, &key) || key <= 0)
    return cyc_tcp_err(id, "key: name must be an SDL key name (\"D\", \"Return\", \"Escape\", \"F1\")");
  int32_t frames;
  if (!frames_arg(id, "key", line, &frames)) return;
  cyc_sdl_hold_key(key, frames);
  cyc_tcp_ok(id, nullptr);
}

// Presses buttons of the virtual controller, attaching it on the first request.
static void cmd_pad(int id, const char *line) {
  char buttons[128];
  if (!need_str(id, line, "buttons", buttons, sizeof buttons,
                "pad: buttons is SDL controller button names joined by + (\"leftshoulder\", \"a+start\")"))
    return;
  CycPadCode code = 0;
  const bool names_buttons = cyc_pad_parse(buttons, &code) && code != 0 && !(code >= 100 && code < 1000);
  if (!names_buttons) return cyc_tcp_err(id, "pad: unknown button names");
  const uint32_t bits = code >= 1000 ? (uint32_t)(code - 1000) : 1u << (code - 1);
  int32_t frames;
  if (!frames_arg(id, "pad", line, &frames)) return;
  if (!cyc_sdl_vpad_press(bits, frames)) return cyc_tcp_err(id, "pad: no virtual controller");
  cyc_tcp_ok(id, nullptr);
}

static void cmd_action(int id, const char *line) {
  int32_t player = 1, frames;
  char name[32];
  if (!int_arg(id, "action", line, "player", &player)) return;
  if (!need_str(id, line, "name", name, sizeof name, "action: name")) return;
  if (!frames_arg(id, "action", line, &frames)) return;
  for (int i = 0; i < CYC_SHORTCUTS; i++)
    if (std::strcmp(name, cyc_shortcut_key(i)) == 0) {
      cyc_sdl_hold_shortcut(i, frames);
      return cyc_tcp_ok(id, nullptr);
    }
  for (int b = 0; b < CYC_BUTTONS && (player == 1 || player == 2); b++)
    if (std::strcmp(name, cyc_button_key(b)) == 0) {
      cyc_sdl_hold_button(player - 1, b, frames);
      return cyc_tcp_ok(id, nullptr);
    }
  cyc_tcp_err(id, "action: a shortcut (disk, menu, fast_forward, screenshot, fullscreen) or a button (a ... right)");
}

// ---- Drive, menu and HLE switches

static void cmd_disk(int id, const char *line) {
  if (!cyc_win().session.fds) return cyc_tcp_err(id, "disk: not a disk program");
  char what[16] = "press";
  int32_t side = -1;
  cyc_tcp_str(line, "do", what, sizeof what);
  if (!int_arg(id, "disk", line, "side", &side)) return;
  const uint64_t now = SDL_GetTicks64();
  const long frame = cyc_win().session.frames_done;
  bool done = false;
  if (std::strcmp(what, "press") == 0) done = cyc_host_disk_press(now, frame) != CYC_DISK_NONE;
  else if (std::strcmp(what, "choose") == 0) done = side >= 0 && cyc_host_disk_choose(now, frame, side) != CYC_DISK_NONE;
  else if (std::strcmp(what, "eject") == 0) done = cyc_host_disk_eject(frame);
  else if (std::strcmp(what, "insert") == 0) done = side >= 0 && cyc_host_disk_insert(frame, side);
  else return cyc_tcp_err(id, "disk: do is press, choose, eject or insert");
  if (!done) return cyc_tcp_err(id, "disk: refused (see the drive state)");
  cyc_tcp_ok(id, nullptr);
}

static void cmd_menu(int id, const char *line) {
  if (!cyc_sdl_has_menu() || !cyc_ui_runtime()) return cyc_tcp_err(id, "menu: this window has no runtime menu");
  static const char *const NAV[] = {"toggle", "back", "up", "down", "left", "right", "accept"};
  char nav[16];
  int code = -1;
  if (cyc_tcp_str(line, "nav", nav, sizeof nav)) {
    for (int i = 0; i < 7; i++)
      if (std::strcmp(nav, NAV[i]) == 0) code = i;
    if (code < 0) return cyc_tcp_err(id, "menu: nav is toggle, back, up, down, left, right or accept");
  }
  bool open = false;
  if (cyc_tcp_bool(line, "open", &open) && open != cyc_ui_is_open()) cyc_ui_toggle();
  if (code >= 0) cyc_ui_nav(code, 0);
  cyc_tcp_ok(id, cyc_ui_is_open() ? "\"open\":true" : "\"open\":false");
}

static void cmd_hle(int id, const char *line) {
  char axis[32], value[16];
  if (!cyc_tcp_str(line, "axis", axis, sizeof axis) || !cyc_tcp_str(line, "value", value, sizeof value))
    return cyc_tcp_err(id, "hle: axis (auto-swap, fast-load, ...) and value (on, off, default)");
  int index = -1;
  if (std::strcmp(axis, "auto-swap") == 0) index = 0;
  else if (std::strcmp(axis, "fast-load") == 0) index = 1;
  if (index < 0) return cyc_tcp_err(id, "hle: unknown axis");
  const int8_t v = (int8_t)(std::strcmp(value, "on") == 0 ? 1 : std::strcmp(value, "off") == 0 ? 0 : -1);
  cyc_win().session.set.hle[index] = v;
  cyc_host_hle_user_set(index, (uint8_t)v);
  if (!cyc_sdl_save_settings()) {
    // The axis is set for this run, but it would not last: say so rather than answer ok.
    char message[1200];
    std::snprintf(message, sizeof message, "hle: set for this run, but cannot write the settings file %s",
                  cyc_win().session.set_path);
    return cyc_tcp_err(id, message);
  }
  char text[128], fields[144];
  cyc_tcp_quote(cyc_host_hle_text(), text, sizeof text);
  std::snprintf(fields, sizeof fields, "\"hle\":%s", text);
  cyc_tcp_ok(id, fields);
}

// ---- Screenshots

static int s_ui_id;
static uint32_t s_ui_client;  // 0: no window capture pending
static char s_ui_path[1024];

static void shot_reply(int id, const char *path, int w, int h) {
  char quoted[1100], fields[1200];
  cyc_tcp_quote(path, quoted, sizeof quoted);
  std::snprintf(fields, sizeof fields, "\"path\":%s,\"size\":[%d,%d]", quoted, w, h);
  cyc_tcp_ok(id, fields);
}

static void cmd_screenshot(int id, const char *line) {
  char layer[16] = "picture", path[1024];
  cyc_tcp_str(line, "layer", layer, sizeof layer);
  const bool picture = std::strcmp(layer, "picture") == 0, ui = std::strcmp(layer, "ui") == 0;
  if (!picture && !ui)
    return cyc_tcp_err(id, "screenshot: layer is picture (the game alone) or ui (what the window presents)");
  if (!need_path(id, line, path, "screenshot: path")) return;
  if (picture) {
    int w = 0, h = 0;
    const uint32_t *pixels = cyc_sdl_picture(&w, &h);
    if (!pixels || !cyc_write_png(path, pixels, w, h)) return cyc_tcp_err(id, "cannot write the file");
    return shot_reply(id, path, w, h);
  }
  // One window capture waits at a time; the one it replaces is told so rather than left unanswered.
  if (s_ui_client && s_ui_client == cyc_tcp_client_serial())
    cyc_tcp_err(s_ui_id, "screenshot: replaced by a later ui screenshot");
  s_ui_id = id;
  s_ui_client = cyc_tcp_client_serial();
  std::snprintf(s_ui_path, sizeof s_ui_path, "%s", path);
}

void cyc_tcp_presenting() {
  if (!s_ui_client) return;
  const bool same_client = s_ui_client == cyc_tcp_client_serial();
  s_ui_client = 0;
  if (!same_client) return;  // its client has gone; a newer one must not get the reply
  static std::vector<uint32_t> capture;
  int w = 0, h = 0;
  if (!cyc_sdl_read_output(&capture, &w, &h)) return cyc_tcp_err(s_ui_id, SDL_GetError());
  if (!cyc_write_png(s_ui_path, capture.data(), w, h)) return cyc_tcp_err(s_ui_id, "cannot write the file");
  shot_reply(s_ui_id, s_ui_path, w, h);
}

// ---- Memory, ring and save states

static void cmd_read_ram(int id, const char *line) {
  int32_t addr = 0, len = 1;
  if (!int_arg(id, "read_ram", line, "addr", &addr) || !int_arg(id, "read_ram", line, "len", &len)) return;
  if (len < 1 || len > 4096 || addr < 0 || (int64_t)addr + len > 65536)
    return cyc_tcp_err(id, "read_ram: addr, len (<= 4096)");
  static char fields[4096 * 2 + 16];
  static const char HEX[] = "0123456789ABCDEF";
  size_t n = (size_t)std::snprintf(fields, sizeof fields, "\"hex\":\"");
  for (int32_t i = 0; i < len; i++) {
    uint8_t b = 0;
    if (!cyc_debug_peek((uint16_t)(addr + i), &b)) b = 0;
    fields[n++] = HEX[b >> 4];
    fields[n++] = HEX[b & 15];
  }
  fields[n++] = '"';
  fields[n] = 0;
  cyc_tcp_ok(id, fields);
}

static void cmd_ring_dump(int id, const char *line) {
  char path[1024];
  int32_t first = 0, last = -1;
  if (!need_path(id, line, path, "ring_dump: path [first, last]")) return;
  if (!int_arg(id, "ring_dump", line, "first", &first) || !int_arg(id, "ring_dump", line, "last", &last)) return;
  CycAtomicFile af;
  if (!cyc_atomic_open(&af, path)) return cyc_tcp_err(id, "cannot write the file");
  const bool dumped = cyc_ring_dump(af.f, first < 0 ? 0u : (uint32_t)first, last < 0 ? UINT32_MAX : (uint32_t)last);
  if (!dumped) {
    cyc_atomic_abort(&af);
    return cyc_tcp_err(id, "cannot write the file");
  }
  if (!cyc_atomic_commit(&af)) return cyc_tcp_err(id, "cannot write the file");
  cyc_tcp_ok(id, nullptr);
}

static void cmd_save_state(int id, const char *line) {
  char path[1024], error[256] = "";
  if (!need_path(id, line, path, "save_state: path")) return;
  if (!cyc_state_save_file(path, error, sizeof error)) return cyc_tcp_err(id, error);
  ok_frame(id);
}

static void cmd_load_state(int id, const char *line) {
  char path[1024], error[256] = "";
  if (!need_path(id, line, path, "load_state: path")) return;
  if (!cyc_state_load_file(path, error, sizeof error)) return cyc_tcp_err(id, error);
  cyc_win().session.frames_done = (int32_t)cyc_ring_frame;
  cyc_session_state_loaded();
  ok_frame(id);
}

// ---- Presented width and window geometry

static void cmd_video(int id, const char *line) {
  char mode[16];
  if (cyc_tcp_str(line, "mode", mode, sizeof mode)) {
    for (char *p = mode; *p; p++) {
      if (*p == 'X' || *p == 'x' || *p == '-' || *p == '_') *p = ':';
      else *p = (char)std::tolower((unsigned char)*p);
    }
    static const struct { const char *text; CycVideoMode mode; } MODES[] = {
        {"stock", 0}, {"4:3", 0}, {"off", 0}, {"0", 0}, {"16:9", 1}, {"21:9", 2},
        {"32:9", 3},  {"fit", 4}, {"adaptive", 4}, {"auto", 4}};
    int found = -1;
    for (const auto &m : MODES)
      if (std::strcmp(mode, m.text) == 0) found = (int)m.mode;
    if (found < 0) return cyc_tcp_err(id, "video: mode is stock, 16:9, 21:9, 32:9 or fit");
    cyc_video_set_mode((CycVideoMode)found);
  }
  int ow = 0, oh = 0;
  if (cyc_win().video.ren) SDL_GetRendererOutputSize(cyc_win().video.ren, &ow, &oh);
  char fields[256];
  std::snprintf(fields, sizeof fields,
                "\"mode\":\"%s\",\"width\":%d,\"native_x0\":%d,\"drawable\":[%d,%d],\"compositor\":%s",
                cyc_video_mode_name(cyc_video_mode()), cyc_video_width(), cyc_video_native_x0(), ow, oh,
                bool_text(cyc_render_has_compositor()));
  cyc_tcp_ok(id, fields);
}

static void cmd_window_size(int id, const char *line) {
  int32_t w = 0, h = 0;
  bool gw = false, gh = false;
  if (!int_arg(id, "window_size", line, "w", &w, &gw) || !int_arg(id, "window_size", line, "h", &h, &gh)) return;
  if (!gw || !gh || w < 64 || w > 8192 || h < 60 || h > 8192) return cyc_tcp_err(id, "window_size: w, h");
  SDL_SetWindowSize(cyc_win().video.win, w, h);
  cyc_sdl_apply_picture_scale();
  cyc_sdl_report_fit_size();
  cyc_tcp_ok(id, nullptr);
}

static void cmd_window_info(int id, const char *) {
  int pw = 0, ph = 0, dw = 0, dh = 0, ow = 0, oh = 0;
  const CycWindowVideo &v = cyc_win().video;
  SDL_GetWindowSize(v.win, &pw, &ph);
  SDL_GL_GetDrawableSize(v.win, &dw, &dh);
  SDL_GetRendererOutputSize(v.ren, &ow, &oh);
  char fields[128];
  std::snprintf(fields, sizeof fields, "\"points\":[%d,%d],\"drawable\":[%d,%d],\"output\":[%d,%d]", pw, ph, dw, dh,
                ow, oh);
  cyc_tcp_ok(id, fields);
}

static void cmd_window_display(int id, const char *line) {
  int32_t display = -1;
  if (!int_arg(id, "window_display", line, "display", &display)) return;
  if (display < 0 || display >= SDL_GetNumVideoDisplays())
    return cyc_tcp_err(id, "window_display: display (0-based index of a connected monitor)");
  SDL_SetWindowPosition(cyc_win().video.win, (int)SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                        (int)SDL_WINDOWPOS_CENTERED_DISPLAY(display));
  cyc_tcp_ok(id, nullptr);
}

// Hook and plug-in call counts stay zero until those registries exist; the render counts are real.
static void cmd_mod_stats(int id, const char *) {
  CycRenderStats r;
  cyc_render_stats(&r);
  CycHookStats hs{};
  CycModStats ms{};
  cyc_hooks_stats(-1, &hs);
  cyc_mod_stats(&ms);
  char fields[512];
  std::snprintf(fields, sizeof fields,
                "\"hook_sites\":%u,\"armed\":%s,\"fired\":%llu,\"handled\":%llu,\"mismatched\":%llu,"
                "\"scopes\":%llu,\"calls\":%llu,\"call_cycles\":%llu,\"call_failures\":%llu,\"composed\":%llu,"
                "\"pillarboxed\":%llu,\"native\":%llu",
                (unsigned)cyc_native_hook_site_count, bool_text(cyc_hooks_armed != 0), (unsigned long long)hs.fired,
                (unsigned long long)hs.handled, (unsigned long long)hs.mismatched, (unsigned long long)ms.scopes,
                (unsigned long long)ms.calls, (unsigned long long)ms.call_cycles, (unsigned long long)ms.call_failures,
                (unsigned long long)r.composed, (unsigned long long)r.pillarboxed, (unsigned long long)r.native);
  cyc_tcp_ok(id, fields);
}

static void cmd_quit(int id, const char *) {
  cyc_tcp_ok(id, nullptr);
  cyc_sdl_request_quit();
}

void cyc_tcp_register_window_commands() {
  static bool done;
  if (done) return;
  done = true;
  cyc_tcp_register("ping", "liveness; the frame counter", cmd_ping);
  cyc_tcp_register("zapper", "aim x/y, trigger, mouse true; optional window_x/window_y", cmd_zapper);
  cyc_tcp_register("state", "frame, menu, drive, toast, HLE, disk save, bindings, build", cmd_state);
  cyc_tcp_register("key", "hold an SDL key through the bindings: name, frames", cmd_key);
  cyc_tcp_register("pad", "hold virtual game controller buttons: buttons (a+start), frames", cmd_pad);
  cyc_tcp_register("action", "hold an action: name (a..right, disk, menu, ...), player, frames", cmd_action);
  cyc_tcp_register("disk", "the drive: do press|choose|eject|insert, side", cmd_disk);
  cyc_tcp_register("menu", "the runtime menu: open true|false, nav up|down|left|right|accept|back|toggle", cmd_menu);
  cyc_tcp_register("hle", "an HLE axis as the menu sets it: axis, value on|off|default", cmd_hle);
  cyc_tcp_register("screenshot", "layer picture (the game) | ui (what the window presents), path", cmd_screenshot);
  cyc_tcp_register("read_ram", "CPU address space bytes: addr, len", cmd_read_ram);
  cyc_tcp_register("ring_dump", "the always-on event ring to a file: path, first, last", cmd_ring_dump);
  cyc_tcp_register("save_state", "write a save state (cyc_state): path", cmd_save_state);
  cyc_tcp_register("load_state", "load a save state: path", cmd_load_state);
  cyc_tcp_register("video", "the presented width: mode stock|16:9|21:9|32:9|fit (optional)", cmd_video);
  cyc_tcp_register("window_size", "resize the window (Fit follows its drawable): w, h", cmd_window_size);
  cyc_tcp_register("window_info", "window size in points, drawable and renderer output", cmd_window_info);
  cyc_tcp_register("window_display", "move the window to monitor N: display", cmd_window_display);
  cyc_tcp_register("mod_stats", "hook sites, isolated calls, compositor counts", cmd_mod_stats);
  cyc_tcp_register("quit", "close the window (the disk save is written first)", cmd_quit);
  const CycHostExtras *extras = cyc_session_extras();
  if (extras && extras->register_commands) extras->register_commands(extras->user);
}
