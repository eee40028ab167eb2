// Netplay session text: the registry's limits, the written text and its wire form, applying a text
// (every refusal leaves the settings as they were), and a fuzz run of mutated texts.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "runtime/netplay_session.h"
#include "runtime/cyc.h"
#include "runtime/runner.h"
#include "runtime/testing.h"

namespace {

// Two settings of the running program (native execution, video mode) and two of a pretend host.
struct Settings {
  uint8_t native;
  uint32_t video;
  int region;
  // Holds 23 letters and the terminating zero, the limit that apply_name keeps to.
  char name[24];
  // Names are compared as strings, so leftover bytes behind the terminator do not count: "before"
  // overwritten by "peer" leaves a stray "e" after the zero and still equals a fresh "peer".
  bool operator==(const Settings &o) const {
    return native == o.native && video == o.video && region == o.region && std::strcmp(name, o.name) == 0;
  }
};
// Only region and name are used here; native and video stay 0, because now() reads those two from
// the running program.
Settings host_region_name = {0, 0, 0, "local"};
Settings local;  // what restore puts back
// Counts calls of finalize(): one for each text taken, none for a refusal or a restore.
int finalized = 0;

// Gathers the program's globals and the pretend host's fields into one value, so a test can
// compare all four settings around a call with a single ==.
Settings now() {
  Settings s{cyc_run_native, cyc_video_mode(), host_region_name.region, {}};
  std::memcpy(s.name, host_region_name.name, sizeof s.name);
  return s;
}

// Strict decimal in [lo, hi]; anything else is refused.
bool parse_number(const char *text, long lo, long hi, long *out) {
  // The empty text must be refused here, since the digit loop would let it pass. At most three
  // characters also keep strtol far from overflow: "999" goes on to the range check, "9992" stops
  // here.
  if (!*text || std::strlen(text) > 3) return false;
  for (const char *p = text; *p; p++)
    if (*p < '0' || *p > '9') return false;
  *out = std::strtol(text, nullptr, 10);
  // The number is already stored when the range check fails, so callers may use it only after
  // true. Leading zeros are accepted: "02" gives 2.
  return *out >= lo && *out <= hi;
}

void describe_native(char *b, size_t n) { std::snprintf(b, n, "%u", cyc_run_native); }
bool apply_native(const char *v) {
  long x;
  if (!parse_number(v, 0, 1, &x)) return false;
  cyc_run_native = uint8_t(x);
  return true;
}
// This and the other restore functions read local, which SetUp fills, so they go back to the
// settings from before any session, not to those before the latest apply.
void restore_native() { cyc_run_native = local.native; }

void describe_video(char *b, size_t n) { std::snprintf(b, n, "%u", cyc_video_mode()); }
// "fit" is not a number and apply_video would refuse it, so a test can tell at once whether a text
// came from the offer or from the description.
void offer_video(char *b, size_t n) { std::snprintf(b, n, "fit"); }
// Takes 0 to 4 and sets the mode only after the whole value has passed, so a refusal here changes
// nothing, unlike one in apply_name.
bool apply_video(const char *v) {
  long x;
  if (!parse_number(v, 0, 4, &x)) return false;
  cyc_video_set_mode(CycVideoMode(x));
  return true;
}
void restore_video() { cyc_video_set_mode(local.video); }

void describe_region(char *b, size_t n) { std::snprintf(b, n, "%d", host_region_name.region); }
bool apply_region(const char *v) {
  long x;
  if (!parse_number(v, 0, 1, &x)) return false;
  host_region_name.region = int(x);
  return true;
}
void restore_region() { host_region_name.region = local.region; }

void describe_name(char *b, size_t n) { std::snprintf(b, n, "%s", host_region_name.name); }
// Takes letters only, up to 23; a refused value may leave a half-written name, as careless hosts do.
bool apply_name(const char *v) {
  size_t i = 0;
  for (; v[i]; i++) {
    // The limit is tested before the write, so index 23 stays free for the terminator. Letters
    // stored before the refusal remain: "a1" over "before" leaves "aefore", which the session has
    // to undo.
    if (i >= sizeof host_region_name.name - 1 || !std::isalpha((unsigned char)v[i])) return false;
    host_region_name.name[i] = v[i];
  }
  if (!i) return false;
  host_region_name.name[i] = 0;
  return true;
}
void restore_name() { std::snprintf(host_region_name.name, sizeof host_region_name.name, "%s", local.name); }

void finalize() { finalized++; }

// The keys stand in the order of register_all(), so describe() must return exactly this text once
// it has been applied.
const char VALID[] = "nes-session/1\nnative=1\nvideo=2\nregion=1\nname=peer\n";

class NetplaySession : public ::testing::Test {
 protected:
  // Each test starts with an empty registry and known settings. The order matters: local is taken
  // last, after the reset and the assignments, because it is what the restore functions return to.
  void SetUp() override {
    nes_netplay_session_clear();
    cyc_presentation_reset();
    cyc_run_native = 1;
    host_region_name.region = 0;
    std::snprintf(host_region_name.name, sizeof host_region_name.name, "local");
    local = now();
    finalized = 0;
  }
  // Tests here may end with native execution off, and the switch is a global that outlives the
  // fixture.
  void TearDown() override { cyc_run_native = 1; }
  static void register_all() {
    ASSERT_TRUE(nes_netplay_session_register("native", describe_native, apply_native, restore_native));
    ASSERT_TRUE(nes_netplay_session_register("video", describe_video, apply_video, restore_video));
    ASSERT_TRUE(nes_netplay_session_register("region", describe_region, apply_region, restore_region));
    ASSERT_TRUE(nes_netplay_session_register("name", describe_name, apply_name, restore_name));
    nes_netplay_session_set_finalize(finalize);
  }
  // A returned length equal to or above the capacity means a cut text. With the four keys the
  // longest text is 69 characters (a 23-letter name), so 512 leaves ample room.
  static std::string describe() {
    char b[512];
    const size_t n = nes_netplay_session_describe(b, sizeof b);
    EXPECT_LT(n, sizeof b);
    return b;
  }
};

TEST_F(NetplaySession, RegistryLimits) {
  EXPECT_FALSE(nes_netplay_session_register("", describe_region, apply_region, nullptr));
  EXPECT_FALSE(nes_netplay_session_register(nullptr, describe_region, apply_region, nullptr));
  EXPECT_FALSE(nes_netplay_session_register("k", nullptr, apply_region, nullptr)) << "describe is required";
  EXPECT_FALSE(nes_netplay_session_register("k", describe_region, nullptr, nullptr)) << "apply is required";
  EXPECT_FALSE(nes_netplay_session_register(std::string(32, 'k').c_str(), describe_region, apply_region, nullptr));
  EXPECT_TRUE(nes_netplay_session_register(std::string(31, 'k').c_str(), describe_region, apply_region, nullptr));
  // The 31-character key above took the first place, so these eleven fill the registry to its
  // limit of twelve.
  for (int i = 1; i < 12; i++)
    EXPECT_TRUE(nes_netplay_session_register(("key" + std::to_string(i)).c_str(), describe_region, apply_region,
                                             nullptr))
        << i;
  EXPECT_FALSE(nes_netplay_session_register("thirteenth", describe_region, apply_region, nullptr));
  EXPECT_TRUE(nes_netplay_session_register("key3", describe_name, apply_name, nullptr))
      << "an existing key takes new functions even when the registry is full";
  EXPECT_TRUE(nes_netplay_session_set_offer("key3", offer_video));
  EXPECT_FALSE(nes_netplay_session_set_offer("thirteenth", offer_video));
  char b[1024];
  nes_netplay_session_describe(b, sizeof b);
  // key3 now describes with its new function but keeps its place before key4: replacing a key does
  // not move it to the end.
  EXPECT_NE(std::strstr(b, "\nkey3=local\nkey4=0\n"), nullptr) << b;
  nes_netplay_session_describe_offer(b, sizeof b);
  // key4 has no offer function, so its ordinary description stands in the offer text.
  EXPECT_NE(std::strstr(b, "\nkey3=fit\nkey4=0\n"), nullptr) << b;
}

TEST_F(NetplaySession, DescribeWritesTheKeysInRegistrationOrder) {
  ASSERT_TRUE(nes_netplay_session_register("region", describe_region, apply_region, restore_region));
  ASSERT_TRUE(nes_netplay_session_register("video", describe_video, apply_video, restore_video));
  EXPECT_EQ(describe(), "nes-session/1\nregion=0\nvideo=0\n");
  ASSERT_TRUE(nes_netplay_session_set_offer("video", offer_video));
  char b[64];
  // 14 characters of header, 9 of "region=0" and 10 of "video=fit", each with its newline, make
  // 33.
  EXPECT_EQ(nes_netplay_session_describe_offer(b, sizeof b), 33u);
  EXPECT_STREQ(b, "nes-session/1\nregion=0\nvideo=fit\n");
  EXPECT_EQ(describe(), "nes-session/1\nregion=0\nvideo=0\n") << "the offer does not change the description";

  // Cut texts: writing stops once the text reaches the capacity, the length so far is returned and
  // the buffer stays terminated.
  char small[20];
  // Filling with 'x' makes a missing terminator show up in the string comparison.
  std::memset(small, 'x', sizeof small);
  // The header's 14 characters are below 20, so region is added and brings the length to 23; that
  // reaches the capacity and video is left out. The buffer keeps the first 19 characters and a
  // zero.
  EXPECT_EQ(nes_netplay_session_describe(small, sizeof small), 23u);
  EXPECT_STREQ(small, "nes-session/1\nregio");
  char tiny[4];
  EXPECT_EQ(nes_netplay_session_describe(tiny, sizeof tiny), 14u) << "the header alone stops the keys";
  EXPECT_STREQ(tiny, "nes");
  EXPECT_EQ(nes_netplay_session_describe(nullptr, 100), 0u);
  EXPECT_EQ(nes_netplay_session_describe(b, 0), 0u);
}

TEST_F(NetplaySession, ApplyTakesAWholeTextThenRestorePutsTheLocalSettingsBack) {
  register_all();
  // Starts with old text to show that a success empties the message buffer.
  char error[128] = "stale";
  ASSERT_TRUE(nes_netplay_session_apply(VALID, error, sizeof error)) << error;
  EXPECT_STREQ(error, "");
  EXPECT_EQ(finalized, 1);
  EXPECT_EQ(cyc_run_native, 1);
  EXPECT_EQ(cyc_video_mode(), 2u);
  EXPECT_EQ(host_region_name.region, 1);
  EXPECT_STREQ(host_region_name.name, "peer");
  EXPECT_EQ(describe(), VALID) << "a described session applies back to itself";
  // Empty lines are skipped, lines may come in any order and the last line needs no newline.
  ASSERT_TRUE(nes_netplay_session_apply("nes-session/1\n\nname=other\n\nregion=0\nvideo=1\nnative=0", error,
                                        sizeof error))
      << error;
  EXPECT_EQ(cyc_run_native, 0);
  EXPECT_STREQ(host_region_name.name, "other");
  nes_netplay_session_restore();
  EXPECT_TRUE(now() == local);
  // Two texts were applied, so the count is 2: restore does not call finalize.
  EXPECT_EQ(finalized, 2);
}

TEST_F(NetplaySession, EmptyBodyWithoutKeysSucceeds) {
  // With no keys registered nothing is left unsettled, so the header alone is a complete text. A
  // null message buffer of size 0 is accepted on success and on refusal.
  EXPECT_TRUE(nes_netplay_session_apply("nes-session/1\n", nullptr, 0));
  EXPECT_FALSE(nes_netplay_session_apply("nes-session/1\nx=1\n", nullptr, 0)) << "no key is registered";
}

TEST_F(NetplaySession, RefusedTextsLeaveEverySettingAsItWas) {
  register_all();
  // All four values differ from local, so a refusal that merely called the restore functions would
  // be caught: the settings must return to this earlier session.
  ASSERT_TRUE(nes_netplay_session_apply("nes-session/1\nnative=0\nvideo=3\nregion=1\nname=before\n", nullptr, 0));
  const Settings before = now();
  const int finalized_before = finalized;
  const std::string overlong = "name=" + std::string(155, 'a');  // 160 characters
  const struct {
    const char *name;
    std::string text, error;
  } cases[] = {
      {"empty", "", "not a nes-session/1 configuration"},
      {"other version", "nes-session/2\nnative=1\n", "not a nes-session/1 configuration"},
      {"header without newline", "nes-session/1", "not a nes-session/1 configuration"},
      {"no equals sign", "nes-session/1\nnative=1\nvideo\n", "malformed line 'video'"},
      {"unknown key", "nes-session/1\nnative=1\nspeed=2\n", "unknown session key 'speed'"},
      {"key with a space", "nes-session/1\nnative =1\n", "unknown session key 'native '"},
      {"out of range", "nes-session/1\nnative=1\nvideo=9\nregion=0\nname=x\n", "cannot apply video=9"},
      {"refused after others were taken", "nes-session/1\nregion=0\nnative=1\nvideo=1\nname=a1\n",
       "cannot apply name=a1"},
      {"missing key", "nes-session/1\nnative=1\nvideo=1\nregion=0\n", "host did not settle 'name'"},
      {"overlong line", "nes-session/1\n" + overlong + "\nnative=1\nvideo=1\nregion=0\n",
       "session line longer than 159 characters: '" + overlong.substr(0, 40) + "...'"},
  };
  // Several rows fail only after earlier lines were acceptable. In the a1 row region, native and
  // video come first and the name is half written, so all four settings need putting back.
  for (const auto &c : cases) {
    char error[256] = "stale";
    EXPECT_FALSE(nes_netplay_session_apply(c.text.c_str(), error, sizeof error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_TRUE(now() == before) << c.name << ": settings changed";
    EXPECT_EQ(finalized, finalized_before) << c.name;
  }
  // Too long for apply_name, which stops at 23 letters. That is intended: "cannot apply" instead
  // of the length message proves the line got past the 159-character limit.
  const std::string longest = "name=" + std::string(154, 'a');  // 159 characters: taken
  char error[256];
  EXPECT_FALSE(nes_netplay_session_apply(("nes-session/1\n" + longest + "\nnative=1\nvideo=1\nregion=0\n").c_str(),
                                         error, sizeof error));
  EXPECT_STREQ(error, ("cannot apply " + longest).c_str()) << "a 159-character line is read whole";
  char cut[12];
  EXPECT_FALSE(nes_netplay_session_apply("nes-session/1\nspeed=2\n", cut, sizeof cut));
  EXPECT_STREQ(cut, "unknown ses") << "the message is cut to the caller's buffer";
  EXPECT_FALSE(nes_netplay_session_apply(nullptr, nullptr, 0));
}

TEST_F(NetplaySession, WireFormRoundTrip) {
  const char text[] = "nes-session/1\nregion=0\n";
  char wire[64], back[64];
  nes_netplay_session_to_wire(text, wire, sizeof wire);
  EXPECT_STREQ(wire, "nes-session/1;region=0;");
  nes_netplay_session_from_wire(wire, back, sizeof back);
  EXPECT_STREQ(back, text);
  // Six bytes hold five characters and the terminator, so the wire text is cut to "nes-s".
  char cut[6] = "xxxxx";
  nes_netplay_session_to_wire(text, cut, sizeof cut);
  EXPECT_STREQ(cut, "nes-s");
  nes_netplay_session_from_wire(nullptr, back, sizeof back);
  EXPECT_STREQ(back, "");
  char one[1] = {'x'};
  nes_netplay_session_to_wire(text, one, 1);
  EXPECT_EQ(one[0], 0);
  // Passes if the call returns; there is no result to look at.
  nes_netplay_session_to_wire(text, nullptr, 10);  // nothing to write into
  char untouched[2] = {'x', 'y'};
  nes_netplay_session_from_wire(text, untouched, 0);
  EXPECT_EQ(untouched[0], 'x');
}

// Mutations of a valid text, thousands of them: each is either taken whole (and then describes back
// to a text that applies again) or refused with one of the messages and the settings unchanged.
TEST_F(NetplaySession, FuzzedTextsAreTakenWholeOrRefusedCleanly) {
  register_all();
  // A fixed seed gives the same mutations on each run, so a failure can be repeated.
  std::mt19937 rng(20261215u);
  // Returns 0 for an empty range instead of dividing by zero; the case that appends a tail needs
  // this when earlier edits emptied the text.
  auto pick = [&rng](size_t n) { return n ? size_t(rng() % n) : 0; };
  const char *const starts[] = {"nes-session/1\nnative=0\nvideo=3\nregion=1\nname=before\n", VALID};
  const char *const messages[] = {"not a nes-session/1 configuration", "malformed line '", "unknown session key '",
                                  "cannot apply ", "host did not settle '", "session line longer than 159"};
  // The picks use sizeof - 1 to leave out the terminator: a zero inside the text would hide
  // everything after it from c_str().
  const char alphabet[] = "=\n;\r\t azAZ09-/nes\x01\x7f\xff";
  int taken = 0, refused = 0;
  for (int it = 0; it < 6000; it++) {
    // Each round starts from one of two known sessions, so a refused text is checked against
    // settings that often differ from the ones it carries.
    ASSERT_TRUE(nes_netplay_session_apply(starts[it & 1], nullptr, 0));
    std::string t = VALID;
    const int edits = 1 + int(pick(4));
    for (int e = 0; e < edits; e++) {
      const size_t at = pick(t.size() + 1);
      switch (pick(8)) {
        case 0: if (!t.empty()) t.erase(pick(t.size()), 1 + pick(3)); break;
        case 1: t.insert(at, 1, alphabet[pick(sizeof alphabet - 1)]); break;
        case 2: if (!t.empty()) t[pick(t.size())] = alphabet[pick(sizeof alphabet - 1)]; break;
        // 150 to 169 equal characters, so the line they land in falls on either side of the
        // 159-character limit.
        case 3: t.insert(at, std::string(150 + pick(20), alphabet[pick(sizeof alphabet - 1)])); break;
        case 4: t.insert(at, "\nnative=" + std::to_string(int(pick(3)))); break;
        case 5: { const size_t nl = t.find('\n', at); if (nl != std::string::npos) t.erase(at, nl - at + 1); } break;
        case 6: t += t.substr(pick(t.size())); break;
        // Puts digits in front of an existing value: "video=2" becomes "video=02", still taken as
        // 2, or "video=12", which is out of range.
        default: { const char *digits[] = {"0", "1", "4", "5", "-1", "999", ""};
          const size_t eq = t.find('=', at); if (eq != std::string::npos) t.insert(eq + 1, digits[pick(7)]); } break;
      }
    }
    const Settings before = now();
    const int finalized_before = finalized;
    char error[96];
    if (nes_netplay_session_apply(t.c_str(), error, sizeof error)) {
      taken++;
      EXPECT_STREQ(error, "");
      EXPECT_EQ(finalized, finalized_before + 1);
      EXPECT_TRUE(nes_netplay_session_apply(describe().c_str(), error, sizeof error)) << error;
    } else {
      refused++;
      bool known = false;
      // Only the beginning is compared, because the rest quotes the mutated text and may be cut at
      // 95 characters.
      for (const char *m : messages) known |= std::strncmp(error, m, std::strlen(m)) == 0;
      EXPECT_TRUE(known) << "unexpected message: " << error;
      EXPECT_TRUE(now() == before) << "settings changed by: " << t;
      EXPECT_EQ(finalized, finalized_before);
    }
    char wire[256], back[256];
    // From 1 to 255, often shorter than the text, so both conversions must cut and still terminate
    // within the capacity.
    const size_t capacity = 1 + pick(sizeof wire - 1);
    nes_netplay_session_to_wire(t.c_str(), wire, capacity);
    nes_netplay_session_from_wire(wire, back, capacity);
    EXPECT_LT(std::strlen(back), capacity);
    // One broken round is enough; going on could repeat the same failure thousands of times.
    if (HasFailure()) break;
  }
  // Guards the test itself: if nearly all mutations went one way, the other branch would hardly be
  // checked.
  EXPECT_GT(taken, 100);
  EXPECT_GT(refused, 1000);
}

}  // namespace
