// Input bindings: the key and controller texts both ways, the toast hint, and the evaluation of
// snapshots: shortcuts consuming their inputs, opposite directions, deadzone limits, sources and
// the choice of each player's controller.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/bindings.h"

namespace {

struct PadCase {
  const char *text;
  bool ok;
  CycPadCode code;
};
void PrintTo(const PadCase &c, std::ostream *os) {
  *os << '"' << c.text << '"';
  if (c.ok) *os << " -> " << c.code;
  else *os << " refused";
}

class PadParse : public ::testing::TestWithParam<PadCase> {};

TEST_P(PadParse, ReadsTheText) {
  const PadCase &c = GetParam();
  // No case expects -7, so an output left alone can be told from a written 0.
  CycPadCode code = -7;
  EXPECT_EQ(cyc_pad_parse(c.text, &code), c.ok) << c.text;
  EXPECT_EQ(code, c.ok ? c.code : -7) << c.text;  // a failure leaves the output alone
}

// gtest allows only letters, digits and underscores in a test name, so other characters become
// underscores, and the index keeps the names unique: "a+" at index 6 gives c6_a_, and the empty
// text at index 9 gives c9_.
std::string case_name(const std::string &text, size_t index) {
  std::string n;
  for (char ch : text) n += std::isalnum((unsigned char)ch) ? ch : '_';
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on the chained form.
  std::string name = "c";
  name += std::to_string(index);
  name += '_';
  name += n;
  return name;
}

// The codes come in ranges. A button is its bit plus one: dpup, bit 11, is 12. An axis half is 100
// + 2 * axis, plus 1 for the positive side: the right trigger, axis 5, is 111. A chord is 1000
// plus the button mask: a and start are 1 + 64, so 1065. The chord a+a has one button in its mask
// and folds to plain 1. Reading ignores case and outer blanks and stops at a comma.
INSTANTIATE_TEST_SUITE_P(Texts, PadParse,
                         ::testing::Values(PadCase{"LeftShoulder", true, 10}, PadCase{"a+start", true, 1065},
                                           PadCase{"start+a", true, 1065}, PadCase{"lefttrigger+", true, 109},
                                           PadCase{"leftx-", true, 100}, PadCase{"righttrigger+", true, 111},
                                           PadCase{"a+", false, 0}, PadCase{"dpup, whatever", true, 12},
                                           PadCase{"a+a", true, 1}, PadCase{"", true, 0}, PadCase{"NONE", true, 0},
                                           PadCase{"a++b", false, 0}, PadCase{"bogus", false, 0},
                                           PadCase{"  X \t", true, 3}, PadCase{"nothing-", false, 0}),
                         [](const ::testing::TestParamInfo<PadCase> &i) { return case_name(i.param.text, i.index); });

// Codes outside the ranges print none: 99 lies just under the axes, and 1000 is a chord with no
// buttons.
TEST(PadText, PrintsEveryRange) {
  const struct {
    CycPadCode code;
    const char *text;
  } cases[] = {{10, "leftshoulder"}, {1065, "a+start"}, {109, "lefttrigger+"}, {100, "leftx-"}, {111, "righttrigger+"},
               {1000, "none"},       {0, "none"},       {-3, "none"},          {1, "a"},        {99, "none"}};
  for (const auto &c : cases) {
    char buf[64];
    cyc_pad_text(c.code, buf, sizeof buf);
    EXPECT_STREQ(buf, c.text) << c.code;
  }
  // Cut to the buffer and still ended.
  char small[5];
  // Five bytes hold four characters and the terminator, so a+start becomes a+st.
  cyc_pad_text(1065, small, sizeof small);
  EXPECT_STREQ(small, "a+st");
}

// Several names may read as one key, esc and Escape both as 41, but printing gives a single name,
// Escape. Numbers without a name, such as 600 and -1, print None.
TEST(KeyText, ParsesAndPrints) {
  const struct {
    const char *text;
    bool ok;
    int32_t key;
  } parse[] = {{"none", true, 0},   {"NoNe", true, 0},    {"", true, 0},        {"  Z", true, 29},
               {"esc", true, 41},   {"Escape", true, 41}, {"enter", true, 40},  {"lshift", true, 225},
               {"RCTRL", true, 228}, {"nonsense", false, 0}};
  for (const auto &c : parse) {
    int32_t key = -1;
    EXPECT_EQ(cyc_key_parse(c.text, &key), c.ok) << c.text;
    EXPECT_EQ(key, c.ok ? c.key : -1) << c.text;
  }
  const struct {
    int32_t key;
    const char *text;
  } print[] = {{0, "None"}, {29, "Z"}, {41, "Escape"}, {600, "None"}, {-1, "None"}, {49, "\\"}};
  for (const auto &c : print) {
    char buf[32];
    cyc_key_text(c.key, buf, sizeof buf);
    EXPECT_STREQ(buf, c.text) << c.key;
  }
}

TEST(BindingHint, ShortNamesUpperCase) {
  CycBindings b;
  cyc_bindings_default(&b);
  // With one part bound only that part shows, and with neither the hint falls back to DISK. A
  // nonzero code without a name still counts as bound, so key 1000 gives NONE.
  const struct {
    CycBinding binding;
    const char *hint;
  } cases[] = {{b.shortcuts[CYC_SC_DISK], "D / LB"}, {{0, 0}, "DISK"},   {{0, 111}, "RT"},   {{0, 109}, "LT"},
               {{43, 0}, "TAB"},                      {{0, 1065}, "A + START"}, {{1000, 5}, "NONE / BACK"}};
  for (const auto &c : cases) {
    char buf[64];
    cyc_binding_hint(&c.binding, buf, sizeof buf);
    EXPECT_STREQ(buf, c.hint);
  }
}

TEST(BindingTables, NamesAndDefaults) {
  EXPECT_STREQ(cyc_button_key(3), "start");
  EXPECT_STREQ(cyc_button_label(7), "Right");
  EXPECT_STREQ(cyc_shortcut_key(2), "fast_forward");
  EXPECT_STREQ(cyc_shortcut_label(0), "Disk (show / swap side)");
  // Indices just outside the tables, 8 and -1, give an empty string rather than null.
  EXPECT_STREQ(cyc_button_key(8), "");
  EXPECT_STREQ(cyc_shortcut_label(-1), "");
  CycBindings b;
  cyc_bindings_default(&b);
  EXPECT_EQ(b.buttons[0][3].key, 40);
  EXPECT_EQ(b.buttons[1][0].key, 0);
  EXPECT_EQ(b.buttons[1][0].pad, 1);
  EXPECT_EQ(b.shortcuts[CYC_SC_FAST_FORWARD].pad, 111);
  EXPECT_EQ(b.source[1], 2);
}

// ---- Evaluation

struct Snapshot {
  // frame.keys points into this object, so a copied Snapshot would still read the keys of the one
  // it was copied from.
  uint8_t keys[512] = {};
  CycInputFrame frame{};
  Snapshot(int pads = 0) {
    frame.keys = keys;
    frame.key_count = 512;
    frame.pad_count = pads;
    static const char *const GUIDS[] = {"guid0", "guid1", "guid2"};
    for (int i = 0; i < pads && i < 3; i++) frame.pad_guid[i] = GUIDS[i];
  }
  CycInputResult eval(const CycBindings &b) {
    CycInputResult r;
    cyc_input_eval(&b, &frame, &r);
    return r;
  }
};

TEST(InputEval, ShortcutConsumesItsKey) {
  CycBindings b;
  cyc_bindings_default(&b);
  b.buttons[0][0].key = 43;  // Tab on A too
  Snapshot s;
  s.keys[43] = 1;
  CycInputResult r = s.eval(b);
  EXPECT_EQ(r.shortcut[CYC_SC_FAST_FORWARD], 1);
  EXPECT_EQ(r.nes[0], 0) << "the fast-forward key must not press A";
  // With the shortcut unbound the same held key reaches A, so it was the shortcut that took it
  // before.
  b.shortcuts[CYC_SC_FAST_FORWARD].key = 0;
  r = s.eval(b);
  EXPECT_EQ(r.shortcut[CYC_SC_FAST_FORWARD], 0);
  EXPECT_EQ(r.nes[0], 0x80);
}

TEST(InputEval, ChordShortcutConsumesItsButtons) {
  CycBindings b;
  cyc_bindings_default(&b);
  b.shortcuts[CYC_SC_MENU].pad = 1065;  // a+start
  Snapshot s(1);
  // The chord needs bits 0 and 6; the extra d-pad bit neither stops it nor is consumed by it.
  s.frame.pad_buttons[0] = 1u << 0 | 1u << 6 | 1u << 11;  // a, start, dpup
  CycInputResult r = s.eval(b);
  EXPECT_EQ(r.shortcut[CYC_SC_MENU], 1);
  EXPECT_EQ(r.nes[0], 0x08) << "only Up reaches the port";
  s.frame.pad_buttons[0] = 1u << 0;
  r = s.eval(b);
  EXPECT_EQ(r.shortcut[CYC_SC_MENU], 0);
  EXPECT_EQ(r.nes[0], 0x80);
}

TEST(InputEval, OppositeDirectionsCancel) {
  CycBindings b;
  cyc_bindings_default(&b);
  Snapshot s(1);
  s.keys[82] = s.keys[81] = 1;  // Up and Down keys
  s.keys[29] = 1;               // A
  EXPECT_EQ(s.eval(b).nes[0], 0x80);
  // Here up and down come from different inputs, the stick and the d-pad, so the cancelling has to
  // work on the combined directions and not per input. Right has no opposite held and stays, as
  // 0x01.
  Snapshot t(1);
  t.frame.pad_axes[0][1] = -20000;          // stick up
  t.frame.pad_buttons[0] = 1u << 12;        // d-pad down
  t.frame.pad_axes[0][0] = 20000;           // stick right
  EXPECT_EQ(t.eval(b).nes[0], 0x01);
}

TEST(InputEval, DeadzoneLimits) {
  CycBindings b;
  cyc_bindings_default(&b);
  // The right trigger is fast-forward by default, and that shortcut would consume it before it
  // reached A.
  b.shortcuts[CYC_SC_FAST_FORWARD].pad = 0;
  b.buttons[0][0].pad = 111;  // A on the right trigger
  // The limit is a percentage of 32767, kept between 5 and 95 and rounded down: 30 gives 9830, 0
  // acts as 5 and gives 1638, 100 acts as 95 and gives 31128. A reading equal to the limit counts
  // as pressed.
  const struct {
    int deadzone;
    int16_t below, at;
  } cases[] = {{0, 1637, 1638}, {100, 31127, 31128}, {30, 9829, 9830}};
  for (const auto &c : cases) {
    b.deadzone[0] = c.deadzone;
    Snapshot s(1);
    s.frame.pad_axes[0][5] = c.below;
    EXPECT_EQ(s.eval(b).nes[0], 0) << c.deadzone;
    s.frame.pad_axes[0][5] = c.at;
    EXPECT_EQ(s.eval(b).nes[0], 0x80) << c.deadzone;
  }
}

TEST(InputEval, AxisShortcutConsumesOnlyItsHalf) {
  CycBindings b;
  cyc_bindings_default(&b);
  b.buttons[0][0].pad = 111;  // A on the right trigger, which is also fast-forward
  Snapshot s(1);
  s.frame.pad_axes[0][5] = 20000;
  CycInputResult r = s.eval(b);
  EXPECT_EQ(r.shortcut[CYC_SC_FAST_FORWARD], 1);
  EXPECT_EQ(r.nes[0], 0);
  // The shortcut is not active at this reading, so it consumes nothing and the trigger plays A.
  s.frame.pad_axes[0][5] = 12000;  // past the deadzone, not past half travel
  r = s.eval(b);
  EXPECT_EQ(r.shortcut[CYC_SC_FAST_FORWARD], 0);
  EXPECT_EQ(r.nes[0], 0x80);
}

TEST(InputEval, SourcesAndControllerChoice) {
  CycBindings b;
  cyc_bindings_default(&b);
  b.source[0] = 2;
  Snapshot none;
  none.keys[29] = 1;
  none.keys[41] = 1;
  CycInputResult r = none.eval(b);
  EXPECT_EQ(r.nes[0], 0x80) << "no controller: player 1 plays on the keyboard";
  EXPECT_EQ(r.pad[0], -1);
  EXPECT_EQ(r.shortcut[CYC_SC_MENU], 1) << "keyboard shortcuts work without a controller";

  Snapshot two(2);
  two.frame.pad_buttons[1] = 1u << 0;
  r = two.eval(b);
  EXPECT_EQ(r.pad[0], 0);
  EXPECT_EQ(r.pad[1], 1);
  EXPECT_EQ(r.nes[1], 0x80);

  // Player 1 names the second pad and takes it, so player 2 gets the one left over. The button
  // held on pad 1 moves from player 2's A to player 1's.
  std::strcpy(b.device[0], "guid1");
  r = two.eval(b);
  EXPECT_EQ(r.pad[0], 1);
  EXPECT_EQ(r.pad[1], 0);
  EXPECT_EQ(r.nes[0], 0x80);

  // Source 0 means no input at all: the player gives up the pad as well, hence -1 even with two
  // plugged in.
  b.source[0] = 0;
  b.source[1] = 0;
  r = two.eval(b);
  EXPECT_EQ(r.pad[0], -1);
  EXPECT_EQ(r.pad[1], -1);
  EXPECT_EQ(r.nes[0] | r.nes[1], 0);

  Snapshot one(1);
  cyc_bindings_default(&b);
  r = one.eval(b);
  EXPECT_EQ(r.pad[0], 0);
  EXPECT_EQ(r.pad[1], -1) << "one controller plays player 1 only";
}

// A remembered controller that is not plugged in: the player's keys count until it is back,
// whatever other controller player 1 falls back to; with its own controller there, only the pad.
TEST(InputEval, AGamepadPlayerWhosePadIsAwayPlaysOnTheKeyboard) {
  const struct {
    const char *why;
    const char *device;
    int pads;
    bool missing;
    uint8_t with_a_key;  // player 1's byte with the A key held and no button pressed
  } kCases[] = {
      {"named pad absent, none open", "guidX", 0, true, 0x80},
      {"named pad absent, another open", "guidX", 2, true, 0x80},
      {"named pad open", "guid1", 2, false, 0x00},
      {"none named, none open", "", 0, true, 0x80},
      {"none named, one open", "", 1, false, 0x00},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.why);
    CycBindings b;
    cyc_bindings_default(&b);
    b.source[0] = 2;
    std::strcpy(b.device[0], c.device);
    Snapshot s(c.pads);
    EXPECT_EQ(cyc_input_pad_missing(&b, &s.frame, 0), c.missing);
    s.keys[29] = 1;  // player 1's A key
    EXPECT_EQ(s.eval(b).nes[0], c.with_a_key);
    // The key is let go, so an A can now come only from the pad.
    s.keys[29] = 0;
    if (c.pads) {
      // guid1 is pad 1 of the snapshot. In the other cases with pads open player 1 plays on pad 0,
      // also when the named guidX is absent and still reported as missing.
      s.frame.pad_buttons[std::strcmp(c.device, "guid1") == 0 ? 1 : 0] = 1u << 0;  // A on the player's pad
      EXPECT_EQ(s.eval(b).nes[0] & 0x80, 0x80) << "the pad itself still plays";
    }
  }
  CycBindings b;
  cyc_bindings_default(&b);
  Snapshot none;
  EXPECT_FALSE(cyc_input_pad_missing(&b, &none.frame, 0)) << "a keyboard player has no pad to miss";
  b.source[0] = 0;
  none.keys[29] = 1;
  EXPECT_EQ(none.eval(b).nes[0], 0) << "no source: nothing";
}

}  // namespace
