// Cartridge image headers, default save paths and battery saves. Battery saves are loaded once
// before power-on and written once at exit, always through the atomic writer; never while running.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "hw/hw.h"
#include "hw/crc32.h"
#include "hw/known_dumps.h"
#include "runtime/cyc.h"
#include "runtime/files.h"
#include "runtime/runner.h"

uint8_t s_saves_enabled = 1;
bool cyc_host_saves_enabled() { return s_saves_enabled != 0; }

// ---- Header

// iNES 1.0 work-RAM default of a board that the header leaves out.
static uint32_t ines1_work_ram(uint32_t mapper, bool battery, uint32_t chr_size) {
  switch (mapper) {
    case 1: case 155: return 32768;
    case 5: return 65536;
    case 4: case 68: case 69: case 118: return 8192;
    case 18: case 19: case 206: case 210: return battery ? 8192 : 0;
    case 10: case 21: case 23: case 24: case 25: case 26: case 73: case 85: return 8192;
    case 34: return chr_size > 8192 ? 8192 : 0;
    default: return 0;
  }
}

// NES 2.0 ROM size: a linear count, or the exponent form when the high nibble is $F.
static bool nes2_rom_size(uint8_t low, uint8_t high_nibble, uint64_t unit, uint64_t *out) {
  if (high_nibble != 0xF) {
    *out = ((uint64_t)high_nibble << 8 | low) * unit;
    return true;
  }
  if (low > 107) return false;
  uint64_t size = (uint64_t)(2 * (low & 3) + 1) << (low >> 2);
  if (size > 67108864u) return false;
  *out = size;
  return true;
}

static bool apply_known_dump(NesCartImage *o, const uint8_t *roms, size_t length, uint8_t byte8) {
  const uint32_t crc = cyc_crc32(0, roms, length);
  const uint16_t header_board = o->mapper;
  for (size_t i = 0; i < nes_known_dumps_count; i++) {
    const KnownDump &row = nes_known_dumps[i];
    if (row.crc != crc || (row.board != header_board && row.header_board != header_board)) continue;
    o->mapper = row.board;
    o->submapper = row.submapper;
    if (row.mirroring) o->vertical = row.mirroring == 2;
    o->four_screen = row.four_screen;
    if (!o->nes2 && byte8 != 0 && (header_board == 1 || header_board == 155)) {
      o->battery = o->prg_nvram != 0;  // the header's own work-RAM pair stays
    } else if (row.has_ram) {
      o->prg_ram = row.prg_ram;
      o->prg_nvram = row.prg_nvram;
      o->battery = row.prg_nvram != 0;
    }
    return true;
  }
  return false;
}

static uint32_t ram_shift(uint8_t nibble) { return nibble ? 64u << nibble : 0; }

bool nes_cart_image(const uint8_t *b, size_t size, NesCartImage *o) {
  std::memset(o, 0, sizeof *o);
  if (!b || size < 16 || std::memcmp(b, "NES\x1A", 4) != 0) return false;
  o->nes2 = (b[7] & 0x0C) == 0x08;
  o->mapper = (uint16_t)((b[6] >> 4) | (b[7] & 0xF0));
  o->four_screen = (b[6] >> 3) & 1;
  o->trainer = (b[6] >> 2) & 1;
  o->battery = (b[6] >> 1) & 1;
  o->vertical = b[6] & 1;
  o->console = b[7] & 3;
  o->data_offset = o->trainer ? 528 : 16;
  uint64_t prg = 0, chr = 0;
  if (o->nes2) {
    o->mapper |= (uint16_t)((b[8] & 0x0F) << 8);
    o->submapper = b[8] >> 4;
    if (!nes2_rom_size(b[4], b[9] & 0x0F, 16384, &prg)) return false;
    if (!nes2_rom_size(b[5], b[9] >> 4, 8192, &chr)) return false;
    o->prg_ram = ram_shift(b[10] & 0x0F);
    o->prg_nvram = ram_shift(b[10] >> 4);
    o->chr_ram = ram_shift(b[11] & 0x0F);
    o->chr_nvram = ram_shift(b[11] >> 4);
    o->timing = b[12] & 3;
  } else {
    prg = (uint64_t)b[4] * 16384;
    chr = (uint64_t)b[5] * 8192;
    uint32_t w = b[8] ? (uint32_t)b[8] * 8192 : ines1_work_ram(o->mapper, o->battery, (uint32_t)chr);
    (o->battery ? o->prg_nvram : o->prg_ram) = w;
    auto small_ram = [&](uint32_t n) {
      o->prg_ram = o->battery ? 0 : n;
      o->prg_nvram = o->battery ? n : 0;
    };
    switch (o->mapper) {
      case 157: o->prg_ram = 0; o->prg_nvram = o->battery ? 128 : 0; break;
      case 153: o->prg_ram = 0; o->prg_nvram = 8192; break;
      case 159: o->prg_ram = 0; o->prg_nvram = 128; break;
      case 16: o->prg_ram = 0; o->prg_nvram = o->battery ? 256 : 0; break;
      case 80: case 207: small_ram(128); break;
      case 82: small_ram(5120); break;
      case 210: if (!o->battery) o->prg_ram = o->prg_nvram = 0; break;
      default: break;
    }
    if (chr == 0) o->chr_ram = o->mapper == 13 ? 16384 : o->mapper == 96 ? 32768 : 8192;
    if (o->mapper == 119 || o->mapper == 77) o->chr_ram = 8192;
    if (o->mapper == 77) o->four_screen = 1;
  }
  if (prg < 4096 || o->data_offset + prg + chr > size) return false;
  o->prg_size = (uint32_t)prg;
  o->chr_size = (uint32_t)chr;
  bool matched = false;
  if (!o->nes2 || ((o->mapper == 185 || o->mapper == 210) && o->submapper == 0))
    matched = apply_known_dump(o, b + o->data_offset, (size_t)(prg + chr), b[8]);
  const bool nes2_plain = o->nes2 && o->mapper != 185 && o->mapper != 210;
  if (!matched || nes2_plain) {
    if (!o->nes2 && o->mapper == 78 && o->submapper == 0 && o->four_screen) {
      o->submapper = 3;
      o->four_screen = 0;
    }
    if ((o->mapper == 80 || o->mapper == 82 || o->mapper == 207 || o->mapper == 552) && !o->prg_ram && !o->prg_nvram)
      o->prg_ram = (o->mapper == 82 || o->mapper == 552) ? 5120 : 128;
    if (o->mapper == 210 && o->submapper == 0) o->submapper = o->battery ? 1 : 2;
  }
  return true;
}

uint32_t nes_cart_identity_hash(const NesCartImage &c) {
  const uint32_t fields[CYC_CART_HASH_FIELDS] = {c.prg_size, c.chr_size,  c.prg_ram,     c.prg_nvram, c.chr_ram,
                                                 c.chr_nvram, c.mapper,   c.submapper,   c.nes2,      c.four_screen,
                                                 c.vertical,  c.battery,  c.trainer,     c.timing,    c.console};
  return cyc_native_cart_hash_of(fields);
}

// ---- Save paths

bool default_save_path(const char *image_path, const char *extension, char out[1024]) {
  char exe[1024];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  char dir[1024];
  if (n <= 0 || n >= 900) {
    std::strcpy(dir, ".");
  } else {
    exe[n] = 0;
    char *slash = std::strrchr(exe, '/');
    if (slash) *slash = 0;
    std::snprintf(dir, sizeof dir, "%s", slash ? (exe[0] ? exe : "/") : ".");
  }
  char saves[1100];
  std::snprintf(saves, sizeof saves, "%s/saves", dir);
  if (mkdir(saves, 0755) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (stat(saves, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  const char *name = image_path ? image_path : "";
  const char *slash = std::strrchr(name, '/');
  if (slash) name = slash + 1;
  const char *dot = std::strrchr(name, '.');
  int stem = dot ? (int)(dot - name) : (int)std::strlen(name);
  int len = std::snprintf(out, 1024, "%s/%.*s.%s", saves, stem, name, extension);
  return len >= 0 && len < 1024;
}

// A full path even when the file does not exist yet (its folder must).
static bool full_path(const char *path, char out[PATH_MAX]) {
  if (!path || !*path) return false;
  if (realpath(path, out)) return true;
  if (errno != ENOENT) return false;
  std::string p(path);
  size_t slash = p.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
  char d[PATH_MAX];
  if (base.empty() || !realpath(dir.c_str(), d)) return false;
  int n = std::snprintf(out, PATH_MAX, "%s/%s", std::strcmp(d, "/") ? d : "", base.c_str());
  return n > 0 && n < PATH_MAX;
}

bool save_paths_distinct(const char *a, const char *b) {
  char fa[PATH_MAX], fb[PATH_MAX];
  if (!full_path(a, fa) || !full_path(b, fb)) return false;
  return strcasecmp(fa, fb) != 0;
}

// ---- Battery saves

bool save_load(const char *path, uint32_t region) {
  size_t size = cyc_nvram_size(region);
  if (size == 0) {
    std::fprintf(stderr, "save region %u has no nonvolatile storage\n", region);
    return false;
  }
  std::vector<uint8_t> data;
  int err = 0;
  if (!cyc_read_file(path, size, &data, &err)) {
    if (err == ENOENT) return true;
    if (err == CYC_FILE_TOO_LARGE) {
      std::fprintf(stderr, "invalid save %s: expected exactly %zu bytes\n", path, size);
    } else {
      std::fprintf(stderr, "cannot read save %s: %s\n", path, cyc_file_error_text(err));
    }
    return false;
  }
  const size_t got = data.size();
  if (got != size || !cyc_nvram_import(region, data.data(), size)) {
    std::fprintf(stderr, "invalid save %s: expected exactly %zu bytes\n", path, size);
    return false;
  }
  return true;
}

bool save_write(const char *path, uint32_t region) {
  size_t size = cyc_nvram_size(region);
  if (size == 0) return false;
  std::vector<uint8_t> data(size);
  if (!cyc_nvram_export(region, data.data(), size) || !save_atomic(path, data.data(), size)) {
    std::fprintf(stderr, "cannot write save %s; previous file retained\n", path);
    return false;
  }
  return true;
}
