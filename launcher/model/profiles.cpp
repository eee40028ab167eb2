// The eleven constant console profiles, the rule that picks one from a descriptor's console name,
// and the shared name tables. Constant data only; nothing here is written at run time.
#include <cstring>

#include "launcher/model/records.h"

// ---- Button lists (launcher order)

static const LauncherProfileButton kButtonsNes[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4}, {"B", 5}, {"Start", 6}, {"Select", 7}};
// The number beside each name equals its position, as in the other button lists here. Keep both in
// step when adding a button, since binding grids refer to buttons by number.
static const LauncherProfileButton kButtonsPsx[] = {
    {"Up", 0},           {"Down", 1},          {"Left", 2},          {"Right", 3},
    {"Triangle", 4},     {"Circle", 5},        {"Cross", 6},         {"Square", 7},
    {"L1", 8},           {"L2", 9},            {"R1", 10},           {"R2", 11},
    {"L3", 12},          {"R3", 13},           {"Start", 14},        {"Select", 15},
    {"L-Stick Up", 16},  {"L-Stick Down", 17}, {"L-Stick Left", 18}, {"L-Stick Right", 19},
    {"R-Stick Up", 20},  {"R-Stick Down", 21}, {"R-Stick Left", 22}, {"R-Stick Right", 23}};
// Also used by the NDS, smsgg and vb profiles, so a change here reaches four consoles. The order
// matches kButtonNames.
static const LauncherProfileButton kButtonsSnes[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},      {"B", 5},
    {"X", 6},  {"Y", 7},    {"L", 8},    {"R", 9},     {"Start", 10}, {"Select", 11}};
// Starts with the face buttons rather than the directions, so index 0 is A here and Up in the
// other lists. kGridN64 depends on these numbers.
static const LauncherProfileButton kButtonsN64[] = {
    {"A", 0},           {"B", 1},            {"Z", 2},            {"Start", 3},
    {"D-Pad Up", 4},    {"D-Pad Down", 5},   {"D-Pad Left", 6},   {"D-Pad Right", 7},
    {"L", 8},           {"R", 9},            {"C-Up", 10},        {"C-Down", 11},
    {"C-Left", 12},     {"C-Right", 13},     {"Stick Up", 14},    {"Stick Down", 15},
    {"Stick Left", 16}, {"Stick Right", 17}};
// Start sits before X, Y, Z and Mode so that the first eight entries form the 3-button pad, the 8
// in kPadModesGenesis; its 12 reaches the end of the list.
static const LauncherProfileButton kButtonsGenesis[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4}, {"B", 5},
    {"C", 6},  {"Start", 7}, {"X", 8},   {"Y", 9},     {"Z", 10}, {"Mode", 11}};
static const LauncherProfileButton kButtonsGba[] = {{"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3},
                                                    {"A", 4},  {"B", 5},    {"L", 6},    {"R", 7},
                                                    {"Start", 8}, {"Select", 9}};
// Works on true arrays only; given a pointer it would divide the pointer's size by the element's
// size.
#define COUNT(a) int32_t(sizeof(a) / sizeof((a)[0]))

// ---- Pad modes and binding-grid layouts

static const LauncherPadMode kPadModesGenesis[] = {{0, "3-Button", 8}, {1, "6-Button", 12}};
// Button indices column after column.
static const int32_t kGridSnes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// The profile reads this as 3 columns of 6. The first column is the D-pad with A and B, the second
// Z, Start and the stick, the third the C buttons with L and R. Each of the 18 button indices
// appears once.
static const int32_t kGridN64[] = {4, 5, 6, 7, 0, 1, 2, 3, 14, 15, 16, 17, 10, 11, 12, 13, 8, 9};

// ---- Panel lists (null-terminated)

static const char *const kDashGameController[] = {"game", "controller", nullptr};
// The profile record has no count for panel lists, so the closing nullptr is the only end marker
// and must stay last.
static const char *const kDashPsx[] = {"game", "controller", "save", nullptr};
static const char *const kDashN64[] = {"game", "controller", "tpak", nullptr};
static const char *const kDashNds[] = {"game", "controller", "identity", nullptr};
static const char *const kSetNes[] = {"video", "audio", "system", nullptr};
static const char *const kSetPsx[] = {"video", "audio", "input", "system", "hotkeys", nullptr};
// Among the profiles below, a settings list with the "hotkeys" panel goes with a nonzero hotkey
// mask, and a list without it goes with a mask of 0. Change the two together.
static const char *const kSetHotkeys[] = {"video", "audio", "hotkeys", nullptr};
static const char *const kSetPlain[] = {"video", "audio", nullptr};
static const char *const kSetGba[] = {"video", "audio", "system", "solar", "hotkeys", nullptr};
static const char *const kSetNds[] = {"video", "audio", "input", nullptr};
// Shared by all the profiles, so an added panel would appear for each console.
static const char *const kControllerPanels[] = {"controller_config", nullptr};

// ---- File patterns, screen kinds, renderer labels

static const char *const kPatNes[] = {"*.nes"};
// Pattern lists have no terminator and are passed with COUNT. "*.bin" also appears for Genesis and
// GBA, so the extension alone does not identify a console.
static const char *const kPatPsx[] = {"*.cue", "*.bin", "*.car", "*.sbi", "*.chd"};
static const char *const kPatSnes[] = {"*.sfc", "*.smc", "*.fig", "*.swc"};
static const char *const kPatN64[] = {"*.z64", "*.n64", "*.v64"};
static const char *const kPatGenesis[] = {"*.bin", "*.md", "*.gen", "*.smd"};
static const char *const kPatGba[] = {"*.gba", "*.agb", "*.bin"};
static const char *const kPatGb[] = {"*.gb", "*.gbc", "*.sgb"};
static const char *const kPatNds[] = {"*.nds", "*.srl"};
static const char *const kScreensGba[] = {"Raw", "Unlit", "Frontlit", "Backlit", "Classic"};
static const char *const kScreensGb[] = {"DMG",           "Game Boy Pocket",  "Game Boy Light",
                                         "Black & White", "Amber (Phosphor)", "Super Game Boy",
                                         "Super Game Boy (No Border)"};
// Index 0 is the accelerated renderer here, the reverse of the "Software", "OpenGL" pair used when
// a profile has no labels. The same stored renderer_index therefore means different things on
// different consoles.
static const char *const kRenderersNes[] = {"Accelerated", "Software", nullptr};

// ---- Hotkey masks (bits index kHotkeyNames)

static constexpr uint32_t bits(int lo, int hi) { return ((hi >= 31 ? 0u : (2u << hi)) - 1u) & ~((1u << lo) - 1u); }
// bits(lo, hi) sets both ends and all between: bits(0, 10) is 0x7FF, Fullscreen through Toggle
// renderer. Adding bit 14 (Rewind) and bit 15 (Save states menu) gives 0xC7FF. The helper treats
// hi = 31 apart because shifting 2 that far would push its bit out of the word.
static constexpr uint32_t kHotkeysSnes = bits(0, 10) | 1u << 14 | 1u << 15;
// Picked bit by bit since the set has gaps: Reset, both pauses, the window size keys and Toggle
// renderer are left out, while Fast-forward toggle (17) is included.
static constexpr uint32_t kHotkeysPsx = 1u << 0 | 1u << 4 | 1u << 7 | 1u << 8 | 1u << 9 | 1u << 14 | 1u << 15 | 1u << 17;
// bits(4, 9) is 0x3F0, Fast-forward through FPS readout; with Fullscreen and Pause the mask is
// 0x3F5.
static constexpr uint32_t kHotkeysGba = 1u << 0 | 1u << 2 | bits(4, 9);
static constexpr uint32_t kHotkeysSmsVb = bits(0, 10);

// ---- The profiles

// Field order: id, name, short_id, media, buttons, count, pad images (3), max players, key slots,
// pad modes, count, pad bindings, grid (3), pak per player, save kind, memcard slots, memcard
// preview, ws cells, disc based, identify, hotkeys, panels (3), screen kinds, count, patterns,
// count, filter, renderer labels, fixed rate, brand, wordmark.
const LauncherSystemProfile kSystemProfileNes = {
    "nes", "NINTENDO ENTERTAINMENT SYSTEM", "nes", "ROM", kButtonsNes, COUNT(kButtonsNes),
    "pad_nes.tga", nullptr, nullptr, 4, 0, nullptr, 0, 0, nullptr, 0, 0, 0, 1, 1, nullptr, 0, 0,
    nullptr, 0, kDashGameController, kSetNes, kControllerPanels, nullptr, 0, kPatNes,
    COUNT(kPatNes), "NES ROM (.nes)", kRenderersNes, 1, "brand_nes.tga", nullptr};
// The one disc-based profile, and the one with separate analog and digital pad images.
// Initialisers are positional and many neighbours are plain integers or null pointers, so a value
// put in the wrong place can still compile; count against the field order above when editing.
const LauncherSystemProfile kSystemProfilePsx = {
    "psx", "PLAYSTATION", "psx", "Disc", kButtonsPsx, COUNT(kButtonsPsx), "pad.tga",
    "pad_analog.tga", "pad_digital.tga", 8, 2, nullptr, 0, 0, nullptr, 0, 0, 0, 2, 2, nullptr, 0, 1,
    nullptr, kHotkeysPsx, kDashPsx, kSetPsx, kControllerPanels, nullptr, 0, kPatPsx, COUNT(kPatPsx),
    "PlayStation disc / SBI (.cue/.bin/.car/.sbi/.chd)", nullptr, 0, "brand_psx.tga", nullptr};
// No short_id, brand or wordmark is given, so code using those fields has to cope with null.
const LauncherSystemProfile kSystemProfileSnes = {
    "snes", "SUPER NINTENDO", nullptr, "ROM", kButtonsSnes, COUNT(kButtonsSnes), "pad.tga", nullptr,
    nullptr, 2, 1, nullptr, 0, 1, kGridSnes, 3, 4, 0, 1, 1, nullptr, 0, 0, nullptr, kHotkeysSnes,
    kDashGameController, kSetHotkeys, kControllerPanels, nullptr, 0, kPatSnes, COUNT(kPatSnes),
    "SNES ROM (.sfc .smc .fig .swc)", nullptr, 0, nullptr, nullptr};
// Alone in setting pak per player, which goes with the "tpak" panel on its dashboard.
const LauncherSystemProfile kSystemProfileN64 = {
    "n64", "NINTENDO 64", "n64", "ROM", kButtonsN64, COUNT(kButtonsN64), "pad_n64.tga", nullptr,
    nullptr, 4, 1, nullptr, 0, 1, kGridN64, 3, 6, 1, 1, 1, nullptr, 0, 0, nullptr, 0, kDashN64,
    kSetPlain, kControllerPanels, nullptr, 0, kPatN64, COUNT(kPatN64), "N64 ROM (.z64 .n64 .v64)",
    nullptr, 0, nullptr, nullptr};
// Alone in having pad modes and a nonzero ws cells value. Pad bindings are on, but the grid is
// null with zero sizes, unlike SNES and N64, which bring their own layout.
const LauncherSystemProfile kSystemProfileGenesis = {
    "genesis", "SEGA GENESIS", "genesis", "ROM", kButtonsGenesis, COUNT(kButtonsGenesis),
    "pad_genesis.tga", nullptr, nullptr, 4, 1, kPadModesGenesis, COUNT(kPadModesGenesis), 1, nullptr,
    0, 0, 0, 1, 1, nullptr, 1, 0, nullptr, 0, kDashGameController, kSetPlain, kControllerPanels,
    nullptr, 0, kPatGenesis, COUNT(kPatGenesis), "Sega Genesis ROM (.bin/.md/.gen/.smd)", nullptr, 0,
    "brand_genesis.tga", nullptr};
// Has its own screen kinds; kScreensGb serves the two older Game Boy profiles instead.
const LauncherSystemProfile kSystemProfileGba = {
    "gba", "GAME BOY ADVANCE", "gba", "ROM", kButtonsGba, COUNT(kButtonsGba), "pad_gba.tga", nullptr,
    nullptr, 1, 0, nullptr, 0, 0, nullptr, 0, 0, 0, 1, 1, nullptr, 0, 0, nullptr, kHotkeysGba,
    kDashGameController, kSetGba, kControllerPanels, kScreensGba, COUNT(kScreensGba), kPatGba,
    COUNT(kPatGba), "Game Boy Advance ROM (.gba)", nullptr, 0, nullptr, nullptr};
// Shares buttons, screen kinds and file patterns with the GB profile, so edits to those lists
// affect both. The pad image, brand and texts differ.
const LauncherSystemProfile kSystemProfileGbc = {
    "gbc", "GAME BOY COLOR", "gbc", "ROM", kButtonsNes, COUNT(kButtonsNes), "pad_gbc.tga", nullptr,
    nullptr, 1, 2, nullptr, 0, 0, nullptr, 0, 0, 0, 1, 1, nullptr, 0, 0, nullptr, 0,
    kDashGameController, kSetPlain, kControllerPanels, kScreensGb, COUNT(kScreensGb), kPatGb,
    COUNT(kPatGb), "Game Boy Color ROM (.gbc/.gb)", nullptr, 0, "brand_gbc.tga", nullptr};
const LauncherSystemProfile kSystemProfileGb = {
    "gb", "GAME BOY", "gb", "ROM", kButtonsNes, COUNT(kButtonsNes), "pad_gb.tga", nullptr, nullptr,
    1, 2, nullptr, 0, 0, nullptr, 0, 0, 0, 1, 1, nullptr, 0, 0, nullptr, 0, kDashGameController,
    kSetPlain, kControllerPanels, kScreensGb, COUNT(kScreensGb), kPatGb, COUNT(kPatGb),
    "Game Boy ROM (.gb/.gbc)", nullptr, 0, "brand_gb.tga", nullptr};
// Save kind and memory card slots are both 0 here, and the fixed rate flag is set, as it is for
// the NES.
const LauncherSystemProfile kSystemProfileNds = {
    "nds", "NINTENDO DS", "nds", "ROM", kButtonsSnes, COUNT(kButtonsSnes), "pad_nds.tga", nullptr,
    nullptr, 1, 0, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0, nullptr, 0, 0, nullptr, 0, kDashNds,
    kSetNds, kControllerPanels, nullptr, 0, kPatNds, COUNT(kPatNds), "Nintendo DS ROM (.nds .srl)",
    nullptr, 1, "brand_nds.tga", nullptr};
// Has no file patterns and no filter text: the pointers are null and the count is 0, so a reader
// of the list must go by the count.
const LauncherSystemProfile kSystemProfile_smsgg = {
    "smsgg", "MASTER SYSTEM", nullptr, "ROM", kButtonsSnes, COUNT(kButtonsSnes), "pad.tga", nullptr,
    nullptr, 2, 0, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0, nullptr, 0, 0, nullptr, kHotkeysSmsVb,
    kDashGameController, kSetHotkeys, kControllerPanels, nullptr, 0, nullptr, 0, nullptr, nullptr, 0,
    nullptr, nullptr};
// Differs from the smsgg profile only in id and name.
const LauncherSystemProfile kSystemProfile_vb = {
    "vb", "VIRTUAL BOY", nullptr, "ROM", kButtonsSnes, COUNT(kButtonsSnes), "pad.tga", nullptr,
    nullptr, 2, 0, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0, nullptr, 0, 0, nullptr, kHotkeysSmsVb,
    kDashGameController, kSetHotkeys, kControllerPanels, nullptr, 0, nullptr, 0, nullptr, nullptr, 0,
    nullptr, nullptr};

// ---- Selection

int lps_streq_ci(const char *a, const char *b) {
  // Null equals nothing, not even another null.
  if (!a || !b) return 0;
  for (;; a++, b++) {
    char x = *a, y = *b;
    // Folds A to Z by hand, so the result does not depend on the locale; other bytes must match
    // exactly.
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return 0;
    // Reached only when both strings end together. A prefix is no match: "GAME BOY" against "GAME
    // BOY COLOR" fails at the space, where the shorter string has already ended.
    if (!x) return 1;
  }
}

// Pairs one accepted console name with its profile. Aliases such as "famicom" get an entry of
// their own pointing at the same profile.
struct ProfileName {
  const char *name;
  const LauncherSystemProfile *profile;
};

// Checked in this order; several names map to one profile.
static const ProfileName kProfileNames[] = {
    {"PLAYSTATION", &kSystemProfilePsx},
    {"SUPER NINTENDO", &kSystemProfileSnes},
    {"NINTENDO 64", &kSystemProfileN64},
    {"SEGA GENESIS", &kSystemProfileGenesis},
    {"genesis", &kSystemProfileGenesis},
    {"GAME BOY ADVANCE", &kSystemProfileGba},
    {"NINTENDO ENTERTAINMENT SYSTEM", &kSystemProfileNes},
    {"nintendo", &kSystemProfileNes},
    {"famicom", &kSystemProfileNes},
    {"FAMICOM DISK SYSTEM", &kSystemProfileNes},
    {"GAME BOY COLOR", &kSystemProfileGbc},
    {"GAME BOY", &kSystemProfileGb},
    {"NINTENDO DS", &kSystemProfileNds},
    {"MASTER SYSTEM", &kSystemProfile_smsgg},
    {"VIRTUAL BOY", &kSystemProfile_vb},
};

// The result is never null. A name missing from the table is treated like no name and falls
// through to the feature test: "psx" is not listed, so it yields the PlayStation profile only if
// one of those features is set, and SNES otherwise. Names are compared whole and without regard to
// case.
const LauncherSystemProfile *launcher_profile_select(const LauncherGameInfo *info) {
  if (!info) return &kSystemProfileSnes;
  if (info->console_name && info->console_name[0]) {
    for (const ProfileName &p : kProfileNames)
      if (lps_streq_ci(info->console_name, p.name)) return p.profile;
  }
  // An unnamed console that asks for disc-console features is taken for the PlayStation.
  if (info->offer_pad_mode || info->offer_window_size || info->offer_renderer ||
      info->offer_internal_resolution || info->bios_required)
    return &kSystemProfilePsx;
  // Reached when neither the name nor a requested feature decides; a null descriptor gets the same
  // default.
  return &kSystemProfileSnes;
}

// ---- Name tables

const char *const kButtonNames[12] = {"Up", "Down", "Left", "Right", "A",     "B",
                                      "X",  "Y",    "L",    "R",     "Start", "Select"};
// The position is the bit number in the kHotkeys masks above. Inserting a name in the middle would
// shift the meaning of every later bit, so new names belong at the end, with the limit in
// launcher_hotkey_name raised to match.
const char *const kHotkeyNames[18] = {
    "Fullscreen",  "Reset",           "Pause",           "Pause (dimmed)",    "Fast-forward",
    "Window bigger", "Window smaller", "Volume up",      "Volume down",       "FPS readout",
    "Toggle renderer", "Solar level up", "Solar level down", "Resume live solar", "Rewind",
    "Save states menu", "Open launcher", "Fast-forward toggle"};
// launcher_view_name repeats the size 8 as a literal, so both must change together.
const char *const kViewNames[8] = {"Dashboard", "Settings", "Controller", "Netplay",
                                   "Mods",      "Assist Tools", "Credits", "Lobby"};

const char *launcher_button_name(int index) {
  // Uses the shared twelve names, not a profile's list: index 4 is "A" here but "Triangle" in
  // kButtonsPsx. Anything outside 0 to 11 gives "?", so the result can be printed without a null
  // check.
  return index >= 0 && index < 12 ? kButtonNames[index] : "?";
}
const char *launcher_hotkey_name(int index) {
  return index >= 0 && index < 18 ? kHotkeyNames[index] : "?";
}
const char *launcher_view_name(int index) {
  return index >= 0 && index < 8 ? kViewNames[index] : "?";
}

// ---- Netplay relay errors

const char *launcher_model_relay_error_text(const char *code, int no_connection) {
  // No code means no error, which callers see as null.
  if (!code || !code[0]) return nullptr;
  // Codes are matched exactly, case included, unlike console names.
  auto is = [code](const char *s) { return std::strcmp(code, s) == 0; };
  if (is("ice_not_connected"))
    return "Couldn't start: not every player has a connection to the host yet. Wait for each seat "
           "to show connected, remove anyone stuck, and press Play again. Spectators can't join a "
           "match carried by the host.";
  if (is("host_relay_unproven"))
    return "Couldn't start through the host: a guest hasn't proven it can reach you. Wait for every "
           "seat to show connected, then press Play again.";
  if (is("host_relay_spectators"))
    return "A match carried by the host can't include spectators. Remove them and press Play again.";
  // The one code whose text depends on no_connection: nonzero blames a guest that is not connected
  // yet, zero points to the host's port or a missing public endpoint.
  if (is("relay_unavailable"))
    return no_connection
               ? "Couldn't start through the host. A guest has no connection to you yet. Wait for "
                 "each seat to show connected and remove any spectators."
               : "Couldn't start through the host. A guest can't reach your port, or no public "
                 "endpoint was found. Check port forwarding/UPnP and remove any spectators.";
  // An unknown code also returns null, so the result alone does not tell it apart from no error; a
  // caller that needs to know must look at the code itself.
  return nullptr;
}
