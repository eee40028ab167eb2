// Disk actions: the one-button swap with its toast, direct side choices, plain eject and insert,
// scheduled disk events of scripts, the fast-load and side-swap options with their precedence, and
// the host section of save states. For a cartridge everything here does nothing (no sides).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hw/hw.h"
#include "hw/diag/ring.h"
#include "runtime/cyc.h"
#include "runtime/disk.h"

// ---- The disk action over its driver

const char *cyc_disk_action_word(int kind) {
  // The word order must match CycDiskActionKind, and the bound 4 is its last value, so a new kind
  // needs a change in both places.
  static const char *const WORDS[] = {"none", "peek", "swap", "next side", "insert"};
  return kind >= 0 && kind <= 4 ? WORDS[kind] : "none";
}

// Driver callbacks may be null. A missing count reads as 0 sides, which makes press and choose
// return CYC_DISK_NONE; a missing side reads as -1, the empty drive.
static int32_t action_count(const CycDiskAction *a) { return a->driver.count ? a->driver.count(a->driver.user) : 0; }
static int32_t action_side(const CycDiskAction *a) { return a->driver.side ? a->driver.side(a->driver.user) : -1; }
static bool action_writing(const CycDiskAction *a) { return a->driver.writing && a->driver.writing(a->driver.user); }
static void action_eject(CycDiskAction *a) {
  if (a->driver.eject) a->driver.eject(a->driver.user);
}

void cyc_disk_action_init(CycDiskAction *a, const CycDiskDriver *driver) {
  std::memset(a, 0, sizeof *a);
  if (driver) a->driver = *driver;
  a->toast_ms = 3000;
  a->insert_delay = 30;
  // Side 0 is a real side, so the zero from memset would mean a pending swap to it; -1 stands for
  // no swap.
  a->target = -1;
  // Asked only after the driver has been copied in, otherwise the result would be -1 whatever the
  // drive holds.
  a->last_side = action_side(a);
}

// Towards a side: eject now (or once the running write ends), insert insert_delay frames later.
static int action_swap_to(CycDiskAction *a, long frame, int32_t side) {
  a->target = side;
  // With the default delay a swap asked for at frame 100 inserts at frame 130. If a write holds up
  // the eject, cyc_disk_action_frame sets this deadline again.
  a->insert_due = (int32_t)(frame + a->insert_delay);
  const int32_t current = action_side(a);
  // An empty drive needs no eject: the target and deadline are enough, and neither swaps nor
  // last_side changes.
  if (current < 0) return CYC_DISK_INSERT;
  a->last_side = current;
  a->swaps++;
  // Ejecting now would cut off the running write, so only the flag is set and
  // cyc_disk_action_frame ejects once writing ends.
  if (action_writing(a)) a->waiting = 1;
  else action_eject(a);
  return CYC_DISK_SWAP;
}

int cyc_disk_action_press(CycDiskAction *a, uint64_t now_ms, long frame) {
  const int32_t count = action_count(a);
  if (count <= 0) return CYC_DISK_NONE;
  a->presses++;
  const uint64_t until = now_ms + a->toast_ms;
  // A press without a visible toast only shows it; a press while it is visible acts. With toast_ms
  // 3000, a press at 1000 ms peeks, one at 3500 swaps, and one at 4000 would peek again. A pending
  // target or a wait keeps the toast alive past its time.
  if (!a->shown || (a->target < 0 && now_ms >= a->shown_until && !a->waiting)) {
    a->peeks++;
    a->shown_until = until;
    a->shown = 1;
    return CYC_DISK_PEEK;
  }
  a->shown_until = until;
  // A swap is already under way, so the press steps its target on, wrapping at the last side. The
  // delay restarts, so the disk goes in insert_delay frames after the last press; during a wait it
  // has not begun yet and is left alone.
  if (a->target >= 0) {
    a->target = (a->target + 1) % count;
    if (!a->waiting) a->insert_due = (int32_t)(frame + a->insert_delay);
    return CYC_DISK_NEXT;
  }
  const int32_t current = action_side(a);
  // With an empty drive the count goes on from the side that was last in. On a two-sided disk side
  // 1 leads to (1 + 1) % 2 = 0; with one side the result is side 0 again, a reinsert.
  const int32_t base = current >= 0 ? current : a->last_side;
  return action_swap_to(a, frame, base < 0 ? 0 : (base + 1) % count);
}

int cyc_disk_action_choose(CycDiskAction *a, uint64_t now_ms, long frame, int32_t side) {
  const int32_t count = action_count(a);
  // An impossible side is turned down before the toast or a pending swap is touched.
  if (side < 0 || side >= count) return CYC_DISK_NONE;
  a->shown = 1;
  a->shown_until = now_ms + a->toast_ms;
  if (a->target >= 0) {
    a->target = side;
    if (!a->waiting) a->insert_due = (int32_t)(frame + a->insert_delay);
    return CYC_DISK_NEXT;
  }
  // Unlike a press, choosing the side already in the drive swaps nothing and just shows the toast.
  if (action_side(a) == side) return CYC_DISK_PEEK;
  return action_swap_to(a, frame, side);
}

void cyc_disk_action_cancel(CycDiskAction *a) {
  // insert_due may stay stale, because it is looked at only while target is 0 or more.
  a->target = -1;
  a->waiting = 0;
}

// Carries a swap through, once per frame: deferred eject, countdown, insert. True means that this
// frame ejected through the wait path or inserted a disk.
bool cyc_disk_action_frame(CycDiskAction *a, uint64_t now_ms, long frame) {
  const int32_t side = action_side(a);
  if (side >= 0) {
    if (a->waiting) {
      if (action_writing(a)) return false;
      a->waiting = 0;
      action_eject(a);
      // The countdown starts at the real eject. Asked for at frame 100 with the write ending at
      // 160, the insert is due at 190, not 130.
      a->insert_due = (int32_t)(frame + a->insert_delay);
      return true;
    }
    a->last_side = side;
    if (a->target >= 0 && frame >= a->insert_due) a->target = -1;  // something else filled the drive
    return false;
  }
  // Something else emptied the drive during the wait, so no eject is left to do and the countdown
  // starts here.
  if (a->waiting) {
    a->waiting = 0;
    a->insert_due = (int32_t)(frame + a->insert_delay);
  }
  if (a->target >= 0 && frame >= a->insert_due) {
    const int32_t target = a->target;
    // Cleared before the attempt, so a refused insert gives up instead of being tried again each
    // frame.
    a->target = -1;
    const bool ok = a->driver.insert && a->driver.insert(a->driver.user, target);
    if (ok) {
      a->shown = 1;
      a->shown_until = now_ms + a->toast_ms;
      a->inserts++;
      a->last_side = target;
    }
    return ok;
  }
  return false;
}

// Fills the whole record even when it returns false, so callers can use the sides without showing
// a toast.
bool cyc_disk_action_toast(const CycDiskAction *a, uint64_t now_ms, CycDiskToast *t) {
  std::memset(t, 0, sizeof *t);
  t->count = action_count(a);
  t->current = action_side(a);
  t->target = a->target;
  t->swap_pending = a->target >= 0;
  t->waiting = a->waiting;
  if (t->count <= 0) {
    t->next = -1;
  } else if (t->swap_pending) {
    t->next = (a->target + 1) % t->count;
  } else {
    // The same base rule as in cyc_disk_action_press, so that the side named after AGAIN is the
    // one a further press would take.
    const int32_t base = t->current >= 0 ? t->current : a->last_side;
    t->next = base < 0 ? 0 : (base + 1) % t->count;
  }
  t->motor = t->current >= 0 && a->driver.motor && a->driver.motor(a->driver.user);
  const char *save = a->driver.save_text ? a->driver.save_text(a->driver.user) : nullptr;
  // Empty text becomes null, which makes cyc_disk_toast_text leave out the SAVE line. The driver's
  // pointer is passed on without a copy.
  t->save_text = save && save[0] ? save : nullptr;
  t->shown = t->count > 0 && a->shown && (now_ms < a->shown_until || t->swap_pending || t->waiting);
  return t->shown;
}

void cyc_disk_side_name(char *buffer, size_t size, int32_t side) {
  if (!buffer || size == 0) return;
  // Two sides make one disk: side 0 is DISK 1 SIDE A, and side 3 is 3 / 2 + 1 = DISK 2 SIDE B.
  if (side < 0) std::snprintf(buffer, size, "NO DISK");
  else std::snprintf(buffer, size, "DISK %d SIDE %c", side / 2 + 1, side % 2 ? 'B' : 'A');
}

void cyc_disk_toast_text(const CycDiskToast *t, const char *button, char *title, size_t title_size, char *body,
                         size_t body_size) {
  if (!button || !button[0]) button = "DISK";
  char current[32], target[32], next[32];
  cyc_disk_side_name(current, sizeof current, t->current);
  cyc_disk_side_name(target, sizeof target, t->target);
  cyc_disk_side_name(next, sizeof next, t->next);
  const bool empty = t->current < 0;
  if (title && title_size) {
    // Waiting is tested before swap_pending because both are set during a wait, while the old side
    // is still in the drive.
    if (t->waiting) std::snprintf(title, title_size, "%s", current);
    else if (t->swap_pending) std::snprintf(title, title_size, "SWAPPING TO %s", target);
    else if (empty) std::snprintf(title, title_size, "DRIVE EMPTY");
    else std::snprintf(title, title_size, "%s", current);
  }
  if (!body || body_size == 0) return;
  std::string text;
  if (t->waiting) text = std::string("WAITING FOR THE DISK WRITE\nTHEN SWAPPING TO ") + target;
  else if (t->swap_pending) text = "DRIVE EMPTY";
  else if (empty) text = "NO DISK IN THE DRIVE";
  else text = std::string("MOTOR ") + (t->motor ? "ON" : "OFF");
  if (t->save_text) text += std::string("\nSAVE: ") + t->save_text;
  // With a single side in the drive and no swap pending, the next side is the current one, so the
  // text offers a reinsert instead.
  if (t->count > 1 || empty || t->swap_pending) text += std::string("\n") + button + " AGAIN: " + next;
  else text += std::string("\n") + button + " AGAIN: REINSERT " + current;
  std::snprintf(body, body_size, "%s", text.c_str());
}

// ---- The host's disk control

static CycDiskAction s_action;
static bool s_action_ready = false;
// The side a scheduled insert without an argument uses. Successful ejects and inserts update it,
// and save states carry it.
static int32_t disk_selected = 0;
// The driver callbacks get no frame number, so the entry points store it here first for their log
// lines.
static long disk_action_frame_now = 0;

static int32_t drive_side(void *) { return cyc_is_fds() ? cyc_fds_side() : -1; }
static int32_t drive_count(void *) { return cyc_is_fds() ? (int32_t)cyc_fds_side_count() : 0; }
static void drive_eject(void *) {
  // Read before the eject, so that the log and disk_selected name the side that was taken out.
  const int32_t side = cyc_fds_side();
  if (!cyc_fds_eject()) return;
  disk_selected = side;
  std::printf("[cyc disk] f=%ld eject side %d (disk action)\n", disk_action_frame_now, side);
  std::fflush(stdout);
  fds_save_flush(2);
}
static bool drive_insert(void *, int32_t side) {
  // The sign test must come before the cast, which would turn -1 into 4294967295.
  if (side < 0 || !cyc_fds_insert((uint32_t)side)) return false;
  disk_selected = side;
  std::printf("[cyc disk] f=%ld insert side %u (disk action)\n", disk_action_frame_now, (unsigned)side);
  return true;
}
static bool drive_motor(void *) { return cyc_fds_motor_on(); }
static bool drive_writing(void *) { return cyc_fds_writing(); }
static const char *drive_save_text(void *) { return cyc_host_disk_save_status(); }

CycDiskAction *cyc_host_disk_action() {
  // Set up on first use; init then reads the drive, so last_side starts as whatever side is in at
  // that moment.
  if (!s_action_ready) {
    const CycDiskDriver driver = {nullptr, drive_side, drive_count, drive_eject, drive_insert,
                                  drive_motor, drive_writing, drive_save_text};
    cyc_disk_action_init(&s_action, &driver);
    s_action_ready = true;
  }
  return &s_action;
}

int cyc_host_disk_press(uint64_t now_ms, long frame) {
  disk_action_frame_now = frame;
  CycDiskAction *a = cyc_host_disk_action();
  const int kind = cyc_disk_action_press(a, now_ms, frame);
  CycDiskToast t;
  cyc_disk_action_toast(a, now_ms, &t);
  std::printf("[cyc disk] f=%ld disk action: %s (side %d, target %d)\n", frame, cyc_disk_action_word(kind), t.current,
              t.target);
  std::fflush(stdout);
  return kind;
}

int cyc_host_disk_choose(uint64_t now_ms, long frame, int32_t side) {
  disk_action_frame_now = frame;
  return cyc_disk_action_choose(cyc_host_disk_action(), now_ms, frame, side);
}

bool cyc_host_disk_frame(uint64_t now_ms, long frame) {
  disk_action_frame_now = frame;
  CycDiskAction *a = cyc_host_disk_action();
  if (!cyc_is_fds()) return false;
  return cyc_disk_action_frame(a, now_ms, frame);
}

bool cyc_host_disk_eject(long frame) {
  disk_action_frame_now = frame;
  // A pending swap is dropped first, even if the eject then fails; otherwise its deadline would
  // put a disk back in after a plain eject.
  cyc_disk_action_cancel(cyc_host_disk_action());
  const int32_t side = cyc_fds_side();
  if (!cyc_is_fds() || !cyc_fds_eject()) return false;
  disk_selected = side;
  std::printf("[cyc disk] f=%ld eject side %d\n", frame, side);
  fds_save_flush(2);
  return true;
}

bool cyc_host_disk_insert(long frame, int32_t side) {
  disk_action_frame_now = frame;
  cyc_disk_action_cancel(cyc_host_disk_action());
  if (!cyc_is_fds() || side < 0 || !cyc_fds_insert((uint32_t)side)) return false;
  disk_selected = side;
  std::printf("[cyc disk] f=%ld insert side %u\n", frame, (unsigned)side);
  return true;
}

int32_t cyc_host_disk_selected() { return disk_selected; }
// Changes only the remembered side, not the drive. The side count comes back even when the side is
// refused, so -1 can be passed just to ask for it.
int32_t cyc_host_disk_select(int32_t side) {
  const int32_t count = cyc_is_fds() ? (int32_t)cyc_fds_side_count() : 0;
  if (side >= 0 && side < count) disk_selected = side;
  return count;
}

// ---- Fast-load and side-swap options

namespace {
// The names follow the HLE_* enum, which is also the order of rising precedence in hle_apply.
const char *const SOURCE_NAMES[HLE_SOURCES] = {"game.toml", "settings", "env", "cli", "toggle"};
// One row per source, [0] automatic swap and [1] fast load. Bit 7 marks an option the source has
// not given, so each starts without a say.
uint8_t hle_req[HLE_SOURCES][2] = {{0x80, 0x80}, {0x80, 0x80}, {0x80, 0x80}, {0x80, 0x80}, {0x80, 0x80}};
struct HleFacts {
  bool disk_program;
  uint16_t id_check, id_pointer;
  uint32_t sides, readable;
} hle_facts;
CycHlePlan hle_plan = {{0, 0}, {0, 0}, {nullptr, nullptr}, {"default", "default"}, 0};
char hle_text[48] = "HLE OFF";
CycFdsHleConfig hle_core;
}  // namespace

// Words apply from left to right and later ones win: "all,no-fast-load" gives {1, 0}. Options not
// named keep the caller's values, so pair must be preset. On a bad word the changes made by
// earlier words remain.
bool nes_fds_hle_parse(const char *text, uint8_t pair[2], const char **bad_word) {
  static std::string bad;
  const char *p = text ? text : "";
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == ',' || *p == '+') p++;
    if (!*p) return true;
    const char *start = p;
    std::string word;
    while (*p && *p != ' ' && *p != '\t' && *p != ',' && *p != '+') {
      const char c = (char)std::tolower((unsigned char)*p++);
      // Case and underscores do not matter: AUTO_SWAP reads as auto-swap.
      word += c == '_' ? '-' : c;
    }
    if (word == "all" || word == "on") pair[0] = pair[1] = 1;
    else if (word == "off" || word == "none") pair[0] = pair[1] = 0;
    else if (word == "auto-swap") pair[0] = 1;
    else if (word == "no-auto-swap") pair[0] = 0;
    else if (word == "fast-load") pair[1] = 1;
    else if (word == "no-fast-load") pair[1] = 0;
    else {
      // Keeps the user's own spelling. The buffer is static, so *bad_word holds only until the
      // next bad word.
      bad.assign(start, (size_t)(p - start));
      if (bad_word) *bad_word = bad.c_str();
      return false;
    }
  }
}

void hle_setup(bool disk_program, uint16_t id_check, uint16_t id_pointer, uint32_t sides, uint32_t readable) {
  hle_facts = {disk_program, id_check, id_pointer, sides, readable};
}

// Only stores the request; the plan changes at the next hle_apply.
void hle_request(int source, const uint8_t pair[2]) {
  if (source < 0 || source >= HLE_SOURCES) return;
  hle_req[source][0] = pair[0];
  hle_req[source][1] = pair[1];
}

// Turns the requests and the start-up facts into the plan, the core's configuration, the status
// text and a log line. Run it after hle_setup and again after each change of a request.
void hle_apply() {
  bool wanted[2] = {false, false}, any = false;
  for (int option = 0; option < 2; option++) {
    hle_plan.source[option] = "default";
    for (int s = 0; s < HLE_SOURCES; s++)
      if (!(hle_req[s][option] & 0x80)) {
        // There is no break, so the last source that gave the option wins: settings 1 with cli 0
        // ends up off, with "cli" as its source.
        wanted[option] = hle_req[s][option] != 0;
        hle_plan.source[option] = SOURCE_NAMES[s];
        any = true;
      }
    hle_plan.planned[option] = hle_plan.refused[option] = 0;
    hle_plan.reason[option] = nullptr;
  }
  hle_plan.id_known = hle_facts.id_check != 0;
  auto refuse = [](int option, const char *why) {
    hle_plan.refused[option] = 1;
    hle_plan.reason[option] = why;
  };
  if (!hle_facts.disk_program) {
    for (int option = 0; option < 2; option++)
      if (wanted[option]) refuse(option, "not a Famicom Disk System program");
  } else {
    // Fast load depends on no further facts, while the automatic swap below needs a known ID
    // check, at least two sides and a readable header on each.
    hle_plan.planned[1] = wanted[1];
    if (wanted[0]) {
      if (!hle_plan.id_known) refuse(0, "no disk-ID check anchor is known for this BIOS");
      else if (hle_facts.sides < 2) refuse(0, "the image has one side");
      else if (hle_facts.readable < hle_facts.sides) refuse(0, "a side has no readable disk header");
      else hle_plan.planned[0] = 1;
    }
    hle_core = {hle_plan.planned[0], hle_plan.planned[1], hle_facts.id_check, hle_facts.id_pointer};
    cyc_fds_hle_configure(&hle_core);
  }
  // Both options on give "HLE SWAP FAST"; a refused swap without fast load gives "HLE OFF (NO
  // SWAP)".
  std::snprintf(hle_text, sizeof hle_text, "HLE%s%s%s%s", hle_plan.planned[0] ? " SWAP" : "",
                hle_plan.planned[1] ? " FAST" : "", !hle_plan.planned[0] && !hle_plan.planned[1] ? " OFF" : "",
                hle_plan.refused[0] ? " (NO SWAP)" : "");
  // Without a request there is nothing to log, but the plan and the core have been set by now.
  if (!any) return;
  static const char *const WORDS[2] = {"auto-swap", "fast-load"};
  std::printf("fds hle:");
  for (int option = 0; option < 2; option++)
    std::printf("%s %s %s (%s)%s%s", option ? "," : "", WORDS[option],
                hle_plan.refused[option] ? "REFUSED" : hle_plan.planned[option] ? "on" : "off", hle_plan.source[option],
                hle_plan.refused[option] ? ": " : "", hle_plan.refused[option] ? hle_plan.reason[option] : "");
  std::printf("\n");
}

void cyc_host_hle_user_set(int option, uint8_t value) {
  if (option < 0 || option > 1) return;
  // Bit 7 withdraws the setting, and other nonzero values become 1. An env, cli or toggle request
  // still outranks it.
  hle_req[HLE_SETTINGS][option] = (value & 0x80) ? 0xFF : value ? 1 : 0;
  hle_apply();
}

const char *cyc_host_hle_toggle(int option) {
  if (option >= 0 && option <= 1) {
    // Flips the planned result, not the request. A refused swap is planned as 0, so toggling asks
    // for it again and meets the same refusal.
    hle_req[HLE_TOGGLE][option] = hle_plan.planned[option] ? 0 : 1;
    hle_apply();
  }
  return hle_text;
}

const uint8_t *cyc_host_hle_plan() { return hle_plan.planned; }
const CycHlePlan *cyc_host_hle_plan_record() { return &hle_plan; }
// The table as one flat run of bytes: the entry for a source and option is at source * 2 + option.
const uint8_t *cyc_host_hle_request() { return &hle_req[0][0]; }
const char *cyc_host_hle_text() { return hle_text; }
double cyc_host_frame_seconds() { return cyc_frame_seconds(); }
bool cyc_host_frame_unpaced() { return hle_plan.planned[1] && cyc_fds_hle_loading(); }

// ---- Scheduled disk events

namespace {
enum EventKind { EV_EJECT, EV_INSERT, EV_SELECT, EV_ACTION };
struct DiskEvent {
  long frame;
  int kind;
  int side;  // -1 none given
};
// Entries from disk_event_next on are sorted by frame; those before it have been run or skipped
// and stay in the list.
std::vector<DiskEvent> disk_events;
size_t disk_event_next = 0;
}  // namespace

int parse_side(const char *t) {
  if (!t || !t[0]) return -1;
  const char c0 = t[0], c1 = (char)std::toupper((unsigned char)t[1]);
  // Disk and side letter: "2B" is (2 - 1) * 2 + 1 = 3. Bare numbers count sides from 0, so "1" is
  // side 1 while "1A" is side 0.
  if (c0 >= '1' && c0 <= '9' && (c1 == 'A' || c1 == 'B') && !t[2]) return (c0 - '1') * 2 + (c1 == 'B');
  const char u = (char)std::toupper((unsigned char)c0);
  if ((u == 'A' || u == 'B') && !t[1]) return u == 'B';
  int v = 0;
  for (const char *p = t; *p; p++) {
    // At most three digits, which also keeps v from overflowing; the limit of 255 is checked at
    // the end.
    if (*p < '0' || *p > '9' || p - t >= 3) return -1;
    v = v * 10 + (*p - '0');
  }
  return v <= 255 ? v : -1;
}

// The kind and side (-1: none given) of an event word with its argument; false when the list does
// not take them.
static bool parse_disk_event(const char *word, const char *argument, int *kind, int *side) {
  auto is = [word](const char *a, const char *b) { return word && (!std::strcmp(word, a) || !std::strcmp(word, b)); };
  const bool has_arg = argument != nullptr;
  *side = has_arg ? parse_side(argument) : -1;
  if (is("eject", "DISK_EJECT")) *kind = EV_EJECT;
  else if (is("insert", "DISK_INSERT")) *kind = EV_INSERT;
  else if (is("select", "DISK_SELECT")) *kind = EV_SELECT;
  else if (is("action", "DISK_ACTION")) *kind = EV_ACTION;
  else return false;
  // *side is -1 both for no argument and for an unreadable one; has_arg tells them apart, and only
  // the second is an error here.
  if (has_arg && *side < 0) return false;
  if (*kind == EV_SELECT && !has_arg) return false;
  return !(*kind == EV_ACTION && has_arg);
}

bool cyc_disk_event_valid(const char *word, const char *argument) {
  int kind, side;
  return parse_disk_event(word, argument, &kind, &side);
}

bool add_disk_event(long frame, const char *word, const char *argument) {
  int kind, side;
  if (!parse_disk_event(word, argument, &kind, &side)) return false;
  // Searches back from the end but not past the cursor, so a late event still runs at the next
  // tick. The strict comparison keeps events of the same frame in the order they were added.
  size_t at = disk_events.size();
  while (at > disk_event_next && disk_events[at - 1].frame > frame) at--;
  disk_events.insert(disk_events.begin() + (long)at, DiskEvent{frame, kind, side});
  return true;
}

// Stays true after the events have run, since they are not removed.
bool disk_events_any() { return !disk_events.empty(); }
// Passes over earlier events without running them; the cursor does not move back for a smaller
// frame.
void disk_events_skip_before(long frame) {
  while (disk_event_next < disk_events.size() && disk_events[disk_event_next].frame < frame) disk_event_next++;
}

void disk_tick(long frame) {
  disk_action_frame_now = frame;
  // Using <= catches up on events whose frame was passed without a tick.
  while (disk_event_next < disk_events.size() && disk_events[disk_event_next].frame <= frame) {
    const DiskEvent e = disk_events[disk_event_next++];
    const int32_t count = cyc_is_fds() ? (int32_t)cyc_fds_side_count() : 0;
    switch (e.kind) {
      case EV_EJECT: {
        const int32_t side = cyc_fds_side();
        if (cyc_is_fds() && cyc_fds_eject()) {
          disk_selected = side;
          std::printf("[cyc disk] f=%ld eject%s\n", frame, "");
          fds_save_flush(2);
        } else {
          std::printf("[cyc disk] f=%ld eject%s\n", frame, " (drive already empty)");
        }
        break;
      }
      case EV_ACTION:
        // Time is derived from the frame number, not a clock, so a script's presses repeat
        // exactly: frame 600 gives 9983 ms. The 3000 ms toast thus spans about 180 frames.
        cyc_host_disk_press((uint64_t)((double)frame * 1000.0 / 60.0988), frame);
        break;
      case EV_SELECT: {
        // Selecting is allowed only with an empty drive. For a cartridge cyc_is_fds() already
        // refuses it; the parser has ruled out negative sides.
        const bool ok = cyc_is_fds() && cyc_fds_side() < 0 && e.side < count;
        if (ok) disk_selected = e.side;
        std::printf("[cyc disk] f=%ld select side %d%s\n", frame, e.side,
                    ok ? "" : " (refused: drive not empty or no such side)");
        break;
      }
      case EV_INSERT: {
        const int32_t side = e.side >= 0 ? e.side : disk_selected;
        const bool ok = cyc_is_fds() && side >= 0 && cyc_fds_insert((uint32_t)side);
        if (ok) disk_selected = side;
        std::printf("[cyc disk] f=%ld insert side %u%s\n", frame, (unsigned)side,
                    ok ? "" : " (refused: drive not empty or no such side)");
        break;
      }
    }
  }
  std::fflush(stdout);
}

// ---- Host section of save states

static int64_t s_loaded_frame = -1;
// Layout: version at 0, selected side at 4, frame at 8, insert deadline at 16, target at 24, last
// side at 28, waiting flag at 32, zeros from 33 to 39. Changing it means changing save and load
// together.
static constexpr size_t HOST_SECTION = 40;

int64_t host_state_loaded_frame() { return s_loaded_frame; }
void host_state_forget_frame() { s_loaded_frame = -1; }

size_t host_state_save(uint8_t *buffer, size_t capacity) {
  // A null or short buffer gets nothing written; the return value tells the caller the size to
  // provide.
  if (!buffer || capacity < HOST_SECTION) return HOST_SECTION;
  const CycDiskAction *a = cyc_host_disk_action();
  std::memset(buffer, 0, HOST_SECTION);
  const uint32_t version = 1;
  const int64_t frame = cyc_ring_frame, due = a->insert_due;
  std::memcpy(buffer, &version, 4);
  std::memcpy(buffer + 4, &disk_selected, 4);
  std::memcpy(buffer + 8, &frame, 8);
  std::memcpy(buffer + 16, &due, 8);
  std::memcpy(buffer + 24, &a->target, 4);
  std::memcpy(buffer + 28, &a->last_side, 4);
  buffer[32] = a->waiting ? 1 : 0;
  return HOST_SECTION;
}

// All checks come before the first change, so a refused section leaves the host state as it was,
// and apply = false runs exactly the same checks.
bool host_state_load(const uint8_t *data, size_t length, bool apply) {
  if (!data || length != HOST_SECTION) return false;
  uint32_t version;
  int64_t frame, due;
  int32_t selected, target, last_side;
  std::memcpy(&version, data, 4);
  std::memcpy(&selected, data + 4, 4);
  std::memcpy(&frame, data + 8, 8);
  std::memcpy(&due, data + 16, 8);
  std::memcpy(&target, data + 24, 4);
  std::memcpy(&last_side, data + 28, 4);
  if (version != 1 || frame < 0) return false;
  // Only what this host can hold: a frame of the 32-bit frame counter, a deadline sign-extended
  // from 32 bits, sides of this disk (or none: -1), a flag and zero padding.
  const int32_t sides = cyc_is_fds() ? (int32_t)cyc_fds_side_count() : 0;
  // Without a disk the limit is 1, so side 0 passes: disk_selected starts at 0 and is saved that
  // way for a cartridge too.
  auto side_ok = [sides](int32_t side) { return side >= -1 && side < (sides > 0 ? sides : 1); };
  if (frame > (int64_t)UINT32_MAX || due != (int64_t)(int32_t)due || !side_ok(selected) || !side_ok(target) ||
      !side_ok(last_side) || data[32] > 1)
    return false;
  // Bytes that save writes as zero must be zero, so a section with unknown data there is refused.
  for (size_t i = 33; i < HOST_SECTION; i++)
    if (data[i]) return false;
  if (!apply) return true;
  // Fetching the action first makes sure it is set up; a later first use would run init over the
  // restored values. Toast, timings and counters are not part of the section and stay as they are.
  CycDiskAction *a = cyc_host_disk_action();
  disk_selected = selected;
  a->insert_due = (int32_t)due;
  a->target = target;
  a->last_side = last_side;
  a->waiting = data[32];
  // Only noted here for host_state_loaded_frame; this function does not set the frame counter
  // itself.
  s_loaded_frame = frame;
  return true;
}
