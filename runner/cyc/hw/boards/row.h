// The board table's row: a board's facts and its operations. The cart entry points (cart.cpp) call
// the loaded board's operations through hw_board, a copy of its row; nothing outside hw/boards/ asks
// which board it is. A board is one file (its operations and image rule), one record of registers
// in the cartridge record, and one row in table.cpp.
// No per-board objects: a row is data, its operations plain functions keyed by the board number.
#pragma once
#include <cstdint>
#include <cstdio>

struct NesCartImage;
struct HwOwnFetch;  // boards/own_fetch.h

// The board families, as the image loader and MAPPERS.md group the rows. Nothing switches on them:
// a family is the files its boards' operations come from.
enum HwBoardFamily : uint8_t {
  BOARD_NONE,      // no board of ours: the first 32 KB of PRG and 8 KB of CHR, nothing else
  BOARD_DISCRETE,  // discrete logic (discrete.cpp)
  BOARD_MMC1,
  BOARD_MMC3,      // the MMC3 and the chips built like it (mmc3.cpp)
  BOARD_VRC,       // Konami VRC1-VRC7 (vrc*.cpp)
  BOARD_ASIC,      // the other mapper chips (one file per maker, asic.h)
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
                                // the PPU's batched roads fetch by the board's rules (own_fetch)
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
                                     // (hw_prg_is_stable asks the row's prg_stable)
  BOARD_WIDE_BANK_SELECT = 1u << 30, // bank_select indexes reg[] unmasked: a stored one past 7 is refused
  BOARD_DISK = 1u << 31,             // the disk system's RAM adapter: built by the disk loader only
};

// How the CPU bus treats a board beyond its plain decode (HwBoardOps::bus). The facts select the
// rules in boards/bus_rules.h, which the bus asks inline on the accesses they concern; a board
// without them is decoded plainly (register writes at $4020 and up find the PPU current, reads too).
enum : uint8_t {
  BOARD_BUS_RULES = 1u << 0,    // sees every CPU write (ops.cpu_write whatever the address); its own
                                // rules say which accesses reach its PPU side and which end a window
  BOARD_BUS_VECTORS = 1u << 1,  // acts on the CPU's fetch of the NMI vector with its PPU side current
  BOARD_BUS_QUIET_CLOCK = 1u << 2,  // its CPU clock runs on the quiet road too (board_quiet_clock)
};
// The quiet road's view of $4000-$7FFF on a board that maps memory there: page n ($n*400) of the
// stretch's table, the work-RAM index of $6000, whether writes to $6000-$7FFF store there.
struct HwQuietPages {
  const uint8_t **page;
  uint32_t low_base;
  uint8_t low_write;
};
struct HwBoardBus {
  uint8_t rules;         // BOARD_BUS_*
  uint32_t window_road;  // the road switch bit (hw/roads.h) that keeps its defer window off; 0: none
  // Fills the pages of $4000-$7FFF that read on the quiet road when a stretch opens (null: none of
  // its own but plain RAM the row's facts give).
  void (*quiet_pages)(HwQuietPages &pages);
};

// A board's operations. Those a fact names are called only on boards with that fact (a row with the
// fact and no operation does not build); the others are called on every board and default to doing
// nothing of the board's own.
struct HwBoardOps {
  void (*power_on)();                             // its initial banking and registers
  bool (*cpu_write)(uint16_t address, uint8_t value);  // true: taken (no work-RAM store follows)
  // -1: the work-RAM window at $6000-$7FFF decides; 0: open bus; 1: the board drove *value.
  int (*cpu_read)(uint16_t address, uint8_t *value);
  void (*cpu_read_snoop)(uint16_t address, uint8_t value);  // HW_HOOK_SNOOP: it looks at PRG reads
  void (*cpu_clock)();                            // BOARD_CPU_CLOCK
  void (*cpu_clock_late)();                       // HW_HOOK_LATE_CLOCK: after the cycle's sound samples
  uint8_t (*irq)();                               // HW_HOOK_IRQ: its own IRQ line (else hw_cart.irq_out)
  void (*ppu_watch)(uint16_t address);            // BOARD_PPU_WATCH
  void (*ppu_rd)(uint8_t level);                  // BOARD_RD_HOOK
  uint8_t (*chr_read)(uint16_t address);          // BOARD_CHR_HOOK
  void (*ppu_data_read)();                        // BOARD_DATA_READ
  int (*nt_read)(uint16_t address, uint8_t read, uint8_t *value);  // BOARD_NT_HOOK
  int (*nt_write)(uint16_t address, uint8_t value);                // BOARD_NT_HOOK
  uint32_t (*nt_a10)(uint16_t address);           // BOARD_A10_HOOK
  uint32_t (*chr_index)(uint16_t address);        // BOARD_CHR_INDEX
  const HwOwnFetch *own_fetch;                    // BOARD_CHR_INDEX: its tiles fetched its own way
  double (*audio_level)();                        // BOARD_SOUND
  // Expansion sound in spans (hw_cart_sound_steady/_run/_level); null: the per-cycle road.
  uint32_t (*sound_steady)(uint32_t n);
  void (*sound_run)(uint32_t k);
  double (*sound_level)();
  void (*sound_sync)();                           // runs what the board's lazy sound clock owes
  // Expansion sound whose level is a function of one byte the board keeps (HW_SOUND_KEYED): where
  // that byte is now (null: the level is not so, it takes the per-cycle road), and the level of a
  // value of it (what audio_level gives while the byte holds that value). Its clock calls
  // apu_key_moved on every change of the byte.
  const uint8_t *(*sound_key)();
  double (*sound_key_level)(uint8_t key);
  uint8_t (*prg_stable)();                        // BOARD_OUTER_PRG: the outer PRG bank is one now
  uint64_t (*hash)(uint64_t h);                   // its own registers into the state hash
  void (*dump)(FILE *f);                          // ... and into the text dump (before the common lines)
  // BOARD_DEFERS boards: whether the clock may owe the PPU's work now (null: always), and for how
  // many dots from the PPU's position (0: none; UINT32_MAX: no limit; null: no limit of the board's).
  bool (*may_defer)();
  uint32_t (*defer_dots)();
  // Whether PPU A12 re-banks PRG right now (the MMC1's CHR registers holding PRG bits): no PPU
  // work may be owed then. Null: never.
  bool (*ppu_rebanks_prg)();
  // Cycles from now whose board clock raises no IRQ, for a board whose clock runs on the quiet road
  // (null: the road runs no clock of the board's, or only the IRQ delay it waits out).
  uint32_t (*quiet_cycles)();
  // Its CPU clock raises an IRQ from counting alone: the quiet road, which runs no board clock but
  // the MMC5's and the MMC3 family's IRQ delay, may not take its cycles.
  bool clock_off_quiet_road;
  HwBoardBus bus;  // what the CPU bus asks of it
};

// One row of the board table.
struct HwMapperRow {
  uint32_t mapper;
  const char *name;
  HwBoardFamily family;
  HwBoardOps ops;
  uint32_t facts;
  // iNES 1.0 work RAM: ram_fixed bytes whatever byte 8 says (also the NES 2.0 default when the
  // header names none), else ram_unset bytes when byte 8 is 0, else byte 8 x 8 KB.
  uint32_t ram_fixed, ram_unset;
  uint32_t chr_ram;  // iNES 1.0 CHR RAM with no CHR ROM (0: 8 KB)
  bool (*image)(const NesCartImage &image);  // the header rule: submappers, sizes, four-screen
  uint16_t exram;    // bytes of board RAM (hw_cart.exram) in the memory hash (and battery image when backed)
};
extern const HwMapperRow *const MAPPERS;
extern const uint32_t MAPPERS_COUNT;
// The row of a board number (a row named "unsupported" with no facts for boards we do not have).
const HwMapperRow &hw_board_row(uint32_t mapper);
// A copy of the row of the cartridge as hw_cart_power_on last found it, for the per-cycle
// dispatchers (a copy: its facts and operations are one load each, like the board number was).
extern HwMapperRow hw_board;
// The per-cycle and per-dot hooks the loaded board has, decided from its row by hw_cart_power_on:
// the bus and the PPU call none that the board lacks.
enum : uint16_t {
  HW_HOOK_MMC5 = 1u << 0,       // the MMC5's own bus rules (the bus's roads ask)
  HW_HOOK_RAM_TO_DFFF = 1u << 1, // plain RAM at $6000-$DFFF with no register behind it (the bus asks)
  HW_HOOK_CPU_CLOCK = 1u << 2,  // counts CPU cycles
  HW_HOOK_PPU_RD = 1u << 3,     // follows the PPU's /RD line
  HW_HOOK_NT = 1u << 4,         // answers nametable reads first
  HW_HOOK_SNOOP = 1u << 5,      // looks at PRG reads
  HW_HOOK_IRQ = 1u << 6,        // drives its own IRQ line
  HW_HOOK_LATE_CLOCK = 1u << 7, // a second clock after the cycle's sound samples
  // The row's bus facts (HwBoardBus::rules), for the bus's per-access rules (boards/bus_rules.h).
  HW_HOOK_BUS_RULES = 1u << 12,
  HW_HOOK_VECTORS = 1u << 13,
  HW_HOOK_QUIET_CLOCK = 1u << 14,
};
extern uint16_t hw_board_hooks;
