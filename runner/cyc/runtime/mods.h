// The extension interface for plug-ins: function-entry hook sites and their runner, the plug-in
// registries, isolated calls into the game on a throw-away machine, direct memory access and the
// background-layer capture. Main thread only; nothing here is re-entrant or thread-safe.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- Hook sites (declared by the generated program)

struct CycHookSite {
  const char *name;  // null: any plugin registered at this address
  uint16_t address;
  uint8_t signature_length;  // 0..16 bytes from the site on
  uint32_t signature_crc;    // CRC-32 of those bytes
};

struct CycHookStats {
  uint64_t fired, handled, mismatched;
};

void cyc_hooks_suspend(bool suspend);
void cyc_hooks_stats(int site, CycHookStats *out);

// ---- Function-entry plugin registry

typedef int (*CycFunctionEntry)(uint16_t address);  // nonzero: handled the call

bool nes_mod_register_function_entry_plugin(const char *name, uint16_t address, CycFunctionEntry function);
bool nes_mod_set_function_hook_enabled(const char *name, bool enabled);
void nes_mod_disable_all_function_hooks();
bool nes_mod_function_hook_enabled(const char *name);
bool nes_mod_function_entry(uint16_t address);
uint64_t nes_mod_function_hook_hits();
uint32_t nes_mod_function_hook_count();
bool nes_mod_function_hook_at(uint32_t index, const char **name, uint16_t *address, bool *enabled,
                              CycFunctionEntry *function);
uint32_t nes_mod_function_hooks_active();
void nes_mod_function_hooks_set_listener(void (*listener)());

// ---- Save-state hook registry (getter, setter and validator types are in runtime/cyc.h)

bool nes_mod_register_savestate_hook(const char *id, size_t (*getter)(uint8_t *, size_t),
                                     bool (*setter)(const uint8_t *, size_t));
bool nes_mod_register_savestate_validator(const char *id, bool (*validator)(const uint8_t *, size_t));

// ---- Mod interface

struct CycModRegs {
  uint8_t a, x, y, s;
  uint8_t p;  // N V 1 0 D I Z C
  uint16_t pc;
};

struct CycModStats {
  uint64_t scopes, calls, call_failures, call_cycles;
};

void cyc_mod_set_return_hook(void (*function)());
void cyc_mod_set_ram_read_hook(uint8_t (*function)(uint16_t pc, uint16_t address, uint8_t value));
uint8_t cyc_mod_peek(uint16_t address);
bool cyc_mod_peek_ok(uint16_t address, uint8_t *out);
bool cyc_mod_poke(uint16_t address, uint8_t value);
bool cyc_mod_chr_poke(uint16_t address, uint8_t value);
uint8_t *cyc_mod_prg_data_rw(size_t *size);
bool cyc_mod_apply_cart_payload(const uint8_t *data, size_t size);
void cyc_mod_regs(CycModRegs *out);
void cyc_mod_set_regs(const CycModRegs *regs);

// Isolated calls: begin takes a snapshot and stops the clock; calls run game routines to their
// return (or the cycle budget); end puts the machine back exactly as it was.
bool cyc_mod_isolated();
void cyc_mod_set_call_budget(uint64_t cycles);
bool cyc_mod_isolate_begin();
bool cyc_mod_call(uint16_t address, CycModRegs *regs);
void cyc_mod_isolate_end();
void cyc_mod_allow_isolated_hooks(bool allow);
// A call whose only stores went to RAM and work RAM, kept; anything else leaves the machine as it was.
bool cyc_mod_call_commit(uint16_t address, CycModRegs *regs);
bool cyc_mod_call_commit_hooked(uint16_t address, CycModRegs *regs);
void cyc_mod_stats(CycModStats *out);

// ---- Background-layer capture (the PPU feeds it while enabled; hw/ppu/background.h holds the flag)

void cyc_render_capture_background(bool enable);
bool cyc_render_background(uint32_t *out);  // 256 x 240 ARGB; false while disabled
