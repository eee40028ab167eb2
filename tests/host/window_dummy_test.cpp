// The game window under SDL's dummy video and disk audio drivers, run as a person's copy of the
// program in its own folder: frames and sound, the state slot and screenshots from (scripted)
// key taps, numbered screenshots that never overwrite, --present-out beside dotted folders,
// --exit-after, --uncapped and its benchmark line, --hidden, and running on without a sound device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testroms.h"
#include "window_run.h"

namespace {

const std::vector<std::string> DUMMY = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "TAVREL_NO_LAUNCHER=1",
                                        "DISPLAY="};

std::vector<std::string> with(std::vector<std::string> env, const std::vector<std::string> &more) {
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

// The probe cartridge beside a fresh copy of the program; the picture's colour when nothing is held.
struct Place {
  WindowDir w;
  std::string cart, work;
  explicit Place(const std::string &tag, const char *program = CYC_PROGRAM) {
    w = window_dir(tag, program);
    cart = w.dir + "/probe.nes";
    write_file(cart, read_file_bytes(CYC_PROBE_CART));
    work = w.dir + "/work";
    mkdir(work.c_str(), 0755);
  }
};

uint32_t idle_colour() {
  static uint32_t colour = 0;
  if (!colour) {
    Place s("window_idle");
    const std::string shot = s.w.dir + "/idle.png";
    ProgramRun r = run_window(s.w.exe, {s.cart, "--frames", "5", "--screenshot", shot}, {}, s.w.dir, 60);
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    if (r.code == 0 && read_png_rgb(shot, &w, &h, &px)) colour = px[(size_t)120 * w + 128];
  }
  return colour;
}

bool uniform(const std::vector<uint32_t> &px, uint32_t colour) {
  for (uint32_t p : px)
    if (p != colour) return false;
  return !px.empty();
}

TEST(WindowDummy, FramesSoundSlotAndScreenshots) {
  Place s("window_run", CYC_KEYPROBE_PROGRAM);
  const std::string audio = s.w.dir + "/audio.raw";
  ASSERT_TRUE(write_file(s.work + "/cyc_shot_0000.png", "an earlier run's picture"));
  ProgramRun r = run_window(s.w.exe, {s.cart, "--exit-after", "90"},
                            with(DUMMY, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio,
                                         "CYC_KEYPROBE=10=F8,20=F12,30=F12,40=F9,50=F9"}),
                            s.work, 60);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("[cyc state] f=10 STATE SAVED\n"), std::string::npos) << r.out;
  // Each load takes the counter back to the saved frame.
  EXPECT_NE(r.out.find("[cyc state] f=10 STATE LOADED\n[cyc state] f=10 STATE LOADED\n"), std::string::npos) << r.out;
  EXPECT_TRUE(file_exists(s.w.dir + "/saves/probe.cycstate"));
  EXPECT_NE(r.out.find("saved cyc_shot_0001.png\nsaved cyc_shot_0002.png\n"), std::string::npos) << r.out;
  EXPECT_EQ(read_file_bytes(s.work + "/cyc_shot_0000.png"), "an earlier run's picture");
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  ASSERT_TRUE(read_png_rgb(s.work + "/cyc_shot_0002.png", &w, &h, &px));
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 240);
  EXPECT_TRUE(uniform(px, idle_colour())) << "the game picture alone";
  EXPECT_TRUE(file_exists(s.w.dir + "/config.ini"));
  EXPECT_FALSE(file_exists(s.work + "/config.ini"));

  // Sound: the probe's square wave reached the disk device as 16-bit samples of both signs.
  const std::string pcm = read_file_bytes(audio);
  ASSERT_GT(pcm.size(), 48000u) << "about a second and a half of sound at 48000 Hz";
  int positive = 0, negative = 0;
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
    const int16_t v = (int16_t)((uint8_t)pcm[i] | (uint8_t)pcm[i + 1] << 8);
    positive += v > 1000;
    negative += v < -1000;
  }
  EXPECT_GT(positive, 1000);
  EXPECT_GT(negative, 1000);
}

// Settings and side files beside the program that are no files (a pipe, a link to /dev/zero, a
// folder) are passed over with a message at once, left as they are, and the defaults hold; each
// file takes each kind in one of three runs.
TEST(WindowDummy, SideFilesThatAreNoFilesArePassedOver) {
  const char *const FILES[] = {"config.ini", "keybinds.ini", "debug.ini", "gamecontrollerdb.txt"};
  const char *const KINDS[] = {"pipe", "link to /dev/zero", "folder"};
  for (int round = 0; round < 3; round++) {
    Place s("window_side_files");
    for (int f = 0; f < 4; f++) {
      const std::string path = s.w.dir + "/" + FILES[f];
      switch ((round + f) % 3) {
        case 0: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
        case 1: ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); break;
        default: ASSERT_EQ(mkdir(path.c_str(), 0700), 0); break;
      }
    }
    ProgramRun r = run_window(s.w.exe, {s.cart, "--exit-after", "5"}, with(DUMMY, {"TAVREL_CYC_TCP="}), s.work, 60);
    ASSERT_FALSE(r.timed_out) << "round " << round << ": the window never started";
    EXPECT_EQ(r.code, 0) << r.err;
    for (int f = 0; f < 4; f++) {
      SCOPED_TRACE(std::string(FILES[f]) + " as a " + KINDS[(round + f) % 3]);
      EXPECT_NE(r.err.find(std::string(FILES[f]) + " (not a regular file); the defaults hold\n"), std::string::npos)
          << r.err;
      struct stat st {};
      EXPECT_EQ(lstat((s.w.dir + "/" + FILES[f]).c_str(), &st), 0) << "left as it was";
    }
    EXPECT_EQ(r.out.find("listening"), std::string::npos) << "debug.ini that is no file starts no server";
  }
}

// An ordinary start says nothing about mods; the line that the folder is not read comes only when
// a mods folder is there or debug.ini asks for the developer's notes.
TEST(WindowDummy, ModsLineOnlyWhenAModsFolderOrDebugIniIsThere) {
  const struct {
    const char *beside;  // made beside the program: "" nothing, "mods/" a folder, else a file
    bool line;
  } cases[] = {{"", false}, {"mods/", true}, {"debug.ini", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("beside the program: ") + (c.beside[0] ? c.beside : "nothing"));
    Place s("window_mods_line");
    const std::string beside = c.beside, path = s.w.dir + "/" + beside;
    if (!beside.empty() && beside.back() == '/') {
      ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    } else if (!beside.empty()) {
      ASSERT_TRUE(write_file(path, ""));
    }
    ProgramRun r = run_window(s.w.exe, {s.cart, "--exit-after", "3"}, with(DUMMY, {"TAVREL_CYC_TCP=-1"}), s.work, 60);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("[mods] this program is built without mod support; " + s.w.dir + "/mods is not read\n") !=
                  std::string::npos,
              c.line)
        << r.err;
    EXPECT_EQ(r.err.find("[mods]") != std::string::npos, c.line) << r.err;
  }
}

// Root writes through folder permissions, so the run gives up root for "nobody" in a read-only folder.
TEST(WindowDummy, ScreenshotThatCannotBeWrittenIsReported) {
  if (!file_exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv not installed";
  Place s("window_shot_fail", CYC_KEYPROBE_PROGRAM);
  ASSERT_EQ(chmod(s.w.dir.c_str(), 0777), 0);
  ASSERT_EQ(chmod(s.work.c_str(), 0555), 0);
  std::vector<std::string> args = {"--reuid=65534", "--regid=65534", "--clear-groups", s.w.exe, s.cart, "--exit-after",
                                   "20"};
  if (getuid() != 0) args.erase(args.begin(), args.begin() + 3);
  const std::string runner = getuid() != 0 ? s.w.exe : "/usr/bin/setpriv";
  if (getuid() != 0) args.erase(args.begin());
  ProgramRun r = run_window(runner, args, with(DUMMY, {"CYC_KEYPROBE=10=F12,12=F12"}), s.work, 60);
  chmod(s.work.c_str(), 0755);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("cannot write cyc_shot_0000.png\ncannot write cyc_shot_0001.png\n"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("saved "), std::string::npos) << r.out;
}

TEST(WindowDummy, PresentOutNamesFramesInTheFileNameOnly) {
  Place s("window_present");
  mkdir((s.work + "/shots.v1").c_str(), 0755);
  ProgramRun r = run_window(s.w.exe, {s.cart, "--exit-after", "9", "--present-out", "shots.v1/frame", "--present-every",
                                      "4", "--scale", "2"},
                            DUMMY, s.work, 60);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(file_exists(s.work + "/shots.v1/frame_00001.png"));
  EXPECT_TRUE(file_exists(s.work + "/shots.v1/frame_00005.png"));
  EXPECT_TRUE(file_exists(s.work + "/shots.v1/frame_00009.png"));
  EXPECT_FALSE(file_exists(s.work + "/shots.v1/frame_00002.png"));
  EXPECT_FALSE(file_exists(s.work + "/shots_00001.v1/frame"));
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  ASSERT_TRUE(read_png_rgb(s.work + "/shots.v1/frame_00009.png", &w, &h, &px));
  EXPECT_EQ(w, 512) << "the whole window at --scale 2";
  EXPECT_EQ(h, 480);
  EXPECT_TRUE(uniform(px, idle_colour()));
  EXPECT_NE(read_file_bytes(s.w.dir + "/config.ini").find("WindowScale = 2\n"), std::string::npos)
      << "--scale is kept in config.ini";

  r = run_window(s.w.exe, {s.cart, "--exit-after", "1", "--present-out", "out.png", "--present-every", "1"}, DUMMY,
                 s.work, 60);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(file_exists(s.work + "/out_00001.png"));
  EXPECT_FALSE(file_exists(s.work + "/out_00002.png")) << "--exit-after 1 ends after the first frame";
  r = run_window(s.w.exe, {s.cart, "--exit-after", "1", "--present-out", "missing/out.png", "--present-every", "1"},
                 DUMMY, s.work, 60);
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.err.find("cannot write missing/out_00001.png\n"), std::string::npos) << r.err;
}

TEST(WindowDummy, UncappedBenchmarkLine) {
  Place s("window_uncapped");
  ProgramRun r = run_window(s.w.exe, {s.cart, "--uncapped"}, DUMMY, s.work, 60);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("--uncapped requires a positive --exit-after frame limit\n"), std::string::npos) << r.err;
  r = run_window(s.w.exe, {s.cart, "--uncapped", "--exit-after", "0"}, DUMMY, s.work, 60);
  EXPECT_EQ(r.code, 2);
  r = run_window(s.w.exe, {s.cart, "--uncapped", "--exit-after", "600", "--hidden"}, DUMMY, s.work, 60);
  ASSERT_EQ(r.code, 0) << r.err;
  const size_t at = r.out.find("window benchmark: ppu=LLE frames=600 seconds=");
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
  for (const char *field : {" fps=", " cycles=", " native_cycles=", " audio_device=1", " audio_enabled=1",
                            " produced_samples=", " queued_samples="})
    EXPECT_NE(line.find(field), std::string::npos) << line;
  // The line's figures agree with each other; how fast the frames ran is the benchmarks' figure
  // (bench/window_figures.py), not a test's, since a loaded machine sets it.
  const double seconds = std::atof(line.c_str() + line.find("seconds=") + 8);
  const double fps = std::atof(line.c_str() + line.find(" fps=") + 5);
  ASSERT_GT(seconds, 0) << line;
  EXPECT_NEAR(fps, 600 / seconds, 600 / seconds * 0.02) << line;
}

// Fast-forward (Tab) runs frames with no sound queued; released, sound is queued again.
TEST(WindowDummy, FastForwardQueuesNoSound) {
  Place s("window_fast", CYC_KEYPROBE_PROGRAM);
  auto queued = [&](const char *schedule) {
    ProgramRun r = run_window(s.w.exe, {s.cart, "--uncapped", "--exit-after", "120"},
                              with(DUMMY, {std::string("CYC_KEYPROBE=") + schedule}), s.work, 60);
    EXPECT_EQ(r.code, 0) << r.err;
    const size_t at = r.out.find(" queued_samples=");
    EXPECT_NE(r.out.find(" produced_samples="), std::string::npos) << r.out;
    return at == std::string::npos ? -1L : std::atol(r.out.c_str() + at + 16);
  };
  // The key reads as held from the second pass on: only the first frame's sound (800 samples at
  // 48000 Hz) is queued.
  EXPECT_LE(queued("0-200=Tab"), 801);
  EXPECT_GT(queued("0-60=Tab"), 800 * 3) << "sound comes back after the key is released";
}

TEST(WindowDummy, RunsOnWithoutASoundDevice) {
  Place s("window_silent");
  const std::string shot = s.work + "/frame.png";
  ProgramRun r = run_window(s.w.exe, {s.cart, "--exit-after", "3", "--hidden", "--uncapped"},
                            with(DUMMY, {"SDL_AUDIODRIVER=no-such-driver"}), s.work, 60);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("SDL audio: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" (continuing without sound)\n"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("frames=3 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" audio_device=0 "), std::string::npos) << r.out;
}

TEST(WindowDummy, WindowThatCannotStart) {
  Place s("window_nostart");
  ProgramRun r = run_window(s.w.exe, {s.cart, "--exit-after", "3"}, with(DUMMY, {"SDL_VIDEODRIVER=no-such-video"}),
                            s.work, 60);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("SDL_Init: "), std::string::npos) << r.err;
  EXPECT_TRUE(file_exists(s.w.dir + "/config.ini")) << "a first start writes its settings before any window";
}

TEST(WindowDummy, SettingsFileProblemsAreReportedAndTheGameGoesOn) {
  Place s("window_config");
  ASSERT_TRUE(write_file(s.w.dir + "/config.ini", "[Display]\nWindowScale = huge\n[Audio]\nVolume = 40\n"));
  const std::string other = s.work + "/no-folder/other.ini";
  ProgramRun r = run_window(s.w.exe, {s.cart, "--exit-after", "2", "--config", other}, DUMMY, s.work, 60);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("cannot write the settings file " + other + "\n"), std::string::npos) << r.err;
  r = run_window(s.w.exe, {s.cart, "--exit-after", "2"}, DUMMY, s.work, 60);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find(s.w.dir + "/config.ini:2: cannot read WindowScale = huge (kept the default)\n"),
            std::string::npos)
      << r.err;
  const std::string text = read_file_bytes(s.w.dir + "/config.ini");
  EXPECT_NE(text.find("WindowScale = 3\n"), std::string::npos);
  EXPECT_NE(text.find("Volume = 40\n"), std::string::npos);
}

}  // namespace
