// The hook runner: matches registered function-entry plugins with the generated program's hook
// sites, arms the frame runner, fires a site's plugins at its instruction start (after checking the
// site's signature bytes) and keeps the statistics. Firing allocates nothing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "base/crc32.h"
#include "hw/hw.h"
#include "runtime/cyc.h"

namespace {

// Upper bound on plugins per site; a further match makes cyc_hooks_validate fail instead of
// overrunning the array.
constexpr int SITE_PLUGINS = 8;

// Runs parallel to cyc_native_hook_sites: the same index means the same site. The plugins array
// holds registration indices for nes_mod_function_hook_at, not pointers, in registration order.
// Records come zeroed from calloc, so zero must stay a valid start value for each field.
struct Site {
  uint8_t plugins[SITE_PLUGINS];
  uint8_t plugin_count;
  uint32_t frame_fired, frame_handled;
  CycHookStats totals;
};

Site *s_sites;
uint32_t s_site_count;
// One bit per 16-bit address (8192 * 8 = 65536). Address $C123 uses byte $1824, bit 3.
uint8_t s_bits[8192];
CycHookStats s_total;
bool s_validated, s_suspended;

// Doubles as the registry's listener. Disarming also sets cyc_hook_passed to -1, which equals no
// 16-bit pc, so no address stays skipped on rearming.
void update_armed() {
  const bool armed = s_validated && !s_suspended && s_site_count > 0 && nes_mod_function_hooks_active() > 0;
  cyc_hooks_armed = armed ? 1 : 0;
  if (!armed) cyc_hook_passed = -1;
}

bool signature_matches(const CycHookSite &site, uint16_t pc) {
  if (site.signature_length > 16) return false;
  uint8_t bytes[16];
  // The address wraps at 16 bits, so $FFFF is followed by $0000. One unreadable byte counts as a
  // mismatch.
  for (uint32_t k = 0; k < site.signature_length; k++)
    if (!cyc_debug_peek((uint16_t)(pc + k), &bytes[k])) return false;
  return cyc_crc32(0, bytes, site.signature_length) == site.signature_crc;
}

// The plugin handled the call: return from the hooked subroutine as its RTS would.
void perform_rts() {
  // The casts keep the stack pointer within page one: with s at $FF the bytes come from $0100 and
  // $0101. JSR pushes the address of its own last byte, hence the +1: a call at $8000 pushes $8002
  // and resumes at $8003.
  const uint8_t lo = hw.ram[0x100 | (uint8_t)(cpu.s + 1)], hi = hw.ram[0x100 | (uint8_t)(cpu.s + 2)];
  cpu.s = (uint8_t)(cpu.s + 2);
  cpu.pc = (uint16_t)((hi << 8 | lo) + 1);
  if (cyc_cpu_rts_observer) cyc_cpu_rts_observer();
}

}  // namespace

uint8_t cyc_hooks_armed;
uint8_t cyc_hook_hit;

bool cyc_hooks_validate() {
  std::free(s_sites);
  s_site_count = cyc_native_hook_site_count;
  s_sites = s_site_count ? static_cast<Site *>(std::calloc(s_site_count, sizeof(Site))) : nullptr;
  // A failed allocation is treated as having no sites, so loops bounded by the count never touch
  // the null table.
  if (!s_sites) s_site_count = 0;
  std::memset(s_bits, 0, sizeof s_bits);
  s_total = CycHookStats{};
  const CycHookSite *sites = cyc_native_hook_sites;
  for (uint32_t i = 0; i < s_site_count; i++) s_bits[sites[i].address >> 3] |= (uint8_t)(1u << (sites[i].address & 7));
  bool ok = true;
  for (uint32_t p = 0; p < nes_mod_function_hook_count(); p++) {
    const char *name = nullptr;
    uint16_t address = 0;
    nes_mod_function_hook_at(p, &name, &address, nullptr, nullptr);
    bool taken = false;
    for (uint32_t i = 0; i < s_site_count; i++) {
      const CycHookSite &site = sites[i];
      // A named site matches by name and then requires the address to agree; an unnamed one
      // matches by address alone. The loop goes on after a match, so one plugin can join several
      // sites.
      if (site.name) {
        if (!name || std::strcmp(site.name, name)) continue;
        if (site.address != address) {
          std::fprintf(stderr, "[cyc hooks] plugin %s registered at $%04X, but game.toml declares that site at $%04X\n",
                       name, address, site.address);
          ok = false;
        }
      } else if (site.address != address) {
        continue;
      }
      Site &s = s_sites[i];
      if (s.plugin_count >= SITE_PLUGINS) {
        std::fprintf(stderr, "[cyc hooks] more than %d plugins at site %s $%04X\n", SITE_PLUGINS,
                     site.name ? site.name : "", site.address);
        ok = false;
        continue;
      }
      s.plugins[s.plugin_count++] = (uint8_t)p;
      taken = true;
    }
    if (!taken) {
      std::fprintf(stderr,
                   "[cyc hooks] plugin %s registered at $%04X: this program declares no such [[mod_function_hook]] site "
                   "(game.toml)\n",
                   name && *name ? name : "?", address);
      ok = false;
    }
  }
  s_validated = ok;
  nes_mod_function_hooks_set_listener(update_armed);
  update_armed();
  return ok;
}

// Holds back while an NMI, IRQ or reset is pending, and at the address recorded in
// cyc_hook_passed.
bool cyc_hooks_due(uint16_t pc) {
  return (s_bits[pc >> 3] >> (pc & 7) & 1) && (int32_t)pc != cyc_hook_passed && !cpu.nmi_take && !cpu.irq_take &&
         !cpu.reset_pending;
}

void cyc_hooks_fire(uint16_t pc) {
  const CycHookSite *sites = cyc_native_hook_sites;
  for (uint32_t i = 0; i < s_site_count; i++) {
    Site &s = s_sites[i];
    if (sites[i].address != pc || !s.plugin_count) continue;
    if (!signature_matches(sites[i], pc)) {
      s.totals.mismatched++;
      s_total.mismatched++;
      continue;
    }
    for (uint32_t k = 0; k < s.plugin_count; k++) {
      bool enabled = false;
      CycFunctionEntry function = nullptr;
      nes_mod_function_hook_at(s.plugins[k], nullptr, nullptr, &enabled, &function);
      if (!enabled || !function) continue;
      s.totals.fired++;
      s_total.fired++;
      s.frame_fired++;
      // A true result ends the whole call after the simulated return, so later plugins and sites
      // at this pc don't run.
      if (function(pc)) {
        s.totals.handled++;
        s_total.handled++;
        s.frame_handled++;
        perform_rts();
        return;
      }
      // The plugin moved pc itself, so the remaining plugins no longer stand at their entry point.
      if (cpu.pc != pc) return;
    }
  }
}

void cyc_hooks_suspend(bool suspend) {
  s_suspended = suspend;
  update_armed();
}

void cyc_hooks_frame_end() {
  for (uint32_t i = 0; i < s_site_count; i++) {
    Site &s = s_sites[i];
    if (!s.frame_fired) continue;
    // Handled is capped to fit the upper 16 bits above the site index: site 2 with 3 handled gives
    // 0x00030002.
    const uint32_t handled = s.frame_handled < 0xFFFF ? s.frame_handled : 0xFFFF;
    cyc_ring_push_len(RING_MOD_HOOK, cyc_native_hook_sites[i].address, i | handled << 16, s.frame_fired);
    s.frame_fired = s.frame_handled = 0;
  }
}

// A negative site selects the program-wide totals; an index past the end yields zeroes.
void cyc_hooks_stats(int site, CycHookStats *out) {
  if (site < 0) *out = s_total;
  else if ((uint32_t)site < s_site_count) *out = s_sites[site].totals;
  else *out = CycHookStats{};
}
