// The PlayStation and Nintendo 64 pad profiles (see pad_profiles.h).
#include "launcher/bindings/consoles/pad_profiles.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/bindings/consoles/pad_binds.h"
#include "launcher/bindings/consoles/psx_binds.h"
#include "launcher/bindings/glue_calls.h"
#include "launcher/model/model_input.h"

namespace {

// Ties the launcher's eight player slots to the controllers remembered in a console's pad file.
// Saving, renaming and deleting share one body for both consoles, steered by a table of store
// functions; filling in names, following connected pads and preparing a launch exist for the
// PlayStation only. Functions that take the model first check its profile id, and those with a
// result answer 1 on a mismatch, as nothing had to be written. Save, rename and delete take
// players 1 to 8, while the model's arrays are indexed 0 to 7.
bool is(const LauncherModel *m, const char *id) {
  return m && m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}

// Tells a name worth keeping from null, empty or the generic "Gamepad". A fallback such as
// "Controller" passes, so it stays until a better source replaces it.
bool better(const char *name) { return name && name[0] && std::strcmp(name, "Gamepad") != 0; }

int clamp100(int v) { return v < 0 ? 0 : v > 100 ? 100 : v; }

// Takes a 1-based number, so callers looping over slots pass p + 1. The range test comes first
// because it guards both array reads.
bool pad_player(const LauncherModel *m, int player) {
  return player >= 1 && player <= 8 && m->settings.player_source[player - 1] == 2 && m->settings.pad_guid[player - 1][0];
}

// Success also clears the message left by an earlier failure. The text can promise an unchanged
// binding because the store keeps its former contents when a write fails.
void report(LauncherModel *m, bool ok, const std::string &file) {
  if (ok) m->bind_message[0] = 0;
  else std::snprintf(m->bind_message, sizeof m->bind_message, "Could not write %s; the binding is unchanged.", file.c_str());
}

// is_custom and remove have the same signature, so swapping them in a table below would compile
// and delete a profile where a flag was to be read.
struct PadOps {
  int (*is_custom)(const char *, const char *);
  int (*save)(const char *, const char *, const char *, int, int);
  int (*rename)(const char *, const char *, const char *);
  int (*remove)(const char *, const char *);
  std::string (*file)();
};
const PadOps kPsxOps = {kui_psx_pad_binds_name_is_custom, kui_psx_pad_binds_save_profile, kui_psx_pad_binds_rename,
                        kui_psx_pad_binds_delete, kui_binds_psx_pad_file};
const PadOps kN64Ops = {kui_n64_pad_binds_name_is_custom, kui_n64_pad_binds_save_profile, kui_n64_pad_binds_rename,
                        kui_n64_pad_binds_delete, kui_binds_n64_pad_file};

int save_gamepad(LauncherModel *m, int player, const PadOps &ops) {
  // A slot without a pad has nothing to save, which counts as success.
  if (!pad_player(m, player)) return 1;
  const int p = player - 1;
  const std::string file = ops.file();
  const char *guid = m->settings.pad_guid[p];
  char name[64];
  if (better(m->pad_names[p])) launcher_copy_text(name, sizeof name, m->pad_names[p]);
  else kui_pad_display_name(guid, name, sizeof name);
  // Read back and passed on unchanged, so that saving does not lose the mark of a name the user
  // chose.
  const int custom = ops.is_custom(file.c_str(), guid);
  const bool ok = ops.save(file.c_str(), guid, name, custom, clamp100(m->settings.deadzone[p]));
  report(m, ok, file);
  // The model takes the name only after the write, so a failure leaves both as they were.
  if (ok) launcher_copy_text(m->pad_names[p], 64, name);
  return ok;
}

int rename_gamepad(LauncherModel *m, int player, const char *name, const PadOps &ops) {
  // The source is not tested here: a GUID is enough, even if the player has since switched to
  // another source.
  if (player < 1 || player > 8 || !m->settings.pad_guid[player - 1][0] || !name || !name[0]) return 1;
  const std::string file = ops.file();
  const bool ok = ops.rename(file.c_str(), m->settings.pad_guid[player - 1], name);
  report(m, ok, file);
  if (ok) launcher_copy_text(m->pad_names[player - 1], 64, name);
  return ok;
}

int delete_gamepad(LauncherModel *m, int player, const PadOps &ops) {
  if (player < 1 || player > 8 || !m->settings.pad_guid[player - 1][0]) return 1;
  const std::string file = ops.file();
  char guid[40];
  // Copied because the loop below resets slots, this player's included, while still comparing the
  // others with this GUID.
  launcher_copy_text(guid, sizeof guid, m->settings.pad_guid[player - 1]);
  const bool ok = ops.remove(file.c_str(), guid);
  report(m, ok, file);
  // On failure the profile still exists, so the players keep their pad.
  if (!ok) return 0;
  // Several players may share the pad; each of them is moved to source 1, not just the one asked
  // for.
  for (int p = 0; p < 8; p++)
    if (m->settings.player_source[p] == 2 && std::strcmp(m->settings.pad_guid[p], guid) == 0)
      launcher_model_set_source(m, p, 1, 0, nullptr, nullptr);
  launcher_binds_refresh(m);
  return 1;
}

// Callers rule out an empty GUID first, since two empty ones would compare equal. A GUID left on a
// slot with another source does not count as used.
bool guid_used_by_other(const LauncherModel *m, int p, const char *guid) {
  for (int q = 0; q < 8; q++)
    if (q != p && m->settings.player_source[q] == 2 && std::strcmp(m->settings.pad_guid[q], guid) == 0) return true;
  return false;
}

}  // namespace

void kui_pad_display_name(const char *guid, char *out, int size) {
  // Null counts as length 0, so it never reaches the branches that read the GUID.
  // "0123456789abcdef" gives "Controller …89abcdef"; subtracting 8 cannot wrap because shorter
  // text was handled before.
  const size_t n = guid ? std::strlen(guid) : 0;
  if (n == 0) std::snprintf(out, size_t(size), "%s", "Controller");
  else if (n < 8) std::snprintf(out, size_t(size), "Controller %s", guid);
  else std::snprintf(out, size_t(size), "Controller \u2026%s", guid + n - 8);
}

int launcher_binds_save_psx_gamepad(LauncherModel *m, int player) {
  if (!is(m, "psx")) return 1;
  const int ok = save_gamepad(m, player, kPsxOps);
  // Runs after a failed save too, whereas delete refreshes only on success.
  launcher_binds_refresh(m);
  return ok;
}

int launcher_binds_save_n64_gamepad(LauncherModel *m, int player) {
  if (!is(m, "n64")) return 1;
  const int ok = save_gamepad(m, player, kN64Ops);
  launcher_binds_refresh(m);
  return ok;
}

int launcher_binds_rename_psx_gamepad(LauncherModel *m, int player, const char *name) {
  return is(m, "psx") ? rename_gamepad(m, player, name, kPsxOps) : 1;
}
int launcher_binds_rename_n64_gamepad(LauncherModel *m, int player, const char *name) {
  return is(m, "n64") ? rename_gamepad(m, player, name, kN64Ops) : 1;
}
int launcher_binds_delete_psx_gamepad(LauncherModel *m, int player) {
  return is(m, "psx") ? delete_gamepad(m, player, kPsxOps) : 1;
}
int launcher_binds_delete_n64_gamepad(LauncherModel *m, int player) {
  return is(m, "n64") ? delete_gamepad(m, player, kN64Ops) : 1;
}

int launcher_binds_save_psx_keyboard(LauncherModel *m, int player) {
  if (!is(m, "psx")) return 1;
  const char *file = kui_binds_keybinds_file(m);
  const int ok = kui_psx_binds_save(file);
  report(m, ok, file);
  launcher_binds_refresh(m);
  (void)player;
  return ok;
}

void launcher_binds_apply_psx_pad_profile(LauncherModel *m, int player) {
  if (!is(m, "psx")) return;
  // This player number is 0-based and is clamped: -3 becomes 0, 9 becomes 7.
  const int p = player < 0 ? 0 : player > 7 ? 7 : player;
  if (!pad_player(m, p + 1)) return;
  const std::string file = kui_binds_psx_pad_file();
  const char *guid = m->settings.pad_guid[p];
  char name[64];
  kui_psx_pad_binds_name(file.c_str(), guid, name, sizeof name);
  if (better(name)) launcher_copy_text(m->pad_names[p], 64, name);
  m->settings.deadzone[p] = kui_psx_pad_binds_deadzone(file.c_str(), guid);
  launcher_binds_refresh(m);
}

void launcher_binds_hydrate_psx_pad_names(LauncherModel *m) {
  if (!is(m, "psx")) return;
  const std::string file = kui_binds_psx_pad_file();
  for (int p = 0; p < 8; p++) {
    // Only missing or generic names are filled in, first from the file, then from the GUID.
    if (!pad_player(m, p + 1) || better(m->pad_names[p])) continue;
    char name[64];
    kui_psx_pad_binds_name(file.c_str(), m->settings.pad_guid[p], name, sizeof name);
    if (better(name)) launcher_copy_text(m->pad_names[p], 64, name);
    else kui_pad_display_name(m->settings.pad_guid[p], m->pad_names[p], 64);
  }
}

// The temporary string lives until the call has returned, so its c_str() stays valid; a pointer
// kept for longer would dangle.
int launcher_binds_psx_known_count() { return kui_psx_pad_binds_known_count(kui_binds_psx_pad_file().c_str()); }

int launcher_binds_psx_known_at(int index, char *guid, int guid_size, char *name, int name_size) {
  return kui_psx_pad_binds_known_at(kui_binds_psx_pad_file().c_str(), index, guid, guid_size, name, name_size);
}

int launcher_binds_psx_name_is_custom(const char *guid) {
  if (!guid || !guid[0]) return 0;
  return kui_psx_pad_binds_name_is_custom(kui_binds_psx_pad_file().c_str(), guid);
}

// For each visible pad player, first gives a slot without a GUID a pad, then matches the slot with
// the connected pads to bring its name and instance id up to date.
void launcher_binds_sync_psx_pad_sources(LauncherModel *m, const LauncherGamepad *pads, int count) {
  if (!is(m, "psx")) return;
  const std::string file = kui_binds_psx_pad_file();
  const int players = launcher_model_visible_player_count(m);
  for (int p = 0; p < players && p < 8; p++) {
    if (m->settings.player_source[p] != 2) continue;
    if (!m->settings.pad_guid[p][0]) {
      if (pads && count > 0) {
        // Stays 0 if every pad is taken. With pads A and B, players 1 and 2 get A and B, and
        // player 3 shares A.
        int pick = 0;
        for (int i = 0; i < count; i++)
          if (pads[i].guid[0] && !guid_used_by_other(m, p, pads[i].guid)) {
            pick = i;
            break;
          }
        launcher_model_set_source(m, p, 2, pads[pick].instance_id, pads[pick].name, pads[pick].guid);
      } else {
        char guid[40], name[64];
        // With nothing connected, takes the first remembered pad no other player uses; the loop
        // ends when known_at answers 0, leaving the slot empty.
        for (int n = 0; kui_psx_pad_binds_known_at(file.c_str(), n, guid, sizeof guid, name, sizeof name); n++) {
          if (!guid[0]) {
            launcher_model_set_source(m, p, 2, 0, better(name) ? name : "Controller", "");
            break;
          }
          if (guid_used_by_other(m, p, guid)) continue;
          char stored[64];
          kui_psx_pad_binds_name(file.c_str(), guid, stored, sizeof stored);
          char shown[64];
          if (better(stored)) launcher_copy_text(shown, sizeof shown, stored);
          else kui_pad_display_name(guid, shown, sizeof shown);
          launcher_model_set_source(m, p, 2, 0, shown, guid);
          break;
        }
      }
    }
    // Read again after the assignment above, so a slot filled just now is handled in the same
    // pass.
    const char *guid = m->settings.pad_guid[p];
    if (!guid[0]) continue;
    const LauncherGamepad *pad = nullptr;
    for (int i = 0; pads && i < count; i++)
      if (std::strcmp(pads[i].guid, guid) == 0) {
        pad = &pads[i];
        break;
      }
    char stored[64];
    kui_psx_pad_binds_name(file.c_str(), guid, stored, sizeof stored);
    if (pad) {
      // SDL gives a controller a new instance id each time it is connected, so the GUID is the
      // lasting key and the id is refreshed.
      m->pad_instance_id[p] = pad->instance_id;
      // A name the user chose wins over the device's own. Otherwise the device name is stored only
      // when it differs, which avoids a store call on every sync.
      if (kui_psx_pad_binds_name_is_custom(file.c_str(), guid)) {
        if (stored[0]) launcher_copy_text(m->pad_names[p], 64, stored);
      } else if (better(pad->name) && std::strcmp(pad->name, m->pad_names[p]) != 0) {
        launcher_copy_text(m->pad_names[p], 64, pad->name);
        kui_psx_pad_binds_remember(file.c_str(), guid, pad->name, -1);
      }
    } else {
      if (better(stored)) launcher_copy_text(m->pad_names[p], 64, stored);
      else if (!better(m->pad_names[p])) kui_pad_display_name(guid, m->pad_names[p], 64);
      m->pad_instance_id[p] = 0;
    }
  }
}

void launcher_binds_prepare_psx_launch(LauncherModel *m, const LauncherGamepad *pads, int count) {
  if (!is(m, "psx")) return;
  const std::string file = kui_binds_psx_pad_file();
  for (int p = 0; p < 8; p++) {
    if (m->settings.player_source[p] != 2 || m->settings.pad_guid[p][0] || !pads || count <= 0) continue;
    int pick = 0;
    // Slot 0 takes the first pad. A later slot takes the first one not held by a lower slot, or
    // pad 0 if there is none.
    if (p > 0)
      for (int i = 0; i < count; i++) {
        bool used = false;
        for (int q = 0; q < p; q++)
          used |= m->settings.player_source[q] == 2 && std::strcmp(m->settings.pad_guid[q], pads[i].guid) == 0;
        if (!used) {
          pick = i;
          break;
        }
      }
    launcher_model_set_source(m, p, 2, pads[pick].instance_id, pads[pick].name, pads[pick].guid);
  }
  // A second pass, so that pads assigned above are saved as well.
  for (int p = 0; p < 8; p++) {
    if (!pad_player(m, p + 1)) continue;
    const char *guid = m->settings.pad_guid[p];
    const int custom = kui_psx_pad_binds_name_is_custom(file.c_str(), guid);
    char name[64];
    if (custom) {
      kui_psx_pad_binds_name(file.c_str(), guid, name, sizeof name);
      if (!name[0]) kui_pad_display_name(guid, name, sizeof name);
    } else {
      if (better(m->pad_names[p])) launcher_copy_text(name, sizeof name, m->pad_names[p]);
      else kui_pad_display_name(guid, name, sizeof name);
      // Runs after the fallback is set, so a connected pad's own name replaces it.
      for (int i = 0; pads && i < count; i++)
        if (std::strcmp(pads[i].guid, guid) == 0 && pads[i].name[0]) {
          launcher_copy_text(name, sizeof name, pads[i].name);
          launcher_copy_text(m->pad_names[p], 64, pads[i].name);
          m->pad_instance_id[p] = pads[i].instance_id;
          break;
        }
    }
    // The file holds one deadzone per GUID, so the last slot wins: if players 1 and 2 share a pad
    // with 10 and 25, 25 remains.
    kui_psx_pad_binds_save_profile(file.c_str(), guid, name, custom, clamp100(m->settings.deadzone[p]));
  }
}
