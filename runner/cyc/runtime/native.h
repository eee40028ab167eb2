// The contract between the runtime and the generated program: the chunk lookup table shape, the
// identity data and the two entry points. The generated code makes only bus-protocol calls and
// the few support calls listed with the contract; it never calls the interpreter.
#pragma once
#include <cstdint>

struct CycHookSite;  // declared function-hook sites (hooks)
struct CycRamView;   // translated RAM views (RAM views)

// A chunk: entered with cpu.pc at one of its translated instruction starts; returns with cpu.pc
// at the next instruction to execute.
typedef void (*CycChunk)();

// One (4 KB PRG bank, CPU window) entry of the lookup table.
struct CycNativeView {
  const uint8_t *bits;     // 512 bytes: bit (a & 7) of byte ((a & 0xFFF) >> 3), or null
  const CycChunk *chunks;  // 4 entries, chunk k covers window base + k * 0x400; may be null
};

// Identity data of the generated program.
extern const char *const cyc_native_program_name;  // null: no identity check
extern const char *const cyc_native_display_name;
extern const uint32_t cyc_native_prg_hash;
extern const uint32_t cyc_native_cart_hash;
extern const uint8_t cyc_native_console;  // 0 default, 1 nes, 2 famicom
extern const uint32_t cyc_native_fds_bios_crc32;
extern const char *const cyc_native_fds_image_path;
extern const char *const cyc_native_fds_bios_path;
extern const char *const cyc_native_fds_hle;
extern const uint32_t cyc_native_hook_site_count;
extern const CycHookSite *const cyc_native_hook_sites;
extern const uint32_t cyc_native_ram_view_count;
extern const CycRamView *const cyc_native_ram_views;

// True when the address starts a translated instruction of a stable ROM bank mapped where it was
// translated.
bool cyc_native_has(uint16_t address);
// Runs chunks until generated code can no longer continue.
void cyc_native_run();

// Runtime side of the contract: the cartridge metadata hash (FNV-1a 32 over the 15 header fields,
// each widened to 32 bits, in the order PRG ROM, CHR ROM, PRG RAM, PRG NVRAM, CHR RAM, CHR NVRAM
// sizes, mapper, submapper, NES 2.0 flag, four-screen, mirroring bit, battery, trainer, timing,
// console type) that the identity check compares with cyc_native_cart_hash.
constexpr int CYC_CART_HASH_FIELDS = 15;
uint32_t cyc_native_cart_hash_of(const uint32_t fields[CYC_CART_HASH_FIELDS]);
