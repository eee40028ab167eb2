// The board table: one row per board number with its family, name, facts, record blocks and image
// rule, checked against itself at compile time, and the lookups by board number. Data only: nothing
// here runs per cycle or per dot (power-on copies the cartridge's row into hw_board).
#include "hw/hw.h"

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
