// Cartridge record and board dispatch: PRG/CHR slots, work RAM, mirroring, the cart entry points.
// All board state lives in hw_cart (each board's registers in its own record, declared beside the
// board); every entry point calls the loaded board's operation from its row (boards/row.h).
// The per-cycle and per-dot entries never allocate and never print.
//
// Sections: slot words; HwCart and where its board records lie; dispatch entries; expansion sound in
// spans; image loaders.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "hw/boards/eeprom_regs.h"
#include "hw/boards/row.h"
#include "hw/boards/jaleco_regs.h"
#include "hw/boards/mmc5/mmc5_regs.h"
#include "hw/boards/namco_regs.h"
#include "hw/boards/rambo_regs.h"
#include "hw/boards/sunsoft_regs.h"
#include "hw/boards/vrc_regs.h"
#include "hw/fds/fds_block.h"

// Slot word bits of prg_off.
constexpr uint32_t HW_SLOT_WRAM = 0x80000000u;     // slot maps work RAM (offset & 0x1FFFF into wram)
constexpr uint32_t HW_SLOT_OPEN_BUS = 0x40000000u; // nothing drives the bus in this slot

struct HwCart {
  // ---- Image part (filled by the loader; survives hw_cart_power_on).
  uint8_t *prg_rom;
  uint32_t prg_size, prg_banks;  // bytes; buffer size in 4 KB units
  uint8_t *chr_mem;
  uint32_t chr_size, chr_banks;  // bytes; power-of-two buffer size in 1 KB units
  uint8_t chr_is_ram;
  uint32_t chr_ram_base, chr_ram_size;
  uint8_t chr_writable[8];
  uint8_t chr_ciram_mask;
  uint32_t prg_off[8];
  uint32_t chr_off[8];
  uint32_t image_prg_size, image_chr_size, prg_ram_size, prg_nvram_size;
  uint32_t image_chr_ram_size, image_chr_nvram_size;
  uint16_t image_mapper;
  uint8_t nes2, submapper, four_screen, vertical, battery, trainer, timing;
  uint64_t header_size;
  uint32_t wram_size, wram_base;
  uint16_t mapper;
  uint8_t mirroring;  // 0 horizontal, 1 vertical, 2 one-screen lower, 3 one-screen upper
  uint8_t ppu_watch, has_irq, is_fds;
  HwEeprom eeprom[2];
  HwBarcode barcode;
  uint8_t exram[1024];   // MMC5 expansion RAM; Namco 163 internal RAM (first 128 bytes battery-backed)
  uint8_t wram[131072];  // volatile part first (prg_ram_size bytes), battery part after it

  // ---- Board part: zeroed by hw_cart_power_on from `shift` to the end of the record.
  uint8_t wram_present, wram_readable, wram_writable;
  uint8_t shift, shift_count, ctrl, chr0, chr1, prg;
  uint64_t write_stamp;
  uint8_t bank_select;
  uint8_t reg[8];
  uint8_t mirror_reg, ram_protect;
  uint8_t irq_latch, irq_counter, irq_reload, irq_enable, irq_out;
  uint8_t a12;
  // Derived at power-on and on register writes, never hashed: CHR reads are plain slot reads with
  // no side effect (the PPU may index chr_mem itself), and the address watch does nothing but
  // remember A12 right now (the PPU may report only the last address of a run).
  uint8_t chr_plain, ppu_watch_inert;
  // Derived at power-on: the address watch acts only on A12 changes, at the time of the dot.
  uint8_t ppu_watch_edges;
  uint64_t a12_low_since;
  uint8_t latch;
  uint8_t prot_reads;
  uint8_t pattern_pending;
  uint16_t pattern_addr;
  uint16_t vrc_chr[8];
  uint16_t irq_latch16, irq_counter16;
  int16_t irq_prescaler;
  uint8_t irq_mode;

  // The disk system's drive and sound registers.
  HwFdsBlock fds;

  HwMmc5Block mmc5;

  // Each board's own registers, declared beside the board. Their places and sizes are the saved
  // layout (the static_asserts below keep them).
  HwVrc6Regs vrc6;
  HwVrc7Regs vrc7;
  HwNamcoRegs namco;
  HwJalecoRegs jaleco;
  HwRamboRegs rambo;
  HwFme7Regs fme7;
  HwS5bRegs s5b;
};
// The saved layout: where each board's record lies in the cartridge record.
static_assert(offsetof(HwCart, fds) == 133152 && offsetof(HwCart, mmc5) == 133376 &&
                  offsetof(HwCart, vrc6) == 133488 && offsetof(HwCart, vrc7) == 133508 &&
                  offsetof(HwCart, vrc7.vrc7_phase) == 133576 && offsetof(HwCart, namco) == 133586 &&
                  offsetof(HwCart, jaleco) == 133612 && offsetof(HwCart, rambo) == 133632 &&
                  offsetof(HwCart, fme7) == 133659 && offsetof(HwCart, s5b) == 133676 &&
                  sizeof(HwCart) == 133712,
              "the cartridge record is saved as it lies: a board record moved");
extern HwCart hw_cart;
extern uint8_t hw_prg_modified;

void hw_cart_power_on();
// Brings the cartridge record up to date: the APU's owed sound steps, then a board part clocked
// lazily (the MMC5's sound) runs the cycles it owes. Whatever copies, hashes or overwrites the
// record whole calls it first.
void hw_cart_sync();
void hw_cart_cpu_write(uint16_t address, uint8_t value);
bool hw_cart_cpu_read(uint16_t address, uint8_t *value);
// The per-cycle and per-dot entries (hw_cart_cpu_read_snoop, hw_cart_cpu_clock, hw_cart_irq,
// hw_cart_ppu_rd, hw_cart_nt_read) are inline, in boards/hooks.h.
void hw_cart_cpu_clock_late();
void hw_cart_ppu_addr_watched(uint16_t address);
uint8_t hw_cart_chr_read(uint16_t address);
void hw_cart_ppu_data_read();
int hw_cart_nt_write(uint16_t address, uint8_t value);
uint32_t hw_cart_nt_a10(uint16_t address);
uint32_t hw_cart_mmc5_chr_index(uint16_t address);
double hw_cart_audio_level();
// Expansion sound mixed in spans. On a board whose level can be told ahead (HW_SOUND_SPANS: so far
// the MMC5) the APU may owe the sound steps of quiet cycles as it does without expansion sound, and
// run them later together with the board's: its clock only counts the cycles (one before each APU
// step), and the APU's span mixer runs them through these three, in spans on which both levels stay:
//   hw_cart_sound_steady(n): of the next n owed cycles, how many leave the level as it is now;
//   hw_cart_sound_run(k): runs the oldest k owed cycles;
//   hw_cart_sound_level(): the level after the cycles run so far (what hw_cart_audio_level adds).
// Anything else that reads or changes the board's sound runs the APU's owed steps first
// (apu_sound_sync), so that the board never moves past a cycle the APU has not mixed. The other
// boards with expansion sound (HW_SOUND_PER_CYCLE) make the APU mix every cycle as it comes.
// A board whose level is a function of one byte it keeps (HW_SOUND_KEYED: the disk system's sound
// without its output filter) lets the APU owe its steps too: the first owed step reads that byte as
// it stands (hw_board_sound_key), the board's clock tells each later change (apu_key_moved), and the
// owed steps mix the levels of the values noted.
enum : uint8_t { HW_SOUND_NONE, HW_SOUND_SPANS, HW_SOUND_PER_CYCLE, HW_SOUND_KEYED };
extern uint8_t hw_board_sound;  // decided by hw_cart_power_on
extern const uint8_t *hw_board_sound_key;  // HW_SOUND_KEYED: the byte the level follows
double hw_cart_sound_key_level(uint8_t key);
uint32_t hw_cart_sound_steady(uint32_t n);
void hw_cart_sound_run(uint32_t k);
double hw_cart_sound_level();
// The cycles the span board's clock has counted and its sound has not run yet; while the APU owes
// steps it is their number plus one for the current cycle (the board clock comes first).
// hw_cart_sound_owed(): the cycles counted and not run yet (inline, in boards/hooks.h).
// Takes HW_ROAD_SOUND_SPANS from the switch mask (hw_roads_set_off calls it): set, every board with
// expansion sound takes the per-cycle road (the reference).
void hw_cart_sound_spans_changed();
uint8_t hw_cart_famicom_only();
// PRG ROM (not work RAM, not open bus) is mapped at address; inline: the runner asks per instruction.
inline uint8_t hw_prg_is_rom(uint16_t address) {
  if (address < 0x8000) return 0;
  return (hw_cart.prg_off[(address >> 12) & 7] >> 24) <= 0x3F ? 1 : 0;
}
uint8_t hw_prg_is_stable();
uint8_t hw_cart_supports(uint32_t mapper);
const char *hw_cart_mapper_name(uint32_t mapper);
uint64_t hw_cart_state_hash(uint64_t seed);
void hw_cart_state_dump(FILE *f);
size_t hw_cart_sound_snapshot_size();
void hw_cart_sound_snapshot(void *destination);
void hw_cart_sound_restore(const void *source);
void hw_cart_sound_reloaded();

// What an iNES / NES 2.0 header says once the iNES 1.0 defaults and the known-dumps corrections
// are applied, read without loading anything (zeroed first). The loader builds the cartridge from
// this same record, so the runner's saves and identity check can never read a header otherwise.
struct NesCartImage {
  uint32_t prg_size, chr_size, prg_ram, prg_nvram, chr_ram, chr_nvram;
  uint16_t mapper;
  uint8_t submapper, nes2, four_screen, vertical, battery, trainer, timing, console;
  uint64_t data_offset;  // 16, or 528 with a trainer
};
// False unless the bytes start with "NES" 0x1A and hold the PRG and CHR the header promises;
// whether a board of ours takes the image is cyc_ines_check's question.
bool nes_cart_image(const uint8_t *bytes, size_t size, NesCartImage *out);

// Image loaders. Both leave the previous cartridge untouched when they return false.
struct CycFdsOptions;
struct CycInesCheck;
// Reads the header once, checks and loads: image (when given) gets that reading, why (when given)
// which rule a refused image broke (CYC_INES_OK with false: out of memory).
bool cyc_load_ines(const uint8_t *data, size_t size, NesCartImage *image = nullptr, CycInesCheck *why = nullptr);
// What cyc_load_ines would decide, without touching the cartridge: true when it would load; else
// refusal says which rule the image broke (with the sizes or board it concerns).
enum : int {
  CYC_INES_OK = 0,
  CYC_INES_NOT_INES,     // no "NES" $1A header
  CYC_INES_SIZE_FIELD,   // a NES 2.0 ROM size that cannot be
  CYC_INES_NO_PRG,       // less than 4 KB of PRG ROM
  CYC_INES_CUT_OFF,      // shorter than header, trainer and ROMs (expected, found)
  CYC_INES_BOARD,        // a board this program does not have (mapper)
  CYC_INES_DISK_BOARD,   // board 20, which only the disk loader builds
  CYC_INES_CONSOLE,      // Vs. System, PlayChoice-10 or another console type
  CYC_INES_TIMING,       // NES 2.0 Dendy timing
  CYC_INES_RAM,          // more work RAM or CHR RAM than any board has
  CYC_INES_VARIANT,      // a known board in a variant or with sizes it does not come in (mapper, submapper)
};
struct CycInesCheck {
  int refusal;
  uint64_t expected, found;  // bytes, for CYC_INES_CUT_OFF
  uint32_t mapper, submapper;
};
bool cyc_ines_check(const uint8_t *data, size_t size, CycInesCheck *out);
bool cyc_load_fds(const uint8_t *bios, size_t bios_size, const uint8_t *image, size_t image_size,
                  const CycFdsOptions *options);

#include "hw/boards/hooks.h"
