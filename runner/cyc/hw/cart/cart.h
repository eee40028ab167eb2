// Cartridge record and board dispatch: PRG/CHR slots, work RAM, mirroring, the board table.
// All board state lives in hw_cart; every board entry point switches on hw_cart.mapper.
// The per-cycle and per-dot entries never allocate and never print.
//
// Sections: slot words; the record's blocks (EEPROM, bar code, MMC5); HwCart; board families, facts,
// blocks and image rules; the board table; hooks and dispatch entries; expansion sound in spans;
// image loaders.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "hw/fds/fds_block.h"

// Slot word bits of prg_off.
constexpr uint32_t HW_SLOT_WRAM = 0x80000000u;     // slot maps work RAM (offset & 0x1FFFF into wram)
constexpr uint32_t HW_SLOT_OPEN_BUS = 0x40000000u; // nothing drives the bus in this slot

// One serial EEPROM (X24C01 / X24C02) as the Bandai boards drive it bit by bit.
struct HwEeprom {
  uint8_t ee_data[256];  // contents (battery-backed)
  uint16_t ee_size;      // 128, 256 or 0 (absent)
  uint8_t ee_scl, ee_sda;  // line levels at the last update
  uint8_t ee_out;          // the device pulls the data line low
  uint8_t ee_state;        // 0 idle, 1 first byte, 2 word address, 3 data in, 4 ack, 5 data out, 6 master ack
  uint8_t ee_next;
  uint8_t ee_bits, ee_shift;
  uint8_t ee_addr;
  uint8_t ee_page[4];
  uint8_t ee_pending;
  uint8_t ee_page_base;
  uint8_t ee_ack_phase;
  uint64_t ee_busy_until;  // CPU cycle at which a started write completes (0 = none)
};

// Datach bar-code reader: one byte per module (0 dark, 1 light). 208 bytes.
struct HwBarcode {
  uint8_t bits[192];
  uint32_t count;   // modules in bits
  uint32_t period;  // CPU cycles per module
  uint64_t start;   // CPU cycle at which the pattern starts
};

// MMC5 pulse channel (12 bytes with its padding byte).
struct HwMmc5Pulse {
  uint8_t reg[4];  // $5000-$5003 / $5004-$5007; reg[1] is never written
  uint8_t length, step, env_volume, env_divider, env_start;
  uint16_t timer;
};

// The MMC5 block: hashed byte by byte (padding included, kept zero by power-on) and saved whole with
// the record, so its layout is fixed.
struct HwMmc5Block {
  uint8_t m5_prg[5];      // $5113 (RAM bank at $6000), $5114-$5117
  uint16_t m5_chr[12];    // $5120-$512B pre-shifted to 1 KB units
  uint8_t m5_prg_mode, m5_chr_mode;
  uint8_t m5_ram_protect[2];  // $5102, $5103: RAM writes need 2 and 1
  uint8_t m5_exram_mode, m5_nt_map, m5_fill_tile, m5_fill_attr, m5_chr_upper, m5_last_set_b;
  uint8_t m5_ppuctrl, m5_ppumask;  // copies of the CPU's $2000 / $2001 writes
  uint8_t m5_split_ctrl, m5_split_scroll, m5_split_bank, m5_split_y, m5_split_tile, m5_split_active;
  // 0 multiplicand, 1 multiplier, 2 IRQ line, 3 IRQ enable, 4 IRQ pending, 5 in frame, 6 line counter,
  // 7 read examined, 8 CPU cycles without PPU reads, 9 repeated-address count, 10 fetch number,
  // 11 expansion-RAM byte of the tile, 12 background fetch.
  uint8_t m5_scan[13];
  uint16_t m5_last_addr, m5_split_nt;
  uint8_t m5_cl3[2];  // $5207 direction, $5208 data
  uint8_t m5_timer_running, m5_timer_irq;
  uint16_t m5_timer;
  uint64_t m5_timer_stamp;
  HwMmc5Pulse m5_pulse1, m5_pulse2;
  uint16_t m5_frame_div;
  uint8_t m5_snd_enable, m5_pcm_mode, m5_pcm_irq, m5_pcm_level;
};
static_assert(sizeof(HwMmc5Block) == 112, "the MMC5 block is hashed and saved as 112 bytes");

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

  // Disk system (mapper 20): drive and sound registers.
  HwFdsBlock fds;

  // MMC5 block.
  HwMmc5Block mmc5;

  // VRC6 sound block.
  uint8_t vrc6_reg[9];
  uint8_t vrc6_control;
  uint8_t vrc6_step[3];
  uint8_t vrc6_accumulator;
  uint16_t vrc6_timer[3];

  // VRC7 block (the FM core itself lives outside the record).
  uint8_t vrc7_reg[64];
  uint8_t vrc7_address;
  uint64_t vrc7_phase;
  int16_t vrc7_output;

  // Namco 163 / 175 / 340 block.
  uint8_t namco_reg[16];
  uint8_t namco_ram_enable, namco_snd_addr, namco_auto_inc, namco_divider, namco_channel;
  uint16_t namco_irq_counter;  // bit 15 enable
  int16_t namco_sample;

  // Jaleco SS88006 block.
  uint8_t jaleco_prg[3];
  uint8_t jaleco_chr[8];
  uint8_t jaleco_ram_ctrl;
  uint8_t jaleco_irq_reload[4];
  uint8_t jaleco_irq_ctrl, jaleco_mirror;
  uint16_t jaleco_irq_counter;

  // Tengen RAMBO-1 block.
  uint8_t rambo_reg[16];
  uint8_t rambo_cycle_mode, rambo_prescaler, rambo_irq_delay;
  uint8_t rambo_nt[8];

  // Sunsoft FME-7 block.
  uint8_t fme7_command;
  uint8_t fme7_chr[8];
  uint8_t fme7_prg[4];
  uint8_t fme7_mirror, fme7_irq_ctrl;
  uint16_t fme7_counter;

  // Sunsoft 5B block.
  uint8_t s5b_reg[16];
  uint8_t s5b_address, s5b_prescaler, s5b_noise_toggle, s5b_noise_div, s5b_tone_out;
  uint8_t s5b_env_level, s5b_env_attack, s5b_env_hold;
  uint16_t s5b_tone_count[3], s5b_env_count;
  uint32_t s5b_lfsr;
};
extern HwCart hw_cart;
extern uint8_t hw_prg_modified;

// The board families: each has its own entry points, which switch on the board number inside.
enum HwBoardFamily : uint8_t {
  BOARD_NONE,      // no board of ours: the first 32 KB of PRG and 8 KB of CHR, nothing else
  BOARD_DISCRETE,  // discrete logic (discrete.cpp)
  BOARD_MMC1,
  BOARD_MMC3,      // the MMC3 and the chips built like it (mmc3.cpp)
  BOARD_VRC,       // Konami VRC1-VRC7 (vrc.cpp)
  BOARD_ASIC,      // the other mapper chips (asic.cpp)
  BOARD_MMC5,
  BOARD_FDS,       // the disk system's RAM adapter
};

// What the rest of the machine asks about a board (HwMapperRow::facts).
enum : uint32_t {
  BOARD_PPU_WATCH = 1u << 0,    // the PPU reports every address-bus value to hw_cart_ppu_addr_watched
  BOARD_WRAM = 1u << 1,         // 8 KB work RAM when the record carries no image description
  BOARD_CPU_CLOCK = 1u << 2,    // counts CPU cycles (hw_cart_cpu_clock)
  BOARD_IRQ = 1u << 3,          // has_irq at power-on
  BOARD_IRQ_UNLESS_SUB3 = 1u << 4,  // has_irq unless submapper 3 (the VRC2 sharing the number)
  BOARD_FAMICOM = 1u << 5,      // its sound needs the cartridge pins only a Famicom has
  BOARD_SOUND = 1u << 6,        // expansion sound (hw_cart_audio_level)
  BOARD_CHR_HOOK = 1u << 7,     // pattern reads go through the board, never plain slot reads
  BOARD_RD_HOOK = 1u << 8,      // the board follows the PPU's /RD line
  BOARD_NT_HOOK = 1u << 9,      // nametable reads and writes reach the board first
  BOARD_A10_HOOK = 1u << 10,    // the board drives CIRAM A10
  BOARD_DATA_READ = 1u << 11,   // the board counts $2007 reads
  BOARD_EEPROM = 1u << 12,      // an EEPROM in place of the work-RAM window
  BOARD_DEFERS = 1u << 19,      // its CPU side never waits on the PPU's dots: PPU work may run late
  BOARD_CHR_INDEX = 1u << 20,   // pattern addresses are the board's own (hw_cart_mmc5_chr_index), and
                                // the PPU runs its background tiles by the board's rules
  // iNES 1.0 defaults (a header with no NES 2.0 RAM fields):
  BOARD_RAM_BATTERY = 1u << 13,     // ram_unset only with the battery flag
  BOARD_RAM_CHR_ROM = 1u << 14,     // ram_unset (and BOARD_WRAM) only with more than 8 KB of CHR
  BOARD_NVRAM_ONLY = 1u << 15,      // the RAM is battery-backed or absent, never volatile
  BOARD_NVRAM_ALWAYS = 1u << 16,    // ... and present without the battery flag
  BOARD_CHR_RAM_ALWAYS = 1u << 17,  // CHR RAM next to CHR ROM
  BOARD_FOUR_SCREEN = 1u << 18,     // four-screen nametables on the board
  // Header readings (iNES 1.0, or NES 2.0 with submapper 0):
  BOARD_DUMP_SCAN = 1u << 21,        // NES 2.0 submapper 0 is still looked up in the known dumps
  BOARD_SUB_BY_BATTERY = 1u << 22,   // no known dump: submapper 1 with the battery flag, else 2
  BOARD_FOUR_SCREEN_SUB3 = 1u << 23, // iNES 1.0 four-screen bit means submapper 3, not four screens
  // Memories and what the runner may do with them:
  BOARD_EEPROM_PAIR = 1u << 24,      // a 256-byte EEPROM of its own (eeprom[0]) beside the cartridge's
                                     // (eeprom[1], the header's size), which is battery slot 0
  BOARD_BARCODE = 1u << 25,          // a bar code reader (cyc_scan_barcode)
  BOARD_EXRAM_SUB1 = 1u << 26,       // submapper 1 keeps the board RAM (exram) battery-backed without
                                     // the battery flag; without this fact battery work RAM backs it
  BOARD_NVRAM_ERASED = 1u << 27,     // battery work RAM reads $FF until a save is loaded
  BOARD_EXTRA_LINES = 1u << 28,      // takes extra scanlines after the visible frame (the MMC3 board)
  BOARD_OUTER_PRG = 1u << 29,        // PRG above 256 KB is picked by a register outside the PRG banks
                                     // (hw_prg_is_stable asks the family)
  BOARD_WIDE_BANK_SELECT = 1u << 30, // bank_select indexes reg[] unmasked: a stored one past 7 is refused
};

// The board's record blocks that the state hash and the text dump take (HwMapperRow::blocks).
enum : uint16_t {
  BLOCK_PATTERN = 1u << 0,    // pattern_pending, pattern_addr
  BLOCK_MMC5 = 1u << 1,       // the MMC5 record
  BLOCK_FDS = 1u << 2,        // the disk adapter's state
  BLOCK_NAMCO = 1u << 3,      // namco_reg .. namco_sample and chr_ciram_mask
  BLOCK_COUNTER16 = 1u << 4,  // vrc_chr, the 16-bit IRQ counter, its prescaler, mode and write stamp
  BLOCK_VRC6 = 1u << 5,       // the VRC6 sound channels (with BLOCK_COUNTER16)
  BLOCK_VRC7 = 1u << 6,       // the VRC7 sound registers and FM core (with BLOCK_COUNTER16)
  BLOCK_RAMBO = 1u << 7,      // rambo_reg .. rambo_nt
  BLOCK_JALECO = 1u << 8,     // jaleco_prg .. jaleco_irq_counter
  BLOCK_FME7 = 1u << 9,       // the FME-7 and 5B blocks
  BLOCK_EEPROM = 1u << 10,    // both EEPROM records (with the bar code on a BOARD_BARCODE board)
  BLOCK_UNDUMPED = 1u << 11,  // the text dump leaves out this board's BLOCK_PATTERN and BLOCK_COUNTER16
                              // (the hash takes them; the dump's lines stay as they always were)
};

// Which image rule a header of the board must pass (HwMapperRow::image): submappers, RAM and
// ROM sizes, four-screen. Each rule is one case of the loader's check.
enum HwImageRule : uint8_t {
  IMAGE_SUB0,          // submapper 0 only
  IMAGE_SUB_TO_1,      // submapper 0 or 1
  IMAGE_SUB_TO_2,      // submapper 0 to 2
  IMAGE_SUB_TO_3,      // submapper 0 to 3
  IMAGE_PLAIN_8K_RAM,  // submapper 0, no four-screen, at most 8 KB of work RAM
  IMAGE_NO_EXTRAS,     // submapper 0, no four-screen
  IMAGE_MMC1,
  IMAGE_MMC5,
  IMAGE_FCG,           // Bandai FCG / LZ93D50
  IMAGE_NAMCO163,
  IMAGE_G101,
  IMAGE_NTDEC2722,
  IMAGE_SUNSOFT4,
  IMAGE_IREM_JALECO78,
  IMAGE_OEKA_KIDS,
  IMAGE_BA_JUMP2,
  IMAGE_DATACH,
  IMAGE_X24C01,
  IMAGE_CNROM_PROTECT,
  IMAGE_NAMCO175,
  IMAGE_TQROM,         // CHR ROM and 8 KB CHR RAM
  IMAGE_LROG017,       // CHR ROM, 8 KB CHR RAM and four screens
};

// One row of the board table.
struct HwMapperRow {
  uint32_t mapper;
  const char *name;
  HwBoardFamily family;
  uint32_t facts;
  // iNES 1.0 work RAM: ram_fixed bytes whatever byte 8 says (also the NES 2.0 default when the
  // header names none), else ram_unset bytes when byte 8 is 0, else byte 8 x 8 KB.
  uint32_t ram_fixed, ram_unset;
  uint32_t chr_ram;  // iNES 1.0 CHR RAM with no CHR ROM (0: 8 KB)
  HwImageRule image;
  uint16_t exram;   // bytes of board RAM (hw_cart.exram) in the memory hash (and battery image when backed)
  uint16_t blocks;  // BLOCK_* bits
};
extern const HwMapperRow *const MAPPERS;
extern const uint32_t MAPPERS_COUNT;
// The row of a board number (a row of family BOARD_NONE and no facts for boards we do not have).
const HwMapperRow &hw_board_row(uint32_t mapper);
// A copy of the row of the cartridge as hw_cart_power_on last found it, for the per-cycle
// dispatchers (a copy: its family and facts are one load each, like the board number was).
extern HwMapperRow hw_board;
// The per-cycle and per-dot hooks the loaded board has, decided from its row by hw_cart_power_on:
// the bus and the PPU call none that the board lacks.
// The MMC5 and the disk adapter have most of them and are called directly.
enum : uint8_t {
  HW_HOOK_MMC5 = 1u << 0,       // the MMC5: every hook below, its own functions
  HW_HOOK_FDS = 1u << 1,        // the disk adapter: PRG read watch and its own IRQ line
  HW_HOOK_CPU_CLOCK = 1u << 2,  // another board that counts CPU cycles
  HW_HOOK_PPU_RD = 1u << 3,     // another board that follows the PPU's /RD line
  HW_HOOK_NT = 1u << 4,         // another board that answers nametable reads first
};
extern uint8_t hw_board_hooks;
void mmc5_cpu_read_snoop(uint16_t address, uint8_t value);
void mmc5_cpu_clock();
uint8_t mmc5_irq();
void mmc5_ppu_rd(uint8_t level);
int mmc5_nt_read(uint16_t address, uint8_t read, uint8_t *value);
void fds_hle_snoop(uint16_t address);
bool fds_irq();

void hw_cart_power_on();
// Brings the cartridge record up to date: the APU's owed sound steps, then a board part clocked
// lazily (the MMC5's sound) runs the cycles it owes. Whatever copies, hashes or overwrites the
// record whole calls it first.
void hw_cart_sync();
void hw_cart_cpu_write(uint16_t address, uint8_t value);
bool hw_cart_cpu_read(uint16_t address, uint8_t *value);
[[gnu::always_inline]] inline void hw_cart_cpu_read_snoop(uint16_t address, uint8_t value) {
  if (!(hw_board_hooks & (HW_HOOK_MMC5 | HW_HOOK_FDS))) return;
  if (hw_board_hooks & HW_HOOK_MMC5) {
    // The MMC5 acts only on $8000-$BFFF in PCM read mode and on the NMI vector.
    if (address < 0xC000 ? (hw_cart.mmc5.m5_pcm_mode & 1) != 0 : (address & 0xFFFE) == 0xFFFA)
      mmc5_cpu_read_snoop(address, value);
  } else {
    fds_hle_snoop(address);
  }
}
void hw_cart_cpu_clock_board();
[[gnu::always_inline]] inline void hw_cart_cpu_clock() {
  if (!(hw_board_hooks & (HW_HOOK_MMC5 | HW_HOOK_CPU_CLOCK))) return;
  if (hw_board_hooks & HW_HOOK_MMC5) mmc5_cpu_clock();
  else hw_cart_cpu_clock_board();
}
void hw_cart_cpu_clock_late();
[[gnu::always_inline]] inline uint8_t hw_cart_irq() {
  if (!(hw_board_hooks & (HW_HOOK_MMC5 | HW_HOOK_FDS))) return hw_cart.irq_out != 0;
  if (hw_board_hooks & HW_HOOK_MMC5) return mmc5_irq();
  return fds_irq() ? 1 : 0;
}
void hw_cart_ppu_addr_watched(uint16_t address);
void hw_cart_ppu_rd_board(uint8_t level);
[[gnu::always_inline]] inline void hw_cart_ppu_rd(uint8_t level) {
  if (!(hw_board_hooks & (HW_HOOK_MMC5 | HW_HOOK_PPU_RD))) return;
  if (hw_board_hooks & HW_HOOK_MMC5) mmc5_ppu_rd(level);
  else hw_cart_ppu_rd_board(level);
}
uint8_t hw_cart_chr_read(uint16_t address);
void hw_cart_ppu_data_read();
int hw_cart_nt_read_board(uint16_t address, uint8_t read, uint8_t *value);
[[gnu::always_inline]] inline int hw_cart_nt_read(uint16_t address, uint8_t read, uint8_t *value) {
  if (!(hw_board_hooks & (HW_HOOK_MMC5 | HW_HOOK_NT))) return 0;
  if (hw_board_hooks & HW_HOOK_MMC5) return mmc5_nt_read(address, read, value);
  return hw_cart_nt_read_board(address, read, value);
}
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
enum : uint8_t { HW_SOUND_NONE, HW_SOUND_SPANS, HW_SOUND_PER_CYCLE };
extern uint8_t hw_board_sound;  // decided by hw_cart_power_on
uint32_t hw_cart_sound_steady(uint32_t n);
void hw_cart_sound_run(uint32_t k);
double hw_cart_sound_level();
// The cycles the span board's clock has counted and its sound has not run yet; while the APU owes
// steps it is their number plus one for the current cycle (the board clock comes first).
extern uint64_t mmc5_sound_owed;
[[gnu::always_inline]] inline uint64_t hw_cart_sound_owed() { return mmc5_sound_owed; }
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
