// The map of the catch-up roads (roads.h): one row per road, the switch mask and the counts record.
// Nothing here runs per cycle; the guards read the mask where they run.
#include "hw/roads.h"

#include "hw/hw.h"

uint32_t hw_roads_off;
HwRoadCounts hw_road_counts;

void hw_roads_set_off(uint32_t mask) {
  const uint32_t changed = hw_roads_off ^ mask;
  hw_roads_off = mask;
  // The owners that keep a copy of their switch where their step reads it.
  if (changed & HW_ROAD_APU_QUIET) apu_quiet_road_changed();
  if (changed & (HW_ROAD_SOUND_SPANS | HW_ROAD_SOUND_EVENTS)) hw_cart_sound_spans_changed();
}

#define HW_ROAD_COUNT(field) &HwRoadCounts::field

const HwRoadRow HW_ROADS[] = {
    {"owed phases", HW_ROAD_OWED_PHASES,
     "open_window: a cycle end at tick 1 with nothing watching ticks; dots up to the VBlank edges, the "
     "observation line and the board's own limit",
     "every PPU phase at its tick", "hw/bus/clock.cpp", HW_ROAD_COUNT(caught_up)},
    {"quiet road", HW_ROAD_QUIET,
     "quiet_open: inside a window, NMI and IRQ samples steady, no DMA, the board's clock free of IRQs; "
     "hw_quiet_read_ok/hw_quiet_write_ok per cycle",
     "the general road (hw_cycle_start, hw_read/hw_write, hw_cycle_finish)", "hw/bus/quiet.cpp",
     HW_ROAD_COUNT(quiet_granted)},
    {"lazy stretch", HW_ROAD_LAZY,
     "lazy_arm: no late board clock, the sound steps may all be owed (apu_sound_may_owe)",
     "the quiet road one cycle at a time", "hw/bus/quiet.cpp", HW_ROAD_COUNT(lazy_stretches)},
    {"counted sound steps", HW_ROAD_LAZY,
     "lazy_arm: a stretch counted one cycle at a time (a late board clock) with sound on, whose sound "
     "steps would each only count themselves as owed (apu_sound_owes_each); a keyed board's notes settle it",
     "each cycle's sound step on the quiet road (apu_sound_step_quick)", "hw/bus/quiet.cpp",
     HW_ROAD_COUNT(sound_counted_stretches)},
    {"idle loops", HW_ROAD_IDLE_LOOPS,
     "hw_quiet_loop_ok (bus/bus.h) for the loops the interpreter knows (port_wait_skip, count_down_skip, "
     "jmp_self_skip): a lazy stretch, the loop's bytes read on the quiet road, no board watching them, no "
     "interrupt latched",
     "every pass of the loop on the quiet road", "hw/cpu/cpu_interp.cpp", HW_ROAD_COUNT(idle_cycles_passed)},
    {"owing $2004 read", HW_ROAD_OAM_READ_OWING,
     "ppu_oam_read_owing: the PPU idle or between dots, the owed dots within the latch's room",
     "catch-up, then the read", "hw/ppu/ports.cpp", HW_ROAD_COUNT(oam_reads_owing)},
    {"owing $2000 write", HW_ROAD_CONTROL_OWING,
     "ppu_control_write_owing: name-table bits unchanged on the bus and in the value",
     "catch-up, then the write", "hw/ppu/ports.cpp", HW_ROAD_COUNT(control_writes_owing)},
    {"owing $2001 write", HW_ROAD_MASK_OWING,
     "ppu_mask_write_owing: NTSC, rendering stays off", "catch-up, then the write", "hw/ppu/ports.cpp",
     HW_ROAD_COUNT(mask_writes_owing)},
    {"owing $2004 write", HW_ROAD_OAM_WRITE_OWING,
     "ppu_oam_write_owing: between the picture and the pre-render line", "catch-up, then the write",
     "hw/ppu/ports.cpp", HW_ROAD_COUNT(owed_oam_writes)},
    {"owing $2006 write", HW_ROAD_ADDRESS_OWING,
     "ppu_address_write_owing: NTSC, no earlier copy to v still landing", "catch-up, then the write",
     "hw/ppu/ports.cpp", HW_ROAD_COUNT(address_writes_owing)},
    {"owing $2007 write", HW_ROAD_DATA_OWING,
     "ppu_data_write_owing: the PPU idle, room in the owed list", "catch-up, then the write",
     "hw/ppu/ports.cpp", HW_ROAD_COUNT(data_writes_owing)},
    {"MMC1 defer window", HW_ROAD_MMC1_WINDOW,
     "decide: the board row defers, its window_road let be; the PPU's A12 leaves PRG mapping alone",
     "every PPU phase at its tick",
     "hw/bus/clock.cpp", HW_ROAD_COUNT(caught_up)},
    {"MMC3 defer window", HW_ROAD_MMC3_WINDOW,
     "mmc3_window_dots: windows end before the A12 counter could raise its IRQ",
     "every PPU phase at its tick", "hw/boards/mmc3_window.cpp", HW_ROAD_COUNT(caught_up)},
    {"MMC5 defer window", HW_ROAD_MMC5_WINDOW,
     "mmc5_defer_dots: windows end before its scanline IRQ and frame detection could act",
     "every PPU phase at its tick", "hw/boards/mmc5/mmc5.cpp", HW_ROAD_COUNT(caught_up)},
    {"steady span", HW_ROAD_STEADY_SPAN,
     "ppu_steady_span: rendering steady (steady_now), or a $2001 write landing that keeps the show bits",
     "ppu_dot and ppu_half_dot", "hw/ppu/catchup/steady.cpp", HW_ROAD_COUNT(mask_landing_spans)},
    {"batched tiles and sprite slots", HW_ROAD_BATCHED_TILES,
     "steady_active_line, steady_pre_line, ppu_steady_span's line start: the steady span's visible and "
     "pre-render lines, whole tiles and slots between the line's events and a visible line's parts of a "
     "slot (no watcher), pipelines settled",
     "the steady span dot by dot (steady_dot, steady_tile, sprite_slot_part)", "hw/ppu/catchup/batch.cpp",
     HW_ROAD_COUNT(batched_runs)},
    {"idle span", HW_ROAD_IDLE_SPAN,
     "ppu_idle_span: blank_but_requests, scroll writes landed; blank_but_requests also admits the idle "
     "dot and the owing port writes of a blank PPU",
     "ppu_dot and ppu_half_dot on the full road", "hw/ppu/catchup/idle.cpp", HW_ROAD_COUNT(idle_spans)},
    {"request span", HW_ROAD_REQUEST_SPAN,
     "ppu_request_span: blank_but_requests with a $2007 request or a $2005/$2006 write under way, or on "
     "PAL's OAM refresh lines rendering off with a request or a scroll write under way "
     "(refresh_blank_but_requests)",
     "ppu_dot and ppu_half_dot", "hw/ppu/dot.cpp", HW_ROAD_COUNT(request_spans)},
    {"MMC5 tile runs", HW_ROAD_MMC5_TILE_RUNS,
     "the row's own_fetch (ready, plain, tiles): the board renders in frame, CHR memory present, "
     "nothing traced; picture and prefetch tiles (a line's first through the board's general look), "
     "counted sprite slots, plain reads of slot parts and refused tiles",
     "the batched roads' fetches through the board", "hw/boards/mmc5/mmc5_tiles.cpp",
     HW_ROAD_COUNT(mmc5_run_tiles)},
    {"write trains", HW_ROAD_WRITE_TRAINS,
     "run_owed: a $2007 write request started on a whole dot, the next write not yet due",
     "the owed phases in pieces between the writes", "hw/ppu/catchup/idle.cpp", HW_ROAD_COUNT(write_trains)},
    {"APU quiet step", HW_ROAD_APU_QUIET,
     "apu_cycle: nothing pending (work_pending), the sound steps owed while the mute mask stands",
     "the APU's whole road every cycle", "hw/apu/apu.cpp", nullptr},
    {"DMC level steps", HW_ROAD_APU_QUIET,
     "light_step: a get cycle whose DMC expiry only moves the level (apu_dmc_expiry_moves_level: no fetch "
     "asked for), no other work pending below the frame counter's next event; with sound on, its sound "
     "step owed with the level's change kept (apu_whole_step_may_owe)",
     "the APU's whole road for that cycle", "hw/apu/apu.cpp", HW_ROAD_COUNT(dmc_level_steps)},
    {"board sound spans", HW_ROAD_SOUND_SPANS,
     "board_sound_road: the board tells its level ahead and its clock counts every APU cycle",
     "the board's sound every cycle (HW_SOUND_PER_CYCLE)", "hw/cart/cart.cpp", nullptr},
    {"sound events", HW_ROAD_SOUND_EVENTS,
     "apu_sound_run_owed: 64 owed steps or more (EVENTS_MIN_STEPS); sound_events_ok: no board sound "
     "in spans, every level in the sample a channel mix (exact sums) or a keyed board's level (added "
     "in order, the key's changes events too, no noise in bulk), the phase's steps exact; the "
     "triangle's output following its step",
     "the owed steps in spans between the channels' steps, each step that moves a waveform on its own",
     "hw/apu/apu_owed.cpp", HW_ROAD_COUNT(sound_event_runs)},
    {"owed whole-road steps", HW_ROAD_SOUND_EVENTS,
     "apu_whole_step_may_owe: below the frame counter's next event with only the DMC's and the ports' "
     "work waiting (a DMC expiry, a fetch's cooldown), the mix standing and the sound events' guard; a "
     "sample fetch leaves the owed steps owed (apu_fetch_wake)",
     "the whole road's sound step, the owed steps run before it", "hw/apu/apu_owed.cpp",
     HW_ROAD_COUNT(whole_steps_owed)},
    {"keyed board sound", HW_ROAD_SOUND_EVENTS,
     "board_sound_road: the board's level a function of one byte it keeps (sound_key); the first owed "
     "step reads the byte, the board's clock tells each later change (apu_key_moved), while the notes "
     "have room",
     "the board's sound every cycle (HW_SOUND_PER_CYCLE)", "hw/cart/cart.cpp", HW_ROAD_COUNT(keyed_sound_runs)},
    {"interpreter stretch", HW_ROAD_INTERP_STRETCH,
     "run_until_frame_done: no generated code, no miss tables, no hook armed; ROM instructions in "
     "cpu_interp_run_rom", "run_step per instruction", "runtime/frame_runner.cpp", nullptr},
    {"RAM stretch", HW_ROAD_RAM_STRETCH,
     "run_interp_stretch: inside the interpreter stretch, an instruction starting in CPU RAM or in RAM "
     "at $6000-$FFFF; cpu_interp_run_ram while they follow there (each one noted to cyc_ramview_interp first)",
     "cyc_ramview_interp and cpu_interp_step per instruction", "hw/cpu/cpu_interp.cpp", HW_ROAD_COUNT(ram_stretches)},
    {"plain sprite DMA", HW_ROAD_DMA_PLAIN,
     "dma_cycle_plain: past the first and halt cycles, no DMC fetch asked for, nothing traced, no extra "
     "idle lines; a get from CPU RAM with the halted CPU away from $4000-$401F, a put of a byte read",
     "dma_cycle through hw_bus_read and hw_bus_write", "hw/cpu/dma.cpp", HW_ROAD_COUNT(dma_plain_cycles)},
};
const size_t HW_ROADS_COUNT = sizeof HW_ROADS / sizeof HW_ROADS[0];
