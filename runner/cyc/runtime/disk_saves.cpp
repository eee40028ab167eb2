// Disk saves ("QXFDSAV"): the changed sides written whole through the atomic writer, read back and
// put back at start, the IPS export against the image file as loaded and the Mesen-style IPS import,
// and the policy that decides when to save. A refused or damaged file is never applied in part and
// never overwritten; a save that cannot be written keeps the changes pending and says so.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/crc32.h"
#include "base/files.h"
#include "hw/diag/ring.h"
#include "runtime/disk.h"

namespace {

constexpr uint32_t PLAIN_SIDE = 65500;
constexpr size_t SAVE_FILE_MAX = 64u << 20;

struct FdsSave {
  std::string path, ips_path;
  bool active;  // a disk image was set up
  std::vector<uint8_t> image;
  NesFdsImage form;
  uint32_t crc, bytes;
  uint64_t fnv;
  uint16_t sides, side_size;
  CycFdsOptions options;
  uint64_t saved_generation;
  long frame;
  long first_change = -1;
  uint32_t idle;
  uint32_t written, failed;
  char status[96];
  int loaded_source = -1;
  uint32_t loaded_sides, loaded_size;
};
FdsSave fds_save;

void put16(uint8_t *p, uint32_t v) { p[0] = (uint8_t)v, p[1] = (uint8_t)(v >> 8); }
void put32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }
uint32_t get32(const uint8_t *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint16_t get16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

void set_status(const char *text) { std::snprintf(fds_save.status, sizeof fds_save.status, "%s", text); }
const char *plural(uint32_t n) { return n == 1 ? "" : "s"; }

// The side data of the image: side count x side size bytes, zeros where a short file ends.
void side_identity(FdsSave &s) {
  s.sides = (uint16_t)s.form.side_count;
  s.side_size = (uint16_t)s.form.side_size;
  s.bytes = (uint32_t)s.form.side_count * s.form.side_size;
  uint32_t crc = 0;
  uint64_t fnv = 0xCBF29CE484222325ull;
  const size_t start = (size_t)s.form.header;
  for (uint32_t i = 0; i < s.bytes; i++) {
    const uint8_t b = start + i < s.image.size() ? s.image[start + i] : 0;
    crc = cyc_crc32(crc, &b, 1);
    fnv = (fnv ^ b) * 0x100000001B3ull;
  }
  s.crc = crc;
  s.fnv = fnv;
}

bool side_changed(uint32_t side) {
  uint32_t n = 0, base_n = 0;
  const uint8_t *now = cyc_fds_side_stream(side, &n);
  const uint8_t *base = cyc_fds_side_base(side, &base_n);
  return now && base && (n != base_n || std::memcmp(now, base, n) != 0);
}

std::vector<uint8_t> build_save_file(const std::vector<uint32_t> &changed) {
  size_t size = 44;
  for (uint32_t side : changed) {
    uint32_t n = 0;
    cyc_fds_side_stream(side, &n);
    size += 12 + n;
  }
  std::vector<uint8_t> f(size, 0);
  std::memcpy(f.data(), "QXFDSAV\x1A", 8);
  put32(&f[8], 1);
  put32(&f[12], fds_save.crc);
  std::memcpy(&f[16], &fds_save.fnv, 8);
  put32(&f[24], fds_save.bytes);
  put16(&f[28], fds_save.sides);
  put16(&f[30], fds_save.side_size);
  f[32] = fds_save.options.profile != 0;
  f[33] = fds_save.options.crc_mode == 1;
  f[34] = fds_save.options.write_at == 1 ? 2 : 0;
  f[35] = (uint8_t)changed.size();
  size_t at = 40;
  for (uint32_t side : changed) {
    uint32_t n = 0;
    const uint8_t *stream = cyc_fds_side_stream(side, &n);
    f[at] = (uint8_t)side;
    put32(&f[at + 4], n);
    put32(&f[at + 8], cyc_crc32(0, stream, n));
    std::memcpy(&f[at + 12], stream, n);
    at += 12 + n;
  }
  put32(&f[at], cyc_crc32(0, f.data(), at));
  return f;
}

// One side's 65,500 bytes rebuilt from its stream's blocks; false when they did not fit.
bool rebuild_side(uint32_t side, uint8_t *area) {
  std::memset(area, 0, PLAIN_SIDE);
  uint32_t n = 0;
  const uint8_t *s = cyc_fds_side_stream(side, &n);
  size_t at = 0, out = 0;
  uint32_t file_size = 0;
  bool fits = true;
  while (s) {
    while (at < n && s[at] != 0x80) at++;
    if (at + 1 >= n) break;
    at++;
    const uint8_t type = s[at];
    const size_t length = type == 1 ? 56 : type == 2 ? 2 : type == 3 ? 16 : type == 4 ? file_size + 1 : 1;
    if (at + length > n) break;
    if (type == 3) file_size = get16(s + at + 13);
    for (size_t k = 0; k < length; k++) {
      if (out < PLAIN_SIDE) area[out++] = s[at + k];
      else fits = false;
    }
    at += length + 2;
  }
  return fits;
}

bool export_ips() {
  const FdsSave &s = fds_save;
  const size_t header = (size_t)s.form.header;
  std::vector<uint8_t> rebuilt(header + (size_t)s.sides * PLAIN_SIDE, 0);
  if (header) {
    std::memcpy(rebuilt.data(), "FDS\x1A", 4);
    rebuilt[4] = (uint8_t)s.sides;
  }
  bool cut = false;
  for (uint32_t side = 0; side < s.sides; side++)
    if (!rebuild_side(side, &rebuilt[header + (size_t)side * PLAIN_SIDE])) cut = true;
  std::vector<uint8_t> image(rebuilt.size(), 0);
  std::memcpy(image.data(), s.image.data(), std::min(image.size(), s.image.size()));
  const std::vector<uint8_t> patch = nes_fds_ips_diff(image.data(), rebuilt.data(), rebuilt.size());
  const bool ok = save_atomic(s.ips_path.c_str(), patch.data(), patch.size());
  if (!ok) std::fprintf(stderr, "cannot write %s\n", s.ips_path.c_str());
  if (cut) std::fputs("--fds-export-ips: a side's blocks exceed 65500 bytes; cut there\n", stderr);
  return ok;
}

// Puts a new stream on a side that differs from it; false when the media refuses it.
bool put_back(uint32_t side, const uint8_t *bytes, uint32_t length) {
  return cyc_fds_set_side_stream(side, bytes, length);
}

}  // namespace

void fds_save_setup(const char *save_path, const char *ips_path, const uint8_t *image, size_t size,
                    const NesFdsImage &form, const CycFdsOptions &options) {
  FdsSave &s = fds_save;
  s.active = true;
  s.path = save_path ? save_path : "";
  s.ips_path = ips_path ? ips_path : "";
  s.image.assign(image, image + size);
  s.form = form;
  s.form.data = s.image.data();
  s.options = options;
  side_identity(s);
  s.first_change = -1;
  set_status(s.path.empty() ? "SAVING OFF" : "");
}

bool fds_save_load() {
  FdsSave &s = fds_save;
  const char *path = s.path.c_str();
  std::vector<uint8_t> f;
  int error = 0;
  if (!cyc_read_file(path, SAVE_FILE_MAX, &f, &error)) {
    if (error == ENOENT) {
      set_status("NO SAVE YET");
      std::printf("fds: no disk save yet at %s; writes will be saved there\n", path);
      return true;
    }
    std::fprintf(stderr, "cannot read disk save %s: %s\n", path, cyc_file_error_text(error));
    return false;
  }
  const char *reason = nullptr;
  const size_t n = f.size();
  struct Record {
    uint32_t side, length;
    size_t at;
  };
  std::vector<Record> records;
  if (n < 44 || std::memcmp(f.data(), "QXFDSAV\x1A", 8) != 0 || get32(&f[n - 4]) != cyc_crc32(0, f.data(), n - 4)) {
    reason = "corrupt or truncated";
  } else if (get32(&f[8]) > 1) {
    reason = "written by a newer version";
  } else if (get32(&f[8]) == 0 || get32(&f[36]) != 0 || f[35] > get16(&f[28])) {
    reason = "corrupt or truncated";
  } else {
    size_t at = 40;
    int previous = -1;
    for (uint32_t r = 0; r < f[35] && !reason; r++) {
      if (n - 4 - at < 12) {
        reason = "corrupt or truncated";
        break;
      }
      const uint32_t side = f[at], length = get32(&f[at + 4]);
      if (side >= get16(&f[28]) || f[at + 1] || f[at + 2] || f[at + 3] || (int)side <= previous || length < 1 ||
          length > 1048576 || length > n - 4 - at - 12 || get32(&f[at + 8]) != cyc_crc32(0, &f[at + 12], length)) {
        reason = "corrupt or truncated";
        break;
      }
      records.push_back({side, length, at + 12});
      previous = (int)side;
      at += 12 + length;
    }
    if (!reason && at != n - 4) reason = "corrupt or truncated";
    uint64_t fnv;
    std::memcpy(&fnv, &f[16], 8);
    if (!reason && (get32(&f[12]) != s.crc || fnv != s.fnv || get32(&f[24]) != s.bytes || get16(&f[28]) != s.sides ||
                    get16(&f[30]) != s.side_size))
      reason = "made for a different disk image";
  }
  if (reason) {
    std::fprintf(stderr, "disk save %s is %s; not applied, left as it is (move it away to start from the image)\n",
                 path, reason);
    return false;
  }
  for (const Record &r : records)
    if (!put_back(r.side, &f[r.at], r.length)) {
      std::fprintf(stderr, "disk save %s: side %u could not be put back\n", path, r.side);
      return false;
    }
  std::printf("fds: disk save %s: %u changed side%s put back\n", path, (unsigned)records.size(),
              plural((uint32_t)records.size()));
  set_status("SAVE LOADED");
  s.loaded_source = 0;
  s.loaded_sides = (uint32_t)records.size();
  s.loaded_size = (uint32_t)n;
  return true;
}

bool fds_save_import_ips(const char *path) {
  FdsSave &s = fds_save;
  std::vector<uint8_t> patch;
  if (!cyc_read_file(path, SAVE_FILE_MAX, &patch, nullptr)) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return false;
  }
  size_t length = 0;
  std::vector<uint8_t> result;
  NesFdsImage form;
  bool ok = nes_fds_ips_apply(patch.data(), patch.size(), s.image.data(), s.image.size(), nullptr, 0, &length);
  if (ok) {
    result.assign(std::max(length, s.image.size()) + (1u << 17), 0);
    ok = nes_fds_ips_apply(patch.data(), patch.size(), s.image.data(), s.image.size(), result.data(), result.size(),
                           &length);
    result.resize(length);
  }
  ok = ok && nes_fds_image(result.data(), result.size(), s.options.raw_sides ? 3 : 0, &form) &&
       form.side_count == s.form.side_count;
  // Every side's stream is built before anything is put back: a bad patch changes nothing.
  std::vector<std::vector<uint8_t>> streams;
  for (uint32_t side = 0; ok && side < form.side_count; side++) {
    const size_t offset = (size_t)form.header + (size_t)side * form.side_size;
    const uint32_t n = nes_fds_side_stream(result.data(), result.size(), offset, form.side_size, form.form == 3,
                                           s.options, nullptr);
    std::vector<uint8_t> stream(n);
    nes_fds_side_stream(result.data(), result.size(), offset, form.side_size, form.form == 3, s.options, stream.data());
    streams.push_back(std::move(stream));
  }
  uint32_t changed = 0;
  for (uint32_t side = 0; ok && side < streams.size(); side++) {
    uint32_t n = 0;
    const uint8_t *now = cyc_fds_side_stream(side, &n);
    if (n == streams[side].size() && std::memcmp(now, streams[side].data(), n) == 0) continue;
    ok = put_back(side, streams[side].data(), (uint32_t)streams[side].size());
    changed++;
  }
  if (!ok) {
    std::fprintf(stderr, "%s is not a Mesen disk save for this image\n", path);
    return false;
  }
  std::printf("fds: Mesen save %s: %u side%s from it%s\n", path, changed, plural(changed),
              s.path.empty() ? "" : " (written to the disk save at the next save)");
  set_status("MESEN SAVE LOADED");
  s.loaded_source = 1;
  s.loaded_sides = changed;
  s.loaded_size = (uint32_t)patch.size();
  return true;
}

void fds_save_mark_saved() { fds_save.saved_generation = cyc_fds_disk_generation(); }

bool fds_save_flush(int reason) {
  FdsSave &s = fds_save;
  if (!s.active || cyc_fds_disk_generation() == s.saved_generation) return true;
  std::vector<uint32_t> changed;
  for (uint32_t side = 0; side < cyc_fds_side_count(); side++)
    if (side_changed(side)) changed.push_back(side);
  bool ok = true;
  if (!s.path.empty()) {
    const std::vector<uint8_t> file = build_save_file(changed);
    const uint32_t count = (uint32_t)changed.size();
    char text[96];
    if (save_atomic(s.path.c_str(), file.data(), file.size())) {
      cyc_ring_push_len(RING_FDS_SAVE, (uint32_t)reason * 2 + 1, count, (uint32_t)file.size());
      s.written++;
      std::printf("[cyc disk] f=%ld saved %u changed side%s to %s\n", s.frame, count, plural(count), s.path.c_str());
      std::snprintf(text, sizeof text, "SAVED F%ld", s.frame);
    } else {
      cyc_ring_push_len(RING_FDS_SAVE, (uint32_t)reason * 2, count, (uint32_t)file.size());
      s.failed++;
      std::fprintf(stderr, "cannot write disk save %s; previous file retained\n", s.path.c_str());
      std::snprintf(text, sizeof text, "SAVE FAILED F%ld", s.frame);
      ok = false;
    }
    set_status(text);
  }
  if (!s.ips_path.empty() && !export_ips()) ok = false;
  if (ok) {
    s.first_change = -1;
    s.saved_generation = cyc_fds_disk_generation();
  } else {
    s.idle = 0;
    s.first_change = s.frame;
  }
  return ok;
}

void cyc_host_frame_done(long frame) {
  FdsSave &s = fds_save;
  s.frame = frame;
  if (!s.active || !cyc_is_fds()) {
    s.first_change = -1;
    return;
  }
  if (cyc_fds_disk_generation() == s.saved_generation) {
    s.first_change = -1;
    return;
  }
  if (s.first_change < 0) {
    s.first_change = frame;
    s.idle = 0;
    if (!s.path.empty()) set_status("UNSAVED");
  }
  if (cyc_fds_motor_on()) {
    s.idle = 0;
  } else if (++s.idle >= 60) {
    fds_save_flush(1);
    return;
  }
  if (frame - s.first_change >= 3600) fds_save_flush(4);
}

void cyc_host_disk_ejected() {
  if (cyc_is_fds()) fds_save_flush(2);
}
const char *cyc_host_disk_save_status() { return fds_save.status; }
const char *fds_save_path() { return fds_save.path.empty() ? nullptr : fds_save.path.c_str(); }
uint32_t fds_saves_written() { return fds_save.written; }
uint32_t fds_saves_failed() { return fds_save.failed; }
int fds_save_loaded(uint32_t *sides, uint32_t *file_size) {
  if (sides) *sides = fds_save.loaded_sides;
  if (file_size) *file_size = fds_save.loaded_size;
  return fds_save.loaded_source;
}

void disk_startup_powered_on() {
  if (fds_save.loaded_source >= 0)
    cyc_ring_push_len(RING_FDS_LOAD, (uint32_t)fds_save.loaded_source, fds_save.loaded_sides, fds_save.loaded_size);
}
