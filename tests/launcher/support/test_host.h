// A small test host for the launcher model: a descriptor builder over one zeroed LauncherGameInfo
// and fake callbacks (netplay, BIOS verify and check, graphics presets, discs) that answer only what
// their contracts allow, counting every call.
// Test-only; one host at a time (the fakes report into process-wide counters).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/digest.h"
#include "launcher/model/model.h"
#include "launcher/mods/mod_table.h"
#include "test_host_descriptor.h"

struct FakeCalls {
  int view_changed_on = 0, view_changed_off = 0;
  int set_max_players = 0, last_max_players = -1;
  int bios_verify = 0;
  std::string last_bios_path, last_game_path;
  int identify = 0, match_sbi = 0, memcard = 0, tpak = 0;
  int bios_check = 0;
  int quality_apply = 0, last_quality_preset = -1, quality_redetect = 0;
};

inline FakeCalls &fake_calls() {
  static FakeCalls c;
  return c;
}

// What the fake netplay service answers; negative values mean "operation absent".
struct FakeNetplay {
  const char *player_name = nullptr;
  const char *lobby_url = nullptr;
  int room_max = -1;
  int set_max_answer = -1;
  int in_room = -1;
  int rollback = -1;
  int input_delay = -1;
};

// What the fake BIOS verify callback answers.
struct FakeBios {
  int answer = 1;  // 0: cannot judge
  LauncherBiosVerdict verdict{};
};

// What the fake mod service answers, and the log of its calls ("commit:PATH", "check:PATH",
// "stamp", "last_error", "failed_count", "get_failed:I"). The commit may run on the launcher's
// worker thread, so the log takes a lock.
struct FakeMods {
  int check_before_play = 1;
  int check_answer = 1;   // 1 ready, 0 a commit is needed, other: failure
  int commit_answer = 1;  // non-zero success
  const char *error = nullptr;
  int failed = 0;          // packages that could not be loaded
  bool feature_ops = false;
  bool no_check = false;   // check and stamp absent
  enum Throw { NONE, STD, OTHER } check_throws = NONE, commit_throws = NONE;
  uint64_t stamp = 1;
  std::mutex lock;
  std::vector<std::string> log;
  void note(const std::string &s) {
    std::lock_guard<std::mutex> g(lock);
    log.push_back(s);
  }
  int count(const std::string &prefix) {
    std::lock_guard<std::mutex> g(lock);
    int n = 0;
    for (const std::string &s : log) n += s.rfind(prefix, 0) == 0;
    return n;
  }
};

// What the fake quality callbacks do: a preset writes its number into supersampling and twice it
// into aa; re-detection answers `redetect`.
struct FakeQuality {
  int redetect = 0;
};

struct TestHost {
  LauncherGameInfo info{};
  LauncherSettings settings{};
  LauncherSettings defaults{};
  KelmLauncherCNetplayCallbacks netplay_table{};
  FakeNetplay netplay;
  FakeBios bios;
  KelmLauncherCModCallbacks mods_table{};
  FakeMods mods;
  FakeQuality quality;
  std::vector<LauncherDiscEntry> discs;
  std::vector<std::string> disc_texts;
  LauncherModel model{};

  // The host keeps the setup sidecars unless a test clears it (inside a folder of its own), so
  // that no test writes rom.cfg, disc.cfg or bios.cfg where another one reads them.
  TestHost() {
    fake_calls() = FakeCalls();
    current() = this;
    info.host_keeps_sidecars = 1;
  }
  ~TestHost() { current() = nullptr; }
  static TestHost *&current() {
    static TestHost *h = nullptr;
    return h;
  }

  TestHost &console(const char *name) {
    info.console_name = name;
    return *this;
  }
  TestHost &with_defaults() {
    info.defaults = &defaults;
    return *this;
  }
  TestHost &with_view_changed() {
    info.view_changed = [](int32_t active) { (active ? fake_calls().view_changed_on : fake_calls().view_changed_off)++; };
    return *this;
  }
  TestHost &with_netplay(bool offered) {
    netplay_table.user = this;
    netplay_table.default_player_name = [](void *u) -> const char * {
      return static_cast<TestHost *>(u)->netplay.player_name;
    };
    netplay_table.get_lobby_url = [](void *u) -> const char * { return static_cast<TestHost *>(u)->netplay.lobby_url; };
    if (netplay.room_max >= 0)
      netplay_table.room_max_players = [](void *u, int32_t, int32_t) -> int32_t { return static_cast<TestHost *>(u)->netplay.room_max; };
    netplay_table.set_max_players = [](void *u, int32_t n) -> int32_t {
      fake_calls().set_max_players++;
      fake_calls().last_max_players = n;
      return static_cast<TestHost *>(u)->netplay.set_max_answer;
    };
    if (netplay.in_room >= 0)
      netplay_table.in_room = [](void *u) -> int32_t { return static_cast<TestHost *>(u)->netplay.in_room; };
    if (netplay.rollback >= 0)
      netplay_table.rollback_enabled = [](void *u) -> int32_t { return static_cast<TestHost *>(u)->netplay.rollback; };
    if (netplay.input_delay >= 0)
      netplay_table.input_delay = [](void *u) -> int32_t { return static_cast<TestHost *>(u)->netplay.input_delay; };
    offer_netplay(info, &netplay_table, offered);
    return *this;
  }
  // A BIOS slot whose verify callback answers from `bios` and records its arguments.
  TestHost &with_bios_verify() {
    info.bios_required = 1;
    info.bios_name = "Test BIOS";
    info.bios_verify_user = this;
    info.bios_verify = [](void *u, const char *bios, const char *game, LauncherBiosVerdict *out) -> int32_t {
      FakeCalls &c = fake_calls();
      c.bios_verify++;
      c.last_bios_path = bios ? bios : "(null)";
      c.last_game_path = game ? game : "(null)";
      TestHost *h = static_cast<TestHost *>(u);
      if (!h->bios.answer) return 0;
      *out = h->bios.verdict;
      return 1;
    };
    return *this;
  }
  // A mod service answering from `mods`; set its answers before init.
  TestHost &with_mods() {
    KelmLauncherCModCallbacks &t = mods_table;
    t = KelmLauncherCModCallbacks{};
    t.user = this;
    t.commit = [](void *u, const char *path) -> int32_t {
      FakeMods &f = static_cast<TestHost *>(u)->mods;
      f.note(std::string("commit:") + (path ? path : "(null)"));
      if (f.commit_throws == FakeMods::STD) throw std::runtime_error("commit blew up");
      if (f.commit_throws == FakeMods::OTHER) throw 7;
      return f.commit_answer;
    };
    t.last_error = [](void *u) -> const char * {
      FakeMods &f = static_cast<TestHost *>(u)->mods;
      f.note("last_error");
      return f.error;
    };
    t.failed_count = [](void *u) -> int32_t {
      FakeMods &f = static_cast<TestHost *>(u)->mods;
      f.note("failed_count");
      return f.failed;
    };
    t.get_failed = [](void *u, int32_t i, KelmLauncherCModDiagnostic *out) -> int32_t {
      static_cast<TestHost *>(u)->mods.note("get_failed:" + std::to_string(i));
      std::snprintf(out->subject, sizeof out->subject, "broken-%d", i);
      std::snprintf(out->message, sizeof out->message, "manifest line %d", i + 1);
      return 1;
    };
    if (!mods.no_check) {
      t.check = [](void *u, const char *path) -> int32_t {
        FakeMods &f = static_cast<TestHost *>(u)->mods;
        f.note(std::string("check:") + (path ? path : "(null)"));
        if (f.check_throws == FakeMods::STD) throw std::runtime_error("check blew up");
        if (f.check_throws == FakeMods::OTHER) throw 7;
        return f.check_answer;
      };
      t.stamp = [](void *u) -> uint64_t {
        FakeMods &f = static_cast<TestHost *>(u)->mods;
        f.note("stamp");
        return f.stamp;
      };
    }
    if (mods.feature_ops) {
      t.feature_count = [](void *) -> int32_t { return 0; };
      t.get_feature = [](void *, int32_t, KelmLauncherCModFeature *) -> int32_t { return 0; };
      t.get_feature_option = [](void *, const char *, const KelmLauncherCModFeature *, int32_t,
                                KelmLauncherCModOption *) -> int32_t { return 0; };
      t.set_feature_enabled = [](void *, const char *, const KelmLauncherCModFeature *, int32_t) -> int32_t {
        return 0;
      };
      t.set_feature_option = [](void *, const char *, const KelmLauncherCModFeature *, const KelmLauncherCModOption *,
                                const char *) -> int32_t { return 0; };
    }
    t.check_before_play = mods.check_before_play;
    info.mods = &mods_table;
    return *this;
  }
  // A BIOS slot with only the plain check callback (no user word: it reports through current()).
  TestHost &with_bios_check() {
    info.bios_required = 1;
    info.bios_check_fn = [](const char *bios, LauncherBiosVerdict *out) -> int32_t {
      FakeCalls &c = fake_calls();
      c.bios_check++;
      c.last_bios_path = bios ? bios : "(null)";
      TestHost *h = current();
      if (!h->bios.answer) return 0;
      *out = h->bios.verdict;
      return 1;
    };
    return *this;
  }
  // Graphics presets: bit i-1 of mask offers preset i.
  TestHost &with_quality(uint32_t mask) {
    info.quality_mask = mask;
    info.quality_apply_fn = [](int32_t preset, LauncherSettings *s) -> int32_t {
      fake_calls().quality_apply++;
      fake_calls().last_quality_preset = preset;
      s->supersampling = preset;
      s->aa = 2 * preset;
      return 1;
    };
    info.quality_redetect_fn = [](LauncherModel *) -> int32_t {
      fake_calls().quality_redetect++;
      return current()->quality.redetect;
    };
    return *this;
  }
  TestHost &disc(int number, const char *label, const std::string &path) {
    disc_texts.push_back(label ? label : "");
    disc_texts.push_back(path);
    discs.push_back({number, label ? "" : nullptr, nullptr});
    return *this;
  }
  // Binds the disc table's texts once every disc is added (the vectors no longer move).
  void bind_discs(int declared) {
    for (size_t i = 0; i < discs.size(); i++) {
      if (discs[i].label) discs[i].label = disc_texts[2 * i].c_str();
      discs[i].path = disc_texts[2 * i + 1].c_str();
    }
    info.discs = discs.data();
    info.disc_count = declared;
  }

  // ---- Media beside the image (texts kept here so that the descriptor's pointers stay valid)
  std::deque<std::string> kept;
  const char *keep(const std::string &text) {
    kept.push_back(text);
    return kept.back().c_str();
  }
  // Declares the SHA-1 of `covered` (the bytes the launcher hashes), so that an image holding them verifies.
  TestHost &expect_sha1_of(const std::string &covered) {
    uint8_t digest[20];
    char hex[41];
    kelmui_sha1_compute(covered.data(), covered.size(), digest);
    kelmui_sha1_hex(digest, hex);
    sha1_entry = keep(hex);
    info.expected_sha1 = &sha1_entry;
    info.expected_sha1_count = 1;
    return *this;
  }
  const char *sha1_entry = nullptr;
  // The ROM patch rows, with a cache folder and the SHA-1 the patched image must have (null: none).
  TestHost &with_rom_patch(const std::string &cache_dir, const char *expected_result_sha1 = nullptr) {
    info.offer_rom_patch = 1;
    info.rom_patch_cache_dir = keep(cache_dir);
    info.rom_patch_expected_sha1 = expected_result_sha1 ? keep(expected_result_sha1) : nullptr;
    return *this;
  }
  TestHost &with_sram(const std::string &path) {
    info.sram_path = keep(path);
    return *this;
  }
  TestHost &with_password_record(const std::string &path, int file_size, int offset) {
    info.password_record_path = keep(path);
    info.password_file_size = file_size;
    info.password_record_offset = offset;
    return *this;
  }
  TestHost &with_password_text(const std::string &path) {
    info.password_text_path = keep(path);
    return *this;
  }
  TestHost &with_msu1(const std::string &patch_path) {
    info.offer_msu1 = 1;
    info.msu1_patch_path = keep(patch_path);
    return *this;
  }

  LauncherModel &init(const char *rom = nullptr, bool with_settings = true) {
    launcher_model_init(&model, with_settings ? &settings : nullptr, &info, rom);
    return model;
  }
};

// Runs the rest of a scope inside another working folder, then returns to the previous one.
struct InFolder {
  char old[4096];
  explicit InFolder(const std::string &dir) {
    if (!getcwd(old, sizeof old)) old[0] = 0;
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  ~InFolder() {
    if (old[0] && chdir(old) != 0) ADD_FAILURE() << "cannot return to " << old;
  }
};
