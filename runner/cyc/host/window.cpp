// The game window's start-up, main loop and shut-down: events, bindings and shortcuts, one
// emulated frame, its sound, the present and the pacing, all on the main thread. The in-game menu
// and the control server are reached only through their call headers.
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "base/files.h"
#include "host/menu_call.h"
#include "host/tcp_call.h"
#include "host/window.h"
#include "hw/hw.h"
#include "runtime/cli.h"
#include "runtime/cyc.h"
#include "runtime/disk.h"
#include "runtime/runner.h"
#include "ui/sdl_display.h"

static bool s_running;
static bool s_have_menu;
static int32_t s_sc_hold[CYC_SHORTCUTS];  // control-server holds, counted down per pass
static int32_t s_btn_hold[CYC_PLAYERS][CYC_BUTTONS];
static int32_t s_key_hold[SDL_NUM_SCANCODES];
static uint8_t s_keys[SDL_NUM_SCANCODES];  // the keyboard snapshot with the held keys added
static uint8_t s_nes_bytes[CYC_PLAYERS];  // the last evaluated pad bytes, for the control server
// Presses seen as events since the last snapshot: a tap released before the next pass still counts
// as held in that pass, for the game's buttons, the shortcuts and the menu.
static uint8_t s_key_latch[SDL_NUM_SCANCODES];
static uint32_t s_pad_latch[CYC_INPUT_PADS];
static bool s_click_latch, s_clicked;  // the light gun's trigger: a left click seen as an event
// Dear ImGui 1.86 keeps no event queue: a release that came in the pass of its press would leave it
// unseen, so the menu gets such releases one pass later.
static SDL_Event s_late_ups[16];
static int s_late_up_count;
static char s_title[256];

// ---- CycUiHost services

static void host_apply_settings() { cyc_sdl_apply_settings(); }
static void host_save_settings() { cyc_sdl_save_settings(); }
static void host_request_quit() { s_running = false; }

// ---- Control-server reach

static int32_t hold_frames(int32_t frames) { return frames < 0 ? 0 : frames; }
// Marks the key events the window pushes for the control server's holds: the holds themselves
// reach the bindings, so these presses are never latched as a person's taps.
constexpr uint8_t PUSHED_BY_SERVER = 0xC5;

// A held key's press or release, for the menu and the session layer (never for the bindings).
static void push_key(int32_t scancode, bool down) {
  SDL_Event e = {};
  e.key.padding3 = PUSHED_BY_SERVER;
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.windowID = cyc_win().video.win ? SDL_GetWindowID(cyc_win().video.win) : 0;
  e.key.keysym.scancode = (SDL_Scancode)scancode;
  e.key.keysym.sym = SDL_GetKeyFromScancode((SDL_Scancode)scancode);
  SDL_PushEvent(&e);
}
void cyc_sdl_hold_shortcut(int index, int32_t frames) {
  if (index >= 0 && index < CYC_SHORTCUTS) s_sc_hold[index] = hold_frames(frames);
}
void cyc_sdl_hold_button(int player, int button, int32_t frames) {
  if (player >= 0 && player < CYC_PLAYERS && button >= 0 && button < CYC_BUTTONS)
    s_btn_hold[player][button] = hold_frames(frames);
}
void cyc_sdl_hold_key(int32_t scancode, int32_t frames) {
  if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return;
  int count = 0;
  const uint8_t *keys = SDL_GetKeyboardState(&count);
  if (!s_key_hold[scancode] && !(scancode < count && keys[scancode])) push_key(scancode, true);
  s_key_hold[scancode] = hold_frames(frames);
}
void cyc_sdl_last_nes_bytes(uint8_t out[CYC_PLAYERS]) {
  for (int p = 0; p < CYC_PLAYERS; p++) out[p] = s_nes_bytes[p];
}
bool cyc_sdl_has_menu() { return s_have_menu; }
void cyc_sdl_request_quit() { s_running = false; }

// The snapshot with the control server's held keys and buttons added.
static void add_holds(CycInputFrame *frame) {
  const int n = frame->key_count < SDL_NUM_SCANCODES ? frame->key_count : SDL_NUM_SCANCODES;
  std::memset(s_keys, 0, sizeof s_keys);
  if (frame->keys && n > 0) std::memcpy(s_keys, frame->keys, (size_t)n);
  for (int k = 0; k < SDL_NUM_SCANCODES; k++)
    if (s_key_hold[k]) s_keys[k] = 1;
  frame->keys = s_keys;
  frame->key_count = SDL_NUM_SCANCODES;
}
static int32_t host_frames_done() { return cyc_win().session.frames_done; }
static uint64_t host_now_ms() { return SDL_GetTicks64(); }

// The title: the name's last path part without its extension (a leading dot is not one).
static void make_title(const char *name) {
  if (!name) name = "";
  const char *base = name;
  for (const char *p = name; *p; p++)
    if (*p == '/' || *p == '\\') base = p + 1;
  int n = (int)std::strlen(base);
  if (base != name) {
    const char *dot = std::strrchr(base, '.');
    if (dot && dot != base) n = (int)(dot - base);
  }
  std::snprintf(s_title, sizeof s_title, "%.*s", n, base);
}

static bool has_focus() { return (SDL_GetWindowFlags(cyc_win().video.win) & SDL_WINDOW_INPUT_FOCUS) != 0; }

// Focus pause: --pause-unfocused (not hidden) and the window lacks input focus.
static bool focus_paused() { return cyc_win().opt.pause_unfocused && !cyc_win().opt.hidden && !has_focus(); }

static void size_changed() {
  cyc_sdl_apply_picture_scale();
  cyc_sdl_report_fit_size();
}

// Menu navigation from a key or controller button while the menu is open.
static void menu_nav_event(const SDL_Event &e) {
  const CycBinding &menu = cyc_win().session.set.bindings.shortcuts[CYC_SC_MENU];
  if (e.type == SDL_KEYDOWN) {
    const SDL_Scancode sc = e.key.keysym.scancode;
    const int repeat = e.key.repeat ? 1 : 0;
    int code = -1;
    if (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_SPACE || sc == SDL_SCANCODE_KP_ENTER) code = CYC_NAV_ACCEPT;
    else if (sc == SDL_SCANCODE_ESCAPE) code = menu.key == SDL_SCANCODE_ESCAPE ? -1 : CYC_NAV_BACK;
    else if (sc == SDL_SCANCODE_BACKSPACE) code = CYC_NAV_BACK;
    else if (sc == SDL_SCANCODE_UP) code = CYC_NAV_UP;
    else if (sc == SDL_SCANCODE_DOWN) code = CYC_NAV_DOWN;
    else if (sc == SDL_SCANCODE_LEFT) code = CYC_NAV_LEFT;
    else if (sc == SDL_SCANCODE_RIGHT) code = CYC_NAV_RIGHT;
    if (code >= 0) cyc_ui_nav(code, repeat);
  } else if (e.type == SDL_CONTROLLERBUTTONDOWN) {
    const int b = e.cbutton.button;
    if (menu.pad == b + 1) return;
    int code = -1;
    if (b == SDL_CONTROLLER_BUTTON_A) code = CYC_NAV_ACCEPT;
    else if (b == SDL_CONTROLLER_BUTTON_B) code = CYC_NAV_BACK;
    else if (b == SDL_CONTROLLER_BUTTON_DPAD_UP) code = CYC_NAV_UP;
    else if (b == SDL_CONTROLLER_BUTTON_DPAD_DOWN) code = CYC_NAV_DOWN;
    else if (b == SDL_CONTROLLER_BUTTON_DPAD_LEFT) code = CYC_NAV_LEFT;
    else if (b == SDL_CONTROLLER_BUTTON_DPAD_RIGHT) code = CYC_NAV_RIGHT;
    if (code >= 0) cyc_ui_nav(code, 0);
  }
}

// Latches a press, and tells whether the event is a release the menu must see one pass later.
static bool latch_press(const SDL_Event &e) {
  if ((e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) && e.key.padding3 == PUSHED_BY_SERVER) return false;
  if (e.type == SDL_KEYDOWN && !e.key.repeat) {
    const int sc = e.key.keysym.scancode;
    if (sc > 0 && sc < SDL_NUM_SCANCODES) s_key_latch[sc] = 1;
  } else if (e.type == SDL_KEYUP) {
    const int sc = e.key.keysym.scancode;
    const bool room = s_late_up_count < (int)(sizeof s_late_ups / sizeof *s_late_ups);
    return sc > 0 && sc < SDL_NUM_SCANCODES && s_key_latch[sc] && room;
  } else if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT) {
    s_click_latch = true;
  } else if (e.type == SDL_CONTROLLERBUTTONDOWN && e.cbutton.button < 32) {
    const int pad = cyc_sdl_pad_index(e.cbutton.which);
    if (pad >= 0 && pad < CYC_INPUT_PADS) s_pad_latch[pad] |= 1u << e.cbutton.button;
  }
  return false;
}

// The snapshot with the presses of this pass added; the latches start empty for the next one.
static void add_latched(CycInputFrame *frame) {
  for (int k = 0; k < SDL_NUM_SCANCODES; k++)
    if (s_key_latch[k]) s_keys[k] = 1;
  for (int i = 0; i < frame->pad_count && i < CYC_INPUT_PADS; i++) frame->pad_buttons[i] |= s_pad_latch[i];
  std::memset(s_key_latch, 0, sizeof s_key_latch);
  std::memset(s_pad_latch, 0, sizeof s_pad_latch);
  s_clicked = s_click_latch;
  s_click_latch = false;
}

static void handle_events() {
  for (int i = 0; i < s_late_up_count; i++) cyc_ui_process_event(&s_late_ups[i]);
  s_late_up_count = 0;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    const bool menu_open = s_have_menu && cyc_ui_is_open();
    if (latch_press(e)) s_late_ups[s_late_up_count++] = e;
    else cyc_ui_process_event(&e);
    if (menu_open) {
      if (e.type == SDL_CONTROLLERDEVICEREMOVED) cyc_session_event(&e, sizeof e);
      menu_nav_event(e);
    } else if (e.type == SDL_CONTROLLERDEVICEREMOVED || !focus_paused()) {
      cyc_session_event(&e, sizeof e);
    }
    if (e.type == SDL_QUIT) s_running = false;
    else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) size_changed();
    else if (e.type == SDL_CONTROLLERDEVICEADDED || e.type == SDL_CONTROLLERDEVICEREMOVED) cyc_sdl_pads_open();
  }
}

// Fired shortcuts act in a fixed order: menu, disk, fullscreen, save and load state, screenshot.
static void act_on_shortcuts(const bool fired[CYC_SHORTCUTS]) {
  CycWindowSession &session = cyc_win().session;
  if (fired[CYC_SC_MENU] && s_have_menu) {
    cyc_ui_toggle();
    std::printf("[cyc ui] f=%ld menu %s\n", (long)session.frames_done, cyc_ui_is_open() ? "open" : "closed");
    std::fflush(stdout);
  }
  if (fired[CYC_SC_DISK] && session.fds) cyc_host_disk_press(SDL_GetTicks64(), session.frames_done);
  if (fired[CYC_SC_FULLSCREEN]) {
    session.set.fullscreen = session.set.fullscreen == 0 ? 1 : 0;
    cyc_sdl_apply_settings();
    cyc_sdl_save_settings();
  }
  const bool menu_open = s_have_menu && cyc_ui_is_open();
  if (fired[CYC_SC_SAVE_STATE] && !menu_open) cyc_sdl_save_state_slot();
  if (fired[CYC_SC_LOAD_STATE] && !menu_open) cyc_sdl_load_state_slot();
  if (fired[CYC_SC_SCREENSHOT]) cyc_sdl_screenshot();
}

static int window_failed() {
  std::fprintf(stderr, "SDL window: %s\n", SDL_GetError());
  CycWindowVideo &v = cyc_win().video;
  if (v.tex) SDL_DestroyTexture(v.tex);
  if (v.ren) SDL_DestroyRenderer(v.ren);
  if (v.win) SDL_DestroyWindow(v.win);
  v = CycWindowVideo{};
  SDL_Quit();
  return 1;
}

// The control-server port: --tcp, else TAVREL_CYC_TCP, else 4370 when debug.ini exists; <= 0 none.
static int tcp_port() {
  const int option = cyc_win().opt.tcp_port;
  if (option != 0) return option;
  const char *env = std::getenv("TAVREL_CYC_TCP");
  if (env && env[0] && std::atoi(env) != 0) return std::atoi(env);
  // Only its presence counts, and only as a regular file: nothing of it is read.
  const char *debug = cyc_settings_sibling_path("debug.ini");
  struct stat st {};
  if (stat(debug, &st) != 0) return 0;
  if (!S_ISREG(st.st_mode)) {
    cyc_file_skipped(debug, CYC_FILE_NOT_REGULAR);
    return 0;
  }
  return 4370;
}

// ---- The window's run, step by step

// What one pass of the main loop carries over to the next.
struct LoopState {
  bool was_active[CYC_SHORTCUTS];
  bool menu_was_open, hold_back;
  long pass;
  uint64_t last_present;
  bool tcp_on;
  CycPacer pacer;
};

// SDL, the window, its renderer and picture texture. Nonzero: the exit code of a failed start.
static int open_window(const char *name, int scale) {
  const CycWindowOptions &opt = cyc_win().opt;
  CycWindowSession &session = cyc_win().session;
  s_running = true;
  cyc_win().video = CycWindowVideo{};
  session.frames_done = (int32_t)cyc_ring_frame;
  make_title(name);

  SDL_SetMainReady();
  if (opt.hidden) SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // Audio starts on its own later: a machine without a sound device still gets its window.
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  // Without a display SDL falls back to a driver that shows nothing; a game nobody sees would run
  // until killed.
  const char *driver = "";
  if (ui_windowless_driver(&driver)) {
    SDL_SetError("no display (SDL found only its \"%s\" video driver; name it in SDL_VIDEODRIVER to run on it)",
                 driver);
    return window_failed();
  }
  if (!session.set_path[0]) cyc_settings_default(&session.set);
  if (scale > 0) session.set.window_scale = scale;
  session.fds = cyc_is_fds();

  CycWindowVideo &v = cyc_win().video;
  int pw = 0, ph = 0;
  cyc_sdl_picture(&pw, &ph);
  const int n = session.set.window_scale < 1 ? 1 : session.set.window_scale;
  uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (opt.hidden ? SDL_WINDOW_HIDDEN : 0);
  v.win = SDL_CreateWindow(s_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, pw * n, ph * n, flags);
  if (!v.win) return window_failed();
  v.ren = SDL_CreateRenderer(v.win, -1, SDL_RENDERER_ACCELERATED);
  if (!v.ren) v.ren = SDL_CreateRenderer(v.win, -1, SDL_RENDERER_SOFTWARE);
  if (!v.ren || !cyc_sdl_ensure_texture(pw, ph)) return window_failed();
  return 0;
}

// Settings, the in-game menu, sound, the virtual pad, the control server and the controllers.
// Returns whether the control server listens.
static bool start_services() {
  const CycWindowOptions &opt = cyc_win().opt;
  CycWindowSession &session = cyc_win().session;
  cyc_sdl_apply_settings();
  cyc_video_window_ready();
  cyc_sdl_report_fit_size();
  CycUiHost host = {&session.set,       session.extras,    (uint8_t)(session.fds ? 1 : 0), host_apply_settings,
                    host_save_settings, host_request_quit, host_frames_done,          host_now_ms,
                    s_title,          cyc_sdl_save_state_slot, cyc_sdl_load_state_slot, cyc_session_mods_provider(),
                    session.image,    cyc_session_mods_reapply};
  s_have_menu = cyc_ui_init(cyc_win().video.win, cyc_win().video.ren, &host);

  cyc_sdl_audio_open(cyc_session_audio_rate(48000));
  if (opt.vpad_path) cyc_sdl_vpad_attach();

  const int port = tcp_port();
  bool tcp_on = false;
  if (port > 0) {
    cyc_tcp_register_window_commands();
    tcp_on = cyc_tcp_start(port);
    if (tcp_on) std::printf("[cyc tcp] listening on 127.0.0.1:%d\n", port);
    else std::fprintf(stderr, "[cyc tcp] cannot listen on port %d\n", port);
    std::fflush(stdout);
  }

  cyc_sdl_pads_open();
  cyc_sdl_screenshots_reset();
  if (!opt.hidden) {
    // Without a window manager nothing else gives the new window the keyboard.
    SDL_RaiseWindow(cyc_win().video.win);
    SDL_SetWindowInputFocus(cyc_win().video.win);
  }
  return tcp_on;
}

// The control server's commands, the counted-down holds and the window's events.
static void take_requests(const LoopState &l) {
  cyc_sdl_vpad_steps(cyc_win().session.frames_done);
  if (l.tcp_on) cyc_tcp_poll();
  cyc_sdl_vpad_holds();
  for (int32_t &h : s_sc_hold)
    if (h) h--;
  for (auto &player : s_btn_hold)
    for (int32_t &h : player)
      if (h) h--;
  for (int k = 0; k < SDL_NUM_SCANCODES; k++)
    if (s_key_hold[k] && --s_key_hold[k] == 0) push_key(k, false);
  handle_events();
}

// This pass's input through the bindings: the pad bytes (with the control server's held buttons)
// and which shortcuts are held (active) and newly pressed (fired).
static void evaluate_input(LoopState &l, CycInputResult *in, bool active[CYC_SHORTCUTS],
                           bool fired[CYC_SHORTCUTS]) {
  CycInputFrame frame;
  cyc_sdl_input_frame(&frame);
  add_holds(&frame);
  // What is still held without this pass's taps: a shortcut tapped (pressed and released within
  // the pass) is not held into the next pass, so a second tap right after it fires again.
  CycInputResult held;
  const CycBindings &bindings = cyc_win().session.set.bindings;
  cyc_input_eval(&bindings, &frame, &held);
  // And what was pressed afresh in this pass: a tap that follows the release of a press held in
  // the pass before (its release came late, with the tap) fires although the shortcut was held then.
  CycInputFrame presses = frame;
  presses.keys = s_key_latch;
  presses.key_count = SDL_NUM_SCANCODES;
  for (int i = 0; i < CYC_INPUT_PADS; i++) presses.pad_buttons[i] = s_pad_latch[i];
  std::memset(presses.pad_axes, 0, sizeof presses.pad_axes);  // a held stick is no fresh press
  CycInputResult pressed;
  cyc_input_eval(&bindings, &presses, &pressed);
  add_latched(&frame);
  cyc_input_eval(&bindings, &frame, in);
  for (int p = 0; p < CYC_PLAYERS; p++)
    for (int b = 0; b < CYC_BUTTONS; b++)
      if (s_btn_hold[p][b]) in->nes[p] |= (uint8_t)(0x80 >> b);
  s_nes_bytes[0] = in->nes[0];
  s_nes_bytes[1] = in->nes[1];
  for (int i = 0; i < CYC_SHORTCUTS; i++) {
    active[i] = in->shortcut[i] || s_sc_hold[i];
    fired[i] = active[i] && (!l.was_active[i] || pressed.shortcut[i]);
    l.was_active[i] = held.shortcut[i] || s_sc_hold[i];
  }
}

// One emulated frame with this pass's pad bytes. Returns whether it may run unpaced.
static bool run_game_frame(LoopState &l, const CycInputResult &in, bool fast, uint64_t now) {
  CycWindowSession &session = cyc_win().session;
  uint8_t bytes[CYC_PLAYERS] = {in.nes[0], in.nes[1]};
  cyc_host_window_replay(session.frames_done, bytes, CYC_PLAYERS);
  cyc_host_disk_frame(now, session.frames_done);
  cyc_session_logical_input(bytes, CYC_PLAYERS);
  if (l.hold_back) {
    if (bytes[0] == 0 && bytes[1] == 0) l.hold_back = false;
    bytes[0] = bytes[1] = 0;
  }
  cyc_session_input(bytes);
  cyc_set_controller(0, bytes[0]);
  cyc_set_controller(1, bytes[1]);
  cyc_sdl_zapper_mouse(s_clicked);
  cyc_session_frame_begin();
  cyc_run_frame();
  cyc_session_frame_end();
  session.frames_done++;
  cyc_host_frame_done(session.frames_done);
  return fast || (session.fds && cyc_host_frame_unpaced());
}

// One pass: requests and events, input, shortcuts, the frame unless the menu or lost focus holds
// it, its sound, the present (skipped between unpaced disk frames) and the wait for the next pass.
static void run_pass(LoopState &l) {
  const CycWindowOptions &opt = cyc_win().opt;
  const CycWindowSession &session = cyc_win().session;
  take_requests(l);
  CycInputResult in;
  bool fired[CYC_SHORTCUTS] = {};
  bool active[CYC_SHORTCUTS];
  evaluate_input(l, &in, active, fired);
  act_on_shortcuts(fired);
  const bool fast = active[CYC_SC_FAST_FORWARD];

  const bool menu_open = s_have_menu && cyc_ui_is_open();
  if (l.menu_was_open && !menu_open) {  // the press that closed the menu stays out of the game
    l.hold_back = true;
    cyc_sdl_zapper_menu_closed();
  }
  l.menu_was_open = menu_open;
  const uint64_t now = SDL_GetTicks64();
  cyc_sdl_toast_update(now);

  const bool paused = focus_paused();
  const bool unpaced = !menu_open && !paused && run_game_frame(l, in, fast, now);

  cyc_sdl_audio_pass(!unpaced && !fast && !menu_open && !paused);

  const uint64_t counter = SDL_GetPerformanceCounter();
  if (!(unpaced && session.fds && counter - l.last_present < l.pacer.period)) {
    cyc_sdl_present(session.frames_done, l.pass);
    l.last_present = counter;
  }
  l.pass++;
  if (opt.exit_after >= 0 && session.frames_done >= opt.exit_after) s_running = false;
  cyc_pacer_wait(&l.pacer, !unpaced && !opt.uncapped);
}

// --uncapped: how fast the window ran, on one line.
static void report_benchmark(const CycPacer &pacer, int32_t frames_before, uint64_t start) {
  const double seconds = (double)(SDL_GetPerformanceCounter() - start) / (double)pacer.freq;
  const CycWindowState &w = cyc_win();
  const long frames = (long)(w.session.frames_done - frames_before);
  std::printf("window benchmark: ppu=%s frames=%ld seconds=%.6f fps=%.3f cycles=%llu native_cycles=%llu "
              "audio_device=%u audio_enabled=%u produced_samples=%llu queued_samples=%llu\n",
              cyc_ppu_implementation(), frames, seconds, seconds > 0 ? frames / seconds : 0.0,
              (unsigned long long)cyc_cycle_count(), (unsigned long long)cyc_run_native_cycles,
              w.audio.device ? 1u : 0u, (unsigned)w.session.set.audio_enabled, w.audio.produced, w.audio.queued);
  std::fflush(stdout);
}

// Settings written back, then every service and SDL closed in the reverse order of the start.
static void close_window(bool tcp_on) {
  CycWindowVideo &v = cyc_win().video;
  cyc_sdl_save_settings();
  if (tcp_on) cyc_tcp_stop();
  if (s_have_menu) cyc_ui_shutdown();
  cyc_sdl_audio_close();
  cyc_sdl_pads_close();
  cyc_sdl_vpad_close();
  SDL_DestroyTexture(v.tex);
  SDL_DestroyRenderer(v.ren);
  SDL_DestroyWindow(v.win);
  v = CycWindowVideo{};
  SDL_Quit();
}

int cyc_sdl_main(const char *name, int scale) {
  const CycWindowOptions &opt = cyc_win().opt;
  if (opt.uncapped && opt.exit_after < 1) {
    std::fputs("--uncapped requires a positive --exit-after frame limit\n", stderr);
    return 2;
  }
  // A script that cannot be played ends the run before anything starts.
  if (opt.vpad_path && !cyc_sdl_vpad_load(opt.vpad_path)) return 2;
  if (int rc = open_window(name, scale)) return rc;

  LoopState l = {};
  l.tcp_on = start_services();
  cyc_pacer_start(&l.pacer, cyc_frame_seconds());
  const int32_t bench_frames = cyc_win().session.frames_done;
  const uint64_t bench_start = SDL_GetPerformanceCounter();
  SDL_SetWindowTitle(cyc_win().video.win, s_title);
  while (s_running) run_pass(l);

  if (opt.uncapped) report_benchmark(l.pacer, bench_frames, bench_start);
  close_window(l.tcp_on);
  return 0;
}
