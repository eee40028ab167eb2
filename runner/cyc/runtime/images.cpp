// Cartridge identity hash, default save paths and battery saves. Battery saves are loaded once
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

#include "base/files.h"
#include "hw/hw.h"
#include "runtime/cyc.h"
#include "runtime/runner.h"

static uint8_t s_saves_enabled = 1;
bool cyc_host_saves_enabled() { return s_saves_enabled != 0; }
void cyc_host_set_saves_enabled(bool on) { s_saves_enabled = on ? 1 : 0; }

// ---- Header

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
