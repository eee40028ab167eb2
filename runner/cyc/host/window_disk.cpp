// The game window's toast: the disk drive's toast while the disk action shows one, else the latest
// note, handed to the menu layer that draws it and kept for the control server's state reply.
// Main thread only; it reads the drive and never changes it.
#include <cstdio>

#include "host/menu_call.h"
#include "host/window.h"
#include "runtime/disk.h"

bool s_toast_up;
char s_toast_title[64], s_toast_body[256];

void cyc_sdl_toast_update(uint64_t now) {
  CycDiskToast toast;
  if (s_fds && cyc_disk_action_toast(cyc_host_disk_action(), now, &toast)) {
    // The hint names the disk shortcut's own binding, so the toast says which key swaps.
    char hint[64];
    cyc_binding_hint(&s_set.bindings.shortcuts[CYC_SC_DISK], hint, sizeof hint);
    cyc_disk_toast_text(&toast, hint, s_toast_title, sizeof s_toast_title, s_toast_body, sizeof s_toast_body);
    s_toast_up = true;
  } else if (now < s_note_until) {
    std::snprintf(s_toast_title, sizeof s_toast_title, "%s", s_note_title);
    std::snprintf(s_toast_body, sizeof s_toast_body, "%s", s_note_body);
    s_toast_up = true;
  } else {
    s_toast_title[0] = s_toast_body[0] = 0;
    s_toast_up = false;
  }
  if (s_toast_up) cyc_ui_set_toast(s_toast_title, s_toast_body[0] ? s_toast_body : nullptr);
  else cyc_ui_set_toast(nullptr, nullptr);
}
