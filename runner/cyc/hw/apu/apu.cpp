// APU: the IRQ output, the whole and quiet roads of a cycle, the sound steps (one by one and in
// spans) and the output stage (mixer, NES/Famicom filters, sample ring). The registers are in
// apu_registers.cpp; the channels, the DMC and the frame counter in the other apu_*.cpp files.
// apu_cycle runs once per CPU cycle: no allocation, and the sound half is skipped when audio is off.
//
// Sections: the record; the quiet step; the controller ports on the quiet step; output stage;
// power-on; mixing; sound steps in spans.
#include "hw/apu/apu.h"
#include "hw/roads.h"

#include <cmath>
#include <initializer_list>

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
// One cache line with everything the quiet step reads besides the record.
static struct alignas(64) {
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
} quiet = {0, 0, 0, 0, 0, 0, 0.0f, 1, 0xFFFF, 0, {}};
// OWE_KEYED: the board's level is keyed (HW_SOUND_KEYED), and each owed step notes the key.
constexpr uint16_t OWE_BOARD = 0x100, OWE_KEYED = 0x200, OWE_NEVER = 0xFFFF;

// The keyed board level's notes over the owed steps: its value as they start (the last value noted
// before them), then each change with the step it was first seen on, in order.
static struct {
  uint8_t first, last;
  uint32_t count, next;
  uint32_t at[256];
  uint8_t value[256];
} key_owed;

// The DMC level's changes on owed whole-road cycles (dmc_step_owe): the owed step each lands on
// (counted from the first owed step) and the level from there on, in order.
static struct {
  uint32_t at[64];
  uint8_t level[64];
  uint32_t count, next;  // kept; the next one the owed steps meet
} dmc_owed;

void apu_mix_stale() { quiet.mix_valid = 0; }

// Runs the owed sound steps (see sound_run_owed); the test stays inline where nothing is owed.
[[gnu::noinline]] static void sound_run_owed();
static inline void sound_flush() {
  hw_quiet_settle();  // a lazy stretch of the bus owes steps it has not counted yet
  if (quiet.owed) sound_run_owed();
}

// Whatever wakes the APU also ends the bus's quiet stretch, which relies on the quiet step. The
// owed sound steps run first: whatever wakes it may be about to change what they read.
void apu_wake() {
  sound_run_owed();  // a call either way: the entry points that wake it stay small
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

static constexpr uint32_t RING_SIZE = 32768;

static struct {
  uint8_t enabled;
  uint8_t console;  // 1 NES, 2 Famicom
  int32_t rate;
  double cycles_per_sample;
  double phase;
  double sum;
  uint32_t count;
  // Every level in sum is a channel mix (a float of the mixing tables, 0 or at least 2^-8): sums of
  // fewer than 2^20 of them are exact in a double, so adding k of them at once gives the same sum.
  uint8_t sum_of_mixes;
  // The phase's steps are exact: it stays a multiple of the unit in the last place at
  // cycles_per_sample + 1 (the rate's period is one too), so phase + 1.0 never rounds below there.
  uint8_t phase_exact;
  // NES chain: two high-passes (90 Hz, 440 Hz) and a 14 kHz low-pass.
  double nes_x_prev, nes_h1, nes_h1_prev, nes_h2, nes_lp;
  double a1, a2, b;
  // Famicom chain: one 37 Hz high-pass.
  double fc_x_prev, fc_f;
  double c;
  int16_t ring[RING_SIZE];
  uint32_t write, read;  // 15 bits each; equal means empty
  float pulse_table[31];
  float tnd_table[203];
} audio;

static uint8_t console_request;  // 0 automatic, 1 NES, 2 Famicom

static uint8_t resolved_console() {
  if (console_request == 1 || console_request == 2) return console_request;
  return hw_cart_famicom_only() ? 2 : 1;
}

static void audio_check_phase() {
  const double per = audio.cycles_per_sample, top = per + 1.0;
  const double grid = std::nextafter(top, 2 * top) - top;
  audio.phase_exact = per >= 1.0 && top < 1048576.0 && std::fmod(per, grid) == 0.0 && std::fmod(audio.phase, grid) == 0.0;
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

// Passes one averaged level through both filter chains and stores the chosen output in the ring.
static void audio_emit(double x) {
  audio.nes_h1_prev = audio.nes_h1;
  audio.nes_h1 = (audio.nes_h1 + x - audio.nes_x_prev) * audio.a1;
  audio.nes_x_prev = x;
  audio.nes_h2 = (audio.nes_h2 + audio.nes_h1 - audio.nes_h1_prev) * audio.a2;
  audio.nes_lp = audio.nes_lp + (audio.nes_h2 - audio.nes_lp) * audio.b;
  audio.fc_f = (audio.fc_f + x - audio.fc_x_prev) * audio.c;
  audio.fc_x_prev = x;
  double out = (audio.console == 2 ? audio.fc_f : audio.nes_lp) * 30000.0;
  if (out > 32767.0) out = 32767.0;
  if (out < -32768.0) out = -32768.0;
  audio.ring[audio.write] = (int16_t)out;  // truncates toward zero
  audio.write = (audio.write + 1) & (RING_SIZE - 1);
  if (audio.write == audio.read) audio.read = (audio.read + 1) & (RING_SIZE - 1);
}

void apu_audio_enable(bool enable, int32_t rate) {
  sound_flush();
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
  int32_t moved = 0;
  while (moved < count && audio.read != audio.write) {
    buffer[moved++] = audio.ring[audio.read];
    audio.read = (audio.read + 1) & (RING_SIZE - 1);
  }
  return moved;
}

void apu_debug_emit(double value) {
  sound_flush();
  audio_emit(value);
}

int apu_console() { return console_request; }

void apu_set_console(int model) {
  if (model < 0 || model > 2) return;
  console_request = (uint8_t)model;
  sound_flush();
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
  // The region may have changed since audio was enabled: keep the resampler on the clock in force.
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

static inline float mix_of(const uint8_t lv[5]) {
  return audio.pulse_table[lv[0] + lv[1]] + audio.tnd_table[3 * lv[2] + 2 * lv[3] + lv[4]];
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
    audio_emit(audio.sum / audio.count);
    audio.sum = 0;
    audio.count = 0;
    audio.sum_of_mixes = 1;
  }
}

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
static void quiet_limit_update() {
  quiet.held = 0;
  if (quiet.road && !work_pending()) {
    const ApuFrameSteps &st = apu_frame_steps();
    uint16_t limit = apu.five_step ? st.qh5 : st.f4;
    for (const uint16_t q : {st.q1, st.qh1, st.q2})
      if (q > apu.counter && q < limit) limit = q;
    quiet.limit = limit;
    if (apu_ports_pending()) {
      quiet.held = limit;
      quiet.limit = 0;
    }
  } else {
    quiet.limit = 0;
  }
}

// The quiet step of a cycle that apu_cycle's own cannot take although no work but the ports' is
// pending: the ports have work, or the DMC timer expires quietly (see apu_dmc_quiet_gets); false
// (the counter meets its event, or the expiry is not quiet): the whole road runs.
static bool light_step() {
  const uint8_t put = apu.put;
  const uint16_t c = (uint16_t)(apu.counter + 1), t = apu.dmc_timer;
  if (c >= (quiet.limit | quiet.held) || t == 0 || t > 0xFFF0) return false;
  if (!put && t <= 2 && !apu_dmc_expiry_quiet()) return false;
  apu_dmc_quiet_run(put ^ 1);
  apu.counter = c;
  if (quiet.held) apu_controllers_cycle();
  if (quiet.sound) apu_sound_step();
  apu.put = put ^ 1;
  if (quiet.held) ports_release();
  return true;
}

// Out of line: the quiet step in apu_cycle stays short without the whole road's frame around it.
// A get cycle whose one piece of work is a DMC expiry that moves the level or asks for a byte may
// owe its sound step too, the level's change kept for the owed steps (see the sound events).
static bool dmc_step_may_owe();
static void dmc_step_owe(uint8_t level_before);
static inline bool sound_events_ok(bool board);

[[gnu::noinline]] static void apu_cycle_whole() {
  if (light_step()) return;
  const bool owe = dmc_step_may_owe();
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
  if (owe) dmc_step_owe(dmc_level);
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
    apu_sound_step();
    apu.put ^= 1;  // the sound step leaves it as it was: nothing is kept across its call
    return;
  }
  apu_cycle_whole();
}

// ---- sound steps in spans
// A quiet cycle's sound step changes nothing but the channel timers and waveform steps and adds the
// mix to the output average, so while the mute mask stays, it may wait: its cycle is counted as
// owed, and the owed steps run together, exactly as they would have one by one, as soon as anything
// could see or change what they touch (every APU entry point that wakes it, the whole road, the
// sample reads, the state pointer, the levels). Between the timer events of the channels whose
// level follows their waveform the timers count in closed form and the mix is added cycle by cycle;
// an event cycle takes the single step. A board with expansion sound in spans (hw_board_sound)
// counts the same cycles: its sound runs along, and its level's changes are events too.

// The output average while a span adds to it (loaded from the output stage, stored back after).
struct Average {
  double sum, phase;
  uint32_t count;
  uint8_t sum_of_mixes;
};

static Average average_load() { return {audio.sum, audio.phase, audio.count, audio.sum_of_mixes}; }

static void average_store(const Average &a) {
  audio.sum = a.sum;
  audio.phase = a.phase;
  audio.count = a.count;
  audio.sum_of_mixes = uint8_t(a.count == 0 || a.sum_of_mixes);
}

// The cycles from the phase to the one that ends the sample: the first m with phase + m >= per.
static uint32_t cycles_to_sample_end(double phase, double per) {
  uint32_t m = uint32_t(per - phase);
  while (m > 1 && phase + double(m - 1) >= per) m--;
  while (phase + double(m) < per) m++;
  return m;
}

// The sample ends on the cycle just added: out through the filters, and a new one begins.
static void sample_close(Average &a, double per) {
  a.phase -= per;
  audio_emit(a.sum / a.count);
  a.sum = 0;
  a.count = 0;
  a.sum_of_mixes = 1;
}

// The channels' timers over k cycles from parity put, in closed form.
static void span_timers(uint32_t k, uint8_t put) {
  const uint32_t gets = put ? k / 2 : (k + 1) / 2;
  for (int ch = 0; ch < 2; ch++) apu_pulse_span(ch, gets);
  apu_noise_span(k);
  apu_triangle_span(k);
}

// k cycles of the level x, a channel mix (phase_exact and sum_of_mixes hold): every addition is
// exact, so a sample's cycles go in at once, and the sum, count and phase are those of the single
// steps.
static void span_add_mixes(Average &a, uint32_t k, double x) {
  const double per = audio.cycles_per_sample;
  while (k) {
    const uint32_t m = cycles_to_sample_end(a.phase, per);
    if (m > k) {
      a.sum += x * double(k);
      a.count += k;
      a.phase += double(k);
      return;
    }
    a.sum += x * double(m);
    a.count += m;
    a.phase += double(m);
    sample_close(a, per);
    k -= m;
  }
}

// k cycles of the level x added one by one, in the order the single steps add them.
static void span_add_cycles(Average &a, uint32_t k, double x, bool mix_only) {
  const double per = audio.cycles_per_sample;
  double sum = a.sum, phase = a.phase;
  uint32_t count = a.count;
  for (uint32_t i = 0; i < k;) {
    // Eight cycles at a time while none of them ends a sample (the phase only climbs); the
    // additions stay one by one, in the same order.
    while (k - i >= 8) {
      const double p = phase + 1.0 + 1.0 + 1.0 + 1.0 + 1.0 + 1.0 + 1.0 + 1.0;
      if (p >= per) break;
      phase = p;
      sum += x; sum += x; sum += x; sum += x;
      sum += x; sum += x; sum += x; sum += x;
      count += 8;
      i += 8;
    }
    // Then four and two while they still fall short of it, and one by one up to the cycle that
    // ends the sample, or the span's end.
    if (k - i >= 4) {
      const double p = phase + 1.0 + 1.0 + 1.0 + 1.0;
      if (p < per) {
        phase = p;
        sum += x; sum += x; sum += x; sum += x;
        count += 4;
        i += 4;
      }
    }
    if (k - i >= 2) {
      const double p = phase + 1.0 + 1.0;
      if (p < per) {
        phase = p;
        sum += x; sum += x;
        count += 2;
        i += 2;
      }
    }
    a.sum_of_mixes &= mix_only;
    while (i < k) {
      sum += x;
      count++;
      phase += 1.0;
      i++;
      if (phase >= per) {
        a.sum = sum;
        a.count = count;
        a.phase = phase;
        sample_close(a, per);
        sum = 0;
        count = 0;
        phase = a.phase;
        break;
      }
    }
  }
  a.sum = sum;
  a.phase = phase;
  a.count = count;
}

// k sound steps with no event of an audible channel among them, from parity put; board is the
// level the board's sound adds on each of them.
static void sound_span(uint32_t k, uint8_t put, double board) {
  span_timers(k, put);
  double x = (double)quiet.mix;
  x += board;
  const bool mix_only = x == (double)quiet.mix;
  Average a = average_load();
  if (mix_only && a.sum_of_mixes && audio.phase_exact) span_add_mixes(a, k, x);
  else span_add_cycles(a, k, x, mix_only);
  average_store(a);
}

// ---- sound events
// Without a board's sound, the owed steps' mix moves only where an audible channel's level changes:
// a pulse at the duty steps that flip its duty bit, the triangle at every step but the two that
// repeat a level, the noise at the shifts that bring a new bit 0. Where every level added is a
// channel mix (exact sums), the run goes from one change to the next in one go, a sample's share
// at once; the timers then count the whole run in closed form.

constexpr uint32_t NO_CHANGE = 0xFFFFFFFFu;

// The duty steps from step d to the first whose duty bit differs from d's (1-7).
static constexpr struct DutyNext {
  uint8_t v[4][8];
  constexpr DutyNext() : v{} {
    for (int duty = 0; duty < 4; duty++)
      for (int d = 0; d < 8; d++) {
        const auto bit = [duty](int s) { return (APU_DUTY[duty] >> (7 - (s & 7))) & 1; };
        int j = 1;
        while (j < 8 && bit(d + j) == bit(d)) j++;
        v[duty][d] = uint8_t(j);
      }
  }
} DUTY_NEXT;

static inline uint8_t triangle_out(uint8_t step) { return step < 16 ? 15 - step : step - 16; }

// The channels of one run of events: for each audible channel the owed cycle (from 0) whose step
// changes its level next, the cycles between its steps, and where its waveform stands then.
struct Events {
  uint32_t at[5];     // pulse 1, pulse 2, triangle, noise, DMC; NO_CHANGE: the level stays
  uint32_t every[4];
  uint8_t step[3];    // the pulses' duty step and the triangle's step at the change
  uint8_t duty[2], vol[2], noise_vol;
  uint8_t shifts;     // the noise's shifts up to the change
  uint8_t tap;
  unsigned noise;     // the noise register before those shifts
  uint8_t lv[5];
};

// The noise's shifts (1 to 15 - tap) up to the first that brings a bit 0 other than s's, or the
// most that may be taken at once when none within them does. Bit 0 after j <= 14 shifts is bit j.
static inline uint8_t noise_shifts_to_change(unsigned s, unsigned tap) {
  const unsigned most = 15 - tap;
  const unsigned differ = (s ^ (0u - (s & 1u))) & ((2u << most) - 2u);
  return uint8_t(differ ? __builtin_ctz(differ) : most);
}

// j shifts at once (j <= 15 - tap: their feedback bits are all in the register already).
static inline unsigned noise_shift_by(unsigned s, unsigned j, unsigned tap) {
  return (s >> j) | (((s ^ (s >> tap)) & ((1u << j) - 1u)) << (15 - j));
}

static inline void pulse_next(Events &e, int ch) {
  const uint8_t j = DUTY_NEXT.v[e.duty[ch]][e.step[ch]];
  e.at[ch] += uint32_t(j) * e.every[ch];
  e.step[ch] = uint8_t((e.step[ch] + j) & 7);
}

static inline void triangle_next(Events &e) {
  const uint8_t j = (e.step[2] & 15) == 15 ? 2 : 1;
  e.at[2] += uint32_t(j) * e.every[2];
  e.step[2] = uint8_t((e.step[2] + j) & 31);
}

static inline void noise_next(Events &e) {
  const uint8_t j = noise_shifts_to_change(e.noise, e.tap);
  e.at[3] += uint32_t(j) * e.every[3];
  e.shifts = j;
}

// The first changes from the record as it stands; false where the run cannot go by events (the
// triangle's output not yet following its step).
static bool events_start(Events &e, uint8_t put) {
  const uint8_t a = quiet.audible;
  for (int i = 0; i < 5; i++) e.lv[i] = quiet.lv[i];  // the levels as the owed steps start
  for (int ch = 0; ch < 2; ch++) {
    e.at[ch] = NO_CHANGE;
    if (!(a & (1u << ch))) continue;
    const ApuPulse &p = apu.pulse[ch];
    e.duty[ch] = uint8_t(apu.reg[ch * 4] >> 6);
    e.vol[ch] = apu_pulse_volume(ch);
    e.every[ch] = 2u * (uint32_t(p.period) + 1u);
    e.step[ch] = p.duty_step;
    e.at[ch] = apu_pulse_cycles_to_step(ch, put) - e.every[ch];  // the step before the first
    pulse_next(e, ch);
  }
  e.at[2] = NO_CHANGE;
  if ((a & 4) && apu_triangle_stepping()) {
    if (apu.tri_output != triangle_out(apu.tri_step)) return false;
    e.every[2] = uint32_t(apu.tri_period) + 1u;
    e.step[2] = apu.tri_step;
    e.at[2] = uint32_t(apu.tri_timer) - e.every[2];
    triangle_next(e);
  }
  e.at[3] = NO_CHANGE;
  if (a & 8) {
    e.noise_vol = apu_noise_volume();
    e.every[3] = apu.noise_period;
    e.tap = uint8_t(apu_noise_tap());
    e.noise = apu.noise_shift;
    e.at[3] = apu_noise_cycles_to_shift() - e.every[3];
    noise_next(e);
  }
  dmc_owed.next = 0;
  e.at[4] = dmc_owed.count ? dmc_owed.at[0] : NO_CHANGE;
  return true;
}

// The changes due on cycle now, in the levels, and each channel's next one.
static inline void events_take(Events &e, uint32_t now) {
  for (int ch = 0; ch < 2; ch++)
    if (e.at[ch] == now) {
      e.lv[ch] = ((APU_DUTY[e.duty[ch]] >> (7 - e.step[ch])) & 1) ? e.vol[ch] : 0;
      pulse_next(e, ch);
    }
  if (e.at[2] == now) {
    e.lv[2] = triangle_out(e.step[2]);
    triangle_next(e);
  }
  if (e.at[3] == now) {
    e.noise = noise_shift_by(e.noise, e.shifts, e.tap);
    e.lv[3] = (e.noise & 1) ? 0 : e.noise_vol;
    noise_next(e);
  }
  if (e.at[4] == now) {
    e.lv[4] = (quiet.mix_mute & 16) ? 0 : dmc_owed.level[dmc_owed.next];
    const uint32_t i = ++dmc_owed.next;
    e.at[4] = i < dmc_owed.count ? dmc_owed.at[i] : NO_CHANGE;
  }
}

// A noise of short period changes its level more often than samples end: it is counted in bulk
// instead, its register shifted many steps at once, and each sample portion adds the mix with the
// noise's level on for the cycles its bit 0 is 0 and off for the rest (exact sums, in any order).
struct NoiseBulk {
  unsigned s;      // the register
  uint32_t left;   // cycles its bit 0 still holds (0: it shifts on the next)
  uint32_t every;  // the period
  uint8_t tap;
  double on, off;  // the mix with the noise's level on and off
};

// Whether the noise goes in bulk: audible, and shifting more than twice a sample.
static inline bool noise_bulk_wanted(const Events &e) {
  return e.at[3] != NO_CHANGE && 2.0 * double(e.every[3]) < audio.cycles_per_sample;
}

// Of the next k cycles, those with the noise's bit 0 at 0; the register moved on past them.
static inline uint32_t noise_bulk_on(NoiseBulk &b, uint32_t k) {
  if (k <= b.left) {
    b.left -= k;
    return (b.s & 1) ? 0 : k;
  }
  uint32_t on = (b.s & 1) ? 0 : b.left;
  k -= b.left;
  uint32_t whole = k / b.every;
  const uint32_t part = k % b.every;
  const unsigned most = 15u - b.tap;
  uint32_t zeros = 0;
  while (whole) {  // bit j of the register is bit 0 after j shifts
    const unsigned j = whole < most ? whole : most;
    zeros += uint32_t(__builtin_popcount(~b.s & ((2u << j) - 2u)));
    b.s = noise_shift_by(b.s, j, b.tap);
    whole -= j;
  }
  on += zeros * b.every;
  b.left = 0;
  if (part) {
    b.s = noise_shift_by(b.s, 1, b.tap);
    if (!(b.s & 1)) on += part;
    b.left = b.every - part;
  }
  return on;
}

// The mix of the levels with the noise's on and off.
static inline void noise_bulk_mixes(NoiseBulk &b, const Events &e) {
  uint8_t lv[5] = {e.lv[0], e.lv[1], e.lv[2], e.noise_vol, e.lv[4]};
  b.on = (double)mix_of(lv);
  lv[3] = 0;
  b.off = (double)mix_of(lv);
}

// k cycles into the sample, none of them ending it: at the level x, or with the noise in bulk.
static inline void events_add(Average &a, uint32_t k, double x, NoiseBulk *bulk) {
  if (bulk) {
    const uint32_t on = noise_bulk_on(*bulk, k);
    a.sum += bulk->on * double(on) + bulk->off * double(k - on);
  } else {
    a.sum += x * double(k);
  }
  a.count += k;
  a.phase += double(k);
}

// n owed steps from parity put by events; false (nothing done) where they cannot go so. Between
// two changes the level stands: its cycles go into the sample at once, up to each sample's end.
static bool sound_events_run(uint32_t n, uint8_t put) {
  Events e{};
  if (!events_start(e, put)) return false;
  NoiseBulk nb, *bulk = nullptr;
  if (noise_bulk_wanted(e)) {
    bulk = &nb;
    nb = {apu.noise_shift, apu_noise_cycles_to_shift(), e.every[3], e.tap, 0.0, 0.0};
    e.at[3] = NO_CHANGE;
    noise_bulk_mixes(nb, e);
  }
  Average a = average_load();
  const double per = audio.cycles_per_sample;
  uint32_t to_end = cycles_to_sample_end(a.phase, per);
  float mix = mix_of(e.lv);
  for (uint32_t now = 0;;) {
    uint32_t next = n;
    for (const uint32_t at : e.at)
      if (at < next) next = at;
    uint32_t k = next - now;
    for (; k >= to_end; k -= to_end, to_end = cycles_to_sample_end(a.phase, per)) {
      events_add(a, to_end, mix, bulk);
      sample_close(a, per);
    }
    events_add(a, k, mix, bulk);
    to_end -= k;
    now = next;
    if (now == n) break;
    events_take(e, now);
    mix = mix_of(e.lv);
    if (bulk) noise_bulk_mixes(nb, e);
  }
  average_store(a);
  span_timers(n, put);
  if (bulk) e.lv[3] = (nb.s & 1) ? 0 : e.noise_vol;
  quiet.mix = mix_of(e.lv);
  for (int i = 0; i < 5; i++) quiet.lv[i] = e.lv[i];
  dmc_owed.count = 0;
  hw_road_counts.sound_event_runs++;
  return true;
}

static bool dmc_step_may_owe() {
  const uint8_t put = apu.put;
  return !put && quiet.sound && apu.dmc_timer == 2 && quiet.limit && !quiet.held &&
         uint16_t(apu.counter + 1) < quiet.limit && quiet.owe == hw_apu_mute_mask &&
         dmc_owed.count < 64 && quiet.owed < 0x10000000u && sound_events_ok(false);
}

// The whole road ran without the owed steps: this cycle's sound step is owed with them, and a
// change of the DMC level kept for the step it lands on.
static void dmc_step_owe(uint8_t level_before) {
  hw_quiet_settle();  // the index counts every owed step before this one
  if (apu.dmc_level != level_before) {
    dmc_owed.at[dmc_owed.count] = quiet.owed;
    dmc_owed.level[dmc_owed.count] = apu.dmc_level;
    dmc_owed.count++;
  }
  quiet.owed++;
}

// Whether the owed steps may go by events: no board's sound, exact sums, a sound record.
static inline bool sound_events_ok(bool board) {
  return !board && audio.sum_of_mixes && audio.phase_exact && !hw_road_off(HW_ROAD_SOUND_EVENTS) &&
         apu.noise_period >= 2 && apu.noise_shift <= 0x7FFF;
}

// The next owed cycle of the run on which an audible channel's step would change the mix (n: none).
static uint32_t owed_next_event(uint32_t n, uint8_t put) {
  uint32_t k = n;
  const uint8_t a = quiet.audible;
  for (int ch = 0; ch < 2; ch++)
    if (a & (1u << ch)) {
      const uint32_t e = apu_pulse_cycles_to_step(ch, put);
      if (e < k) k = e;
    }
  if ((a & 4) && apu_triangle_stepping() && apu.tri_timer < k) k = apu.tri_timer;
  if (a & 8) {
    const uint32_t e = apu_noise_cycles_to_shift();
    if (e < k) k = e;
  }
  if (apu.noise_period < 2) k = 0;  // only a damaged record: single steps
  return k;
}

static void sound_run_owed() {
  hw_quiet_settle();  // a lazy stretch of the bus owes steps it has not counted yet
  uint32_t n = quiet.owed;
  if (!n) return;
  quiet.owed = 0;
  const uint8_t now = apu.put, mask = hw_apu_mute_mask;
  uint8_t put = uint8_t(now ^ (n & 1));  // each owed cycle toggled put after its step
  const bool board = hw_board_sound == HW_SOUND_SPANS, keyed = hw_board_sound == HW_SOUND_KEYED;
  if (sound_events_ok(board || keyed) && sound_events_run(n, put)) return;
  hw_apu_mute_mask = quiet.mix_mute;     // the mask every owed cycle had
  double level = board ? hw_cart_sound_level() : keyed ? hw_cart_sound_key_level(key_owed.first) : 0.0;
  if (keyed) {
    key_owed.next = 0;
    hw_road_counts.keyed_sound_runs++;
  }
  // The DMC's kept changes (only where the events could have run them) land on single steps.
  const uint8_t dmc_now = apu.dmc_level;
  const uint32_t total = n;
  uint32_t dmc_next = 0;
  while (n) {
    // Up to the first event of a channel whose step would change the mix.
    uint32_t k = owed_next_event(n, put);
    if (board && k) k = hw_cart_sound_steady(k);
    // A keyed level's change or a kept DMC change ends the span; the step it lands on is taken singly.
    if (keyed && key_owed.next < key_owed.count && key_owed.at[key_owed.next] - (total - n) < k)
      k = key_owed.at[key_owed.next] - (total - n);
    if (dmc_next < dmc_owed.count && dmc_owed.at[dmc_next] - (total - n) < k) k = dmc_owed.at[dmc_next] - (total - n);
    if (k) {
      sound_span(k, put, level);
      if (board) hw_cart_sound_run(k);
      n -= k;
      put = uint8_t(put ^ (k & 1));
    }
    if (keyed && key_owed.next < key_owed.count && key_owed.at[key_owed.next] == total - n)
      level = hw_cart_sound_key_level(key_owed.value[key_owed.next++]);
    if (n) {
      apu.put = put;
      if (board) {
        // The board's clock counts the cycle before the APU steps it.
        hw_cart_sound_run(1);
        level = hw_cart_sound_level();
      }
      uint8_t moved = 0;
      if (dmc_next < dmc_owed.count && dmc_owed.at[dmc_next] == total - n) {
        apu.dmc_level = dmc_owed.level[dmc_next++];
        moved = 16;
      }
      apu_sound_cycle<false>(level, moved);
      put ^= 1;
      n--;
    }
  }
  apu.put = now;
  apu.dmc_level = dmc_now;
  dmc_owed.count = 0;
  key_owed.count = 0;
  key_owed.first = key_owed.last;
  hw_apu_mute_mask = mask;
}

static constexpr uint32_t OWED_CAP = 0x10000000u;

// A board with expansion sound in spans may let the step wait while its clock has counted exactly
// the owed cycles and this one; otherwise the board's cycles and the APU's have come apart, and this
// step runs whole (with the board's level caught up on all it has counted), as on the per-cycle road.
// A keyed board's step may wait while the notes have room for the key's change (a change seen on
// the first owed step is noted too: the value may have moved since the last run).
static inline bool key_note(uint32_t n) {
  const uint8_t v = *hw_board_sound_key;
  if (v != key_owed.last) {
    if (key_owed.count == 256) return false;
    key_owed.at[key_owed.count] = n;
    key_owed.value[key_owed.count++] = v;
    key_owed.last = v;
  }
  return true;
}

void apu_sound_step() {
  const uint32_t n = quiet.owed, road = quiet.owe ^ hw_apu_mute_mask;  // 0, OWE_BOARD or OWE_KEYED: may owe
  if (n < OWED_CAP && (road == 0 || (road == OWE_BOARD && hw_cart_sound_owed() == n + 1u) ||
                       (road == OWE_KEYED && key_note(n)))) {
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
