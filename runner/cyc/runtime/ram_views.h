// RAM views (translated functions for code the game copies into RAM, valid only while their bytes
// are unchanged) and the capture log of RAM code that ran on the interpreter. Main thread only;
// the store watch runs inside the bus write, so it never allocates unless capturing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct CycRamViewRange {
  uint16_t address, length;
};

// One generated RAM view (read-only data of the generated program).
struct CycRamView {
  void (*function)();  // runs from its entry until it leaves the view, like a generated chunk
  const uint16_t *entries;
  uint16_t entry_count;
  const CycRamViewRange *ranges;
  uint16_t range_count;
  const uint8_t *data;  // the expected bytes of all ranges, in range order
  uint32_t hash;        // shown by the view list
  uint32_t image;       // recorded with volatile bytes
};

uint32_t cyc_ramview_count();
bool cyc_ramview_capture_start();
bool cyc_ramview_capturing();
// Merges the file at path (when there is one) and replaces it whole with the merged tables, through
// a temporary beside it. Number of insn lines, or -1 when not capturing, when the file there cannot
// be read, or when the new one cannot be written (the old one is then left as it was).
long cyc_ramview_capture_write(const char *path, const char *program_name);
void cyc_ramview_list(FILE *out);

// Between the views and the capture tables (not for other callers).
uint32_t ramview_watch_index(uint16_t address, bool prg_ram);  // 0xFFFFFFFF outside RAM
void ramcap_interp(uint16_t pc, uint32_t index);
void ramcap_volatile(uint16_t address, uint8_t value, uint32_t image);
