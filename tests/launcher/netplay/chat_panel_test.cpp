// The chat panel in-process over a fake chat service: what the log shows (ignored players hidden,
// system notices without a name, peer text drawn as it is), sending (spaces trimmed, a refused
// message kept in the field, emoji restored within their buffer), and scrolling to the end only
// when a new message arrives.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "imgui_internal.h"
#include "launcher/emoji/emoji.h"
#include "launcher/netplay/chat_panel.h"
#include "launcher/netplay/moderation.h"
#include "launcher/testing.h"
#include "ui_harness.h"

namespace {

// Plays the chat service behind the panel. The callbacks made by `io` reach it through `user`, so
// a test steers the panel by changing `messages`, `unfillable` or `refuse` between frames.
struct FakeChat {
  std::vector<ChatMessage> messages;
  std::vector<int> unfillable;  // indices get refuses
  std::vector<std::string> sent;
  int refuse = 0;
  int count_calls = 0;

  ChatPanelIo io() {
    ChatPanelIo io{};
    io.user = this;
    io.send = [](void *u, const char *text) -> int32_t {
      FakeChat *c = static_cast<FakeChat *>(u);
      // Recorded before the answer is given, so a refused message is in `sent` too; the "refused"
      // row below counts on that.
      c->sent.push_back(text);
      return c->refuse;
    };
    io.count = [](void *u) -> int32_t {
      FakeChat *c = static_cast<FakeChat *>(u);
      c->count_calls++;
      return int32_t(c->messages.size());
    };
    io.get = [](void *u, int32_t i, ChatMessage *out) -> int32_t {
      FakeChat *c = static_cast<FakeChat *>(u);
      // A refused index is still counted by `count` and leaves `*out` unwritten, so the return
      // value alone tells the panel to skip it.
      for (int bad : c->unfillable)
        if (bad == i) return 0;
      *out = c->messages[size_t(i)];
      return 1;
    };
    return io;
  }
  void add(const char *name, const char *account, const char *text, bool self = false, bool system = false) {
    ChatMessage m{};
    std::snprintf(m.name, sizeof m.name, "%s", name);
    std::snprintf(m.account_id, sizeof m.account_id, "%s", account);
    std::snprintf(m.message_id, sizeof m.message_id, "msg-%zu", messages.size());
    std::snprintf(m.text, sizeof m.text, "%s", text);
    m.is_self = self;
    m.is_system = system;
    // Taken from the size before the push: 100 for the first message, 101 for the second. None
    // equals the 0 that the fixture's `serial` starts from.
    m.serial = uint32_t(100 + messages.size());
    messages.push_back(m);
  }
};

// Holds what the panel's caller keeps between frames: the edit buffer, the last serial and the
// focus request. The panel changes them while drawing, and the tests read them back.
struct ChatPanel : ::testing::Test {
  UiHarness ui{1100, 880};
  std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();
  FakeChat chat;
  char edit[256] = "";
  uint32_t serial = 0;
  bool focus = false;
  std::string folder;

  // The moderation list is shared by the whole process. Loading an empty folder clears what an
  // earlier test left there and gives this one its own file to save to.
  void SetUp() override {
    // `mkdtemp` writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/chat_panel_test.XXXXXX";
    folder = mkdtemp(tmpl);
    kelm_moderation_load(folder.c_str());
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  // Draws the panel `n` times in a host window of constant size. Input and layout in ImGui settle
  // over several frames, so a click or a key is followed by more than one.
  void frames(int n = 1) {
    for (int i = 0; i < n; i++)
      ui.frame([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(500, 300));
        ImGui::Begin("chat_host", nullptr, ImGuiWindowFlags_NoDecoration);
        const ChatPanelIo io = chat.io();
        kui::draw_chat_panel(model.get(), ui.theme, io, "lobby_chat", "CHAT", "Say hello - everyone sees this.",
                             "Message the lobby", "Chat is not available in this room.", edit, sizeof edit, serial,
                             focus);
        ImGui::End();
      });
  }
  // ImGui builds a child window's name from its parent's name, its label and a hash, so only a
  // part of it is matched. Null until the log has been drawn once.
  ImGuiWindow *log_window() {
    for (ImGuiWindow *w : ImGui::GetCurrentContext()->Windows)
      if (std::strstr(w->Name, "##chat_log")) return w;
    return nullptr;
  }
  // Sends the string as one text event. `snprintf` cuts it to the event's small array, so only
  // short strings arrive complete.
  void type(const char *text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    ui.send(e);
  }
};

TEST_F(ChatPanel, TheLogHidesIgnoredPlayersButNeverTheUsersOwnLines) {
  frames(2);
  EXPECT_TRUE(ui.drawn("CHAT"));
  EXPECT_TRUE(ui.drawn("Say hello - everyone sees this."));
  EXPECT_TRUE(ui.drawn("Send"));

  kelm_moderation_set("acc-troll", "Troll", 1);
  kelm_moderation_set("acc-spam", "Spammer", 2);
  kelm_moderation_set("acc-me", "Me", 1);  // the user's own account, ignored by mistake
  chat.add("Ann", "acc-ann", "hello all");
  chat.add("Troll", "acc-troll", "troll line");
  chat.add("Spammer", "acc-spam", "spam line");
  chat.add("Me", "acc-me", "my own line", true);
  chat.add("Server", "", "Ann joined the room.", false, true);
  chat.add("", "acc-anon", "nameless line");
  chat.add("Fmt %s%n", "acc-fmt", "%s%n%x%p %d");
  // The size before the next `add` is the index that message will get: seven are in, so index 7 is
  // refused.
  chat.unfillable.push_back(int(chat.messages.size()));
  chat.add("Gone", "acc-gone", "never filled");
  frames(2);

  EXPECT_FALSE(ui.drawn("Say hello - everyone sees this."));
  for (const char *shown : {"Ann", "hello all", "Me", "my own line", "Ann joined the room.", "?", "nameless line",
                            "Fmt %s%n", "%s%n%x%p %d"})
    EXPECT_TRUE(ui.drawn(shown)) << shown;
  for (const char *hidden : {"Troll", "troll line", "Spammer", "spam line", "Server", "Gone", "never filled"})
    EXPECT_FALSE(ui.drawn(hidden)) << hidden;

  // A name stands before its text on the same line.
  const kui::LoggedItem *name = ui.find("Ann"), *text = ui.find("hello all");
  ASSERT_TRUE(name && text);
  EXPECT_EQ(name->min.y, text->min.y);
  EXPECT_GE(text->min.x, name->max.x + 6);

  // Lifting the ignore shows the player again.
  kelm_moderation_set("acc-troll", nullptr, 0);
  // One frame is enough: the ignore list is asked while drawing, not when a message arrives, and
  // no message was added here.
  frames(1);
  EXPECT_TRUE(ui.drawn("troll line"));
}

TEST_F(ChatPanel, RecordsTheServiceLeftUnterminatedAreCutAtTheirWidth) {
  ChatMessage m;
  // Leaves no string in the record with an end, and `get` copies it whole. The flags are cleared
  // afterwards, since the fill would mark the line as both the user's own and a system notice.
  std::memset(&m, 'A', sizeof m);
  m.is_self = 0;
  m.is_system = 0;
  m.serial = 1;
  chat.messages.push_back(m);
  frames(2);
  EXPECT_TRUE(ui.drawn(std::string(63, 'A')));
  EXPECT_TRUE(ui.drawn(std::string(255, 'A')));
}

// Trimming touches the field as well: "  refused  " is sent as "refused" and stays as "  refused",
// its trailing spaces gone and its leading ones kept. A text of spaces alone sends nothing and
// stays as typed.
TEST_F(ChatPanel, SendTrimsSpacesAndClearsOnlyWhatWasTaken) {
  struct Case {
    const char *typed;
    int refuse;
    std::vector<std::string> sent;
    const char *left;
    const char *status;
  } cases[] = {
      {"   ", 0, {}, "   ", ""},
      {"", 0, {}, "", ""},
      {"  hi there  ", 0, {"hi there"}, "", ""},
      {"tail   ", 0, {"tail"}, "", ""},
      {"  refused  ", 1, {"refused"}, "  refused", "Chat is not available in this room."},
      {"%s%n", 0, {"%s%n"}, "", ""},
  };
  frames(2);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    // The fixture lives through the whole loop, so results of the row before are cleared; an old
    // status could otherwise pass for this row's.
    chat.sent.clear();
    chat.refuse = c.refuse;
    model->np_status[0] = 0;
    std::snprintf(edit, sizeof edit, "%s", c.typed);
    frames(1);
    ASSERT_TRUE(ui.click("Send"));
    frames(3);
    EXPECT_EQ(chat.sent, c.sent);
    EXPECT_STREQ(edit, c.left);
    EXPECT_STREQ(model->np_status, c.status);
  }
}

TEST_F(ChatPanel, EnterSendsAndKeepsTheFieldFocused) {
  frames(2);
  const kui::LoggedItem *field = ui.find("chat_edit");
  ASSERT_NE(field, nullptr);
  ui.click_at((field->min.x + field->max.x) / 2, (field->min.y + field->max.y) / 2);
  frames(3);
  type("first");
  frames(2);
  EXPECT_STREQ(edit, "first");
  ui.key(SDL_SCANCODE_RETURN);
  frames(3);
  EXPECT_EQ(chat.sent, std::vector<std::string>{"first"});
  EXPECT_STREQ(edit, "");
  EXPECT_FALSE(focus) << "the request is taken by the field on the next frame";
  // Still typing into the field without clicking it again.
  type("second");
  frames(2);
  EXPECT_STREQ(edit, "second");
  ui.key(SDL_SCANCODE_RETURN);
  frames(3);
  EXPECT_EQ(chat.sent, (std::vector<std::string>{"first", "second"}));
}

// Each "<E...>" is one emoji sequence; its display form is one 3-byte code point.
int fake_scan(const char *text, uint64_t length, uint64_t start, uint64_t *offset, uint64_t *len) {
  const std::string t(text, length);
  const size_t at = t.find("<E", start);
  // An opening "<E" with no ">" after it is no sequence. For "<E-x>!" from 0, `at` is 0 and `end`
  // is 4, so the length is 5.
  const size_t end = at == std::string::npos ? at : t.find('>', at);
  if (end == std::string::npos) return 0;
  *offset = at;
  *len = end + 1 - at;
  return 1;
}
int fake_render(const char *, uint64_t, int px, KelmEmojiBitmap *out) {
  out->width = px;
  out->height = px;
  out->pixels = static_cast<uint8_t *>(std::calloc(size_t(px) * px * 4, 1));
  return 1;
}
const kui::EmojiProvider kFakeEmoji = {fake_scan, fake_render, kelm_emoji_free};

TEST_F(ChatPanel, EmojiAreSentInTheirRawFormWithinTheirBuffer) {
  kui::emoji_set_provider(&kFakeEmoji);
  kui::g_emoji_px = 18;
  const std::string seq = "<E-a-rather-long-emoji-sequence>";  // 32 bytes raw, 3 shown
  frames(2);
  struct Case {
    int emoji;
    // With 32 raw bytes each and the "!", the rows come to 481, 609, 641 and 2561 bytes, so the
    // limit lies between 609 and 641. Shown at 3 bytes each, even 80 take only 241 and fit `edit`.
    bool sent;
  } cases[] = {{15, true}, {19, true}, {20, false}, {80, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.emoji);
    chat.sent.clear();
    model->np_status[0] = 0;
    std::string raw;
    for (int i = 0; i < c.emoji; i++) raw += seq;
    raw += "!";
    kui::emoji_display(raw.c_str(), edit, sizeof edit);
    ASSERT_LT(std::strlen(edit), 256u);
    const std::string shown = edit;
    frames(1);
    ASSERT_TRUE(ui.click("Send"));
    frames(3);
    if (c.sent) {
      EXPECT_EQ(chat.sent, std::vector<std::string>{raw});
      EXPECT_STREQ(edit, "");
    } else {
      // 20 sequences and the "!" come to 641 bytes: kept in the field, never sent cut.
      EXPECT_TRUE(chat.sent.empty());
      EXPECT_EQ(std::string(edit), shown);
      EXPECT_STREQ(model->np_status, "Message too long.");
    }
  }
  // The provider is global, so it is taken out again before another test draws text.
  kui::emoji_set_provider(nullptr);
  kui::emoji_reset();
}

TEST_F(ChatPanel, TheLogScrollsToTheEndOnlyWhenANewMessageArrives) {
  for (int i = 0; i < 40; i++) chat.add("Ann", "acc-ann", ("line " + std::to_string(i)).c_str());
  // ImGui takes the content height from the frame before, so the scroll range and the jump to the
  // end need a few frames.
  frames(4);
  ImGuiWindow *log = log_window();
  ASSERT_NE(log, nullptr);
  ASSERT_GT(log->ScrollMax.y, 0) << "the log overflows its region";
  EXPECT_EQ(log->Scroll.y, log->ScrollMax.y);
  // The serial is 139 here. The panel leaves the newest one in `serial`, so a later frame can tell
  // a new message from one already shown.
  EXPECT_EQ(serial, chat.messages.back().serial);

  // The user scrolls up to read: kept while nothing new arrives.
  ImGui::SetScrollY(log, 0);
  frames(4);
  EXPECT_EQ(log_window()->Scroll.y, 0);

  // A new message brings the end back into view.
  chat.add("Ann", "acc-ann", "something new");
  frames(4);
  log = log_window();
  EXPECT_EQ(log->Scroll.y, log->ScrollMax.y);
  EXPECT_EQ(serial, chat.messages.back().serial);
}

}  // namespace
