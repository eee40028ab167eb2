// The launcher window driver without a display: launcher-window.ini read (with its fallbacks),
// written (whole, through a temporary file) and placed, the first fit to a display, asset paths,
// the netplay hand-off (refused without a netplay table, answered through one), and the program under SDL's dummy video driver, where no OpenGL
// window can open and the game window starts without the launcher (with its boot-timing lines).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fake_netplay.h"
#include "launcher/shell/frame_loop.h"
#include "launcher/shell/platform.h"
#include "launcher/shell/window_driver.h"
#include "run_program.h"
#include "test_host.h"
#include "testroms.h"
#include "watchdog.h"
#include "window_run.h"

namespace {

struct SizeCase {
  const char *name;
  const char *text;  // null: no file
  int width, height;
};

// CTest and failures name the case, not its bytes.
void PrintTo(const SizeCase &c, std::ostream *os) { *os << c.name; }

class SizeFile : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeFile, ReadsOrFallsBack) {
  const SizeCase &c = GetParam();
  const std::string path = make_temp_dir("window_size") + "/launcher-window.ini";
  if (c.text) {
    ASSERT_TRUE(write_file(path, c.text));
  }
  int w = -1, h = -1;
  launcher_window_size_read(path.c_str(), &w, &h);
  EXPECT_EQ(w, c.width);
  EXPECT_EQ(h, c.height);
}

const std::string kLong = std::string(300, 'x') + "logical_width=1500\n";
const std::string kLongText = kLong + "logical_width=1300\nlogical_height=900\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, SizeFile,
    ::testing::Values(
        SizeCase{"NoFile", nullptr, 1100, 880},
        SizeCase{"AsWritten", "# Launcher dimensions in logical UI units.\nlogical_width=1300\nlogical_height=900\n",
                 1300, 900},
        SizeCase{"LastLineWins", "logical_width=1300\nlogical_height=900\nlogical_width=1400\n", 1400, 900},
        SizeCase{"WidthBelowRange", "logical_width=199\nlogical_height=900\n", 1100, 880},
        SizeCase{"TrailingLetters", "logical_width=1200abc\nlogical_height=900\n", 1100, 880},
        SizeCase{"BlanksSignAndCrLf", "logical_width=  +1200 \t\r\nlogical_height=700\r\n", 1200, 700},
        SizeCase{"Limits", "logical_width=200\nlogical_height=16384\n", 200, 16384},
        SizeCase{"AboveRange", "logical_width=16385\nlogical_height=900\n", 1100, 880},
        SizeCase{"Overflow", "logical_width=99999999999999999999999\nlogical_height=900\n", 1100, 880},
        SizeCase{"HeightMissing", "logical_width=1300\n", 1100, 880},
        SizeCase{"LastLineInvalid", "logical_width=1300\nlogical_height=900\nlogical_height=x\n", 1100, 880},
        SizeCase{"EmptyValue", "logical_width=\nlogical_height=900\n", 1100, 880},
        SizeCase{"IndentedKeyIgnored", " logical_width=1300\nlogical_height=900\n", 1100, 880},
        // The tail of an over-long line is not a line of its own.
        SizeCase{"LongLineTail", kLongText.c_str(), 1300, 900}),
    [](const ::testing::TestParamInfo<SizeCase> &i) { return std::string(i.param.name); });

TEST(SizeFileWrite, ThreeLinesThroughATemporaryFile) {
  const std::string dir = make_temp_dir("window_size_write");
  const std::string path = dir + "/launcher-window.ini";
  ASSERT_TRUE(write_file(path, "old text that is longer than the new one, all of it replaced\n"));
  ASSERT_EQ(launcher_window_size_write(path.c_str(), 1234, 777), 1);
  EXPECT_EQ(read_file_bytes(path), "# Launcher dimensions in logical UI units.\nlogical_width=1234\nlogical_height=777\n");
  EXPECT_FALSE(file_exists(path + ".tmp"));
  int w = 0, h = 0;
  launcher_window_size_read(path.c_str(), &w, &h);
  EXPECT_EQ(w, 1234);
  EXPECT_EQ(h, 777);
  // Sizes outside the range are not remembered; an unwritable place is silent.
  EXPECT_EQ(launcher_window_size_write(path.c_str(), 199, 700), 0);
  EXPECT_EQ(launcher_window_size_write(path.c_str(), 1000, 16385), 0);
  EXPECT_EQ(launcher_window_size_write((dir + "/no/such/folder/launcher-window.ini").c_str(), 1000, 700), 0);
  EXPECT_EQ(read_file_bytes(path), "# Launcher dimensions in logical UI units.\nlogical_width=1234\nlogical_height=777\n");
}

// A pipe, a link to a device or a folder in the file's place: the defaults, at once.
TEST(SizeFileNotAFile, DefaultsWithoutWaiting) {
  const std::string dir = make_temp_dir("window_size_odd");
  const std::string pipe = dir + "/pipe.ini", zero = dir + "/zero.ini", folder = dir + "/folder.ini";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  for (const std::string &path : {pipe, zero, folder}) {
    const int rc = run_with_watchdog(
        [&] {
          int w = -1, h = -1;
          launcher_window_size_read(path.c_str(), &w, &h);
          return w == 1100 && h == 880 ? 0 : 1;
        },
        20);
    EXPECT_EQ(rc, 0) << path << " (-1: it never came back)";
  }
}

TEST(SizeFilePath, BesideTheConfigFile) {
  char out[1100];
  ASSERT_EQ(launcher_window_size_path("C:\\games\\config.ini", out, sizeof out), 1);
  EXPECT_STREQ(out, "C:\\games\\launcher-window.ini");
  ASSERT_EQ(launcher_window_size_path("/a/b\\c/config.ini", out, sizeof out), 1);
  EXPECT_STREQ(out, "/a/b\\c/launcher-window.ini");
  ASSERT_EQ(launcher_window_size_path("config.ini", out, sizeof out), 1);
  EXPECT_STREQ(out, "launcher-window.ini");
  EXPECT_EQ(launcher_window_size_path(nullptr, out, sizeof out), 0);
  EXPECT_EQ(launcher_window_size_path("", out, sizeof out), 0);
  // 1,023 characters at most: a folder of 1,004 plus the 19 of the name fits, one more does not.
  const std::string fits = std::string(1003, 'd') + "/config.ini";
  EXPECT_EQ(launcher_window_size_path(fits.c_str(), out, sizeof out), 1);
  EXPECT_EQ(std::string(out).size(), 1023u);
  const std::string too_long = std::string(1004, 'd') + "/config.ini";
  EXPECT_EQ(launcher_window_size_path(too_long.c_str(), out, sizeof out), 0);
  EXPECT_STREQ(out, "");
}

struct FitCase {
  const char *name;
  int area_w, area_h, want_w, want_h, width, height;
};

void PrintTo(const FitCase &c, std::ostream *os) {
  *os << c.name << ": " << c.want_w << "x" << c.want_h << " into " << c.area_w << "x" << c.area_h;
}

class FirstFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(FirstFit, ScalesIntoTheUsableArea) {
  const FitCase &c = GetParam();
  int w = c.want_w, h = c.want_h;
  launcher_platform_first_fit(c.area_w, c.area_h, &w, &h);
  EXPECT_EQ(w, c.width);
  EXPECT_EQ(h, c.height);
}

INSTANTIATE_TEST_SUITE_P(Cases, FirstFit,
                         ::testing::Values(FitCase{"Hd720", 1280, 720, 1100, 880, 820, 656},
                                           FitCase{"WidthRaisedTo820", 1000, 700, 1100, 880, 820, 636},
                                           FitCase{"Fits", 1600, 1200, 1100, 880, 1100, 880},
                                           FitCase{"SmallerThanTheMinimums", 500, 400, 1100, 880, 420, 336},
                                           FitCase{"NoRoomAtAll", 60, 60, 1100, 880, 1100, 880}),
                         [](const ::testing::TestParamInfo<FitCase> &i) { return std::string(i.param.name); });

class RaiseToMinimum : public ::testing::TestWithParam<FitCase> {};

// A remembered size below the layout's minimum grows to it where the logical area has room.
TEST_P(RaiseToMinimum, GrowsOnlyWhereTheAreaHoldsTheMinimum) {
  const FitCase &c = GetParam();
  int w = c.want_w, h = c.want_h;
  launcher_platform_raise_to_minimum(c.area_w, c.area_h, &w, &h);
  EXPECT_EQ(w, c.width);
  EXPECT_EQ(h, c.height);
}

INSTANTIATE_TEST_SUITE_P(Cases, RaiseToMinimum,
                         ::testing::Values(FitCase{"LeftByAForcedScale", 1248, 688, 608, 328, 820, 600},
                                           FitCase{"AlreadyLarger", 1248, 688, 900, 650, 900, 650},
                                           FitCase{"OnlyTheHeightHasRoom", 800, 688, 608, 328, 608, 600},
                                           FitCase{"NoRoomAtTheForcedScale", 624, 344, 608, 328, 608, 328}),
                         [](const ::testing::TestParamInfo<FitCase> &i) { return std::string(i.param.name); });

TEST(Asset, AbsoluteNamesStayRelativeOnesGoBesideTheProgram) {
  EXPECT_EQ(asset_in("/opt/game/", "C:\\fonts\\a.ttf"), "C:/fonts/a.ttf");
  EXPECT_EQ(asset_in("/opt/game/", "/usr/share/x.png"), "/usr/share/x.png");
  EXPECT_EQ(asset_in("/opt/game", "assets\\img\\pad.tga"), "/opt/game/assets/img/pad.tga");
  EXPECT_EQ(asset_in("C:\\game\\", "assets/img/pad.tga"), "C:/game/assets/img/pad.tga");
  EXPECT_EQ(asset_in("/opt/game/", "1:/x"), "/opt/game/1:/x");  // a digit is no drive letter
  EXPECT_EQ(asset_in("/opt/game/", ""), "/opt/game/");
  EXPECT_EQ(asset_in("/opt/game/", nullptr), "/opt/game/");
  EXPECT_EQ(asset_in("", "assets/x"), "assets/x");
}

TEST(ColourKey, ClearsPixelsNearTheTopLeftColour) {
  // Top-left (10,20,30); a pixel 24 away in one channel is keyed, 25 away is not.
  uint8_t px[] = {10, 20, 30, 255, 34, 20, 30, 255, 10, 45, 30, 255, 200, 0, 0, 255};
  launcher_image_colorkey(px, 2, 2, 24);
  EXPECT_EQ(px[3], 0);
  EXPECT_EQ(px[7], 0);
  EXPECT_EQ(px[11], 255);
  EXPECT_EQ(px[15], 255);
  uint8_t one[] = {10, 20, 30, 255, 11, 20, 30, 255};
  launcher_image_colorkey(one, 2, 1, -5);  // below 0 counts as 0
  EXPECT_EQ(one[3], 0);
  EXPECT_EQ(one[7], 255);
}

TEST(Images, UndecodableOrMissingFilesGiveNothing) {
  const std::string dir = make_temp_dir("launcher_images");
  ASSERT_TRUE(write_file(dir + "/bad.tga", "not an image"));
  int w = 7, h = 7;
  EXPECT_EQ(launcher_image_load_rgba((dir + "/bad.tga").c_str(), &w, &h), nullptr);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(launcher_image_load_rgba((dir + "/none.png").c_str(), nullptr, nullptr), nullptr);
  EXPECT_EQ(launcher_image_load_rgba("", nullptr, nullptr), nullptr);
  launcher_image_free(nullptr);
  // A 2x1 uncompressed 24-bit TGA (bottom-up, BGR) decodes to RGBA rows.
  std::string tga(18, '\0');
  tga[2] = 2;
  tga[12] = 2;
  tga[14] = 1;
  tga[16] = 24;
  tga += std::string("\x03\x02\x01\x06\x05\x04", 6);
  ASSERT_TRUE(write_file(dir + "/ok.tga", tga));
  uint8_t *px = launcher_image_load_rgba((dir + "/ok.tga").c_str(), &w, &h);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(px[0], 1);
  EXPECT_EQ(px[2], 3);
  EXPECT_EQ(px[3], 255);
  EXPECT_EQ(px[4], 4);
  launcher_image_free(px);
}

// A host without a netplay table refuses the hand-off: status file, quit, no window; the variable
// is emptied, so the next run opens its window (here: tries to, and cannot under the dummy driver).
TEST(NetplayHandoff, RefusedWithoutANetplayTable) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  const std::string dir = make_temp_dir("netplay_handoff");
  const std::string record = dir + "/match \"1\".json";
  ASSERT_TRUE(write_file(record, "{}"));
  setenv("KELM_NETPLAY_LAUNCH", record.c_str(), 1);
  LauncherSettings settings{};
  LauncherGameInfo info{};
  const std::string config = dir + "/config.ini";
  info.config_path = config.c_str();
  char out[64] = "kept";
  EXPECT_EQ(kelm_launcher_run_window("T", &settings, &info, ".", "game.nes", out, sizeof out), KELM_RUN_QUIT);
  EXPECT_STREQ(out, "kept");
  EXPECT_EQ(read_file_bytes(record + ".status"),
            "{\"ok\":false,\"why\":\"this build of the game cannot start a match it did not negotiate itself; "
            "update the game\"}\n");
  const char *left = std::getenv("KELM_NETPLAY_LAUNCH");
  ASSERT_NE(left, nullptr);
  EXPECT_STREQ(left, "");
  EXPECT_FALSE(file_exists(dir + "/launcher-window.ini"));
  EXPECT_EQ(kelm_launcher_run_window("T", &settings, &info, ".", "game.nes", out, sizeof out), KELM_RUN_NO_WINDOW);
  unsetenv("KELM_NETPLAY_LAUNCH");
}

// ---- A hand-off to a host whose netplay table takes launch records

// What the host offers and what the record holds, and what the hand-off must answer.
struct HandoffCase {
  const char *name;
  enum Record { JSON, NONE, FOLDER, EMPTY, TOO_LARGE, LARGEST } record;
  const char *json;            // for JSON and LARGEST (LARGEST pads it to exactly 4 MiB)
  bool take_launch = true;     // the table has its match operation
  bool silent = false;         // the service refuses records without a reason
  bool peer_answers = true;
  int mods = -1;               // -1: no mod table; else what clearing the mods answers
  const char *why = nullptr;   // null: the match starts; "%s" stands for the record path
  std::vector<std::string> calls = {};  // the service's and mod table's calls, in order
};

void PrintTo(const HandoffCase &c, std::ostream *os) { *os << c.name; }

const char *const kMatch = "{\"session\":7,\"seat\":1,\"peer\":\"198.51.100.4:7777\"}";

class Handoff : public ::testing::TestWithParam<HandoffCase> {};

TEST_P(Handoff, AnswersWithoutAWindow) {
  const HandoffCase &c = GetParam();
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  const std::string dir = make_temp_dir("netplay_handoff_table");
  // A quote and a tab in the name: the reasons that carry the path show how they are escaped.
  const std::string record = dir + "/match \"2\"\t.json";
  std::string json = c.json ? c.json : "";
  if (c.record == HandoffCase::LARGEST) json += std::string((4u << 20) - json.size(), ' ');
  if (c.record == HandoffCase::TOO_LARGE) json = std::string((4u << 20) + 1, ' ');
  if (c.record == HandoffCase::FOLDER) {
    ASSERT_EQ(mkdir(record.c_str(), 0700), 0);
  } else if (c.record != HandoffCase::NONE) {
    ASSERT_TRUE(write_file(record, json));
  }

  FakeNetplayService service;
  service.capacity = 2;
  service.refuse_records_silently = c.silent;
  if (!c.peer_answers) service.unreachable_peers = {"198.51.100.4:7777"};
  std::vector<std::string> calls;
  service.on_call = [&](FakeNetplayService &, const std::string &e) {
    calls.push_back(e.rfind("accept_launch_record:", 0) == 0 ? "accept_launch_record" : e);
  };
  KelmLauncherCNetplayCallbacks table = service.table();
  if (!c.take_launch) table.take_launch = nullptr;
  TestHost host;
  const std::string config = dir + "/config.ini";
  host.info.config_path = config.c_str();
  offer_netplay(host.info, &table);
  static int mods_answer;
  static std::vector<std::string> *mods_log;
  mods_answer = c.mods;
  mods_log = &calls;
  if (c.mods >= 0) {
    host.with_mods();
    host.mods_table.apply_for_rom = [](void *, const char *rom) -> int32_t {
      mods_log->push_back(std::string("apply_for_rom:") + rom);
      return mods_answer;
    };
  }

  setenv("KELM_NETPLAY_LAUNCH", record.c_str(), 1);
  LauncherSettings settings{};
  char out[64] = "kept";
  testing::internal::CaptureStderr();
  const int result = kelm_launcher_run_window("T", &settings, &host.info, ".", "game.nes", out, sizeof out);
  const std::string err = testing::internal::GetCapturedStderr();
  unsetenv("KELM_NETPLAY_LAUNCH");

  EXPECT_EQ(calls, c.calls);
  EXPECT_FALSE(file_exists(dir + "/launcher-window.ini")) << "no window was opened";
  const KelmNetplayLaunch *match = reinterpret_cast<const KelmNetplayLaunch *>(settings.netplay_match);
  if (!c.why) {
    EXPECT_EQ(result, KELM_RUN_PLAY);
    EXPECT_STREQ(out, "game.nes");
    EXPECT_EQ(match->valid, 1);
    EXPECT_EQ(match->seat, 1);
    EXPECT_EQ(match->session, 7u);
    EXPECT_STREQ(reinterpret_cast<const char *>(match->host_data), "delay=6") << "the host's part comes whole";
    EXPECT_EQ(read_file_bytes(record + ".status"), "{\"ok\":true}\n");
    EXPECT_NE(err.find("netplay handoff: " + record + " -> session 7, slot 1\n"), std::string::npos) << err;
    return;
  }
  EXPECT_EQ(result, KELM_RUN_QUIT);
  EXPECT_STREQ(out, "kept");
  EXPECT_EQ(match->valid, 0) << "a refused hand-off starts no match";
  std::string why = c.why;
  const size_t at = why.find("%s");
  if (at != std::string::npos) why.replace(at, 2, record);
  EXPECT_NE(err.find("netplay handoff: " + why + "\n"), std::string::npos) << err;
  std::string escaped;
  for (char ch : why) {
    if (ch == '\t') ch = ' ';
    if (ch == '"' || ch == '\\') escaped += '\\';
    escaped += ch;
  }
  EXPECT_EQ(read_file_bytes(record + ".status"), "{\"ok\":false,\"why\":\"" + escaped + "\"}\n");
}

const std::vector<std::string> kSettled = {"accept_launch_record", "take_launch", "launch_done"};

INSTANTIATE_TEST_SUITE_P(
    Cases, Handoff,
    ::testing::Values(
        HandoffCase{"Settled", HandoffCase::JSON, kMatch, true, false, true, -1, nullptr, kSettled},
        HandoffCase{"LargestRecordSettled", HandoffCase::LARGEST, kMatch, true, false, true, -1, nullptr, kSettled},
        HandoffCase{"ModsClearedFirst", HandoffCase::JSON, kMatch, true, false, true, 1, nullptr,
                    {"accept_launch_record", "take_launch", "apply_for_rom:game.nes", "launch_done"}},
        HandoffCase{"NoMatchOperation", HandoffCase::JSON, kMatch, false, false, true, -1,
                    "this build of the game cannot start a match it did not negotiate itself; update the game"},
        HandoffCase{"NoRecord", HandoffCase::NONE, nullptr, true, false, true, -1, "cannot read the launch record %s"},
        HandoffCase{"FolderInItsPlace", HandoffCase::FOLDER, nullptr, true, false, true, -1,
                    "cannot read the launch record %s"},
        HandoffCase{"EmptyRecord", HandoffCase::EMPTY, "", true, false, true, -1,
                    "the launch record %s is empty or too large"},
        HandoffCase{"RecordTooLarge", HandoffCase::TOO_LARGE, nullptr, true, false, true, -1,
                    "the launch record %s is empty or too large"},
        HandoffCase{"RefusedWithAReason", HandoffCase::JSON, "{\"seat\":1,\"peer\":\"198.51.100.4:7777\"}", true,
                    false, true, -1, "the launch record names no session", {"accept_launch_record"}},
        HandoffCase{"RefusedWithoutAReason", HandoffCase::JSON, kMatch, true, true, true, -1,
                    "the game refused the launch record", {"accept_launch_record"}},
        HandoffCase{"PeerNeverAnswers", HandoffCase::JSON, kMatch, true, false, false, -1,
                    "the game could not settle the match: no answer from 198.51.100.4:7777",
                    {"accept_launch_record", "take_launch"}},
        HandoffCase{"ModsNotCleared", HandoffCase::JSON, kMatch, true, false, true, 0,
                    "the game's mods could not be cleared for the match",
                    {"accept_launch_record", "take_launch", "apply_for_rom:game.nes"}}),
    [](const ::testing::TestParamInfo<HandoffCase> &i) { return std::string(i.param.name); });

// The service answers a failed settle with no last error: the reason has no colon.
TEST(HandoffUnsettled, WithoutALastErrorTheReasonStandsAlone) {
  const std::string dir = make_temp_dir("netplay_handoff_bare");
  const std::string record = dir + "/launch.json";
  ASSERT_TRUE(write_file(record, kMatch));
  FakeNetplayService service;
  KelmLauncherCNetplayCallbacks table = service.table();
  table.take_launch = [](void *, KelmNetplayLaunch *) -> int32_t { return 1; };  // succeeds, block left clear
  table.get_last_error = nullptr;
  TestHost host;
  offer_netplay(host.info, &table);
  setenv("KELM_NETPLAY_LAUNCH", record.c_str(), 1);
  char out[16] = "kept";
  EXPECT_EQ(kelm_launcher_run_window(nullptr, nullptr, &host.info, nullptr, nullptr, out, sizeof out), KELM_RUN_QUIT);
  unsetenv("KELM_NETPLAY_LAUNCH");
  EXPECT_EQ(read_file_bytes(record + ".status"), "{\"ok\":false,\"why\":\"the game could not settle the match\"}\n");
  EXPECT_FALSE(service.saw("launch_done"));
}

// No image known to the host and no settings record: the match still starts, with an empty path.
TEST(HandoffSettled, WithoutAnImageOrSettings) {
  const std::string dir = make_temp_dir("netplay_handoff_bare_ok");
  const std::string record = dir + "/launch.json";
  ASSERT_TRUE(write_file(record, kMatch));
  FakeNetplayService service;
  KelmLauncherCNetplayCallbacks table = service.table();
  TestHost host;
  host.with_mods();
  static std::string seen = "(not called)";
  host.mods_table.apply_for_rom = [](void *, const char *rom) -> int32_t {
    seen = rom ? rom : "(null)";
    return 1;
  };
  offer_netplay(host.info, &table);
  setenv("KELM_NETPLAY_LAUNCH", record.c_str(), 1);
  char out[16] = "kept";
  EXPECT_EQ(kelm_launcher_run_window(nullptr, nullptr, &host.info, nullptr, nullptr, out, sizeof out), KELM_RUN_PLAY);
  unsetenv("KELM_NETPLAY_LAUNCH");
  EXPECT_STREQ(out, "");
  EXPECT_EQ(seen, "");
  EXPECT_EQ(read_file_bytes(record + ".status"), "{\"ok\":true}\n");
}

// ---- The program under SDL's dummy video driver

struct DummyRun {
  WindowDir w = window_dir("launcher_dummy", CYC_PROGRAM);
  std::string cart = w.dir + "/game.nes";
  DummyRun() { write_file(cart, nrom_image({0x4C, 0x00, 0x80})); }
  ProgramRun run(const std::vector<std::string> &args, std::vector<std::string> env) {
    env.insert(env.begin(), {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "TAVREL_NO_LAUNCHER="});
    return run_window(w.exe, args, env, w.dir, 60);
  }
};

TEST(LauncherDummyVideo, NoOpenGLWindowSoTheGameStartsWithoutIt) {
  DummyRun d;
  ProgramRun r = d.run({d.cart, "--exit-after", "3"}, {"ZIZ_BOOT_TIMING=1"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("[launcher] SDL_CreateWindow failed: "), std::string::npos) << r.err;
  // The marks up to the failed open, in order, the first at the start.
  const size_t enter = r.err.find("[boot-timing] +    0.0 ms  total     0.0 ms  kui:run_window:enter\n");
  const size_t begin = r.err.find("ms  kui:platform_open:begin\n");
  ASSERT_NE(enter, std::string::npos) << r.err;
  ASSERT_NE(begin, std::string::npos) << r.err;
  EXPECT_LT(enter, begin);
  EXPECT_EQ(r.err.find("kui:model+binds_ready"), std::string::npos) << "the model is never built";
  EXPECT_FALSE(file_exists(d.w.dir + "/launcher-window.ini"));
  EXPECT_FALSE(file_exists(d.w.dir + "/rom.cfg"));
  EXPECT_TRUE(file_exists(d.w.dir + "/config.ini")) << "saved after the launcher step";

  ProgramRun quiet = d.run({d.cart, "--exit-after", "3"}, {"ZIZ_BOOT_TIMING=0"});
  EXPECT_EQ(quiet.code, 0);
  EXPECT_EQ(quiet.err.find("[boot-timing]"), std::string::npos) << quiet.err;
}

// A machine with neither X nor Wayland: SDL would fall back to its offscreen driver, whose windows
// nobody sees. The program ends instead of waiting in a window that cannot be seen.
TEST(LauncherDummyVideo, WithoutADisplayTheProgramEnds) {
  DummyRun d;
  const std::vector<std::string> no_display = {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=",
                                               "SDL_AUDIODRIVER=dummy", "TAVREL_NO_LAUNCHER="};
  // No image: no launcher window to choose one, so the option list and exit code 2.
  ProgramRun none = run_window(d.w.exe, {}, no_display, d.w.dir, 60);
  EXPECT_FALSE(none.timed_out) << none.err;
  EXPECT_EQ(none.code, 2) << none.err;
  EXPECT_NE(none.err.find("[launcher] no display: SDL found only its \"offscreen\" video driver"), std::string::npos)
      << none.err;
  EXPECT_NE(none.err.find("usage: "), std::string::npos) << none.err;
  // An image: neither the launcher nor the game window opens; the game window says why (exit 1).
  ProgramRun game = run_window(d.w.exe, {d.cart}, no_display, d.w.dir, 60);
  EXPECT_FALSE(game.timed_out) << game.err;
  EXPECT_EQ(game.code, 1) << game.err;
  EXPECT_NE(game.err.find("SDL window: no display (SDL found only its \"offscreen\" video driver"), std::string::npos)
      << game.err;
  // Asked for by name, the offscreen driver is taken: the game window runs its frames on it (Mesa's
  // EGL keeps allocations past exit, so leak checks are off for this run alone).
  std::vector<std::string> asked = no_display;
  asked.push_back("SDL_VIDEODRIVER=offscreen");
  asked.push_back("TAVREL_NO_LAUNCHER=1");
  asked.push_back("LSAN_OPTIONS=detect_leaks=0");
  ProgramRun offscreen = run_window(d.w.exe, {d.cart, "--exit-after", "3", "--hidden"}, asked, d.w.dir, 60);
  EXPECT_EQ(offscreen.code, 0) << offscreen.err;
}

TEST(LauncherDummyVideo, RefusedNetplayHandoffEndsTheProgram) {
  DummyRun d;
  const std::string record = d.w.dir + "/launch.json";
  ASSERT_TRUE(write_file(record, "{\"session\":1}"));
  ProgramRun r = d.run({d.cart, "--exit-after", "3"}, {"KELM_NETPLAY_LAUNCH=" + record});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("netplay handoff: this build of the game cannot start a match"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("SDL_CreateWindow"), std::string::npos) << "no window is tried";
  EXPECT_EQ(read_file_bytes(record + ".status").rfind("{\"ok\":false,\"why\":\"", 0), 0u);
}

}  // namespace
