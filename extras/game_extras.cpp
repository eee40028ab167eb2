// The extras of Stratovane II: channel mutes, cheats, mission start and skip, a reset from the menu,
// test options for the command line, their config.ini keys and the About rows. They act on the
// machine only between frames (CPU RAM, the CPU's reset request, the APU mute mask); never per cycle.
#include <SDL.h>

#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/menu_model.h"
#include "hw/hw.h"
#include "runtime/extras_table.h"

#ifndef CYC_PROJECT_LINK
#define CYC_PROJECT_LINK ""
#endif

namespace {

// ---- Game RAM (CPU addresses); assumed from the game's design notes, not verified here.
constexpr uint16_t RAM_FLYING = 0x0051;  // 1 while a mission is flown
constexpr uint16_t RAM_PHASE = 0x0050;   // the skip acts only in phase 5
// skip_mission raises this value, and frame_end overwrites it with the chosen start stage while no
// mission is flown.
constexpr uint16_t RAM_STAGE = 0x0048;
constexpr uint16_t RAM_HIT = 0x0440;  // $C0-$CF: a hit is under way

// Indexed by GameBytes::start. Entry 0 is not written to RAM, because frame_end ignores start 0; 2
// and 5 are also the stages skip_mission jumps to.
const uint8_t START_STAGE[3] = {0, 2, 5};
constexpr const char *START_NAMES[3] = {"Mission 1", "Mission 2", "Mission 3"};
// The position in this list is the bit number in GameBytes::mute, so reordering it would attach
// saved settings to other channels.
const char *const CH_KEYS[5] = {"MutePulse1", "MutePulse2", "MuteTriangle", "MuteNoise", "MuteDMC"};

// key is the config.ini name, option the word accepted after --cheat.
struct Cheat {
  const char *key, *option;
  uint16_t address;
  uint8_t bytes;  // held bytes (0: the cheat acts on the hit state instead)
};
// The index is the bit in GameBytes::cheats and the digit in the "sv2.cheat.D" menu keys.
// frame_end handles entries 0 and 1 as counters and tests bit 2 by itself, so the order must stay.
const Cheat CHEATS[3] = {
    {"CheatLives", "lives", 0x0045, 1},
    {"CheatMissiles", "missiles", 0x0068, 3},
    {"CheatNoHit", "nohit", RAM_HIT, 0},
};

// The three game bytes, once from config.ini and once from the command line.
struct GameBytes {
  uint8_t mute;    // bit 0 pulse 1, 1 pulse 2, 2 triangle, 3 noise, 4 DMC
  uint8_t cheats;  // bit 0 lives, 1 missiles, 2 no-hit
  // config.ini holds this plus one: index 1 is saved as StartMission = 2.
  uint8_t start;   // start mission index 0..2
};

struct Poke {
  uint16_t address;
  uint8_t value;
};

// s comes from config.ini and the menu and is what gets saved; s_cli comes from the command line
// and is not written back. The masks of the two are ORed, so a menu toggle can't switch off what
// an option turned on.
GameBytes s, s_cli;
bool s_cli_start_given;  // "--start-mission 1" must still override a saved StartMission
// The frames of --reset-at (the option may be given more than once).
std::vector<long long> s_reset_at;
// -1 means no skip is planned: s_frame is raised before the comparison and so is 1 or more.
long long s_skip_at = -1;
// s_frame counts frame ends. s_frames_begun counts frame starts except those used up by a menu
// reset, so the two drift apart by one for each such reset.
long long s_frames_begun, s_frame;
bool s_reset_pending, s_skip_pending;
// The held bytes as they stood at the end of the last frame, by cheat and byte offset.
uint8_t s_cheat_prev[3][4];
Poke s_pokes[32];
int s_poke_count;
FILE *s_ram_trace;

// Writes game RAM the way a CPU store does, so that code the machine watches in RAM stays honest.
void ram_put(uint16_t address, uint8_t value) {
  const uint32_t index = address & 0x7FFu;
  // The watcher must be called before the store, while hw.ram still holds the old byte. It is
  // skipped when the value doesn't change, so holding a byte at the same value frame after frame
  // costs no notification.
  if (hw_code_watch[index] && value != hw.ram[index] && hw_code_write) hw_code_write(index, value);
  hw.ram[index] = value;
}
uint8_t ram_get(uint16_t address) { return hw.ram[address & 0x7FFu]; }

// ---- Hooks around every frame

void frame_begin(void *) {
  // A menu reset takes this frame start for itself: the counter stands still and the --reset-at
  // list isn't looked at, so a frame due now is met at the next start instead.
  if (s_reset_pending) {
    s_reset_pending = false;
    cpu.reset_pending = 1;
  } else {
    ++s_frames_begun;
    for (const long long f : s_reset_at)
      if (f == s_frames_begun) cpu.reset_pending = 1;
  }
  // Rebuilt at each frame start, so a menu change is heard from the next frame on.
  hw_apu_mute_mask = (uint8_t)(s.mute | s_cli.mute);
}

// Stages 0 and 1 go to 2, stages 2 to 4 go to 5, and anything from 5 up stays. From stage 3, for
// example, RAM gets stage 5, hit state $40 and phase 1.
void skip_mission() {
  if (ram_get(RAM_FLYING) != 1 || ram_get(RAM_PHASE) != 5) return;
  uint8_t stage = ram_get(RAM_STAGE), next = stage;
  if (stage <= 1)
    next = 2;
  else if (stage <= 4)
    next = 5;
  // With no later mission to go to, leave before the hit state and phase are touched, or the
  // current mission would be disturbed.
  if (next == stage) return;
  ram_put(RAM_STAGE, next);
  ram_put(RAM_HIT, 0x40);
  ram_put(RAM_PHASE, 1);
}

// The order decides who wins: skip, start stage, cheats, then pokes, with the trace last so that
// it records RAM as the next frame will find it.
void frame_end(void *) {
  ++s_frame;
  // A menu request is used up here even if skip_mission declines it, so pressing the row outside a
  // mission doesn't cause a skip later.
  if (s_skip_pending || s_frame == s_skip_at) {
    s_skip_pending = false;
    skip_mission();
  }
  // Read after the skip, which leaves RAM_FLYING at 1; the start stage below therefore can't
  // overwrite the stage just skipped to.
  const bool flying = ram_get(RAM_FLYING) == 1;
  // The start mission is replaced by the option, not merged as the masks are.
  const uint8_t start = s_cli_start_given ? s_cli.start : s.start;
  // Repeated on each frame outside a mission, so a stage the game stores there meanwhile is
  // replaced before the next mission begins.
  if (start != 0 && start < 3 && !flying) ram_put(RAM_STAGE, START_STAGE[start]);

  const uint8_t cheats = s.cheats | s_cli.cheats;
  if ((cheats & 4) && flying) {
    uint8_t hit = ram_get(RAM_HIT);
    // $40 lies outside $C0-$CF, so the hit is called off and this test stays false until the game
    // starts another.
    if (hit >= 0xC0 && hit <= 0xCF) ram_put(RAM_HIT, 0x40);
  }
  for (int c = 0; c < 2; c++) {
    const Cheat &ch = CHEATS[c];
    const bool on = (cheats & (1u << c)) && flying;
    for (int k = 0; k < ch.bytes; k++) {
      uint16_t a = (uint16_t)(ch.address + k);
      uint8_t now = ram_get(a), prev = s_cheat_prev[c][k];
      // Just a drop of exactly one since the last frame is undone: 3 to 2 goes back to 3, while 3
      // to 1 or 3 to 5 is accepted as the game's own change. The test for 0 is needed because 0 -
      // 1 wraps to 255, and a jump from 0 to 255 would otherwise pass for a loss.
      if (on && prev != 0 && now == (uint8_t)(prev - 1)) {
        ram_put(a, prev);
        now = prev;
      }
      // Recorded with the cheat off as well, so that switching it on compares against last frame's
      // value and not a stale one.
      s_cheat_prev[c][k] = now;
    }
  }
  for (int i = 0; i < s_poke_count; i++) ram_put(s_pokes[i].address, s_pokes[i].value);
  if (s_ram_trace) std::fwrite(hw.ram, 1, sizeof hw.ram, s_ram_trace);
}

// ---- Command-line options

// A decimal frame number above 0, nothing after it.
bool parse_frame(const char *text, long long *out) {
  // Demanding a digit first shuts out the leading blanks and signs that strtoll would accept.
  if (!text || !std::isdigit((unsigned char)text[0])) return false;
  // strtoll sets errno on overflow but doesn't clear it, so an old error would fail a good number.
  errno = 0;
  char *end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  if (errno || *end || v <= 0) return false;
  *out = v;
  return true;
}

// Reads the range from begin up to but not including end, so no terminator is needed. "12A" runs
// through 1, 18 and 298. Eight digits at most keep v within 32 bits; limit itself is allowed, and
// *out is untouched on failure.
bool parse_hex(const char *begin, const char *end, unsigned long limit, unsigned long *out) {
  if (begin == end || end - begin > 8) return false;
  unsigned long v = 0;
  for (const char *p = begin; p < end; p++) {
    if (!std::isxdigit((unsigned char)*p)) return false;
    v = v * 16 + (unsigned long)(std::isdigit((unsigned char)*p) ? *p - '0' : (std::tolower(*p) - 'a' + 10));
  }
  if (v > limit) return false;
  *out = v;
  return true;
}

// "ADDR=VAL[,ADDR=VAL...]" in hex; pairs before a bad one stay held.
bool add_pokes(const char *value) {
  char list[512];
  std::snprintf(list, sizeof list, "%s", value ? value : "");
  const char *p = list;
  // One pair per turn: "12A=05,7F=FF" adds {0x12A, 5} and then {0x7F, 255}. A trailing comma
  // leaves an empty pair, which fails.
  for (;;) {
    const char *comma = std::strchr(p, ',');
    const char *end = comma ? comma : p + std::strlen(p);
    // The search stops at the pair's end, so in "12,34=5" the first pair can't borrow the '=' of
    // the second.
    const char *eq = static_cast<const char *>(std::memchr(p, '=', (size_t)(end - p)));
    unsigned long address, byte;
    // The order matters: eq must be known to be non-null before eq + 1 is parsed, and the full
    // table is refused before anything is stored.
    if (s_poke_count >= 32 || !eq || !parse_hex(p, eq, 0x7FF, &address) || !parse_hex(eq + 1, end, 0xFF, &byte))
      return false;
    s_pokes[s_poke_count++] = {(uint16_t)address, (uint8_t)byte};
    if (!comma) return true;
    p = comma + 1;
  }
}

// Returns 1 when the option is known and its value is valid, else 0; the caller can't tell the two
// failures apart.
int apply_option(void *, const char *name, const char *value) {
  if (!name) return 0;
  if (std::strcmp(name, "--ram-trace") == 0) {
    FILE *f = value ? std::fopen(value, "wb") : nullptr;
    if (!f) return 0;
    // The old trace is closed after the new file has opened, so a failed open leaves the running
    // trace as it was.
    if (s_ram_trace) std::fclose(s_ram_trace);
    s_ram_trace = f;
    return 1;
  }
  if (std::strcmp(name, "--poke") == 0) return add_pokes(value) ? 1 : 0;
  if (std::strcmp(name, "--cheat") == 0) {
    for (int c = 0; c < 3; c++)
      if (value && std::strcmp(value, CHEATS[c].option) == 0) {
        // Repeated options add up: lives and nohit together give 1 | 4 = 5.
        s_cli.cheats |= (uint8_t)(1u << c);
        return 1;
      }
    return 0;
  }
  if (std::strcmp(name, "--reset-at") == 0) {
    long long frame;
    if (!parse_frame(value, &frame)) return 0;
    s_reset_at.push_back(frame);
    return 1;
  }
  if (std::strcmp(name, "--skip-at") == 0) return parse_frame(value, &s_skip_at) ? 1 : 0;
  if (std::strcmp(name, "--start-mission") == 0) {
    if (!value || value[0] < '1' || value[0] > '3' || value[1]) return 0;
    s_cli.start = (uint8_t)(value[0] - '1');
    s_cli_start_given = true;
    return 1;
  }
  if (std::strcmp(name, "--mute") == 0) {
    if (!value || !std::isdigit((unsigned char)value[0])) return 0;
    errno = 0;
    char *end = nullptr;
    // Base 0 takes decimal, 0x hex and leading-zero octal, so 17 and 0x11 both mute pulse 1 and
    // DMC. A later --mute replaces an earlier one.
    long v = std::strtol(value, &end, 0);
    if (errno || *end || v < 0 || v > 31) return 0;
    s_cli.mute = (uint8_t)v;
    return 1;
  }
  return 0;
}

// ---- config.ini, section Game

void set_bit(uint8_t *mask, int bit, bool on) {
  if (on)
    *mask = (uint8_t)(*mask | (1u << bit));
  else
    *mask = (uint8_t)(*mask & ~(1u << bit));
}

void load_setting(void *, const char *key, const char *value) {
  if (!key) return;
  const int v = value ? std::atoi(value) : 0;
  if (std::strcmp(key, "StartMission") == 0) {
    // Turns the saved 1-based number into an index; 1, a missing value and anything outside 2 and
    // 3 give 0.
    s.start = v == 2 ? 1 : v == 3 ? 2 : 0;
    return;
  }
  for (int c = 0; c < 3; c++)
    if (std::strcmp(key, CHEATS[c].key) == 0) return set_bit(&s.cheats, c, v != 0);
  for (int m = 0; m < 5; m++)
    if (std::strcmp(key, CH_KEYS[m]) == 0) return set_bit(&s.mute, m, v != 0);
}

// Writes the keys load_setting understands, from s alone, so a run with --mute or --cheat doesn't
// change the saved choices.
void save_settings(void *, FILE *file) {
  if (!file) return;
  for (int m = 0; m < 5; m++) std::fprintf(file, "%s = %d\n", CH_KEYS[m], (s.mute >> m) & 1);
  for (int c = 0; c < 3; c++) std::fprintf(file, "%s = %d\n", CHEATS[c].key, (s.cheats >> c) & 1);
  std::fprintf(file, "StartMission = %d\n", s.start + 1);
}

// ---- Menu rows and their callbacks

// The bit of "sv2.mute.D" or "sv2.cheat.D" in its config.ini mask, or null for other keys.
uint8_t *mask_bit(const char *key, int *bit) {
  const char *d = nullptr;
  uint8_t *mask = nullptr;
  int bits = 0;
  if (std::strncmp(key, "sv2.mute.", 9) == 0) {
    d = key + 9, mask = &s.mute, bits = 5;
  } else if (std::strncmp(key, "sv2.cheat.", 10) == 0) {
    d = key + 10, mask = &s.cheats, bits = 3;
  }
  // Accepts exactly one digit below the mask's width: "sv2.mute.4" gives bit 4, while "sv2.mute.5"
  // and "sv2.mute.10" give null. *bit is set just on success.
  if (!d || d[0] < '0' || d[0] - '0' >= bits || d[1]) return nullptr;
  *bit = d[0] - '0';
  return mask;
}

// Shows the saved settings; a channel muted by --mute alone still reads as off.
int menu_get(void *, const KelmRuntimeUiItem *item, int *value) {
  if (!item || !item->key || !value) return 0;
  if (std::strcmp(item->key, "sv2.start") == 0) {
    *value = s.start;
    return 1;
  }
  int bit;
  uint8_t *mask = mask_bit(item->key, &bit);
  if (!mask) return 0;
  *value = (*mask >> bit) & 1;
  return 1;
}

int menu_set(void *, const KelmRuntimeUiItem *item, int value) {
  if (!item || !item->key) return 0;
  if (std::strcmp(item->key, "sv2.start") == 0) {
    // An index out of range falls back to the first mission and still counts as handled.
    s.start = value >= 0 && value < 3 ? (uint8_t)value : 0;
    return 1;
  }
  int bit;
  uint8_t *mask = mask_bit(item->key, &bit);
  if (!mask) return 0;
  set_bit(mask, bit, value != 0);
  return 1;
}

// Reset and skip merely raise flags here; frame_begin and frame_end act on them, which keeps the
// machine untouched in mid-frame. Several presses before the hook runs count as one.
int menu_action(void *, const KelmRuntimeUiItem *item) {
  if (!item || !item->key) return 0;
  if (std::strcmp(item->key, "sv2.reset") == 0) {
    s_reset_pending = true;
    return 1;
  }
  if (std::strcmp(item->key, "sv2.skip") == 0) {
    s_skip_pending = true;
    return 1;
  }
  // SDL_OpenURL returns 0 on success, hence the comparison that turns it into this callback's 1.
  if (std::strcmp(item->key, "sv2.about.tip") == 0) return CYC_PROJECT_LINK[0] && SDL_OpenURL(CYC_PROJECT_LINK) == 0;
  return 0;
}

constexpr CycHostExtrasMenu MENU_CB = {nullptr, menu_get, menu_set, menu_action, nullptr, nullptr};

// A small plane seen from above, in three strokes: fuselage, wings, tail.
constexpr float ABOUT_DRAWING_POINTS[] = {
    5, 60, 0, 66, 12, 66, 70, 54, 70, 54, 12,                        //
    7, 0, 40, 54, 26, 66, 26, 120, 40, 66, 36, 54, 36, 0, 40,        //
    5, 40, 78, 54, 66, 66, 66, 80, 78, 40, 78,                        //
    0,
};
// In the point list a stroke is a count followed by that many x, y pairs, and a 0 ends the list:
// the first 5 is followed by ten numbers. The coordinates stay within 120 by 80.
constexpr KelmRuntimeUiDrawing ABOUT_DRAWING = {120.0f, 80.0f, ABOUT_DRAWING_POINTS};

// The other row builders start from this one and then change kind. The zero initialisation leaves
// fields they don't set null or 0.
constexpr KelmRuntimeUiItem toggle(const char *key, const char *path, const char *label, const char *help) {
  KelmRuntimeUiItem it = {};
  it.key = key;
  it.path = path;
  it.label = label;
  it.help = help;
  it.kind = KELM_UI_TOGGLE;
  return it;
}
constexpr KelmRuntimeUiItem action(const char *key, const char *path, const char *label, const char *help) {
  KelmRuntimeUiItem it = toggle(key, path, label, help);
  it.kind = KELM_UI_ACTION;
  return it;
}
constexpr KelmRuntimeUiItem reading(const char *key, uint32_t kind, const char *text, const void *extra) {
  KelmRuntimeUiItem it = toggle(key, "About", nullptr, text);
  it.kind = kind;
  it.extra = extra;
  return it;
}
constexpr KelmRuntimeUiItem start_choice() {
  KelmRuntimeUiItem it = toggle("sv2.start", "Cheats", "Start at mission", "New games begin on this mission.");
  it.kind = KELM_UI_CHOICE;
  // The range is that of the index menu_get and menu_set exchange, and it must match START_NAMES
  // and START_STAGE.
  it.min = 0;
  it.max = 2;
  it.step = 1;
  it.choices = START_NAMES;
  it.choice_count = 3;
  return it;
}

constexpr KelmRuntimeUiItem MENU[17] = {
    toggle("sv2.mute.0", "Audio", "Mute pulse 1", "Lead melody and some effects."),
    toggle("sv2.mute.1", "Audio", "Mute pulse 2", "Harmony and some effects."),
    toggle("sv2.mute.2", "Audio", "Mute triangle", "Bass line."),
    toggle("sv2.mute.3", "Audio", "Mute noise", "Drums, guns and explosions."),
    toggle("sv2.mute.4", "Audio", "Mute samples", "Recorded sound clips (DMC)."),
    action("sv2.reset", "System", "Reset game", "Like pressing Reset on the console: back to the title screen."),
    start_choice(),
    action("sv2.skip", "Cheats", "Skip to next mission", "Jumps to the next mission's briefing. Works while flying."),
    toggle("sv2.cheat.0", "Cheats", "Infinite lives", "Losing a plane doesn't cost a life."),
    toggle("sv2.cheat.1", "Cheats", "Infinite missiles", "Firing doesn't use up missiles."),
    toggle("sv2.cheat.2", "Cheats", "Can't be hit", "Enemy missiles never hit your plane."),
    reading("sv2.about.1", KELM_UI_PARAGRAPH,
            "This is the native desktop edition of Stratovane II: the game's own 6502 program, translated ahead "
            "of time into native code, runs on a cycle-accurate model of the NES.",
            nullptr),
    reading("sv2.about.2", KELM_UI_PARAGRAPH,
            "Every CPU bus cycle, picture dot and sound sample happens in the same order as on the console. "
            "Code the translation does not cover runs on a cycle-stepped 6502 interpreter.",
            nullptr),
    reading("sv2.about.3", KELM_UI_PARAGRAPH,
            "You supply the cartridge image; it is checked against the translated program before the game starts.",
            nullptr),
    reading("sv2.about.4", KELM_UI_PARAGRAPH,
            "The cheats, the mission start and the mission skip change game memory at addresses this edition "
            "assumes; they have not been verified against every part of the game.",
            nullptr),
    reading("sv2.about.sig", KELM_UI_DRAWING, nullptr, &ABOUT_DRAWING),
    action("sv2.about.tip", "About", "Open the project's README", "Opens this edition's README in your browser."),
};

// A name listed here needs its own branch in apply_option, which returns 0 for names it doesn't
// know.
constexpr CycHostExtrasOption OPTIONS[7] = {
    {"--ram-trace", 1, "append the 2 KB of CPU RAM to FILE after every frame (RAM mapping)"},
    {"--poke", 1, "hold RAM bytes every frame: ADDR=VAL[,ADDR=VAL...] in hex, e.g. 12A=05"},
    {"--cheat", 1, "turn on a cheat for this run: lives, missiles, nohit"},
    {"--reset-at", 1, "press the console's Reset button at frame N (testing)"},
    {"--skip-at", 1, "skip to the next mission at frame N (testing)"},
    {"--start-mission", 1, "begin new games on mission 1, 2 or 3 (this run only)"},
    {"--mute", 1, "silence APU channels: bitmask, 1=pulse1 2=pulse2 4=triangle 8=noise 16=DMC"},
};

constexpr CycHostExtras make_table() {
  CycHostExtras t = {};
  t.menu_items = MENU;
  // Must follow the length of MENU, as option_count must follow OPTIONS.
  t.menu_count = 17;
  t.menu = &MENU_CB;
  t.load_setting = load_setting;
  t.save_settings = save_settings;
  t.frame_begin = frame_begin;
  t.frame_end = frame_end;
  t.options = OPTIONS;
  t.option_count = 7;
  t.apply_option = apply_option;
  // The rows of MENU that precede the six About rows.
  t.page_rows = 11;
  t.about_text =
      "Stratovane II, native desktop edition: the game's program translated to native code on a "
      "cycle-accurate NES.";
  t.about_picture = "about.tga";
  t.about_link = CYC_PROJECT_LINK[0] ? CYC_PROJECT_LINK : nullptr;
  t.about_link_label = "Open the project's README";
  return t;
}

// Being constexpr, the table is ready before any dynamic initialisation runs, so cyc_host_extras
// may be called at any time.
constexpr CycHostExtras TABLE = make_table();

}  // namespace

const CycHostExtras *cyc_host_extras() { return &TABLE; }
