// The launcher's SDL2/OpenGL platform layer: the window with its OpenGL 3.3 core context, its
// fitting, pixel-scale metrics, icon, present and close; images into RGBA memory and textures; and
// the game controllers as a flat list. Knows nothing of Dear ImGui or of the model.
#pragma once
#include <cstdint>

struct SDL_Window;

struct LauncherPlatform {
  SDL_Window *window;  // null when closed
  void *gl_context;
  int32_t logical_width, logical_height;    // layout units, the units of launcher-window.ini
  int32_t drawable_width, drawable_height;  // GL drawable in pixels
  float ui_scale;                           // pixels per logical unit (1 when unknown)
  float window_to_logical;                  // window units per logical unit
  uint8_t close_requested;                  // the window's close button or a quit event
  // The logical size the last fit gave, and whether the screen made it smaller than asked (then
  // that size, left as it is, is no size the user chose); size_reset: Restore Defaults refitted it.
  int32_t fitted_width, fitted_height;
  uint8_t fit_clamped;
  uint8_t size_reset;
};

struct LauncherTexture {
  uint32_t id;  // OpenGL texture name, 0 = none
  int32_t width, height;
};

struct LauncherGamepad {
  int32_t instance_id;
  char name[64];
  char guid[40];
  int32_t has_gyro;
  float gyro;
};

void launcher_platform_set_quit_sdl(int quit);
int launcher_platform_quits_sdl();
int launcher_platform_open(LauncherPlatform *p, const char *title, int width, int height);
void launcher_platform_refresh_metrics(LauncherPlatform *p);
void launcher_platform_set_icon(LauncherPlatform *p, const char *path);
void launcher_platform_present(LauncherPlatform *p);
void launcher_platform_close(LauncherPlatform *p);

// The first fit of a requested logical size into a usable area (before the window exists).
void launcher_platform_first_fit(int area_w, int area_h, int *width, int *height);
// The window's logical size when launcher-window.ini gives none, and after Restore Defaults.
constexpr int kLauncherDefaultWidth = 1100, kLauncherDefaultHeight = 880;
// A logical size below the layout's minimum (820 x 600) raised to it in each dimension whose
// logical area holds it.
void launcher_platform_raise_to_minimum(int area_w, int area_h, int *width, int *height);
// Gives the window the logical size again as at opening (both fits' rules); marks size_reset.
void launcher_platform_reset_size(LauncherPlatform *p, int width, int height);
// 1 when the window's size is one to remember as the user's: not a size the screen cut down
// (unless the user resized it since), 0 otherwise.
int launcher_platform_size_is_choice(const LauncherPlatform *p);

uint8_t *launcher_image_load_rgba(const char *path, int *out_width, int *out_height);
void launcher_image_free(uint8_t *pixels);
// Pixels close to the top-left one (largest channel difference at most tolerance) become clear.
void launcher_image_colorkey(uint8_t *rgba, int width, int height, int tolerance);
LauncherTexture launcher_texture_load(const char *path);
LauncherTexture launcher_texture_load_colorkey(const char *path, int tolerance);
void launcher_texture_free(LauncherTexture *texture);

int launcher_input_poll(LauncherGamepad *out, int max, int gyro);
void launcher_input_shutdown();
int launcher_input_gamepad_at_rest(int32_t instance_id);
uint32_t launcher_input_gamepad_button_mask(int32_t instance_id);
