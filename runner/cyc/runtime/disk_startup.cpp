// The runner's start-up of a disk image: the BIOS found and checked, BIOS and disk loaded with the
// drive options, the disk-save and IPS files chosen and checked, a disk save or Mesen save put back,
// and the fast-load and side-swap plan. Every refusal ends before power-on with exit code 2, and no
// save file is written or changed on those paths.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hw/hw.h"
#include "runtime/cli.h"
#include "runtime/cyc.h"
#include "runtime/disk.h"
#include "runtime/fds_bios.h"
#include "runtime/image_check.h"
#include "runtime/native.h"
#include "runtime/runner.h"

namespace {

bool given(const char *s) { return s && s[0]; }

int bios_refused(const CycCliOptions &o, const char *image_path, const CycFdsBiosSources &sources,
                 const CycFdsBiosCheck &check) {
  const char *advice = given(o.fds_bios) ? "give --fds-bios the RAM Adapter BIOS"
                       : o.headless ? "give --fds-bios FILE, or build with game.toml [fds] bios (the window reads "
                                      "[FDS] Bios in its config.ini; headless runs do not)"
                                    : "choose it with Select BIOS... in the launcher, or set [FDS] Bios = <file> in "
                                      "config.ini beside the program";
  const char *tried = given(sources.cli_path)        ? sources.cli_path
                      : given(sources.settings_path) ? sources.settings_path
                                                     : sources.toml_path;
  char message[1600];
  char sidecar[96];
  cyc_fds_sidecar_size_note(check.expected_size, " (", ")", sidecar, sizeof sidecar);
  if (check.status == 2)
    std::snprintf(message, sizeof message,
                  "%s (%s) is not the FDS BIOS: %zu bytes, CRC32 %08X; expected %u bytes, CRC32 %08X%s.\n"
                  "To use the right file, %s.",
                  check.path, check.source ? check.source : "?", (size_t)check.size, check.crc, 8192u,
                  check.expected_crc, sidecar, advice);
  else if (given(tried))
    std::snprintf(message, sizeof message, "Cannot read the FDS BIOS %s (--fds-bios).", tried);
  else
    std::snprintf(message, sizeof message,
                  "%s needs the Famicom Disk System BIOS, and none is selected.\nTo provide it, %s.", image_path,
                  advice);
  std::fprintf(stderr, "%s\n", message);
  // Without a window there is no message box: standard error only.
  const CycWindowRoad *window = cyc_window();
  if (!o.headless && window && window->error_box) window->error_box("FDS BIOS required", message);
  return 2;
}

// The BIOS's disk-ID compare routine and its pattern pointer, when they can be trusted.
void id_check_anchor(const CycFdsBiosCheck &bios, uint16_t *routine, uint16_t *pointer) {
  *routine = *pointer = 0;
  auto reads = [](uint16_t address, uint8_t want) {
    uint8_t v = 0;
    return cyc_debug_peek(address, &v) && v == want;
  };
  if (bios.crc == cyc_fds_bios_builtin_crc) {
    if (reads(0xE445, 0x20) && reads(0xE446, 0xE3) && reads(0xE447, 0xE6)) *routine = 0xE445;
    return;
  }
  CycFdsSidecar side;
  if (!cyc_fds_sidecar_read(bios.path, &side) || !side.has_id_check) return;
  if (side.id_check < 0xE000 || !reads((uint16_t)side.id_check, 0x20)) return;
  *routine = (uint16_t)side.id_check;
  *pointer = (uint16_t)side.id_pointer;
}

// Sides whose stream begins (after zeros) with a mark and a whole disk-info block.
uint32_t readable_sides() {
  uint32_t readable = 0;
  for (uint32_t side = 0; side < cyc_fds_side_count(); side++) {
    uint32_t n = 0;
    const uint8_t *s = cyc_fds_side_stream(side, &n);
    uint32_t at = 0;
    while (s && at < n && s[at] == 0) at++;
    if (s && at < n && s[at] == 0x80 && n - at >= 57 && s[at + 1] == 1) readable++;
  }
  return readable;
}

// 0, or 2 after the source's message.
int hle_source(int source, const char *text) {
  if (!text) return 0;
  uint8_t pair[2] = {0x80, 0x80};
  const char *bad = "";
  if (!nes_fds_hle_parse(text, pair, &bad)) {
    if (source == HLE_GAME_TOML) std::fprintf(stderr, "game.toml [fds] hle: unknown word at '%s'\n", bad);
    else if (source == HLE_ENV)
      std::fprintf(stderr, "TAVREL_FDS_HLE: unknown word at '%s' (auto-swap, fast-load, all, off)\n", bad);
    else std::fprintf(stderr, "--fds-hle: unknown word at '%s' (auto-swap, fast-load, all, off)\n", bad);
    return 2;
  }
  hle_request(source, pair);
  return 0;
}

// The disk-save and IPS files: none may be the image itself, and the IPS forms need a plain image
// of whole sides. 0, or 2 after the message.
int disk_saves_setup(const CycCliOptions &o, const char *image_path, const std::vector<uint8_t> &file,
                     const CycFdsOptions &options) {
  static char default_path[1024];
  const char *save = nullptr;
  if (!o.no_save) {
    if (o.save_file) save = o.save_file;
    else if (!o.headless && default_save_path(image_path, "fdssave", default_path)) save = default_path;
  }
  for (const char *p : {save, o.fds_export_ips, o.fds_import_ips})
    if (p && !save_paths_distinct(p, image_path)) {
      std::fprintf(stderr, "%s is the disk image; saves never write the image\n", p);
      return 2;
    }
  if (save && o.fds_export_ips && !save_paths_distinct(save, o.fds_export_ips)) {
    std::fputs("the disk save and --fds-export-ips must be different files\n", stderr);
    return 2;
  }
  NesFdsImage form;
  nes_fds_image(file.data(), file.size(), options.raw_sides ? 3 : 0, &form);
  if (o.fds_export_ips || o.fds_import_ips) {
    if (form.form == 3) {
      std::fputs("--fds-export-ips / --fds-import-ips: Mesen 0.9.9 has no .qd saves\n", stderr);
      return 2;
    }
    if (file.size() != form.header + (uint64_t)form.side_count * 65500) {
      std::fprintf(stderr, "--fds-export-ips / --fds-import-ips: the image is not a whole number of sides (%zu bytes)\n",
                   file.size());
      return 2;
    }
  }
  fds_save_setup(save, o.fds_export_ips, file.data(), file.size(), form, options);
  if (save && !fds_save_load()) return 2;
  fds_save_mark_saved();
  if (o.fds_import_ips && !fds_save_import_ips(o.fds_import_ips)) return 2;
  return 0;
}

// Fast load and side swap: the game's, the settings', the environment's and the command line's
// requests in that order. 0, or 2 after the message.
int disk_hle_setup(const CycCliOptions &o, const CycFdsBiosCheck &bios, const int8_t settings_hle[2]) {
  if (int rc = hle_source(HLE_GAME_TOML, cyc_native_fds_hle)) return rc;
  if (settings_hle) {
    const uint8_t pair[2] = {settings_hle[0] < 0 ? (uint8_t)0x80 : (uint8_t)(settings_hle[0] != 0),
                             settings_hle[1] < 0 ? (uint8_t)0x80 : (uint8_t)(settings_hle[1] != 0)};
    hle_request(HLE_SETTINGS, pair);
  }
  if (int rc = hle_source(HLE_ENV, std::getenv("TAVREL_FDS_HLE"))) return rc;
  if (int rc = hle_source(HLE_CLI, o.fds_hle)) return rc;
  uint16_t routine = 0, pointer = 0;
  id_check_anchor(bios, &routine, &pointer);
  hle_setup(true, routine, pointer, cyc_fds_side_count(), readable_sides());
  hle_apply();
  return 0;
}

}  // namespace

int disk_startup(const CycCliOptions &o, const char *image_path, const std::vector<uint8_t> &file,
                 const char *settings_bios, const int8_t settings_hle[2]) {
  if (o.acccoin || o.spam) {
    std::fputs("--acccoin/--spam need a cartridge\n", stderr);
    return 2;
  }
  // The BIOS.
  const CycFdsBiosSources sources = {o.fds_bios, o.headless ? nullptr : settings_bios,
                                     o.headless ? cyc_native_fds_bios_path : nullptr, cyc_native_fds_bios_crc32};
  CycFdsBiosCheck bios;
  if (cyc_fds_bios_locate(&sources, 1, &bios) != 0) return bios_refused(o, image_path, sources, bios);

  // BIOS and disk into the machine.
  CycFdsOptions options;
  cyc_fds_default_options(&options);
  options.profile = o.fds_profile;
  options.crc_mode = o.fds_crc;
  options.write_at = o.fds_write_at;
  options.crc_check = o.fds_crc_check;
  options.write_protect = o.fds_write_protect;
  if (o.fds_boot_disk != -2) options.boot_side = o.fds_boot_disk;
  options.raw_sides = cyc_image_qd_name(image_path) ? 1 : 0;
  const bool loaded = cyc_load_fds(bios.data, 8192, file.data(), file.size(), &options);
  delete[] bios.data;
  bios.data = nullptr;
  if (!loaded) {
    std::fprintf(stderr, "cannot load disk image %s\n", image_path);
    return 2;
  }

  if (int rc = disk_saves_setup(o, image_path, file, options)) return rc;
  if (int rc = disk_hle_setup(o, bios, settings_hle)) return rc;

  const uint32_t sides = cyc_fds_side_count();
  std::printf("fds: %s, %u side%s, BIOS %s (CRC32 %08X), drive %s\n", image_path, sides, sides == 1 ? "" : "s",
              bios.path, bios.crc, cyc_fds_side() < 0 ? "empty" : "loaded");
  return 0;
}
