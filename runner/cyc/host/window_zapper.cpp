// The light gun in the window: the mouse aims and fires it unless the control server has taken it
// over, window points map onto the picture as the letterboxed present draws it, and the crosshair
// is drawn over the picture. Light itself is sensed by the machine against the pixels it draws;
// nothing here decides what the gun sees. Main thread only.
#include <algorithm>
#include <cmath>

#include "host/menu_call.h"
#include "host/window.h"
#include "hw/hw.h"
#include "runtime/runner.h"

static bool s_zapper_override;  // the control server aims and fires
static bool s_zapper_release;   // the trigger waits for the mouse button to come up
static int s_aim_x = -1, s_aim_y = -1;  // mouse aim in picture pixels, -1 none

int cyc_sdl_picture_origin(int width, bool rendered) {
  if (width <= 256) return 0;
  return rendered ? cyc_render_native_origin(width) : width / 2 - 128;
}

bool cyc_sdl_zapper_by_tcp() { return s_zapper_override; }
void cyc_sdl_zapper_set_by_tcp(bool on) { s_zapper_override = on; }
void cyc_sdl_zapper_menu_closed() { s_zapper_release = true; }

bool cyc_sdl_picture_place(int pw, int ph, int ow, int oh, SDL_Rect *dst, double *scale) {
  if (pw <= 0 || ph <= 0 || ow <= 0 || oh <= 0) return false;
  double s = std::min((double)ow / pw, (double)oh / ph);
  if (cyc_win().session.set.integer_scale && s >= 1.0) s = (double)(int)s;
  const int dw = (int)(pw * s), dh = (int)(ph * s);
  *dst = {(ow - dw) / 2, (oh - dh) / 2, dw, dh};
  *scale = s;
  return true;
}

void cyc_sdl_zapper_window_point(int wx, int wy, int *nes_x, int *nes_y, int *picture_x, int *picture_y) {
  CycWindowVideo &v = cyc_win().video;
  *nes_x = *nes_y = -1;
  if (picture_x) *picture_x = -1;
  if (picture_y) *picture_y = -1;
  int pw = 0, ph = 0, ow = 0, oh = 0, ww = 0, wh = 0;
  cyc_sdl_picture(&pw, &ph);
  if (!v.ren || !v.win) return;
  SDL_GetRendererOutputSize(v.ren, &ow, &oh);
  SDL_GetWindowSize(v.win, &ww, &wh);
  SDL_Rect dst;
  double scale = 1;
  if (ww <= 0 || wh <= 0 || !cyc_sdl_picture_place(pw, ph, ow, oh, &dst, &scale)) return;
  // Window points to output pixels (high-DPI), then to picture pixels.
  const double x = ((double)wx * ow / ww - dst.x) / scale, y = ((double)wy * oh / wh - dst.y) / scale;
  const bool inside = x >= 0 && x < pw && y >= 0 && y < ph;
  if (inside && picture_x) *picture_x = (int)x;
  if (inside && picture_y) *picture_y = (int)y;
  const double nx = x - cyc_sdl_picture_origin(pw, v.picture_rendered);
  if (nx < 0 || nx >= 256 || y < 0 || y >= 240) return;
  *nes_x = (int)nx;
  *nes_y = (int)y;
}

void cyc_sdl_zapper_mouse(bool clicked) {
  CycZapperState z;
  cyc_zapper_state(&z);
  if (!z.port || s_zapper_override) return;
  s_aim_x = s_aim_y = -1;
  int mx = 0, my = 0;
  bool trigger = (SDL_GetMouseState(&mx, &my) & SDL_BUTTON_LMASK) != 0 || clicked;
  if (s_zapper_release) {
    if (trigger) trigger = false;
    else s_zapper_release = false;
  }
  // SDL keeps the focus while a button held inside is dragged out; outside is outside all the same.
  int ww = 0, wh = 0;
  SDL_Window *win = cyc_win().video.win;
  if (win) SDL_GetWindowSize(win, &ww, &wh);
  const bool over = win && SDL_GetMouseFocus() == win && mx >= 0 && my >= 0 &&
                    mx < ww && my < wh;
  if (cyc_win().session.set.zapper_mouse && over) {
    int nx = -1, ny = -1;
    cyc_sdl_zapper_window_point(mx, my, &nx, &ny, &s_aim_x, &s_aim_y);
    cyc_set_zapper(nx, ny, trigger);
  } else {
    cyc_set_zapper(-1, -1, false);
  }
}

// One rectangle of picture pixels onto the output, kept inside the picture.
static void fill_picture_rect(const SDL_Rect &dst, double scale, int x, int y, int w, int h) {
  const int x0 = dst.x + (int)std::floor(x * scale), y0 = dst.y + (int)std::floor(y * scale);
  const int x1 = dst.x + (int)std::floor((x + w) * scale), y1 = dst.y + (int)std::floor((y + h) * scale);
  SDL_Rect r = {x0, y0, std::max(x1 - x0, 1), std::max(y1 - y0, 1)}, clipped;
  if (SDL_IntersectRect(&r, &dst, &clipped)) SDL_RenderFillRect(cyc_win().video.ren, &clipped);
}

void cyc_sdl_zapper_crosshair(const SDL_Rect &dst, double scale, int width, int) {
  CycZapperState z;
  cyc_zapper_state(&z);
  if (!z.port || !cyc_win().session.set.zapper_crosshair) return;
  if (cyc_sdl_has_menu() && cyc_ui_is_open()) return;
  int x = s_aim_x, y = s_aim_y;
  if (s_zapper_override) {
    if (z.x < 0) return;
    x = z.x + cyc_sdl_picture_origin(width, cyc_win().video.picture_rendered);
    y = z.y;
  }
  if (x < 0 || x >= width) return;
  SDL_Renderer *ren = cyc_win().video.ren;
  SDL_SetRenderDrawBlendMode(ren, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
  fill_picture_rect(dst, scale, x - 5, y - 1, 11, 3);
  fill_picture_rect(dst, scale, x - 1, y - 5, 3, 11);
  SDL_SetRenderDrawColor(ren, 255, 255, 255, 255);
  fill_picture_rect(dst, scale, x - 4, y, 9, 1);
  fill_picture_rect(dst, scale, x, y - 4, 1, 9);
}
