// Hook sites of the generated test program with plugins compiled into this test: arming follows the
// registry, a handled call returns to the caller's next instruction with S restored, a plugin that
// declines leaves the machine alone and fires once per entry, a bad signature keeps plugins from
// running, interrupts hold hooks back, and validation reports plugins that match no site.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "native/run_support.h"

namespace {

constexpr int FRAMES = 12;

struct Seen {
  unsigned skip_calls = 0, watch_calls = 0, nmi_calls = 0, returns_to_main = 0;
  uint8_t s_at_skip = 0;
  bool after_skip = false;
  uint16_t pc_after_skip = 0;
  uint8_t s_after_skip = 0;
};
Seen seen;

int skip_c800(uint16_t) {  // handles the subroutine: STA $12 never runs
  seen.skip_calls++;
  seen.s_at_skip = cpu.s;
  seen.after_skip = true;
  return 1;
}
int watch_c800(uint16_t) {  // declines, and changes nothing
  seen.watch_calls++;
  return 0;
}
int nmi_entry(uint16_t) {
  seen.nmi_calls++;
  return 1;
}
void on_rts() {
  if (seen.after_skip) {
    seen.pc_after_skip = cpu.pc;
    seen.s_after_skip = cpu.s;
    seen.after_skip = false;
  }
  if (cpu.pc == 0xC039) seen.returns_to_main++;
}

void register_plugins() {
  ASSERT_TRUE(nes_mod_register_function_entry_plugin("watch_c800", 0xC800, watch_c800));
  ASSERT_TRUE(nes_mod_register_function_entry_plugin("skip_c800", 0xC800, skip_c800));
  ASSERT_TRUE(nes_mod_register_function_entry_plugin("nmi_entry", 0xC400, nmi_entry));
  nes_mod_disable_all_function_hooks();
}

void start(bool watch, bool skip, bool nmi) {
  ASSERT_TRUE(run_load_and_power_on(test_cart_image()));
  cyc_run_native = 0;  // the hooked subroutine is entered from the runner, not from inside a chunk
  register_plugins();
  ASSERT_TRUE(cyc_hooks_validate());
  EXPECT_EQ(cyc_hooks_armed, 0) << "no plugin enabled yet";
  nes_mod_set_function_hook_enabled("watch_c800", watch);
  nes_mod_set_function_hook_enabled("skip_c800", skip);
  nes_mod_set_function_hook_enabled("nmi_entry", nmi);
  EXPECT_EQ(cyc_hooks_armed, (watch || skip || nmi) ? 1 : 0) << "the listener re-arms the runner";
  seen = Seen{};
  cyc_cpu_rts_observer = on_rts;
}

void stop() {
  nes_mod_disable_all_function_hooks();
  cyc_cpu_rts_observer = nullptr;
  cyc_run_native = 1;
}

TEST(Hooks, HandledCallReturnsAfterTheJsr) {
  start(false, true, false);
  const uint8_t before = hw.ram[0x12];
  const uint64_t ring_before = cyc_ring_kind_total(RING_MOD_HOOK);
  for (int f = 0; f < FRAMES; f++) cyc_run_frame();
  EXPECT_GT(seen.skip_calls, 100u);
  EXPECT_EQ(hw.ram[0x12], before) << "the subroutine's STA $12 never ran";
  EXPECT_EQ(seen.pc_after_skip, 0xC039) << "the instruction after JSR $C800";
  EXPECT_EQ(seen.s_after_skip, (uint8_t)(seen.s_at_skip + 2)) << "S as before the JSR";
  CycHookStats total{}, site0{}, site1{}, outside{};
  cyc_hooks_stats(-1, &total);
  cyc_hooks_stats(0, &site0);
  cyc_hooks_stats(1, &site1);
  cyc_hooks_stats(2, &outside);
  EXPECT_EQ(total.fired, seen.skip_calls);
  EXPECT_EQ(total.handled, seen.skip_calls);
  EXPECT_EQ(site0.fired, seen.skip_calls);
  EXPECT_EQ(site1.fired + site1.handled, 0u) << "its plugin is not enabled";
  EXPECT_EQ(outside.fired + outside.handled + outside.mismatched, 0u);
  // One mod.hook event per frame in which the site fired; the first two frames wait for VBlank.
  EXPECT_EQ(cyc_ring_kind_total(RING_MOD_HOOK) - ring_before, (uint64_t)FRAMES - 2);
  stop();
}

// A plugin that declines fires once per entry and leaves the same machine as a run without hooks.
TEST(Hooks, DecliningPluginChangesNothing) {
  ASSERT_TRUE(run_load_and_power_on(test_cart_image()));
  cyc_run_native = 0;
  const std::vector<uint64_t> plain = run_frames_hashed(FRAMES);
  start(true, false, false);
  const std::vector<uint64_t> hooked = run_frames_hashed(FRAMES);
  EXPECT_EQ(plain, hooked);
  EXPECT_GT(seen.watch_calls, 100u);
  EXPECT_EQ(seen.watch_calls, seen.returns_to_main) << "once per entry, not again after it declined";
  stop();
}

// The NMI handler's site has a signature its bytes do not match: counted, its plugin never called.
TEST(Hooks, SignatureMismatchSkipsTheSite) {
  start(false, false, true);
  for (int f = 0; f < FRAMES; f++) cyc_run_frame();
  EXPECT_EQ(seen.nmi_calls, 0u);
  CycHookStats site1{};
  cyc_hooks_stats(1, &site1);
  EXPECT_GE(site1.mismatched, (uint64_t)FRAMES - 3) << "one NMI a frame once they are on";
  EXPECT_EQ(site1.fired, 0u);
  stop();
}

TEST(Hooks, NotDueWhileAnInterruptIsTaken) {
  start(false, true, false);
  cyc_hook_passed = -1;
  cpu.nmi_take = cpu.irq_take = cpu.reset_pending = 0;
  EXPECT_TRUE(cyc_hooks_due(0xC800));
  EXPECT_FALSE(cyc_hooks_due(0xC801));
  cpu.nmi_take = 1;
  EXPECT_FALSE(cyc_hooks_due(0xC800));
  cpu.nmi_take = 0;
  cpu.irq_take = 1;
  EXPECT_FALSE(cyc_hooks_due(0xC800));
  cpu.irq_take = 0;
  cpu.reset_pending = 1;
  EXPECT_FALSE(cyc_hooks_due(0xC800));
  cpu.reset_pending = 0;
  cyc_hook_passed = 0xC800;
  EXPECT_FALSE(cyc_hooks_due(0xC800)) << "just fired here and the PC stayed";
  cyc_hook_passed = -1;
  cyc_hooks_suspend(true);
  EXPECT_EQ(cyc_hooks_armed, 0);
  cyc_hooks_suspend(false);
  EXPECT_EQ(cyc_hooks_armed, 1);
  stop();
  EXPECT_EQ(cyc_hooks_armed, 0) << "no plugin enabled";
}

// Last: these registrations make every later validation in this process fail.
TEST(Hooks, ValidationReportsPluginsWithoutTheirSite) {
  register_plugins();
  ASSERT_TRUE(nes_mod_register_function_entry_plugin("nmi_entry", 0xC400, nmi_entry));
  ASSERT_FALSE(nes_mod_register_function_entry_plugin("nmi_entry", 0xC401, nmi_entry)) << "same name, other address";
  ASSERT_TRUE(nes_mod_register_function_entry_plugin("stray", 0x9000, watch_c800));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cyc_hooks_validate());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[cyc hooks] plugin stray registered at $9000: this program declares no such [[mod_function_hook]] "
                     "site (game.toml)\n"),
            std::string::npos)
      << err;
  nes_mod_set_function_hook_enabled("stray", true);
  EXPECT_EQ(cyc_hooks_armed, 0) << "a failed validation never arms";
  nes_mod_disable_all_function_hooks();
}

}  // namespace
