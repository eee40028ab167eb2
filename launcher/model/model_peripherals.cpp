// The accessories beside the pads: players and the PlayStation multitap, accessory pak ports,
// memory cards, the virtual stylus, the light-gun switches and the solar sensor. Each operation is
// gated by a descriptor offer or the console profile and works on the model's settings copy.
#include <cstring>

#include "launcher/bindings/binds.h"
#include "launcher/model/model_input.h"
#include "launcher/util/memcard_format.h"

namespace {

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The profile and its id may both be null; either case counts as a different console.
bool is_psx(const LauncherModel *m) { return m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0; }

// Must pass before any of the per-port arrays is indexed, since the port comes from the caller.
bool port_ok(const LauncherModel *m, int port) { return port >= 0 && port < launcher_model_pak_ports(m); }

bool slot_ok(int slot) { return slot == 0 || slot == 1; }

// Drops leading and trailing blanks and keeps at most `keep` characters.
void set_trimmed(char *dst, int keep, const char *text) {
  // Writing the terminator first means that a null text empties the field. The destination needs
  // room for `keep` characters plus the terminator.
  dst[0] = 0;
  if (!text) return;
  while (*text == ' ' || *text == '\t') text++;
  size_t n = std::strlen(text);
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) n--;
  // The cut comes after the trimming, so surrounding blanks do not use up the allowed length.
  if (n > size_t(keep)) n = size_t(keep);
  std::memcpy(dst, text, n);
  dst[n] = 0;
}

// Fills the cached card state only when the descriptor's inspector succeeds. On any early return
// the flags stay as they are, so the caller has to clear them beforehand.
void inspect_memcard(LauncherModel *m, int slot) {
  const char *path = m->settings.memcard_path[slot];
  if (!m->info.memcard_inspect || !path[0]) return;
  LauncherMemcardInfo card = {};
  if (!m->info.memcard_inspect(path, &card)) return;
  uint16_t mask = 0;
  // Each of the 15 blocks gets one bit, block 0 the lowest: blocks 0 and 2 in use give mask 5.
  for (int b = 0; b < 15; b++)
    if (card.blocks[b]) mask = uint16_t(mask | 1u << b);
  m->memcard_used_mask[slot] = mask;
  m->memcard_info_valid[slot] = 1;
  m->memcard_formatted[slot] = card.formatted != 0;
}

}  // namespace

// ---- Players and multitap

int launcher_model_multitap_available(const LauncherModel *m) { return m && m->max_players > 2 && is_psx(m); }

// The stored switch counts only while the multitap is available, so a setting kept from elsewhere
// cannot enable it.
int launcher_model_multitap_enabled(const LauncherModel *m) {
  return launcher_model_multitap_available(m) && m->settings.multitap_enabled;
}

void launcher_model_toggle_multitap(LauncherModel *m) {
  if (!launcher_model_multitap_available(m)) return;
  m->settings.multitap_enabled = m->settings.multitap_enabled ? 0 : 1;
  // Without the multitap two players remain; with it, as many as the model allows, up to 8.
  const int visible = m->settings.multitap_enabled ? clamp_int(m->max_players, 1, 8) : 2;
  // config_player counts from 0. If player 4 (index 3) was being configured when the multitap goes
  // off, the selection moves to index 1, the last one still visible.
  if (m->config_player > visible - 1) m->config_player = visible - 1;
}

int launcher_model_multitap_analog_available(const LauncherModel *m) {
  // The analog option disappears only when both hold: the host offers no pad mode choice and
  // multitap_analog_mode is 2.
  return m && m->max_players > 2 && is_psx(m) && !(!m->offers.pad_mode && m->multitap_analog_mode == 2);
}

int launcher_model_multitap_analog_enabled(const LauncherModel *m) {
  return launcher_model_multitap_analog_available(m) && m->settings.multitap_analog_enabled;
}

void launcher_model_toggle_multitap_analog(LauncherModel *m) {
  if (launcher_model_multitap_analog_available(m))
    m->settings.multitap_analog_enabled = m->settings.multitap_analog_enabled ? 0 : 1;
}

// The netplay host's callback decides the room size when there is one; otherwise the model's
// player count does. Either way the result lies within 2..8.
int launcher_model_netplay_room_max_players(const LauncherModel *m, int lan) {
  if (!m) return 2;
  if (m->netplay_offered && m->netplay && m->netplay->room_max_players) {
    const int n = m->netplay->room_max_players(m->netplay->user, lan ? 1 : 0, m->max_players);
    // An answer of 1 or less counts as no answer and falls through to the player count.
    if (n > 1) return n > 8 ? 8 : n;
  }
  const int players = m->max_players > 8 ? 8 : m->max_players;
  // A room needs two players, so a single-player count gives 2.
  return players <= 1 ? 2 : players;
}

// ---- Accessory paks

void launcher_model_set_tpak_rom(LauncherModel *m, int port, const char *path) {
  if (!m || !port_ok(m, port)) return;
  launcher_copy_text(m->settings.tpak_rom_path[port], kLauncherPathMax, path);
  // Choosing a ROM also switches the pak on, even if it was explicitly off. An empty path leaves
  // the switch alone.
  if (m->settings.tpak_rom_path[port][0]) m->settings.tpak_enabled[port] = 1;
  lm_inspect_tpak(m, port);
}

void launcher_model_set_tpak_save(LauncherModel *m, int port, const char *path) {
  if (!m || !port_ok(m, port)) return;
  launcher_copy_text(m->settings.tpak_save_path[port], kLauncherPathMax, path);
  lm_inspect_tpak(m, port);
}

void launcher_model_clear_tpak(LauncherModel *m, int port) {
  if (!m || !port_ok(m, port)) return;
  m->settings.tpak_rom_path[port][0] = 0;
  m->settings.tpak_save_path[port][0] = 0;
  // Zero means undecided rather than off; with the ROM path emptied as well, the pak reads as
  // disabled.
  m->settings.tpak_enabled[port] = 0;
  lm_inspect_tpak(m, port);
}

int launcher_model_tpak_enabled(const LauncherModel *m, int port) {
  if (!m || !port_ok(m, port)) return 0;
  // Three states: positive is on, negative is off, and 0 follows the ROM path, so a port with a
  // ROM but no stored choice counts as enabled.
  const int v = m->settings.tpak_enabled[port];
  if (v > 0) return 1;
  if (v < 0) return 0;
  return m->settings.tpak_rom_path[port][0] != 0;
}

void launcher_model_toggle_tpak(LauncherModel *m, int port) {
  if (!m || !port_ok(m, port)) return;
  // Off is stored as -1, because a 0 would follow the ROM path and read as on again.
  m->settings.tpak_enabled[port] = launcher_model_tpak_enabled(m, port) ? -1 : 1;
}

// ---- Memory cards

void launcher_model_set_memcard_path(LauncherModel *m, int slot, const char *path) {
  if (!m || !slot_ok(slot)) return;
  launcher_copy_text(m->settings.memcard_path[slot], kLauncherPathMax, path);
  // The old card's state is dropped before the inspection, which returns without touching these
  // flags if the path is empty or cannot be read.
  m->memcard_new[slot] = m->memcard_info_valid[slot] = m->memcard_formatted[slot] = 0;
  inspect_memcard(m, slot);
}

int launcher_model_new_memcard(LauncherModel *m, int slot, const char *path) {
  // The checks run left to right, so no file is formatted for a bad slot, and a failed format
  // leaves the slot's current path in place.
  if (!m || !slot_ok(slot) || kelmui_memcard_format_file(path) != 0) return 0;
  launcher_model_set_memcard_path(m, slot, path);
  // This has to follow the path call, which clears the flag.
  m->memcard_new[slot] = 1;
  return 1;
}

void launcher_model_toggle_memcard(LauncherModel *m, int slot) {
  if (m && slot_ok(slot)) m->settings.memcard_enabled[slot] = m->settings.memcard_enabled[slot] ? 0 : 1;
}

// The sources are tried in order: an inspected mask, nothing for a new card or one the inspector
// gave no result for, the profile's preview, and last a fixed sample pattern.
uint16_t launcher_model_memcard_blocks_used(LauncherModel *m, int slot) {
  if (!m || !slot_ok(slot)) return 0;
  if (m->memcard_info_valid[slot]) return m->memcard_used_mask[slot];
  if (m->memcard_new[slot] || m->info.memcard_inspect) return 0;
  if (m->profile && m->profile->memcard_preview) {
    const uint32_t mask = m->profile->memcard_preview(m->settings.memcard_path[slot]);
    if (mask) {
      // Keeps the 15 block bits. The valid flag stays unset, so the preview is asked again on the
      // next call.
      m->memcard_used_mask[slot] = uint16_t(mask & 0x7FFF);
      return m->memcard_used_mask[slot];
    }
  }
  return slot == 0 ? 37 : 9;  // a preview: blocks 0, 2 and 5, or 0 and 3
}

// ---- Virtual stylus

int launcher_model_virtual_stylus_available(const LauncherModel *m) { return m && m->offers.virtual_stylus; }

int launcher_model_virtual_stylus_enabled(const LauncherModel *m) {
  // Only a negative value means off, so an unset 0 counts as enabled; the toggle stores 1 or -1.
  return launcher_model_virtual_stylus_available(m) && m->settings.virtual_stylus >= 0;
}

void launcher_model_toggle_virtual_stylus(LauncherModel *m) {
  if (launcher_model_virtual_stylus_available(m)) m->settings.virtual_stylus = m->settings.virtual_stylus < 0 ? 1 : -1;
}

// ---- Light gun: a host that manages input keeps the switches in the settings, others in the
// NES binding store's file.

static void zapper_changed(LauncherModel *m, bool mouse) {
  if (!m->offers.host_manages_input) {
    // The store takes both switches together, although just one has changed.
    if (launcher_binds_set_zapper(m->zapper_mouse_on, m->zapper_crosshair_on)) {
      m->bind_message[0] = 0;
      return;
    }
    // Not written: the switch shows what the file still holds.
    uint8_t &flag = mouse ? m->zapper_mouse_on : m->zapper_crosshair_on;
    flag = flag ? 0 : 1;
    launcher_copy_text(m->bind_message, sizeof m->bind_message,
                       "Could not write the Zapper switches; they are unchanged.");
    return;
  }
  // The settings hold 1 for on and -1 for off, which keeps an explicit off distinct from 0.
  if (mouse) m->settings.zapper_mouse = m->zapper_mouse_on ? 1 : -1;
  else m->settings.zapper_crosshair = m->zapper_crosshair_on ? 1 : -1;
}

void launcher_model_toggle_zapper_mouse(LauncherModel *m) {
  if (!m || !m->offers.zapper) return;
  m->zapper_mouse_on = m->zapper_mouse_on ? 0 : 1;
  zapper_changed(m, true);
}

void launcher_model_toggle_zapper_crosshair(LauncherModel *m) {
  if (!m || !m->offers.zapper) return;
  m->zapper_crosshair_on = m->zapper_crosshair_on ? 0 : 1;
  zapper_changed(m, false);
}

// ---- Solar sensor

void launcher_model_set_solar_zip(LauncherModel *m, const char *text) {
  if (m && m->offers.solar) set_trimmed(m->settings.solar_zip, 15, text);
}

void launcher_model_set_solar_country(LauncherModel *m, const char *text) {
  if (m && m->offers.solar) set_trimmed(m->settings.solar_country, 7, text);
}

void launcher_model_set_solar_source(LauncherModel *m, int value) {
  // Any nonzero value is stored as 1.
  if (m && m->offers.solar) m->settings.solar_source = value != 0;
}

void launcher_model_set_solar_manual_step(LauncherModel *m, int value) {
  if (m && m->offers.solar) m->settings.solar_manual_step = clamp_int(value, 0, 8);
}

void launcher_model_set_solar_full_sun(LauncherModel *m, int value) {
  // Values outside the range move to the nearest limit, so 0 becomes 300.
  if (m && m->offers.solar) m->settings.solar_full_sun = clamp_int(value, 300, 1200);
}
