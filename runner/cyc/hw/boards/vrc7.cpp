// The VRC7 (mapper 85): banking, the FM port in front of the synthesiser, and the sample clock that
// runs the synthesiser at 49716 Hz from the CPU clock by an integer phase accumulator.
// The one allocation is the FM core at power-on; a core that cannot be made ends the process.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hw/boards/boards.h"
#include "hw/boards/vrc.h"
#include "hw/hw.h"
#include "hw/boards/sound/opll.h"

namespace {

OPLL *vrc7_opll;  // one per process, made at power-on for mapper 85 only

constexpr uint64_t FM_PHASE_STEP = 39374995;       // 3579545 x 11
constexpr uint64_t FM_PHASE_WRAP = 1417500000;     // the step x CPU cycles per FM sample
constexpr uint32_t FM_MASK = 0x3FC0;               // channels 6-8 and the rhythm voices are not wired out

bool fm_register_valid(uint8_t r) {
  return r <= 0x07 || r == 0x0F || (r >= 0x10 && r <= 0x15) || (r >= 0x20 && r <= 0x25) || (r >= 0x30 && r <= 0x35);
}

// Chip type, reset, instrument set and mask, keeping the core's vibrato phase (the chip's reset
// line does not clear its vibrato generator).
void fm_reset_sequence(uint16_t pm_phase) {
  OPLL_setChipType(vrc7_opll, 1);
  OPLL_reset(vrc7_opll);
  OPLL_resetPatch(vrc7_opll, 1);
  OPLL_setMask(vrc7_opll, FM_MASK);
  vrc7_opll->pm_phase = pm_phase;
}

void vrc7_apply() {
  HwCart &c = hw_cart;
  for (int q = 0; q < 3; q++) vrc_prg8(q, c.reg[q]);
  vrc_prg8(3, vrc_last8());
  for (int i = 0; i < 8; i++) hw_cart_map_chr1((uint32_t)i, c.vrc_chr[i]);
  c.mirroring = vrc_mirroring(c.ctrl);
  c.wram_readable = c.wram_writable = (c.ctrl >> 7) & 1;
}

void vrc7_soft_reset() {
  HwCart &c = hw_cart;
  if (vrc7_opll) fm_reset_sequence(vrc7_opll->pm_phase);
  c.vrc7.vrc7_address = 0;
  c.vrc7.vrc7_output = 0;
  std::memset(c.vrc7.vrc7_reg, 0, sizeof c.vrc7.vrc7_reg);
}

}  // namespace

void vrc7_core_power_on() {
  OPLL_delete(vrc7_opll);
  vrc7_opll = nullptr;
  if (hw_cart.mapper != 85) return;
  vrc7_opll = OPLL_new(3579545, 49716);
  if (!vrc7_opll) {
    std::fputs("Unable to allocate VRC7 sound core\n", stderr);
    std::exit(1);
  }
  fm_reset_sequence(0);
}

void vrc7_power_on() {
  HwCart &c = hw_cart;
  c.reg[1] = 1;
  c.reg[2] = 2;
  c.irq_prescaler = 341;
  vrc7_apply();
  c.vrc7.vrc7_address = 0;
  c.vrc7.vrc7_output = 0;
  std::memset(c.vrc7.vrc7_reg, 0, sizeof c.vrc7.vrc7_reg);
}

void vrc7_cpu_write(uint16_t a, uint8_t v) {
  HwCart &c = hw_cart;
  uint8_t line;
  switch (c.submapper) {
    case 1: line = (a >> 3) & 1; break;
    case 2: line = (a >> 4) & 1; break;
    default: line = ((a >> 3) | (a >> 4)) & 1; break;
  }
  const uint8_t a5 = (a >> 5) & 1;
  if ((a & 0xF000) == 0x9000) {
    if (line) {
      if (c.ctrl & 0x40) return;  // the FM port is deaf while the sound is held in reset
      if (a5 == 0) {
        c.vrc7.vrc7_address = v;
      } else if (fm_register_valid(c.vrc7.vrc7_address)) {
        c.vrc7.vrc7_reg[c.vrc7.vrc7_address] = v;
        if (vrc7_opll) OPLL_writeReg(vrc7_opll, c.vrc7.vrc7_address, v);
      }
    } else if (a5 == 0) {
      c.reg[2] = v & 0x3F;
      vrc7_apply();
    }
    return;
  }
  if (a5) return;
  switch (a & 0xF000) {
    case 0x8000: c.reg[line] = v & 0x3F; break;
    case 0xA000: case 0xB000: case 0xC000: case 0xD000:
      c.vrc_chr[(((a >> 12) - 10) * 2 + line) & 7] = v;
      break;
    case 0xE000:
      if (line) {
        c.irq_latch = v;
        return;
      }
      if ((v & 0x40) && !(c.ctrl & 0x40)) vrc7_soft_reset();
      c.ctrl = v;
      break;
    default:  // $F000
      if (line) vrc_irq_acknowledge();
      else vrc_irq_control(v);
      return;
  }
  vrc7_apply();
}

void vrc7_sound_clock() {
  HwCart &c = hw_cart;
  if (c.submapper == 1 || !vrc7_opll) return;
  c.vrc7.vrc7_phase += FM_PHASE_STEP;
  if (c.vrc7.vrc7_phase < FM_PHASE_WRAP) return;
  c.vrc7.vrc7_phase -= FM_PHASE_WRAP;
  if (c.ctrl & 0x40) {
    // Held in reset: the tremolo generator stays cleared and nothing is heard.
    vrc7_opll->am_phase = 0;
    vrc7_opll->am_level = 0;
    OPLL_calc(vrc7_opll);
    c.vrc7.vrc7_output = 0;
    return;
  }
  const int16_t s = OPLL_calc(vrc7_opll);
  c.vrc7.vrc7_output = (c.vrc7.vrc7_reg[0x0F] & 4) ? 0 : s;
}

double vrc7_audio_level() { return hw_cart.vrc7.vrc7_output * (-1.0 / 32768.0); }

// ---- Core state for hashes, snapshots and state loads

uint64_t vrc7_core_hash(uint64_t h) {
  const OPLL *o = vrc7_opll;
  if (!o) return h;
  auto fold = [&h](uint64_t v) { h = h * 131u + v; };
  fold(o->eg_counter);
  fold(o->am_phase);
  fold(o->am_level);
  fold(o->pm_phase);
  for (const OpllSlot &s : o->slot) {
    fold(s.phase);
    fold(s.eg_acc);
    fold(s.eg_level);
    fold(s.eg_state);
    fold((uint64_t)(int64_t)s.out[0]);
    fold((uint64_t)(int64_t)s.out[1]);
  }
  return h;
}

size_t vrc7_core_size() { return vrc7_opll ? sizeof(OPLL) : 0; }

void vrc7_core_save(void *destination) {
  if (vrc7_opll) std::memcpy(destination, vrc7_opll, sizeof(OPLL));
}

void vrc7_core_load(const void *source) {
  if (vrc7_opll) std::memcpy(static_cast<void *>(vrc7_opll), source, sizeof(OPLL));
}

void vrc7_core_reloaded() {
  const HwCart &c = hw_cart;
  if (c.mapper != 85 || !vrc7_opll) return;
  fm_reset_sequence(vrc7_opll->pm_phase);
  for (uint8_t r = 0; r <= 0x35; r++)
    if (fm_register_valid(r)) OPLL_writeReg(vrc7_opll, r, c.vrc7.vrc7_reg[r]);
}

// ---- State: the counter's block, then the sound registers and the FM core

uint64_t vrc7_hash(uint64_t h) {
  using board_ops::fold;
  const HwVrc7Regs &r = hw_cart.vrc7;
  h = board_ops::counter16_hash(h);
  h = fold(h, r.vrc7_address);
  h = fold(h, r.vrc7_phase);
  h = fold(h, (uint64_t)(int64_t)r.vrc7_output);
  for (uint8_t v : r.vrc7_reg) h = fold(h, v);
  return vrc7_core_hash(h);
}

void vrc7_dump(FILE *f) {
  const HwVrc7Regs &r = hw_cart.vrc7;
  std::fprintf(f, "cart.vrc7.address %02X\ncart.vrc7.phase %llu\ncart.vrc7.output %d\n", r.vrc7_address,
               (unsigned long long)r.vrc7_phase, r.vrc7_output);
  for (unsigned i = 0; i < 64; i++) std::fprintf(f, "cart.vrc7.reg%02X %02X\n", i, r.vrc7_reg[i]);
  board_ops::counter16_dump(f);
}

// ---- The cartridge's sound snapshot: the FM core, the only sound state outside the record

size_t hw_cart_sound_snapshot_size() { return vrc7_core_size(); }
void hw_cart_sound_snapshot(void *destination) { vrc7_core_save(destination); }
void hw_cart_sound_restore(const void *source) { vrc7_core_load(source); }
void hw_cart_sound_reloaded() { vrc7_core_reloaded(); }
