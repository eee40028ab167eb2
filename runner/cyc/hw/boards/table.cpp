// The board table: one row per board number with its name, operations (each board's ops set, from
// its own header), facts, RAM defaults and image rule, checked against itself at compile time, and
// the lookups by board number. Data only: nothing here runs per cycle or per dot (power-on copies the
// cartridge's row into hw_board).
#include "hw/boards/asic.h"
#include "hw/boards/discrete.h"
#include "hw/boards/fds_board.h"
#include "hw/boards/mmc.h"
#include "hw/boards/mmc5/mmc5.h"
#include "hw/boards/vrc.h"
#include "hw/hw.h"

namespace board_facts {
using namespace board_ops;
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
                   OUTER_PRG = BOARD_OUTER_PRG, WIDE_BANK_SELECT = BOARD_WIDE_BANK_SELECT, DISK = BOARD_DISK;
// The image rules every family uses.
constexpr bool (*SUB0)(const NesCartImage &) = image_sub0;
constexpr bool (*SUB_TO_1)(const NesCartImage &) = image_sub_to<1>;
constexpr bool (*SUB_TO_2)(const NesCartImage &) = image_sub_to<2>;
constexpr bool (*SUB_TO_3)(const NesCartImage &) = image_sub_to<3>;
constexpr bool (*NO_EXTRAS)(const NesCartImage &) = image_no_extras;
constexpr bool (*PLAIN_8K_RAM)(const NesCartImage &) = image_plain_8k_ram;

// Board number, name, family, operations, facts, the iNES 1.0 RAM defaults where they differ from the
// header's own byte 8 (fixed work RAM, work RAM when byte 8 is 0, CHR RAM), the image rule and the
// board RAM beside work RAM.
constexpr HwMapperRow ROWS[] = {
    {20, "FDS RAM Adapter", FDS, FDS_OPS, WRAM | FAMICOM | SOUND | DEFERS | DISK, 0, 0, 0, SUB0, 0},
    {5, "MMC5", MMC5, MMC5_OPS, WRAM | CPU_CLOCK | IRQ | SOUND | CHR_HOOK | RD_HOOK | NT_HOOK | DEFERS | CHR_INDEX,
     0, 64 * KB, 0, mmc5_image, 1 * KB},
    {69, "Sunsoft FME-7 / 5B", ASIC, FME7_OPS, WRAM | CPU_CLOCK | IRQ | SOUND, 0, 8 * KB, 0, SUB0, 0},
    {19, "Namco 163", ASIC, NAMCO_OPS, CPU_CLOCK | IRQ | FAMICOM | SOUND | NT_HOOK | A10_HOOK | RAM_BATTERY | EXRAM_SUB1,
     0, 8 * KB, 0, namco163_image, 128},
    {18, "Jaleco SS88006", ASIC, JALECO_OPS, CPU_CLOCK | IRQ | RAM_BATTERY, 0, 8 * KB, 0, PLAIN_8K_RAM, 0},
    {64, "Tengen RAMBO-1", MMC3, RAMBO1_OPS, PPU_WATCH | CPU_CLOCK | IRQ, 0, 0, 0, SUB0, 0},
    {158, "Tengen 800037 (RAMBO-1, CHR A17 mirroring)", MMC3, RAMBO1_OPS, PPU_WATCH | CPU_CLOCK | IRQ | A10_HOOK,
     0, 0, 0, SUB0, 0},
    {33, "Taito TC0190", MMC3, MMC3_OPS, CPU_CLOCK | DEFERS, 0, 0, 0, SUB0, 0},
    {32, "Irem G-101", ASIC, G101_OPS, 0, 0, 0, 0, g101_image, 0},
    {65, "Irem H3001", ASIC, H3001_OPS, CPU_CLOCK | IRQ, 0, 0, 0, SUB0, 0},
    {80, "Taito X1-005", ASIC, TAITO_OPS, 0, 128, 0, 0, PLAIN_8K_RAM, 0},
    {207, "Taito X1-005 (CHR mirroring)", ASIC, TAITO_OPS, A10_HOOK, 128, 0, 0, PLAIN_8K_RAM, 0},
    {82, "Taito X1-017", ASIC, TAITO_OPS, 0, 5120, 0, 0, PLAIN_8K_RAM, 0},
    {552, "Taito X1-017 (NES 2.0)", ASIC, TAITO_OPS, 0, 5120, 0, 0, PLAIN_8K_RAM, 0},
    {48, "Taito TC0690", MMC3, MMC3_A12_OPS, PPU_WATCH | CPU_CLOCK | IRQ | DEFERS, 0, 0, 0, SUB0, 0},
    {210, "Namco 175 / 340", ASIC, NAMCO_OPS, CPU_CLOCK | NVRAM_ONLY | DUMP_SCAN | SUB_BY_BATTERY,
     0, 8 * KB, 0, namco175_image, 0},
    {68, "Sunsoft-4", ASIC, SUNSOFT4_OPS, WRAM | NT_HOOK, 0, 8 * KB, 0, sunsoft4_image, 0},
    {67, "Sunsoft-3", ASIC, SUNSOFT3_OPS, CPU_CLOCK | IRQ, 0, 0, 0, SUB0, 0},
    {41, "Caltron 6-in-1", DISCRETE, DISCRETE_OPS, DEFERS, 0, 0, 0, SUB0, 0},
    {185, "CNROM + copy protection", DISCRETE, DISCRETE_OPS, CHR_HOOK | DATA_READ | DEFERS | DUMP_SCAN,
     0, 0, 0, cnrom_protect_image, 0},
    {228, "Active Enterprises", DISCRETE, DISCRETE_OPS, DEFERS, 0, 0, 0, SUB0, 0},
    {157, "Bandai Datach", ASIC, BANDAI_OPS, PPU_WATCH | CPU_CLOCK | IRQ | EEPROM | NVRAM_ONLY | EEPROM_PAIR | BARCODE,
     128, 0, 0, datach_image, 0},
    {153, "Bandai BA-JUMP2", ASIC, BANDAI_OPS, PPU_WATCH | WRAM | CPU_CLOCK | IRQ | NVRAM_ONLY | NVRAM_ALWAYS | NVRAM_ERASED | OUTER_PRG,
     8 * KB, 0, 0, ba_jump2_image, 0},
    {16, "Bandai FCG / LZ93D50", ASIC, BANDAI_OPS, CPU_CLOCK | IRQ | EEPROM | NVRAM_ONLY, 256, 0, 0, fcg_image, 0},
    {159, "Bandai LZ93D50 / X24C01", ASIC, BANDAI_OPS, CPU_CLOCK | IRQ | EEPROM | NVRAM_ONLY | NVRAM_ALWAYS,
     128, 0, 0, x24c01_image, 0},
    {85, "VRC7", VRC, VRC7_OPS, WRAM | CPU_CLOCK | IRQ | FAMICOM | SOUND, 0, 8 * KB, 0, SUB_TO_2, 0},
    {24, "VRC6a", VRC, VRC6_OPS, WRAM | CPU_CLOCK | IRQ | FAMICOM | SOUND | NT_HOOK | A10_HOOK, 0, 8 * KB, 0, SUB0, 0},
    {26, "VRC6b", VRC, VRC6_OPS, WRAM | CPU_CLOCK | IRQ | FAMICOM | SOUND | NT_HOOK | A10_HOOK, 0, 8 * KB, 0, SUB0, 0},
    {21, "VRC4a/c", VRC, VRC_OPS, WRAM | CPU_CLOCK | IRQ, 0, 8 * KB, 0, SUB_TO_2, 0},
    {22, "VRC2a", VRC, VRC_OPS, DEFERS, 0, 0, 0, SUB0, 0},
    {23, "VRC2b / VRC4e/f", VRC, VRC_OPS, WRAM | CPU_CLOCK | IRQ_UNLESS_SUB3, 0, 8 * KB, 0, SUB_TO_3, 0},
    {25, "VRC2c / VRC4b/d", VRC, VRC_OPS, WRAM | CPU_CLOCK | IRQ_UNLESS_SUB3, 0, 8 * KB, 0, SUB_TO_3, 0},
    {73, "VRC3", VRC, VRC_OPS, WRAM | CPU_CLOCK | IRQ, 0, 8 * KB, 0, SUB0, 0},
    {31, "NSF cartridge", DISCRETE, DISCRETE_OPS, DEFERS, 0, 0, 0, SUB0, 0},
    {40, "NTDEC 2722", DISCRETE, NTDEC2722_OPS, CPU_CLOCK | IRQ | DEFERS, 0, 0, 0, ntdec2722_image, 0},
    {9, "MMC2", ASIC, MMC2_OPS, CHR_HOOK | RD_HOOK, 0, 0, 0, SUB0, 0},
    {10, "MMC4", ASIC, MMC2_OPS, WRAM | CHR_HOOK | RD_HOOK, 0, 8 * KB, 0, SUB0, 0},
    {232, "Camerica Quattro", DISCRETE, DISCRETE_OPS, DEFERS, 0, 0, 0, SUB_TO_1, 0},
    {184, "Sunsoft-1", DISCRETE, DISCRETE_OPS, DEFERS, 0, 0, 0, SUB0, 0},
    {180, "Crazy Climber", DISCRETE, DISCRETE_OPS, DEFERS, 0, 0, 0, SUB0, 0},
    {70, "Bandai 74161/7432", DISCRETE, DISCRETE_OPS, DEFERS, 0, 0, 0, SUB0, 0},
    {78, "Irem 74HC161 / Jaleco JF-16", DISCRETE, DISCRETE_OPS, DEFERS | FOUR_SCREEN_SUB3, 0, 0, 0, irem78_image, 0},
    {89, "Sunsoft-2 (Sunsoft-3 board)", DISCRETE, DISCRETE_OPS, DEFERS, 0, 0, 0, SUB0, 0},
    {93, "Sunsoft-2 (Sunsoft-3R board)", DISCRETE, DISCRETE_OPS, CHR_HOOK | DEFERS, 0, 0, 0, SUB0, 0},
    {97, "Irem TAM-S1", DISCRETE, DISCRETE_OPS, DEFERS, 0, 0, 0, SUB0, 0},
    {72, "Jaleco JF-17", DISCRETE, DISCRETE_OPS, DEFERS, 0, 0, 0, SUB0, 0},
    {92, "Jaleco JF-19", DISCRETE, DISCRETE_OPS, DEFERS, 0, 0, 0, SUB0, 0},
    {86, "Jaleco JF-13", DISCRETE, DISCRETE_OPS, DEFERS, 0, 0, 0, SUB0, 0},
    {101, "Jaleco JF-10 (mapper 101)", DISCRETE, DISCRETE_OPS, DEFERS, 0, 0, 0, SUB0, 0},
    {77, "Irem LROG017", DISCRETE, DISCRETE_OPS, CHR_RAM_ALWAYS | FOUR_SCREEN | DEFERS, 0, 0, 0, lrog017_image, 0},
    {96, "Bandai Oeka Kids", DISCRETE, OEKA_KIDS_OPS, PPU_WATCH, 0, 0, 32 * KB, oeka_kids_image, 0},
    {144, "Color Dreams (Death Race)", DISCRETE, DISCRETE_OPS, DEFERS, 0, 0, 0, SUB0, 0},
    {146, "Sachen 3015 / SA-016", DISCRETE, DISCRETE_OPS, DEFERS, 0, 0, 0, SUB0, 0},
    {148, "Sachen SA-008-A / Tengen 800008", DISCRETE, DISCRETE_OPS, DEFERS, 0, 0, 0, SUB0, 0},
    {152, "Bandai 74161/7432 (one-screen)", DISCRETE, DISCRETE_OPS, DEFERS, 0, 0, 0, SUB0, 0},
    {140, "Jaleco JF-11/14", DISCRETE, DISCRETE_OPS, DEFERS, 0, 0, 0, SUB0, 0},
    {113, "HES", DISCRETE, DISCRETE_OPS, DEFERS, 0, 0, 0, SUB0, 0},
    {94, "UN1ROM", DISCRETE, DISCRETE_OPS, DEFERS, 0, 0, 0, SUB0, 0},
    {87, "J87", DISCRETE, DISCRETE_OPS, DEFERS, 0, 0, 0, SUB0, 0},
    {79, "NINA-003/006", DISCRETE, DISCRETE_OPS, DEFERS, 0, 0, 0, SUB0, 0},
    {76, "Namco 109", MMC3, MMC3_OPS, CPU_CLOCK | DEFERS | WIDE_BANK_SELECT, 0, 0, 0, SUB0, 0},
    {206, "DxROM", MMC3, MMC3_OPS, CPU_CLOCK | RAM_BATTERY | DEFERS | WIDE_BANK_SELECT, 0, 8 * KB, 0, SUB_TO_1, 0},
    {88, "Namco 118 (CHR A16 = PPU A12)", MMC3, MMC3_OPS, CPU_CLOCK | DEFERS | WIDE_BANK_SELECT, 0, 0, 0, SUB0, 0},
    {95, "Namco 118 (CHR A15 = CIRAM A10)", MMC3, MMC3_OPS, CPU_CLOCK | A10_HOOK | DEFERS | WIDE_BANK_SELECT,
     0, 0, 0, SUB0, 0},
    {154, "Namco 118 (CHR A16 = PPU A12, one-screen)", MMC3, MMC3_OPS, CPU_CLOCK | DEFERS | WIDE_BANK_SELECT,
     0, 0, 0, SUB0, 0},
    {75, "VRC1", VRC, VRC1_OPS, DEFERS, 0, 0, 0, SUB0, 0},
    {71, "Camerica", DISCRETE, DISCRETE_OPS, DEFERS, 0, 0, 0, SUB_TO_1, 0},
    {34, "BNROM / NINA-001", DISCRETE, DISCRETE_OPS, RAM_CHR_ROM | DEFERS, 0, 8 * KB, 0, SUB_TO_2, 0},
    {13, "CPROM", DISCRETE, DISCRETE_OPS, DEFERS, 0, 0, 16 * KB, SUB0, 0},
    {11, "Color Dreams", DISCRETE, DISCRETE_OPS, DEFERS, 0, 0, 0, SUB0, 0},
    {0, "NROM", DISCRETE, DISCRETE_OPS, DEFERS, 0, 0, 0, SUB0, 0},
    {1, "MMC1", MMC1, MMC1_OPS, PPU_WATCH | WRAM | DEFERS | OUTER_PRG, 0, 32 * KB, 0, mmc1_image, 0},
    {155, "MMC1A", MMC1, MMC1_OPS, PPU_WATCH | WRAM | DEFERS | OUTER_PRG, 0, 32 * KB, 0, mmc1_image, 0},
    {2, "UxROM", DISCRETE, DISCRETE_OPS, DEFERS, 0, 0, 0, SUB_TO_2, 0},
    {3, "CNROM", DISCRETE, DISCRETE_OPS, DEFERS, 0, 0, 0, SUB_TO_2, 0},
    {4, "MMC3", MMC3, MMC3_A12_OPS, PPU_WATCH | WRAM | CPU_CLOCK | DEFERS | EXTRA_LINES, 0, 8 * KB, 0, SUB0, 0},
    {118, "TxSROM", MMC3, MMC3_A12_OPS, PPU_WATCH | WRAM | CPU_CLOCK | A10_HOOK | DEFERS, 0, 8 * KB, 0, NO_EXTRAS, 0},
    {119, "TQROM", MMC3, MMC3_A12_OPS, PPU_WATCH | CPU_CLOCK | CHR_RAM_ALWAYS | DEFERS, 0, 0, 0, tqrom_image, 0},
    {7, "AxROM", DISCRETE, DISCRETE_OPS, DEFERS, 0, 0, 0, SUB_TO_2, 0},
    {66, "GxROM", DISCRETE, DISCRETE_OPS, DEFERS, 0, 0, 0, SUB0, 0},
};
}  // namespace board_facts

const HwMapperRow *const MAPPERS = board_facts::ROWS;
const uint32_t MAPPERS_COUNT = sizeof(board_facts::ROWS) / sizeof(board_facts::ROWS[0]);

namespace {

constexpr HwMapperRow NO_BOARD = {0, "unsupported", BOARD_NONE, board_ops::defaults(), 0, 0, 0, 0, board_ops::image_sub0, 0};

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

// Facts that only mean something together; a row that breaks one would lose state or a save
// silently. (That each row has the operations its facts promise is the board table test's: an
// address compared with null is not a constant in every build.)
constexpr bool rows_agree() {
  for (const HwMapperRow &r : board_facts::ROWS) {
    const uint32_t f = r.facts;
    if ((f & (BOARD_EEPROM_PAIR | BOARD_BARCODE)) && !(f & BOARD_EEPROM)) return false;
    if (r.exram > sizeof(HwCart::exram)) return false;
    if ((f & BOARD_EXRAM_SUB1) && !r.exram) return false;
    if (((f & BOARD_DISK) != 0) != (r.family == BOARD_FDS)) return false;
    // The batched roads' inline reads of a board with its own fetches are the MMC5's (own_fetch.h),
    // and they leave out the read-strobe and nametable calls only on boards with neither hook.
    if ((f & BOARD_CHR_INDEX) && r.family != BOARD_MMC5) return false;
    if ((f & BOARD_CHR_INDEX) && !((f & BOARD_RD_HOOK) && (f & BOARD_NT_HOOK))) return false;
    if (r.ops.bus.rules && r.family != BOARD_MMC5) return false;  // the bus's rules (bus_rules.h)
  }
  return true;
}
static_assert(rows_agree(), "a board row's facts contradict each other");

}  // namespace

HwMapperRow hw_board = NO_BOARD;
uint16_t hw_board_hooks;

const HwMapperRow &hw_board_row(uint32_t mapper) {
  if (mapper >= BOARD_NUMBERS) return NO_BOARD;
  const uint8_t i = ROW_INDEX.row[mapper];
  return i == NO_ROW ? NO_BOARD : board_facts::ROWS[i];
}

uint8_t hw_cart_supports(uint32_t mapper) { return hw_board_row(mapper).family != BOARD_NONE; }

const char *hw_cart_mapper_name(uint32_t mapper) { return hw_board_row(mapper).name; }
