// Disk-system test fixtures: a builder of synthetic disk images (files, sides, the three image
// forms), the project's test BIOS and test programs, and a loader that starts a disk machine.
// Test-only code: never linked into the program.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "hw/hw.h"

struct FdsTestFile {
  uint8_t id = 0;
  std::string name = "FILE";
  uint16_t address = 0;
  uint8_t type = 0;  // 0 CPU memory, 1 pattern tables, 2 name tables
  std::vector<uint8_t> data;
};

struct FdsTestSide {
  uint8_t side = 0, disk = 0;
  uint8_t boot_code = 0;
  std::string name = "TST";
  std::vector<FdsTestFile> files;
  int file_count = -1;  // the file-count block's value; -1 = the number of files
};

enum class FdsForm { FWNES, PLAIN, RAW };
const char *fds_form_name(FdsForm form);

// The 56-byte disk-info block of a side.
std::vector<uint8_t> fds_info_block(const FdsTestSide &side);
// A side's blocks in disk order (disk info, file count, then each file's header and data block).
std::vector<std::vector<uint8_t>> fds_side_blocks(const FdsTestSide &side);
// One side's data: 65,500 bytes of blocks back to back, or 65,536 with each block's CRC after it.
std::vector<uint8_t> fds_side_data(const FdsTestSide &side, bool raw);
std::vector<uint8_t> fds_image(const std::vector<FdsTestSide> &sides, FdsForm form);

// Files built at build time (test BIOS, its sidecar, test programs); empty when missing.
std::vector<uint8_t> fds_fixture(const std::string &name);
std::string fds_fixture_path(const std::string &name);

// The vectors file of a test program ($DFF6: NMI, NMI, NMI, reset, IRQ at $6003, $6000, $6006).
FdsTestFile fds_vectors_file(uint8_t id);
// The swapper program's disk: side A boots it and holds files 2 and 3, side B holds files 1 and 2.
std::vector<FdsTestSide> fds_swapper_sides();
// A one-side disk booting the sound program.
std::vector<FdsTestSide> fds_sound_sides();

// Loads BIOS and image (cyc_load_fds); false with "cannot load disk image" or the BIOS reason.
bool fds_load(const std::vector<uint8_t> &bios, const std::vector<uint8_t> &image, const CycFdsOptions *options,
              std::string *message);
// Test BIOS + image, NTSC power-on and the CPU's power-on; the assist configured from the sidecar.
bool fds_start(const std::vector<uint8_t> &image, const CycFdsOptions *options, bool auto_swap, bool fast_load,
               std::string *message);
// The test BIOS sidecar's disk-ID routine and pointer.
CycFdsHleConfig fds_sidecar_config(bool auto_swap, bool fast_load);

uint8_t fds_peek(uint16_t address);
