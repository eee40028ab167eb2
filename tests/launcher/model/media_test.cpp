// The game file in the model: which bytes the digests cover, the digest verdicts, the play gate's
// conditions, rom.cfg read at start and written at commit (only for an image that passes, also on
// quit), and bad input (missing, empty, unreadable, oversized) that gives a refusal and no crash.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/digest.h"
#include "base/files.h"
#include "launcher/model/model.h"
#include "launcher/model/model_files.h"
#include "launcher/shell/window_driver.h"
#include "odd_files.h"
#include "run_program.h"
#include "test_host.h"
#include "watchdog.h"

namespace {

std::string read_text(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string bytes(size_t n, uint32_t seed) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; i++) {
    seed = seed * 1664525u + 1013904223u;
    s[i] = char(seed >> 24);
  }
  return s;
}

struct Digests {
  uint32_t crc;
  uint8_t sha256[32];
  char sha1[41];
};

Digests digests_of(const std::string &m) {
  Digests d;
  d.crc = kelmui_crc32_compute(m.data(), m.size());
  kelmui_sha256_compute(m.data(), m.size(), d.sha256);
  uint8_t s1[20];
  kelmui_sha1_compute(m.data(), m.size(), s1);
  kelmui_sha1_hex(s1, d.sha1);
  return d;
}

struct Media : ::testing::Test {
  std::string dir = make_temp_dir("media_test");
  TestHost host;
  Digests want{};
  uint8_t sha_list[2][32] = {};
  std::string sha1_upper;
  const char *sha1_list[3] = {};

  // Declares all three digests of `covered` (the bytes the launcher should hash).
  void declare(const std::string &covered) {
    want = digests_of(covered);
    host.info.expected_crc32 = want.crc;
    host.info.expected_crc32_set = 1;
    std::memset(sha_list[0], 0xEE, 32);  // a first entry that never matches
    std::memcpy(sha_list[1], want.sha256, 32);
    host.info.expected_sha256 = sha_list;
    host.info.expected_sha256_count = 2;
    sha1_upper = want.sha1;
    for (char &c : sha1_upper) c = char(std::toupper((unsigned char)c));
    sha1_list[0] = nullptr;  // skipped
    sha1_list[1] = "0000";   // wrong length never matches
    sha1_list[2] = sha1_upper.c_str();
    host.info.expected_sha1 = sha1_list;
    host.info.expected_sha1_count = 3;
    host.info.rom_cache_path = nullptr;
  }
  std::string file(const std::string &name, const std::string &content) {
    std::string p = dir + "/" + name;
    EXPECT_TRUE(write_file(p, content));
    return p;
  }
  void set_cache(const std::string &name) {
    cache = dir + "/" + name;
    host.info.rom_cache_path = cache.c_str();
  }
  std::string cache;
};

// ---- Which bytes are hashed

TEST_F(Media, HeaderSkipRules) {
  const std::string ines_magic = std::string("NES\x1a", 4);
  struct Case {
    const char *name;
    std::string content;
    size_t skip;
  } cases[] = {
      {"ines_header_skipped", ines_magic + bytes(16 + 40960 - 4, 1), 16},
      {"ines_with_copier_sized_length_loses_only_16", ines_magic + bytes(1024 * 40 + 512 - 4, 2), 16},
      {"copier_header_skipped", bytes(1024 * 32 + 512, 3), 512},
      {"plain_image_whole", bytes(1024 * 32, 4), 0},
      {"odd_size_whole", bytes(1000, 5), 0},
      {"sixteen_byte_ines_taken_whole", ines_magic + bytes(12, 6), 0},
      {"seventeen_byte_ines_skips", ines_magic + bytes(13, 7), 16},
      {"copier_512_only", bytes(512, 8), 512},
      {"magic_needs_all_four_bytes", std::string("NES\x1b", 4) + bytes(1024 * 4 + 508, 9), 512},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    declare(c.content.substr(c.skip));
    std::string path = file(std::string(c.name) + ".nes", c.content);
    LauncherModel &m = host.init(path.c_str());
    EXPECT_EQ(m.crc_match, 1);
    EXPECT_EQ(m.sha256_match, 1);
    EXPECT_EQ(m.sha1_match, 1);
    EXPECT_STREQ(m.rom_sha1_hex, want.sha1);
    EXPECT_EQ(launcher_model_rom_verified(&m), 1);
    EXPECT_EQ(launcher_model_can_launch(&m), 1);
  }
}

TEST_F(Media, DigestVerdictsAndNames) {
  std::string content = std::string("NES\x1a", 4) + bytes(1024 * 1024, 11);
  std::string path = file("Game.nes", content);
  declare(content.substr(16));
  LauncherModel &m = host.init(path.c_str());
  EXPECT_STREQ(m.rom_file_name, "Game.nes");
  EXPECT_STREQ(m.rom_size_text, "1.00 MB (8 Mbit)");
  EXPECT_EQ(launcher_model_rom_verified(&m), 1);
  // Each declared digest alone decides: one wrong value refuses the image.
  struct Case {
    const char *name;
    void (*spoil)(LauncherGameInfo &);
  } cases[] = {
      {"crc", [](LauncherGameInfo &i) { i.expected_crc32 ^= 1; }},
      {"sha256", [](LauncherGameInfo &i) { i.expected_sha256_count = 1; }},  // only the wrong entry left
      {"sha1", [](LauncherGameInfo &i) { i.expected_sha1_count = 2; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    declare(content.substr(16));
    c.spoil(host.info);
    LauncherModel &n = host.init(path.c_str());
    EXPECT_EQ(launcher_model_rom_verified(&n), 0);
    EXPECT_EQ(launcher_model_can_launch(&n), 0);
  }
  // No SHA-1 list: no SHA-1 is computed.
  declare(content.substr(16));
  host.info.expected_sha1 = nullptr;
  host.info.expected_sha1_count = 0;
  EXPECT_STREQ(host.init(path.c_str()).rom_sha1_hex, "");
  // A descriptor that declares nothing: any readable image may be played, none counts as verified.
  TestHost plain;
  LauncherModel &p = plain.init(path.c_str());
  EXPECT_EQ(launcher_model_can_launch(&p), 1);
  EXPECT_EQ(launcher_model_rom_verified(&p), 0);
  EXPECT_STREQ(plain.model.rom_file_name, "Game.nes");
  launcher_model_set_rom(&p, nullptr);
  EXPECT_STREQ(p.rom_file_name, "(none)");
  EXPECT_EQ(p.rom_present, 0);
  EXPECT_STREQ(p.rom_size_text, "--");
}

// ---- The play gate

TEST_F(Media, PlayGateConditions) {
  std::string content = bytes(8192, 21);
  std::string path = file("gate.nes", content);
  struct Case {
    const char *name;
    void (*before)(TestHost &);        // descriptor and settings before init
    void (*after)(LauncherModel &);    // state after init
    int can_launch;
  } cases[] = {
      {"passes", [](TestHost &) {}, [](LauncherModel &) {}, 1},
      {"1_no_image", [](TestHost &) {}, [](LauncherModel &m) { launcher_model_set_rom(&m, ""); }, 0},
      {"1_size_unknown", [](TestHost &) {}, [](LauncherModel &m) { launcher_copy_text(m.rom_size_text, 48, "--"); }, 0},
      {"2_patch_on_without_file", [](TestHost &h) { h.info.offer_rom_patch = 1; },
       [](LauncherModel &m) { m.settings.rom_patch_enabled = 1; }, 0},
      {"2_patch_on_without_offer_is_ignored", [](TestHost &) {},
       [](LauncherModel &m) { m.settings.rom_patch_enabled = 1; }, 1},
      {"3_disc_not_recognised", [](TestHost &h) {
         h.console("PLAYSTATION");
         h.info.identify_disc_fn = [](const char *, LauncherDiscIdentity *d) -> int32_t { d->state = 3; return 1; };
       }, [](LauncherModel &) {}, 0},
      {"3_disc_fallback_identity_passes", [](TestHost &h) { h.console("PLAYSTATION"); }, [](LauncherModel &) {}, 1},
      {"4_digest_mismatch", [](TestHost &h) { h.info.expected_crc32_set = 1; h.info.expected_crc32 = 1; },
       [](LauncherModel &) {}, 0},
      {"5_bios_not_ready", [](TestHost &h) { h.with_bios_verify(); h.bios.verdict.ok = 0; }, [](LauncherModel &) {}, 0},
      {"5_bios_cannot_be_judged", [](TestHost &h) { h.with_bios_verify(); h.bios.answer = 0; }, [](LauncherModel &) {}, 0},
      {"5_bios_not_needed", [](TestHost &h) { h.with_bios_verify(); h.bios.verdict.not_needed = 1; },
       [](LauncherModel &) {}, 1},
      {"6_job_running", [](TestHost &) {}, [](LauncherModel &m) { m.job_running = 1; }, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TestHost h;
    c.before(h);
    LauncherModel &m = h.init(path.c_str());
    c.after(m);
    EXPECT_EQ(launcher_model_can_launch(&m), c.can_launch);
  }
}

TEST_F(Media, ChangingTheImageWorksTheBiosVerdictOutAgain) {
  host.with_bios_verify();
  host.bios.verdict.ok = 1;
  std::string a = file("a.nes", bytes(4096, 1)), b = file("b.fds", bytes(4096, 2));
  LauncherModel &m = host.init(a.c_str());
  EXPECT_EQ(fake_calls().last_game_path, a);
  host.bios.verdict.ok = 0;
  launcher_model_set_rom(&m, b.c_str());
  EXPECT_EQ(fake_calls().last_game_path, b);
  EXPECT_EQ(m.bios_ready, 0);
  EXPECT_EQ(launcher_model_can_launch(&m), 0);
}

// ---- Bad input: a verdict, no crash, no message

TEST_F(Media, BadImages) {
  std::string empty = file("empty.nes", "");
  std::string folder = dir + "/folder.nes";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  // Sparse files: a size that does not fit a positive 32-bit count, also one that wraps to small.
  std::string huge = dir + "/huge.nes", wraps = dir + "/wraps.nes";
  for (auto [p, size] : {std::pair{huge, int64_t(3) << 30}, std::pair{wraps, (int64_t(1) << 32) + 100}}) {
    int fd = open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t(size)), 0);
    close(fd);
  }
  struct Case {
    const char *name;
    std::string path;
  } cases[] = {{"missing", dir + "/missing.nes"}, {"empty", empty}, {"folder", folder},
               {"over_2_GiB", huge}, {"over_4_GiB", wraps}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    declare("anything");
    LauncherModel &m = host.init(c.path.c_str());
    EXPECT_EQ(m.rom_present, 1);
    EXPECT_EQ(std::string(m.rom_path), c.path);
    EXPECT_STREQ(m.rom_size_text, "--");
    EXPECT_EQ(m.crc_match | m.sha256_match | m.sha1_match, 0);
    EXPECT_EQ(launcher_model_can_launch(&m), 0);
    EXPECT_EQ(launcher_model_rom_verified(&m), 0);
    // Nothing is remembered for it.
    set_cache("rom.cfg");
    launcher_model_init(&host.model, &host.settings, &host.info, c.path.c_str());
    launcher_model_commit(&host.model, nullptr);
    EXPECT_FALSE(std::ifstream(cache).good());
  }
  // Undeclared digests do not make a bad file playable either.
  TestHost plain;
  EXPECT_EQ(launcher_model_can_launch(&plain.init(empty.c_str())), 0);
  EXPECT_EQ(launcher_model_can_launch(&plain.init(folder.c_str())), 0);
}

TEST_F(Media, SbiCompanionKeepsTheMedia) {
  std::string disc = file("game.cue", "cue");
  TestHost h;
  h.console("PLAYSTATION");
  LauncherModel &m = h.init(disc.c_str());
  launcher_model_set_rom(&m, "/x/game.SBI");
  EXPECT_STREQ(m.prep_message, "Select a supported disc first, then select its matching SBI file.");
  EXPECT_EQ(std::string(m.rom_path), disc);
  h.info.match_sbi_fn = [](const char *, const char *, char *out, int32_t size, char *, int32_t) -> int32_t {
    fake_calls().match_sbi++;
    launcher_copy_text(out, size,
                       TestHost::current()->disc_texts.empty() ? "" : TestHost::current()->disc_texts[0].c_str());
    return 1;
  };
  h.disc_texts = {disc + ".fixed"};
  ASSERT_TRUE(write_file(disc + ".fixed", "fixed"));
  LauncherModel &n = h.init(disc.c_str());
  launcher_model_set_rom(&n, "/x/game.sbi");
  EXPECT_EQ(fake_calls().match_sbi, 1);
  EXPECT_EQ(std::string(n.rom_path), disc + ".fixed");
}

// ---- rom.cfg

TEST_F(Media, RememberedImageIsRead) {
  std::string rom = file("remembered.nes", bytes(4096, 31));
  set_cache("rom.cfg");
  struct Case {
    const char *name;
    std::string cfg;
    bool found;
  } cases[] = {
      {"lf", rom + "\n", true},
      {"crlf", rom + "\r\n", true},
      {"no_line_end", rom, true},
      {"several_line_ends", rom + "\r\n\r\n", true},
      {"stale_path", dir + "/gone.nes\n", false},
      {"empty_first_line", "\n" + rom + "\n", false},
      {"empty_file", "", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_file(cache, c.cfg));
    char out[1024] = "";
    EXPECT_EQ(lm_try_cached_rom_name(cache.c_str(), out), c.found ? 1 : 0);
    // At start: a start-up path that does not open falls back to the remembered one.
    LauncherModel &m = host.init((dir + "/not-there.nes").c_str());
    EXPECT_EQ(std::string(m.rom_path), c.found ? rom : dir + "/not-there.nes");
    EXPECT_EQ(launcher_model_can_launch(&m), c.found ? 1 : 0);
  }
  // A start-up path that opens wins over the remembered one.
  ASSERT_TRUE(write_file(cache, rom + "\n"));
  std::string given = file("given.nes", bytes(2048, 1));
  EXPECT_EQ(std::string(host.init(given.c_str()).rom_path), given);
  EXPECT_EQ(lm_try_cached_rom_name("", nullptr), 0);
}

// A pipe, a device or a folder as rom.cfg, or as the image it names, is no file: it is passed over
// at once (a pipe would hold the launcher before its first frame, a device read for ever).
TEST_F(Media, RememberedImageThatIsNoFileIsPassedOver) {
  const std::string rom = file("remembered.nes", bytes(4096, 31));
  set_cache("rom.cfg");
  const std::string pipe = dir + "/pipe", zero = dir + "/zero", folder = dir + "/folder";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  struct Case {
    const char *name;
    std::string place;  // what rom.cfg is (a link to it), "" for a file naming `names`
    std::string names;
  } cases[] = {
      {"rom.cfg is a pipe", pipe, ""},
      {"rom.cfg is a link to /dev/zero", zero, ""},
      {"rom.cfg is a folder", folder, ""},
      {"names a pipe", "", pipe},
      {"names a link to /dev/zero", "", zero},
      {"names a folder", "", folder},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    unlink(cache.c_str());
    if (c.place.empty()) {
      ASSERT_TRUE(write_file(cache, c.names + "\n"));
    } else {
      ASSERT_EQ(symlink(c.place.c_str(), cache.c_str()), 0);
    }
    const int found = run_with_watchdog(
        [&] {
          char out[1024] = "";
          return lm_try_cached_rom_name(cache.c_str(), out) + 10 * launcher_file_readable(c.names.c_str());
        },
        20);
    EXPECT_EQ(found, 0) << "-1: it never came back";
    LauncherModel &m = host.init((dir + "/not-there.nes").c_str());
    EXPECT_EQ(std::string(m.rom_path), dir + "/not-there.nes");
  }
  unlink(cache.c_str());
  ASSERT_TRUE(write_file(cache, rom + "\n"));
  EXPECT_EQ(std::string(host.init((dir + "/not-there.nes").c_str()).rom_path), rom);
}

TEST_F(Media, RememberedImageFallsBackToOtherNames) {
  // A host cache name of its own, then rom.cfg and disc.cfg in the working folder.
  std::string rom = file("fallback.nes", bytes(4096, 41));
  std::string work = make_temp_dir("media_cwd");
  std::string found_disc, stale_rom_cfg;
  {
    InFolder here(work);
    set_cache("last-game.txt");
    ASSERT_TRUE(write_file(work + "/disc.cfg", rom + "\r\n"));
    found_disc = host.init(nullptr).rom_path;
    ASSERT_TRUE(write_file(work + "/rom.cfg", dir + "/stale.nes\n"));
    stale_rom_cfg = host.init("").rom_path;
  }
  EXPECT_EQ(found_disc, rom);
  EXPECT_EQ(stale_rom_cfg, rom);  // a stale rom.cfg is passed over for disc.cfg
  EXPECT_EQ(lm_same_cache_name("/a/b/ROM.CFG", "rom.cfg"), 1);
  EXPECT_EQ(lm_same_cache_name("C:\\x\\rom.cfg", "/y/rom.cfg"), 1);
  EXPECT_EQ(lm_same_cache_name("", "rom.cfg"), 0);
}

TEST_F(Media, RememberedImageIsWrittenOnlyForAnImageThatPasses) {
  std::string content = std::string("NES\x1a", 4) + bytes(40960 + 12, 51);
  std::string good = file("good.nes", content);
  std::string bad = file("bad.nes", bytes(40976, 52));
  set_cache("rom.cfg");
  struct Case {
    const char *name;
    std::string image;
    int exit_request;
    void (*tweak)(TestHost &);
    bool written;
  } cases[] = {
      {"verified_play", good, LAUNCHER_EXIT_PLAY, [](TestHost &) {}, true},
      {"verified_quit", good, LAUNCHER_EXIT_QUIT, [](TestHost &) {}, true},
      {"mismatch_play", bad, LAUNCHER_EXIT_PLAY, [](TestHost &) {}, false},
      {"mismatch_quit", bad, LAUNCHER_EXIT_QUIT, [](TestHost &) {}, false},
      {"setup_wizard_keeps_its_own_files", good, LAUNCHER_EXIT_PLAY,
       [](TestHost &h) { h.info.offer_setup_wizard = 1; }, false},
      // An image that cannot start without a BIOS it lacks would open every later start on it.
      {"bios_missing_quit", good, LAUNCHER_EXIT_QUIT, [](TestHost &h) {
         h.console("NINTENDO ENTERTAINMENT SYSTEM").with_bios_verify();
         h.bios.verdict.ok = 0;
       }, false},
      {"bios_ready_quit", good, LAUNCHER_EXIT_QUIT, [](TestHost &h) {
         h.console("NINTENDO ENTERTAINMENT SYSTEM").with_bios_verify();
         h.bios.verdict.ok = 1;
       }, true},
      {"disc_console", good, LAUNCHER_EXIT_PLAY, [](TestHost &h) {
         h.console("PLAYSTATION");
         h.info.expected_crc32_set = 0;
       }, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(cache.c_str());
    TestHost h;
    h.info.rom_cache_path = cache.c_str();
    Digests d = digests_of(content.substr(16));
    h.info.expected_crc32 = d.crc;
    h.info.expected_crc32_set = 1;
    c.tweak(h);
    LauncherModel &m = h.init(c.image.c_str());
    m.exit_request = c.exit_request;
    LauncherSettings out{};
    char path[1024] = "";
    launcher_finish_run(&m, &out, c.image.c_str(), path, sizeof path);
    if (c.written)
      EXPECT_EQ(read_text(cache), c.image + "\n");
    else
      EXPECT_FALSE(std::ifstream(cache).good());
    EXPECT_FALSE(std::ifstream(cache + ".tmp").good());
  }
  // A relative image path is remembered as an absolute one.
  {
    InFolder here(dir);
    TestHost h;
    h.info.rom_cache_path = cache.c_str();
    launcher_model_commit(&h.init("good.nes"), nullptr);
  }
  EXPECT_EQ(read_text(cache), good + "\n");
}

// ---- The host's load check

// A host whose runtime refuses every image named "*bad*", and says why.
struct LoadCheck {
  std::vector<std::string> asked;
  const char *reason = "board 28 not supported";
  static int32_t check(void *user, const char *path, char *reason, int32_t size) {
    LoadCheck &c = *static_cast<LoadCheck *>(user);
    c.asked.push_back(path);
    if (!std::strstr(path, "bad")) return 1;
    std::snprintf(reason, size_t(size), "%s", c.reason);
    return 0;
  }
};

TEST_F(Media, AnImageTheHostCannotLoadIsNeverReadyOrRemembered) {
  std::string good = file("good.nes", bytes(4096, 61));
  std::string bad = file("bad.nes", bytes(4096, 62));
  set_cache("rom.cfg");
  LoadCheck check;
  host.info.media_check = LoadCheck::check;
  host.info.media_check_user = &check;
  struct Case {
    const char *name;
    std::string image;
    int exit_request;
    bool ready;
  } cases[] = {
      {"loadable_play", good, LAUNCHER_EXIT_PLAY, true},
      {"refused_play", bad, LAUNCHER_EXIT_PLAY, false},
      {"refused_quit", bad, LAUNCHER_EXIT_QUIT, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_file(cache, "untouched\n"));
    check.asked.clear();
    LauncherModel &m = host.init(c.image.c_str());
    EXPECT_EQ(check.asked, std::vector<std::string>{c.image}) << "asked once, about the chosen file";
    EXPECT_EQ(m.media_refused, c.ready ? 0 : 1);
    EXPECT_STREQ(m.media_reason, c.ready ? "" : "board 28 not supported");
    EXPECT_EQ(launcher_model_can_launch(&m), c.ready ? 1 : 0);
    m.exit_request = c.exit_request;
    LauncherSettings out{};
    char path[1024] = "";
    launcher_finish_run(&m, &out, c.image.c_str(), path, sizeof path);
    EXPECT_EQ(read_text(cache), c.ready ? good + "\n" : "untouched\n");
  }
  // Choosing a loadable image afterwards clears the refusal; a check without a reason still refuses.
  LauncherModel &m = host.init(bad.c_str());
  launcher_model_set_rom(&m, good.c_str());
  EXPECT_EQ(m.media_refused, 0);
  EXPECT_STREQ(m.media_reason, "");
  check.reason = "";
  launcher_model_set_rom(&m, bad.c_str());
  EXPECT_STREQ(m.media_reason, "the game cannot load it");
  check.asked.clear();
  launcher_model_set_rom(&m, nullptr);
  EXPECT_TRUE(check.asked.empty()) << "no file, no question";
  EXPECT_EQ(m.media_refused, 0);
}

TEST_F(Media, ANamedImageThatDoesNotOpenGivesWayToTheRememberedOneAndSaysSo) {
  std::string rom = file("remembered.nes", bytes(4096, 71));
  set_cache("rom.cfg");
  ASSERT_TRUE(write_file(cache, rom + "\n"));
  const std::string missing = dir + "/nosuch.nes";
  char out[1024];
  EXPECT_EQ(std::string(launcher_startup_rom(&host.info, missing.c_str(), out)), rom);
  LauncherModel &m = host.init(missing.c_str());
  EXPECT_EQ(std::string(m.rom_path), rom);
  EXPECT_STREQ(m.startup_notice, "nosuch.nes could not be opened; remembered.nes is chosen instead.");
  // A named file that opens, or none named: nothing to say.
  EXPECT_STREQ(host.init(rom.c_str()).startup_notice, "");
  EXPECT_STREQ(host.init(nullptr).startup_notice, "");
  EXPECT_EQ(std::string(host.model.rom_path), rom);
  // Nothing remembered either: the named path stays, and its verdict refuses it.
  std::remove(cache.c_str());
  EXPECT_EQ(launcher_startup_rom(&host.info, missing.c_str(), out), missing.c_str());
  LauncherModel &alone = host.init(missing.c_str());
  EXPECT_STREQ(alone.startup_notice, "");
  EXPECT_EQ(launcher_model_can_launch(&alone), 0);
}

}  // namespace

namespace {

// A file larger than any cartridge image is refused by name before any of it is read or hashed;
// the largest whole-file read (a toolchain archive) is capped the same way.
TEST_F(Media, AnImageLargerThanAnyCartridgeIsRefusedUnread) {
  const struct {
    const char *name;
    int64_t size;
  } cases[] = {{"one byte past the cap", int64_t(CYC_IMAGE_FILE_MAX) + 1}, {"1 GiB", int64_t(1) << 30}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/huge.nes";
    ASSERT_TRUE(make_odd_file(OddFile::sparse_huge, path, uint64_t(c.size)));
    TestHost plain;
    LauncherModel &m = plain.init(path.c_str());
    EXPECT_NE(std::string(m.rom_size_text), "--") << "its size is shown";
    EXPECT_EQ(m.media_refused, 1);
    EXPECT_STREQ(m.media_reason, "the file is larger than any cartridge image (128 MiB)");
    EXPECT_EQ(launcher_model_can_launch(&m), 0);
  }
  // The host's own reason, when it gives one, stands.
  LoadCheck check;
  TestHost checked;
  checked.info.media_check = LoadCheck::check;
  checked.info.media_check_user = &check;
  const std::string bad = dir + "/bad.nes";
  ASSERT_TRUE(make_odd_file(OddFile::sparse_huge, bad, uint64_t(1) << 30));
  EXPECT_STREQ(checked.init(bad.c_str()).media_reason, "board 28 not supported");

  const std::string archive = dir + "/toolchain.zip";
  ASSERT_TRUE(make_odd_file(OddFile::sparse_huge, archive, kLmWholeFileMax + 1));
  uint8_t *data = reinterpret_cast<uint8_t *>(1);
  int64_t size = -1;
  EXPECT_EQ(lm_read_whole_file(archive.c_str(), &data, &size), 0);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0);
  ASSERT_TRUE(write_file(archive, "PK"));
  ASSERT_EQ(lm_read_whole_file(archive.c_str(), &data, &size), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(data), size_t(size)), "PK");
  std::free(data);
}

// The side-file writer (rom.cfg, launcher-window.ini, the setup sidecars) is the atomic writer: a
// pipe beside the file or in its place never holds it, a pipe, a device link or a link loop in its
// place is refused and stays, a link is followed to the file it names.
TEST(SideFileWriter, ReplacesOnlyRegularFilesAndNeverWaits) {
  const std::string dir = make_temp_dir("side_files");
  const std::string path = dir + "/rom.cfg";
  ASSERT_TRUE(make_odd_file(OddFile::fifo, path + ".tmp"));  // the name the writer once took
  EXPECT_EQ(run_with_watchdog([&] { return launcher_write_text_replace(path.c_str(), "/games/a.nes\n") == 1 ? 0 : 1; },
                              20),
            0);
  EXPECT_EQ(read_text(path), "/games/a.nes\n");
  unlink((path + ".tmp").c_str());
  const struct {
    OddFile kind;
    int written;
  } cases[] = {{OddFile::fifo, 0}, {OddFile::dev_zero_link, 0}, {OddFile::link_loop, 0}, {OddFile::dangling_link, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(odd_file_name(c.kind));
    ASSERT_TRUE(make_odd_file(c.kind, path));
    const std::string before = file_kind(path);
    EXPECT_EQ(run_with_watchdog([&] { return launcher_write_text_replace(path.c_str(), "/games/b.nes\n"); }, 20),
              c.written);
    if (c.written) {
      EXPECT_EQ(file_kind(path), "a link to a file");
      EXPECT_EQ(read_text(path + ".gone"), "/games/b.nes\n") << "written where the link leads";
      unlink((path + ".gone").c_str());
    } else {
      EXPECT_EQ(file_kind(path), before) << "refused, never replaced";
    }
    unlink(path.c_str());
  }
  EXPECT_EQ(file_kind(dir + "/rom.cfg.tmp"), "missing");
  // A sidecar beside a file of the setup goes the same road.
  ASSERT_TRUE(make_odd_file(OddFile::fifo, dir + "/side.txt"));
  EXPECT_EQ(run_with_watchdog([&] { return lm_write_sidecar_in_dir(dir.c_str(), "side.txt", "x"), 0; }, 20), 0);
  EXPECT_EQ(file_kind(dir + "/side.txt"), "a pipe");
}

}  // namespace
