// Reasons a game image is refused, in the words a player can act on: not found, not a regular
// file, empty, not an iNES or FDS image, cut off, a board this program lacks. Never loads the
// image into the machine and never writes anything.
#include "runtime/image_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/files.h"
#include "hw/hw.h"
#include "runtime/disk.h"
#include "runtime/runner.h"

bool cyc_image_qd_name(const char *path) {
  const size_t n = path ? std::strlen(path) : 0;
  return n >= 3 && (!std::strcmp(path + n - 3, ".qd") || !std::strcmp(path + n - 3, ".QD"));
}

void cyc_image_read_reason(int error, char *reason, size_t size) {
  const char *text = error == ENOENT                ? "not found"
                     : error == CYC_FILE_TOO_LARGE   ? "larger than any cartridge or disk image"
                     : error == CYC_FILE_EMPTY_PATH  ? "no file name"
                                                     : cyc_file_error_text(error);
  std::snprintf(reason, size, "%s", text);
}

void cyc_image_cartridge_reason(const CycInesCheck &why, char *reason, size_t size) {
  switch (why.refusal) {
    case CYC_INES_SIZE_FIELD: std::snprintf(reason, size, "its NES 2.0 header gives an impossible ROM size"); break;
    case CYC_INES_NO_PRG: std::snprintf(reason, size, "its header gives no PRG ROM"); break;
    case CYC_INES_CUT_OFF:
      std::snprintf(reason, size, "cut off (expected %llu bytes, found %llu)", (unsigned long long)why.expected,
                    (unsigned long long)why.found);
      break;
    case CYC_INES_BOARD: std::snprintf(reason, size, "board %u not supported", why.mapper); break;
    case CYC_INES_DISK_BOARD: std::snprintf(reason, size, "board 20 is the disk system: use the disk image"); break;
    case CYC_INES_CONSOLE:
      std::snprintf(reason, size, "made for the Vs. System, PlayChoice-10 or another console (not supported)");
      break;
    case CYC_INES_TIMING: std::snprintf(reason, size, "Dendy timing not supported"); break;
    case CYC_INES_RAM: std::snprintf(reason, size, "its header asks for more RAM than any board has"); break;
    case CYC_INES_VARIANT:
      std::snprintf(reason, size, "board %u (submapper %u) not supported with the sizes its header gives", why.mapper,
                    why.submapper);
      break;
    default: std::snprintf(reason, size, "not an iNES or FDS image"); break;
  }
}

bool cyc_image_bytes_usable(const char *path, const uint8_t *bytes, size_t size, char *reason, size_t reason_size) {
  if (reason_size) reason[0] = 0;
  if (size == 0) {
    std::snprintf(reason, reason_size, "empty");
    return false;
  }
  NesCartImage cart;
  CycInesCheck why;
  if (nes_cart_image(bytes, size, &cart)) {
    if (cyc_ines_check(bytes, size, &why)) return true;
    cyc_image_cartridge_reason(why, reason, reason_size);
    return false;
  }
  NesFdsImage disk;
  if (nes_fds_image(bytes, size, cyc_image_qd_name(path) ? 3 : 0, &disk)) return true;
  if (disk.status == 2) {
    // A disk image whose first side is not all there.
    if (disk.form == 1 && disk.side_count == 0) {
      std::snprintf(reason, reason_size, "its FDS header gives no disk sides");
      return false;
    }
    const uint64_t sides = disk.side_count ? disk.side_count : 1;
    std::snprintf(reason, reason_size, "cut off (expected %llu bytes, found %zu)",
                  (unsigned long long)(disk.header + sides * disk.side_size), size);
    return false;
  }
  cyc_ines_check(bytes, size, &why);
  cyc_image_cartridge_reason(why, reason, reason_size);
  return false;
}

bool cyc_image_file_usable(const char *path, char *reason, size_t reason_size) {
  std::vector<uint8_t> file;
  int error = 0;
  if (!cyc_read_file(path, CYC_IMAGE_FILE_MAX, &file, &error)) {
    cyc_image_read_reason(error, reason, reason_size);
    return false;
  }
  return cyc_image_bytes_usable(path, file.data(), file.size(), reason, reason_size);
}
