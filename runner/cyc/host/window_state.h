// The game window's state, one record by concern, reached through cyc_win(): the options the
// command line handed over, the session (settings, image, extras, frame counter), the SDL picture
// objects, the sound output's figures, the note and the toast. One window per process; main thread
// only. Only the window's own files include this.
#pragma once
#include <SDL.h>
#include <cstdint>

#include "host/settings.h"
#include "runtime/extras_table.h"

struct CycWindowOptions {
  bool hidden, uncapped, pause_unfocused;
  long exit_after = -1;  // -1: no limit
  int tcp_port;          // 0: not given
  const char *vpad_path;
  char present_out[1024];  // empty: none
  int present_every;
};

// What the window runs: lives for the whole process, filled by the prelaunch and the window's start.
struct CycWindowSession {
  CycSettings set;      // every user choice, mirrored in config.ini
  char set_path[1024];  // that file: --config, else beside the executable; empty before the prelaunch
  char image[1024];     // the game image; its base name names the state slot
  const CycHostExtras *extras;  // the game's extras table, may be null
  bool fds;                     // the program runs a disk image
  int32_t frames_done;  // the window's frame counter; follows cyc_ring_frame after a state load
};

struct CycWindowVideo {
  SDL_Window *win;
  SDL_Renderer *ren;
  SDL_Texture *tex;
  int tex_w, tex_h;
  int out_w, out_h;  // renderer output size at the previous present
  bool picture_rendered;  // the last picture came from the runtime, not from the extras
};

struct CycAudioStats {
  SDL_AudioDeviceID device;
  int rate;
  unsigned long long produced, queued;
};

// The on-screen note and the SDL millisecond time until which it shows.
struct CycWindowNote {
  char title[64], body[128];
  uint64_t until;
};

// A copy of the toast being shown, for the control server's state reply.
struct CycWindowToast {
  bool up;
  char title[64], body[256];
};

struct CycWindowState {
  CycWindowOptions opt;
  CycWindowSession session;
  CycWindowVideo video;
  CycAudioStats audio;
  CycWindowNote note;
  CycWindowToast toast;
};

CycWindowState &cyc_win();
