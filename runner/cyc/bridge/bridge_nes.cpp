// cyc_ui_launcher: describes the NES game to the launcher, runs the launcher window, converts the
// settings back and answers play, quit or go on; and the FDS BIOS verify callback. Not
// re-entrant: every record handed to the launcher lives in this file's statics for the whole run.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "bridge/bridge_nes.h"
#include "bridge/bridge_seams.h"
#include "host/bindings.h"
#include "launcher/model/model.h"
#include "launcher/model/model_files.h"
#include "runtime/fds_bios.h"
#include "runtime/image_check.h"
#include "runtime/native.h"

// The SHA-256 of the supported game image after its 16-byte iNES header, produced together with the
// generated program. The empty generated program supports no particular image: no digest. Weak so
// that a test program's definition replaces it; never inlined, for the same reason.
__attribute__((weak, noipa)) const char *cyc_ui_expected_sha256() { return ""; }

CycUiWindowDriver cyc_ui_window_driver = nullptr;

static LauncherGameInfo s_info;
static LauncherSettings s_settings;
static LauncherSettings s_defaults;
static const char *s_hotkey_labels[kLauncherHotkeys];
static int32_t s_hotkey_default_keys[kLauncherHotkeys];
static int32_t s_hotkey_default_pads[kLauncherHotkeys];
static char s_title[256];
static char s_window_title[300];
static char s_rom_cache_path[1100];
static uint8_t s_sha256[1][32];
static CycFdsBiosSources s_bios_lookup;
static char s_out_path[1024];

// Every kind of image the game accepts, offered whichever kind the launcher started with.
static const char *const kImagePatterns[] = {"*.nes", "*.fds", "*.qd"};
static const char *const kBiosPatterns[] = {"*.rom", "*.bin", "*.*"};

CycUiLauncherResult cyc_ui_result_from_run(int run_result) {
  switch (run_result) {
    case KELM_RUN_PLAY: return CYC_UI_LAUNCHER_PLAY;
    case KELM_RUN_QUIT: return CYC_UI_LAUNCHER_QUIT;
    default: return CYC_UI_LAUNCHER_GO_ON;
  }
}

int cyc_ui_hotkey_ids(int disk_image, int ids[7]) {
  int n = 0;
  for (int id = disk_image ? CYC_SC_DISK : CYC_SC_MENU; id <= CYC_SC_LOAD_STATE; id++) ids[n++] = id;
  return n;
}

static int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int cyc_ui_parse_sha256(const char *text, uint8_t out[32]) {
  if (!text) return 0;
  uint8_t bytes[32];
  for (int i = 0; i < 32; i++) {
    int hi = hex_value(text[2 * i]);
    if (hi < 0) return 0;
    int lo = hex_value(text[2 * i + 1]);
    if (lo < 0) return 0;
    bytes[i] = uint8_t(hi << 4 | lo);
  }
  if (text[64]) return 0;
  std::memcpy(out, bytes, 32);
  return 1;
}

int cyc_ui_rom_cache_path(const char *config_path, char *out, int size) {
  const char *config = config_path ? config_path : "config.ini";
  int dir_len = int(launcher_file_name_part(config) - config);
  int n = std::snprintf(out, size_t(size), "%.*srom.cfg", dir_len, config);
  if (n < 0 || n >= size || n > 1099) {
    if (size > 0) out[0] = 0;
    return 0;
  }
  return 1;
}

void cyc_ui_title(const char *display_name, const char *program_name, const char *image_path, char *out,
                  int size) {
  if (display_name) {
    launcher_copy_text(out, size, display_name);
  } else if (program_name) {
    launcher_copy_text(out, size, program_name);
  } else if (image_path && image_path[0]) {
    const char *name = launcher_file_name_part(image_path);
    const char *dot = std::strrchr(name, '.');
    int len = dot ? int(dot - name) : int(std::strlen(name));
    if (len > size - 1) len = size - 1;
    std::memcpy(out, name, size_t(len));
    out[len] = 0;
  } else {
    launcher_copy_text(out, size, "NES");
  }
}

const LauncherGameInfo *cyc_ui_last_descriptor() { return &s_info; }

int cyc_ui_media_check(void *, const char *path, char *reason, int32_t reason_size) {
  char why[CYC_IMAGE_REASON_MAX] = "";
  const bool usable = cyc_image_file_usable(path, why, sizeof why);
  if (reason && reason_size > 0) launcher_copy_text(reason, reason_size, why);
  return usable ? 1 : 0;
}

int cyc_ui_image_is_disk(const char *path) {
  if (cyc_native_fds_bios_crc32) return 1;  // a disk program: every image it runs is a disk
  if (!path || !path[0]) return 0;
  if (cyc_fds_image_file(path) > 0) return 1;
  // A disk the loader would refuse is still one by its name, as the game window's start sees it.
  const char *name = launcher_file_name_part(path);
  const char *dot = std::strrchr(name, '.');
  return dot && (strcasecmp(dot, ".fds") == 0 || strcasecmp(dot, ".qd") == 0) ? 1 : 0;
}

void cyc_ui_media_shown(void *, const char *path, char *title, int32_t title_size, const char **media_noun) {
  cyc_ui_title(cyc_native_display_name, cyc_native_program_name, path, title, title_size);
  if (media_noun) *media_noun = cyc_ui_image_is_disk(path) ? "Disk" : "ROM";
}

static void describe_game(const char *config_path, const CycHostExtras *extras, const char *shown, int disk_image,
                          const CycFdsBiosSources *bios_lookup, const void *mods, int hotkey_count) {
  LauncherGameInfo &d = s_info;
  std::memset(&d, 0, sizeof d);
  d.config_path = config_path;
  cyc_ui_rom_cache_path(config_path, s_rom_cache_path, sizeof s_rom_cache_path);
  d.rom_cache_path = s_rom_cache_path;
  // Titled after the image the launcher will show, and again after every image shown later.
  cyc_ui_title(cyc_native_display_name, cyc_native_program_name, shown, s_title, sizeof s_title);
  d.title = s_title;
  d.media_shown = cyc_ui_media_shown;
  d.max_players = 1;
  d.console_name = "NINTENDO ENTERTAINMENT SYSTEM";
  d.console_id = "nes";
  d.media_noun = "ROM";
  d.offer_integer_scale = 1;
  d.offer_renderer = d.offer_hdpack = d.offer_widescreen = 0;
  d.media_check = cyc_ui_media_check;
  d.hotkey_labels = s_hotkey_labels;
  d.hotkey_count = hotkey_count;
  d.hotkey_default_keys = s_hotkey_default_keys;
  d.hotkey_default_pads = s_hotkey_default_pads;
  d.host_manages_input = 1;
  d.mods = static_cast<const KelmLauncherCModCallbacks *>(mods);
  d.defaults = &s_defaults;
  if (extras) {
    d.game_menu_rows = extras->menu_items;
    d.game_menu_count = extras->page_rows ? extras->page_rows : extras->menu_count;
    d.game_menu_callbacks = extras->menu;
    d.about_text = extras->about_text;
    d.about_picture = extras->about_picture;
    d.about_link = extras->about_link;
    d.about_link_label = extras->about_link_label;
  }
  d.rom_patterns = kImagePatterns;
  d.rom_pattern_count = 3;
  d.rom_filter_text = "NES or Famicom Disk System image (.nes, .fds, .qd)";
  if (disk_image) {
    d.console_name = "FAMICOM DISK SYSTEM";
    d.media_noun = "Disk";
  }
  if (bios_lookup) {
    s_bios_lookup = *bios_lookup;
    s_bios_lookup.settings_path = nullptr;
    d.bios_required = 1;
    d.bios_name = "FDS BIOS";
    d.bios_patterns = kBiosPatterns;
    d.bios_pattern_count = 3;
    d.bios_filter_text = "Famicom Disk System BIOS";
    d.bios_verify = cyc_ui_bios_verify;
    d.bios_verify_user = &s_bios_lookup;
    d.host_keeps_sidecars = 1;
  }
  if (cyc_ui_parse_sha256(cyc_ui_expected_sha256(), s_sha256[0])) {
    d.expected_sha256 = s_sha256;
    d.expected_sha256_count = 1;
  }
}

int cyc_ui_launcher(CycSettings *settings, const char *config_path, const CycHostExtras *extras, char **image_path,
                    int is_fds, const CycFdsBiosSources *bios_sources, const void *mods) {
  const char *image = image_path && *image_path ? *image_path : "";
  // The image the launcher will show: a named file that does not open gives way to the remembered
  // one, and the kind of that image (not of the name given) decides the disk wording and hotkeys.
  char remembered[1024];
  char cache[1100];
  LauncherGameInfo lookup{};
  lookup.rom_cache_path = cyc_ui_rom_cache_path(config_path, cache, sizeof cache) ? cache : nullptr;
  const char *shown = launcher_startup_rom(&lookup, image, remembered);
  if (shown && shown[0]) is_fds = cyc_ui_image_is_disk(shown);
  int ids[7];
  int hotkeys = cyc_ui_hotkey_ids(is_fds, ids);

  std::memset(&s_settings, 0, sizeof s_settings);
  to_launcher(settings, &s_settings, ids, hotkeys);
  static CycSettings host_defaults;
  std::memset(&host_defaults, 0, sizeof host_defaults);
  cyc_settings_default(&host_defaults);
  std::memset(&s_defaults, 0, sizeof s_defaults);
  to_launcher(&host_defaults, &s_defaults, ids, hotkeys);

  for (int i = 0; i < kLauncherHotkeys; i++) {
    s_hotkey_labels[i] = i < hotkeys ? cyc_shortcut_label(ids[i]) : nullptr;
    s_hotkey_default_keys[i] = i < hotkeys ? host_defaults.bindings.shortcuts[ids[i]].key : 0;
    s_hotkey_default_pads[i] = i < hotkeys ? host_defaults.bindings.shortcuts[ids[i]].pad : 0;
  }

  describe_game(config_path, extras, shown, is_fds, bios_sources, mods, hotkeys);
  std::snprintf(s_window_title, sizeof s_window_title, "%s - Launcher", s_title);

  kelm_launcher_set_preserve_sdl(1);
  std::memset(s_out_path, 0, sizeof s_out_path);
  CycUiWindowDriver run = cyc_ui_window_driver ? cyc_ui_window_driver : kelm_launcher_run_window;
  int run_result = run(s_window_title, &s_settings, &s_info, ".", image, s_out_path, int(sizeof s_out_path));

  if (settings) from_launcher(&s_settings, settings, ids, hotkeys);
  CycUiLauncherResult result = cyc_ui_result_from_run(run_result);
  if (result == CYC_UI_LAUNCHER_PLAY && s_out_path[0] && image_path) *image_path = s_out_path;
  return result;
}

// ---- FDS BIOS verdict

// The check's sentence, then the suffix as far as it fits.
static void copy_message(LauncherBiosVerdict *v, const char *text, const char *suffix) {
  launcher_copy_text(v->message, sizeof v->message, text);
  size_t used = std::strlen(v->message);
  launcher_copy_text(v->message + used, int(sizeof v->message - used), suffix);
}

int cyc_ui_bios_verify(void *user, const char *bios_path, const char *image_path, LauncherBiosVerdict *verdict) {
  if (!verdict) return 0;
  std::memset(verdict, 0, sizeof *verdict);
  const CycFdsBiosSources *lookup = static_cast<const CycFdsBiosSources *>(user);
  if (!lookup) return 0;
  if (lookup->expected_crc == 0 && cyc_fds_image_file(image_path) == 0) {
    verdict->ok = 1;
    verdict->not_needed = 1;
    return 1;
  }
  static CycFdsBiosCheck check;
  std::memset(&check, 0, sizeof check);
  const char *bios = bios_path ? bios_path : "";
  if (!lookup->cli_path || !lookup->cli_path[0]) {
    CycFdsBiosSources sources = *lookup;
    sources.settings_path = bios;
    verdict->ok = cyc_fds_bios_locate(&sources, 0, &check) == 0;
    copy_message(verdict, check.message, nullptr);
    return 1;
  }
  if (bios[0]) {
    if (cyc_fds_bios_check(bios, lookup->expected_crc, 0, &check) != 0) {
      copy_message(verdict, check.message, nullptr);
      return 1;
    }
    std::memset(&check, 0, sizeof check);
  }
  verdict->ok = cyc_fds_bios_locate(lookup, 0, &check) == 0;
  copy_message(verdict, check.message, " (--fds-bios, this run)");
  return 1;
}
