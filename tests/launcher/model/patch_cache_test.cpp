// The ROM patch rows through the test host (the NES descriptor offers no patch): the cache name made
// of both digests, publication through a temporary file and one rename, every status sentence, and
// steps made to fail (a missing or blocked folder, a full disk, a rename that fails) leaving no file
// behind and the old cache as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "base/digest.h"
#include "launcher/model/model.h"
#include "patch_fixtures.h"
#include "run_program.h"
#include "test_host.h"

// A rename that fails on request: the one system step a test cannot make fail from outside.
static bool g_fail_rename = false;
extern "C" int rename(const char *from, const char *to) noexcept {
  if (g_fail_rename) {
    errno = EIO;
    return -1;
  }
  return renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace {

namespace fs = std::filesystem;

std::string upper(std::string s) {
  for (char &c : s) c = char(std::toupper((unsigned char)c));
  return s;
}

// A BPS patch that writes `target` whole from its own bytes, for `source`.
std::string bps_for(const std::string &source, const std::string &target) {
  return bps_patch(source, target, bps_number((target.size() - 1) << 2 | 1) + target);
}

const char kVerified[] = "Patch prepared and checksum-verified.";

// One game folder: a verified image, a cache folder and a patch that writes "HACK" over its start.
struct Scene {
  std::string dir = make_temp_dir("patch_cache");
  std::string image_name = "Game.SMC";
  std::string content = bytes(4096, 7);  // no header: hashed whole
  std::string image, cache, patch_path;
  std::string patch = "PATCH" + ips_record(0, "HACK") + "EOF";
  std::string result = "HACK" + content.substr(4);
  TestHost host;

  Scene() {
    cache = dir + "/cache";
    fs::create_directories(cache);
    // The commit remembers the image: in this folder, never in the one the tests run in.
    host.info.rom_cache_path = host.keep(dir + "/rom.cfg");
  }
  LauncherModel &start(const char *expected_sha1 = "result") {
    image = dir + "/" + image_name;
    fs::create_directories(fs::path(image).parent_path());
    EXPECT_TRUE(write_file(image, content));
    patch_path = dir + "/fix.ips";
    EXPECT_TRUE(write_file(patch_path, patch));
    std::string want = sha1_of(result);
    if (!host.sha1_entry) host.expect_sha1_of(content);
    host.with_rom_patch(cache, expected_sha1 && std::string(expected_sha1) == "result" ? want.c_str() : expected_sha1);
    LauncherModel &m = host.init(image.c_str());
    launcher_model_set_rom_patch(&m, patch_path.c_str());
    return m;
  }
  std::string cache_name(const std::string &ext) const {
    return cache + "/" + sha1_of(content) + "-" + sha1_of(patch) + ext;
  }
};

TEST(PatchCache, PublishesUnderTheDigestsThroughOneRename) {
  Scene s;
  LauncherModel &m = s.start();
  const std::string name = s.cache_name(".SMC");
  // An older cache file of that name, with a second link outside the cache: the new file must take
  // its place by rename, never by writing into the old one.
  ASSERT_TRUE(write_file(name, "old cache"));
  const std::string link = s.dir + "/old-link";
  ASSERT_EQ(::link(name.c_str(), link.c_str()), 0);

  ASSERT_EQ(launcher_model_prepare_rom_patch(&m), 1);
  EXPECT_STREQ(m.rom_patch_message, kVerified);
  EXPECT_EQ(std::string(m.patched_rom_path), name);
  EXPECT_EQ(std::string(launcher_model_effective_rom_path(&m)), name);
  EXPECT_EQ(read_text(name), s.result);
  EXPECT_EQ(read_text(link), "old cache");
  EXPECT_EQ(entries(s.cache), std::set<std::string>{fs::path(name).filename().string()});
  const std::string sha = sha1_of(s.result);
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", kelmui_crc32_compute(s.result.data(), s.result.size()));
  EXPECT_EQ(std::string(m.patched_rom_sha1), sha);
  EXPECT_EQ(std::string(m.settings.rom_patch_output_sha1), sha);
  EXPECT_EQ(std::string(m.settings.rom_patch_output_crc), crc);
  EXPECT_EQ(std::string(m.settings.rom_patch_source), s.image);
  // The settings carry the choice back out; the next run prepares the same name again.
  LauncherSettings out{};
  launcher_model_commit(&m, &out);
  EXPECT_EQ(out.rom_patch_enabled, 1);
  EXPECT_EQ(std::string(out.rom_patch_path), s.patch_path);
  ASSERT_EQ(launcher_model_prepare_rom_patch(&m), 1);
  EXPECT_EQ(entries(s.cache).size(), 1u);
  // The expected SHA-1 may be written in upper case.
  Scene t;
  std::string want = upper(sha1_of(t.result));
  LauncherModel &n = t.start(want.c_str());
  EXPECT_EQ(launcher_model_prepare_rom_patch(&n), 1);
  EXPECT_STREQ(n.rom_patch_message, kVerified);
}

TEST(PatchCache, CacheNameExtensionAndSeparator) {
  struct Case {
    const char *image_name;
    const char *cache_suffix;  // appended to the scene's cache folder in the descriptor
    const char *ext;
    const char *sep;  // what joins the folder as given and the digests
  } cases[] = {
      {"Game.SMC", "", ".SMC", "/"},
      {"game", "", ".rom", "/"},
      {"game.abcdefghijk", "", ".abcdefghijk", "/"},  // 12 characters with the dot
      {"game.abcdefghijkl", "", ".rom", "/"},         // 13
      {"rev.v2/game", "", ".rom", "/"},               // the only dot lies in the folder
      {"game.nes", "/", ".nes", ""},
      {"game.nes", "\\", ".nes", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.image_name) + " " + c.cache_suffix);
    Scene s;
    s.image_name = c.image_name;
    std::string given = s.cache + c.cache_suffix;
    s.cache = given;
    LauncherModel &m = s.start();
    ASSERT_EQ(launcher_model_prepare_rom_patch(&m), 1) << m.rom_patch_message;
    std::string want = given + c.sep + sha1_of(s.content) + "-" + sha1_of(s.patch) + c.ext;
    EXPECT_EQ(std::string(m.patched_rom_path), want);
    EXPECT_EQ(read_text(want), s.result);
  }
}

TEST(PatchCache, StatusSentences) {
  const std::string too_large = "Patch rejected: the patched ROM would be larger than 64 MB.";
  struct Case {
    const char *name;
    std::function<void(Scene &)> before;            // before init
    std::function<void(Scene &, LauncherModel &)> after;  // after the patch was chosen
    int result;
    std::string message;
    const char *expected_sha1 = "result";
  } cases[] = {
      {"source_not_verified", [](Scene &s) { s.host.expect_sha1_of("another image"); }, nullptr, 0,
       "The source ROM must verify before applying a patch."},
      {"source_verified_without_sha1", nullptr,
       [](Scene &s, LauncherModel &m) {
         // Verified by a SHA-256 alone: the cache name has no source SHA-1 to use.
         static uint8_t sha[1][32];
         kelmui_sha256_compute(s.content.data(), s.content.size(), sha[0]);
         m.info.expected_sha1_count = 0;
         m.info.expected_sha256 = sha;
         m.info.expected_sha256_count = 1;
         m.sha256_match = 1;
         m.rom_sha1_hex[0] = 0;
       },
       0, "The source ROM must verify before applying a patch."},
      {"no_cache_folder", nullptr, [](Scene &, LauncherModel &m) { m.info.rom_patch_cache_dir = ""; }, 0,
       "Patch file or cache directory is unavailable."},
      {"patch_missing", nullptr, [](Scene &s, LauncherModel &) { fs::remove(s.patch_path); }, 0,
       "Could not read the source ROM or patch file."},
      {"image_gone", nullptr, [](Scene &s, LauncherModel &) { fs::remove(s.image); }, 0,
       "Could not read the source ROM or patch file."},
      {"patch_is_a_folder", nullptr,
       [](Scene &s, LauncherModel &m) { launcher_model_set_rom_patch(&m, s.cache.c_str()); }, 0,
       "Could not read the source ROM or patch file."},
      {"patch_cut_off", [](Scene &s) { s.patch = "PATCH" + ips_record(0, "HACK"); }, nullptr, 0,
       "Patch rejected: wrong source, invalid data, or checksum failure."},
      {"bps_for_another_source", [](Scene &s) { s.patch = bps_for("other", "x"); }, nullptr, 0,
       "Patch rejected: wrong source, invalid data, or checksum failure."},
      {"result_too_large", [](Scene &s) { s.patch = "IPS32" + ips_record(0xFFFFFFF0ull, "x", 4) + "EEOF"; }, nullptr,
       0, too_large},
      {"patch_file_too_large", nullptr,
       [](Scene &s, LauncherModel &) {
         int fd = open(s.patch_path.c_str(), O_WRONLY);
         ASSERT_GE(fd, 0);
         EXPECT_EQ(ftruncate(fd, off_t(65) << 20), 0);  // sparse: costs no disk
         close(fd);
       },
       0, "The source ROM or patch file is larger than 64 MB."},
      {"other_release", nullptr, nullptr, 0, "This executable was built for a different patch release.",
       "0123456789012345678901234567890123456789"},
      {"cache_path_too_long",
       [](Scene &s) {
         s.cache += "/" + std::string(220, 'a') + "/" + std::string(220, 'b');
         fs::create_directories(s.cache);
       },
       nullptr, 0, "The patched-ROM cache path is too long."},
      {"cache_folder_missing", [](Scene &s) { fs::remove(s.cache); }, nullptr, 0,
       "Could not write the patched-ROM cache."},
      {"cache_folder_is_a_file",
       [](Scene &s) {
         fs::remove(s.cache);
         write_file(s.cache, "a file");
       },
       nullptr, 0, "Could not write the patched-ROM cache."},
      {"cache_name_is_a_folder",
       [](Scene &s) { fs::create_directories(s.cache_name(".SMC")); }, nullptr, 0,
       "Could not write the patched-ROM cache."},
      // Success says only what was checked.
      {"ips_without_expected_sha1", nullptr, nullptr, 1,
       "Patch prepared; there was no checksum to verify it against.", nullptr},
      {"bps_without_expected_sha1", [](Scene &s) { s.patch = bps_for(s.content, s.result); }, nullptr, 1,
       "Patch prepared; the patch's own checksums matched.", nullptr},
      {"bps_with_expected_sha1", [](Scene &s) { s.patch = bps_for(s.content, s.result); }, nullptr, 1, kVerified},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    if (c.before) c.before(s);
    std::set<std::string> before = entries(s.cache);
    LauncherModel &m = s.start(c.expected_sha1);
    if (c.after) c.after(s, m);
    EXPECT_EQ(launcher_model_prepare_rom_patch(&m), c.result);
    EXPECT_EQ(std::string(m.rom_patch_message), c.message);
    if (c.result) {
      EXPECT_EQ(read_text(m.patched_rom_path), s.result);
    } else {
      // Nothing prepared, nothing left behind.
      EXPECT_STREQ(m.patched_rom_path, "");
      EXPECT_STREQ(launcher_model_effective_rom_path(&m), s.image.c_str());
      EXPECT_EQ(entries(s.cache), before);
      EXPECT_STREQ(m.settings.rom_patch_output_sha1, "");
      EXPECT_STREQ(m.settings.rom_patch_output_crc, "");
    }
  }
}

TEST(PatchCache, FailedStepsLeaveTheOldCache) {
  struct Case {
    const char *name;
    std::function<void()> arm, disarm;
    const char *message;
  } cases[] = {
      {"disk_full", nullptr, nullptr, "Could not write the patched-ROM cache."},
      {"rename_fails", [] { g_fail_rename = true; }, [] { g_fail_rename = false; },
       "Could not publish the patched-ROM cache."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    LauncherModel &m = s.start();
    ASSERT_EQ(launcher_model_prepare_rom_patch(&m), 1);
    const std::string name = m.patched_rom_path;
    ASSERT_TRUE(write_file(name, "old cache"));
    const std::set<std::string> before = entries(s.cache);
    int result;
    if (!c.arm) {
      FileSizeLimit limit(100);  // the image is 4 KB
      result = launcher_model_prepare_rom_patch(&m);
    } else {
      c.arm();
      result = launcher_model_prepare_rom_patch(&m);
      c.disarm();
    }
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(m.rom_patch_message, c.message);
    EXPECT_EQ(read_text(name), "old cache");
    EXPECT_EQ(entries(s.cache), before);                // no temporary file left
    EXPECT_EQ(std::string(m.patched_rom_path), name);  // as it was before the call
  }
}

TEST(PatchCache, ChoosingTogglingAndClearing) {
  Scene s;
  LauncherModel &m = s.start();
  ASSERT_EQ(launcher_model_prepare_rom_patch(&m), 1);
  ASSERT_TRUE(m.patched_rom_path[0]);
  // Toggling off forgets the prepared file; preparing then asks for no patch.
  launcher_model_toggle_rom_patch(&m);
  EXPECT_EQ(m.settings.rom_patch_enabled, 0);
  EXPECT_STREQ(m.patched_rom_path, "");
  EXPECT_STREQ(m.patched_rom_sha1, "");
  EXPECT_EQ(launcher_model_prepare_rom_patch(&m), 1);
  EXPECT_EQ(std::string(m.settings.rom_patch_source), s.image);
  EXPECT_STREQ(m.settings.rom_patch_output_sha1, "");
  EXPECT_STREQ(launcher_model_effective_rom_path(&m), s.image.c_str());
  launcher_model_toggle_rom_patch(&m);
  EXPECT_EQ(m.settings.rom_patch_enabled, 1);
  // Choosing another patch forgets the prepared file and the last sentence.
  ASSERT_EQ(launcher_model_prepare_rom_patch(&m), 1);
  launcher_model_set_rom_patch(&m, s.patch_path.c_str());
  EXPECT_STREQ(m.patched_rom_path, "");
  EXPECT_STREQ(m.rom_patch_message, "");
  // Choosing another image forgets it too.
  ASSERT_EQ(launcher_model_prepare_rom_patch(&m), 1);
  launcher_model_set_rom(&m, s.image.c_str());
  EXPECT_STREQ(m.patched_rom_path, "");
  // Clearing empties every patch field.
  ASSERT_EQ(launcher_model_prepare_rom_patch(&m), 1);
  launcher_model_clear_rom_patch(&m);
  EXPECT_EQ(m.settings.rom_patch_enabled, 0);
  for (const char *field : std::initializer_list<const char *>{
           m.settings.rom_patch_path, m.settings.rom_patch_source, m.settings.rom_patch_output_sha1,
           m.settings.rom_patch_output_crc, m.patched_rom_path, m.patched_rom_sha1, m.rom_patch_message})
    EXPECT_STREQ(field, "");
  // Toggling on with no patch file keeps it off and says why; an empty choice switches it off.
  launcher_model_toggle_rom_patch(&m);
  EXPECT_EQ(m.settings.rom_patch_enabled, 0);
  EXPECT_STREQ(m.rom_patch_message, "Select a patch file first.");
  launcher_model_set_rom_patch(&m, s.patch_path.c_str());
  launcher_model_set_rom_patch(&m, nullptr);
  EXPECT_EQ(m.settings.rom_patch_enabled, 0);
  EXPECT_EQ(launcher_model_prepare_rom_patch(nullptr), 1);

  // A descriptor without the offer: choosing and toggling change nothing, and nothing is prepared.
  TestHost plain;
  std::string image = s.dir + "/plain.nes";
  ASSERT_TRUE(write_file(image, s.content));
  plain.settings.rom_patch_enabled = 1;
  launcher_copy_text(plain.settings.rom_patch_path, kLauncherPathMax, s.patch_path.c_str());
  LauncherModel &p = plain.init(image.c_str());
  EXPECT_EQ(p.settings.rom_patch_enabled, 0);
  launcher_model_set_rom_patch(&p, s.patch_path.c_str());
  launcher_model_toggle_rom_patch(&p);
  EXPECT_EQ(p.settings.rom_patch_enabled, 0);
  EXPECT_EQ(launcher_model_prepare_rom_patch(&p), 1);
  EXPECT_STREQ(p.patched_rom_path, "");
}

}  // namespace
