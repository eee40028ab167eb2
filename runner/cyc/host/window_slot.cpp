// The window's state slot (one save-state file per game image under saves/ beside the executable)
// and the on-screen notes that report it. A failed save or load leaves the running game as it was.
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "host/window.h"
#include "hw/hw.h"
#include "runtime/cyc.h"

// Builds the slot's path from the image's base name: "games/foo.bar.nes" gives "foo.bar.cycstate"
// under saves, or "foo.bar.state" for a disk program. A null or empty name becomes "game", and a
// leading dot is kept as part of the name. False means the path did not fit in out.
bool cyc_sdl_slot_path(const char *image, bool fds, char *out, size_t size) {
  char saves[1024];
  std::snprintf(saves, sizeof saves, "%s", cyc_settings_sibling_path("saves"));
  mkdir(saves, 0755);  // an error shows when the state file is written
  const char *name = image ? image : "";
  for (const char *p = name; *p; p++)
    if (*p == '/' || *p == '\\') name = p + 1;
  if (!*name) name = "game";
  const char *dot = std::strrchr(name, '.');
  const int stem = dot && dot != name ? (int)(dot - name) : (int)std::strlen(name);
  const int n = std::snprintf(out, size, "%s/%.*s.%s", saves, stem, name, fds ? "state" : "cycstate");
  return n > 0 && (size_t)n < size;
}

// Copies both texts, cut to the note's fields, and replaces any note still showing; it stays up
// for 2.5 seconds.
void cyc_sdl_show_note(const char *title, const char *body) {
  CycWindowNote &note = cyc_win().note;
  std::snprintf(note.title, sizeof note.title, "%s", title);
  std::snprintf(note.body, sizeof note.body, "%s", body ? body : "");
  note.until = SDL_GetTicks64() + 2500;
}

void cyc_sdl_note(const char *title, const char *body) {
  cyc_sdl_show_note(title, body);
  const CycWindowNote &note = cyc_win().note;
  // Prints the stored note, so the log shows the text as cut for the screen.
  std::printf("[cyc state] f=%ld %s%s%s\n", (long)cyc_win().session.frames_done, note.title, note.body[0] ? ": " : "",
              note.body);
  std::fflush(stdout);
}

bool cyc_sdl_save_state_slot() {
  char path[1200], error[256] = "";
  bool ok = cyc_sdl_slot_path(cyc_win().session.image, cyc_win().session.fds, path, sizeof path);
  if (!ok) std::snprintf(error, sizeof error, "the state file's path is too long");
  else ok = cyc_state_save_file(path, error, sizeof error);
  cyc_sdl_note(ok ? "STATE SAVED" : "STATE NOT SAVED", ok ? "" : error);
  return ok;
}

bool cyc_sdl_load_state_slot() {
  char path[1200], error[256] = "";
  bool ok = cyc_sdl_slot_path(cyc_win().session.image, cyc_win().session.fds, path, sizeof path);
  if (!ok) std::snprintf(error, sizeof error, "the state file's path is too long");
  else ok = cyc_state_load_file(path, error, sizeof error);
  if (ok) {
    // Only a successful load moves the counter, and it does so before cyc_session_state_loaded
    // runs and before the note below prints the frame number.
    cyc_win().session.frames_done = (int32_t)cyc_ring_frame;
    cyc_session_state_loaded();
  }
  cyc_sdl_note(ok ? "STATE LOADED" : "STATE NOT LOADED", ok ? "" : error);
  return ok;
}
