// MMC5 (mapper 5): PRG and CHR banking, expansion RAM in its four modes, fill and split nametables,
// the scanline detector that watches the PPU's own reads, the CPU-cycle timer and the multiplier.
// Runs per CPU write, per CPU cycle and per PPU fetch: plain comparisons on hw_cart, no allocation.
//
// Sections: PRG and RAM mapping; the scanline detector; registers and expansion RAM; CPU side
// (power-on, writes, reads, snoop); how long the clock may owe PPU work; the CPU-cycle clock and the
// quiet road's spans; PPU side (CHR and nametable reads and writes).
#include <cstdlib>

#include "hw/boards/boards.h"
#include "hw/boards/mmc5/mmc5.h"
#include "hw/boards/mmc5/mmc5_ppu.h"
#include "hw/hw.h"

namespace {

inline HwMmc5Block &m5() { return hw_cart.mmc5; }

inline bool rendering() { return mmc5_rendering(); }

// The work-RAM offset of 8 KB RAM bank value v; false where the bank reads open bus.
bool ram_offset(uint8_t v, uint32_t *out) {
  const HwCart &c = hw_cart;
  if (!c.wram_size) return false;
  if (c.prg_ram_size && c.prg_nvram_size) {
    const uint32_t k = (v & 3u) * 8192u;
    *out = (v & 4) ? k % c.prg_ram_size : c.prg_ram_size + k % c.prg_nvram_size;
    return true;
  }
  switch (c.wram_size) {
    case 8192:
      *out = 0;
      return !(v & 4);
    case 16384:
      *out = (v & 4) ? 8192u : 0u;
      return true;
    case 32768:
      *out = (v & 3u) * 8192u;
      return !(v & 4);
    default:
      *out = ((v & 15u) * 8192u) % c.wram_size;
      return true;
  }
}

// Index into wram of a $6000-$7FFF access through the $5113 bank; false for open bus.
bool low_ram_index(uint16_t address, uint32_t *index) {
  uint32_t off;
  if (!ram_offset(m5().m5_prg[0], &off)) return false;
  uint32_t in = address & 0x1FFFu;
  if (hw_cart.wram_size < 8192) in %= hw_cart.wram_size;
  *index = (off + in) & 0x1FFFFu;
  return true;
}

// One 8 KB CPU quarter (0 = $8000 ... 3 = $E000) from register value v: ROM when bit 7 is set or the
// quarter only holds ROM, else RAM by the RAM-bank rule.
void map8(uint32_t quarter, uint8_t v, bool rom_only) {
  HwCart &c = hw_cart;
  if (rom_only || (v & 0x80)) {
    hw_cart_map_prg8(quarter, v & 0x7Fu);
    return;
  }
  uint32_t off;
  if (!ram_offset(v, &off)) {
    c.prg_off[quarter * 2] = c.prg_off[quarter * 2 + 1] = HW_SLOT_OPEN_BUS;
    return;
  }
  c.prg_off[quarter * 2] = HW_SLOT_WRAM | off;
  c.prg_off[quarter * 2 + 1] = HW_SLOT_WRAM | (off + 4096u);
}

void map16(uint32_t half, uint8_t v, bool rom_only) {
  map8(half * 2, uint8_t(v & 0xFE), rom_only);
  map8(half * 2 + 1, uint8_t(v | 1), rom_only);
}

void apply_prg() {
  const uint8_t *r = m5().m5_prg;
  switch (m5().m5_prg_mode & 3) {
    case 0: hw_cart_map_prg32((r[4] & 0x7Cu) >> 2); break;
    case 1:
      map16(0, r[2], false);
      map16(1, r[4], true);
      break;
    case 2:
      map16(0, r[2], false);
      map8(2, r[3], false);
      map8(3, r[4], true);
      break;
    default:
      map8(0, r[1], false);
      map8(1, r[2], false);
      map8(2, r[3], false);
      map8(3, r[4], true);
      break;
  }
}

// Side-effect-free readers and writers of $6000-$7FFF (debug reads, mods' commits) go through
// wram_base: it follows the $5113 bank (0 where the bank reads open bus).
void follow_low_bank() {
  uint32_t off;
  hw_cart.wram_base = ram_offset(m5().m5_prg[0], &off) ? off : 0;
}

// The line detector starts over: rendering turned on, or the CPU fetched the NMI vector.
void detector_reset() {
  HwMmc5Block &m = m5();
  m.m5_scan[S_REPEATS] = 0;
  m.m5_scan[S_PENDING] = 0;
  m.m5_scan[S_IN_FRAME] = 0;
  m.m5_scan[S_LINE] = 0;
  m.m5_last_addr = 0xFFFF;
  m.m5_split_y = m.m5_split_scroll;
}

inline uint8_t next_split_y(uint8_t y) { return y == 239 ? 0 : uint8_t(y + 1); }

// An IRQ raised after this cycle's NMI sample (the CPU's M2 rise) and before its IRQ sample would be
// polled one cycle early: it is held until the next board clock (hw_cart.latch).
void raise_line_irq() {
  m5().m5_scan[S_PENDING] = 1;
  const uint8_t t = hw.tick;
  if (hw_region_timing.pal ? (t >= 6 && t < 9) : (t >= 4 && t < 7)) hw_cart.latch = 1;
}

int trace_on = -1;

}  // namespace

bool mmc5_tracing() {
  if (trace_on < 0) trace_on = std::getenv("CYC_MMC5_TRACE") != nullptr;
  return trace_on != 0;
}

namespace {

// The first look at a PPU read of the current read cycle.
void examine(uint16_t a) {
  HwMmc5Block &m = m5();
  uint8_t *sc = m.m5_scan;
  sc[S_READ_SEEN] = 1;
  uint8_t r = sc[S_REPEATS];
  // 1. A new line after three equal nametable reads.
  if (r == 3) {
    if (sc[S_IN_FRAME]) {
      if (sc[S_LINE] == 239) {
        sc[S_LINE] = 0;
        m.m5_last_addr = 0xFFFF;
        sc[S_PENDING] = 0;
        sc[S_IN_FRAME] = 0;
        m.m5_split_y = next_split_y(m.m5_split_scroll);
      } else {
        sc[S_LINE]++;
        if (sc[S_TARGET] && sc[S_TARGET] == sc[S_LINE]) raise_line_irq();
        m.m5_split_y = next_split_y(m.m5_split_y);
      }
    } else {
      sc[S_IN_FRAME] = 1;
      sc[S_LINE] = 0;
      sc[S_PENDING] = 0;
      m.m5_split_y = m.m5_split_scroll;
    }
    sc[S_FETCH] = 1;
    r = 0;
  } else if (sc[S_IN_FRAME]) {
    sc[S_FETCH]++;
  }
  // 2. Repeated nametable addresses.
  const bool nt = (a & 0xF000) == 0x2000;
  const bool tile_area = (a & 0x3FF) < 0x3C0;
  bool third = false;
  if (nt && a == m.m5_last_addr) {
    third = r == 2;
    r++;
  } else {
    m.m5_last_addr = a;
    r = nt ? 1 : 0;
  }
  sc[S_REPEATS] = r;
  if (third) {
    sc[S_FETCH] = 0;
    if (!rendering()) {
      sc[S_BG] = 0;
    } else {
      sc[S_BG] = 1;
      if (tile_area) mmc5_split_test(a, 2, mmc5_next_line_row());
    }
  } else if (rendering() && sc[S_IN_FRAME]) {
    mmc5_fetch_kind(a, nt);  // 3. sprite fetches against background fetches, the split test
  }
  if (mmc5_tracing())
    std::fprintf(stderr, "M5 %04x fetch=%u line=%u frame=%u repeats=%u split=%u y=%u nt=%u\n", (unsigned)a,
                 (unsigned)sc[S_FETCH], (unsigned)sc[S_LINE], (unsigned)sc[S_IN_FRAME], (unsigned)sc[S_REPEATS],
                 (unsigned)m.m5_split_active, (unsigned)m.m5_split_y, (unsigned)m.m5_split_nt);
}

void ppumask_write(uint8_t v) {
  HwMmc5Block &m = m5();
  const bool was = (m.m5_ppumask & 0x18) != 0, now = (v & 0x18) != 0;
  m.m5_ppumask = v;
  if (was && now) return;
  if (now) {
    detector_reset();
    return;
  }
  m.m5_scan[S_BG] = 0;
  m.m5_split_active = 0;
}

// Writes to $6000-$FFFF reach RAM only where RAM is mapped and both protect registers agree.
void ram_write(uint16_t address, uint8_t value) {
  const HwMmc5Block &m = m5();
  if (m.m5_ram_protect[0] != 2 || m.m5_ram_protect[1] != 1) return;
  uint32_t index;
  if (address < 0x8000) {
    if (!low_ram_index(address, &index)) return;
  } else {
    const uint32_t w = hw_cart.prg_off[(address >> 12) & 7];
    if (!(w & HW_SLOT_WRAM)) return;
    index = ((w & 0x1FFFFu) | (address & 0xFFFu)) & 0x1FFFFu;
  }
  hw_cart.wram[index] = value;
}

void register_write(uint16_t address, uint8_t v) {
  HwMmc5Block &m = m5();
  if (address >= 0x5120 && address <= 0x512B) {
    const uint32_t wide = (uint32_t(m.m5_chr_upper) * 256u + v) << (3 - m.m5_chr_mode);
    m.m5_chr[address - 0x5120] = uint16_t((wide & 0x3FF) | (v & 1u));
    m.m5_last_set_b = address > 0x5127;
    return;
  }
  if (address >= 0x5113 && address <= 0x5117) {
    m.m5_prg[address - 0x5113] = v;
    apply_prg();
    if (address == 0x5113) follow_low_bank();
    return;
  }
  switch (address) {
    case 0x5100: m.m5_prg_mode = v & 3; apply_prg(); break;
    case 0x5101: m.m5_chr_mode = v & 3; break;
    case 0x5102: m.m5_ram_protect[0] = v & 3; break;
    case 0x5103: m.m5_ram_protect[1] = v & 3; break;
    case 0x5104: m.m5_exram_mode = v & 3; break;
    case 0x5105: m.m5_nt_map = v; break;
    case 0x5106: m.m5_fill_tile = v; break;
    case 0x5107: m.m5_fill_attr = v & 3; break;
    case 0x5130: m.m5_chr_upper = v & 3; break;
    case 0x5200: m.m5_split_ctrl = v; break;
    case 0x5201:
      m.m5_split_scroll = v;
      if (!m.m5_scan[S_IN_FRAME]) m.m5_split_y = v;
      break;
    case 0x5202: m.m5_split_bank = v; break;
    case 0x5203: m.m5_scan[S_TARGET] = v; break;
    case 0x5204: m.m5_scan[S_ENABLE] = v >> 7; break;
    case 0x5205: m.m5_scan[S_MUL_A] = v; break;
    case 0x5206: m.m5_scan[S_MUL_B] = v; break;
    case 0x5207: m.m5_cl3[0] = v; break;
    case 0x5208: m.m5_cl3[1] = v; break;
    case 0x5209:
      m.m5_timer = uint16_t((m.m5_timer & 0xFF00) | v);
      m.m5_timer_running = m.m5_timer != 0;
      m.m5_timer_stamp = hw.cycles + 1;
      break;
    case 0x520A:
      m.m5_timer = uint16_t((m.m5_timer & 0x00FF) | v << 8);
      m.m5_timer_stamp = hw.cycles + 1;
      break;
    default: break;
  }
}

}  // namespace

void mmc5_examine(uint16_t address) { examine(address); }

void mmc5_power_on() {
  HwCart &c = hw_cart;
  HwMmc5Block &m = c.mmc5;  // zeroed with the board part
  mmc5_sound_owed = 0;
  m.m5_prg_mode = 3;
  m.m5_ram_protect[0] = 1;
  m.m5_ram_protect[1] = 2;
  m.m5_exram_mode = 3;
  m.m5_prg[1] = 0x80;
  m.m5_prg[2] = 0x81;
  m.m5_prg[3] = 0x82;
  m.m5_prg[4] = 0xFF;
  m.m5_cl3[0] = 0xC0;
  m.m5_pcm_level = 255;
  m.m5_last_addr = 0xFFFF;
  apply_prg();
  follow_low_bank();
}

void mmc5_cpu_write(uint16_t address, uint8_t value) {
  if (address < 0x2000) return;  // CPU RAM: the common case stays one comparison
  HwMmc5Block &m = m5();
  if (address >= 0x6000) {
    ram_write(address, value);
  } else if (address < 0x5000) {
    if (address == 0x2000)
      m.m5_ppuctrl = value;
    else if (address == 0x2001)
      ppumask_write(value);
  } else if (address >= 0x5C00) {
    if (m.m5_exram_mode < 2)
      hw_cart.exram[address & 0x3FF] = m.m5_scan[S_IN_FRAME] ? value : 0;
    else if (m.m5_exram_mode == 2)
      hw_cart.exram[address & 0x3FF] = value;
  } else if (address < 0x5100) {
    mmc5_sound_write(address, value);
  } else {
    register_write(address, value);
  }
}

bool mmc5_cpu_read(uint16_t address, uint8_t *value) {
  HwMmc5Block &m = m5();
  if (address >= 0x6000) {
    uint32_t index;
    if (!low_ram_index(address, &index)) return false;
    *value = hw_cart.wram[index];
    return true;
  }
  if (address >= 0x5C00) {
    if (m.m5_exram_mode < 2) return false;
    *value = hw_cart.exram[address & 0x3FF];
    return true;
  }
  switch (address) {
    case 0x5010:
      *value = uint8_t(1 | (m.m5_pcm_irq ? (m.m5_pcm_mode & 0x80) : 0));
      m.m5_pcm_irq = 0;
      return true;
    case 0x5015: *value = mmc5_sound_status(); return true;
    case 0x5204:
      *value = uint8_t((m.m5_scan[S_PENDING] ? 0x80 : 0) | (m.m5_scan[S_IN_FRAME] ? 0x40 : 0));
      m.m5_scan[S_PENDING] = 0;
      return true;
    case 0x5205: *value = uint8_t(m.m5_scan[S_MUL_A] * m.m5_scan[S_MUL_B]); return true;
    case 0x5206: *value = uint8_t((m.m5_scan[S_MUL_A] * m.m5_scan[S_MUL_B]) >> 8); return true;
    case 0x5208: *value = uint8_t(((m.m5_cl3[1] & ~m.m5_cl3[0]) & 0xC0) | (*value & 0x3F)); return true;
    case 0x5209:
      *value = m.m5_timer_irq ? 0x80 : 0;
      m.m5_timer_irq = 0;
      return true;
    default: return false;
  }
}

void mmc5_cpu_read_snoop(uint16_t address, uint8_t value) {
  const HwMmc5Block &m = m5();
  if (address < 0xC000) {
    if (m.m5_pcm_mode & 1) mmc5_sound_pcm_read(value);
  } else if ((address & 0xFFFE) == 0xFFFA) {
    detector_reset();  // the NMI vector: the frame is over
  }
}

// Whether the PPU reads during this CPU cycle: with rendering on it fetches every other dot from
// the pre-render line through line 239, so every cycle there has reads, and none elsewhere. (An
// instantaneous look at the read strobe would miss them on PAL, whose 3.2 dots a cycle can put
// three samples in a row between reads at a line's end and lose the frame every 16 lines.) With
// phases owed, the line is the one the PPU will be on after them. Runs every CPU cycle: the
// division by 341 is a multiply, exact below 2^23 (an owed run never reaches a frame's dots).
static inline bool ppu_reading_with(uint32_t owed, uint8_t owed_half_first) {
  const PpuState &p = ppu;
  if (!(p.show_bg | p.show_spr)) return false;
  uint32_t line = p.scanline;
  // Most cycles of a picture line: fewer than two lines' phases owed cannot take it past line 239.
  if (line < 238 && owed < 682) return true;
  if (owed) {
    const uint32_t at = p.dot + ((owed + (owed_half_first ^ 1u)) >> 1);
    line += uint32_t((uint64_t(at) * 12595213u) >> 32);  // at / 341
  }
  const uint32_t pre = hw_region_timing.pal ? 311u : 261u;
  return line < 240 || line >= pre;  // past the pre-render line: the next frame's first lines
}

static inline bool ppu_reading_now() { return ppu_reading_with(hw_quiet.owed, hw_quiet.owed_half_first); }

bool mmc5_ppu_reading(uint32_t owed) { return ppu_reading_with(owed, hw_quiet.owed_half_first); }

uint32_t mmc5_defer_dots() {
  const PpuState &p = ppu;
  const HwMmc5Block &m = m5();
  // The owed clock tells reads from the PPU's show bits: they must agree with the board's copy, also
  // once a $2001 write still under way has landed.
  const bool shows = (p.show_bg | p.show_spr) != 0;
  if (!ppu_sm_rest || rendering() != shows || (p.w2001_delay && ((p.w2001_value & 0x18) != 0) != shows)) return 0;
  const bool on = rendering();
  const uint32_t pre = hw_region_timing.pal ? 311 : 261;
  // Lines without fetches (or no rendering at all): nothing reaches the board until the pre-render
  // line's fetches, which the clock's general limits already stop before.
  if (!on || (p.scanline >= 240 && p.scanline < pre)) return ~0u;
  // Frame entry clears a pending IRQ the IRQ samples would still see.
  if (m.m5_scan[S_PENDING] && !m.m5_scan[S_IN_FRAME]) return 0;
  if (p.scanline >= 240) {
    // The pre-render line out of frame: its reads only move the repeat count until the three equal
    // name-table reads at its end start the frame, which must come at their ticks.
    if (m.m5_scan[S_IN_FRAME] || p.dot >= 330) return 0;
    return 330u - p.dot;
  }
  // The idle-cycle count must see line 239's last reads at their ticks.
  const uint32_t pos = p.scanline * 341u + p.dot, end = 239u * 341u + 330u;
  if (pos >= end) return 0;
  uint32_t d = end - pos;
  const uint8_t target = m.m5_scan[S_TARGET];
  if (m.m5_scan[S_ENABLE] && target) {
    // Line starts (each at a dot 4) before the counter reaches the target; at or past it none.
    const uint8_t line = m.m5_scan[S_LINE];
    const uint32_t k = m.m5_scan[S_IN_FRAME] ? (target > line ? uint32_t(target - line) : 0u) : target + 1u;
    if (k) {
      const uint32_t next = p.dot < 4 ? 4u - p.dot : 345u - p.dot;
      const uint32_t irq = next + (k - 1) * 341u;
      if (irq < d) d = irq;
    }
  }
  return d;
}

// No PPU read for three CPU cycles: rendering stopped, the frame is over.
static void frame_over(HwMmc5Block &m) {
  uint8_t *sc = m.m5_scan;
  sc[S_IN_FRAME] = 0;
  m.m5_split_active = 0;
  sc[S_BG] = 0;
  sc[S_REPEATS] = 0;
  m.m5_last_addr = 0xFFFF;
  m.m5_split_y = m.m5_split_scroll;
}

void mmc5_cpu_clock() {
  HwCart &c = hw_cart;
  HwMmc5Block &m = c.mmc5;
  uint8_t *sc = m.m5_scan;
  c.latch = 0;  // a held scanline IRQ reaches the next sample
  if (ppu_reading_now()) {
    sc[S_IDLE_CYCLES] = 0;
  } else if (sc[S_IDLE_CYCLES] < 3 && ++sc[S_IDLE_CYCLES] == 3) {
    frame_over(m);  // no PPU read for three CPU cycles
  }
  if (m.m5_timer_running && hw.cycles != m.m5_timer_stamp && --m.m5_timer == 0) {
    m.m5_timer_running = 0;
    m.m5_timer_irq = 1;
  }
  mmc5_sound_clock();
}

void mmc5_cpu_clock_span(uint32_t n, bool reading, uint64_t first) {
  HwCart &c = hw_cart;
  HwMmc5Block &m = c.mmc5;
  uint8_t *sc = m.m5_scan;
  if (!n) return;
  c.latch = 0;
  if (reading) {
    sc[S_IDLE_CYCLES] = 0;
  } else if (sc[S_IDLE_CYCLES] < 3) {
    const uint32_t idle = sc[S_IDLE_CYCLES] + n;
    sc[S_IDLE_CYCLES] = uint8_t(idle < 3 ? idle : 3);
    if (idle >= 3) frame_over(m);
  }
  if (m.m5_timer_running) {
    // The write's own cycle does not count; the span ends before the count could reach 0.
    const bool skips = m.m5_timer_stamp >= first && m.m5_timer_stamp < first + n;
    m.m5_timer = uint16_t(m.m5_timer - (n - (skips ? 1u : 0u)));
  }
  mmc5_sound_owed += n;
}

uint32_t mmc5_quiet_cycles() {
  const HwMmc5Block &m = m5();
  if ((m.m5_pcm_mode & 0x81) == 0x81) return 0;  // reads of $8000-$BFFF set the PCM IRQ flag
  if (!m.m5_timer_running) return ~0u;
  // The timer's IRQ: end before the count can reach 0 (a count of 0 wraps first).
  return m.m5_timer ? m.m5_timer - 1u : 0xFFFFu;
}

bool mmc5_low_ram_base(uint32_t *base, uint8_t *writable) {
  const HwMmc5Block &m = m5();
  uint32_t off;
  if (hw_cart.wram_size < 8192 || !ram_offset(m.m5_prg[0], &off) || (off & 0x1FFF)) return false;
  *base = off & 0x1FFFFu;
  *writable = m.m5_ram_protect[0] == 2 && m.m5_ram_protect[1] == 1;
  return true;
}

uint8_t mmc5_irq() {
  const HwCart &c = hw_cart;
  const HwMmc5Block &m = c.mmc5;
  if ((m.m5_scan[S_ENABLE] && m.m5_scan[S_PENDING] && !c.latch) || m.m5_timer_irq) return 1;
  return (m.m5_pcm_irq && (m.m5_pcm_mode & 0x80)) ? 1 : 0;
}

void mmc5_ppu_rd(uint8_t level) {
  if (!level) m5().m5_scan[S_READ_SEEN] = 0;
}

uint32_t mmc5_chr_index(uint16_t address) { return mmc5_chr_index_now(address); }

uint8_t mmc5_chr_read(uint16_t address) {
  if (!m5().m5_scan[S_READ_SEEN]) examine(address);
  const HwCart &c = hw_cart;
  if (!c.chr_mem || !c.chr_size) return 0;
  return c.chr_mem[mmc5_chr_index(address)];
}

int mmc5_nt_read(uint16_t address, uint8_t read, uint8_t *value) {
  if (!read) return 1;  // address-only cycle: the bus keeps its byte
  HwMmc5Block &m = m5();
  if (!m.m5_scan[S_READ_SEEN]) examine(address);
  *value = mmc5_nt_value(address);
  return 1;
}

int mmc5_nt_write(uint16_t address, uint8_t value) {
  const HwMmc5Block &m = m5();
  const uint32_t off = address & 0x3FF;
  switch ((m.m5_nt_map >> (((address >> 10) & 3) * 2)) & 3) {
    case 0: ppu.ciram[off] = value; break;
    case 1: ppu.ciram[0x400 | off] = value; break;
    case 2:
      if (m.m5_exram_mode < 2) hw_cart.exram[off] = value;
      break;
    default: break;  // fill mode has no memory
  }
  return 1;
}

// ---- Image rule and state

bool mmc5_image(const NesCartImage &d) {
  constexpr uint32_t KB = 1024;
  const uint64_t prg_ram = (uint64_t)d.prg_ram + d.prg_nvram;
  bool sizes_ok;
  if (d.prg_ram && d.prg_nvram) {
    auto ok = [](uint32_t s) { return s == 8 * KB || s == 32 * KB; };
    sizes_ok = ok(d.prg_ram) && ok(d.prg_nvram);
  } else {
    sizes_ok = prg_ram == 0 || prg_ram == 8 * KB || prg_ram == 16 * KB || prg_ram == 32 * KB || prg_ram == 64 * KB ||
               prg_ram == 128 * KB;
  }
  return sizes_ok && board_ops::image_no_extras(d) && d.prg_size <= 1024 * KB && d.chr_size <= 1024 * KB;
}

// Hashed byte by byte, padding included (kept zero by power-on).
uint64_t mmc5_state_hash(uint64_t h) {
  hw_cart_sync();
  return board_ops::fold_bytes(h, &hw_cart.mmc5, sizeof hw_cart.mmc5);
}
