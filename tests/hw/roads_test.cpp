// The walk of the road map (hw/roads.h): every catch-up road kept off against let be taken, on the
// project's programs and the public test ROMs, must give identical frames, state hashes, save states,
// bus digests and sample counts; the road must have been taken where it is let be, and a count only
// its road makes stays 0 where it is kept off. A road added to the map is walked without a line here.
// The map itself must be whole: a row for every switch bit, each naming its guard, reference and file.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "case_names.h"
#include "hw/hw.h"
#include "road_runs.h"
#include "testroms.h"

namespace {

using namespace road_runs;

std::vector<uint8_t> dmc_wait_clamped_cart() { return dmc_wait_cart(0x7F, 0xFF); }
std::vector<uint8_t> dmc_wait_moving_cart() { return dmc_wait_cart(0x40, 0x5A); }

// A case of the walk and the part of it its road must take: of the owed phases' all phases, of the
// quiet road's all cycles (0: that it was taken over the walk is enough).
struct WalkCase {
  DiffCase c;
  double share;
  bool frame_runner = true;  // also run through the frame runner where the plan does
};

// The common cases: the project's programs (both interrupt programs, the PPU-touching one on NROM
// and MMC1, the MMC3 and MMC5 scene cartridges, the MMC5 benchmark, the PAL cartridge that runs
// from RAM and uploads into the OAM refresh lines, the port-traffic cartridges, a program waiting
// for its NMI in a JMP to itself, one waiting on a flag its IRQ sets).
std::vector<WalkCase> common_programs() {
  return {
      {{"nrom ntsc 1", {nullptr, false}, 0, 1, 12}, 0},
      {{"mmc1 pal 2", {nullptr, true}, 1, 2, 12}, 0},
      {{"irqs nrom ntsc 2", {nullptr, false, true}, 0, 2, 12}, 0},
      {{"irqs mmc1 ntsc 3", {nullptr, true, true}, 0, 3, 12}, 0},
      {{"mmc3 scenes ntsc 0", MMC3_SCENES, 0, 0, 16}, 0},
      {{"mmc3 scenes pal 1", MMC3_SCENES, 1, 1, 12}, 0},
      {{"mmc5 scenes ntsc 1", MMC5_SCENES, 0, 1, 16}, 0},
      {{"mmc5 bench pal 0", MMC5_BENCH, 1, 0, 12}, 0},
      {{"pal ram bench pal 2", PAL_RAM_BENCH, 1, 2, 12}, 0},
      {{"oam dma ntsc 2", {nullptr, false, false, nullptr, 0, oam_dma_cart}, 0, 2, 24}, 0},
      {{"emphasis writes ntsc 1", {nullptr, false, false, nullptr, 0, emphasis_writes_cart}, 0, 1, 12}, 0},
      {{"palette writes ntsc 3", {nullptr, false, false, nullptr, 0, palette_writes_cart}, 0, 3, 12}, 0},
      {{"oam reads ntsc 0", {nullptr, false, false, nullptr, 0, oam_reads_cart}, 0, 0, 12}, 0},
      {{"ports ntsc 1", {nullptr, false, false, nullptr, 0, ports_cart}, 0, 1, 12}, 0},
      {{"dmc wait ntsc 2", {nullptr, false, false, nullptr, 0, dmc_wait_clamped_cart}, 0, 2, 12}, 0},
      {{"flag wait ntsc 1", {nullptr, false, false, nullptr, 0, flag_wait_cart}, 0, 1, 24}, 0},
  };
}

std::vector<WalkCase> common_roms() {
  return {
      {{"all instrs mmc1", {"nes-test-roms/instr_test-v5/all_instrs.nes", false}, 0, 1, 20}, 0},
      {{"mmc3 scanline timing", {"nes-test-roms/mmc3_test_2/rom_singles/4-scanline_timing.nes", false}, 0, 2, 20}, 0},
      {{"mmc5 expansion ram", {"nes-test-roms/exram/mmc5exram.nes", false}, 0, 3, 20}, 0},
      {{"palette writes", {"nes-test-roms/full_palette/full_palette.nes", false}, 0, 0, 20}, 0},
      {{"oam stress", {"nes-test-roms/oam_stress/oam_stress.nes", false}, 0, 2, 20}, 0},
      {{"read buffer cnrom", {"nes-test-roms/ppu_read_buffer/test_ppu_read_buffer.nes", false}, 0, 3, 20}, 0},
      {{"sprite dma and dmc", {"nes-test-roms/sprdma_and_dmc_dma/sprdma_and_dmc_dma.nes", false}, 0, 1, 20}, 0},
      {{"dmc rates", {"nes-test-roms/apu_test/rom_singles/8-dmc_rates.nes", false}, 0, 3, 20}, 0},
      {{"pal irq timing", {"nes-test-roms/pal_apu_tests/08.irq_timing.nes", false}, 1, 1, 20}, 0},
  };
}

// The owed phases' own cases, every phase at its tick against them: the PPU-touching program at
// every NTSC alignment and PAL phases, and the public ROMs of VBlank, NMI, DMA, sprite-hit and
// read-buffer timing. 5% of all phases must have been caught up.
std::vector<WalkCase> owed_phase_programs() {
  std::vector<WalkCase> out;
  const DiffCase cases[] = {
      {"nrom ntsc 0", {nullptr, false}, 0, 0, 24}, {"nrom ntsc 1", {nullptr, false}, 0, 1, 24},
      {"nrom ntsc 2", {nullptr, false}, 0, 2, 24}, {"nrom ntsc 3", {nullptr, false}, 0, 3, 24},
      {"nrom pal 0", {nullptr, false}, 1, 0, 20},  {"nrom pal 2", {nullptr, false}, 1, 2, 20},
      {"nrom pal 4", {nullptr, false}, 1, 4, 20},  {"mmc1 ntsc 1", {nullptr, true}, 0, 1, 24},
      {"mmc1 ntsc 2", {nullptr, true}, 0, 2, 24},  {"mmc1 pal 3", {nullptr, true}, 1, 3, 20},
  };
  for (const DiffCase &c : cases) out.push_back({c, 0.05});
  return out;
}

std::vector<WalkCase> owed_phase_roms() {
  std::vector<WalkCase> out;
  const DiffCase cases[] = {
      {"vbl basics", {"nes-test-roms/ppu_vbl_nmi/rom_singles/01-vbl_basics.nes", false}, 0, 0, 30},
      {"vbl set time", {"nes-test-roms/ppu_vbl_nmi/rom_singles/02-vbl_set_time.nes", false}, 0, 2, 30},
      {"nmi timing", {"nes-test-roms/ppu_vbl_nmi/rom_singles/05-nmi_timing.nes", false}, 0, 1, 30},
      {"suppression", {"nes-test-roms/ppu_vbl_nmi/rom_singles/06-suppression.nes", false}, 0, 3, 30},
      {"nmi on timing", {"nes-test-roms/ppu_vbl_nmi/rom_singles/07-nmi_on_timing.nes", false}, 0, 0, 30},
      {"nmi off timing", {"nes-test-roms/ppu_vbl_nmi/rom_singles/08-nmi_off_timing.nes", false}, 0, 3, 30},
      {"even odd timing", {"nes-test-roms/ppu_vbl_nmi/rom_singles/10-even_odd_timing.nes", false}, 0, 2, 30},
      {"sprite dma and dmc", {"nes-test-roms/sprdma_and_dmc_dma/sprdma_and_dmc_dma.nes", false}, 0, 1, 30},
      {"dmc basics", {"nes-test-roms/apu_test/rom_singles/7-dmc_basics.nes", false}, 0, 3, 30},
      {"ppu memory writes", {"nes-test-roms/cpu_dummy_writes/cpu_dummy_writes_ppumem.nes", false}, 0, 2, 30},
      {"sprite hit timing", {"nes-test-roms/sprite_hit_tests_2005.10.05/09.timing_basics.nes", false}, 0, 1, 30},
      {"read buffer cnrom", {"nes-test-roms/ppu_read_buffer/test_ppu_read_buffer.nes", false}, 0, 3, 30},
      {"oam stress", {"nes-test-roms/oam_stress/oam_stress.nes", false}, 0, 2, 30},
      {"all instrs mmc1", {"nes-test-roms/instr_test-v5/all_instrs.nes", false}, 0, 0, 30},
      {"pal irq timing", {"nes-test-roms/pal_apu_tests/08.irq_timing.nes", false}, 1, 1, 30},
      {"mmc5 expansion ram", {"nes-test-roms/exram/mmc5exram.nes", false}, 0, 2, 30},
      {"mmc5 test", {"nes-test-roms/mmc5test_v2/mmc5test.nes", false}, 0, 1, 30},
      {"palette writes", {"nes-test-roms/full_palette/full_palette.nes", false}, 0, 3, 30},
  };
  for (const DiffCase &c : cases) out.push_back({c, 0.05});
  return out;
}

// The quiet road's own cases, the general road against them: both programs at several alignments,
// the interrupt-driven ones at all, and the public ROMs of APU, interrupt, DMA and controller timing.
// Stretches must have been granted that part of all cycles.
std::vector<WalkCase> quiet_programs() {
  std::vector<WalkCase> out;
  const DiffCase cases[] = {
      {"nrom ntsc 0", {nullptr, false}, 0, 0, 12},      {"nrom ntsc 3", {nullptr, false}, 0, 3, 12},
      {"mmc1 ntsc 1", {nullptr, true}, 0, 1, 12},       {"mmc1 pal 2", {nullptr, true}, 1, 2, 12},
      {"irqs nrom ntsc 0", {nullptr, false, true}, 0, 0, 16}, {"irqs nrom ntsc 1", {nullptr, false, true}, 0, 1, 16},
      {"irqs nrom ntsc 2", {nullptr, false, true}, 0, 2, 16}, {"irqs nrom ntsc 3", {nullptr, false, true}, 0, 3, 16},
      {"irqs mmc1 ntsc 0", {nullptr, true, true}, 0, 0, 16},  {"irqs mmc1 ntsc 3", {nullptr, true, true}, 0, 3, 16},
      {"irqs nrom pal 0", {nullptr, false, true}, 1, 0, 16},  {"irqs nrom pal 1", {nullptr, false, true}, 1, 1, 16},
      {"irqs mmc1 pal 4", {nullptr, true, true}, 1, 4, 16},
  };
  for (const DiffCase &c : cases) out.push_back({c, c.source.irqs ? 0.3 : 0.1});
  return out;
}

std::vector<WalkCase> quiet_roms() {
  std::vector<WalkCase> out;
  const DiffCase cases[] = {
      {"all instrs mmc1", {"nes-test-roms/instr_test-v5/all_instrs.nes", false}, 0, 1, 30},
      {"irq flag timing", {"nes-test-roms/apu_test/rom_singles/6-irq_flag_timing.nes", false}, 0, 2, 30},
      {"dmc rates", {"nes-test-roms/apu_test/rom_singles/8-dmc_rates.nes", false}, 0, 3, 30},
      {"jitter", {"nes-test-roms/apu_test/rom_singles/4-jitter.nes", false}, 0, 0, 30},
      {"irq and dma", {"nes-test-roms/cpu_interrupts_v2/rom_singles/4-irq_and_dma.nes", false}, 0, 1, 30},
      {"nmi and irq", {"nes-test-roms/cpu_interrupts_v2/rom_singles/3-nmi_and_irq.nes", false}, 0, 2, 30},
      {"sprite dma and dmc", {"nes-test-roms/sprdma_and_dmc_dma/sprdma_and_dmc_dma.nes", false}, 0, 3, 30},
      {"read joy", {"nes-test-roms/read_joy3/test_buttons.nes", false}, 0, 0, 20},
      {"nmi timing", {"nes-test-roms/ppu_vbl_nmi/rom_singles/05-nmi_timing.nes", false}, 0, 1, 30},
      {"pal irq timing", {"nes-test-roms/pal_apu_tests/08.irq_timing.nes", false}, 1, 1, 30},
  };
  for (const DiffCase &c : cases) out.push_back({c, 0.05});
  return out;
}

// The sound roads' cases, with sound on: the common programs, the disk program's note (the disk
// system's sound keyed by its output byte), plain and modulated, and the public ROMs that play
// the DMC and the other channels.
std::vector<uint8_t> sound_disk() { return fds_image(fds_sound_sides(), FdsForm::FWNES); }
std::vector<uint8_t> modulated_sound_disk() {
  std::vector<FdsTestSide> sides = fds_sound_sides();
  sides[0].boot_code = 2;
  sides[0].files.push_back({2, "MODON", 0x7000, 0, {1}});
  return fds_image(sides, FdsForm::FWNES);
}

std::vector<WalkCase> sound_programs() {
  std::vector<WalkCase> out = common_programs();
  Source plain{nullptr, false}, modulated{nullptr, false};
  plain.disk = sound_disk;
  modulated.disk = modulated_sound_disk;
  out.push_back({{"disk sound ntsc 0", plain, 0, 0, 40}, 0});
  out.push_back({{"modulated disk sound ntsc 2", modulated, 0, 2, 40}, 0});
  return out;
}

std::vector<WalkCase> sound_roms() {
  std::vector<WalkCase> out = common_roms();
  const DiffCase cases[] = {
      {"dmc basics", {"nes-test-roms/apu_test/rom_singles/7-dmc_basics.nes", false}, 0, 1, 30},
      {"len ctr", {"nes-test-roms/apu_test/rom_singles/1-len_ctr.nes", false}, 0, 2, 30},
      {"pal irq timing 3", {"nes-test-roms/pal_apu_tests/08.irq_timing.nes", false}, 1, 3, 30},
  };
  for (const DiffCase &c : cases) out.push_back({c, 0});
  return out;
}

// The RAM stretch's own cases, through the frame runner (the only road that takes it): the PAL
// cartridge whose main loop and interrupt handlers run from CPU RAM, at two phases, and the public
// ROMs that run the code they test from RAM (instruction timing, branch timing, zero page, the
// APU's registers as code space).
std::vector<WalkCase> ram_stretch_programs() {
  return {
      {{"pal ram bench pal 0", PAL_RAM_BENCH, 1, 0, 12}, 0},
      {{"pal ram bench pal 3", PAL_RAM_BENCH, 1, 3, 12}, 0},
  };
}

std::vector<WalkCase> ram_stretch_roms() {
  return {
      {{"instr timing", {"nes-test-roms/instr_timing/rom_singles/1-instr_timing.nes", false}, 0, 1, 60}, 0},
      {{"branch timing", {"nes-test-roms/instr_timing/rom_singles/2-branch_timing.nes", false}, 0, 2, 60}, 0},
      {{"zero page", {"nes-test-roms/instr_test-v5/rom_singles/04-zero_page.nes", false}, 0, 3, 60}, 0},
      {{"exec space apu", {"nes-test-roms/cpu_exec_space/test_cpu_exec_space_apu.nes", false}, 0, 0, 60}, 0},
  };
}

// How the walk of one switch goes: its cases and the ways each is run.
struct Plan {
  std::vector<WalkCase> programs, roms;
  std::vector<Mode> modes;
};

Mode traced() { return Mode{}; }  // every bus cycle in the digest (keeps the quiet road off), silent
Mode untraced(bool sound, bool runner = false) {
  Mode m;
  m.trace = false;
  m.sound = sound;
  m.runner = runner;
  return m;
}

Plan plan_for(uint32_t off) {
  if (off == HW_ROAD_OWED_PHASES) return {owed_phase_programs(), owed_phase_roms(), {traced()}};
  if (off == HW_ROAD_QUIET) return {quiet_programs(), quiet_roms(), {untraced(false), untraced(true)}};
  if (off == HW_ROAD_SOUND_EVENTS) return {sound_programs(), sound_roms(), {untraced(true), untraced(true, true)}};
  // The lazy stretches, and the sound steps counted in one go where the disk system's late clock
  // keeps a stretch one cycle at a time.
  if (off == HW_ROAD_LAZY) return {sound_programs(), common_roms(), {traced(), untraced(true), untraced(true, true)}};
  // The APU's quiet step, with sound and without (its light step owes the sound step or leaves it):
  // the common cases, and a DMC whose bits move its level at both regions.
  if (off == HW_ROAD_APU_QUIET) {
    std::vector<WalkCase> programs = common_programs();
    const Source moving{nullptr, false, false, nullptr, 0, dmc_wait_moving_cart};
    programs.push_back({{"dmc moving ntsc 1", moving, 0, 1, 12}, 0});
    programs.push_back({{"dmc moving pal 3", moving, 1, 3, 12}, 0});
    return {programs, common_roms(), {traced(), untraced(false, true), untraced(true, true)}};
  }
  if (off == HW_ROAD_RAM_STRETCH) {
    Mode traced_runner = traced();
    traced_runner.runner = true;
    return {ram_stretch_programs(), ram_stretch_roms(), {traced_runner, untraced(true, true)}};
  }
  return {common_programs(), common_roms(), {traced(), untraced(true, true)}};
}

// The rows of one switch bit.
std::vector<const HwRoadRow *> rows_of(uint32_t off) {
  std::vector<const HwRoadRow *> out;
  for (size_t i = 0; i < HW_ROADS_COUNT; ++i)
    if (HW_ROADS[i].off == off) out.push_back(&HW_ROADS[i]);
  return out;
}

// A count only its row makes (no other row names it): 0 wherever that road is kept off.
bool count_is_own(uint64_t HwRoadCounts::*count) {
  size_t n = 0;
  for (size_t i = 0; i < HW_ROADS_COUNT; ++i) n += HW_ROADS[i].taken == count;
  return n == 1;
}

// The switch bits the map names, one test each.
std::vector<uint32_t> switches() {
  std::set<uint32_t> bits;
  for (size_t i = 0; i < HW_ROADS_COUNT; ++i) bits.insert(HW_ROADS[i].off);
  return std::vector<uint32_t>(bits.begin(), bits.end());
}

std::string switch_name(const ::testing::TestParamInfo<uint32_t> &info) {
  return case_name(rows_of(info.param).front()->name);
}

class RoadWalk : public ::testing::TestWithParam<uint32_t> {
 protected:
  void TearDown() override {
    hw_roads_set_off(0);
    cyc_trace_enabled = 0;
  }
};

TEST_P(RoadWalk, KeptOffMatchesTaken) {
  const uint32_t off = GetParam();
  const std::vector<const HwRoadRow *> rows = rows_of(off);
  const Plan plan = plan_for(off);
  std::vector<WalkCase> cases = plan.programs;
  const bool roms = testroms_present();
  if (roms) cases.insert(cases.end(), plan.roms.begin(), plan.roms.end());
  else std::printf("test ROM folder not found (%s): the public ROMs are left out\n", CYC_TESTROMS_DIR);
  // What letting each row's road be taken added to its count over the walk.
  std::vector<int64_t> taken(rows.size(), 0);
  for (const WalkCase &w : cases) {
    for (const Mode &base : plan.modes) {
      if (base.runner && !w.frame_runner) continue;
      const DiffCase &c = w.c;
      SCOPED_TRACE(std::string(c.name) + (base.trace ? " traced" : " untraced") + (base.sound ? " with sound" : "") +
                   (base.runner ? " through the frame runner" : ""));
      Mode kept_off = base;
      kept_off.off = off;
      const RunOutcome ref = run(c.source, c.region, c.align, c.frames, kept_off);
      const RunOutcome road = run(c.source, c.region, c.align, c.frames, base);
      ASSERT_EQ(ref.marks.size(), size_t(c.frames)) << "could not load";
      ASSERT_EQ(road.marks.size(), ref.marks.size());
      EXPECT_FALSE(ref.load_failed || road.load_failed);
      EXPECT_FALSE(ref.owed_after_save || road.owed_after_save);
      expect_same_marks(ref, road);
      for (size_t r = 0; r < rows.size(); ++r) {
        if (!rows[r]->taken) continue;
        taken[r] += int64_t(road.taken(rows[r]->taken)) - int64_t(ref.taken(rows[r]->taken));
        if (count_is_own(rows[r]->taken)) {
          EXPECT_EQ(ref.taken(rows[r]->taken), 0u) << rows[r]->name << ": kept off, yet taken";
        }
      }
      if (off == HW_ROAD_OWED_PHASES) {
        EXPECT_EQ(ref.caught_up, 0u) << "deferring switched off still deferred";
      }
      // Enough of the run went down the road for the comparison to mean something.
      if (w.share > 0 && off == HW_ROAD_OWED_PHASES) {
        const double phases = double(road.cycles) * (c.region ? 6.4 : 6.0);
        EXPECT_GT(double(road.caught_up), w.share * phases) << "caught up " << road.caught_up << " of " << phases;
      }
      if (w.share > 0 && off == HW_ROAD_QUIET) {
        EXPECT_GT(double(road.quiet_granted), w.share * double(road.cycles))
            << "granted " << road.quiet_granted << " of " << road.cycles;
      }
    }
  }
  for (size_t r = 0; r < rows.size(); ++r)
    if (rows[r]->taken) {
      EXPECT_GT(taken[r], 0) << rows[r]->name << ": never taken over the walk";
    }
}

INSTANTIATE_TEST_SUITE_P(Map, RoadWalk, ::testing::ValuesIn(switches()), switch_name);

// Every switch bit has its row, every row its guard, reference and owning file, and names are unique:
// a road cannot be kept off without the map saying what it is.
TEST(RoadMap, EveryRoadIsListedWithItsGuardReferenceAndFile) {
  std::set<std::string> names;
  uint32_t bits = 0;
  for (size_t i = 0; i < HW_ROADS_COUNT; ++i) {
    const HwRoadRow &r = HW_ROADS[i];
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(names.insert(r.name).second) << "two rows of this name";
    EXPECT_NE(std::string(r.guard), "");
    EXPECT_NE(std::string(r.reference), "");
    EXPECT_EQ(r.off & (r.off - 1), 0u) << "one switch bit a row";
    EXPECT_NE(r.off & HW_ROADS_ALL, 0u) << "a switch bit outside the roads'";
    bits |= r.off;
    const std::string file = std::string(CYC_SOURCE_DIR) + "/runner/cyc/" + r.owner;
    if (FILE *f = std::fopen(file.c_str(), "rb")) std::fclose(f);
    else ADD_FAILURE() << "no file " << file;
  }
  EXPECT_EQ(bits, HW_ROADS_ALL) << "switch bits without a row";
  EXPECT_EQ(HW_ROADS_ALL & HW_FAULT_MMC3_WINDOW, 0u) << "the planted faults among the roads";
}

}  // namespace
