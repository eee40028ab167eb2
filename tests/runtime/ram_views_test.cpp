// RAM views of the generated test program: they run only where generated code may run and only
// while their bytes match, give the interpreter's machine cycle for cycle, stop running once a store
// changes their bytes, and show in the view list; stores under views reach the capture log.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/files.h"
#include "native/run_support.h"
#include "run_program.h"

extern unsigned gen_test_view_runs[2];

namespace {

constexpr int FRAMES = 30;
constexpr int CHANGE_AT = 12;  // the frame after which a store turns INC $13 into INC $15

struct ViewRun {
  std::vector<uint64_t> hashes;
  BusLog log;
  CycRamViewStats stats{};
  unsigned runs[2] = {0, 0};
  uint8_t states[4] = {0, 0, 0, 0};
  uint8_t count13 = 0, count15 = 0;
  uint64_t native_cycles = 0, interp_ram_cycles = 0;
};

ViewRun run_views(uint8_t native, uint8_t prg_modified) {
  ViewRun r;
  EXPECT_TRUE(run_load_and_power_on(test_cart_image()));
  cyc_run_native = native;
  hw_prg_modified = prg_modified;
  gen_test_view_runs[0] = gen_test_view_runs[1] = 0;
  bus_log_start(&r.log);
  for (int f = 0; f < FRAMES; f++) {
    cyc_run_frame();
    if (f == CHANGE_AT) {
      r.count13 = hw.ram[0x13];
      run_bus_store(0x0301, 0x15);
    }
    r.hashes.push_back(run_machine_hash());
  }
  bus_log_stop();
  r.stats = cyc_ramview_stats;
  r.runs[0] = gen_test_view_runs[0];
  r.runs[1] = gen_test_view_runs[1];
  EXPECT_EQ(cyc_ramview_validity_size(), 4u);
  cyc_ramview_validity_get(r.states);
  r.count15 = hw.ram[0x15];
  r.native_cycles = cyc_run_native_cycles;
  r.interp_ram_cycles = cyc_run_interp_ram_cycles;
  cyc_run_native = 1;
  hw_prg_modified = 0;
  return r;
}

TEST(RamViews, ClassificationWatchAndList) {
  std::FILE *before = std::tmpfile();
  ASSERT_NE(before, nullptr);
  ASSERT_TRUE(run_load_and_power_on(test_cart_image()));
  EXPECT_EQ(cyc_ramview_count(), 2u) << "the stack-page view and the one entered at $8000 are unusable";
  for (uint32_t i = 0; i < sizeof hw_code_watch; i++)
    EXPECT_EQ(hw_code_watch[i], i >= 0x300 && i < 0x303 ? 1 : 0) << "watch index " << i;
  EXPECT_EQ(cyc_ramview_find(0x0301), -1) << "not an entry";
  EXPECT_EQ(cyc_ramview_find(0x0B00), -1) << "a mirror is not RAM here";
  cyc_ramview_list(before);
  std::rewind(before);
  char text[1024] = {};
  const size_t n = std::fread(text, 1, sizeof text - 1, before);
  std::fclose(before);
  EXPECT_EQ(std::string(text, n),
            "# RAM views: index hash first-last entries folded-bytes runs state\n"
            "view 0 0C0FFEE0 0300-0300 1 3 1 unknown\n"
            "view 1 0C0FFEE1 0300-0300 1 3 1 unknown\n"
            "view 2 0C0FFEE2 0300-0300 1 32 1 unusable\n"
            "view 3 0C0FFEE3 8000-8000 1 3 1 unusable\n");
}

// With views, the same machine as the interpreter alone, cycle for cycle; the view of INC $13 runs
// until the store changes its bytes and never after, and the INC $15 view takes over.
TEST(RamViews, RunOnlyWhileTheirBytesMatch) {
  const ViewRun interp = run_views(0, 0);
  const ViewRun views = run_views(1, 0);
  ASSERT_EQ(interp.hashes.size(), views.hashes.size());
  for (size_t f = 0; f < views.hashes.size(); f++) EXPECT_EQ(interp.hashes[f], views.hashes[f]) << "frame " << f;
  EXPECT_EQ(bus_log_first_difference(interp.log, views.log), -1);

  EXPECT_EQ(interp.runs[0] + interp.runs[1], 0u) << "no views with native execution off";
  EXPECT_EQ(interp.stats.runs, 0u);
  EXPECT_GT(views.runs[0], 100u);
  EXPECT_GT(views.runs[1], 100u);
  EXPECT_EQ(views.stats.runs, (uint64_t)views.runs[0] + views.runs[1]);
  EXPECT_GT(views.stats.cycles, 0u);
  // Only an RTS left behind by a frame end inside a view runs on the interpreter ($0302 is no entry).
  EXPECT_LT(views.interp_ram_cycles * 100, views.stats.cycles) << views.interp_ram_cycles;
  EXPECT_GT(interp.interp_ram_cycles, views.stats.cycles);
  EXPECT_EQ(views.stats.validations, 2u);
  EXPECT_EQ(views.stats.rejections, 1u) << "the INC $13 view, looked at again after the store";
  EXPECT_EQ(views.stats.invalidations, 1u);
  EXPECT_EQ(views.states[0], 2) << "invalid";
  EXPECT_EQ(views.states[1], 1) << "valid";
  EXPECT_EQ(views.states[2], 3);
  EXPECT_EQ(views.states[3], 3);
  // $13 counted only up to the store, in both runs.
  EXPECT_EQ(views.count13, interp.count13);
  EXPECT_EQ(views.count15, interp.count15);
  EXPECT_GT(views.count15, 0);
}

TEST(RamViews, ModifiedPrgKeepsViewsOut) {
  const ViewRun modified = run_views(1, 1);
  EXPECT_EQ(modified.runs[0] + modified.runs[1], 0u);
  EXPECT_EQ(modified.stats.runs, 0u);
  EXPECT_EQ(modified.stats.validations, 0u);
  EXPECT_GT(modified.interp_ram_cycles, 0u);
}

// A state load makes every usable view unknown again; a snapshot carries the states.
TEST(RamViews, RevalidateAndSnapshot) {
  ASSERT_TRUE(run_load_and_power_on(test_cart_image()));
  for (int f = 0; f < 3; f++) cyc_run_frame();
  uint8_t states[4];
  cyc_ramview_validity_get(states);
  EXPECT_EQ(states[0], 1);
  CycSnapshot *snap = cyc_snapshot_new();
  ASSERT_NE(snap, nullptr);
  cyc_snapshot_take(snap);
  cyc_ramview_revalidate();
  cyc_ramview_validity_get(states);
  EXPECT_EQ(states[0], 0);
  EXPECT_EQ(states[2], 3);
  cyc_snapshot_restore(snap);
  cyc_ramview_validity_get(states);
  EXPECT_EQ(states[0], 1);
  cyc_snapshot_free(snap);
}

// While capturing, a store under a view of a value that no view expects is recorded as volatile,
// with the image of the first view on the byte's list.
TEST(RamViews, StoresUnderViewsReachTheCaptureLog) {
  ASSERT_TRUE(run_load_and_power_on(test_cart_image()));
  for (int f = 0; f < 3; f++) cyc_run_frame();
  ASSERT_TRUE(cyc_ramview_capture_start());
  run_bus_store(0x0301, 0x15);  // the other view expects this one
  run_bus_store(0x0301, 0x16);
  run_bus_store(0x0301, 0x16);  // unchanged: the watch is not called
  run_bus_store(0x0301, 0x13);
  run_bus_store(0x0301, 0x16);
  const std::string path = make_temp_dir("ram_views_test") + "/capture.txt";
  EXPECT_GE(cyc_ramview_capture_write(path.c_str(), cyc_native_program_name), 0);
  std::vector<uint8_t> text;
  ASSERT_TRUE(cyc_read_file(path.c_str(), 1 << 20, &text, nullptr));
  const std::string s(text.begin(), text.end());
  EXPECT_NE(s.find("# Written by gentest --capture-log"), std::string::npos);
  EXPECT_NE(s.find("volatile 0301 16 11110000 2\n"), std::string::npos) << s;
  EXPECT_EQ(s.find("volatile 0301 15"), std::string::npos);
  EXPECT_EQ(s.find("volatile 0301 13"), std::string::npos);
}

}  // namespace
