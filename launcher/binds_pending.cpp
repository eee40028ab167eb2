// Stand-ins for binds_pending.h: nothing is stored, getters answer "unbound", each call is noted.
#include "launcher/binds_pending.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

std::vector<std::string> &kui_pending_store_log() {
  static std::vector<std::string> log;
  return log;
}

namespace {

void note(const char *format, ...) __attribute__((format(printf, 1, 2)));
void note(const char *format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  kui_pending_store_log().push_back(line);
}

const char *text(const char *s) { return s ? s : "(null)"; }

void unbound(char *out, int size) {
  if (out && size > 0) std::snprintf(out, size_t(size), "%s", "(unbound)");
}

}  // namespace

void kui_psx_binds_init(const char *path) { note("psx_init %s", text(path)); }
int32_t kui_psx_binds_get_slot(const char *, int, int, int) { return 0; }
void kui_psx_binds_set_slot(const char *path, int player, int input, int slot, int32_t code) {
  note("psx_set_slot %s %d %d %d %d", text(path), player, input, slot, code);
}
void kui_psx_binds_reset(const char *path, int player) { note("psx_reset %s %d", text(path), player); }
void kui_psx_pad_binds_init(const char *path) { note("psx_pad_init %s", text(path)); }
void kui_psx_pad_binds_label(const char *, const char *, int, char *out, int size) { unbound(out, size); }
void kui_psx_pad_binds_set(const char *path, const char *guid, int input, int kind, int code, int direction) {
  note("psx_pad_set %s %s %d %d %d %d", text(path), text(guid), input, kind, code, direction);
}
void kui_psx_pad_binds_remember(const char *path, const char *guid, const char *name, int deadzone) {
  note("psx_pad_remember %s %s %s %d", text(path), text(guid), text(name), deadzone);
}
void kui_psx_pad_binds_reset(const char *path, const char *guid) { note("psx_pad_reset %s %s", text(path), text(guid)); }

void kui_pad_binds_sibling_path(const char *base, const char *name, char *out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  if (!name || !name[0]) return;
  const char *slash = base ? std::strrchr(base, '/') : nullptr;
  const char *back = base ? std::strrchr(base, '\\') : nullptr;
  if (back && (!slash || back > slash)) slash = back;
  const int dir = slash ? int(slash - base + 1) : 0;
  std::snprintf(out, size_t(size), "%.*s%s", dir, base ? base : "", name);
}

void kui_n64_binds_init(const char *path) { note("n64_init %s", text(path)); }
void kui_n64_binds_get(const char *, int, int, int, int32_t *kind, int32_t *code) {
  if (kind) *kind = 0;
  if (code) *code = -1;
}
void kui_n64_binds_set(const char *path, int device, int input, int slot, int kind, int32_t code) {
  note("n64_set %s %d %d %d %d %d", text(path), device, input, slot, kind, code);
}
void kui_n64_binds_reset_device(const char *path, int device) { note("n64_reset_device %s %d", text(path), device); }
void kui_n64_binds_label(int32_t, int32_t, char *out, int size) { unbound(out, size); }
void kui_n64_pad_binds_path(const char *base, char *out, int size) {
  kui_pad_binds_sibling_path(base, "input.ini", out, size);
}
void kui_n64_pad_binds_init(const char *path) { note("n64_pad_init %s", text(path)); }
void kui_n64_pad_binds_source(const char *, const char *, int, char *out, int size) { unbound(out, size); }
void kui_n64_pad_binds_set(const char *path, const char *guid, int input, int kind, int code, int direction) {
  note("n64_pad_set %s %s %d %d %d %d", text(path), text(guid), input, kind, code, direction);
}
void kui_n64_pad_binds_remember(const char *path, const char *guid, const char *name, int deadzone) {
  note("n64_pad_remember %s %s %s %d", text(path), text(guid), text(name), deadzone);
}
void kui_n64_pad_binds_reset(const char *path, const char *guid) { note("n64_pad_reset %s %s", text(path), text(guid)); }

void kui_genesis_binds_init(const char *path) { note("genesis_init %s", text(path)); }
int32_t kui_genesis_binds_get_key(const char *, int, int) { return 0; }
void kui_genesis_binds_get_pad(const char *, int, int, int32_t *kind, int32_t *index, int32_t *direction) {
  if (kind) *kind = 0;
  if (index) *index = 0;
  if (direction) *direction = 0;
}
void kui_genesis_binds_set_key(const char *path, int player, int button, int32_t scancode) {
  note("genesis_set_key %s %d %d %d", text(path), player, button, scancode);
}
void kui_genesis_binds_set_pad(const char *path, int player, int button, int kind, int index, int direction) {
  note("genesis_set_pad %s %d %d %d %d %d", text(path), player, button, kind, index, direction);
}
void kui_genesis_binds_reset(const char *path, int player) { note("genesis_reset %s %d", text(path), player); }

void kui_gb_binds_init(const char *path) { note("gb_init %s", text(path)); }
int32_t kui_gb_binds_get_slot(const char *, int, int) { return 0; }
void kui_gb_binds_set_slot(const char *path, int action, int slot, int32_t code) {
  note("gb_set_slot %s %d %d %d", text(path), action, slot, code);
}
void kui_gb_binds_reset(const char *path) { note("gb_reset %s", text(path)); }

void kelmui_keybinds_init(const char *path) { note("keybinds_init %s", text(path)); }
int32_t kelmui_keybinds_get_button(int, int) { return 0; }
void kelmui_keybinds_set_button(int player, int row, int32_t scancode) {
  note("keybinds_set %d %d %d", player, row, scancode);
}
void kelmui_keybinds_reset_player(int player) { note("keybinds_reset %d", player); }
void kelmui_keybinds_save() { note("keybinds_save"); }

void snes_gamepad_set_button(LauncherModel *, int player, int button, int kind, int code, int sign) {
  note("snes_pad_set %d %d %d %d %d", player, button, kind, code, sign);
}
void snes_gamepad_reset_player(int player) { note("snes_pad_reset %d", player); }

void launcher_binds_hydrate_psx_pad_names(LauncherModel *) {}
void launcher_binds_sync_psx_pad_sources(LauncherModel *, const LauncherGamepad *, int) {}
void launcher_binds_hydrate_snes_pad_names(LauncherModel *, const LauncherGamepad *, int) {}
void launcher_binds_prepare_psx_launch(LauncherModel *, const LauncherGamepad *, int) {}
