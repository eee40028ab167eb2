// Board framework: the hw_cart record, the board table, slot mapping, work RAM, bus conflicts and
// the dispatch to the board families (one switch on the family per entry point; each family's own
// entry points switch on the board number).
// Dispatchers run per CPU cycle or PPU dot: no allocation, no printing, no per-board objects.
#include <cstring>

#include "hw/boards/asic.h"
#include "hw/boards/boards.h"
#include "hw/boards/mmc.h"
#include "hw/boards/mmc5/mmc5.h"
#include "hw/boards/vrc.h"
#include "hw/fds/fds.h"
#include "hw/hw.h"

HwCart hw_cart;
uint8_t hw_prg_modified;

namespace board_facts {
constexpr uint32_t KB = 1024;
constexpr HwBoardFamily DISCRETE = BOARD_DISCRETE, MMC1 = BOARD_MMC1, MMC3 = BOARD_MMC3, VRC = BOARD_VRC,
                        ASIC = BOARD_ASIC, MMC5 = BOARD_MMC5, FDS = BOARD_FDS;
constexpr uint32_t PPU_WATCH = BOARD_PPU_WATCH, WRAM = BOARD_WRAM, CPU_CLOCK = BOARD_CPU_CLOCK, IRQ = BOARD_IRQ,
                   IRQ_UNLESS_SUB3 = BOARD_IRQ_UNLESS_SUB3, FAMICOM = BOARD_FAMICOM, SOUND = BOARD_SOUND,
                   CHR_HOOK = BOARD_CHR_HOOK, RD_HOOK = BOARD_RD_HOOK, NT_HOOK = BOARD_NT_HOOK,
                   A10_HOOK = BOARD_A10_HOOK, DATA_READ = BOARD_DATA_READ, EEPROM = BOARD_EEPROM,
                   RAM_BATTERY = BOARD_RAM_BATTERY, RAM_CHR_ROM = BOARD_RAM_CHR_ROM, NVRAM_ONLY = BOARD_NVRAM_ONLY,
                   NVRAM_ALWAYS = BOARD_NVRAM_ALWAYS, CHR_RAM_ALWAYS = BOARD_CHR_RAM_ALWAYS,
                   FOUR_SCREEN = BOARD_FOUR_SCREEN, DEFERS = BOARD_DEFERS,
                   CHR_INDEX = BOARD_CHR_INDEX, DUMP_SCAN = BOARD_DUMP_SCAN, SUB_BY_BATTERY = BOARD_SUB_BY_BATTERY,
                   FOUR_SCREEN_SUB3 = BOARD_FOUR_SCREEN_SUB3, EEPROM_PAIR = BOARD_EEPROM_PAIR, BARCODE = BOARD_BARCODE,
                   EXRAM_SUB1 = BOARD_EXRAM_SUB1, NVRAM_ERASED = BOARD_NVRAM_ERASED, EXTRA_LINES = BOARD_EXTRA_LINES,
                   OUTER_PRG = BOARD_OUTER_PRG, WIDE_BANK_SELECT = BOARD_WIDE_BANK_SELECT;
constexpr HwImageRule I_SUB0 = IMAGE_SUB0, I_SUB_TO_1 = IMAGE_SUB_TO_1, I_SUB_TO_2 = IMAGE_SUB_TO_2,
                      I_SUB_TO_3 = IMAGE_SUB_TO_3, I_PLAIN_8K_RAM = IMAGE_PLAIN_8K_RAM, I_NO_EXTRAS = IMAGE_NO_EXTRAS,
                      I_MMC1 = IMAGE_MMC1, I_MMC5 = IMAGE_MMC5, I_FCG = IMAGE_FCG, I_NAMCO163 = IMAGE_NAMCO163,
                      I_G101 = IMAGE_G101, I_NTDEC2722 = IMAGE_NTDEC2722, I_SUNSOFT4 = IMAGE_SUNSOFT4,
                      I_IREM_JALECO78 = IMAGE_IREM_JALECO78, I_OEKA_KIDS = IMAGE_OEKA_KIDS,
                      I_BA_JUMP2 = IMAGE_BA_JUMP2, I_DATACH = IMAGE_DATACH, I_X24C01 = IMAGE_X24C01,
                      I_CNROM_PROTECT = IMAGE_CNROM_PROTECT, I_NAMCO175 = IMAGE_NAMCO175, I_TQROM = IMAGE_TQROM,
                      I_LROG017 = IMAGE_LROG017;
constexpr uint16_t B_PATTERN = BLOCK_PATTERN, B_MMC5 = BLOCK_MMC5, B_FDS = BLOCK_FDS, B_NAMCO = BLOCK_NAMCO,
                   B_COUNTER16 = BLOCK_COUNTER16, B_VRC6 = BLOCK_VRC6, B_VRC7 = BLOCK_VRC7, B_RAMBO = BLOCK_RAMBO,
                   B_JALECO = BLOCK_JALECO, B_FME7 = BLOCK_FME7, B_EEPROM = BLOCK_EEPROM,
                   B_UNDUMPED = BLOCK_UNDUMPED;

// Board number, name, family, facts, the iNES 1.0 RAM defaults where they differ from the header's
// own byte 8 (fixed work RAM, work RAM when byte 8 is 0, CHR RAM), the image rule, the board RAM
// beside work RAM, and the record blocks of the state hash and dump.
constexpr HwMapperRow ROWS[] = {
    {20, "FDS RAM Adapter", FDS, WRAM | FAMICOM | SOUND | DEFERS, 0, 0, 0, I_SUB0, 0, B_FDS},
    {5, "MMC5", MMC5, WRAM | CPU_CLOCK | IRQ | SOUND | CHR_HOOK | RD_HOOK | NT_HOOK | DEFERS | CHR_INDEX,
     0, 64 * KB, 0, I_MMC5, 1 * KB, B_MMC5},
    {69, "Sunsoft FME-7 / 5B", ASIC, WRAM | CPU_CLOCK | IRQ | SOUND, 0, 8 * KB, 0, I_SUB0, 0, B_FME7},
    {19, "Namco 163", ASIC, CPU_CLOCK | IRQ | FAMICOM | SOUND | NT_HOOK | A10_HOOK | RAM_BATTERY | EXRAM_SUB1,
     0, 8 * KB, 0, I_NAMCO163, 128, B_NAMCO},
    {18, "Jaleco SS88006", ASIC, CPU_CLOCK | IRQ | RAM_BATTERY, 0, 8 * KB, 0, I_PLAIN_8K_RAM, 0, B_JALECO},
    {64, "Tengen RAMBO-1", MMC3, PPU_WATCH | CPU_CLOCK | IRQ, 0, 0, 0, I_SUB0, 0, B_RAMBO},
    {158, "Tengen 800037 (RAMBO-1, CHR A17 mirroring)", MMC3, PPU_WATCH | CPU_CLOCK | IRQ | A10_HOOK,
     0, 0, 0, I_SUB0, 0, B_RAMBO},
    {33, "Taito TC0190", MMC3, CPU_CLOCK | DEFERS, 0, 0, 0, I_SUB0, 0, 0},
    {32, "Irem G-101", ASIC, 0, 0, 0, 0, I_G101, 0, 0},
    {65, "Irem H3001", ASIC, CPU_CLOCK | IRQ, 0, 0, 0, I_SUB0, 0, B_COUNTER16},
    {80, "Taito X1-005", ASIC, 0, 128, 0, 0, I_PLAIN_8K_RAM, 0, B_COUNTER16 | B_UNDUMPED},
    {207, "Taito X1-005 (CHR mirroring)", ASIC, A10_HOOK, 128, 0, 0, I_PLAIN_8K_RAM, 0, B_COUNTER16 | B_UNDUMPED},
    {82, "Taito X1-017", ASIC, 0, 5120, 0, 0, I_PLAIN_8K_RAM, 0, B_COUNTER16 | B_UNDUMPED},
    {552, "Taito X1-017 (NES 2.0)", ASIC, 0, 5120, 0, 0, I_PLAIN_8K_RAM, 0, B_COUNTER16 | B_UNDUMPED},
    {48, "Taito TC0690", MMC3, PPU_WATCH | CPU_CLOCK | IRQ | DEFERS, 0, 0, 0, I_SUB0, 0, 0},
    {210, "Namco 175 / 340", ASIC, CPU_CLOCK | NVRAM_ONLY | DUMP_SCAN | SUB_BY_BATTERY,
     0, 8 * KB, 0, I_NAMCO175, 0, B_NAMCO},
    {68, "Sunsoft-4", ASIC, WRAM | NT_HOOK, 0, 8 * KB, 0, I_SUNSOFT4, 0, 0},
    {67, "Sunsoft-3", ASIC, CPU_CLOCK | IRQ, 0, 0, 0, I_SUB0, 0, B_COUNTER16},
    {41, "Caltron 6-in-1", DISCRETE, DEFERS, 0, 0, 0, I_SUB0, 0, 0},
    {185, "CNROM + copy protection", DISCRETE, CHR_HOOK | DATA_READ | DEFERS | DUMP_SCAN,
     0, 0, 0, I_CNROM_PROTECT, 0, 0},
    {228, "Active Enterprises", DISCRETE, DEFERS, 0, 0, 0, I_SUB0, 0, 0},
    {157, "Bandai Datach", ASIC, PPU_WATCH | CPU_CLOCK | IRQ | EEPROM | NVRAM_ONLY | EEPROM_PAIR | BARCODE,
     128, 0, 0, I_DATACH, 0, B_COUNTER16 | B_EEPROM},
    {153, "Bandai BA-JUMP2", ASIC,
     PPU_WATCH | WRAM | CPU_CLOCK | IRQ | NVRAM_ONLY | NVRAM_ALWAYS | NVRAM_ERASED | OUTER_PRG,
     8 * KB, 0, 0, I_BA_JUMP2, 0, B_COUNTER16 | B_EEPROM},
    {16, "Bandai FCG / LZ93D50", ASIC, CPU_CLOCK | IRQ | EEPROM | NVRAM_ONLY,
     256, 0, 0, I_FCG, 0, B_COUNTER16 | B_EEPROM},
    {159, "Bandai LZ93D50 / X24C01", ASIC, CPU_CLOCK | IRQ | EEPROM | NVRAM_ONLY | NVRAM_ALWAYS,
     128, 0, 0, I_X24C01, 0, B_COUNTER16 | B_EEPROM},
    {85, "VRC7", VRC, WRAM | CPU_CLOCK | IRQ | FAMICOM | SOUND, 0, 8 * KB, 0, I_SUB_TO_2, 0, B_COUNTER16 | B_VRC7},
    {24, "VRC6a", VRC, WRAM | CPU_CLOCK | IRQ | FAMICOM | SOUND | NT_HOOK | A10_HOOK,
     0, 8 * KB, 0, I_SUB0, 0, B_COUNTER16 | B_VRC6},
    {26, "VRC6b", VRC, WRAM | CPU_CLOCK | IRQ | FAMICOM | SOUND | NT_HOOK | A10_HOOK,
     0, 8 * KB, 0, I_SUB0, 0, B_COUNTER16 | B_VRC6},
    {21, "VRC4a/c", VRC, WRAM | CPU_CLOCK | IRQ, 0, 8 * KB, 0, I_SUB_TO_2, 0, B_COUNTER16},
    {22, "VRC2a", VRC, DEFERS, 0, 0, 0, I_SUB0, 0, B_COUNTER16},
    {23, "VRC2b / VRC4e/f", VRC, WRAM | CPU_CLOCK | IRQ_UNLESS_SUB3, 0, 8 * KB, 0, I_SUB_TO_3, 0, B_COUNTER16},
    {25, "VRC2c / VRC4b/d", VRC, WRAM | CPU_CLOCK | IRQ_UNLESS_SUB3, 0, 8 * KB, 0, I_SUB_TO_3, 0, B_COUNTER16},
    {73, "VRC3", VRC, WRAM | CPU_CLOCK | IRQ, 0, 8 * KB, 0, I_SUB0, 0, B_COUNTER16},
    {31, "NSF cartridge", DISCRETE, DEFERS, 0, 0, 0, I_SUB0, 0, 0},
    {40, "NTDEC 2722", DISCRETE, CPU_CLOCK | IRQ | DEFERS, 0, 0, 0, I_NTDEC2722, 0, B_COUNTER16},
    {9, "MMC2", ASIC, CHR_HOOK | RD_HOOK, 0, 0, 0, I_SUB0, 0, B_PATTERN},
    {10, "MMC4", ASIC, WRAM | CHR_HOOK | RD_HOOK, 0, 8 * KB, 0, I_SUB0, 0, B_PATTERN},
    {232, "Camerica Quattro", DISCRETE, DEFERS, 0, 0, 0, I_SUB_TO_1, 0, 0},
    {184, "Sunsoft-1", DISCRETE, DEFERS, 0, 0, 0, I_SUB0, 0, 0},
    {180, "Crazy Climber", DISCRETE, DEFERS, 0, 0, 0, I_SUB0, 0, 0},
    {70, "Bandai 74161/7432", DISCRETE, DEFERS, 0, 0, 0, I_SUB0, 0, 0},
    {78, "Irem 74HC161 / Jaleco JF-16", DISCRETE, DEFERS | FOUR_SCREEN_SUB3, 0, 0, 0, I_IREM_JALECO78, 0, 0},
    {89, "Sunsoft-2 (Sunsoft-3 board)", DISCRETE, DEFERS, 0, 0, 0, I_SUB0, 0, 0},
    {93, "Sunsoft-2 (Sunsoft-3R board)", DISCRETE, CHR_HOOK | DEFERS, 0, 0, 0, I_SUB0, 0, 0},
    {97, "Irem TAM-S1", DISCRETE, DEFERS, 0, 0, 0, I_SUB0, 0, 0},
    {72, "Jaleco JF-17", DISCRETE, DEFERS, 0, 0, 0, I_SUB0, 0, 0},
    {92, "Jaleco JF-19", DISCRETE, DEFERS, 0, 0, 0, I_SUB0, 0, 0},
    {86, "Jaleco JF-13", DISCRETE, DEFERS, 0, 0, 0, I_SUB0, 0, 0},
    {101, "Jaleco JF-10 (mapper 101)", DISCRETE, DEFERS, 0, 0, 0, I_SUB0, 0, 0},
    {77, "Irem LROG017", DISCRETE, CHR_RAM_ALWAYS | FOUR_SCREEN | DEFERS, 0, 0, 0, I_LROG017, 0, 0},
    {96, "Bandai Oeka Kids", DISCRETE, PPU_WATCH, 0, 0, 32 * KB, I_OEKA_KIDS, 0, B_PATTERN | B_UNDUMPED},
    {144, "Color Dreams (Death Race)", DISCRETE, DEFERS, 0, 0, 0, I_SUB0, 0, 0},
    {146, "Sachen 3015 / SA-016", DISCRETE, DEFERS, 0, 0, 0, I_SUB0, 0, 0},
    {148, "Sachen SA-008-A / Tengen 800008", DISCRETE, DEFERS, 0, 0, 0, I_SUB0, 0, 0},
    {152, "Bandai 74161/7432 (one-screen)", DISCRETE, DEFERS, 0, 0, 0, I_SUB0, 0, 0},
    {140, "Jaleco JF-11/14", DISCRETE, DEFERS, 0, 0, 0, I_SUB0, 0, 0},
    {113, "HES", DISCRETE, DEFERS, 0, 0, 0, I_SUB0, 0, 0},
    {94, "UN1ROM", DISCRETE, DEFERS, 0, 0, 0, I_SUB0, 0, 0},
    {87, "J87", DISCRETE, DEFERS, 0, 0, 0, I_SUB0, 0, 0},
    {79, "NINA-003/006", DISCRETE, DEFERS, 0, 0, 0, I_SUB0, 0, 0},
    {76, "Namco 109", MMC3, CPU_CLOCK | DEFERS | WIDE_BANK_SELECT, 0, 0, 0, I_SUB0, 0, 0},
    {206, "DxROM", MMC3, CPU_CLOCK | RAM_BATTERY | DEFERS | WIDE_BANK_SELECT, 0, 8 * KB, 0, I_SUB_TO_1, 0, 0},
    {88, "Namco 118 (CHR A16 = PPU A12)", MMC3, CPU_CLOCK | DEFERS | WIDE_BANK_SELECT, 0, 0, 0, I_SUB0, 0, 0},
    {95, "Namco 118 (CHR A15 = CIRAM A10)", MMC3, CPU_CLOCK | A10_HOOK | DEFERS | WIDE_BANK_SELECT,
     0, 0, 0, I_SUB0, 0, 0},
    {154, "Namco 118 (CHR A16 = PPU A12, one-screen)", MMC3, CPU_CLOCK | DEFERS | WIDE_BANK_SELECT,
     0, 0, 0, I_SUB0, 0, 0},
    {75, "VRC1", VRC, DEFERS, 0, 0, 0, I_SUB0, 0, 0},
    {71, "Camerica", DISCRETE, DEFERS, 0, 0, 0, I_SUB_TO_1, 0, 0},
    {34, "BNROM / NINA-001", DISCRETE, RAM_CHR_ROM | DEFERS, 0, 8 * KB, 0, I_SUB_TO_2, 0, 0},
    {13, "CPROM", DISCRETE, DEFERS, 0, 0, 16 * KB, I_SUB0, 0, 0},
    {11, "Color Dreams", DISCRETE, DEFERS, 0, 0, 0, I_SUB0, 0, 0},
    {0, "NROM", DISCRETE, DEFERS, 0, 0, 0, I_SUB0, 0, 0},
    {1, "MMC1", MMC1, PPU_WATCH | WRAM | DEFERS | OUTER_PRG, 0, 32 * KB, 0, I_MMC1, 0, 0},
    {155, "MMC1A", MMC1, PPU_WATCH | WRAM | DEFERS | OUTER_PRG, 0, 32 * KB, 0, I_MMC1, 0, 0},
    {2, "UxROM", DISCRETE, DEFERS, 0, 0, 0, I_SUB_TO_2, 0, 0},
    {3, "CNROM", DISCRETE, DEFERS, 0, 0, 0, I_SUB_TO_2, 0, 0},
    {4, "MMC3", MMC3, PPU_WATCH | WRAM | CPU_CLOCK | DEFERS | EXTRA_LINES, 0, 8 * KB, 0, I_SUB0, 0, 0},
    {118, "TxSROM", MMC3, PPU_WATCH | WRAM | CPU_CLOCK | A10_HOOK | DEFERS, 0, 8 * KB, 0, I_NO_EXTRAS, 0, 0},
    {119, "TQROM", MMC3, PPU_WATCH | CPU_CLOCK | CHR_RAM_ALWAYS | DEFERS, 0, 0, 0, I_TQROM, 0, 0},
    {7, "AxROM", DISCRETE, DEFERS, 0, 0, 0, I_SUB_TO_2, 0, 0},
    {66, "GxROM", DISCRETE, DEFERS, 0, 0, 0, I_SUB0, 0, 0},
};
}  // namespace board_facts

const HwMapperRow *const MAPPERS = board_facts::ROWS;
const uint32_t MAPPERS_COUNT = sizeof(board_facts::ROWS) / sizeof(board_facts::ROWS[0]);

namespace {

constexpr HwMapperRow NO_BOARD = {0, "unsupported", BOARD_NONE, 0, 0, 0, 0, IMAGE_SUB0, 0, 0};

// Row numbers by board number (NES 2.0 numbers have 12 bits); a number in two rows does not build.
constexpr uint32_t BOARD_NUMBERS = 4096;
constexpr uint8_t NO_ROW = 255;
constexpr uint32_t ROW_COUNT = sizeof(board_facts::ROWS) / sizeof(board_facts::ROWS[0]);
static_assert(ROW_COUNT < NO_ROW, "row numbers are bytes");
struct RowIndex {
  uint8_t row[BOARD_NUMBERS];
};
constexpr RowIndex make_row_index() {
  RowIndex x{};
  for (uint8_t &r : x.row) r = NO_ROW;
  for (uint32_t i = 0; i < ROW_COUNT; i++) {
    const uint32_t m = board_facts::ROWS[i].mapper;
    if (m >= BOARD_NUMBERS || x.row[m] != NO_ROW) throw "a board number in two rows, or past 12 bits";
    x.row[m] = (uint8_t)i;
  }
  return x;
}
constexpr RowIndex ROW_INDEX = make_row_index();

// Facts that only mean something together; a row that breaks one would lose state or a save silently.
constexpr bool rows_agree() {
  for (const HwMapperRow &r : board_facts::ROWS) {
    const uint32_t f = r.facts;
    const uint16_t b = r.blocks;
    if ((b & (BLOCK_VRC6 | BLOCK_VRC7)) && !(b & BLOCK_COUNTER16)) return false;  // hashed inside that block
    if ((b & BLOCK_UNDUMPED) && !(b & (BLOCK_PATTERN | BLOCK_COUNTER16))) return false;
    if ((f & BOARD_EEPROM) && !(b & BLOCK_EEPROM)) return false;
    if ((f & (BOARD_EEPROM_PAIR | BOARD_BARCODE)) && !(f & BOARD_EEPROM)) return false;
    if (r.exram > sizeof(HwCart::exram)) return false;
    if ((f & BOARD_EXRAM_SUB1) && !r.exram) return false;
    if ((f & BOARD_OUTER_PRG) && r.family != BOARD_MMC1 && r.family != BOARD_ASIC) return false;
    if ((b & BLOCK_FDS) != (r.family == BOARD_FDS ? BLOCK_FDS : 0)) return false;
    if ((b & BLOCK_MMC5) != (r.family == BOARD_MMC5 ? BLOCK_MMC5 : 0)) return false;
  }
  return true;
}
static_assert(rows_agree(), "a board row's facts and blocks contradict each other");

}  // namespace

HwMapperRow hw_board = NO_BOARD;
uint8_t hw_board_hooks;

const HwMapperRow &hw_board_row(uint32_t mapper) {
  if (mapper >= BOARD_NUMBERS) return NO_BOARD;
  const uint8_t i = ROW_INDEX.row[mapper];
  return i == NO_ROW ? NO_BOARD : board_facts::ROWS[i];
}

uint8_t hw_cart_supports(uint32_t mapper) { return hw_board_row(mapper).family != BOARD_NONE; }

const char *hw_cart_mapper_name(uint32_t mapper) { return hw_board_row(mapper).name; }

// ---- Slot mapping

void hw_cart_map_prg4(uint32_t slot, uint32_t bank4) {
  // No PRG buffer (record powered on without an image): nothing drives the bus.
  if (!hw_cart.prg_rom || hw_cart.prg_banks == 0) {
    hw_cart.prg_off[slot & 7] = HW_SLOT_OPEN_BUS;
    return;
  }
  hw_cart.prg_off[slot & 7] = (bank4 & (hw_cart.prg_banks - 1)) * 4096u;
}

void hw_cart_map_prg8(uint32_t slot8, uint32_t bank8) {
  for (uint32_t k = 0; k < 2; k++) hw_cart_map_prg4(slot8 * 2 + k, bank8 * 2 + k);
}

void hw_cart_map_prg16(uint32_t half, uint32_t bank16) {
  for (uint32_t k = 0; k < 4; k++) hw_cart_map_prg4(half * 4 + k, bank16 * 4 + k);
}

void hw_cart_map_prg32(uint32_t bank32) {
  for (uint32_t k = 0; k < 8; k++) hw_cart_map_prg4(k, bank32 * 8 + k);
}

void hw_cart_map_chr1(uint32_t slot, uint32_t bank1) {
  uint32_t mask = hw_cart.chr_banks ? hw_cart.chr_banks - 1 : 0;
  hw_cart.chr_off[slot & 7] = (bank1 & mask) * 1024u;
}

void hw_cart_map_chr2(uint32_t slot2, uint32_t bank2) {
  for (uint32_t k = 0; k < 2; k++) hw_cart_map_chr1(slot2 * 2 + k, bank2 * 2 + k);
}

void hw_cart_map_chr4(uint32_t half, uint32_t bank4) {
  for (uint32_t k = 0; k < 4; k++) hw_cart_map_chr1(half * 4 + k, bank4 * 4 + k);
}

void hw_cart_map_chr8(uint32_t bank8) {
  for (uint32_t k = 0; k < 8; k++) hw_cart_map_chr1(k, bank8 * 8 + k);
}

void hw_cart_map_default() {
  hw_cart_map_prg32(0);
  hw_cart_map_chr8(0);
}

uint8_t hw_cart_bus_conflict(uint16_t address, uint8_t value) {
  uint32_t slot = hw_cart.prg_off[(address >> 12) & 7];
  if (address < 0x8000) return value;
  if (slot & HW_SLOT_OPEN_BUS) return value & hw.data_bus;
  if (slot & HW_SLOT_WRAM) return value & hw_cart.wram[((slot & 0x1FFFF) | (address & 0xFFF)) & 0x1FFFF];
  if (!hw_cart.prg_rom) return value;
  return value & hw_cart.prg_rom[slot + (address & 0xFFF)];
}

// ---- Work RAM window

void hw_cart_wram_write(uint16_t address, uint8_t value) {
  if (address < 0x6000 || address > 0x7FFF) return;
  if (!hw_cart.wram_present || !hw_cart.wram_writable || hw_cart.wram_size == 0) return;
  hw_cart.wram[(hw_cart.wram_base + (address & 0x1FFFu)) % hw_cart.wram_size] = value;
}

bool hw_cart_wram_read(uint16_t address, uint8_t *value) {
  if (address < 0x6000 || address > 0x7FFF) return false;
  if (!hw_cart.wram_present || !hw_cart.wram_readable || hw_cart.wram_size == 0) return false;
  *value = hw_cart.wram[(hw_cart.wram_base + (address & 0x1FFFu)) % hw_cart.wram_size];
  return true;
}

// ---- Power-on

// Extra RAM that belongs to the battery image survives power-on like battery work RAM does:
// MMC5 expansion RAM with a battery, the Namco 163 internal RAM with a battery or submapper 1.
static bool exram_is_battery_backed(const HwMapperRow &row) {
  if (hw_cart.battery || hw_cart.prg_nvram_size) return true;
  return (row.facts & BOARD_EXRAM_SUB1) && hw_cart.submapper == 1;
}

static uint8_t board_sound_road(const HwMapperRow &row);

void hw_cart_power_on() {
  // The owed sound steps still mix the board being replaced; the next steps see the new one's road.
  apu_wake();
  HwCart &c = hw_cart;
  const HwMapperRow &row = hw_board_row(c.mapper);
  hw_board = row;
  hw_board_sound = board_sound_road(row);
  // The hooks the dispatchers below would act on for this row; the others are never called.
  if (row.family == BOARD_MMC5) {
    hw_board_hooks = HW_HOOK_MMC5;
  } else {
    const bool rd_hook = (row.facts & BOARD_RD_HOOK) && row.family == BOARD_ASIC;
    hw_board_hooks = uint8_t((row.family == BOARD_FDS ? HW_HOOK_FDS : 0) |
                             ((row.facts & BOARD_CPU_CLOCK) ? HW_HOOK_CPU_CLOCK : 0) | (rd_hook ? HW_HOOK_PPU_RD : 0) |
                             ((row.facts & BOARD_NT_HOOK) ? HW_HOOK_NT : 0));
  }
  // The board part.
  std::memset(&c.shift, 0, sizeof(HwCart) - offsetof(HwCart, shift));
  c.wram_present = c.wram_readable = c.wram_writable = 0;
  // Expansion RAM unless it is battery-backed.
  if (!exram_is_battery_backed(row)) std::memset(c.exram, 0, sizeof c.exram);
  // Slots.
  for (int i = 0; i < 8; i++) {
    c.chr_writable[i] = c.chr_is_ram;
    c.prg_off[i] = 0;
    c.chr_off[i] = 0;
  }
  c.chr_ciram_mask = 0;
  // What the PPU and the dispatchers may assume of the board.
  c.ppu_watch = (row.facts & BOARD_PPU_WATCH) ? 1 : 0;
  c.chr_plain = !(row.facts & BOARD_CHR_HOOK) && c.chr_mem && c.chr_size;
  c.has_irq = (row.facts & BOARD_IRQ) || ((row.facts & BOARD_IRQ_UNLESS_SUB3) && c.submapper != 3);
  c.wram_base = 0;
  c.mirroring = c.vertical ? 1 : 0;
  // Work RAM: as the image says, else the board's default.
  if (c.image_prg_size != 0) {
    c.wram_present = c.wram_readable = c.wram_writable = c.wram_size != 0;
  } else {
    const bool on = (row.facts & BOARD_RAM_CHR_ROM) ? c.chr_banks > 8 : (row.facts & BOARD_WRAM) != 0;
    c.wram_size = on ? 8192 : 0;
    c.wram_present = c.wram_readable = c.wram_writable = on;
  }
  // Volatile RAM cleared, battery RAM kept.
  if (c.prg_nvram_size != 0) {
    uint32_t n = c.prg_ram_size < sizeof c.wram ? c.prg_ram_size : (uint32_t)sizeof c.wram;
    std::memset(c.wram, 0, n);
  } else {
    std::memset(c.wram, 0, sizeof c.wram);
  }
  if (row.facts & BOARD_EEPROM) c.wram_present = c.wram_readable = c.wram_writable = 0;
  // EEPROMs idle (their contents stay), bar code cleared.
  for (HwEeprom &e : c.eeprom) {
    e.ee_scl = e.ee_sda = 1;
    e.ee_out = e.ee_state = e.ee_next = e.ee_bits = e.ee_shift = e.ee_addr = 0;
    std::memset(e.ee_page, 0, sizeof e.ee_page);
    e.ee_pending = e.ee_page_base = e.ee_ack_phase = 0;
    e.ee_busy_until = 0;
  }
  std::memset(&c.barcode, 0, sizeof c.barcode);
  // Sound chips: the VRC7 FM core, the 5B noise register starting at 1.
  vrc7_core_power_on();
  c.s5b_lfsr = 1;
  c.is_fds = row.family == BOARD_FDS;
  // The board's own initial banking.
  switch (row.family) {
    case BOARD_MMC1:
      hw_cart_map_default();
      mmc1_power_on();
      break;
    case BOARD_MMC3:
      hw_cart_map_default();
      mmc3_power_on();
      break;
    case BOARD_DISCRETE: discrete_power_on(); break;
    case BOARD_VRC: vrc_power_on(); break;
    case BOARD_FDS: fds_board_power_on(); break;
    case BOARD_MMC5:
      hw_cart_map_default();
      mmc5_power_on();
      break;
    case BOARD_ASIC:
      hw_cart_map_default();
      asic_power_on();
      break;
    case BOARD_NONE: hw_cart_map_default(); break;
  }
}

// ---- CPU side

void hw_cart_cpu_write(uint16_t address, uint8_t value) {
  switch (hw_board.family) {
    case BOARD_FDS: return fds_cpu_write(address, value);
    case BOARD_MMC5: return mmc5_cpu_write(address, value);
    case BOARD_MMC1:
      if (address < 0x8000) break;
      return mmc1_cpu_write(address, value);
    case BOARD_MMC3:
      if (address < 0x8000) break;
      return mmc3_cpu_write(address, value);
    case BOARD_DISCRETE:
      if (discrete_cpu_write(address, value)) return;
      break;
    case BOARD_VRC:
      if (vrc_cpu_write(address, value)) return;
      break;
    case BOARD_ASIC:
      if (asic_cpu_write(address, value)) return;
      break;
    case BOARD_NONE: break;
  }
  hw_cart_wram_write(address, value);
}

bool hw_cart_cpu_read(uint16_t address, uint8_t *value) {
  switch (hw_board.family) {
    case BOARD_FDS: return fds_cpu_read(address, value);
    case BOARD_MMC5: return mmc5_cpu_read(address, value);
    case BOARD_DISCRETE:
      if (discrete_cpu_read(address, value)) return true;
      break;
    case BOARD_VRC: {
      bool driven = false;
      if (vrc_cpu_read(address, value, &driven)) return driven;
      break;
    }
    case BOARD_ASIC: {
      const int r = asic_cpu_read(address, value);
      if (r >= 0) return r != 0;
      break;
    }
    default: break;
  }
  return hw_cart_wram_read(address, value);
}

void hw_cart_cpu_clock_board() {
  const HwMapperRow &row = hw_board;
  if (!(row.facts & BOARD_CPU_CLOCK)) return;
  switch (row.family) {
    case BOARD_DISCRETE: discrete_cpu_clock(); break;
    case BOARD_MMC5: mmc5_cpu_clock(); break;
    case BOARD_MMC3: mmc3_cpu_clock(); break;
    case BOARD_VRC: vrc_cpu_clock(); break;
    case BOARD_ASIC: asic_cpu_clock(); break;
    default: break;
  }
}

void hw_cart_cpu_clock_late() {
  if (hw_board.family == BOARD_FDS) fds_cpu_clock();
}

// ---- PPU side

void hw_cart_ppu_addr_watched(uint16_t address) {
  const HwMapperRow &row = hw_board;
  if (!(row.facts & BOARD_PPU_WATCH)) return;
  switch (row.family) {
    case BOARD_MMC1: mmc1_ppu_addr_watched(address); break;
    case BOARD_MMC3: mmc3_ppu_addr_watched(address); break;
    case BOARD_DISCRETE: discrete_ppu_addr_watched(address); break;
    case BOARD_ASIC: asic_ppu_addr_watched(address); break;
    default: break;
  }
}

void hw_cart_ppu_rd_board(uint8_t level) {
  // Runs for every PPU read: the MMC5, which follows them all, is asked first.
  const HwMapperRow &row = hw_board;
  if (row.family == BOARD_MMC5) mmc5_ppu_rd(level);
  else if ((row.facts & BOARD_RD_HOOK) && row.family == BOARD_ASIC) asic_ppu_rd(level);
}

uint8_t hw_cart_chr_slot_read(uint16_t address) {
  const HwCart &c = hw_cart;
  if (!c.chr_mem || c.chr_size == 0) return 0;
  uint32_t i = c.chr_off[(address >> 10) & 7] | (address & 0x3FFu);
  if (c.chr_is_ram) i %= c.chr_size;
  return c.chr_mem[i];
}

uint8_t hw_cart_chr_read(uint16_t address) {
  const HwMapperRow &row = hw_board;
  if (row.facts & BOARD_CHR_HOOK) {
    switch (row.family) {
      case BOARD_DISCRETE: return discrete_chr_read(address);
      case BOARD_ASIC: return asic_chr_read(address);
      case BOARD_MMC5: return mmc5_chr_read(address);
      default: break;
    }
  }
  return hw_cart_chr_slot_read(address);
}

void hw_cart_ppu_data_read() {
  if ((hw_board.facts & BOARD_DATA_READ) && hw_board.family == BOARD_DISCRETE) discrete_ppu_data_read();
}

int hw_cart_nt_read_board(uint16_t address, uint8_t read, uint8_t *value) {
  const HwMapperRow &row = hw_board;
  if (!(row.facts & BOARD_NT_HOOK)) return 0;
  switch (row.family) {
    case BOARD_VRC: return vrc6_nt_read(address, read, value);
    case BOARD_MMC5: return mmc5_nt_read(address, read, value);
    case BOARD_ASIC: return asic_nt_read(address, value);
    default: return 0;
  }
}

int hw_cart_nt_write(uint16_t address, uint8_t value) {
  const HwMapperRow &row = hw_board;
  if (!(row.facts & BOARD_NT_HOOK)) return 0;
  switch (row.family) {
    case BOARD_VRC: return vrc6_nt_write(address, value);
    case BOARD_MMC5: return mmc5_nt_write(address, value);
    case BOARD_ASIC: return asic_nt_write(address);
    default: return 0;
  }
}

uint32_t hw_cart_nt_a10(uint16_t address) {
  const HwMapperRow &row = hw_board;
  if (row.facts & BOARD_A10_HOOK) {
    switch (row.family) {
      case BOARD_MMC3: return mmc3_nt_a10(address);
      case BOARD_VRC: return vrc6_nt_a10(address);
      case BOARD_ASIC: return asic_nt_a10(address);
      default: break;
    }
  }
  if (hw_cart.four_screen) return address & 0x400u;
  switch (hw_cart.mirroring) {
    case 0: return (address >> 1) & 0x400u;
    case 1: return address & 0x400u;
    case 2: return 0;
    default: return 0x400u;
  }
}

uint32_t hw_cart_mmc5_chr_index(uint16_t address) {
  if (hw_board.family == BOARD_MMC5) return mmc5_chr_index(address);
  const HwCart &c = hw_cart;
  uint32_t i = c.chr_off[(address >> 10) & 7] | (address & 0x3FFu);
  if (c.chr_is_ram && c.chr_size) i %= c.chr_size;
  return i;
}

double hw_cart_audio_level() {
  const HwMapperRow &row = hw_board;
  if (!(row.facts & BOARD_SOUND)) return 0.0;
  switch (row.family) {
    case BOARD_FDS: return fds_audio_level();
    case BOARD_MMC5: return mmc5_audio_level();
    case BOARD_VRC: return vrc_audio_level();
    case BOARD_ASIC: return asic_audio_level();
    default: return 0.0;
  }
}

// ---- Expansion sound in spans

uint8_t hw_board_sound;
static uint8_t sound_spans = 1;  // test switch

// Spans need a board that can tell its level ahead and whose clock counts every cycle the APU
// steps, one each (extra scanlines clock the board with the APU standing still).
static uint8_t board_sound_road(const HwMapperRow &row) {
  if (!(row.facts & BOARD_SOUND)) return HW_SOUND_NONE;
  if (sound_spans && row.family == BOARD_MMC5 && !(row.facts & BOARD_EXTRA_LINES)) return HW_SOUND_SPANS;
  return HW_SOUND_PER_CYCLE;
}

void hw_cart_set_sound_spans(bool on) {
  apu_wake();
  sound_spans = on ? 1 : 0;
  hw_board_sound = board_sound_road(hw_board);
}

uint32_t hw_cart_sound_steady(uint32_t n) {
  switch (hw_board.family) {
    case BOARD_MMC5: return mmc5_sound_steady(n);
    default: return 0;  // single steps
  }
}

void hw_cart_sound_run(uint32_t k) {
  if (hw_board.family == BOARD_MMC5) mmc5_sound_run(k);
}

double hw_cart_sound_level() {
  switch (hw_board.family) {
    case BOARD_MMC5: return mmc5_sound_level();
    default: return 0.0;
  }
}

uint8_t hw_cart_famicom_only() { return (hw_board_row(hw_cart.mapper).facts & BOARD_FAMICOM) ? 1 : 0; }

// ---- PRG identity

uint8_t hw_prg_is_stable() {
  const HwCart &c = hw_cart;
  const HwMapperRow &row = hw_board_row(c.mapper);
  if (!(row.facts & BOARD_OUTER_PRG) || c.prg_banks <= 64) return 1;
  switch (row.family) {
    case BOARD_MMC1:  // 256 KB half from the CHR registers: stable while both agree or CHR is one 8 KB bank
      if (!(c.ctrl & 0x10)) return 1;
      return ((c.chr0 ^ c.chr1) & 0x10) == 0;
    case BOARD_ASIC:  // BA-JUMP2: from bit 0 of every CHR register
      return (c.reg[0] & 1) == (c.reg[1] & 1) && (c.reg[0] & 1) == (c.reg[2] & 1) &&
             (c.reg[0] & 1) == (c.reg[3] & 1);
    default:
      return 1;
  }
}

// ---- State hash and dump

static inline uint64_t fold(uint64_t h, uint64_t v) { return h * 131u + v; }

static uint64_t fold_bytes(uint64_t h, const void *p, size_t n) {
  const uint8_t *b = static_cast<const uint8_t *>(p);
  for (size_t i = 0; i < n; i++) h = fold(h, b[i]);
  return h;
}

// Bytes of the record from field first up to and including field last.
#define CART_SPAN(first, last) \
  (&hw_cart.first), (offsetof(HwCart, last) + sizeof(hw_cart.last) - offsetof(HwCart, first))

static uint64_t fold_signed(uint64_t h, int64_t v) { return fold(h, (uint64_t)v); }

void hw_cart_sync() {
  apu_sound_sync();  // owed steps mix the board's level of their cycles
  if (hw_board_hooks & HW_HOOK_MMC5)
    mmc5_sound_sync();
  else
    mmc5_sound_owed = 0;  // left from an earlier cartridge: nothing owes it
}

uint64_t hw_cart_state_hash(uint64_t seed) {
  const HwCart &c = hw_cart;
  const HwMapperRow &row = hw_board_row(c.mapper);
  const uint32_t b = row.blocks;
  uint64_t h = 0;
  for (uint32_t v : c.prg_off) h = fold(h, v);
  for (uint32_t v : c.chr_off) h = fold(h, v);
  h = fold(h, c.mirroring);
  h = fold(h, c.wram_readable);
  h = fold(h, c.wram_writable);
  h = fold(h, c.shift);
  h = fold(h, c.shift_count);
  h = fold(h, c.ctrl);
  h = fold(h, c.chr0);
  h = fold(h, c.chr1);
  h = fold(h, c.prg);
  h = fold(h, c.bank_select);
  for (uint8_t v : c.reg) h = fold(h, v);
  h = fold(h, c.mirror_reg);
  h = fold(h, c.ram_protect);
  h = fold(h, c.irq_latch);
  h = fold(h, c.irq_counter);
  h = fold(h, c.irq_reload);
  h = fold(h, c.irq_enable);
  h = fold(h, c.irq_out);
  h = fold(h, c.a12);
  h = fold(h, c.latch);
  if (b & BLOCK_PATTERN) {
    h = fold(h, c.pattern_pending);
    h = fold(h, c.pattern_addr);
  }
  if (b & BLOCK_MMC5) {
    hw_cart_sync();
    h = fold_bytes(h, &c.mmc5, sizeof c.mmc5);
  }
  if (b & BLOCK_FDS) h = fds_state_hash(h);
  if (b & BLOCK_NAMCO) {
    h = fold_bytes(h, CART_SPAN(namco_reg, namco_sample));
    h = fold(h, c.chr_ciram_mask);
  }
  if (b & BLOCK_COUNTER16) {
    for (uint16_t v : c.vrc_chr) h = fold(h, v);
    h = fold(h, c.irq_latch16);
    h = fold(h, c.irq_counter16);
    h = fold_signed(h, c.irq_prescaler);
    h = fold(h, c.irq_mode);
    h = fold(h, c.write_stamp);
    if (b & BLOCK_VRC6) {
      for (int ch = 0; ch < 3; ch++) {
        for (int r = 0; r < 3; r++) h = fold(h, c.vrc6_reg[ch * 3 + r]);
        h = fold(h, c.vrc6_timer[ch]);
        h = fold(h, c.vrc6_step[ch]);
      }
      h = fold(h, c.vrc6_control);
      h = fold(h, c.vrc6_accumulator);
    }
    if (b & BLOCK_VRC7) {
      h = fold(h, c.vrc7_address);
      h = fold(h, c.vrc7_phase);
      h = fold_signed(h, c.vrc7_output);
      for (uint8_t v : c.vrc7_reg) h = fold(h, v);
      h = vrc7_core_hash(h);
    }
  }
  if (b & BLOCK_RAMBO) h = fold_bytes(h, CART_SPAN(rambo_reg, rambo_nt));
  if (b & BLOCK_JALECO) h = fold_bytes(h, CART_SPAN(jaleco_prg, jaleco_irq_counter));
  if (b & BLOCK_FME7) {
    h = fold_bytes(h, CART_SPAN(fme7_command, fme7_counter));
    h = fold_bytes(h, CART_SPAN(s5b_reg, s5b_lfsr));
  }
  if (b & BLOCK_EEPROM) {
    for (const HwEeprom &e : c.eeprom) h = fold_bytes(h, &e, sizeof e);
    if (row.facts & BOARD_BARCODE) h = fold_bytes(h, &c.barcode, sizeof c.barcode);
  }
  return cyc_trace_mix(seed, h);
}

void hw_cart_state_dump(FILE *f) {
  const HwCart &c = hw_cart;
  const uint32_t b = hw_board_row(c.mapper).blocks;
  // The dump's own subset: BLOCK_UNDUMPED boards leave out their pattern and counter blocks.
  const uint32_t dumped = (b & BLOCK_UNDUMPED) ? b & ~uint32_t(BLOCK_PATTERN | BLOCK_COUNTER16) : b;
  if (b & BLOCK_FDS) {
    fds_state_dump(f);
    fds_audio_state_dump(f);
  }
  if (b & BLOCK_FME7) {
    std::fprintf(f, "cart.fme7.command %X\ncart.fme7.prg %02X %02X %02X %02X\ncart.fme7.mirror %u\n"
                    "cart.fme7.irq_ctrl %02X\ncart.fme7.counter %04X\n",
                 c.fme7_command, c.fme7_prg[0], c.fme7_prg[1], c.fme7_prg[2], c.fme7_prg[3], c.fme7_mirror,
                 c.fme7_irq_ctrl, c.fme7_counter);
    for (unsigned i = 0; i < 8; i++) std::fprintf(f, "cart.fme7.chr[%u] %02X\n", i, c.fme7_chr[i]);
    std::fprintf(f, "cart.5b.address %02X\ncart.5b.env %u up=%u hold=%u count=%u\ncart.5b.lfsr %05X\n",
                 c.s5b_address, c.s5b_env_level, c.s5b_env_attack, c.s5b_env_hold, c.s5b_env_count, c.s5b_lfsr);
    for (unsigned i = 0; i < 16; i++) std::fprintf(f, "cart.5b.reg%X %02X\n", i, c.s5b_reg[i]);
  }
  if (b & BLOCK_VRC7) {
    std::fprintf(f, "cart.vrc7.address %02X\ncart.vrc7.phase %llu\ncart.vrc7.output %d\n", c.vrc7_address,
                 (unsigned long long)c.vrc7_phase, c.vrc7_output);
    for (unsigned i = 0; i < 64; i++) std::fprintf(f, "cart.vrc7.reg%02X %02X\n", i, c.vrc7_reg[i]);
  }
  if (b & BLOCK_VRC6) {
    std::fprintf(f, "cart.vrc6.control %u\ncart.vrc6.accumulator %u\n", c.vrc6_control, c.vrc6_accumulator);
    for (unsigned ch = 0; ch < 3; ch++)
      std::fprintf(f, "cart.vrc6.ch%u %02X %02X %02X timer=%u step=%u\n", ch, c.vrc6_reg[ch * 3],
                   c.vrc6_reg[ch * 3 + 1], c.vrc6_reg[ch * 3 + 2], c.vrc6_timer[ch], c.vrc6_step[ch]);
  }
  if (dumped & BLOCK_COUNTER16) {
    for (unsigned i = 0; i < 8; i++) std::fprintf(f, "cart.vrc_chr[%u] %03X\n", i, c.vrc_chr[i]);
    std::fprintf(f, "cart.irq_latch16 %04X\ncart.irq_counter16 %04X\ncart.irq_prescaler %d\ncart.irq_mode %u\n",
                 c.irq_latch16, c.irq_counter16, c.irq_prescaler, c.irq_mode);
  }
  if (dumped & BLOCK_PATTERN)
    std::fprintf(f, "cart.pattern_pending %u\ncart.pattern_addr %04X\n", c.pattern_pending, c.pattern_addr);
  for (int i = 0; i < 8; i++) std::fprintf(f, "cart.prg_off[%d] %06X\n", i, c.prg_off[i]);
  for (int i = 0; i < 8; i++) std::fprintf(f, "cart.chr_off[%d] %06X\n", i, c.chr_off[i]);
  std::fprintf(f, "cart.mirroring %02X\ncart.wram_readable %02X\ncart.wram_writable %02X\n", c.mirroring,
               c.wram_readable, c.wram_writable);
  std::fprintf(f, "cart.shift %02X\ncart.shift_count %02X\ncart.ctrl %02X\ncart.chr0 %02X\ncart.chr1 %02X\ncart.prg %02X\n",
               c.shift, c.shift_count, c.ctrl, c.chr0, c.chr1, c.prg);
  std::fprintf(f, "cart.bank_select %02X\n", c.bank_select);
  for (int i = 0; i < 8; i++) std::fprintf(f, "cart.reg[%d] %02X\n", i, c.reg[i]);
  std::fprintf(f, "cart.mirror_reg %02X\ncart.ram_protect %02X\ncart.irq_latch %02X\ncart.irq_counter %02X\n"
                  "cart.irq_reload %02X\ncart.irq_enable %02X\ncart.irq_out %02X\ncart.a12 %02X\ncart.latch %02X\n",
               c.mirror_reg, c.ram_protect, c.irq_latch, c.irq_counter, c.irq_reload, c.irq_enable, c.irq_out, c.a12,
               c.latch);
}

// ---- FM core snapshot (the VRC7's; no other board has a core outside the record)

size_t hw_cart_sound_snapshot_size() { return vrc7_core_size(); }
void hw_cart_sound_snapshot(void *destination) { vrc7_core_save(destination); }
void hw_cart_sound_restore(const void *source) { vrc7_core_load(source); }
void hw_cart_sound_reloaded() { vrc7_core_reloaded(); }
