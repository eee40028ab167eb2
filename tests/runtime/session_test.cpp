// Session layer over a recording game extras table: options taken from the command line in order
// and applied at session start, every hook forwarded with its arguments and the user word.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>
#include "runtime/cyc.h"

namespace {

std::vector<std::string> calls;
int user_word;

std::string user_tag(void *user) { return user == &user_word ? "" : " (wrong user)"; }
void on_start(void *u) { calls.push_back("start" + user_tag(u)); }
void on_frame_begin(void *u) { calls.push_back("frame_begin" + user_tag(u)); }
void on_frame_end(void *u) { calls.push_back("frame_end" + user_tag(u)); }
int on_apply(void *u, const char *name, const char *value) {
  calls.push_back(std::string("apply ") + name + " " + (value ? value : "(null)") + user_tag(u));
  return !(value && std::string(value) == "bad");
}
void on_input(void *u, const uint8_t *pads) {
  char t[32];
  std::snprintf(t, sizeof t, "input %02X %02X", pads[0], pads[1]);
  calls.push_back(t + user_tag(u));
}
void on_event(void *u, const void *data, size_t length) {
  calls.push_back("event " + std::string(static_cast<const char *>(data), length) + user_tag(u));
}
void on_audio_mix(void *u, int16_t *samples, size_t count) {
  for (size_t i = 0; i < count; i++) samples[i] = (int16_t)(samples[i] * 2);
  calls.push_back("audio_mix " + std::to_string(count) + user_tag(u));
}
void on_state_loaded(void *u) { calls.push_back("state_loaded" + user_tag(u)); }

const CycHostExtrasOption OPTIONS[] = {
    {"--mission", 1, "start at mission N"},
    {"--god", 0, nullptr},
    {"--seed", 1, "random seed"},
};

CycHostExtras make_table() {
  CycHostExtras t = {};
  t.user = &user_word;
  t.start = on_start;
  t.frame_begin = on_frame_begin;
  t.frame_end = on_frame_end;
  t.options = OPTIONS;
  t.option_count = 3;
  t.apply_option = on_apply;
  t.input = on_input;
  t.event = on_event;
  t.audio_rate = 44100;
  t.audio_mix = on_audio_mix;
  t.state_loaded = on_state_loaded;
  return t;
}
const CycHostExtras TABLE = make_table();
int extras_asked;

}  // namespace

// The game's definition replaces the runtime's default at link time.
const CycHostExtras *cyc_host_extras() {
  extras_asked++;
  return &TABLE;
}

namespace {

struct Take {
  bool taken, needs_value;
  int index;
};
Take take(std::vector<const char *> args, int index) {
  bool needs = false;
  bool taken = cyc_session_take_option((int)args.size(), const_cast<char **>(args.data()), &index, &needs);
  return {taken, needs, index};
}

TEST(Session, TableIsAskedOnce) {
  EXPECT_EQ(cyc_session_extras(), &TABLE);
  cyc_session_frame_begin();
  EXPECT_EQ(cyc_session_extras(), &TABLE);
  EXPECT_EQ(extras_asked, 1);
}

TEST(Session, OptionsAreTakenInOrderAndAppliedAtStart) {
  struct Case {
    std::vector<const char *> args;
    int index;
    Take want;
  };
  const Case cases[] = {
      {{"prog", "--mission", "3"}, 1, {true, false, 2}},
      {{"prog", "--god"}, 1, {true, false, 1}},
      {{"prog", "x.nes", "--seed", "--god"}, 2, {true, false, 3}},  // a value is whatever follows
      {{"prog", "--mission", "5"}, 1, {true, false, 2}},            // given twice: applied twice
      {{"prog", "--mission"}, 1, {true, true, 1}},                  // value missing
      {{"prog", "--missio"}, 1, {false, false, 1}},                 // names match exactly
      {{"prog", "--MISSION", "3"}, 1, {false, false, 1}},
      {{"prog", "second.nes"}, 1, {false, false, 1}},
  };
  for (const Case &c : cases) {
    Take got = take(c.args, c.index);
    EXPECT_EQ(got.taken, c.want.taken) << c.args[c.index];
    EXPECT_EQ(got.needs_value, c.want.needs_value) << c.args[c.index];
    EXPECT_EQ(got.index, c.want.index) << c.args[c.index];
  }

  calls.clear();
  ASSERT_TRUE(cyc_session_start());
  const std::vector<std::string> applied = {"apply --mission 3", "apply --god (null)", "apply --seed --god",
                                            "apply --mission 5", "start"};
  EXPECT_EQ(calls, applied);

  // A rejected value stops the start: the options before it are applied, none after, no start.
  EXPECT_TRUE(take({"prog", "--seed", "bad"}, 1).taken);
  EXPECT_TRUE(take({"prog", "--god"}, 1).taken);
  calls.clear();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cyc_session_start());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "--seed: invalid value bad\n");
  std::vector<std::string> until_bad(applied.begin(), applied.end() - 1);
  until_bad.push_back("apply --seed bad");
  EXPECT_EQ(calls, until_bad);
}

TEST(Session, PrintsTheOptionRows) {
  char buf[512] = {};
  FILE *f = fmemopen(buf, sizeof buf, "w");
  ASSERT_NE(f, nullptr);
  cyc_session_print_options(f);
  std::fclose(f);
  EXPECT_STREQ(buf,
               "       game options:\n"
               "         --mission VALUE  start at mission N\n"
               "         --god  \n"
               "         --seed VALUE  random seed\n");
}

TEST(Session, ForwardsEveryHookWithItsArguments) {
  calls.clear();
  const uint8_t logical[] = {1, 2, 3, 4};
  cyc_session_logical_input(logical, 4);
  const uint8_t pads[] = {0x90, 0x0A};
  cyc_session_input(pads);
  cyc_session_frame_begin();
  cyc_session_frame_end();
  cyc_session_event("key", 3);
  int16_t samples[3] = {1, -2, 300};
  cyc_session_audio_mix(samples, 3);
  cyc_session_state_loaded();
  const std::vector<std::string> want = {"input 90 0A", "frame_begin", "frame_end", "event key",
                                         "audio_mix 3", "state_loaded"};
  EXPECT_EQ(calls, want);
  EXPECT_EQ(samples[1], -4);
  EXPECT_EQ(samples[2], 600);
  EXPECT_EQ(nes_input_seat(1), 0x90);
  EXPECT_EQ(nes_input_seat(3), 3);
  EXPECT_EQ(cyc_session_audio_rate(48000), 44100u);
}

TEST(Session, ModsAreCompiledOut) {
  char message[512] = "";
  testing::internal::CaptureStderr();
  EXPECT_TRUE(cyc_session_mods_init("mods", message, sizeof message));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[mods] this program is built without mod support; mods is not read\n");
  EXPECT_FALSE(cyc_session_mods_enabled());
  EXPECT_EQ(cyc_session_mods_provider(), nullptr);
  EXPECT_TRUE(cyc_session_mods_start("game.nes", message, sizeof message));
}

}  // namespace
