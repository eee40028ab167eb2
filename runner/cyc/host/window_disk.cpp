// The game window's toast: the disk drive's toast while the disk action shows one, else the latest
// note, handed to the menu layer that draws it and kept for the control server's state reply.
// Main thread only; it reads the drive and never changes it.
#include <cstdio>

#include "host/menu_call.h"
#include "host/window.h"
#include "runtime/disk.h"

void cyc_sdl_toast_update(uint64_t now) {
  CycWindowState &w = cyc_win();
  CycWindowToast &t = w.toast;
  CycDiskToast toast;
  if (w.session.fds && cyc_disk_action_toast(cyc_host_disk_action(), now, &toast)) {
    // The hint names the disk shortcut's own binding, so the toast says which key swaps.
    char hint[64];
    cyc_binding_hint(&w.session.set.bindings.shortcuts[CYC_SC_DISK], hint, sizeof hint);
    cyc_disk_toast_text(&toast, hint, t.title, sizeof t.title, t.body, sizeof t.body);
    t.up = true;
  } else if (now < w.note.until) {
    std::snprintf(t.title, sizeof t.title, "%s", w.note.title);
    std::snprintf(t.body, sizeof t.body, "%s", w.note.body);
    t.up = true;
  } else {
    t.title[0] = t.body[0] = 0;
    t.up = false;
  }
  if (t.up) cyc_ui_set_toast(t.title, t.body[0] ? t.body : nullptr);
  else cyc_ui_set_toast(nullptr, nullptr);
}
