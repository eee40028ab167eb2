// The setup wizard walked in a real launcher window on Xvfb, driven by ZIZ_SCRIPT, over the setup
// test host (tests/launcher/setup_host): the toolchain step with its pinned download, the progress
// modal while the job runs, the media step and the conversion that ends setup by itself; and the
// BIOS road, where a retail BIOS is prepared and the user quits in the middle of the wizard. Where
// to click comes from the in-process harness walking the same descriptor with the same fonts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "launcher/model/model_jobs.h"
#include "launcher/testing.h"
#include "setup_host/setup_host.h"
#include "shot_png.h"
#include "test_host.h"
#include "testroms.h"
#include "ui_harness.h"
#include "window_run.h"
#include "x11_desktop.h"

namespace {

std::string at(const ImVec2 &p) { return std::to_string(int(p.x)) + "," + std::to_string(int(p.y)); }

ImVec2 centre_of(const UiHarness &ui, const std::string &label) {
  const kui::LoggedItem *i = ui.find(label);
  EXPECT_NE(i, nullptr) << label;
  if (!i) return ImVec2(0, 0);
  return ImVec2((i->min.x + i->max.x) / 2, (i->min.y + i->max.y) / 2);
}

void settle(UiHarness &ui, LauncherModel &m) {
  for (int i = 0; i < 3000 && m.job_running; i++) ui.frames(m, 1);
  launcher_jobs_join();
  ui.frames(m, 4);
}

// Rows of the central band holding a run of at least 100 pixels in the theme's accent colour: a
// filled bar, not text or a link's underline.
int accent_bar_rows(const Png &p, uint32_t accent) {
  int rows = 0;
  for (int y = 150; y < 730; y++) {
    int run = 0, best = 0;
    for (int x = 230; x < 870; x++) {
      run = distance(p.at(x, y), accent) <= 24 ? run + 1 : 0;
      if (run > best) best = run;
    }
    rows += best >= 100;
  }
  return rows;
}

uint32_t rgb(const LauncherThemeColor &c) {
  return uint32_t(c.r * 255 + 0.5f) << 16 | uint32_t(c.g * 255 + 0.5f) << 8 | uint32_t(c.b * 255 + 0.5f);
}

struct SetupWindow : ::testing::Test {
  Desktop desk;
  WindowDir w = window_dir("setup_window", CYC_SETUP_HOST);
  std::string scratch = make_temp_dir("setup_layout");
  void SetUp() override {
    SKIP_WITHOUT_X11_TOOLS();
    std::string assets = CYC_PROGRAM;
    assets = assets.substr(0, assets.find_last_of('/')) + "/assets";
    ASSERT_EQ(symlink(assets.c_str(), (w.dir + "/assets").c_str()), 0);
    ASSERT_TRUE(desk.x.start("1400x1100x24"));
  }
  // The jobs wait until `hold_until` exists (a screenshot the script takes while they run).
  ProgramRun run(const std::string &script, std::vector<std::string> args, const std::string &hold_until) {
    std::vector<std::string> e = desk.env();
    e.push_back("ZIZ_SCRIPT=" + script);
    e.push_back("SETUP_HOST_HOLD_UNTIL=" + hold_until);
    return run_window(w.exe, args, e, w.dir, 300);
  }
  std::string shot(const std::string &name) const { return w.dir + "/" + name + ".png"; }
};

TEST_F(SetupWindow, ToolchainThenConversionFinishSetup) {
  // The walk in process, for the positions.
  const std::string layout_rom = scratch + "/dump.iso";
  ASSERT_TRUE(write_file(layout_rom, std::string(4096, 'd')));
  ImVec2 download, next, convert;
  {
    static LauncherGameInfo info{};
    info = LauncherGameInfo{};
    fake_jobs().reset();
    setup_host_descriptor(info, 0, 0);
    static LauncherModel m;
    InFolder in(scratch);
    launcher_model_init(&m, nullptr, &info, layout_rom.c_str());
    UiHarness ui;
    ui.frames(m, 4);
    download = centre_of(ui, "Download latest portable toolchain");
    ASSERT_TRUE(ui.click("Download latest portable toolchain", &m));
    ui.frames(m, 4);
    next = centre_of(ui, "Next");
    ASSERT_TRUE(ui.click("Next", &m));
    ui.frames(m, 2);
    settle(ui, m);
    convert = centre_of(ui, "Convert raw dump…");
    ASSERT_TRUE(ui.drawn("Build tools ready — continue with BIOS and disc."));
  }
  const std::string rom = w.dir + "/dump.iso";
  ASSERT_TRUE(write_file(rom, std::string(4096, 'd')));
  const std::string script = "wait:10;shot:" + shot("toolchain") + ";click:" + at(download) + ";wait:4;click:" +
                             at(next) + ";wait:4;shot:" + shot("progress") + ";wait:150;shot:" + shot("media") +
                             ";click:" + at(convert) + ";wait:150;shot:" + shot("done") + ";quit";
  ProgramRun r = run(script, {"0", "0", rom}, shot("progress"));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("result=1\n"), std::string::npos) << r.out;  // the script's end is quit
  EXPECT_NE(r.out.find("call=toolchain:1:(null)\ncall=prepare:" + rom + "\n"), std::string::npos) << r.out << r.err;
  // Setup finished by itself once the conversion succeeded, and told the built program its media.
  EXPECT_EQ(read_file_bytes(w.dir + "/rom.cfg"), rom + ".prepared\n");
  EXPECT_EQ(read_file_bytes(w.dir + "/disc.cfg"), rom + ".prepared\n");
  EXPECT_FALSE(file_exists(w.dir + "/bios.cfg"));

  LauncherTheme th{};
  launcher_theme_by_name(&th, "test");
  const uint32_t accent = rgb(th.accent);
  Png toolchain, progress, media, done;
  ASSERT_TRUE(toolchain.load(shot("toolchain")));
  ASSERT_TRUE(progress.load(shot("progress")));
  ASSERT_TRUE(media.load(shot("media")));
  ASSERT_TRUE(done.load(shot("done")));
  ASSERT_EQ(progress.w, 1100);
  // The progress modal's bar, 14 rows (less the darkened scanline rows) filled to the reported 0.3
  // in the accent colour; in the wizard only a link's underline is that long.
  EXPECT_GE(accent_bar_rows(progress, accent), 7);
  EXPECT_LE(accent_bar_rows(toolchain, accent), 2);
  // The media step differs from the toolchain step, and the finished launcher from both.
  int changed = 0;
  for (size_t i = 0; i < media.px.size(); i++) changed += distance(media.px[i], toolchain.px[i]) > 40;
  EXPECT_GT(changed, 2000);
  changed = 0;
  for (size_t i = 0; i < done.px.size(); i++) changed += distance(done.px[i], media.px[i]) > 40;
  EXPECT_GT(changed, 2000) << "the wizard closed";
}

TEST_F(SetupWindow, ABiosPreparedInTheWizardThenQuitInTheMiddle) {
  const std::string layout_rom = scratch + "/game.bin", layout_bios = scratch + "/retail.rom";
  ASSERT_TRUE(write_file(layout_rom, std::string(4096, 'g')));
  ASSERT_TRUE(write_file(layout_bios, std::string(1024, 'b')));
  ImVec2 prepare, quit;
  {
    static LauncherGameInfo info{};
    info = LauncherGameInfo{};
    fake_jobs().reset();
    setup_host_descriptor(info, 1, 0);
    static LauncherSettings settings{};
    std::snprintf(settings.bios_path, sizeof settings.bios_path, "%s", layout_bios.c_str());
    static LauncherModel m;
    InFolder in(scratch);
    launcher_model_init(&m, &settings, &info, layout_rom.c_str());
    ASSERT_EQ(m.bios_needs_prepare, 1);
    UiHarness ui;
    ui.frames(m, 4);
    prepare = centre_of(ui, "Prepare BIOS");
    ASSERT_TRUE(ui.click("Prepare BIOS", &m));
    ui.frames(m, 2);
    settle(ui, m);
    ASSERT_EQ(m.bios_ready, 1);
    ASSERT_TRUE(ui.drawn("Confirm BIOS and ROM"));
    quit = centre_of(ui, "Quit");
  }
  const std::string rom = w.dir + "/game.bin", bios = w.dir + "/retail.rom";
  ASSERT_TRUE(write_file(rom, std::string(4096, 'g')));
  ASSERT_TRUE(write_file(bios, std::string(1024, 'b')));
  const std::string script = "wait:10;click:" + at(prepare) + ";wait:4;shot:" + shot("preparing") + ";wait:150;shot:" +
                             shot("bios_ready") + ";click:" + at(quit) + ";wait:30;shot:" + shot("never") + ";quit";
  ProgramRun r = run(script, {"1", "0", rom, bios}, shot("preparing"));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("result=1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("bios=" + bios + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("call=bios:" + bios + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("call=prepare"), std::string::npos) << "no disc preparation: quit came first";
  EXPECT_TRUE(file_exists(bios + ".ready"));
  EXPECT_TRUE(file_exists(shot("bios_ready")));
  EXPECT_FALSE(file_exists(shot("never"))) << "Quit ended the launcher at once";
}

}  // namespace
