// APU: the IRQ output, the whole and quiet roads of a cycle, the sound steps one by one and how
// they are owed, and the output stage (mixer, NES/Famicom filters, sample ring). The owed steps'
// runs are in apu_owed.cpp, the registers in apu_registers.cpp; the channels, the DMC and the
// frame counter in the other apu_*.cpp files. apu_cycle runs once per CPU cycle: no allocation,
// and the sound half is skipped when audio is off.
//
// Sections: the record; the quiet step; the controller ports on the quiet step; output stage;
// power-on; mixing; owing the sound steps.
#include "hw/apu/apu.h"
#include "hw/roads.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "hw/apu/apu_mix.h"
#include "hw/apu/apu_parts.h"
#include "hw/bus/bus.h"
#include "hw/cart/cart.h"
#include "hw/diag/trace.h"

// Aligned so that the fields of the quiet step (put, counter, DMC timer) share one cache line.
alignas(64) ApuState apu;
uint8_t hw_apu_mute_mask;

static const double CPU_HZ[2] = {1789772.6666666667, 1662607.03125};

// ---- the quiet step
// Most APU cycles only move the frame counter and the DMC timer on. After a cycle that leaves no
// delayed work pending (no register write waiting to act, no controller shift, no frame-counter
// restart, no DMC delay or cooldown), the following cycles take a short step for as long as the
// counter meets no event and the DMC timer does not expire. The state stays exact on every cycle;
// whatever starts delayed work calls apu_wake, and the next cycle takes the whole road again.
// The quiet step's record (apu_mix.h), under its short name here.
alignas(64) ApuQuiet apu_quiet = {0, 0, 0, 0, 0, 0, 0.0f, 1, OWE_NEVER, 0, {}, 0};
static ApuQuiet &quiet = apu_quiet;
static ApuKeyOwed &key_owed = apu_key_owed;

void apu_mix_stale() { quiet.mix_valid = 0; }

// Runs the owed sound steps (see apu_sound_run_owed); the test stays inline where nothing is owed.
static inline void sound_flush() {
  hw_quiet_settle();  // a lazy stretch of the bus owes steps it has not counted yet
  if (quiet.owed) apu_sound_run_owed();
}

// Whatever wakes the APU also ends the bus's quiet stretch, which relies on the quiet step. The
// owed sound steps run first: whatever wakes it may be about to change what they read.
void apu_wake() {
  apu_sound_run_owed();  // a call either way: the entry points that wake it stay small
  quiet.limit = quiet.held = quiet.frame_limit = 0;
  hw_quiet_close();
}

void apu_fetch_wake() {
  if (hw_road_off(HW_ROAD_SOUND_EVENTS)) return apu_wake();
  quiet.limit = quiet.held = 0;
  hw_quiet_close();
}

// ---- the controller ports on the quiet step
// A controller read or a $4016 write leaves work for the ports only (a shift two cycles after a
// read, a strobe's load or release on a get cycle) and changes nothing the sound steps, the mix or
// the frame counter read. So it neither runs the owed steps nor ends the bus's quiet stretch: the
// quiet step carries the ports' work (one cycle at a time in ports_step, at once in apu_quiet_run,
// which the bus's lazy stretches call; a stretch that would count its cycles one by one closes, see
// lazy_arm in bus.cpp), with the frame counter's limit held aside until the ports are done.

// The ports have work to come: a shift after a read, a strobe's load or release.
static inline bool apu_ports_pending() {
  return ((apu.strobe ^ apu.strobed) | apu.shift_delay[0] | apu.shift_delay[1]) != 0;
}

// The limit back once the ports have nothing more to do.
static inline void ports_release() {
  if (!apu_ports_pending()) {
    quiet.limit = quiet.held;
    quiet.held = 0;
  }
}

void apu_ports_wake() {
  if (!(quiet.limit | quiet.held)) {
    apu_wake();  // the whole road runs anyway
    return;
  }
  if (quiet.limit) quiet.held = quiet.limit;
  quiet.limit = 0;
}

void apu_quiet_road_changed() {
  apu_wake();
  quiet.road = hw_road_off(HW_ROAD_APU_QUIET) ? 0 : 1;
  quiet.owe = OWE_NEVER;
}

// ---- output stage

ApuAudio apu_audio;
static ApuAudio &audio = apu_audio;
static uint8_t console_request;  // 0 automatic, 1 NES, 2 Famicom

static uint8_t resolved_console() {
  if (console_request == 1 || console_request == 2) return console_request;
  return hw_cart_famicom_only() ? 2 : 1;
}

static void audio_check_phase() {
  const double per = audio.cycles_per_sample, top = per + 1.0;
  const double grid = std::nextafter(top, 2 * top) - top;
  audio.phase_exact = per >= 1.0 && top < 1048576.0 && std::fmod(per, grid) == 0.0 && std::fmod(audio.phase, grid) == 0.0;
  if (!audio.phase_exact) return;
  const int shift = 52 - std::ilogb(top);  // the grid is 2^(ilogb(top) - 52)
  audio.unit = int64_t(1) << shift;
  audio.per_cycles = uint32_t(per);
  audio.per_rest = int64_t(std::ldexp(per - std::floor(per), shift));
}

static void audio_setup_rate() {
  audio.cycles_per_sample = CPU_HZ[hw_region_timing.pal ? 1 : 0] / audio.rate;
  audio_check_phase();
  double dt = 1.0 / audio.rate;
  const double rc90 = 0.0017683882565766166, rc440 = 0.0003617157797543079;
  audio.a1 = rc90 / (rc90 + dt);
  audio.a2 = rc440 / (rc440 + dt);
  audio.b = dt / (dt + 0.000011368210220849678);
  const double rc37 = 0.004301484948429608;
  audio.c = rc37 / (dt + rc37);
}

// The filters over every pending level: the state stays in registers for the whole batch.
template <bool FAMICOM>
static void filter_pending(uint32_t n) {
  ApuFilters f = apu_filters_load();
  for (uint32_t i = 0; i < n; i++) apu_filters_emit<FAMICOM>(f, audio.pending_sum[i] / audio.pending_count[i]);
  apu_filters_store(f);
}

void apu_audio_filter_pending() {
  const uint32_t n = audio.pending;
  audio.pending = 0;
  if (audio.console == 2)
    filter_pending<true>(n);
  else
    filter_pending<false>(n);
}

void apu_audio_enable(bool enable, int32_t rate) {
  sound_flush();
  apu_audio_filter_pending();  // at the rate they were made
  hw_quiet_close();  // the bus's quiet road copies whether the sound step runs
  audio.enabled = (enable && rate > 0) ? 1 : 0;
  quiet.sound = audio.enabled;
  quiet.mix_valid = 0;  // the mixing tables are built below
  quiet.owe = OWE_NEVER;
  if (!audio.enabled) return;
  audio.rate = rate;
  audio_setup_rate();
  audio.phase = 0;
  audio.sum = 0;
  audio.count = 0;
  audio.sum_of_mixes = 1;
  audio_check_phase();
  audio.console = resolved_console();
  audio.pulse_table[0] = 0.0f;
  for (int n = 1; n < 31; n++) audio.pulse_table[n] = 95.52f / (8128.0f / (float)n + 100.0f);
  audio.tnd_table[0] = 0.0f;
  for (int n = 1; n < 203; n++) audio.tnd_table[n] = 163.67f / (24329.0f / (float)n + 100.0f);
}

int32_t apu_audio_read(int16_t *buffer, int32_t count) {
  if (!buffer || count <= 0) return 0;
  sound_flush();
  apu_audio_filter_pending();
  int32_t moved = 0;
  while (moved < count && audio.read != audio.write) {  // at most two pieces: up to the ring's end, then on
    const uint32_t end = audio.write > audio.read ? audio.write : APU_RING_SIZE;
    const uint32_t n = std::min(end - audio.read, uint32_t(count - moved));
    std::memcpy(buffer + moved, audio.ring + audio.read, n * sizeof(int16_t));
    moved += int32_t(n);
    audio.read = (audio.read + n) & (APU_RING_SIZE - 1);
  }
  return moved;
}

void apu_debug_emit(double value) {
  sound_flush();
  apu_audio_emit(value, 1);
}

int apu_console() { return console_request; }

void apu_set_console(int model) {
  if (model < 0 || model > 2) return;
  console_request = (uint8_t)model;
  sound_flush();
  apu_audio_filter_pending();  // through the chain of the console they were made on
  if (audio.enabled) audio.console = resolved_console();
}

// ---- power-on

void apu_power_on() {
  apu_wake();
  quiet.mix_valid = 0;
  apu = ApuState{};
  const int pal = hw_region_timing.pal ? 1 : 0;
  apu.put = 1;
  apu.reset_delay = -1;
  apu.dmc_rate = DMC_RATE[pal][0];
  apu.dmc_timer = 1022;
  apu.dmc_addr = 0xC000;
  apu.dmc_sample_addr = 0xC000;
  apu.dmc_sample_len = 1;
  apu.dmc_bits = 8;
  apu.dmc_silent = 1;
  apu.dmc_out_silent = 1;
  apu.noise_shift = 1;
  apu.noise_period = 4;
  apu.tri_output = 15;
  // The region may have changed since audio was enabled: keep the resampler on the clock in force
  // (the levels made before go through the filters as they were).
  apu_audio_filter_pending();
  if (audio.enabled) audio_setup_rate();
}

// The reset line, as the CPU's reset sequence begins (not at power-on). The channels fall silent
// as after a $4015 write of 0, the frame IRQ flag clears, and the frame counter restarts in the
// mode last written to $4017, standing where power-on leaves it when its sequence begins (counted
// once by power-on's first tick and once by the no-access cycle), so the first frame IRQ comes as
// long after the reset as after power-on. The triangle steps back to the start of its waveform and
// the DMC output level keeps only its lowest bit.
void apu_reset() {
  apu_write(0x4015, 0);
  apu.frame_irq = apu.frame_irq_out = apu.frame_irq_clear = 0;
  apu.reset_delay = -1;
  apu.counter = 2;
  // The rewritten $4017 value: a five-step mode clocks the quarter and half frame at once.
  apu.quarter = apu.half = apu.five_step;
  apu.tri_step = 0;
  apu.tri_output = 15;
  apu.dmc_level &= 1;
}

// ---- mixing

static void channel_levels(uint8_t out[5]) {
  out[0] = apu_pulse_level(0);
  out[1] = apu_pulse_level(1);
  out[2] = apu.tri_output;
  out[3] = apu_noise_level();
  out[4] = apu.dmc_level;
}

// The channels whose level follows their waveform step: a pulse or the noise gated open with a
// non-zero volume, the triangle while its output follows the step. The rest output the same level
// whatever their step, so their steps leave the mix alone.
static uint8_t audible_channels(uint8_t mute) {
  uint8_t bits = 0;
  for (int ch = 0; ch < 2; ch++)
    if (apu_pulse_audible(ch)) bits |= uint8_t(1u << ch);
  if (apu_triangle_audible()) bits |= 4;
  if (apu_noise_audible()) bits |= 8;
  return uint8_t(bits & ~mute);
}

// The mix afresh from every channel, and which of them follow their waveform.
static void mix_afresh(uint8_t mute) {
  channel_levels(quiet.lv);
  for (int i = 0; i < 5; i++)
    if (mute & (1u << i)) quiet.lv[i] = 0;
  quiet.mix = mix_of(quiet.lv);
  quiet.mix_mute = mute;
  quiet.mix_valid = 1;
  quiet.audible = audible_channels(mute);
}

// The mix with the levels of the moved channels (bits as the mute mask's, none of them muted but
// the DMC, whose muting is checked here); the others' inputs stand, and so does what is audible.
static void mix_moved(uint8_t moved) {
  if (moved & 1) quiet.lv[0] = apu_pulse_level(0);
  if (moved & 2) quiet.lv[1] = apu_pulse_level(1);
  if (moved & 4) quiet.lv[2] = apu.tri_output;
  if (moved & 8) quiet.lv[3] = apu_noise_level();
  if (moved & 16) quiet.lv[4] = (quiet.mix_mute & 16) ? 0 : apu.dmc_level;
  quiet.mix = mix_of(quiet.lv);
}

// Timers and the mixer: only while sound output is wanted. BOARD_LEVEL: the board's expansion sound
// is asked for its level when it has one; owed steps pass it in (board, 0.0 without one). dmc_moved:
// the whole road's DMC output unit changed the level (16), else 0.
template <bool BOARD_LEVEL = true>
static void apu_sound_cycle(double board = 0.0, uint8_t dmc_moved = 0) {
  uint8_t stepped = 0;  // the channels whose timer moved a waveform on
  if (!apu.put) {
    for (int ch = 0; ch < 2; ch++)
      if (apu_pulse_timer_step(ch)) stepped |= uint8_t(1u << ch);
  }
  if (apu_noise_timer_step()) stepped |= 8;
  if (apu_triangle_timer_step()) stepped |= 4;
  apu_triangle_output_follow();

  const uint8_t mute = hw_apu_mute_mask;
  if (!quiet.mix_valid || mute != quiet.mix_mute || !quiet.road)
    mix_afresh(mute);
  else if (const uint8_t moved = uint8_t((stepped & quiet.audible) | dmc_moved))
    mix_moved(moved);
  double level = (double)quiet.mix;
  if (!BOARD_LEVEL)
    level += board;
  else if (hw_board.facts & BOARD_SOUND)
    level += hw_cart_audio_level();  // else it adds 0.0
  if (level != (double)quiet.mix) audio.sum_of_mixes = 0;
  // The coming quiet cycles may owe their steps (the mix is valid and nothing but timers moves it),
  // unless the board's expansion sound wants every cycle.
  const uint8_t board_sound = hw_board_sound;
  quiet.owe = !quiet.road || board_sound == HW_SOUND_PER_CYCLE ? OWE_NEVER
              : board_sound == HW_SOUND_SPANS                 ? uint16_t(OWE_BOARD | mute)
              : board_sound == HW_SOUND_KEYED                 ? uint16_t(OWE_KEYED | mute)
                                                              : mute;
  audio.sum += level;
  audio.count++;
  audio.phase += 1.0;
  if (audio.phase >= audio.cycles_per_sample) {
    audio.phase -= audio.cycles_per_sample;
    apu_audio_emit(audio.sum, audio.count);
    audio.sum = 0;
    audio.count = 0;
    audio.sum_of_mixes = 1;
  }
}

void apu_sound_cycle_owed(double board, uint8_t dmc_moved) { apu_sound_cycle<false>(board, dmc_moved); }

// Whether any delayed work but the ports' waits for a coming cycle (what the quiet step would leave
// undone). The ports' (apu_ports_pending): a shift under way, or a strobe whose reload (strobe up) or
// release (strobe down) is still to come on a get cycle; a strobe held up after its reload changes
// nothing.
static bool work_pending() {
  if (apu.frame_irq_clear | apu.dmc_start_delay | apu.dmc_enable_delay | apu.dmc_dma_cooldown) return true;
  if (apu.reset_delay >= 0 || apu.quarter || apu.half) return true;
  for (const ApuLength &l : apu.len)
    if (l.reload_pending) return true;
  return false;
}

// The whole road's steps, in the order of one cycle.
static void whole_cycle_begin() {
  sound_flush();
  quiet.owe = OWE_NEVER;  // registers, envelopes, sweeps, lengths and the DMC level may change here
}

// After the cycle: the quiet step may follow while no delayed work waits, up to the next event.
// With work of the ports still to come it is held aside (see ports_step).
// The counter's schedule stands while no restart, clock or length reload waits: the DMC's delays
// and cooldown, a frame IRQ's clear and the ports' work leave it (and the channels) alone.
static bool schedule_stands() {
  if (apu.reset_delay >= 0 || apu.quarter || apu.half) return false;
  for (const ApuLength &l : apu.len)
    if (l.reload_pending) return false;
  return true;
}

static uint16_t frame_event_limit() {
  const ApuFrameSteps &st = apu_frame_steps();
  uint16_t limit = apu.five_step ? st.qh5 : st.f4;
  for (const uint16_t q : {st.q1, st.qh1, st.q2})
    if (q > apu.counter && q < limit) limit = q;
  return limit;
}

static void quiet_limit_update() {
  quiet.held = 0;
  quiet.limit = 0;
  quiet.frame_limit = quiet.road && schedule_stands() ? frame_event_limit() : 0;
  if (quiet.frame_limit && !work_pending()) {
    quiet.limit = quiet.frame_limit;
    if (apu_ports_pending()) {
      quiet.held = quiet.limit;
      quiet.limit = 0;
    }
  }
}

// The quiet step of a cycle that apu_cycle's own cannot take although no work but the ports' is
// pending: the ports have work, or the DMC timer expires quietly (see apu_dmc_quiet_gets) or only
// moves the level (level_step); false (the counter meets its event, or the expiry does more): the
// whole road runs.
static bool level_step(uint16_t c);
static bool light_step() {
  const uint8_t put = apu.put;
  const uint16_t c = (uint16_t)(apu.counter + 1), t = apu.dmc_timer;
  if (c >= (quiet.limit | quiet.held) || t == 0 || t > 0xFFF0) return false;
  if (!put && t <= 2 && !apu_dmc_expiry_quiet()) return level_step(c);
  apu_dmc_quiet_run(put ^ 1);
  apu.counter = c;
  if (quiet.held) apu_controllers_cycle();
  if (quiet.sound) apu_sound_step_quick();
  apu.put = put ^ 1;
  if (quiet.held) ports_release();
  return true;
}

// A get cycle whose expiry only moves the DMC's level: the output unit's step, and with sound the
// cycle's sound step owed with the level's change kept (as the whole road owes it), or none without
// (nothing but the sound reads the level). The whole road where the sound step cannot be owed.
static bool level_step(uint16_t c) {
  if (!apu_dmc_expiry_moves_level() || (quiet.sound && !apu_whole_step_may_owe())) return false;
  const uint8_t level = apu.dmc_level;
  apu_dmc_get_cycle();
  apu.counter = c;
  if (quiet.held) apu_controllers_cycle();
  if (quiet.sound) apu_whole_step_owe(level);
  apu.put = 1;
  if (quiet.held) ports_release();
  hw_road_counts.dmc_level_steps++;
  return true;
}

// Out of line: the quiet step in apu_cycle stays short without the whole road's frame around it.
// A cycle whose work touches none of the channels but the DMC's level (a DMC expiry, the cooldown
// after a fetch, the DMC's and the ports' delays) may owe its sound step too, the level's change kept
// for the owed steps (see the sound events).

[[gnu::noinline]] static void apu_cycle_whole() {
  if (light_step()) return;
  const bool owe = apu_whole_step_may_owe();
  if (!owe) whole_cycle_begin();
  const uint8_t dmc_level = apu.dmc_level;
  apu_controllers_cycle();
  if (!apu.put) {
    apu_dmc_get_cycle();
  } else {
    apu_frame_irq_clear_cycle();
    apu_dmc_start_cycle();
  }
  apu_dmc_enable_cycle();
  const ApuFrameClocks clocks = apu_frame_counter_cycle();
  apu_frame_clock_units(clocks, audio.enabled != 0);
  apu_length_halt_follow();
  // On this road the channels' levels move only through the frame counter's clocks and the DMC's
  // output unit (a get cycle); register writes and state loads mark the mix themselves (a length
  // reload lands in the cycle after its write). Otherwise the last mix stands.
  if (clocks.quarter || clocks.half) quiet.mix_valid = 0;
  if (owe) apu_whole_step_owe(dmc_level);
  else if (audio.enabled) apu_sound_cycle(0.0, apu.dmc_level != dmc_level ? 16 : 0);
  apu.put ^= 1;
  quiet_limit_update();
}

void apu_cycle() {
  // The quiet step: the same work as the whole road on a cycle without event and pending work.
  // It does not branch on put (which alternates and would defeat the branch predictor): the DMC
  // timer moves by 2 on get cycles and by 0 on put cycles, and must stay clear of its expiry.
  const uint8_t put = apu.put;
  const uint16_t c = (uint16_t)(apu.counter + 1);
  const uint16_t t = (uint16_t)(apu.dmc_timer - ((put ^ 1) << 1));
  if (c < quiet.limit && (uint16_t)(t - 1) < 0xFFF0) {
    apu.dmc_timer = t;
    apu.counter = c;
    if (!quiet.sound) {
      apu.put = put ^ 1;
      return;
    }
    apu_sound_step_quick();
    apu.put ^= 1;  // the sound step leaves it as it was: nothing is kept across its call
    return;
  }
  apu_cycle_whole();
}


// A board with expansion sound in spans may let the step wait while its clock has counted exactly
// the owed cycles and this one; otherwise the board's cycles and the APU's have come apart, and this
// step runs whole (with the board's level caught up on all it has counted), as on the per-cycle road.
// ---- owing the sound steps

// A keyed board's first owed step reads the key itself (it may have moved in any way since the last
// run: a state load, a power-on, a cycle of the whole road); on the later ones the board's clock tells
// each change as it makes it (apu_key_moved), so they owe without looking.
static inline bool key_note_first() {
  const uint8_t v = *hw_board_sound_key;
  if (v != key_owed.last) {
    key_owed.at[key_owed.count] = 0;  // nothing is owed, so nothing is noted: there is room
    key_owed.value[key_owed.count++] = v;
    key_owed.last = v;
  }
  return true;
}

void apu_sound_step() {
  const uint32_t n = quiet.owed, road = quiet.owe ^ hw_apu_mute_mask;  // 0, OWE_BOARD or OWE_KEYED: may owe
  if (n < OWED_CAP && (road == 0 || (road == OWE_KEYED && (n || key_note_first())) ||
                       (road == OWE_BOARD && hw_cart_sound_owed() == n + 1u))) {
    quiet.owed = n + 1;
    return;
  }
  sound_flush();
  apu_sound_cycle();
}

// The same test before the coming cycles, which the board has not counted yet.
bool apu_sound_may_owe() {
  const uint32_t mute = hw_apu_mute_mask;
  return mute == quiet.owe || ((mute | OWE_BOARD) == quiet.owe && hw_cart_sound_owed() == quiet.owed);
}

void apu_quiet_run(uint32_t n, uint8_t sound) {
  // The owed steps stay below the cap as one by one: the steps before it run first.
  if (sound && quiet.owed + uint64_t(n) > OWED_CAP) sound_flush();
  const uint8_t put = apu.put;
  apu_dmc_quiet_run(put ? n / 2 : (n + 1) / 2);  // every other cycle, from the first when it is a get
  apu.counter = (uint16_t)(apu.counter + n);
  if (sound) quiet.owed += n;
  apu.put = uint8_t(put ^ (n & 1));
  if (quiet.held) {
    apu_controllers_run(n, put);
    ports_release();
  }
}

void apu_sound_sync() { sound_flush(); }

void apu_channel_levels(uint8_t out[5]) {
  sound_flush();
  channel_levels(out);
}
bool apu_sound_on() { return quiet.sound != 0; }

// The coming calls of apu_cycle that take the quiet step, counted the way apu_cycle tests them:
// the frame counter stays below the next event, and the DMC timer, which drops by 2 on every get
// cycle, stays in 1..$FFF0; with lazy, up to the first expiry that is not quiet. Fewer is always
// safe; more is never allowed.
uint32_t apu_quiet_cycles(bool lazy) {
  if (!quiet.limit || hw_extra_timing.active) return 0;
  const int32_t c = apu.counter, e = quiet.limit;
  if (e - c - 1 <= 0) return 0;
  const uint32_t by_counter = (uint32_t)(e - c - 1);
  const uint16_t t = apu.dmc_timer;
  if (t == 0 || t > 0xFFF0) return 0;
  const uint32_t k = lazy ? apu_dmc_quiet_gets() : (t + 1u) / 2;  // the get the step must not reach
  if (k == ~0u) return by_counter;
  const uint64_t by_timer = apu.put ? 2ull * (k - 1) + 1 : 2ull * (k - 1);
  return by_counter < by_timer ? by_counter : (uint32_t)by_timer;
}

void apu_sample_irq() {
  hw.irq_line = (apu.frame_irq_out || apu.dmc_irq || hw_cart_irq()) ? 1 : 0;
  if (apu.frame_irq && !apu.irq_inhibit) apu.frame_irq_out = 1;
}

uint8_t apu_irq_output() { return (apu.frame_irq_out || apu.dmc_irq) ? 1 : 0; }
