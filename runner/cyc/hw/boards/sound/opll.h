// A YM2413-style FM synthesiser (the sound core of the VRC7): six melodic two-operator channels with
// the VRC7's built-in instrument set, plain integer arithmetic, one output sample per OPLL_calc.
// The object holds no pointers, so a byte copy of it is a complete snapshot; calc never allocates.
#pragma once
#include <cstddef>
#include <cstdint>

// One operator: phase generator and envelope generator.
struct OpllSlot {
  uint32_t phase;     // 20-bit phase, one waveform cycle per 2^20
  uint32_t eg_acc;    // envelope rate accumulator, one level step per 2^16
  uint16_t eg_level;  // attenuation, 0 (loud) .. 127, 0.375 dB per step
  uint8_t eg_state;   // OPLL_EG_*
  uint8_t pad;
  int16_t out[2];     // the last two outputs (the modulator's self-feedback reads both)
};

struct OPLL {
  uint32_t clock, rate;  // chip clock and output rate as given to OPLL_new (no rate conversion)
  uint32_t mask;         // bit n set: channel n is not mixed
  uint32_t eg_counter;   // samples since reset
  uint16_t am_phase;     // tremolo phase, 0 .. 13439 (64 samples per step, 210 steps)
  uint8_t am_level;      // tremolo attenuation, 0 .. 13
  uint8_t chip_type;     // 1: VRC7 instrument set
  uint16_t pm_phase;     // vibrato phase, 0 .. 8191 (1024 samples per step, 8 steps)
  uint8_t key[9];        // key bits as last written, to see key-on and key-off edges
  uint8_t reg[64];
  uint8_t patch[16][8];  // 0: the user instrument (registers $00-$07), 1-15: built in
  OpllSlot slot[18];     // modulator 2n, carrier 2n + 1 of channel n
  int16_t output;        // the last sample
};

enum : uint8_t { OPLL_EG_OFF = 0, OPLL_EG_DAMP, OPLL_EG_ATTACK, OPLL_EG_DECAY, OPLL_EG_SUSTAIN, OPLL_EG_RELEASE };

// Null when the object cannot be allocated.
OPLL *OPLL_new(uint32_t clock, uint32_t rate);
void OPLL_delete(OPLL *core);
// 1 selects the VRC7 instrument set (the only one this core carries; other types keep it too).
void OPLL_setChipType(OPLL *core, uint8_t type);
// Silences every voice and clears registers, counters and both modulation phases.
void OPLL_reset(OPLL *core);
// Loads the built-in instruments of the chip type into patches 1-15.
void OPLL_resetPatch(OPLL *core, uint8_t type);
void OPLL_setMask(OPLL *core, uint32_t mask);
void OPLL_writeReg(OPLL *core, uint32_t reg, uint8_t value);
// The next sample; register writes before the call take effect in it.
int16_t OPLL_calc(OPLL *core);
