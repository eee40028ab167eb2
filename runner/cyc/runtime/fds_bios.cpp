// Finding and checking the disk system's BIOS, and telling disk images from other files. Reads
// files through the capped reader only; never writes, and never accepts a BIOS by anything but its
// size and CRC-32.
#include "runtime/fds_bios.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "base/crc32.h"
#include "base/files.h"
#include "hw/fds/fds.h"
#include "runtime/image_check.h"
#include "runtime/runner.h"

const uint32_t cyc_fds_bios_builtin_crc = 0x5E607DCFu;

namespace {

// The one size cyc_fds_bios_check accepts. A sidecar may name another size, but that can only turn
// a file down.
constexpr uint32_t BIOS_SIZE = 8192;
constexpr size_t SIDECAR_MAX = 1u << 20;
constexpr size_t BIOS_FILE_MAX = CYC_IMAGE_FILE_MAX;  // anything larger is surely not a BIOS

// cyc_fds_bios_locate compares these by pointer, not by text, so a candidate's source must be one
// of these three constants and not an equal string from elsewhere.
const char *const SOURCE_CLI = "--fds-bios";
const char *const SOURCE_SETTINGS = "config.ini [FDS] Bios";
const char *const SOURCE_TOML = "game.toml [fds] bios";

bool given(const char *path) { return path && path[0]; }

// " key = 0x%x", also with the number between double quotes.
bool hex_value(const char *line, const char *key, uint32_t *out) {
  // Builds the sscanf pattern at run time: "%%x" comes out as "%x", so key "crc32" gives " crc32 =
  // 0x%x". A space in the pattern matches any run of blanks or none, so "crc32=0x12" is read too.
  // On no match *out keeps its value.
  char plain[64], quoted[64];
  std::snprintf(plain, sizeof plain, " %s = 0x%%x", key);
  std::snprintf(quoted, sizeof quoted, " %s = \"0x%%x\"", key);
  unsigned v = 0;
  if (std::sscanf(line, plain, &v) == 1 || std::sscanf(line, quoted, &v) == 1) {
    *out = v;
    return true;
  }
  return false;
}

}  // namespace

bool cyc_fds_sidecar_read(const char *bios_path, CycFdsSidecar *out) {
  // Cleared before the first return, so a false result leaves every has_ flag at 0.
  std::memset(out, 0, sizeof *out);
  if (!given(bios_path)) return false;
  std::string path(bios_path);
  const size_t dot = path.rfind('.');
  const size_t sep = path.find_last_of("/\\");
  // The dot must come after the last separator to count as an extension: "a/bios.rom" becomes
  // "a/bios.toml", while "a.d/bios" keeps its folder name and becomes "a.d/bios.toml".
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) path.resize(dot);
  path += ".toml";
  std::vector<uint8_t> text;
  if (!cyc_read_file(path.c_str(), SIDECAR_MAX, &text, nullptr)) return false;
  char line[256];
  size_t at = 0;
  // Section headings are not looked at: a key counts wherever it stands in the file.
  while (cyc_next_line(text, &at, line, sizeof line)) {
    uint32_t v = 0;
    unsigned size = 0;
    if (hex_value(line, "crc32", &v)) out->has_crc = 1, out->crc = v;
    if (std::sscanf(line, " size = %u", &size) == 1) out->has_size = 1, out->size = size;
    // Kept to 16 bits, so 0x12345 is stored as 0x2345; the pointer below is kept to 8 bits.
    if (hex_value(line, "hle_id_check", &v)) out->has_id_check = 1, out->id_check = v & 0xFFFF;
    if (hex_value(line, "hle_id_pointer", &v)) out->has_id_pointer = 1, out->id_pointer = v & 0xFF;
  }
  return true;
}

uint32_t cyc_fds_bios_expected(const char *path, uint32_t crc, uint32_t *size) {
  if (size) *size = BIOS_SIZE;
  // A CRC given by the caller ends the search here, so the sidecar is not opened and its size has
  // no effect either.
  if (crc) return crc;
  CycFdsSidecar side;
  if (!cyc_fds_sidecar_read(path, &side)) return cyc_fds_bios_builtin_crc;
  if (side.has_size && size) *size = side.size;
  return side.has_crc ? side.crc : cyc_fds_bios_builtin_crc;
}

// The check's message; the longest (a refusal naming a sidecar's size) fits with room to spare.
__attribute__((format(printf, 2, 3))) static void set_message(CycFdsBiosCheck *out, const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(out->message, sizeof out->message, format, args);
  va_end(args);
}

void cyc_fds_sidecar_size_note(uint32_t expected_size, const char *before, const char *after, char *out, size_t size) {
  if (expected_size == BIOS_SIZE)
    std::snprintf(out, size, "%s", "");
  else
    std::snprintf(out, size, "%sits sidecar's size %u is refused: the BIOS is %u bytes%s", before, expected_size,
                  BIOS_SIZE, after);
}

int32_t cyc_fds_bios_check(const char *path, uint32_t expected_crc, int keep, CycFdsBiosCheck *out) {
  // Clears the whole record, data pointer included, without freeing: a caller that reuses a record
  // must first take or delete[] the bytes it holds.
  std::memset(out, 0, sizeof *out);
  if (given(path)) {
    std::snprintf(out->path, sizeof out->path, "%s", path);
    out->expected_crc = cyc_fds_bios_expected(path, expected_crc, &out->expected_size);
  }
  std::vector<uint8_t> bytes;
  int error = 0;
  if (!given(path) || !cyc_read_file(path, BIOS_FILE_MAX, &bytes, &error)) {
    // Counts as a wrong file (2), not a missing one (1), because cyc_fds_bios_locate stops at 2
    // but tries the next candidate after 1. Nothing was kept from the read, so the size comes from
    // stat.
    if (error == CYC_FILE_TOO_LARGE) {
      // Larger than any image: certainly not the BIOS, and not worth reading to the end.
      struct stat st {};
      if (stat(path, &st) == 0) out->size = (uint64_t)st.st_size;
      out->status = 2;
      char note[96];
      cyc_fds_sidecar_size_note(out->expected_size, "; ", "", note, sizeof note);
      set_message(out, "Not the FDS BIOS: more than %zu bytes (expected %u bytes, CRC %08X%s)", BIOS_FILE_MAX,
                  BIOS_SIZE, out->expected_crc, note);
      return out->status;
    }
    out->status = 1;
    std::snprintf(out->message, sizeof out->message, "Cannot read %s", given(path) ? path : "(no file)");
    return out->status;
  }
  out->size = bytes.size();
  out->crc = cyc_crc32(0, bytes.data(), bytes.size());
  // Both size tests matter. With a sidecar size of 16384, a 16384-byte file passes the first and
  // fails the second, and an 8192-byte file fails the first, so such a sidecar has every file
  // refused.
  if (out->size == out->expected_size && out->size == BIOS_SIZE && out->crc == out->expected_crc) {
    out->status = 0;
    std::snprintf(out->message, sizeof out->message, "FDS BIOS OK (CRC %08X)", out->crc);
    // The copy is made for an accepted BIOS alone; with any other status data stays null.
    if (keep) {
      out->data = new uint8_t[BIOS_SIZE];
      std::memcpy(out->data, bytes.data(), BIOS_SIZE);
    }
    return out->status;
  }
  out->status = 2;
  char note[96];
  cyc_fds_sidecar_size_note(out->expected_size, "; ", "", note, sizeof note);
  set_message(out, "Not the FDS BIOS: %zu bytes, CRC %08X (expected %u bytes, CRC %08X%s)", (size_t)out->size,
              out->crc, BIOS_SIZE, out->expected_crc, note);
  return out->status;
}

int32_t cyc_fds_bios_locate(const CycFdsBiosSources *sources, int keep, CycFdsBiosCheck *out) {
  const CycFdsBiosSources none{};
  const CycFdsBiosSources &s = sources ? *sources : none;
  struct Candidate {
    const char *path, *source;
  } candidates[2];
  int count = 0;
  // A command-line path stands alone: when it cannot be read, the settings and the build default
  // are not tried in its place.
  if (given(s.cli_path)) {
    candidates[count++] = {s.cli_path, SOURCE_CLI};
  } else {
    if (given(s.settings_path)) candidates[count++] = {s.settings_path, SOURCE_SETTINGS};
    if (given(s.toml_path)) candidates[count++] = {s.toml_path, SOURCE_TOML};
  }
  bool settings_gone = false;
  for (int i = 0; i < count; i++) {
    const Candidate &c = candidates[i];
    const int32_t status = cyc_fds_bios_check(c.path, s.expected_crc, keep, out);
    // An unreadable file passes the turn to the next candidate. A readable but wrong one ends the
    // search, so the user hears about that file.
    if (status == 1) {
      if (c.source == SOURCE_SETTINGS) settings_gone = true;
      continue;
    }
    out->source = c.source;
    if (status == 0 && c.source != SOURCE_SETTINGS)
      std::snprintf(out->message, sizeof out->message, "%sFDS BIOS OK (CRC %08X), from %s",
                    settings_gone ? "The selected file is gone; " : "", out->crc, c.source);
    return status;
  }
  // No candidate could be read. The record still holds the last failed one, so it is cleared
  // before the summary is written.
  std::memset(out, 0, sizeof *out);
  out->status = 1;
  if (given(s.cli_path)) {
    out->source = SOURCE_CLI;
    std::snprintf(out->path, sizeof out->path, "%s", s.cli_path);
    std::snprintf(out->message, sizeof out->message, "Cannot read --fds-bios %s", s.cli_path);
  } else {
    std::snprintf(out->message, sizeof out->message, "%sNo FDS BIOS selected",
                  settings_gone ? "The selected file is gone. " : "");
  }
  return out->status;
}

int cyc_fds_image_file(const char *path) {
  if (!given(path)) return 0;
  std::vector<uint8_t> b;
  if (!cyc_read_file(path, CYC_IMAGE_FILE_MAX, &b, nullptr) || b.empty()) return 0;
  const size_t size = b.size();
  NesCartImage cart;
  // Cartridges are ruled out first, so a file that reads as one is not taken for a disk whatever
  // its name.
  if (nes_cart_image(b.data(), size, &cart)) return 0;
  // Whole sides of 65536 bytes: 131072 gives 2, and anything shorter than one side gives 0, which
  // means not a disk.
  if (cyc_image_qd_name(path)) return (int)(size / 65536);
  // The header's fifth byte is the side count, hence the test for 5 bytes although 4 are compared.
  if (size >= 5 && std::memcmp(b.data(), "FDS\x1A", 4) == 0) return b[4];
  static const char DISK_INFO[] = "\x01*NINTENDO-HVC*";
  if (size >= sizeof DISK_INFO - 1 && std::memcmp(b.data(), DISK_INFO, sizeof DISK_INFO - 1) == 0) {
    // A raw dump keeps the block CRC, low byte first, at offsets 56 and 57 with the next block's
    // type 2 at 58, and has 65536 bytes a side. Without the CRC a side is 65500 bytes, so 131000
    // gives 2.
    const bool raw = size > 58 && b[58] == 2 && (uint16_t)(b[56] | b[57] << 8) == fds_block_crc(0x8408, b.data(), 56);
    return (int)(size / (raw ? 65536 : 65500));
  }
  return 0;
}
