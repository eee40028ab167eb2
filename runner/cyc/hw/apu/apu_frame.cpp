// APU frame counter and length counters: the four- and five-step sequences, the frame IRQ flag, a
// $4017 write's restart and immediate clocks, and the quarter- and half-frame clocks of the units.
// Runs on whole-road cycles: no allocation.
#include "hw/apu/apu_parts.h"

#include "hw/bus/bus.h"

static const ApuFrameSteps FRAME_STEPS[2] = {{7457, 14913, 22371, 29828, 29829, 29830, 37281, 37282},
                                             {8313, 16627, 24939, 33252, 33253, 33254, 41565, 41566}};

const ApuFrameSteps &apu_frame_steps() { return FRAME_STEPS[hw_region_timing.pal ? 1 : 0]; }

ApuFrameClocks apu_frame_counter_cycle() {
  bool q = false, h = false, event = false;
  if (apu.reset_delay >= 0 && --apu.reset_delay < 0) {
    apu.counter = 1;
  } else {
    const ApuFrameSteps &st = apu_frame_steps();
    const uint16_t c = ++apu.counter;
    event = true;
    if (c == st.q1 || c == st.q2) {
      q = true;
    } else if (c == st.qh1) {
      q = h = true;
    } else if (!apu.five_step) {
      if (c == st.f4) {
        apu.frame_irq = 1;
      } else if (c == st.qhfo4) {
        q = h = true;
        apu.frame_irq = 1;
        if (!apu.irq_inhibit) apu.frame_irq_out = 1;
      } else if (c == st.end4) {
        apu.frame_irq = !apu.irq_inhibit;
        if (!apu.irq_inhibit) apu.frame_irq_out = 1;
        apu.counter = 0;
      } else {
        event = false;
      }
    } else {
      if (c == st.qh5) {
        q = h = true;
      } else if (c == st.end5) {
        apu.counter = 0;
      } else {
        event = false;
      }
    }
  }
  // The clocks a $4017 write with bit 7 asked for land on the next cycle without an event.
  if (!event) {
    if (apu.quarter) q = true;
    if (apu.half) h = true;
    apu.quarter = apu.half = 0;
  }
  return {q, h};
}

void apu_frame_irq_clear_cycle() {
  if (apu.frame_irq_clear) apu.frame_irq = apu.frame_irq_out = apu.frame_irq_clear = 0;
}

static void quarter_clock() {
  apu_pulse_quarter_clock(0);
  apu_pulse_quarter_clock(1);
  apu_noise_quarter_clock();
  apu_triangle_quarter_clock();
}

static void length_half_clock() {
  for (int ch = 0; ch < 4; ch++) {
    ApuLength &l = apu.len[ch];
    bool reloaded = false;
    if (l.reload_pending) {
      // A reload that lands on a length clock only counts when the counter is already 0.
      if (l.counter == 0) {
        l.counter = l.reload_value;
        reloaded = true;
      }
      l.reload_pending = 0;
    }
    if (!l.enabled)
      l.counter = 0;
    else if (l.counter && !reloaded && !l.halt)
      l.counter--;
  }
}

static void length_apply_reloads() {
  for (int ch = 0; ch < 4; ch++) {
    ApuLength &l = apu.len[ch];
    if (l.reload_pending) {
      l.counter = l.reload_value;
      l.reload_pending = 0;
    }
  }
}

void apu_frame_clock_units(ApuFrameClocks clocks, bool sound) {
  if (clocks.quarter && sound) quarter_clock();
  if (clocks.half) {
    if (sound) {
      apu_pulse_sweep_clock(0);
      apu_pulse_sweep_clock(1);
    }
    length_half_clock();
  } else {
    length_apply_reloads();
  }
}

void apu_length_halt_follow() {
  apu.len[0].halt = (apu.reg[0] >> 5) & 1;
  apu.len[1].halt = (apu.reg[4] >> 5) & 1;
  apu.len[2].halt = (apu.reg[8] >> 7) & 1;
  apu.len[3].halt = (apu.reg[12] >> 5) & 1;
}
