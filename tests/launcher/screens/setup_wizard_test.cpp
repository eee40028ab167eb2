// The setup wizard and the progress modal in process (UI harness) over the test host with fake job
// callbacks: the toolchain step to the media step through a running job, numbering and buttons by
// descriptor, the progress text rules, finishing by itself, the track-image warning, the disc set's
// "Find other discs", Quit in the middle, and an FMV job started without the wizard being taken up.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "fake_jobs.h"
#include "launcher/model/model_jobs.h"
#include "launcher/testing.h"
#include "run_program.h"
#include "test_host.h"
#include "ui_harness.h"

namespace {

const char *kPin = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

bool enabled(const UiHarness &ui, const std::string &label) {
  const kui::LoggedItem *i = ui.find(label, "button");
  if (!i) i = ui.find(label);
  return i && i->enabled;
}

// Frames until the running job's outcome has been taken.
void frames_until_done(UiHarness &ui, LauncherModel &m) {
  for (int i = 0; i < 3000 && m.job_running; i++) {
    ui.frames(m, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(m.job_running, 0);
  launcher_jobs_join();
  ui.frames(m, 3);
}

struct Wizard : ::testing::Test {
  TestHost host;
  std::string dir = make_temp_dir("wizard");
  void SetUp() override {
    fake_jobs().reset();
    fake_jobs_install(host.info);
    host.console("Test Console");
    host.info.title = "Skyline";
  }
};

TEST_F(Wizard, FromTheToolchainThroughItsJobToTheMediaStepAndQuit) {
  host.info.needs_toolchain = 1;
  host.info.toolchain_pinned_version = "v1.4.2";
  host.info.toolchain_sha256 = kPin;
  host.info.setup_requires_prepare = 1;
  FakeJob &tc = fake_jobs().job[2];
  tc.hold = true;
  tc.steps = {{0.4f, "Unpacking cmake"}};
  LauncherModel &m = host.init(nullptr);
  ASSERT_EQ(m.setup_wizard_open, 1);
  UiHarness ui;
  ui.frames(m, 3);
  EXPECT_TRUE(ui.drawn("First-run setup") || ui.drawn("Build tools"));
  EXPECT_TRUE(ui.drawn("Build tools"));
  EXPECT_FALSE(enabled(ui, "Next")) << "neither a download nor a zip chosen";
  ASSERT_TRUE(ui.click("Download latest portable toolchain", &m));
  ui.frames(m, 3);
  EXPECT_EQ(m.toolchain_auto_download, 1);
  EXPECT_TRUE(enabled(ui, "Next"));
  ASSERT_TRUE(ui.click("Next", &m));
  ui.frames(m, 3);
  ASSERT_EQ(m.job_running, 1);
  // The progress modal replaces the wizard while the job runs.
  for (int i = 0; i < 2000 && !ui.drawn("Unpacking cmake"); i++) ui.frames(m, 1);
  EXPECT_TRUE(ui.drawn("Installing build tools…"));
  EXPECT_TRUE(ui.drawn("Unpacking cmake"));
  EXPECT_FALSE(ui.drawn("Build tools"));
  EXPECT_TRUE(ui.drawn("determinate"));
  fake_jobs().release();
  frames_until_done(ui, m);
  EXPECT_EQ(fake_jobs().calls()[0], "toolchain:1:(null)");
  // The media step: no BIOS slot, so the media is "1." and the conversion "2.".
  EXPECT_TRUE(ui.drawn("Setup required"));
  EXPECT_TRUE(ui.drawn("Build tools ready — continue with BIOS and disc."));
  EXPECT_TRUE(ui.drawn("1. ROM image"));
  EXPECT_TRUE(ui.drawn("2. Convert raw dump (optional)"));
  EXPECT_TRUE(ui.drawn("Back"));
  EXPECT_FALSE(ui.drawn("Continue to launcher")) << "a required preparation ends setup by itself";
  ASSERT_TRUE(ui.click("Back", &m));
  ui.frames(m, 3);
  EXPECT_TRUE(ui.drawn("Build tools"));
  EXPECT_EQ(m.setup_step, 0);
  ui.frames(m, 3);  // the shorter modal settles at the centre
  ASSERT_TRUE(ui.click("Quit", &m));
  ui.frames(m, 3);
  EXPECT_EQ(m.exit_request, LAUNCHER_EXIT_QUIT);
}

TEST_F(Wizard, NumberingAndButtonsByDescriptor) {
  // A BIOS slot numbers the media "2." and the preparation "3."; without a toolchain there is no Back.
  host.info.bios_required = 1;
  host.info.prepare_step_title = "Make it playable";
  host.info.prepare_button_text = "Make…";
  host.info.setup_requires_prepare = 1;
  LauncherModel &m = host.init(nullptr);
  ASSERT_EQ(m.setup_wizard_open, 1);
  UiHarness ui;
  ui.frames(m, 3);
  EXPECT_TRUE(ui.drawn("1. BIOS"));
  EXPECT_TRUE(ui.drawn("2. ROM image"));
  EXPECT_TRUE(ui.drawn("3. Make it playable"));
  EXPECT_TRUE(ui.drawn("Make…"));
  EXPECT_FALSE(ui.drawn("Back"));
  EXPECT_TRUE(ui.drawn("Quit"));
  EXPECT_TRUE(ui.drawn("Needed"));
  // A host whose build is already ready only asks to confirm: no preparation, a confirm button.
  host.info.setup_requires_prepare = 0;
  LauncherModel &c = host.init(nullptr);
  ui.frames(c, 3);
  EXPECT_TRUE(ui.drawn("Confirm BIOS and ROM"));
  EXPECT_FALSE(ui.drawn("3. Make it playable"));
  EXPECT_FALSE(enabled(ui, "Confirm BIOS and ROM")) << "no ROM yet";
}

TEST_F(Wizard, ProgressTextRules) {
  UiHarness ui;
  ui.frame([&] {
    const float line = ImGui::GetTextLineHeight();
    const std::string three = "one two three four five six seven eight nine ten eleven twelve thirteen fourteen "
                              "fifteen sixteen seventeen eighteen nineteen twenty";
    const std::string fitted = kui::setup_progress_fit(three.c_str(), 180);
    EXPECT_LE(ImGui::CalcTextSize(fitted.c_str(), nullptr, false, 180).y, 2 * line + 1);
    ASSERT_GE(fitted.size(), 4u);
    EXPECT_EQ(fitted.substr(fitted.size() - 3), "…");
    const std::string kept = fitted.substr(0, fitted.size() - 3);
    EXPECT_EQ(three.rfind(kept, 0), 0u) << "a prefix of the text";
    // One character more would not fit.
    const std::string longer = three.substr(0, kept.size() + 1) + "…";
    EXPECT_GT(ImGui::CalcTextSize(longer.c_str(), nullptr, false, 180).y, 2 * line + 1);
    // A two-line text stays whole; a text of multi-byte characters is never cut inside one.
    EXPECT_EQ(kui::setup_progress_fit("short", 180), "short");
    std::string accents;
    for (int i = 0; i < 80; i++) accents += "é ";
    const std::string cut = kui::setup_progress_fit(accents.c_str(), 120);
    const std::string body = cut.substr(0, cut.size() - 3);
    ASSERT_FALSE(body.empty());
    EXPECT_NE(uint8_t(body.back()) & 0xC0, 0xC0) << "ends on a whole character";
    EXPECT_EQ(accents.rfind(body, 0), 0u);
  });
  const struct {
    const char *text;
    int style;
  } rows[] = {{"WARNING: disk almost full", 2}, {"Do not close the window", 2}, {"Working… Do not close", 2},
              {"DO NOT unplug", 1},            {"warning lower case", 0},      {"Building", 0}};
  for (const auto &r : rows) EXPECT_EQ(kui::setup_progress_text_style(r.text), r.style) << r.text;
}

TEST_F(Wizard, ARequiredPreparationFinishesTheWizardByItselfUnlessARestartIsPending) {
  const std::string rom = dir + "/game.iso";
  ASSERT_TRUE(write_file(rom, std::string(2048, 'r')));
  host.info.setup_requires_prepare = 1;
  host.info.setup_wizard_at_start = 1;
  for (int restart : {0, 1}) {
    LauncherModel &m = host.init(rom.c_str());
    ASSERT_EQ(m.setup_wizard_open, 1);
    UiHarness ui;
    ui.frames(m, 3);
    EXPECT_FALSE(ui.drawn("Continue to launcher")) << "no finish button";
    EXPECT_EQ(m.setup_wizard_open, 1);
    m.setup_prepared = 1;
    if (restart) m.exit_request = LAUNCHER_EXIT_RELAUNCH;
    ui.frames(m, 3);
    EXPECT_EQ(m.setup_wizard_open, restart ? 1 : 0);
  }
}

TEST_F(Wizard, ATrackImageOfADiscConsoleIsPointedOut) {
  host.console("Sony PlayStation");
  host.info.bios_required = 1;
  for (const char *name : {"/disc.BIN", "/disc.bins", "/disc.img"}) {
    const std::string path = dir + name;
    ASSERT_TRUE(write_file(path, std::string(4096, 'd')));
    LauncherModel &m = host.init(path.c_str());
    m.setup_wizard_open = 1;
    UiHarness ui;
    ui.frames(m, 3);
    bool warned = false;
    for (const std::string &l : ui.labels())
      if (l.rfind("You picked a track image (", 0) == 0) warned = true;
    EXPECT_EQ(warned, std::string(name) != "/disc.bins") << name;
    EXPECT_TRUE(ui.drawn("1. PlayStation BIOS (optional)"));
  }
}

TEST_F(Wizard, FindOtherDiscsWantsSomeButNotEveryDisc) {
  const std::string d1 = dir + "/d1.cue", d2 = dir + "/d2.cue";
  host.disc(1, "Disc 1", d1).disc(2, "Disc 2", d2).bind_discs(2);
  host.info.setup_wizard_at_start = 1;
  for (int present = 0; present <= 2; present++) {
    if (present >= 1) {
      ASSERT_TRUE(write_file(d1, "1"));
    }
    if (present >= 2) {
      ASSERT_TRUE(write_file(d2, "2"));
    }
    LauncherModel &m = host.init(nullptr);
    UiHarness ui;
    ui.frames(m, 3);
    ASSERT_TRUE(ui.drawn("Find other discs")) << present;
    EXPECT_EQ(enabled(ui, "Find other discs"), present == 1) << present;
  }
}

// An FMV pass confirmed from the settings of a host without the setup flow: the job is polled, its
// progress shown, and PLAY is allowed again once it has ended.
TEST_F(Wizard, AnFmvJobWithoutTheWizardIsTakenUp) {
  TestHost fmv;
  fmv.console("Test Console");
  fmv.info.pgo_optimize_fn = fake_pgo;
  fmv.info.fmv_timing_fn = fake_fmv_timing;
  const std::string rom = dir + "/game.bin";
  ASSERT_TRUE(write_file(rom, std::string(2048, 'g')));
  fake_jobs().job[3].hold = true;
  LauncherModel &m = fmv.init(rom.c_str());
  ASSERT_EQ(m.offers.setup_wizard, 0);
  UiHarness ui;
  launcher_model_request_pgo_optimize(&m);
  ui.frames(m, 3);
  ASSERT_TRUE(ui.click("Start training", &m));
  ui.frames(m, 3);
  ASSERT_EQ(m.job_running, 1);
  EXPECT_TRUE(ui.drawn("Optimize FMV Playback"));
  EXPECT_TRUE(ui.drawn("pulse"));
  fake_jobs().release();
  frames_until_done(ui, m);
  EXPECT_STREQ(m.prep_progress_text, "FMV optimize complete.");
  EXPECT_FALSE(ui.drawn("Setup progress"));
}

}  // namespace
