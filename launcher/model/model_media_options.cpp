// Per-game media beside the image: the audio device, the battery save's import and clear, the MSU-1
// folder and patched copy, integer scale, the HD pack, and the game password kept in a text file or
// a 22-byte record. A save is never replaced or removed before its backup is safely on disk, and no
// backup is ever overwritten: an older one moves aside to a numbered name first.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/files.h"
#include "launcher/model/model.h"
#include "launcher/model/model_files.h"
#include "launcher/util/rom_patch.h"

const char kLmQzrPassMagic[8] = {'Q', 'Z', 'R', 'P', 'A', 'S', 'S', 0};

namespace {

// Saves, images and password files are small; this only stops a wrong pick from filling memory.
constexpr size_t kMediaFileMax = size_t(kRomPatchOutputMax);
constexpr int kBackupSlots = 999;

constexpr int kRecordSize = 22;
constexpr int kDigits = 12;
constexpr uint8_t kCheckSeed = 0xA7;
constexpr uint32_t kCheckMultiplier = 31;

bool exists(const char *path, struct stat *st) { return lstat(path, st) == 0; }

// 1 when the file equals `data` byte for byte.
bool same_content(const char *path, const std::vector<uint8_t> &data) {
  std::vector<uint8_t> other;
  int error = 0;
  return cyc_read_file(path, kMediaFileMax, &other, &error) && other == data;
}

// Keeps a copy of the save before it is replaced or removed. True when there is nothing to keep
// (no save yet) or the copy is on disk; false leaves the save to be kept as it is.
bool back_up_save(const char *save) {
  struct stat st {};
  if (!exists(save, &st)) return errno == ENOENT;
  std::vector<uint8_t> data;
  int error = 0;
  if (!cyc_read_file(save, kMediaFileMax, &data, &error)) return false;
  char backup[600];
  int n = std::snprintf(backup, sizeof backup, "%s.bak", save);
  if (n < 0 || n >= int(sizeof backup)) return false;
  if (exists(backup, &st)) {
    if (!S_ISREG(st.st_mode)) return false;
    if (same_content(backup, data)) return true;
    // The backup we hold may be the only copy of an earlier save: it moves aside, never away.
    char aside[620];
    bool moved = false;
    for (int k = 1; k <= kBackupSlots && !moved; k++) {
      std::snprintf(aside, sizeof aside, "%s.%d", backup, k);
      if (exists(aside, &st)) continue;
      if (errno != ENOENT || std::rename(backup, aside) != 0) return false;
      moved = true;
    }
    if (!moved) return false;
  }
  return save_atomic(backup, data.data(), data.size());
}

uint8_t check_byte(const uint8_t digits[kDigits]) {
  uint32_t v = kCheckSeed ^ digits[0];
  for (int i = 1; i < kDigits; i++) v = v * kCheckMultiplier ^ digits[i];
  return uint8_t(v);
}

int record_offset(const LauncherModel *m) {
  return m->info.password_record_offset > 0 ? m->info.password_record_offset : 0;
}

bool read_record(const LauncherModel *m, char out[128]) {
  FILE *f = launcher_open_regular(m->info.password_record_path, "rb");
  if (!f) return false;
  uint8_t r[kRecordSize];
  bool got = (record_offset(m) == 0 || fseeko(f, off_t(record_offset(m)), SEEK_SET) == 0) &&
             std::fread(r, 1, sizeof r, f) == sizeof r;
  std::fclose(f);
  if (!got || std::memcmp(r, kLmQzrPassMagic, 8) != 0 || r[8] != 1) return false;
  const uint8_t *d = r + 9;
  for (int i = 0; i < kDigits; i++)
    if (d[i] < 1 || d[i] > 8) return false;
  if (check_byte(d) != r[21]) return false;
  std::snprintf(out, 128, "%u%u%u%u-%u%u%u%u-%u%u%u%u", d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9],
                d[10], d[11]);
  return true;
}

void read_text_line(const char *path, char out[128]) {
  FILE *f = launcher_open_regular(path, "r");
  if (!f) return;
  char line[128];
  if (std::fgets(line, sizeof line, f)) {
    size_t n = std::strlen(line);
    while (n && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
    launcher_copy_text(out, 128, line);
  }
  std::fclose(f);
}

// Twelve digits 1..8; spaces, tabs, line ends and dashes are only layout.
bool parse_digits(const char *text, uint8_t digits[kDigits]) {
  int count = 0;
  for (const char *p = text; *p; p++) {
    char c = *p;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '-') continue;
    if (c < '1' || c > '8' || count == kDigits) return false;
    digits[count++] = uint8_t(c - '0');
  }
  return count == kDigits;
}

bool write_record(const LauncherModel *m, const uint8_t digits[kDigits]) {
  int fd = open(m->info.password_record_path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const off_t offset = record_offset(m);
  off_t least = m->info.password_file_size > 0 ? m->info.password_file_size : 2048;
  if (offset + kRecordSize > least) least = offset + kRecordSize;
  // Growing with ftruncate appends zero bytes, as the game expects of a fresh file.
  if (ok && st.st_size < least) ok = ftruncate(fd, least) == 0;
  uint8_t r[kRecordSize];
  std::memcpy(r, kLmQzrPassMagic, 8);
  r[8] = 1;
  std::memcpy(r + 9, digits, kDigits);
  r[21] = check_byte(digits);
  if (ok) ok = pwrite(fd, r, sizeof r, offset) == ssize_t(sizeof r);
  if (close(fd) != 0) ok = false;
  return ok;
}

}  // namespace

// ---- Audio, MSU-1 folder, integer scale, HD pack

void launcher_model_set_audio_device(LauncherModel *m, const char *name) {
  if (m) launcher_copy_text(m->settings.audio_device, sizeof m->settings.audio_device, name);
}

const char *launcher_model_audio_device_label(const LauncherModel *m) {
  if (!m || !m->settings.audio_device[0]) return "(system default)";
  return m->settings.audio_device;
}

void launcher_model_toggle_msu1(LauncherModel *m) {
  if (m && m->offers.msu1) m->settings.msu1_enabled = !m->settings.msu1_enabled;
}

void launcher_model_set_msu1_dir(LauncherModel *m, const char *dir) {
  if (m) launcher_copy_text(m->settings.msu1_dir, kLauncherPathMax, dir);
}

void launcher_model_toggle_integer_scale(LauncherModel *m) {
  if (m && m->offers.integer_scale) m->settings.integer_scale = !m->settings.integer_scale;
}

void launcher_model_toggle_hdpack(LauncherModel *m) {
  if (m && m->offers.hdpack) m->settings.hdpack_enabled = !m->settings.hdpack_enabled;
}

void launcher_model_set_hdpack_dir(LauncherModel *m, const char *dir) {
  if (m) launcher_copy_text(m->settings.hdpack_dir, kLauncherPathMax, dir);
}

// ---- Battery save

int launcher_model_import_sram(LauncherModel *m, const char *source) {
  if (!m || !m->info.sram_path || !m->info.sram_path[0] || !source || !source[0]) return 0;
  // Read the new save before anything is touched: an unreadable pick changes nothing.
  std::vector<uint8_t> data;
  int error = 0;
  if (!cyc_read_file(source, kMediaFileMax, &data, &error)) return 0;
  if (same_content(m->info.sram_path, data)) return 1;  // nothing would be replaced
  if (!back_up_save(m->info.sram_path)) return 0;
  return save_atomic(m->info.sram_path, data.data(), data.size()) ? 1 : 0;
}

int launcher_model_clear_sram(LauncherModel *m) {
  if (!m || !m->info.sram_path || !m->info.sram_path[0]) return 0;
  const char *save = m->info.sram_path;
  struct stat st {};
  if (!exists(save, &st)) return errno == ENOENT;
  if (!back_up_save(save)) return 0;
  return unlink(save) == 0;
}

// ---- MSU-1 copy of the image

void launcher_model_apply_msu1_patch(LauncherModel *m) {
  if (!m || !m->msu1_patch_pending || !m->rom_present || !m->info.msu1_patch_path || !m->info.msu1_patch_path[0])
    return;
  const char *patch_path = m->info.msu1_patch_path;
  std::vector<uint8_t> image, patch;
  int error = 0;
  if (!cyc_read_file(m->rom_path, kMediaFileMax, &image, &error) ||
      !cyc_read_file(patch_path, kMediaFileMax, &patch, &error))
    return;
  uint8_t *result = nullptr;
  uint64_t result_len = 0;
  RomPatchFailure why = ROM_PATCH_FAILED_NONE;
  if (!ips_apply(image.data(), image.size(), patch.data(), patch.size(), &result, &result_len, &why)) {
    if (why == ROM_PATCH_FAILED_TOO_LARGE)
      std::fprintf(stderr, "launcher: IPS patch failed (%s): the result would be larger than %llu MB\n", patch_path,
                   (unsigned long long)(kRomPatchOutputMax >> 20));
    else
      std::fprintf(stderr, "launcher: IPS patch failed (%s)\n", patch_path);
    return;
  }
  // dir/game.sfc becomes dir/game.msu1.sfc.
  const char *name = launcher_file_name_part(m->rom_path);
  const char *dot = std::strrchr(name, '.');
  int dir_len = int(name - m->rom_path);
  int stem_len = dot ? int(dot - name) : int(std::strlen(name));
  char out[600];
  int n = std::snprintf(out, sizeof out, "%.*s%.*s.msu1%s", dir_len, m->rom_path, stem_len, name, dot ? dot : "");
  if (n < 0 || n >= int(sizeof out)) {
    std::fprintf(stderr, "launcher: cannot write %s.msu1 copy: path too long\n", m->rom_path);
    std::free(result);
    return;
  }
  CycAtomicFile file;
  if (!cyc_atomic_open(&file, out)) {
    std::fprintf(stderr, "launcher: cannot write %s\n", out);
    std::free(result);
    return;
  }
  cyc_atomic_write(&file, result, size_t(result_len));
  std::free(result);
  if (!cyc_atomic_commit(&file)) {
    std::fprintf(stderr, "launcher: short write to %s\n", out);
    return;
  }
  std::fprintf(stderr, "launcher: wrote MSU-1 patched ROM: %s\n", out);
  m->msu1_patch_done = 1;
  launcher_model_set_rom(m, out);
}

void launcher_model_skip_msu1_patch(LauncherModel *m) {
  if (!m || !m->msu1_patch_pending) return;
  m->msu1_patch_pending = 0;
  m->msu1_patch_done = 1;
}

// ---- Game password

void launcher_model_password_reload(LauncherModel *m) {
  if (!m) return;
  m->password_text[0] = 0;
  const char *record = m->info.password_record_path;
  const char *text = m->info.password_text_path;
  if (record && record[0]) {
    read_record(m, m->password_text);
  } else if (text && text[0]) {
    read_text_line(text, m->password_text);
  }
}

int launcher_model_password_commit(LauncherModel *m, const char *text) {
  if (!m) return 0;
  const char *record = m->info.password_record_path;
  const char *text_path = m->info.password_text_path;
  if (!record || !record[0]) {
    if (!text_path || !text_path[0]) return 0;
    std::string line = std::string(text ? text : "") + "\n";
    if (!launcher_write_text_replace(text_path, line.c_str())) return 0;
    launcher_model_password_reload(m);
    return 1;
  }
  uint8_t digits[kDigits];
  if (!text || !text[0] || !parse_digits(text, digits) || !write_record(m, digits)) return 0;
  launcher_model_password_reload(m);
  return 1;
}
