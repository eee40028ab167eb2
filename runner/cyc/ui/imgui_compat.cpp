// The launcher's adaptation of Debian's Dear ImGui 1.86 (see the header). Input state lives here,
// not in the SDL backend: the backend still sizes the display, times frames, sets the cursor and
// reads the navigation gamepad, and everything it wrote for the mouse is replaced afterwards.
#include "ui/imgui_compat.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <thread>

#include "imgui_impl_sdl.h"
#include "imgui_internal.h"

// Queues SDL input and plays it into Dear ImGui's io a frame at a time, so that a press and
// release arriving between two frames are both seen. input_event appends entries; input_feed
// drains them until one would change the same key or button twice, and leaves the rest for the
// next frame. The widget wrappers submit the ImGui item first and log it afterwards, because the
// log reads the last item's data. timers_pending tells the caller that another frame is wanted for
// queued input, a running hover delay or a changed child height. The state is in plain statics
// without locking, so calls belong on the UI thread.
extern char **environ;

namespace kui {

namespace {

// Equal to SDL_NUM_SCANCODES and to the length of io.KeysDown in 1.86, so a scancode indexes both
// arrays directly.
constexpr int kKeys = 512;
constexpr int kButtons = 5;

// One pending change. code is a scancode for KEY and an ImGui button index for BUTTON; x and y are
// a position for POS and scroll steps for WHEEL.
struct Queued {
  enum Kind { KEY, BUTTON, POS, WHEEL, TEXT } kind;
  int code = 0;
  bool down = false;
  float x = 0, y = 0;
  char text[32] = {};
};

// keys and buttons hold what has already been delivered to ImGui, not what is physically held:
// changes still in the queue are not in them yet.
struct InputState {
  std::deque<Queued> queue;
  bool keys[kKeys] = {};
  bool buttons[kButtons] = {};
  // -FLT_MAX is ImGui's mark for having no mouse position.
  ImVec2 pos = ImVec2(-FLT_MAX, -FLT_MAX);
  // Set for one frame: input_feed uses polled_pos once and clears this again.
  bool polled = false;
  ImVec2 polled_pos;
};

InputState &in() {
  static InputState s;
  return s;
}

void push_pos(float x, float y) {
  Queued q{Queued::POS};
  q.x = x;
  q.y = y;
  in().queue.push_back(q);
}

// ImGui counts left, right, middle as 0, 1, 2, while SDL numbers them 1, 3, 2. Other buttons give
// -1 and the caller drops them.
int button_index(int sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
  }
}

bool key_down(SDL_Scancode s) { return in().keys[s]; }

}  // namespace

// ---- Input

void input_event(const SDL_Event &e) {
  // Cases that queue an entry return at once, so the SDL backend never sees those events; only
  // cases that break reach it at the end.
  InputState &s = in();
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const int code = e.key.keysym.scancode;
      // Zero is SDL's unknown scancode, and anything from kKeys up would index past the key
      // arrays.
      if (code <= 0 || code >= kKeys) return;
      Queued q{Queued::KEY};
      q.code = code;
      q.down = e.type == SDL_KEYDOWN;
      s.queue.push_back(q);
      return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const int b = button_index(e.button.button);
      if (b < 0) return;
      // The position goes in ahead of the button, so the click lands where it happened even if no
      // motion event came first.
      push_pos(float(e.button.x), float(e.button.y));
      Queued q{Queued::BUTTON};
      q.code = b;
      q.down = e.type == SDL_MOUSEBUTTONDOWN;
      s.queue.push_back(q);
      return;
    }
    case SDL_MOUSEMOTION: push_pos(float(e.motion.x), float(e.motion.y)); return;
    case SDL_MOUSEWHEEL: {
      Queued q{Queued::WHEEL};
      q.x = float(e.wheel.x);
      q.y = float(e.wheel.y);
      // A flipped wheel reports reversed signs; negating them gives the same direction as a normal
      // one.
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        q.x = -q.x;
        q.y = -q.y;
      }
      s.queue.push_back(q);
      return;
    }
    case SDL_TEXTINPUT: {
      Queued q{Queued::TEXT};
      std::snprintf(q.text, sizeof q.text, "%s", e.text.text);
      s.queue.push_back(q);
      return;
    }
    case SDL_WINDOWEVENT:
      // Releases made while another window has the focus may never arrive here, which would leave
      // keys stuck down.
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) input_release_all();
      if (e.window.event == SDL_WINDOWEVENT_LEAVE) push_pos(-FLT_MAX, -FLT_MAX);
      break;
    default: break;
  }
  // The backend's handler needs both a context and its own platform data, so events before setup
  // or after shutdown stop here.
  if (ImGui::GetCurrentContext() && ImGui::GetIO().BackendPlatformUserData)
    ImGui_ImplSDL2_ProcessEvent(&e);
}

// Drops undelivered input and queues a release for each key and button ImGui believes is down. A
// press still waiting in the queue vanishes with it and needs no release. The releases take effect
// at the next input_feed.
void input_release_all() {
  InputState &s = in();
  s.queue.clear();
  for (int k = 0; k < kKeys; k++)
    if (s.keys[k]) {
      Queued q{Queued::KEY};
      q.code = k;
      q.down = false;
      s.queue.push_back(q);
    }
  for (int b = 0; b < kButtons; b++)
    if (s.buttons[b]) {
      Queued q{Queued::BUTTON};
      q.code = b;
      q.down = false;
      s.queue.push_back(q);
    }
}

// Forgets everything without queuing releases; the next input_feed overwrites ImGui's key and
// button arrays with the cleared state.
void input_reset() { in() = InputState(); }

bool input_pending() { return !in().queue.empty(); }

// Overrides any queued positions at the next input_feed, for that frame only.
void input_set_mouse_pos(float x, float y) {
  in().polled = true;
  in().polled_pos = ImVec2(x, y);
}

void install_key_map() {
  ImGuiIO &io = ImGui::GetIO();
  const struct {
    ImGuiKey key;
    SDL_Scancode code;
  } map[] = {
      {ImGuiKey_Tab, SDL_SCANCODE_TAB},          {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT},
      {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT}, {ImGuiKey_UpArrow, SDL_SCANCODE_UP},
      {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN},   {ImGuiKey_PageUp, SDL_SCANCODE_PAGEUP},
      {ImGuiKey_PageDown, SDL_SCANCODE_PAGEDOWN}, {ImGuiKey_Home, SDL_SCANCODE_HOME},
      {ImGuiKey_End, SDL_SCANCODE_END},          {ImGuiKey_Insert, SDL_SCANCODE_INSERT},
      {ImGuiKey_Delete, SDL_SCANCODE_DELETE},    {ImGuiKey_Backspace, SDL_SCANCODE_BACKSPACE},
      {ImGuiKey_Space, SDL_SCANCODE_SPACE},      {ImGuiKey_Enter, SDL_SCANCODE_RETURN},
      {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE},    {ImGuiKey_KeyPadEnter, SDL_SCANCODE_KP_ENTER},
      {ImGuiKey_A, SDL_SCANCODE_A},              {ImGuiKey_C, SDL_SCANCODE_C},
      {ImGuiKey_V, SDL_SCANCODE_V},              {ImGuiKey_X, SDL_SCANCODE_X},
      {ImGuiKey_Y, SDL_SCANCODE_Y},              {ImGuiKey_Z, SDL_SCANCODE_Z},
  };
  // In 1.86 KeyMap gives the KeysDown index for each ImGui key, and here that index is the
  // scancode.
  for (const auto &m : map) io.KeyMap[m.key] = m.code;
}

namespace {

// A key that, with no Ctrl, Alt or Super held, only brings its character to a text field: letters,
// digits, space and punctuation. Its own up and down mean nothing to the field.
bool plain_text_key(int code) {
  // Relies on the order of SDL scancodes: A to Z are followed by 1 to 9 and 0. Return, Escape,
  // Backspace and Tab lie between 0 and Space and are left out, as is keypad Enter between the
  // keypad plus and 1.
  return (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_0) || (code >= SDL_SCANCODE_SPACE && code <= SDL_SCANCODE_SLASH) ||
         (code >= SDL_SCANCODE_KP_DIVIDE && code <= SDL_SCANCODE_KP_PLUS) ||
         (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_PERIOD);
}

}  // namespace

// Run it once a frame, after the SDL backend's new-frame call, whose mouse values it replaces, and
// before ImGui::NewFrame, which reads these fields. Each key and button changes at most once per
// call.
void input_feed() {
  InputState &s = in();
  ImGuiIO &io = ImGui::GetIO();
  install_key_map();
  bool key_changed[kKeys] = {};
  bool key_deferred[kKeys] = {};
  bool button_changed[kButtons] = {};
  bool any_button_changed = false;
  bool enter_pressed = false;
  bool edit_key_pressed = false;
  // While a text field has the keyboard, typing runs ahead of the frames: a plain key's second
  // change waits for the next frame on its own while the text behind it goes on, so a burst of
  // typing shows in a frame or two rather than one character a frame.
  const bool typing = io.WantTextInput;
  // Key changes held back while later text goes on, kept in arrival order.
  std::deque<Queued> deferred;
  while (!s.queue.empty()) {
    const Queued &q = s.queue.front();
    if (q.kind == Queued::KEY) {
      // Read from the state delivered so far, so it reflects the modifiers at this entry's place
      // in the queue, not the newest ones.
      const bool modifier_held = key_down(SDL_SCANCODE_LCTRL) || key_down(SDL_SCANCODE_RCTRL) ||
                                 key_down(SDL_SCANCODE_LALT) || key_down(SDL_SCANCODE_RALT) ||
                                 key_down(SDL_SCANCODE_LGUI) || key_down(SDL_SCANCODE_RGUI);
      const bool may_wait = typing && !modifier_held && plain_text_key(q.code);
      // Once one change of a key is held back, its later ones must follow or they would overtake
      // it. For A down, up, down, up, the first down is applied now and the other three wait,
      // while both characters still go through.
      if (key_deferred[q.code] || (s.keys[q.code] != q.down && key_changed[q.code] && may_wait)) {
        key_deferred[q.code] = true;
        deferred.push_back(q);
        s.queue.pop_front();
        continue;
      }
      if (s.keys[q.code] != q.down) {
        // Stops with this entry still at the front. Backspace down and up in one batch gives a
        // frame with the key down and a release in the next. Key repeats do not change the state,
        // so they never get here.
        if (key_changed[q.code]) break;
        s.keys[q.code] = q.down;
        key_changed[q.code] = true;
        if (q.down && (q.code == SDL_SCANCODE_RETURN || q.code == SDL_SCANCODE_KP_ENTER)) enter_pressed = true;
        // A field applies a frame's characters before its editing keys: text after such a key waits.
        if (q.down && !plain_text_key(q.code) && q.code != SDL_SCANCODE_LSHIFT && q.code != SDL_SCANCODE_RSHIFT)
          edit_key_pressed = true;
      }
    } else if (q.kind == Queued::TEXT && edit_key_pressed) {
      // With Left and then "x" queued, the cursor moves in this frame and "x" is inserted at its
      // new place in the next.
      break;
    } else if (q.kind == Queued::BUTTON) {
      if (s.buttons[q.code] != q.down) {
        // A click whose down and up arrive together is spread over two frames, or ImGui would see
        // no press.
        if (button_changed[q.code]) break;
        s.buttons[q.code] = q.down;
        button_changed[q.code] = any_button_changed = true;
      }
    } else if (q.kind == Queued::POS) {
      // Movement after a button change waits, so ImGui sees the press or release at the position
      // where it occurred.
      if (any_button_changed) break;
      s.pos = ImVec2(q.x, q.y);
    } else if (q.kind == Queued::WHEEL) {
      // Wheel steps add up within a frame; ImGui zeroes both fields at the end of each one.
      io.MouseWheelH += q.x;
      io.MouseWheel += q.y;
    } else {
      io.AddInputCharactersUTF8(q.text);
    }
    // q refers to the front entry, so it must not be used after this.
    s.queue.pop_front();
  }
  // Held-back keys arrived before whatever a break left in the queue, so they go in front of it.
  s.queue.insert(s.queue.begin(), deferred.begin(), deferred.end());
  for (int k = 0; k < kKeys; k++) io.KeysDown[k] = s.keys[k];
  io.KeyCtrl = key_down(SDL_SCANCODE_LCTRL) || key_down(SDL_SCANCODE_RCTRL);
  io.KeyShift = key_down(SDL_SCANCODE_LSHIFT) || key_down(SDL_SCANCODE_RSHIFT);
  io.KeyAlt = key_down(SDL_SCANCODE_LALT) || key_down(SDL_SCANCODE_RALT);
  io.KeySuper = key_down(SDL_SCANCODE_LGUI) || key_down(SDL_SCANCODE_RGUI);
  for (int b = 0; b < kButtons; b++) io.MouseDown[b] = s.buttons[b];
  if (s.polled) {
    s.pos = s.polled_pos;
    s.polled = false;
  }
  io.MousePos = s.pos;
  // Return activates the focused item, as Space does (1.86 gives Return to text input only).
  if (io.ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard) {
    // Set on every frame the key is held; ImGui works out the press from how long the input has
    // been on.
    if (key_down(SDL_SCANCODE_RETURN) || key_down(SDL_SCANCODE_KP_ENTER))
      io.NavInputs[ImGuiNavInput_Activate] = 1.0f;
    ImGuiContext &g = *GImGui;
    // ImGui 1.86 activates the focused item only while its highlight is shown, and mouse use hides
    // it. A fresh press therefore brings it back, unless an item is already active.
    if (enter_pressed && g.NavId != 0 && g.ActiveId == 0) {
      g.NavDisableHighlight = false;
      g.NavDisableMouseHover = true;
    }
  }
}

// ---- Widgets and helpers

namespace {

// Links a begin to its end. The entries form a stack, so nested auto-height children pair up
// correctly.
struct AutoChild {
  ImGuiWindow *parent;
  ImGuiID key;
};
ImVector<AutoChild> &auto_children() {
  static ImVector<AutoChild> v;
  return v;
}
bool s_layout_changed = false;
ImVec4 s_link_colour(0.4f, 0.6f, 1.0f, 1.0f);

// One timer serves all items; id names the item that owns it, and waiting means its delay is still
// running.
struct HoverTimer {
  ImGuiID id = 0;
  double since = 0;
  bool waiting = false;
};
HoverTimer &hover() {
  static HoverTimer h;
  return h;
}

}  // namespace

// Uses the height measured at the end of the previous frame, so a change in content shows one
// frame late. end_child_auto_height must follow even when this returns false.
bool begin_child_auto_height(const char *id, float width, bool border, ImGuiWindowFlags flags) {
  ImGuiWindow *parent = ImGui::GetCurrentWindow();
  // The offset keeps the height apart from anything stored under the child's plain ID.
  const ImGuiID key = parent->GetID(id) + 0x61C8u;
  float h = parent->StateStorage.GetFloat(key, 0.0f);
  // Nothing is stored the first time, and ImGui would take a height of 0 as the rest of the
  // parent.
  if (h < 1) h = ImGui::GetFrameHeight();
  auto_children().push_back({parent, key});
  // Content may overflow for the frame in which the height lags; these flags keep a scrollbar from
  // appearing then.
  return ImGui::BeginChild(id, ImVec2(width, h), border, flags | ImGuiWindowFlags_NoScrollbar |
                                                                 ImGuiWindowFlags_NoScrollWithMouse);
}

void end_child_auto_height() {
  ImGuiWindow *w = ImGui::GetCurrentWindow();
  // Measured before EndChild, while the child is still the current window. With its top at 100,
  // the lowest content at 172 and padding of 8, the height is 80.
  const float content = w->DC.CursorMaxPos.y - w->Pos.y + w->WindowPadding.y;
  ImGui::EndChild();
  if (auto_children().empty()) return;
  const AutoChild c = auto_children().back();
  auto_children().pop_back();
  const float before = c.parent->StateStorage.GetFloat(c.key, 0.0f);
  if (content != before) {
    c.parent->StateStorage.SetFloat(c.key, content);
    // Asks for another frame through timers_pending. Unchanged content measures the same, so the
    // requests stop by themselves.
    s_layout_changed = true;
  }
}

void set_text_link_colour(const ImVec4 &colour) { s_link_colour = colour; }

bool text_link(const char *label) {
  const char *end = ImGui::FindRenderedTextEnd(label);
  const ImVec2 size = ImGui::CalcTextSize(label, end);
  // Taken before InvisibleButton moves the cursor, since the text is drawn over the button's area.
  // The visible part of the label must not be empty, as InvisibleButton asserts on a zero size.
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const bool pressed = ImGui::InvisibleButton(label, size);
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList *dl = ImGui::GetWindowDrawList();
  const ImU32 c = ImGui::GetColorU32(s_link_colour);
  dl->AddText(pos, c, label, end);
  if (hovered) {
    dl->AddLine(ImVec2(pos.x, pos.y + size.y - 1), ImVec2(pos.x + size.x, pos.y + size.y - 1), c, 1.0f);
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  note("link", label);
  return pressed;
}

// Whether a modal that the current window is not part of is open. Dear ImGui 1.86 asserts when a
// window first shows behind a modal that opened this same frame (it looks for the modal among those
// drawn the frame before), and an item behind a modal cannot be reached anyway.
static bool behind_open_modal() {
  ImGuiWindow *modal = ImGui::GetTopMostPopupModal();
  ImGuiWindow *here = ImGui::GetCurrentWindowRead();
  return modal && here && !ImGui::IsWindowWithinBeginStackOf(here, modal);
}

// Call it right after the item. The first hovered frame starts the timer, so a positive delay
// returns false then and true once that many seconds have passed on the same item.
bool item_hovered_for(float seconds, ImGuiHoveredFlags flags) {
  HoverTimer &t = hover();
  const ImGuiID id = ImGui::GetItemID();
  if (behind_open_modal() || !ImGui::IsItemHovered(flags)) {
    // Only the owner may clear the timer; other unhovered items are tested in the same frame and
    // must leave it alone.
    if (t.id == id) {
      t.id = 0;
      t.waiting = false;
    }
    return false;
  }
  const double now = ImGui::GetTime();
  if (t.id != id) {
    t.id = id;
    t.since = now;
  }
  // A resting mouse sends no events, so this flag keeps frames coming until the delay ends.
  t.waiting = now - t.since < seconds;
  return !t.waiting;
}

// Disabled items count too, so they can still show a tooltip.
bool item_hovered_for_tooltip() { return item_hovered_for(0.15f, ImGuiHoveredFlags_AllowWhenDisabled); }

void focus_last_item() {
  ImGuiContext &g = *GImGui;
  const ImGuiID id = ImGui::GetItemID();
  // Items without an ID, such as plain text, cannot take the focus.
  if (!id) return;
  ImGuiWindow *w = ImGui::GetCurrentWindow();
  ImGui::FocusWindow(w);
  // Comes after FocusWindow, which may put back the item last focused in that window.
  ImGui::SetFocusID(id, w);
  g.NavDisableHighlight = false;
  g.NavDisableMouseHover = true;
}

void nav_cursor_always_visible() { GImGui->NavDisableHighlight = false; }

// Reading clears the layout flag, so a second call in the same frame can miss a height change.
bool timers_pending() {
  const bool changed = s_layout_changed;
  s_layout_changed = false;
  return changed || hover().waiting || input_pending();
}

// ---- Opening in the desktop's shell

namespace {
OpenInShellFn s_open_in_shell = open_in_shell_default;
}  // namespace

OpenInShellFn open_in_shell_handler() { return s_open_in_shell; }
void set_open_in_shell_handler(OpenInShellFn handler) { s_open_in_shell = handler; }

bool desktop_opener_on_path() {
  const char *path = std::getenv("PATH");
  const std::string dirs = path ? path : "";
  size_t start = 0;
  // The <= lets a trailing empty entry be tried: "/bin:" has 5 characters, and the second pass
  // starts at 5. An empty entry means the current directory, as does an unset PATH here.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    if (access((dir + "/xdg-open").c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// True means the opener was started, not that it managed to open the path. A null or empty path is
// refused.
bool open_in_shell_default(const char *path) {
  if (!path || !path[0]) return false;
  // argv needs writable strings. The path is passed as one argument without a shell, so spaces and
  // quotes need no escaping.
  std::string program = "xdg-open", arg = path;
  char *argv[] = {program.data(), arg.data(), nullptr};
  pid_t pid = -1;
  // posix_spawnp returns its error number directly; zero is success.
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
  // The file manager may take its time: reap the opener off the UI thread.
  std::thread([pid] {
    int status = 0;
    // A signal can interrupt the wait, so it is repeated; without reaping, the finished child
    // would stay as a zombie.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

// ---- Colour emoji code points

unsigned int emoji_codepoint(int index) {
#ifdef IMGUI_USE_WCHAR32
  // Private-use plane 15, available when ImWchar has 32 bits.
  return 0xF0000u + unsigned(index);
#else
  // A 16-bit ImWchar cannot hold plane 15, so the private-use area at U+E000 is used.
  return 0xE000u + unsigned(index);
#endif
}

// Writes UTF-8 without a terminator and returns its length; out needs room for 4 bytes.
int emoji_encode(int index, char *out) {
  const unsigned cp = emoji_codepoint(index);
  if (cp >= 0x10000) {
    // Index 5 is U+F0005, which becomes F3 B0 80 85.
    out[0] = char(0xF0 | (cp >> 18));
    out[1] = char(0x80 | ((cp >> 12) & 0x3F));
    out[2] = char(0x80 | ((cp >> 6) & 0x3F));
    out[3] = char(0x80 | (cp & 0x3F));
    return 4;
  }
  // Index 5 is U+E005, which becomes EE 80 85.
  out[0] = char(0xE0 | (cp >> 12));
  out[1] = char(0x80 | ((cp >> 6) & 0x3F));
  out[2] = char(0x80 | (cp & 0x3F));
  return 3;
}

// Inverse of emoji_encode: returns the index of the emoji at s, or -1 for other text or a cut-off
// sequence. len is written only on success and may be null.
int emoji_decode(const char *s, int n, int *len) {
  const unsigned char *u = reinterpret_cast<const unsigned char *>(s);
  unsigned cp;
  int l;
  // n is tested before the bytes, so nothing beyond the given length is read.
  if (n >= 4 && (u[0] & 0xF8) == 0xF0 && (u[1] & 0xC0) == 0x80 && (u[2] & 0xC0) == 0x80 && (u[3] & 0xC0) == 0x80) {
    cp = (unsigned(u[0] & 0x07) << 18) | (unsigned(u[1] & 0x3F) << 12) | (unsigned(u[2] & 0x3F) << 6) | (u[3] & 0x3F);
    l = 4;
  } else if (n >= 3 && (u[0] & 0xF0) == 0xE0 && (u[1] & 0xC0) == 0x80 && (u[2] & 0xC0) == 0x80) {
    cp = (unsigned(u[0] & 0x0F) << 12) | (unsigned(u[1] & 0x3F) << 6) | (u[2] & 0x3F);
    l = 3;
  } else {
    return -1;
  }
  const unsigned first = emoji_codepoint(0);
  if (cp < first || cp >= first + kEmojiMax) return -1;
  if (len) *len = l;
  return int(cp - first);
}

// ---- Fonts

ImFont *add_font_file(const char *path, float logical_px, float density, const ImFontConfig &config,
                      const ImWchar *ranges) {
  // Glyphs are rasterised at physical size: 16 logical pixels at density 1.5 load at 24. ImGui
  // keeps the ranges pointer, so the array must live until the atlas is built; null leaves the
  // config's own ranges.
  ImFontConfig c = config;
  return ImGui::GetIO().Fonts->AddFontFromFileTTF(path, logical_px * density, &c, ranges);
}

ImFont *add_font_default(float logical_px, float density) {
  ImFontConfig c;
  c.SizePixels = logical_px * density;
  return ImGui::GetIO().Fonts->AddFontDefault(&c);
}

// Undoes the density factor used at loading, so a font loaded at 24 for density 1.5 is laid out at
// 16. Zero or negative density means no scaling.
void set_font_density(float density) { ImGui::GetIO().FontGlobalScale = density > 0 ? 1.0f / density : 1.0f; }

// ---- Items drawn

namespace {
bool s_log = false;
std::vector<LoggedItem> &log_list() {
  static std::vector<LoggedItem> v;
  return v;
}
std::string visible(const char *label) {
  if (!label) return "";
  return std::string(label, ImGui::FindRenderedTextEnd(label));
}
}  // namespace

// Clears the list whether switching on or off, so no items from an earlier run remain.
void log_enable(bool on) {
  s_log = on;
  log_list().clear();
}
bool log_enabled() { return s_log; }
void log_new_frame() { log_list().clear(); }
// The reference is to the live list, which changes as items are noted or a new frame starts.
const std::vector<LoggedItem> &log_items() { return log_list(); }

namespace {
// Takes rectangle, flags and hover from ImGui's last item, so no other item may be submitted in
// between.
void note_item(const char *kind, const std::string &label) {
  if (!s_log) return;
  ImGuiContext &g = *GImGui;
  LoggedItem item;
  item.kind = kind;
  item.label = label;
  item.min = ImGui::GetItemRectMin();
  item.max = ImGui::GetItemRectMax();
  item.enabled = !(g.LastItemData.InFlags & ImGuiItemFlags_Disabled);
  item.hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
  log_list().push_back(item);
}
}  // namespace

void note(const char *kind, const char *label) {
  // Tested here as well, so no label string is built while logging is off.
  if (s_log) note_item(kind, visible(label));
}

bool button(const char *label, const ImVec2 &size) {
  // The result is kept so that the item can be logged before returning; the wrappers below do the
  // same.
  const bool r = ImGui::Button(label, size);
  note("button", label);
  return r;
}

bool checkbox(const char *label, bool *value) {
  const bool r = ImGui::Checkbox(label, value);
  note("checkbox", label);
  return r;
}

bool radio(const char *label, bool active) {
  const bool r = ImGui::RadioButton(label, active);
  note("radio", label);
  return r;
}

bool selectable(const char *label, bool selected, ImGuiSelectableFlags flags, const ImVec2 &size) {
  const bool r = ImGui::Selectable(label, selected, flags, size);
  note("selectable", label);
  return r;
}

bool collapsing_header(const char *label, ImGuiTreeNodeFlags flags) {
  const bool r = ImGui::CollapsingHeader(label, flags);
  note("header", label);
  return r;
}

// Texts are shown whole, "##" included.
void text(const char *t) {
  ImGui::TextUnformatted(t);
  if (s_log) note_item("text", t);
}

void text_colored(const ImVec4 &colour, const char *t) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextUnformatted(t);
  ImGui::PopStyleColor();
  if (s_log) note_item("text", t);
}

void text_disabled(const char *t) {
  // Only the colour changes, so the log reports the text as enabled unless the caller is inside a
  // disabled block.
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  ImGui::TextUnformatted(t);
  ImGui::PopStyleColor();
  if (s_log) note_item("text", t);
}

void text_wrapped(const char *t) {
  // Zero wraps at the right edge of the window's content area.
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(t);
  ImGui::PopTextWrapPos();
  if (s_log) note_item("text", t);
}

void text_wrapped_colored(const ImVec4 &colour, const char *t) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  // text_wrapped does the logging, so noting the item here would list it twice.
  text_wrapped(t);
  ImGui::PopStyleColor();
}

}  // namespace kui
