// ROM test harness: loads a cartridge image, powers the machine on and runs whole frames through the
// interpreter, then reads the results the public test ROMs leave in memory.
// Test-only code: never linked into the program; it must not change the machine beyond what a console does.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Loads an image file. With add_prg_ram, an image whose header declares no PRG RAM is loaded from a
// temporary in-memory copy whose header declares 8 KB (the test ROMs' development cartridge had it).
// False (with a reason in *why when given) when the file cannot be read or the loader refuses it.
bool harness_load_file(const std::string &path, bool add_prg_ram, std::string *why = nullptr);
bool harness_load_image(std::string image, bool add_prg_ram, std::string *why = nullptr);

// Powers the loaded machine on: region 0 NTSC, 1 PAL; align is the CPU/PPU clock alignment.
void harness_power_on(uint8_t region = 0, uint32_t align = 0);

// Runs one frame (until the PPU ends it). False when the frame did not end within a generous CPU
// cycle budget (a chip that never ends the frame); the frame is then cut there.
bool harness_run_frame();
// Runs n frames; returns the number of frames that had to be cut (0 when all ended normally).
int harness_run_frames(int n);
// Presses the console's reset button (a warm reset: the CPU takes the reset sequence at its next fetch).
void harness_press_reset();
// Frames run since the last power-on.
int harness_frame_count();

// Memory as the CPU sees it, without side effects: CPU RAM ($0000-$1FFF) and work RAM ($6000-$7FFF).
uint8_t harness_cpu_ram(uint16_t address);
bool harness_wram(uint16_t address, uint8_t *value);
// Zero-terminated text at $6004 (at most 4000 characters); empty without work RAM.
std::string harness_text6000();

struct HarnessResult {
  bool passed = false;
  int frames = 0;       // frames run
  int status = -1;      // blargg6000: $6000 at the end (-1 without signature); ram: the byte found
  std::string text;     // blargg6000: the $6004 text; ram: empty
  std::string detail;   // why it failed, in one line
};

// blargg6000: runs until $6000 < $80 with the signature present, or max_frames. Reset requests ($81)
// are answered by a reset press 10 frames after the request.
HarnessResult harness_run_blargg6000(const std::string &path, int max_frames, bool add_prg_ram,
                                     uint8_t region = 0, uint32_t align = 0);
// ram:ADDR=VALUE or ram:ADDR1-ADDR2=VALUE: runs `frames` frames, pressing reset at reset_frames, then
// compares memory.
HarnessResult harness_run_ram(const std::string &path, const std::string &criterion, int frames,
                              const std::vector<int> &reset_frames, bool add_prg_ram,
                              uint8_t region = 0, uint32_t align = 0);

// One row of the test-ROM manifest.
struct HarnessManifestRow {
  std::string path, mapper, region, criterion, area, note;
  int frames = 0;
  std::vector<int> reset_frames;
  bool needs_prg_ram = false;  // the note asks for 8 KB of RAM at $6000
};
bool harness_manifest_row(const std::string &relative_path, HarnessManifestRow *row);

// Runs a ROM of the manifest by its criterion (blargg6000 or ram:...). Other criteria fail with a detail.
HarnessResult harness_run_manifest(const std::string &relative_path, uint32_t align = 0);
