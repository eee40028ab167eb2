// The plug-in registries with the empty generated program (no hook sites): registration rules and
// limits, the function-entry call, save-state hook ids, and validation that reports plugins no site
// takes. Registrations live for the process, so each test's names are its own.
#include <gtest/gtest.h>

#include <string>

#include "runtime/cyc.h"

namespace {

int declines(uint16_t) { return 0; }
int handles(uint16_t) { return 1; }
size_t get_nothing(uint8_t *, size_t) { return 0; }
bool take_anything(const uint8_t *, size_t) { return true; }
bool refuse(const uint8_t *, size_t) { return false; }

unsigned listener_calls;
void listener() { listener_calls++; }

// Runs first in the process: nothing is registered yet.
TEST(PluginRegistries, ValidationWithNoPluginsSucceedsDisarmed) {
  if (nes_mod_function_hook_count()) GTEST_SKIP() << "plugins registered earlier in this process";
  EXPECT_TRUE(cyc_hooks_validate());
  EXPECT_EQ(cyc_hooks_armed, 0);
}

TEST(PluginRegistries, FunctionEntryRules) {
  EXPECT_FALSE(nes_mod_register_function_entry_plugin("", 0x8000, handles));
  EXPECT_FALSE(nes_mod_register_function_entry_plugin(nullptr, 0x8000, handles));
  EXPECT_FALSE(nes_mod_register_function_entry_plugin("no function", 0x8000, nullptr));
  ASSERT_TRUE(nes_mod_register_function_entry_plugin("fe.a", 0x8123, declines));
  EXPECT_TRUE(nes_mod_register_function_entry_plugin("fe.a", 0x8123, declines)) << "the same again";
  EXPECT_FALSE(nes_mod_register_function_entry_plugin("fe.a", 0x8124, declines)) << "another address";
  EXPECT_FALSE(nes_mod_register_function_entry_plugin("fe.a", 0x8123, handles)) << "another function";
  ASSERT_TRUE(nes_mod_register_function_entry_plugin("fe.b", 0x8123, handles));
  EXPECT_FALSE(nes_mod_function_hook_enabled("fe.a")) << "new entries start disabled";
  EXPECT_FALSE(nes_mod_function_entry(0x8123)) << "nothing enabled";

  nes_mod_function_hooks_set_listener(listener);
  listener_calls = 0;
  EXPECT_FALSE(nes_mod_set_function_hook_enabled("fe.unknown", true));
  EXPECT_TRUE(nes_mod_set_function_hook_enabled("fe.a", true));
  EXPECT_TRUE(nes_mod_set_function_hook_enabled("fe.b", true));
  EXPECT_EQ(listener_calls, 2u) << "told of every change";
  EXPECT_EQ(nes_mod_function_hooks_active(), 2u);
  const uint64_t hits = nes_mod_function_hook_hits();
  EXPECT_TRUE(nes_mod_function_entry(0x8123)) << "fe.a declines, fe.b handles";
  EXPECT_FALSE(nes_mod_function_entry(0x8124));
  EXPECT_EQ(nes_mod_function_hook_hits() - hits, 1u);

  const char *name = nullptr;
  uint16_t address = 0;
  bool enabled = false;
  CycFunctionEntry fn = nullptr;
  bool found = false;
  for (uint32_t i = 0; i < nes_mod_function_hook_count(); i++) {
    ASSERT_TRUE(nes_mod_function_hook_at(i, &name, &address, &enabled, &fn));
    if (std::string(name) == "fe.b") {
      found = true;
      EXPECT_EQ(address, 0x8123);
      EXPECT_TRUE(enabled);
      EXPECT_EQ(fn, handles);
    }
  }
  EXPECT_TRUE(found);
  EXPECT_FALSE(nes_mod_function_hook_at(nes_mod_function_hook_count(), nullptr, nullptr, nullptr, nullptr));
  nes_mod_disable_all_function_hooks();
  EXPECT_EQ(nes_mod_function_hooks_active(), 0u);
  nes_mod_function_hooks_set_listener(nullptr);
}

TEST(PluginRegistries, FunctionEntryLimit) {
  static char names[130][24];
  uint32_t accepted = nes_mod_function_hook_count();
  for (int i = 0; i < 130; i++) {
    std::snprintf(names[i], sizeof names[i], "limit.%d", i);
    if (nes_mod_register_function_entry_plugin(names[i], 0x9000, declines)) accepted++;
  }
  EXPECT_EQ(accepted, 128u);
  EXPECT_EQ(nes_mod_function_hook_count(), 128u);
}

TEST(PluginRegistries, SavestateHookIds) {
  const std::string id63(63, 'x'), id64(64, 'y');
  EXPECT_TRUE(nes_mod_register_savestate_hook(id63.c_str(), get_nothing, take_anything));
  EXPECT_FALSE(nes_mod_register_savestate_hook(id64.c_str(), get_nothing, take_anything));
  EXPECT_FALSE(nes_mod_register_savestate_hook("", get_nothing, take_anything));
  EXPECT_FALSE(nes_mod_register_savestate_hook("ss.no_getter", nullptr, take_anything));
  EXPECT_FALSE(nes_mod_register_savestate_hook("ss.no_setter", get_nothing, nullptr));
  EXPECT_FALSE(nes_mod_register_savestate_validator("ss.unknown", refuse));
  ASSERT_TRUE(nes_mod_register_savestate_hook("ss.a", get_nothing, take_anything));
  ASSERT_TRUE(nes_mod_register_savestate_validator("ss.a", refuse));
  const uint32_t count = nes_mod_savestate_hook_count();
  ASSERT_TRUE(nes_mod_register_savestate_hook("ss.a", get_nothing, refuse)) << "an existing id gets the new pair";
  EXPECT_EQ(nes_mod_savestate_hook_count(), count);
  EXPECT_EQ(nes_mod_savestate_hook_find_set("ss.a"), refuse);
  EXPECT_EQ(nes_mod_savestate_hook_find_set("ss.unknown"), nullptr);
  bool found = false;
  for (uint32_t i = 0; i < count; i++)
    if (std::string(nes_mod_savestate_hook_id_at(i)) == "ss.a") {
      found = true;
      EXPECT_EQ(nes_mod_savestate_hook_get_at(i), get_nothing);
      EXPECT_EQ(nes_mod_savestate_hook_validate_at(i), refuse) << "the validator stays";
    }
  EXPECT_TRUE(found);
  EXPECT_EQ(nes_mod_savestate_hook_id_at(count), nullptr);
  EXPECT_EQ(nes_mod_savestate_hook_get_at(count), nullptr);
  EXPECT_EQ(nes_mod_savestate_hook_validate_at(count), nullptr);
  char id[24];
  for (int i = 0; i < 40; i++) {
    std::snprintf(id, sizeof id, "ss.fill.%d", i);
    nes_mod_register_savestate_hook(id, get_nothing, take_anything);
  }
  EXPECT_EQ(nes_mod_savestate_hook_count(), 32u);
  EXPECT_FALSE(nes_mod_register_savestate_hook("ss.one_more", get_nothing, take_anything));
}

// With no sites, every registered plugin is reported and validation fails.
TEST(PluginRegistries, ValidationWithoutSitesReportsEveryPlugin) {
  ASSERT_TRUE(nes_mod_register_function_entry_plugin("fe.a", 0x8123, declines));
  ASSERT_TRUE(nes_mod_register_function_entry_plugin("fe.b", 0x8123, handles));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cyc_hooks_validate());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[cyc hooks] plugin fe.a registered at $8123: this program declares no such [[mod_function_hook]] site "
                     "(game.toml)\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("[cyc hooks] plugin fe.b registered at $8123"), std::string::npos);
  EXPECT_EQ(cyc_hooks_armed, 0);
  // The session start refuses to go on.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cyc_session_start());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("a mod plugin is registered for a hook site this program does "
                                                        "not declare"),
            std::string::npos);
}

}  // namespace
