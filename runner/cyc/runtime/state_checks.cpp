// The checks a stored state passes before the machine takes any of it: every field of the records
// copied whole must hold a value the machine itself can give it. The machine indexes its buffers
// with some of them, and others it only ever steps through a few values: an APU put/get phase
// other than 0 or 1 never lets sprite DMA end, and the CPU would wait on it for ever.
#include "runtime/state_checks.h"

#include <cstdlib>
#include <cstring>

#include "hw/hw.h"

namespace {

bool flag_ok(uint8_t v) { return v <= 1; }

template <typename... V>
bool flags_ok(V... v) {
  return ((v <= 1) && ...);
}

bool bytes_at_most(const uint8_t *p, size_t n, unsigned limit) {
  for (size_t i = 0; i < n; i++)
    if (p[i] > limit) return false;
  return true;
}

bool eeprom_ok(const HwEeprom &e, uint64_t cycles) {
  if (e.ee_size == 0) return true;
  return flags_ok(e.ee_scl, e.ee_sda, e.ee_out) && e.ee_state <= 6 && e.ee_next <= 6 && e.ee_bits <= 8 &&
         e.ee_addr < e.ee_size && e.ee_pending <= 15 && (e.ee_page_base & 3) == 0 && e.ee_page_base < e.ee_size &&
         e.ee_ack_phase <= 2 && (e.ee_busy_until == 0 || e.ee_busy_until - 1 < cycles + 8949);
}

// The disk system's drive flags and sound unit: 6-bit wave and volume values, 3-bit modulation steps.
bool fds_block_ok(const HwFdsBlock &f) {
  if (!flags_ok(f.irq_enabled, f.irq_repeat, f.disk_regs, f.sound_regs, f.motor, f.transfer_reset, f.read_mode,
                f.crc_control, f.rw_start, f.disk_irq_enable, f.timer_irq, f.disk_irq, f.transfer, f.bad_crc,
                f.end_of_head, f.gap_ended, f.scanning, f.prev_crc_control, f.at_end) ||
      f.pad0 || f.pad1 || f.pad2 || f.pad3[0] || f.pad3[1])
    return false;
  if (!bytes_at_most(f.wave, sizeof f.wave, 63) || !bytes_at_most(f.mod_table, sizeof f.mod_table, 7) ||
      f.wave_pos > 63 || f.mod_pos > 63 || f.master_vol > 3 || f.vol_speed > 63 || f.mod_speed > 63 ||
      f.vol_gain > 63 || f.mod_gain > 63 || f.vol_freq > 0xFFF || f.mod_freq > 0xFFF || f.mod_counter < -64 ||
      f.mod_counter > 63)
    return false;
  return flags_ok(f.wave_write, f.vol_inc, f.vol_off, f.mod_inc, f.mod_off, f.env_disabled, f.halt, f.mod_disabled);
}


bool cpu_record_ok(const CpuState &c) {
  const uint8_t flags[] = {c.c, c.z, c.i, c.d, c.v, c.n, c.nmi_line, c.nmi_edge, c.nmi_take, c.irq_take,
                           c.reset_pending, c.jammed, c.power_on_pending};
  for (uint8_t f : flags)
    if (!flag_ok(f)) return false;
  return true;
}

bool clock_ok(const HwState &h, uint8_t pal) { return h.align <= 3 && h.tick <= (pal ? 16 : 12); }

bool hw_record_ok(const HwState &h) { return flags_ok(h.cpu_reading, h.data_driven, h.irq_line); }

bool ppu_record_ok(const PpuState &p, uint8_t pal) {
  if (p.scanline > (pal ? 311 : 261) || p.dot > 340 || p.oam2_addr >= sizeof p.oam2) return false;
  if (!flags_ok(p.odd_frame, p.skipped_dot, p.nmi_enable, p.inc32, p.sprite16, p.sprite_table, p.bg_table, p.greyscale,
                p.show_bg8, p.show_spr8, p.show_bg, p.show_spr, p.eval_bg, p.eval_spr, p.instant_bg, p.instant_spr,
                p.w2001_was_rendering, p.copy_v, p.addr_latch, p.vblank, p.s0hit, p.s0hit_late, p.s0hit_pending1,
                p.s0hit_pending2, p.can_s0hit, p.overflow, p.overflow_late, p.vset, p.vset_latch1, p.vset_latch2,
                p.vblank_pending, p.read2002, p.ale, p.rd, p.wr, p.rd_sr, p.wr_sr, p.pd_rb, p.rd_ale, p.wr_ale,
                p.db_par, p.tstep_latch, p.blnk_latch, p.pal_enable, p.oam2_full, p.eval_wrapped, p.eval_nine,
                p.eval_odd_corrupt, p.next_has_s0, p.cur_has_s0, p.oamc_disabled, p.oamc_disabled_now,
                p.oamc_pending, p.oamc_reenabled, p.palc_disabled, p.palc_v_left) ||
      !bytes_at_most(p.rl, sizeof p.rl, 1) || !bytes_at_most(p.wl, sizeof p.wl, 1))
    return false;
  // Counters and delays run down from the largest value a write or a dot sets.
  if (p.emphasis > 7 || p.render_count > 5 || p.w2001_delay > 3 || p.w2001_emph_delay > (pal ? 4 : 2) ||
      p.w2001_oam_delay > 3 || p.w2005_delay > 2 || p.w2006_delay > 5 || p.oam2_reset > 3 || p.eval_tick > 3 ||
      p.oamc_index > 32)
    return false;
  // Addresses: 15-bit scroll registers, the 15-bit bus, a 13-bit pattern address.
  if (p.v > 0x7FFF || p.t > 0x7FFF || p.w2006_value > 0x7FFF || p.w2006_old_v > 0x7FFF || p.vbus > 0x7FFF ||
      p.par_chr > 0x1FFF || p.fine_x > 7 || p.commit > 15 || p.attribute > 3 || p.attr_latch > 3)
    return false;
  // Colours are 6-bit palette entries.
  if (!bytes_at_most(p.color, sizeof p.color, 0x3F) || !bytes_at_most(p.palette, sizeof p.palette, 0x3F)) return false;
  // The port latch decays each bit at most one decay time after the clock, and the next deadline
  // is the nearest one ahead (or none): the catch-up roads run up to it.
  uint64_t next = ~0ull;
  for (uint64_t d : p.io_decay_deadline) {
    if (d > p.io_decay_clock && d - p.io_decay_clock > PPU_IO_DECAY_DOTS) return false;
    if (d > p.io_decay_clock && d < next) next = d;
  }
  return p.io_decay_next == next;
}

bool apu_record_ok(const ApuState &a, uint8_t pal) {
  if (!flags_ok(a.put, a.five_step, a.irq_inhibit, a.quarter, a.half, a.frame_irq, a.frame_irq_clear, a.frame_irq_out,
                a.dmc_irq_enable, a.dmc_loop, a.dmc_irq, a.dmc_silent, a.dmc_have_buffer, a.dmc_out_silent,
                a.dmc_playing, a.dmc_enable, a.implicit_abort, a.implicit_abort_armed, a.dmc_dma, a.dmc_dma_halt,
                a.oam_dma, a.oam_dma_first, a.oam_dma_halt, a.oam_dma_aligned, a.strobe, a.strobed,
                a.tri_linear_reload, a.noise_env_start))
    return false;
  // The frame counter restarts 3 or 4 cycles after a $4017 write and wraps at the end of its
  // sequence (a few cycles later when a write switches the mode near the end).
  const uint32_t frame_end = pal ? 41566 : 37282;
  if (a.reset_delay < -1 || a.reset_delay > 4 || a.counter > frame_end + 4) return false;
  for (const ApuLength &l : a.len)
    if (!flags_ok(l.halt, l.reload_pending, l.enabled) || l.counter > 254 || l.reload_value > 254) return false;
  for (const ApuPulse &p : a.pulse)
    if (p.period > 0x7FF || p.timer > 0x7FF || p.duty_step > 7 || !flags_ok(p.env_start, p.sweep_reload) ||
        p.env_divider > 15 || p.env_level > 15 || p.sweep_divider > 7)
      return false;
  // DMC: a rate of its tables (even, 50 to 428 CPU cycles), a timer below the power-on 1022, sample
  // addresses and lengths as $4012/$4013 give them, the reader in $8000-$FFFF.
  if (a.dmc_rate < 50 || a.dmc_rate > 428 || (a.dmc_rate & 1) || a.dmc_timer == 0 || a.dmc_timer > 1022 ||
      a.dmc_level > 127 || (a.dmc_sample_addr & 0xC03F) != 0xC000 || (a.dmc_sample_len - 1) % 16 != 0 ||
      a.dmc_sample_len > 4081 || a.dmc_bytes > 4081 || a.dmc_addr < 0x8000 || a.dmc_bits < 1 || a.dmc_bits > 8 ||
      a.dmc_enable_delay > 6 || a.dmc_start_delay > 2 || a.dmc_dma_cooldown > 2)
    return false;
  if (a.shift_delay[0] > 2 || a.shift_delay[1] > 2) return false;
  if (a.tri_period > 0x7FF || a.tri_timer > 0x7FF || a.tri_step > 31 || a.tri_linear > 0x7F || a.tri_output > 15)
    return false;
  // Noise: a period of its tables (4 to 4068), a 15-bit shift register that is never all zero.
  if (a.noise_period < 4 || a.noise_period > 4068 || a.noise_timer > 4068 || a.noise_shift == 0 ||
      a.noise_shift > 0x7FFF || a.noise_env_divider > 15 || a.noise_env_level > 15)
    return false;
  return a.pad0 == 0 && a.spare == 0;
}

// What every board's record holds, whatever the board: the fields a board's own registers do not
// decide (their ranges are the board's).
bool cart_values_ok(const HwCart &s, uint64_t cycles) {
  if (!bytes_at_most(s.chr_writable, sizeof s.chr_writable, 1) || s.mirroring > 3 ||
      !flags_ok(s.wram_present, s.wram_readable, s.wram_writable, s.chr_plain, s.ppu_watch_inert, s.ppu_watch_edges))
    return false;
  for (const HwEeprom &e : s.eeprom)
    if (!eeprom_ok(e, cycles)) return false;
  return !(hw_board_row(s.mapper).facts & BOARD_DISK) || fds_block_ok(s.fds);
}

// The stored cartridge record must describe the loaded cartridge's buffers, and every slot must
// point inside them.
bool cart_record_ok(const HwCart &s) {
  const HwCart &r = hw_cart;
  if (s.prg_size != r.prg_size || s.prg_banks != r.prg_banks || s.chr_size != r.chr_size ||
      s.chr_banks != r.chr_banks || s.chr_is_ram != r.chr_is_ram || s.chr_ram_base != r.chr_ram_base ||
      s.chr_ram_size != r.chr_ram_size || s.prg_ram_size != r.prg_ram_size || s.prg_nvram_size != r.prg_nvram_size ||
      s.image_chr_ram_size != r.image_chr_ram_size || s.image_chr_nvram_size != r.image_chr_nvram_size ||
      s.wram_size != r.wram_size || s.mapper != r.mapper || s.is_fds != r.is_fds ||
      s.image_prg_size != r.image_prg_size || s.image_chr_size != r.image_chr_size ||
      s.image_mapper != r.image_mapper || s.nes2 != r.nes2 || s.submapper != r.submapper ||
      s.four_screen != r.four_screen || s.vertical != r.vertical || s.battery != r.battery ||
      s.trainer != r.trainer || s.timing != r.timing || s.header_size != r.header_size ||
      s.ppu_watch != r.ppu_watch || s.has_irq != r.has_irq)
    return false;
  for (int i = 0; i < 2; i++)
    if (s.eeprom[i].ee_size != r.eeprom[i].ee_size) return false;
  const uint64_t prg_buffer = (uint64_t)r.prg_banks * 4096;
  for (uint32_t w : s.prg_off) {
    if (w & (HW_SLOT_OPEN_BUS | HW_SLOT_WRAM)) continue;  // work RAM slots are masked into wram
    if (!r.prg_rom || (uint64_t)(w | 0xFFFu) >= prg_buffer) return false;
  }
  uint64_t chr_buffer = (uint64_t)r.chr_banks * 1024;
  if ((uint64_t)r.chr_ram_base + r.chr_ram_size > chr_buffer) chr_buffer = (uint64_t)r.chr_ram_base + r.chr_ram_size;
  for (int i = 0; i < 8; i++) {
    if ((s.chr_ciram_mask >> i) & 1) continue;  // masked into CIRAM
    if (s.chr_is_ram && s.chr_size) continue;    // taken modulo the CHR RAM size
    if (r.chr_mem && (uint64_t)(s.chr_off[i] | 0x3FFu) >= chr_buffer) return false;
  }
  if (s.barcode.count > sizeof s.barcode.bits) return false;
  if ((hw_board_row(s.mapper).facts & BOARD_WIDE_BANK_SELECT) && s.bank_select > 7) return false;
  return true;
}

}  // namespace

// The clock phase, refused as a region mismatch; older versions get the NTSC limits, which their
// timing code relies on too.
const char *cyc_state_phase_check(const uint8_t *hw_record, const uint8_t *ppu_record, uint8_t pal) {
  HwState stored_hw;
  std::memcpy(&stored_hw, hw_record, sizeof stored_hw);
  PpuState *stored_ppu = static_cast<PpuState *>(std::malloc(sizeof ppu));
  if (!stored_ppu) return "out of memory";
  std::memcpy(static_cast<void *>(stored_ppu), ppu_record, sizeof ppu);
  bool phase_ok =
      clock_ok(stored_hw, pal) && stored_ppu->scanline <= (pal ? 311 : 261) && stored_ppu->dot <= 340;
  std::free(stored_ppu);
  return phase_ok ? nullptr : CYC_STATE_REGION_REFUSED;
}

const char *cyc_state_values_check(const CycStateRecords &r, uint8_t pal) {
  HwState stored_hw;
  std::memcpy(&stored_hw, r.hw, sizeof stored_hw);
  PpuState *stored_ppu = static_cast<PpuState *>(std::malloc(sizeof ppu));
  if (!stored_ppu) return "out of memory";
  std::memcpy(static_cast<void *>(stored_ppu), r.ppu, sizeof ppu);
  bool ppu_ok = ppu_record_ok(*stored_ppu, pal);
  std::free(stored_ppu);

  // The records copied whole must not send the machine outside its buffers.
  HwCart *stored_cart = static_cast<HwCart *>(std::malloc(sizeof hw_cart));
  if (!stored_cart) return "out of memory";
  std::memcpy(static_cast<void *>(stored_cart), r.cart, sizeof hw_cart);
  bool cart_ok = cart_record_ok(*stored_cart);
  const bool cart_values = cart_values_ok(*stored_cart, stored_hw.cycles);
  std::free(stored_cart);
  if (!cart_ok) return "save state does not fit this cartridge";
  CpuState stored_cpu;
  std::memcpy(&stored_cpu, r.cpu, sizeof stored_cpu);
  ApuState stored_apu;
  if (r.apu_size != sizeof stored_apu) return "save state sections do not match this machine";
  std::memcpy(&stored_apu, r.apu, sizeof stored_apu);
  if (!cpu_record_ok(stored_cpu) || !hw_record_ok(stored_hw) || !ppu_ok || !apu_record_ok(stored_apu, pal) ||
      !cart_values)
    return "save state holds invalid machine values";
  return nullptr;
}
