// The BIOS choice and its prompts: a chosen file is applied, refused or held for "Switch BIOS?"
// (accept and cancel, inside and outside the setup wizard), the same file again changes nothing
// while a name differing only in letter case is another file, the PLAY block and its prompt, the
// preparation texts, and the NES host's real verdict with the project's test BIOS and its sidecar.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/bridge_nes.h"
#include "fds_disk.h"
#include "images.h"
#include "launcher/model/model.h"
#include "nes_bridge_run.h"
#include "run_program.h"
#include "runtime/fds_bios.h"
#include "test_host.h"
#include "testroms.h"

namespace {

const char kNeedsPrepare[] =
    "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or Use OpenBIOS).";

struct BiosPrompts : ::testing::Test {
  std::string dir = make_temp_dir("bios_prompts");
  std::string game = dir + "/game.bin";
  TestHost host;
  void SetUp() override { ASSERT_TRUE(write_file(game, std::string(4096, 'g'))); }
  // A host whose verify callback says every file is a retail BIOS that needs preparing.
  LauncherModel &retail_host(const char *current) {
    host.with_bios_verify();
    host.bios.verdict.needs_prepare = 1;
    launcher_copy_text(host.settings.bios_path, kLauncherPathMax, current);
    return host.init(game.c_str());
  }
};

TEST_F(BiosPrompts, SwitchingToARetailBiosAsksAndAcceptWithoutSetupKeepsThePrevious) {
  LauncherModel &m = retail_host("/bios/old.rom");
  launcher_model_request_bios_path(&m, "/bios/retail.rom");
  EXPECT_EQ(m.bios_switch_prompt, 1) << "switching asks first";
  EXPECT_STREQ(m.bios_pending_path, "/bios/retail.rom");
  EXPECT_STREQ(m.settings.bios_path, "/bios/old.rom") << "nothing changes before the answer";
  EXPECT_STREQ(m.bios_message, kNeedsPrepare);
  EXPECT_EQ(std::strlen(kNeedsPrepare), 104u);
  EXPECT_EQ(fake_calls().last_bios_path, "/bios/retail.rom");
  EXPECT_EQ(fake_calls().last_game_path, game);

  // Cancel: closed, nothing pending, the status worked out again for the unchanged BIOS.
  launcher_model_bios_confirm_cancel(&m);
  EXPECT_EQ(m.bios_switch_prompt, 0);
  EXPECT_STREQ(m.bios_pending_path, "");
  EXPECT_STREQ(m.settings.bios_path, "/bios/old.rom");
  EXPECT_EQ(fake_calls().last_bios_path, "/bios/old.rom");
  EXPECT_EQ(m.setup_wizard_open, 0);

  // Accept while a job runs is ignored; accept otherwise switches tentatively and, with nothing to
  // prepare the BIOS, puts the previous one back at once.
  launcher_model_request_bios_path(&m, "/bios/retail.rom");
  m.job_running = 1;
  launcher_model_bios_confirm_accept(&m);
  EXPECT_EQ(m.bios_switch_prompt, 1);
  m.job_running = 0;
  fake_calls().bios_verify = 0;
  launcher_model_bios_confirm_accept(&m);
  EXPECT_EQ(m.bios_switch_prompt, 0);
  EXPECT_STREQ(m.settings.bios_path, "/bios/old.rom");
  EXPECT_STREQ(m.bios_pending_path, "");
  EXPECT_EQ(m.bios_previous_saved, 0);
  EXPECT_EQ(m.bios_prompt_from_wizard, 0);
  EXPECT_EQ(fake_calls().bios_verify, 2) << "the tentative BIOS and the restored one were both checked";
  EXPECT_EQ(fake_calls().last_bios_path, "/bios/old.rom");
}

TEST_F(BiosPrompts, InsideTheSetupWizardARetailBiosIsTakenTentatively) {
  host.info.offer_setup_wizard = 1;
  LauncherModel &m = retail_host("/bios/old.rom");
  m.setup_wizard_open = 1;
  launcher_model_request_bios_path(&m, "/bios/retail.rom");
  EXPECT_EQ(m.bios_switch_prompt, 0);
  EXPECT_STREQ(m.settings.bios_path, "/bios/retail.rom");
  EXPECT_STREQ(m.bios_previous_path, "/bios/old.rom");
  EXPECT_EQ(m.bios_previous_saved, 1);
  EXPECT_EQ(m.bios_needs_prepare, 1);
  EXPECT_STREQ(m.bios_message, kNeedsPrepare) << "the held sentence comes back when the verdict has none";
  // A second retail choice keeps the BIOS from before the first.
  launcher_model_request_bios_path(&m, "/bios/other.rom");
  EXPECT_STREQ(m.bios_previous_path, "/bios/old.rom");
  EXPECT_STREQ(m.settings.bios_path, "/bios/other.rom");
  // The verdict's own sentence wins over the default one.
  launcher_copy_text(host.bios.verdict.message, sizeof host.bios.verdict.message, "Retail BIOS v1.0.");
  launcher_model_request_bios_path(&m, "/bios/third.rom");
  EXPECT_STREQ(m.bios_message, "Retail BIOS v1.0.");

  // Cancel from a prompt the wizard started reopens the wizard.
  m.setup_wizard_open = 0;
  launcher_model_request_bios_path(&m, "/bios/fourth.rom");
  ASSERT_EQ(m.bios_switch_prompt, 1);
  m.bios_prompt_from_wizard = 1;
  launcher_model_bios_confirm_cancel(&m);
  EXPECT_EQ(m.setup_wizard_open, 1);
  EXPECT_EQ(m.bios_prompt_from_wizard, 0);
  EXPECT_EQ(m.bios_switch_prompt, 0);
}

TEST_F(BiosPrompts, AppliedRefusedAndUnjudgedChoices) {
  host.with_bios_verify();
  host.bios.verdict.ok = 1;
  launcher_copy_text(host.bios.verdict.message, sizeof host.bios.verdict.message, "BIOS OK.");
  LauncherModel &m = host.init(game.c_str());
  ASSERT_EQ(m.bios_ready, 1);

  // A usable file is applied at once, in its absolute form.
  {
    InFolder here(dir);
    launcher_model_request_bios_path(&m, "good.rom");
  }
  EXPECT_EQ(std::string(m.settings.bios_path), dir + "/good.rom");
  EXPECT_EQ(m.bios_switch_prompt, 0);
  EXPECT_EQ(m.bios_rejected, 0);
  EXPECT_STREQ(m.bios_message, "BIOS OK.");

  // The same file again changes nothing: the callback is not even asked.
  int calls = fake_calls().bios_verify;
  launcher_model_request_bios_path(&m, (dir + "/good.rom").c_str());
  EXPECT_EQ(fake_calls().bios_verify, calls);

  // A file the verdict refuses leaves the BIOS as it was and says why.
  host.bios.verdict = {};
  launcher_model_request_bios_path(&m, "/bios/bad.rom");
  EXPECT_EQ(std::string(m.settings.bios_path), dir + "/good.rom");
  EXPECT_EQ(m.bios_rejected, 1);
  EXPECT_STREQ(m.bios_message, "That file is not a usable BIOS.");
  launcher_copy_text(host.bios.verdict.message, sizeof host.bios.verdict.message, "Wrong size.");
  launcher_model_request_bios_path(&m, "/bios/bad.rom");
  EXPECT_STREQ(m.bios_message, "Wrong size.");
  EXPECT_EQ(m.bios_ready, 1) << "the BIOS in use is still ready";

  // A callback that cannot judge opens the confirmation with its sentence instead of refusing.
  host.bios.answer = 0;
  launcher_model_request_bios_path(&m, "/bios/odd.rom");
  EXPECT_EQ(m.bios_switch_prompt, 1);
  EXPECT_STREQ(m.bios_message, "BIOS verification failed.");
  launcher_model_bios_confirm_cancel(&m);

  // Going back to the built-in fallback is always applied, whatever the callback says.
  launcher_model_request_bios_path(&m, "");
  EXPECT_STREQ(m.settings.bios_path, "");
  EXPECT_EQ(fake_calls().last_bios_path, "");
  launcher_model_request_bios_path(&m, nullptr);  // both empty: nothing happens
  EXPECT_STREQ(m.settings.bios_path, "");

  // set_bios_path takes a path without asking and drops a pending confirmation.
  host.bios.answer = 1;
  host.bios.verdict.needs_prepare = 1;
  launcher_model_request_bios_path(&m, "/bios/retail.rom");
  ASSERT_STREQ(m.bios_pending_path, "/bios/retail.rom");
  launcher_model_set_bios_path(&m, "/bios/direct.rom");
  EXPECT_STREQ(m.settings.bios_path, "/bios/direct.rom");
  EXPECT_STREQ(m.bios_pending_path, "");
  EXPECT_EQ(m.bios_needs_prepare, 1);
  launcher_model_set_bios_path(&m, nullptr);
  EXPECT_STREQ(m.settings.bios_path, "");

  // A null model is ignored by every operation.
  launcher_model_request_bios_path(nullptr, "x");
  launcher_model_set_bios_path(nullptr, "x");
  launcher_model_bios_confirm_accept(nullptr);
  launcher_model_bios_confirm_cancel(nullptr);
  launcher_model_bios_play_prompt(nullptr);
  launcher_model_bios_play_use_openbios(nullptr);
  launcher_model_bios_play_cancel(nullptr);
  EXPECT_EQ(launcher_model_bios_blocks_play(nullptr), 0);
}

// On this system two names that differ in letter case are two files: the second is checked on its
// own and can be refused.
TEST_F(BiosPrompts, ANameDifferingOnlyInLetterCaseIsAnotherFile) {
  const std::string lower = dir + "/bios.rom", upper = dir + "/BIOS.rom";
  ASSERT_TRUE(write_file(lower, std::string(8192, 'l')));
  ASSERT_TRUE(write_file(upper, std::string(8192, 'u')));
  // The plain check (no host callback): any file that opens is ready.
  host.info.bios_required = 1;
  LauncherModel &m = host.init(game.c_str());
  launcher_model_request_bios_path(&m, lower.c_str());
  ASSERT_EQ(std::string(m.settings.bios_path), lower);
  launcher_model_request_bios_path(&m, upper.c_str());
  EXPECT_EQ(std::string(m.settings.bios_path), upper);
  EXPECT_EQ(m.bios_ready, 1);
  // Through a check callback the other file is verified, not taken for the same one.
  TestHost checked;
  checked.with_bios_check();
  checked.bios.verdict.ok = 1;
  launcher_copy_text(checked.settings.bios_path, kLauncherPathMax, lower.c_str());
  LauncherModel &c = checked.init(game.c_str());
  fake_calls().bios_check = 0;
  launcher_model_request_bios_path(&c, upper.c_str());
  EXPECT_EQ(fake_calls().bios_check, 2) << "the choice and the status of the applied file";
  EXPECT_EQ(std::string(c.settings.bios_path), upper);
}

TEST_F(BiosPrompts, WithoutCallbacksTheFileOnlyHasToOpen) {
  host.info.bios_required = 1;
  LauncherModel &m = host.init(game.c_str());
  EXPECT_EQ(m.bios_ready, 1);
  EXPECT_STREQ(m.bios_message, "Using OpenBIOS.");
  launcher_model_request_bios_path(&m, (dir + "/missing.rom").c_str());
  EXPECT_EQ(std::string(m.settings.bios_path), dir + "/missing.rom");
  EXPECT_EQ(m.bios_ready, 0);
  EXPECT_STREQ(m.bios_message, "BIOS file not found.");
  EXPECT_EQ(launcher_model_bios_blocks_play(&m), 1) << "a console without a BIOS name: not ready blocks PLAY";
  EXPECT_EQ(launcher_model_can_launch(&m), 0);
  launcher_model_request_bios_path(&m, game.c_str());
  EXPECT_EQ(m.bios_ready, 1);
  EXPECT_EQ(launcher_model_bios_blocks_play(&m), 0);
}

TEST_F(BiosPrompts, PlayBlockConditions) {
  const struct {
    const char *name;
    const char *bios_name;
    int needs_prepare, ok;
    const char *bios_path;
    void (*tweak)(LauncherModel &);
    int blocks;
  } cases[] = {
      {"named BIOS that needs preparing", "Test BIOS", 1, 0, "/b.rom", nullptr, 1},
      {"named BIOS, not ready, nothing to prepare", "Test BIOS", 0, 0, "/b.rom", nullptr, 0},
      {"unnamed BIOS, not ready", nullptr, 0, 0, "/b.rom", nullptr, 1},
      {"unnamed BIOS, ready", nullptr, 0, 1, "/b.rom", nullptr, 0},
      {"unnamed BIOS that needs preparing and is ok", nullptr, 1, 1, "/b.rom", nullptr, 1},
      {"the built-in fallback never blocks", "Test BIOS", 1, 0, "", nullptr, 0},
      {"a job runs", "Test BIOS", 1, 0, "/b.rom", [](LauncherModel &m) { m.job_running = 1; }, 0},
      {"no game file", "Test BIOS", 1, 0, "/b.rom", [](LauncherModel &m) { m.rom_present = 0; }, 0},
      {"an unreadable game file", "Test BIOS", 1, 0, "/b.rom",
       [](LauncherModel &m) { launcher_copy_text(m.rom_size_text, sizeof m.rom_size_text, "--"); }, 0},
      {"no BIOS slot", "Test BIOS", 1, 0, "/b.rom", [](LauncherModel &m) { m.offers.bios_required = 0; }, 0},
  };
  for (const auto &c : cases) {
    TestHost h;
    h.with_bios_verify();
    h.info.bios_name = c.bios_name;
    h.bios.verdict.needs_prepare = c.needs_prepare;
    h.bios.verdict.ok = c.ok;
    launcher_copy_text(h.settings.bios_path, kLauncherPathMax, c.bios_path);
    LauncherModel &m = h.init(game.c_str());
    if (c.tweak) c.tweak(m);
    EXPECT_EQ(launcher_model_bios_blocks_play(&m), c.blocks) << c.name;
  }
  // A disc console whose disc was not accepted is not blocked by its BIOS.
  TestHost psx;
  psx.console("PLAYSTATION").with_bios_verify();
  psx.info.bios_name = nullptr;
  launcher_copy_text(psx.settings.bios_path, kLauncherPathMax, "/b.rom");
  LauncherModel &p = psx.init(game.c_str());
  p.disc_identity.state = 3;
  EXPECT_EQ(launcher_model_bios_blocks_play(&p), 0);
  p.disc_identity.state = 1;
  EXPECT_EQ(launcher_model_bios_blocks_play(&p), 1);
}

TEST_F(BiosPrompts, PlayPromptAnswers) {
  LauncherModel &m = retail_host("/bios/retail.rom");
  ASSERT_EQ(launcher_model_bios_blocks_play(&m), 1);
  launcher_model_bios_play_prompt(&m);
  EXPECT_EQ(m.bios_play_prompt, 1);
  launcher_model_bios_play_cancel(&m);
  EXPECT_EQ(m.bios_play_prompt, 0);
  EXPECT_STREQ(m.settings.bios_path, "/bios/retail.rom");
  // "Use OpenBIOS" closes the prompt and goes back to the built-in fallback, which never blocks.
  launcher_model_bios_play_prompt(&m);
  launcher_model_bios_play_use_openbios(&m);
  EXPECT_EQ(m.bios_play_prompt, 0);
  EXPECT_STREQ(m.settings.bios_path, "");
  EXPECT_EQ(launcher_model_bios_blocks_play(&m), 0);
  // With the fallback already in use it only closes the prompt.
  int calls = fake_calls().bios_verify;
  launcher_model_bios_play_prompt(&m);
  launcher_model_bios_play_use_openbios(&m);
  EXPECT_EQ(m.bios_play_prompt, 0);
  EXPECT_EQ(fake_calls().bios_verify, calls);
}

TEST_F(BiosPrompts, PreparationTexts) {
  LauncherModel &m = host.init(game.c_str());
  EXPECT_EQ(launcher_model_bios_prepare_available(&m), 0);
  EXPECT_STREQ(launcher_model_bios_prepare_title(nullptr), "Prepare this BIOS");
  EXPECT_STREQ(launcher_model_bios_prepare_title(&m), "Prepare this BIOS");
  EXPECT_STREQ(launcher_model_bios_prepare_button(&m), "Prepare BIOS");
  EXPECT_EQ(std::string(launcher_model_bios_prepare_note(&m)).rfind("This BIOS is not part of the build yet.", 0), 0u);
  // The host's texts count only with the setup wizard (without it the model copies none of them).
  host.info.bios_prepare_title_text = "Build it";
  host.info.bios_prepare_button_text = "Go";
  host.info.bios_prepare_note_text = "";
  host.info.bios_prepare_fn = [](const char *, char *, int32_t, LauncherProgressFn, void *) -> int32_t { return 1; };
  LauncherModel &plain = host.init(game.c_str());
  EXPECT_STREQ(launcher_model_bios_prepare_title(&plain), "Prepare this BIOS");
  EXPECT_EQ(launcher_model_bios_prepare_available(&plain), 0);
  host.info.offer_setup_wizard = 1;
  LauncherModel &wizard = host.init(game.c_str());
  EXPECT_STREQ(launcher_model_bios_prepare_title(&wizard), "Build it");
  EXPECT_STREQ(launcher_model_bios_prepare_button(&wizard), "Go");
  EXPECT_EQ(std::string(launcher_model_bios_prepare_note(&wizard)).rfind("This BIOS is not part", 0), 0u)
      << "an empty host text gives the default";
  EXPECT_EQ(launcher_model_bios_prepare_available(&wizard), 1);
}

// ---- The NES host's verdict with the project's test BIOS

TEST(NesBiosPrompts, PlayWaitsForAUsableFdsBios) {
  const std::string dir = make_temp_dir("nes_bios_prompts");
  std::vector<uint8_t> fixture = fds_fixture("fds_test_bios.bin");
  ASSERT_EQ(fixture.size(), 8192u) << "test BIOS fixture missing";
  const std::string sidecar = read_file_bytes(fds_fixture_path("fds_test_bios.toml"));
  ASSERT_FALSE(sidecar.empty());
  // The test BIOS with its sidecar, the same bytes under a name differing only in case (no sidecar
  // beside it), and a file one byte too long.
  const std::string bytes(fixture.begin(), fixture.end());
  const std::string good = dir + "/bios.rom", same_bytes = dir + "/BIOS.rom", too_long = dir + "/long.rom";
  ASSERT_TRUE(write_file(good, bytes));
  ASSERT_TRUE(write_file(dir + "/bios.toml", sidecar));
  ASSERT_TRUE(write_file(same_bytes, bytes));
  ASSERT_TRUE(write_file(too_long, bytes + "x"));
  const std::string disk = dir + "/game.fds";
  ASSERT_TRUE(write_file(disk, "FDS\x1a\x01" + std::string(11 + 65500, 0)));

  NesBridgeRun &bridge = nes_bridge_last();
  nes_bridge_descriptor(disk, 1, dir + "/config.ini");
  static LauncherModel m;
  launcher_model_init(&m, &bridge.settings, &bridge.info, disk.c_str());

  // No BIOS yet: required, not ready, PLAY refused (the footer's block needs a chosen file).
  EXPECT_EQ(launcher_model_bios_applies(&m), 1);
  EXPECT_EQ(launcher_model_bios_missing(&m), 1);
  EXPECT_STREQ(m.bios_message, "No FDS BIOS selected");
  EXPECT_EQ(launcher_model_can_launch(&m), 0);
  EXPECT_EQ(launcher_model_bios_blocks_play(&m), 0);

  char ok[64];
  std::snprintf(ok, sizeof ok, "FDS BIOS OK (CRC %08X)", image_crc32(fixture.data(), fixture.size()));
  launcher_model_request_bios_path(&m, good.c_str());
  EXPECT_EQ(std::string(m.settings.bios_path), good);
  EXPECT_EQ(m.bios_switch_prompt, 0) << "a usable file needs no confirmation";
  EXPECT_EQ(m.bios_ready, 1);
  EXPECT_EQ(m.bios_rejected, 0);
  EXPECT_STREQ(m.bios_message, ok);
  EXPECT_EQ(launcher_model_can_launch(&m), 1);

  // Refused files leave the test BIOS in place and PLAY open.
  const struct {
    std::string path, message_start;
  } refused[] = {
      {too_long, "Not the FDS BIOS: 8193 bytes"},
      {same_bytes, "Not the FDS BIOS: 8192 bytes"},  // another file: checked without the sidecar
      {dir + "/gone.rom", "The selected file is gone. No FDS BIOS selected"},
  };
  for (const auto &r : refused) {
    launcher_model_request_bios_path(&m, r.path.c_str());
    EXPECT_EQ(std::string(m.settings.bios_path), good) << r.path;
    EXPECT_EQ(m.bios_rejected, 1) << r.path;
    EXPECT_EQ(std::string(m.bios_message).rfind(r.message_start, 0), 0u) << m.bios_message;
    EXPECT_EQ(launcher_model_can_launch(&m), 1) << r.path;
  }

  // "Clear" forgets the file: PLAY waits again.
  launcher_model_request_bios_path(&m, "");
  EXPECT_STREQ(m.settings.bios_path, "");
  EXPECT_EQ(m.bios_ready, 0);
  EXPECT_STREQ(m.bios_message, "No FDS BIOS selected");
  EXPECT_EQ(launcher_model_can_launch(&m), 0);

  // The choice goes back to the host's settings.
  launcher_model_request_bios_path(&m, good.c_str());
  LauncherSettings out{};
  launcher_model_commit(&m, &out);
  CycSettings host;
  cyc_settings_default(&host);
  from_launcher(&out, &host, nullptr, 0);
  EXPECT_EQ(std::string(host.bios), good);
}

}  // namespace
