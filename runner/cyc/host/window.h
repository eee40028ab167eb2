// The services the game window's files give each other (options, picture and texture, audio
// output, controllers, pacing, state slot, screenshots); their shared state is window_state.h's
// record. One window per process; main thread only. Nothing here allocates per frame apart from
// window captures.
#pragma once
#include <SDL.h>
#include <cstdint>

#include "host/bindings.h"
#include "host/settings.h"
#include "host/window_road.h"
#include "host/window_state.h"
#include "runtime/extras_table.h"

// ---- Options and settings (window_options.cpp)

// Makes the prelaunch run the launcher even when it would be skipped; nothing in this program sets it.
extern bool cyc_sdl_force_launcher;

// Writes config.ini when the path is set; prints the failure and goes on. False when it failed.
bool cyc_sdl_save_settings();
// Under --hidden or a dummy/offscreen video driver no message box may block the run.
bool cyc_sdl_boxes_allowed();
// The [Game] keys of the extras.
extern const CycSettingsHooks GAME_KEYS;

// ---- Window, texture and presenting (window_present.cpp)

// The picture to show: the extras' replacement when it is valid, else the runtime's presentation.
const uint32_t *cyc_sdl_picture(int *width, int *height);
bool cyc_sdl_ensure_texture(int width, int height);
void cyc_sdl_apply_settings();
void cyc_sdl_apply_picture_scale();
void cyc_sdl_report_fit_size();
// Draws the picture letterboxed and presents; frame is the window's frame counter, pass the pass number.
void cyc_sdl_present(long frame, long pass);
// The renderer's whole output as ARGB (logical size set aside and restored); false on failure.
#include <vector>
bool cyc_sdl_read_output(std::vector<uint32_t> *pixels, int *width, int *height);
// "%.*s_%05ld%s" of a --present-out path; the extension is looked for in the file name only.
void cyc_sdl_numbered_path(const char *path, long frame, char *out, size_t size);

// ---- Sound output (window_audio.cpp)

bool cyc_sdl_audio_open(uint32_t rate);  // false: no device (already reported)
// Drains the machine's samples; queues them only when allowed.
void cyc_sdl_audio_pass(bool may_queue);
void cyc_sdl_audio_close();

// ---- Controllers (window_pads.cpp)

void cyc_sdl_pads_open();
void cyc_sdl_pads_close();
// Fills the snapshot of the keyboard and the open controllers.
void cyc_sdl_input_frame(CycInputFrame *frame);
// Snapshot index of the controller with this joystick instance id, -1 when not open.
int cyc_sdl_pad_index(SDL_JoystickID id);

// ---- Virtual controller (window_vpad.cpp)

// Reads the --virtual-pad script; false after its message ("cannot read", "unknown controller input").
bool cyc_sdl_vpad_load(const char *path);
// Attaches and opens the virtual joystick once; false after "virtual controller: %s".
bool cyc_sdl_vpad_attach();
// Start of a pass: applies the script steps due by the frame counter.
void cyc_sdl_vpad_steps(long frame);
// After the control server's poll: counts the button holds down and releases those that end.
void cyc_sdl_vpad_holds();
// Presses controller buttons (bit b = SDL button b) for a number of passes; attaches the virtual
// controller first when there is none (false when it cannot be attached).
bool cyc_sdl_vpad_press(uint32_t buttons, int32_t frames);
void cyc_sdl_vpad_close();

// ---- Light gun (window_zapper.cpp)

// The picture's left margin before the console's 256 pixels (0 for 256 or less).
int cyc_sdl_picture_origin(int width, bool rendered);
// Where the present draws the picture in the renderer's output (letterboxed, integer scale when
// set) and at what scale; false for an empty picture or output.
bool cyc_sdl_picture_place(int width, int height, int out_w, int out_h, SDL_Rect *dst, double *scale);
// A window point (in points) onto the gun's aim, (-1, -1) off the screen; the picture pixel is
// optional and (-1, -1) outside the picture.
void cyc_sdl_zapper_window_point(int window_x, int window_y, int *nes_x, int *nes_y, int *picture_x,
                                 int *picture_y);
// Before a frame runs: the mouse aims and fires unless the control server has the gun. clicked: the
// left button went down since the last pass, so a click released before this pass still fires.
void cyc_sdl_zapper_mouse(bool clicked);
// The click that closed the menu must not fire: the trigger waits for the button to come up.
void cyc_sdl_zapper_menu_closed();
// True while the control server, not the mouse, aims the gun.
bool cyc_sdl_zapper_by_tcp();
void cyc_sdl_zapper_set_by_tcp(bool on);
// Draws the crosshair onto the picture drawn at dst (picture pixels times scale).
void cyc_sdl_zapper_crosshair(const SDL_Rect &dst, double scale, int width, int height);

// ---- Pacing (window_pacing.cpp)

struct CycPacer {
  uint64_t freq, deadline, period;  // counter ticks
};
void cyc_pacer_start(CycPacer *p, double frame_seconds);
// After a pass: waits for the next deadline (paced) or moves the deadline to now.
void cyc_pacer_wait(CycPacer *p, bool paced);

// ---- State slot and notes (window_slot.cpp)

// "<exe folder>/saves/<image base name>.<cycstate|state>"; false when the path does not fit.
bool cyc_sdl_slot_path(const char *image, bool fds, char *out, size_t size);
bool cyc_sdl_save_state_slot();
bool cyc_sdl_load_state_slot();
// The toast for 2,500 ms; cyc_sdl_note also logs it as a "[cyc state]" line on standard output.
void cyc_sdl_show_note(const char *title, const char *body);
void cyc_sdl_note(const char *title, const char *body);

// ---- Screenshots (window_shots.cpp)

// Writes the game picture as the next free "cyc_shot_%04d.png" in the working folder and says so
// in the toast, or why it could not.
void cyc_sdl_screenshot();
void cyc_sdl_screenshots_reset();

// ---- The toast (window_disk.cpp)

// The drive's toast while the disk action shows one, else the note until it expires, else none;
// handed to the menu layer and copied here for the control server.
void cyc_sdl_toast_update(uint64_t now);

// ---- What the control server reaches in the window (window.cpp)

// Holds for a number of passes (counted down once per pass before the input is read; 1 presses nothing).
void cyc_sdl_hold_shortcut(int index, int32_t frames);
void cyc_sdl_hold_button(int player, int button, int32_t frames);  // player 0 or 1, button 0 a .. 7 right
void cyc_sdl_hold_key(int32_t scancode, int32_t frames);  // pushes a key-down when it was not held
void cyc_sdl_last_nes_bytes(uint8_t out[CYC_PLAYERS]);    // the last evaluation, holds included
bool cyc_sdl_has_menu();
void cyc_sdl_request_quit();  // the loop ends after the current pass
