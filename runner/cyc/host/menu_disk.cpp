// The Disk Drive rows of the in-game menu: which side is in the drive, the one-button swap, eject or
// insert, and the automatic swap and fast load settings, answered through the disk host. Their texts
// follow the drive each time the menu refreshes. Never runs a frame; changes only go through the host.
#include "host/menu_disk.h"

#include <cstdio>
#include <cstring>

#include "runtime/disk.h"

namespace {

constexpr int MAX_SIDES = 16;

CycUiHost s_host;
char s_drive_desc[128];
char s_eject_label[48];
char s_side_names[MAX_SIDES][24];
const char *s_side_choices[MAX_SIDES + 1];
int32_t s_side_values[MAX_SIDES + 1];
int32_t s_sides;  // offered in the drive row
char s_axis_key[2][24];
char s_axis_desc[2][160];

struct AssistRow {
  const char *label, *help;
};
const AssistRow ASSISTS[2] = {{"Auto disk swap", "Put in the side the game asks for."},
                              {"Fast disk loading", "Run disk loads at full speed."}};
const char *const HLE_CHOICES[3] = {"Game default", "On", "Off"};
const int32_t HLE_VALUES[3] = {-1, 1, 0};

uint64_t now_ms() { return s_host.now_ms ? s_host.now_ms() : 0; }
long frame_now() { return s_host.frames_done ? (long)s_host.frames_done() : 0; }

CycDiskToast drive_state() {
  CycDiskToast t;
  cyc_disk_action_toast(cyc_host_disk_action(), now_ms(), &t);
  return t;
}

// The assist axis of a "cyc.hle.N" key, -1 for another key.
int axis_of(const char *key) {
  if (!key || std::strncmp(key, "cyc.hle.", 8) != 0) return -1;
  for (int a = 0; a < 2; a++)
    if (std::strcmp(key, s_axis_key[a]) == 0) return a;
  return -1;
}

bool is(const char *key, const char *name) { return key && std::strcmp(key, name) == 0; }

// The side the eject row would put in: the one last taken out or chosen, within the disk's sides.
int32_t selected_side() {
  const int32_t count = (int32_t)cyc_fds_side_count();
  return count > 0 ? cyc_host_disk_selected() % count : -1;
}

KelmRuntimeUiItem *add(KelmRuntimeUiItem *rows, uint64_t *count, uint64_t max, const char *key, uint32_t kind,
                       const char *label, const char *help) {
  if (*count >= max) return nullptr;
  KelmRuntimeUiItem &it = rows[(*count)++];
  it = KelmRuntimeUiItem{};
  it.key = key;
  it.path = "Disk Drive";
  it.kind = kind;
  it.label = label;
  it.help = help;
  return &it;
}

}  // namespace

uint64_t cyc_menu_disk_rows(const CycUiHost *host, KelmRuntimeUiItem *rows, uint64_t count, uint64_t max) {
  s_host = *host;
  const uint32_t sides = cyc_fds_side_count();
  s_sides = sides > MAX_SIDES ? MAX_SIDES : (int32_t)sides;
  s_side_choices[0] = "Empty";
  s_side_values[0] = -1;
  for (int32_t s = 0; s < s_sides; s++) {
    std::snprintf(s_side_names[s], sizeof s_side_names[s], "Disk %u Side %c", (unsigned)(s / 2 + 1), s % 2 ? 'B' : 'A');
    s_side_choices[s + 1] = s_side_names[s];
    s_side_values[s + 1] = s;
  }
  cyc_menu_disk_refresh();
  if (KelmRuntimeUiItem *it = add(rows, &count, max, "cyc.disk.side", KELM_UI_CHOICE, "In the drive", s_drive_desc)) {
    it->min = -1;
    it->max = s_sides - 1;
    it->step = 1;
    it->choices = s_side_choices;
    it->choice_count = (uint64_t)s_sides + 1;
    it->choice_values = s_side_values;
  }
  add(rows, &count, max, "cyc.disk.next", KELM_UI_ACTION, "Swap to the next side", "Eject, turn the disk over, insert.");
  add(rows, &count, max, "cyc.disk.eject", KELM_UI_ACTION, s_eject_label,
      "Take the disk out, or put the selected side in.");
  for (unsigned a = 0; a < 2; a++) {
    std::snprintf(s_axis_key[a], sizeof s_axis_key[a], "cyc.hle.%u", a);
    if (KelmRuntimeUiItem *it = add(rows, &count, max, s_axis_key[a], KELM_UI_CHOICE, ASSISTS[a].label, s_axis_desc[a])) {
      it->min = -1;
      it->max = 1;
      it->step = 1;
      it->choices = HLE_CHOICES;
      it->choice_count = 3;
      it->choice_values = HLE_VALUES;
    }
  }
  return count;
}

void cyc_menu_disk_refresh() {
  const CycDiskToast t = drive_state();
  if (t.waiting) std::snprintf(s_drive_desc, sizeof s_drive_desc, "Waiting for the disk write to finish.");
  else if (t.swap_pending) std::snprintf(s_drive_desc, sizeof s_drive_desc, "Swapping: the drive is empty for a moment.");
  else if (t.current < 0) std::snprintf(s_drive_desc, sizeof s_drive_desc, "The drive is empty.");
  else
    std::snprintf(s_drive_desc, sizeof s_drive_desc, "Motor %s.%s%s", t.motor ? "on" : "off",
                  t.save_text ? " Save: " : "", t.save_text ? t.save_text : "");

  const int32_t selected = selected_side();
  if (t.current >= 0 || t.swap_pending) std::snprintf(s_eject_label, sizeof s_eject_label, "Eject the disk");
  else if (selected >= 0 && selected < s_sides) std::snprintf(s_eject_label, sizeof s_eject_label, "Insert %s", s_side_names[selected]);
  else std::snprintf(s_eject_label, sizeof s_eject_label, "Insert the disk");

  const CycHlePlan *plan = cyc_host_hle_plan_record();
  for (int a = 0; a < 2; a++) {
    if (plan->refused[a]) {
      std::snprintf(s_axis_desc[a], sizeof s_axis_desc[a], "Unavailable: %s.", plan->reason[a] ? plan->reason[a] : "");
      continue;
    }
    const char *source = plan->source[a] ? plan->source[a] : "default";
    const char *said = std::strcmp(source, "game.toml") == 0  ? "the game's default"
                       : std::strcmp(source, "settings") == 0 ? "your setting"
                                                              : source;
    std::snprintf(s_axis_desc[a], sizeof s_axis_desc[a], "%s Now %s (%s).", ASSISTS[a].help,
                  plan->planned[a] ? "on" : "off", said);
  }
}

bool cyc_menu_disk_get(const char *key, int *out) {
  if (is(key, "cyc.disk.side")) {
    const CycDiskToast t = drive_state();
    *out = t.swap_pending ? t.target : t.current;
    return true;
  }
  const int axis = axis_of(key);
  if (axis < 0) return false;
  *out = s_host.settings ? s_host.settings->hle[axis] : -1;
  return true;
}

bool cyc_menu_disk_set(const char *key, int value, int *out) {
  if (is(key, "cyc.disk.side")) {
    // The drive itself changes; no setting does, so nothing is re-applied.
    if (value < 0) *out = cyc_host_disk_eject(frame_now()) ? 1 : 0;
    else *out = cyc_host_disk_choose(now_ms(), frame_now(), value) != CYC_DISK_NONE ? 1 : 0;
    return true;
  }
  const int axis = axis_of(key);
  if (axis < 0) return false;
  const int8_t v = (int8_t)(value < 0 ? -1 : value > 0 ? 1 : 0);
  if (s_host.settings) s_host.settings->hle[axis] = v;
  cyc_host_hle_user_set(axis, (uint8_t)v);
  if (s_host.apply_settings) s_host.apply_settings();
  *out = 1;
  return true;
}

bool cyc_menu_disk_action(const char *key, int *out) {
  if (is(key, "cyc.disk.eject")) {
    const CycDiskToast t = drive_state();
    if (t.current >= 0) {
      *out = cyc_host_disk_eject(frame_now()) ? 1 : 0;
    } else if (t.swap_pending) {
      cyc_disk_action_cancel(cyc_host_disk_action());
      *out = 1;
    } else {
      const int32_t side = selected_side();
      *out = side >= 0 && cyc_host_disk_insert(frame_now(), side) ? 1 : 0;
    }
    return true;
  }
  if (is(key, "cyc.disk.next")) {
    // A first press only shows the side; from the menu one choice means one swap.
    CycDiskToast t;
    const bool showing = cyc_disk_action_toast(cyc_host_disk_action(), now_ms(), &t);
    int kind = cyc_host_disk_press(now_ms(), frame_now());
    if (!showing) kind = cyc_host_disk_press(now_ms(), frame_now());
    *out = kind != CYC_DISK_NONE ? 1 : 0;
    return true;
  }
  return false;
}

bool cyc_menu_disk_enabled(const char *key, int *out) {
  const int axis = axis_of(key);
  if (axis < 0) return false;  // the drive rows are always enabled
  const CycHlePlan *plan = cyc_host_hle_plan_record();
  const char *source = plan->source[axis] ? plan->source[axis] : "";
  if (!std::strcmp(source, "env") || !std::strcmp(source, "cli") || !std::strcmp(source, "toggle")) *out = 0;
  else if (!plan->refused[axis]) *out = 1;
  else *out = s_host.settings && s_host.settings->hle[axis] == 1 ? 1 : 0;
  return true;
}
