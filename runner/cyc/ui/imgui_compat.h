// What the launcher screens need of Dear ImGui that Debian's 1.86 does not have, in one place:
// an input queue that feeds key and mouse changes over successive frames (1.86 reads only the
// state at the start of a frame, so a press and release within one pass would never be seen),
// Return as a button's activation, mouse buttons only from events (never polled, so nothing
// reaches Dear ImGui while the frame loop routes input elsewhere), auto-sizing child windows,
// text links, hover delays, focus onto any item, the private-use code points of colour emoji,
// fonts rasterised at the pixel density, and a log of the labelled items drawn (for tests).
#pragma once
#include <SDL.h>

#include <string>
#include <vector>

#include "imgui.h"

namespace kui {

// ---- Input

// One SDL event meant for Dear ImGui: keys, mouse buttons, motion, wheel and text are queued;
// window focus and leave events also let go of everything held; others go to the SDL backend.
void input_event(const SDL_Event &e);
// Hands the next part of the queue to Dear ImGui: stops before an event that would change a key
// or button already changed in this frame (and before motion after a button change), so every
// change is seen for at least one frame. While a text field has the keyboard, a letter, digit or
// punctuation key's second change waits alone and the typed text behind it goes on (text after
// an editing key such as Backspace waits for the next frame). Call after the platform backend's new frame and before
// ImGui::NewFrame. Also sets the keyboard map and turns Return into the activation input.
void input_feed();
// Lets go of every key and mouse button held and drops what is queued (a capture has started,
// focus went away).
void input_release_all();
// Forgets everything (a new Dear ImGui context).
void input_reset();
// True while queued input waits for the next frames.
bool input_pending();
// A polled pointer position for this frame, in logical units (replaces the queued one).
void input_set_mouse_pos(float x, float y);
// The keyboard map of the SDL backend (SDL scancodes), for contexts run without that backend.
void install_key_map();

// ---- Widgets and helpers

// A child window as tall as its contents: the height measured at the end of one frame sizes the
// next (the first frame draws it one line high).
bool begin_child_auto_height(const char *id, float width, bool border, ImGuiWindowFlags flags = 0);
void end_child_auto_height();
// Text that reads as a link (text link colour, underlined while hovered); true when clicked or
// activated. The label's part after "##" is its identifier.
bool text_link(const char *label);
void set_text_link_colour(const ImVec4 &colour);
// The last item hovered (as IsItemHovered with the flags) for at least the seconds given.
bool item_hovered_for(float seconds, ImGuiHoveredFlags flags = 0);
// The short hover delay of tooltips, with disabled items included.
bool item_hovered_for_tooltip();
// Keyboard focus onto the last item, with the navigation cursor shown on it.
void focus_last_item();
// Keeps the navigation cursor visible (call every frame after NewFrame).
void nav_cursor_always_visible();
// True while something drawn depends on time passing with no input (a hover delay that has not
// run out, a child whose height just changed): the frame loop keeps drawing meanwhile.
bool timers_pending();

// The style colour of the navigation cursor (NavCursor in later Dear ImGui versions).
constexpr ImGuiCol kColNavCursor = ImGuiCol_NavHighlight;

// ---- Opening in the desktop's shell

// Later Dear ImGui versions carry a platform hook that opens a file or folder in the desktop's
// file manager; 1.86 has none, so it lives here. The default handler starts xdg-open with the
// path as its one argument (an argument vector, never a shell) and does not wait for it. A null
// handler means the platform has none.
using OpenInShellFn = bool (*)(const char *path);
OpenInShellFn open_in_shell_handler();
void set_open_in_shell_handler(OpenInShellFn handler);
bool open_in_shell_default(const char *path);
// Whether an xdg-open that may run lies on PATH: SDL's and the default handler's opener, which
// otherwise fails unseen (SDL_OpenURL reports success before the opener is found).
bool desktop_opener_on_path();

// ---- Colour emoji code points

// Sprite i is drawn under one private-use code point. This Dear ImGui keeps 16-bit characters
// (no IMGUI_USE_WCHAR32), so sprites take U+E000 + i instead of the supplementary U+F0000 + i.
constexpr int kEmojiMax = 1024;
unsigned int emoji_codepoint(int index);
// Writes sprite i's code point as UTF-8 into out (at least 4 bytes); returns the byte count.
int emoji_encode(int index, char *out);
// The sprite index of a UTF-8 character at s (n bytes available), and its length in *len; -1
// when it is no sprite code point.
int emoji_decode(const char *s, int n, int *len);

// ---- Fonts

// Adds a font rasterised at logical_px x density pixels; draw with set_font_density so that it
// shows at logical_px logical units (1.86 has no rasteriser density of its own).
ImFont *add_font_file(const char *path, float logical_px, float density, const ImFontConfig &config,
                      const ImWchar *ranges);
ImFont *add_font_default(float logical_px, float density);
void set_font_density(float density);

// ---- Items drawn, for tests

struct LoggedItem {
  std::string kind;   // "button", "checkbox", "text", ...
  std::string label;  // the visible part of the label
  ImVec2 min, max;    // screen rectangle
  bool enabled;
  bool hovered;
};
void log_enable(bool on);
bool log_enabled();
// Starts a new frame's list (the previous frame's list becomes last_frame_items).
void log_new_frame();
const std::vector<LoggedItem> &log_items();
// Notes the last item (rectangle and disabled state from Dear ImGui) under a kind and label.
void note(const char *kind, const char *label);

// Labelled widgets that note themselves.
bool button(const char *label, const ImVec2 &size = ImVec2(0, 0));
bool checkbox(const char *label, bool *value);
bool radio(const char *label, bool active);
bool selectable(const char *label, bool selected = false, ImGuiSelectableFlags flags = 0,
                const ImVec2 &size = ImVec2(0, 0));
bool collapsing_header(const char *label, ImGuiTreeNodeFlags flags = 0);
void text(const char *text);
void text_colored(const ImVec4 &colour, const char *text);
void text_disabled(const char *text);
void text_wrapped(const char *text);
void text_wrapped_colored(const ImVec4 &colour, const char *text);

}  // namespace kui
