// The launcher shell's arithmetic and its adaptation of Dear ImGui 1.86: layout numbers (home row,
// box art box, dashboard and settings widths, picture fitting, about paragraphs), eliding, the
// emoji display form and its way back (bounded by the caller's buffer), the panel registry, the
// input queue (a press and release in one pass, Return on a focused button), and captures that
// keep every key and click away from Dear ImGui; the Japanese glyphs merged into the text font.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "launcher/emoji/emoji.h"
#include "launcher/screens/panels/panels.h"
#include "launcher/testing.h"
#include "run_program.h"
#include "test_host.h"
#include "ui_harness.h"

namespace {

TEST(ShellLayout, HomeRowBoxArtAndColumns) {
  EXPECT_FLOAT_EQ(kui::home_row_left(1076, 3), 1076 - 342);
  EXPECT_FLOAT_EQ(kui::home_row_left(1076, 5), 1076 - 574);
  EXPECT_FLOAT_EQ(kui::home_row_left(1076, 1), 1076 - 110);
  // With a brand picture: 32 high, the picture's width at that height up to 130.
  EXPECT_FLOAT_EQ(kui::boxart_box(176, 132, true).x, 176 * 32.0f / 132);
  EXPECT_FLOAT_EQ(kui::boxart_box(176, 132, true).y, 32);
  EXPECT_FLOAT_EQ(kui::boxart_box(800, 100, true).x, 130);
  EXPECT_FLOAT_EQ(kui::boxart_box(176, 132, false).x, 44);
  EXPECT_FLOAT_EQ(kui::boxart_box(176, 0, true).y, 33);
  EXPECT_FALSE(kui::dashboard_wide(819));
  EXPECT_TRUE(kui::dashboard_wide(820));
  // Two settings columns once half the width (less the gap) holds the widest row + 150 + 3 gaps.
  EXPECT_TRUE(kui::settings_two_columns(2 * (200 + 150 + 48) + 16, 200, 16));
  EXPECT_FALSE(kui::settings_two_columns(2 * (200 + 150 + 48) + 15, 200, 16));
}

TEST(ShellLayout, ImageFitKeepsTheAspectRatio) {
  struct Case {
    int w, h;
    float bw, bh, ew, eh;
  } cases[] = {{480, 40, 240, 20, 240, 20}, {176, 132, 44, 33, 44, 33},   {100, 100, 240, 84, 84, 84},
               {480, 168, 240, 84, 240, 84}, {200, 50, 240, 84, 240, 60}, {0, 10, 50, 50, 0, 0}};
  for (const Case &c : cases) {
    const ImVec2 s = kui::image_fit_size(c.w, c.h, c.bw, c.bh);
    EXPECT_FLOAT_EQ(s.x, c.ew) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(s.y, c.eh) << c.w << "x" << c.h;
  }
}

TEST(ShellLayout, AboutParagraphsSplitAtBlankLines) {
  EXPECT_EQ(kui::about_paragraphs("One.\n\nTwo.\n\n"), (std::vector<std::string>{"One.", "Two."}));
  EXPECT_EQ(kui::about_paragraphs("One line\nsame paragraph"), (std::vector<std::string>{"One line\nsame paragraph"}));
  EXPECT_TRUE(kui::about_paragraphs(nullptr).empty());
  EXPECT_EQ(kui::about_paragraphs("\n\n\n\nA"), (std::vector<std::string>{"A"}));
}

TEST(ShellLayout, HomeButtonsFollowTheOffers) {
  TestHost host;
  host.console("NINTENDO ENTERTAINMENT SYSTEM");
  host.info.game_menu_count = 4;
  host.info.about_text = "x";
  host.info.credits_text = "y";
  host.info.offer_assist_tools = 1;
  LauncherModel &m = host.init();
  std::vector<std::string> labels;
  for (const kui::HomeButton &b : kui::home_buttons(&m)) labels.push_back(b.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Game", "Settings", "Assist Tools", "Credits", "About"}));
  host.info.game_menu_count = 0;
  host.info.about_text = "";
  host.info.credits_text = nullptr;
  host.info.offer_assist_tools = 0;
  LauncherModel &m2 = host.init();
  ASSERT_EQ(kui::home_buttons(&m2).size(), 1u);
  EXPECT_STREQ(kui::home_buttons(&m2)[0].label, "Settings");
}

TEST(ShellLayout, ElideLeftKeepsTheEndThatFits) {
  UiHarness ui;
  ui.frame([] {
    char out[256];
    const char *path = "/home/player/games/nes/Stratovane II (USA).nes";
    const float full = ImGui::CalcTextSize(path).x;
    kui::elide_left(path, full, out, sizeof out);
    EXPECT_STREQ(out, path);
    kui::elide_left(path, full * 0.5f, out, sizeof out);
    EXPECT_EQ(std::strncmp(out, "\xE2\x80\xA6", 3), 0) << out;
    const std::string tail = out + 3;
    EXPECT_EQ(std::string(path).substr(std::strlen(path) - tail.size()), tail);
    EXPECT_LE(ImGui::CalcTextSize(out).x, full * 0.5f);
    // One character shorter would not fit any more.
    const std::string longer = "\xE2\x80\xA6" + std::string(path).substr(std::strlen(path) - tail.size() - 1);
    EXPECT_GT(ImGui::CalcTextSize(longer.c_str()).x, full * 0.5f);
    kui::elide_left(path, 2, out, sizeof out);
    EXPECT_STREQ(out, "\xE2\x80\xA6");
    kui::elide_left(path, full, out, 8);
    EXPECT_EQ(std::strlen(out), 7u) << "cut to the buffer";
  });
}

// The font the build cuts out of Noto Sans CJK is one the launcher's font build can read: kana and
// kanji join the text font, and the Latin letters stay the text font's own.
TEST(Fonts, TheJapaneseGlyphsAreMergedIntoTheTextFont) {
  const std::string japanese = ui_harness_font("NotoSansJP-Subset.ttf");
  if (access(japanese.c_str(), R_OK) != 0) GTEST_SKIP() << "no " << japanese << " (fonts-noto-cjk is not installed)";
  LauncherTheme theme{};
  launcher_theme_by_name(&theme, "nes");
  ImGui::CreateContext();
  struct Built {
    bool kana, kanji, fullwidth;
    float latin_advance;
  };
  auto build = [&](const std::string &jp) {
    kui::build_fonts_and_style(theme, 1.0f, ui_harness_font("LatoLatin-Regular.ttf"), jp,
                               ui_harness_font("NotoSansSymbols2-Regular.ttf"), "");
    unsigned char *pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImFont *font = ImGui::GetIO().Fonts->Fonts[0];
    const ImFontGlyph *a = font->FindGlyphNoFallback('A');
    return Built{font->FindGlyphNoFallback(0x3042) != nullptr, font->FindGlyphNoFallback(0x65E5) != nullptr,
                 font->FindGlyphNoFallback(0xFF21) != nullptr, a ? a->AdvanceX : -1};
  };
  const Built with = build(japanese), without = build("");
  ImGui::DestroyContext();
  EXPECT_TRUE(with.kana && with.kanji && with.fullwidth);
  EXPECT_FALSE(without.kana || without.kanji || without.fullwidth);
  EXPECT_GT(with.latin_advance, 0);
  EXPECT_FLOAT_EQ(with.latin_advance, without.latin_advance) << "merging never replaces the text font's glyphs";
}

TEST(PanelRegistry, LookupsAndPredicates) {
  EXPECT_STREQ(launcher_backend_name(), "Dear ImGui");
  int n = 0;
  for (const LauncherPanel *p = launcher_panels_all(); p->id; p++) n++;
  EXPECT_EQ(n, 12);
  EXPECT_EQ(launcher_panel_find(""), nullptr);
  EXPECT_EQ(launcher_panel_find(nullptr), nullptr);
  ASSERT_NE(launcher_panel_find("hotkeys"), nullptr);
  EXPECT_EQ(launcher_panel_find("hotkeys")->column, 2);
  EXPECT_EQ(launcher_panel_available(nullptr, nullptr), 0);
  EXPECT_EQ(launcher_panel_available(launcher_panel_find("video"), nullptr), 1);

  TestHost host;
  host.console("NINTENDO ENTERTAINMENT SYSTEM");
  LauncherModel &m = host.init();
  const char *const *settings = m.profile->settings_panels;
  EXPECT_NE(find_composed(settings, "video", &m), nullptr);
  EXPECT_EQ(find_composed(settings, "system", &m), nullptr) << "no BIOS applies";
  EXPECT_EQ(find_composed(settings, "hotkeys", &m), nullptr) << "not in the NES list";
  const char *const odd[] = {"nosuch", "identity", nullptr};
  EXPECT_EQ(find_composed(odd, "nosuch", &m), nullptr);
  EXPECT_EQ(find_composed(odd, "identity", &m), nullptr) << "identity is not offered";
  host.info.offer_identity = 1;
  LauncherModel &m2 = host.init();
  EXPECT_NE(find_composed(odd, "identity", &m2), nullptr);
  // The save panel needs a battery-save path on a battery-save profile.
  const char *const saves[] = {"save", nullptr};
  EXPECT_EQ(find_composed(saves, "save", &m2), nullptr);
  host.info.sram_path = "/tmp/game.sav";
  LauncherModel &m3 = host.init();
  EXPECT_NE(find_composed(saves, "save", &m3), nullptr);
}

// ---- Emoji text (a fake provider: each "<E>" is one emoji sequence)

int fake_scan(const char *text, uint64_t length, uint64_t start, uint64_t *offset, uint64_t *len) {
  const std::string t(text, length);
  const size_t at = t.find("<E", start);
  if (at == std::string::npos) return 0;
  const size_t end = t.find('>', at);
  if (end == std::string::npos) return 0;
  *offset = at;
  *len = end + 1 - at;
  return 1;
}
int s_renders = 0;
int fake_render(const char *seq, uint64_t length, int px, KelmEmojiBitmap *out) {
  s_renders++;
  if (std::string(seq, length) == "<Ebad>") return 0;
  out->width = px;
  out->height = px;
  out->pixels = static_cast<uint8_t *>(std::calloc(size_t(px) * px * 4, 1));
  return 1;
}
const kui::EmojiProvider kFake = {fake_scan, fake_render, kelm_emoji_free};

struct EmojiText : ::testing::Test {
  void SetUp() override {
    kui::emoji_reset();
    kui::emoji_set_provider(&kFake);
    s_renders = 0;
  }
  void TearDown() override {
    kui::emoji_set_provider(nullptr);
    kui::emoji_reset();
  }
};

TEST_F(EmojiText, DisplayFormAndBack) {
  char shown[256], raw[256];
  kui::emoji_display("plain text", shown, sizeof shown);
  EXPECT_STREQ(shown, "plain text");
  // Before the fonts are built an emoji keeps its own bytes.
  kui::emoji_display("a<E1>b", shown, sizeof shown);
  EXPECT_STREQ(shown, "a<E1>b");
  kui::g_emoji_px = 18;
  kui::emoji_display("a<E1>b<E2>c<E1>", shown, sizeof shown);
  EXPECT_EQ(kui::g_emoji_sprites.size(), 2u);
  EXPECT_TRUE(kui::g_emoji_atlas_dirty);
  char cp[4];
  const int l = kui::emoji_encode(0, cp);
  EXPECT_EQ(std::string(shown).find(std::string(cp, size_t(l))), 1u);
  kui::emoji_restore(shown, raw, sizeof raw);
  EXPECT_STREQ(raw, "a<E1>b<E2>c<E1>");
  EXPECT_EQ(s_renders, 2) << "each sequence rendered once";
  // A failed render is remembered and the sequence stays as text.
  kui::emoji_display("<Ebad><Ebad>", shown, sizeof shown);
  EXPECT_STREQ(shown, "<Ebad><Ebad>");
  EXPECT_EQ(s_renders, 3);
}

TEST_F(EmojiText, RestoreIsBoundedByTheCallersBuffer) {
  kui::g_emoji_px = 18;
  char shown[64];
  kui::emoji_display("<E-a-long-emoji-sequence-name>x", shown, sizeof shown);
  ASSERT_LT(std::strlen(shown), 8u) << "one code point and the x";
  char small[16];
  std::memset(small, '#', sizeof small);
  char guard[8];
  std::memset(guard, 'G', sizeof guard);
  kui::emoji_restore(shown, small, 10);
  EXPECT_LT(std::strlen(small), 10u);
  EXPECT_EQ(small[10], '#') << "nothing written past the size given";
  EXPECT_EQ(guard[0], 'G');
  // Whole characters only: the sequence does not fit, so nothing of it is written.
  EXPECT_STREQ(small, "");
  char fits[64];
  kui::emoji_restore(shown, fits, sizeof fits);
  EXPECT_STREQ(fits, "<E-a-long-emoji-sequence-name>x");
}

TEST_F(EmojiText, TheSpriteLimitAndTheCodePoints) {
  kui::g_emoji_px = 4;
  char shown[64];
  for (int i = 0; i < kui::kEmojiMax; i++) {
    const std::string t = "<E" + std::to_string(i) + ">";
    kui::emoji_display(t.c_str(), shown, sizeof shown);
  }
  EXPECT_EQ(kui::g_emoji_sprites.size(), size_t(kui::kEmojiMax));
  kui::emoji_display("<Eone-too-many>", shown, sizeof shown);
  EXPECT_STREQ(shown, "<Eone-too-many>");
  for (int i : {0, 1, 1023}) {
    char cp[4];
    int len = 0;
    const int l = kui::emoji_encode(i, cp);
    EXPECT_EQ(kui::emoji_decode(cp, l, &len), i);
    EXPECT_EQ(len, l);
  }
  EXPECT_EQ(kui::emoji_decode("abc", 3, nullptr), -1);
}

TEST_F(EmojiText, TypingKeepsTheFieldInDisplayFormAndTheCursorAfterTheEmoji) {
  UiHarness ui;
  kui::g_emoji_px = 18;
  char buf[64] = "ab";
  for (int f = 0; f < 3; f++)
    ui.frame([&] {
      ImGui::Begin("w");
      if (f == 0) ImGui::SetKeyboardFocusHere();
      ImGui::InputText("##chat", buf, sizeof buf, ImGuiInputTextFlags_CallbackEdit, kui::emoji_input_callback);
      ImGui::End();
    });
  ui.key(SDL_SCANCODE_END);  // focusing selected the whole text; type after it
  for (int f = 0; f < 3; f++)
    ui.frame([&] {
      ImGui::Begin("w");
      ImGui::InputText("##chat", buf, sizeof buf, ImGuiInputTextFlags_CallbackEdit, kui::emoji_input_callback);
      ImGui::End();
    });
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::snprintf(e.text.text, sizeof e.text.text, "<E1>");
  ui.send(e);
  e = SDL_Event{};
  e.type = SDL_TEXTINPUT;
  std::snprintf(e.text.text, sizeof e.text.text, "z");
  ui.send(e);
  for (int f = 0; f < 3; f++)
    ui.frame([&] {
      ImGui::Begin("w");
      ImGui::InputText("##chat", buf, sizeof buf, ImGuiInputTextFlags_CallbackEdit, kui::emoji_input_callback);
      ImGui::End();
    });
  char raw[64];
  kui::emoji_restore(buf, raw, sizeof raw);
  EXPECT_STREQ(raw, "ab<E1>z") << "the z typed after the emoji lands after it";
  EXPECT_LT(std::strlen(buf), std::strlen(raw));
}

// ---- The input queue and captures

struct Pressed {
  int a = 0, b = 0;
};

void two_buttons(Pressed &p, bool focus_b) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(400, 300));
  ImGui::Begin("buttons", nullptr, ImGuiWindowFlags_NoDecoration);
  if (kui::button("A", ImVec2(100, 40))) p.a++;
  if (kui::button("B", ImVec2(100, 40))) p.b++;
  if (focus_b) kui::focus_last_item();
  ImGui::End();
}

// Every colour of the launcher's style is one of the theme's, or a neutral grey or a transparent
// one kept from Dear ImGui's defaults: no default blue title bar or slider grab, no yellow bar.
TEST(ShellStyle, EveryColourIsTheThemesOrANeutralGrey) {
  for (const char *console : {"nes", "psx", "gba"}) {
    SCOPED_TRACE(console);
    UiHarness ui(1100, 880, console);
    const LauncherTheme &h = ui.theme;
    const LauncherThemeColor theme[] = {h.background, h.surface,      h.panel,      h.panel_hover, h.control,
                                        h.control_hover, h.border,   h.accent,     h.accent_active, h.on_accent,
                                        h.accent_text, h.text,       h.text_dim,   h.success,     h.warning,
                                        h.info,        h.shadow};
    const ImVec4 *c = ImGui::GetStyle().Colors;
    for (int i = 0; i < ImGuiCol_COUNT; i++) {
      const ImVec4 v = c[i];
      const float spread = std::max({v.x, v.y, v.z}) - std::min({v.x, v.y, v.z});
      bool ok = v.w == 0 || spread < 0.06f;
      for (const LauncherThemeColor &t : theme)
        ok = ok || (std::fabs(v.x - t.r) < 1e-4f && std::fabs(v.y - t.g) < 1e-4f && std::fabs(v.z - t.b) < 1e-4f);
      EXPECT_TRUE(ok) << ImGui::GetStyleColorName(i) << " = " << v.x << ", " << v.y << ", " << v.z;
    }
    EXPECT_EQ(c[ImGuiCol_TitleBgActive].x, ui.theme.panel_hover.r);
    EXPECT_EQ(c[ImGuiCol_SliderGrab].x, ui.theme.accent.r);
  }
}

TEST(ImGuiCompat, ReturnOnAFocusedButtonActivatesItOnce) {
  UiHarness ui;
  Pressed p;
  ui.frame([&] { two_buttons(p, false); });
  ui.frame([&] { two_buttons(p, true); });
  ui.key(SDL_SCANCODE_RETURN);  // press and release in one pass
  for (int i = 0; i < 4; i++) ui.frame([&] { two_buttons(p, false); });
  EXPECT_EQ(p.b, 1);
  EXPECT_EQ(p.a, 0);
  EXPECT_FALSE(kui::input_pending());
}

TEST(ImGuiCompat, AClickInOnePassIsSeen) {
  UiHarness ui;
  Pressed p;
  ui.frame([&] { two_buttons(p, false); });
  ASSERT_TRUE(ui.click("A"));
  EXPECT_TRUE(kui::input_pending());
  ui.frame([&] { two_buttons(p, false); });
  EXPECT_EQ(p.a, 0) << "pressed in the first frame, released in the next";
  ui.frame([&] { two_buttons(p, false); });
  EXPECT_EQ(p.a, 1);
  // Two clicks queued at once are two clicks.
  ui.click("A");
  ui.click("A");
  for (int i = 0; i < 6; i++) ui.frame([&] { two_buttons(p, false); });
  EXPECT_EQ(p.a, 3);
}

TEST(ImGuiCompat, NothingReachesDearImGuiWhileACaptureRuns) {
  TestHost host;
  host.console("NINTENDO ENTERTAINMENT SYSTEM");
  LauncherModel &m = host.init();
  UiHarness ui;
  Pressed p;
  ui.frame([&] { two_buttons(p, false); });
  ui.frame([&] { two_buttons(p, true); });
  struct Kind {
    uint8_t LauncherModel::*flag;
  } kinds[] = {{&LauncherModel::capture_active}, {&LauncherModel::hotkey_capture_active},
               {&LauncherModel::camera_capture_active}};
  // A capture that takes none of these events (a pad capture) keeps every one from Dear ImGui; a
  // hotkey or camera capture takes the first key and ends, and that key activates nothing.
  InFolder here(make_temp_dir("capture_keys"));  // where the camera key is written
  m.capture_pad = 1;
  for (const Kind &k : kinds) {
    m.*k.flag = 1;
    ui.key(SDL_SCANCODE_RETURN, &m);
    if (k.flag == &LauncherModel::capture_active) {
      ui.key(SDL_SCANCODE_SPACE, &m);
      ui.click("A", &m);
      EXPECT_FALSE(kui::input_pending());
    }
    for (int i = 0; i < 4; i++) ui.frame([&] { two_buttons(p, false); });
    EXPECT_EQ(p.a + p.b, 0);
    m.*k.flag = 0;
  }
  m.capture_pad = 0;
  // Once the capture has ended, input reaches Dear ImGui again.
  ui.click("A", &m);
  for (int i = 0; i < 3; i++) ui.frame([&] { two_buttons(p, false); });
  EXPECT_EQ(p.a, 1);
  // A close still closes during a capture.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  m.capture_active = 1;
  ui.send(quit, &m);
  EXPECT_EQ(ui.platform.close_requested, 1);
}

// Typing as a fast typist gives it (each key's press, its character and its release, all queued
// before the next frame): the field shows the whole burst within a few frames, in order, doubled
// letters and capitals included; text typed after Backspace is put after the deletion.
TEST(ImGuiCompat, TypedTextRunsAheadOfTheFrames) {
  const SDL_Scancode shift = SDL_SCANCODE_LSHIFT, back = SDL_SCANCODE_BACKSPACE;
  const struct {
    const char *name;
    std::vector<std::pair<SDL_Scancode, const char *>> keys;  // key and its character ("" none)
    std::string want;
    int frames;  // at most, to show it all
  } cases[] = {
      {"forty letters", {}, "/home/player/games/nes/bladebuster/roms/", 3},
      {"doubled letters", {{SDL_SCANCODE_L, "l"}, {SDL_SCANCODE_L, "l"}, {SDL_SCANCODE_L, "l"}}, "lll", 3},
      {"a capital", {{shift, ""}, {SDL_SCANCODE_S, "S"}, {SDL_SCANCODE_A, "a"}}, "Sa", 3},
      {"Backspace between", {{SDL_SCANCODE_A, "a"}, {SDL_SCANCODE_B, "b"}, {back, ""}, {SDL_SCANCODE_C, "c"}}, "ac", 6},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<SDL_Scancode, const char *>> keys = c.keys;
    static char letters[64][2];
    if (keys.empty())
      for (size_t i = 0; i < c.want.size(); i++) {
        const char ch = c.want[i];
        letters[i][0] = ch;
        letters[i][1] = 0;
        SDL_Scancode code = ch == '/' ? SDL_SCANCODE_SLASH : SDL_Scancode(SDL_SCANCODE_A + (ch - 'a'));
        keys.push_back({code, letters[i]});
      }
    UiHarness ui;
    char buf[128] = "";
    auto field = [&](bool focus) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(600, 200));
      ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
      if (focus) ImGui::SetKeyboardFocusHere();
      ImGui::InputText("##folder", buf, sizeof buf);
      ImGui::End();
    };
    ui.frame([&] { field(true); });
    for (int i = 0; i < 5 && !ImGui::GetIO().WantTextInput; i++) ui.frame([&] { field(false); });
    ASSERT_TRUE(ImGui::GetIO().WantTextInput) << "the field has the keyboard";
    for (const auto &[code, ch] : keys) {
      SDL_Event e{};
      e.type = SDL_KEYDOWN;
      e.key.keysym.scancode = code;
      ui.send(e);
      if (ch[0]) {
        SDL_Event t{};
        t.type = SDL_TEXTINPUT;
        std::snprintf(t.text.text, sizeof t.text.text, "%s", ch);
        ui.send(t);
      }
      if (code == shift) continue;  // held over the next key
      e.type = SDL_KEYUP;
      ui.send(e);
    }
    int frames = 0;
    while (buf != c.want && frames < 100) {
      ui.frame([&] { field(false); });
      frames++;
    }
    EXPECT_EQ(std::string(buf), c.want);
    EXPECT_LE(frames, c.frames);
    for (int i = 0; i < 100 && kui::input_pending(); i++) ui.frame([&] { field(false); });
    EXPECT_FALSE(kui::input_pending()) << "every key's release reaches Dear ImGui in the end";
    EXPECT_FALSE(ImGui::GetIO().KeysDown[SDL_SCANCODE_L] || ImGui::GetIO().KeysDown[SDL_SCANCODE_A]);
  }
}

TEST(ImGuiCompat, ReleaseAllLetsGoOfHeldInput) {
  UiHarness ui;
  Pressed p;
  ui.frame([&] { two_buttons(p, false); });
  const kui::LoggedItem *a = ui.find("A");
  ASSERT_TRUE(a);
  ui.move((a->min.x + a->max.x) / 2, (a->min.y + a->max.y) / 2);
  SDL_Event down{};
  down.type = SDL_MOUSEBUTTONDOWN;
  down.button.button = SDL_BUTTON_LEFT;
  down.button.x = int((a->min.x + a->max.x) / 2);
  down.button.y = int((a->min.y + a->max.y) / 2);
  ui.send(down);
  ui.frame([&] { two_buttons(p, false); });
  EXPECT_TRUE(ImGui::GetIO().MouseDown[0]);
  kui::input_release_all();  // as when a capture starts
  ui.frame([&] { two_buttons(p, false); });
  EXPECT_FALSE(ImGui::GetIO().MouseDown[0]);
}

TEST(ImGuiCompat, AutoHeightChildFitsItsContents) {
  UiHarness ui;
  float height = 0;
  for (int f = 0; f < 3; f++)
    ui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(400, 600));
      ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
      kui::begin_child_auto_height("panel", 300, true);
      for (int i = 0; i < 5; i++) kui::text("line");
      kui::end_child_auto_height();
      height = ImGui::GetItemRectSize().y;
      ImGui::End();
    });
  const ImGuiStyle &s = ImGui::GetStyle();
  const float expected = 5 * ImGui::GetTextLineHeight() + 4 * s.ItemSpacing.y + 2 * s.WindowPadding.y;
  EXPECT_NEAR(height, expected, 1.0f);
}

TEST(ImGuiCompat, HoverDelay) {
  UiHarness ui;
  bool shown = false;
  auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration);
    kui::button("A", ImVec2(100, 40));
    shown = kui::item_hovered_for(0.5f);
    ImGui::End();
  };
  ui.frame(draw);
  const kui::LoggedItem *a = ui.find("A");
  ASSERT_TRUE(a);
  ui.move((a->min.x + a->max.x) / 2, (a->min.y + a->max.y) / 2);
  ui.frame(draw);
  ui.frame(draw);
  EXPECT_FALSE(shown);
  EXPECT_TRUE(kui::timers_pending()) << "the frame loop keeps drawing while the delay runs";
  for (int i = 0; i < 40; i++) ui.frame(draw);
  EXPECT_TRUE(shown);
}

}  // namespace
