// APU, DMA units and controller ports: the sound channels, frame counter, sprite and sample DMA, the
// two controller shift registers, and the output stage (mixer, filters, sample ring).
// The per-cycle entry points never allocate and never call through configuration-dependent pointers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Per-channel length-counter block (pulse 1, pulse 2, triangle, noise).
struct ApuLength {
  uint8_t counter;
  uint8_t halt;
  uint8_t reload_pending;
  uint8_t reload_value;
  uint8_t enabled;  // $4015 bit
};

struct ApuPulse {
  uint16_t period;  // 11 bits used
  uint16_t timer;
  uint8_t duty_step;  // 0..7
  uint8_t env_start;
  uint8_t env_divider;
  uint8_t env_level;
  uint8_t sweep_divider;
  uint8_t sweep_reload;
};

// The whole APU/DMA/controller state: 132 bytes, copied whole by save states. The layout is part of
// the save-state format and of the state hash; do not reorder.
struct ApuState {
  uint8_t put;  // 1 on a put cycle, 0 on a get cycle
  uint8_t five_step;
  uint8_t irq_inhibit;
  int8_t reset_delay;  // cycles until the frame counter restarts; -1 none
  uint16_t counter;    // frame counter, CPU cycles
  uint8_t quarter, half;  // pending clocks from a $4017 write with bit 7
  uint8_t frame_irq;
  uint8_t frame_irq_clear;
  uint8_t frame_irq_out;
  ApuLength len[4];
  uint8_t reg[16];  // last values written to $4000-$400F
  uint8_t dmc_irq_enable, dmc_loop, dmc_irq;
  uint16_t dmc_rate;   // CPU cycles
  uint16_t dmc_timer;  // counts down by 2 on each get cycle
  uint8_t dmc_level;   // 7-bit output level
  uint8_t pad0;
  uint16_t dmc_sample_addr, dmc_sample_len;
  uint16_t dmc_bytes, dmc_addr;
  uint8_t dmc_buffer;
  uint8_t dmc_bits;
  uint8_t dmc_silent;
  uint8_t dmc_have_buffer;
  uint8_t dmc_shifter;
  uint8_t dmc_out_silent;
  uint8_t dmc_playing, dmc_enable;
  uint8_t dmc_enable_delay, dmc_start_delay, dmc_dma_cooldown;
  uint8_t implicit_abort, implicit_abort_armed;
  uint8_t dmc_dma, dmc_dma_halt;
  uint8_t oam_dma, oam_dma_first, oam_dma_halt, oam_dma_aligned;
  uint8_t oam_dma_page, oam_dma_index, oam_dma_value;
  uint8_t strobe, strobed;
  uint8_t shift[2];        // bit 7 is the next bit read
  uint8_t shift_delay[2];  // cycles until a port shifts after a read
  uint8_t buttons[2];      // bit 7 reported first
  // Channel state (saved, but not hashed or dumped).
  ApuPulse pulse[2];
  uint16_t tri_period, tri_timer;
  uint8_t tri_step, tri_linear, tri_linear_reload, tri_output;
  uint16_t noise_period, noise_timer, noise_shift;
  uint8_t noise_env_start, noise_env_divider, noise_env_level;
  uint8_t spare;
};
static_assert(sizeof(ApuState) == 132, "APU state layout is part of the save-state format");
static_assert(offsetof(ApuState, dmc_bits) == 65 && offsetof(ApuState, dmc_out_silent) == 69,
              "DMC field order is fixed");

extern ApuState apu;

// Field table for the state hash and dump.
struct ApuField {
  const char *name;
  uint16_t offset;
  uint16_t size;
};
extern const ApuField apu_fields[49];

// Bit 0 pulse 1, 1 pulse 2, 2 triangle, 3 noise, 4 DMC: a set bit removes the channel from the mix.
extern uint8_t hw_apu_mute_mask;

// Called by the clock and the bus.
void apu_power_on();
// What the console's reset line does to the APU; the CPU calls it as a warm reset sequence begins.
void apu_reset();
void apu_cycle();
void apu_sample_irq();
uint8_t apu_read_status();
// What a $4015 read would return now with bus on the internal data bus, without the read's effects.
uint8_t apu_status_peek(uint8_t bus);
uint8_t apu_read_controller(int port);
void apu_write(uint16_t address, uint8_t value);
// The length-counter load value of a length index (0-31); expansion pulses share the table.
uint8_t apu_length_value(uint8_t index);
bool dma_wants_cycle();
void dma_cycle();
// The sprite DMA's cycle where it is plain (dma.cpp): run and true, else false with nothing done.
bool dma_cycle_plain();
void dma_end_of_cycle();
bool hw_oam_dma_active();
void hw_set_controller(int port, uint8_t buttons);

// Console model: 0 automatic (from the cartridge), 1 NES, 2 Famicom.
int apu_console();
void apu_set_console(int model);

// Sound output: enable at a sample rate, then drain mono signed 16-bit samples, oldest first.
void apu_audio_enable(bool enable, int32_t rate);
int32_t apu_audio_read(int16_t *buffer, int32_t count);

// Save states, hashes and dumps.
void *apu_state_ptr(size_t *size);
uint64_t apu_state_hash(uint64_t h);
void apu_state_dump(FILE *f);

// Current levels of pulse 1, pulse 2, triangle, noise and DMC (before the mute mask).
void apu_channel_levels(uint8_t out[5]);

// Debugging entry points.
struct ApuDebugDmc {
  uint16_t addr;
  uint16_t bytes;
  uint16_t timer;
  uint8_t buffer;
  uint8_t have_buffer;
  uint8_t shifter;
  uint8_t bits;
  uint8_t out_silent;
  uint8_t playing;
  uint8_t enabled;
  uint8_t dma_pending;
};
uint8_t apu_irq_output();
uint16_t apu_noise_lfsr();
void apu_debug_set_dmc_timer(uint16_t value);
void apu_debug_set_noise(uint16_t shift_register, uint16_t timer);
void apu_debug_dmc(ApuDebugDmc *out);
void apu_debug_emit(double value);

// Every APU entry point that starts delayed work or changes what the channels output (a register
// write, a $4015 or controller read, a DMC fetch, a state load through apu_state_ptr, power-on)
// calls apu_wake, so that the next cycle takes the whole road. Code that writes fields of `apu`
// directly (other than the controller buttons) must call it too.
void apu_wake();
// Takes HW_ROAD_APU_QUIET from the switch mask (hw_roads_set_off calls it): set, every cycle takes
// the whole road (the reference for the quiet step).
void apu_quiet_road_changed();
// The bus's quiet stretches: how many coming apu_cycle calls are known to take the quiet step
// (0 when the next one may not), and that step itself, inline, for the bus's quiet road. With lazy
// (the stretch's cycles will be counted by apu_quiet_run) the count runs on through the DMC's quiet
// expiries, which only apu_quiet_run counts.
uint32_t apu_quiet_cycles(bool lazy);
bool apu_sound_on();
// The sound step of a quiet cycle; it may be owed and run later with others, exactly as one by one.
void apu_sound_step();
// A board whose level is keyed by one byte (HW_SOUND_KEYED) tells each change of that byte as its
// clock makes it, after the cycle's sound step; the owed steps mix the levels of the values told.
void apu_key_moved(uint8_t value);

// ---- the quiet step's record
// One cache line with everything the quiet step reads besides the record.
struct alignas(64) ApuQuiet {
  // The first counter value at an event (a clock or the four- or five-step tail) after the one the
  // last whole-road cycle left; 0 = take the whole road. The counter only climbs towards it.
  uint16_t limit;
  // The limit set aside while a controller port's shift after a read is the only work pending
  // (0 none): the cycles take the quiet step with the ports' countdown until both have shifted.
  uint16_t held;
  uint8_t sound;  // sound output is on (a copy of the output stage's flag)
  // The mixed level of the last cycle. Channel levels change only on whole-road cycles and when a
  // channel timer steps, so the quiet step reuses it until then (or until the mute mask changes).
  uint8_t mix_valid, mix_mute;
  // The channels whose timer steps can change their level (bits 0-1 pulse duty, 2 triangle step,
  // 3 noise shift), from the inputs of the last mix; a step of any other leaves the mix as it is.
  uint8_t audible;
  float mix;
  uint8_t road;  // a copy of the switch (HW_ROAD_APU_QUIET clear): 0 runs the whole road and mixes afresh on every cycle
  // Sound steps of quiet cycles not yet run (see sound_flush). The next may wait when the mute mask
  // equals owe (with OWE_BOARD set: and the board's clock has counted along, see apu_sound_step);
  // OWE_NEVER: it runs now.
  uint16_t owe;
  uint32_t owed;
  uint8_t lv[5];  // the channels' levels in the mix (muted ones 0), while mix_valid
  // The frame counter's next event as limit gives it, kept while the work pending cannot move the
  // counter's schedule or the channels (only the DMC's and the ports' delays): 0 unknown. A
  // whole-road cycle below it may owe its sound step (see apu_whole_step_may_owe).
  uint16_t frame_limit;
};
extern ApuQuiet apu_quiet;
// OWE_KEYED: the board's level is keyed (HW_SOUND_KEYED): the first owed step reads the key, the
// board tells each later change (apu_key_moved).
constexpr uint16_t OWE_BOARD = 0x100, OWE_KEYED = 0x200, OWE_NEVER = 0xFFFF;

// Owed sound steps never reach this many, so that the counts stay in range.
inline constexpr uint32_t OWED_CAP = 0x10000000u;

// The sound step's test inline, for the quiet steps that run on every cycle: a step that owes with
// others already owed (no board clock to match, no first key to read) only counts itself; every
// other case, and the step itself, is apu_sound_step's.
[[gnu::always_inline]] inline void apu_sound_step_quick() {
  const uint32_t n = apu_quiet.owed, road = uint32_t(apu_quiet.owe ^ hw_apu_mute_mask);
  if (n - 1u < OWED_CAP - 1u && (road & ~uint32_t(OWE_KEYED)) == 0) {
    apu_quiet.owed = n + 1;
    return;
  }
  apu_sound_step();
}
// Whether the sound steps of the coming n quiet cycles would each pass that test at once (steps owed
// already, a road with nothing to match step by step, room below the cap), so that they may be
// counted together instead (apu_sound_owe) while nothing but the quiet steps and a keyed board's
// notes come between them.
inline bool apu_sound_owes_each(uint64_t n) {
  const uint32_t owed = apu_quiet.owed, road = uint32_t(apu_quiet.owe ^ hw_apu_mute_mask);
  return owed && (road & ~uint32_t(OWE_KEYED)) == 0 && owed + n < OWED_CAP;
}
inline void apu_sound_owe(uint32_t n) { apu_quiet.owed += n; }
// Runs the owed sound steps now. The APU's own entry points do so before they read or change what
// the steps touch; code outside the APU that reads the channel state fields of `apu` calls it first.
void apu_sound_sync();
inline void apu_quiet_cycle(uint8_t sound) {
  const uint8_t put = apu.put;
  apu.dmc_timer = (uint16_t)(apu.dmc_timer - ((put ^ 1) << 1));
  apu.counter = (uint16_t)(apu.counter + 1);
  if (sound) apu_sound_step_quick();
  apu.put = put ^ 1;
}
// Whether the coming quiet cycles' sound steps may all be owed (then n of them may run as one).
bool apu_sound_may_owe();
// n quiet cycles at once, as n calls of apu_cycle on its quiet steps (with the controller ports'
// work and the DMC's quiet expiries, which apu_quiet_cycle leaves out: it never meets them, see
// lazy_arm in bus.cpp); with sound, only where apu_sound_may_owe.
void apu_quiet_run(uint32_t n, uint8_t sound);

// The wake of a DMC sample fetch: it changes the DMC's buffer, address, byte count and IRQ, which no
// owed sound step reads, so those stay owed (the whole road runs the fetch's cooldown).
void apu_fetch_wake();
// Shared between the APU's own files: the DMC sample fetch, and the controller ports' per-cycle
// step and $4016 write.
void dmc_dma_get();
void apu_controllers_cycle();
// n cycles of apu_controllers_cycle at once, the first of parity put.
void apu_controllers_run(uint32_t n, uint8_t put);
void apu_controllers_write(uint8_t value);
// The wake-up of a controller read or a $4016 write: the work they leave behind is the ports' own
// and is carried by the quiet step (the bus's stretch goes on).
void apu_ports_wake();
