// The generated program: the empty one (no name, no translated banks, no hook sites, no RAM
// views), so no identity check is made and every instruction runs on the interpreter.
// A translator's output replaces this file; it must keep exactly this shape and these names.
#include "hw/hw.h"
#include "runtime/cyc.h"
#include "runtime/native.h"

// Indexed by 4 KB PRG bank (0-31) and CPU window ((address >> 12) & 7).
static const CycNativeView VIEWS[32][8] = {};

const char *const cyc_native_program_name = nullptr;
const char *const cyc_native_display_name = nullptr;
const uint32_t cyc_native_prg_hash = 0;
const uint32_t cyc_native_cart_hash = 0;
const uint8_t cyc_native_console = 0;
const uint32_t cyc_native_fds_bios_crc32 = 0;
const char *const cyc_native_fds_image_path = nullptr;
const char *const cyc_native_fds_bios_path = nullptr;
const char *const cyc_native_fds_hle = nullptr;
const uint32_t cyc_native_hook_site_count = 0;
const CycHookSite *const cyc_native_hook_sites = nullptr;
const uint32_t cyc_native_ram_view_count = 0;
const CycRamView *const cyc_native_ram_views = nullptr;

static const CycNativeView *native_view(uint16_t address) {
  if (!hw_prg_is_rom(address) || !hw_prg_is_stable()) return nullptr;
  uint32_t bank = hw_prg_bank4(address);
  if (bank > 31) return nullptr;
  const CycNativeView *v = &VIEWS[bank][(address >> 12) & 7];
  if (!v->bits || !(v->bits[(address & 0xFFF) >> 3] >> (address & 7) & 1)) return nullptr;
  return v;
}

bool cyc_native_has(uint16_t address) { return native_view(address) != nullptr; }

void cyc_native_run() {
  if (hw_frame_done) return;
  for (;;) {
    if (cyc_hook_hit || cpu.jammed) return;
    const CycNativeView *v = native_view(cpu.pc);
    if (!v || !v->chunks) return;
    CycChunk chunk = v->chunks[(cpu.pc & 0xFFF) >> 10];
    if (!chunk) return;
    chunk();
    if (hw_frame_done) return;
  }
}
