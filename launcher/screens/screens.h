// Private to the launcher screens (the frame loop, the page router and every page, panel, widget
// and modal): the state they share, owned by the frame loop (theme, pictures, controllers, emoji
// sprites, layout notes, the mod commit state), and the functions one screen file calls in
// another. Hosts and other launcher code use frame_loop.h and panels.h instead.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "imgui.h"
#include "launcher/model/model.h"
#include "launcher/mods/mod_table.h"
#include "launcher/shell/i18n.h"
#include "launcher/shell/platform.h"
#include "ui/imgui_compat.h"
#include "ui/themes.h"

namespace kui {

// ---- Shared state (loaded by the frame loop at start, freed at exit)

extern const LauncherTheme *g_th;
extern LauncherTexture g_boxart, g_pad, g_pad_analog, g_pad_digital, g_brand, g_wordmark, g_about_image, g_tpak,
    g_memcard, g_verdict_ok, g_verdict_warn, g_verdict_bad, g_verdict_none;
extern LauncherTexture g_cart[5];
extern const char *const kCartFiles[5];
extern LauncherGamepad g_pads[8];
extern int g_pad_count;
extern bool s_pad_nav_armed;  // a controller button was pressed since the loop started
extern int s_automap_i;       // step of the controller view's automatic mapping, -1 when idle
extern bool g_footer_focus_press;  // a controller's east or Start button: focus the footer's buttons

// Layout notes shared with the panels.
extern float g_game_visible_h;    // height of the window that holds the dashboard
extern bool g_game_fill_h;        // the game panel fills a full-height left column
extern bool g_save_fill_h;        // the save panel fills the bottom of the right column
extern bool g_settings_two_col;   // the settings page has two columns this frame

// Colour emoji met in text: sprite i is drawn under emoji_codepoint(i).
struct EmojiSprite {
  std::string text;
  unsigned codepoint = 0;
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  bool ready = false;
  int rect_id = -1;
};
extern std::vector<EmojiSprite> g_emoji_sprites;
extern std::unordered_map<std::string, int> g_emoji_lookup;
extern int g_emoji_px;                // pixel size of the sprites; 0 before the first font build
extern uint64_t g_emoji_sprite_bytes;  // sprite pixels rendered since the last size change
extern bool g_emoji_atlas_dirty;      // a sprite was added: rebuild the atlas
constexpr uint64_t kEmojiSpriteBudget = 8388607;

// ---- The mod commit job and the preparation check

struct LauncherModCommitJob {
  std::thread worker;
  std::atomic<bool> done{false};  // set last by the worker: the hand-over to the UI thread
  bool running = false;           // started and its result not yet taken
  bool requested = false;         // start the worker once the frame is rendered
  bool ok = false;
  int32_t (*commit)(void *user, const char *rom_path) = nullptr;
  const char *(*last_error)(void *user) = nullptr;
  void *user = nullptr;
  std::string rom_path;
  char message[1024] = {};
  void start();  // runs the commit on the worker thread
};

struct LaunchCommitState {
  LauncherModCommitJob job;
  const KelmLauncherCModCallbacks *check_mods = nullptr;
  std::string check_rom_path;
  uint64_t check_stamp = 0;
  bool check_valid = false;
  bool launch_after_commit = false;
  bool check_failed = false;
  char check_message[1024] = {};
  bool close_when_done = false;
};
extern LaunchCommitState *s_launch_commit;

bool commit_job_running();
// Play pressed with nothing in the way: commit the mods (at once, through the check, or on the
// worker) and set the exit request to play when they are ready.
void play_commit(LauncherModel *model);
// The frame loop's idle check: starts a commit when the mods need one for the chosen image.
void idle_preparation_check(LauncherModel *model);
// Frame loop: a finished job is joined and its result taken; true when the loop is to end.
// close_after: the launcher closes once the job has ended.
bool commit_job_take_result(LauncherModel *model, bool close_after, uint8_t *close_request);
// Frame loop, after render: starts the worker when one was asked for.
void commit_job_start_requested();
// The synchronous commit of a close over a running game; failures only reach mod_status.
void commit_mods_at_exit(LauncherModel *model);
void commit_job_join();

// ---- Widgets

inline const char *tr(const char *text) { return launcher_i18n_text(text); }
ImVec4 col(const LauncherThemeColor &c);
ImVec4 col_alpha(const LauncherThemeColor &c, float alpha_scale);
ImU32 u32(const LauncherThemeColor &c, float alpha_scale = 1.0f);

void draw_crt_background(const ImVec2 &pos, const ImVec2 &size);
bool neon_cta(const char *id, const char *label, const ImVec2 &size, bool enabled, bool triangle);
void state_mark(bool ok, const LauncherTheme &theme);
void eyebrow_tracked(const char *text);
void elide_left(const char *text, float width, char *out, int size);
void image_fit(uint32_t texture, int width, int height, float box_w, float box_h);
// The drawn size of a w x h picture fitted into a box, keeping its aspect ratio (0 x 0 without one).
ImVec2 image_fit_size(int width, int height, float box_w, float box_h);

// ---- Emoji text

const char *emoji_display(const char *text, char *out, int size);
// The raw text of a display-form text, written within size bytes (always NUL-terminated).
const char *emoji_restore(const char *text, char *out, int size);
int emoji_input_callback(ImGuiInputTextCallbackData *data);
// Renders a sprite's text at a pixel size (its pixels counted in g_emoji_sprite_bytes); true when ready.
bool emoji_render_sprite(EmojiSprite &sprite, int pixel_size);
// Forgets every sprite (a new Dear ImGui context).
void emoji_reset();

// ---- Layout arithmetic

constexpr float kHomeButtonW = 110, kHomeButtonH = 34, kHomeButtonGap = 6;
// Left edge of a right-aligned row of n home buttons.
float home_row_left(float right_edge, int n);
// The header's box for the box art (width, height), given its picture and whether a brand
// picture stands under the title.
ImVec2 boxart_box(int picture_w, int picture_h, bool has_brand);
// The about text split at blank lines (empty paragraphs dropped).
std::vector<std::string> about_paragraphs(const char *text);
// The home buttons the dashboard shows, in order: label and view.
struct HomeButton {
  const char *label;
  int view;
};
std::vector<HomeButton> home_buttons(const LauncherModel *model);
// The disabled PLAY button's explanation.
std::string play_disabled_reason(const LauncherModel *model);
bool dashboard_wide(int logical_width);
bool settings_two_columns(float available_width, float text_width, float gap);

// ---- Pages and modals

void draw_footer(LauncherModel *model, const LauncherTheme &theme);
void draw_global_modals(LauncherModel *model, const LauncherTheme &theme);
void draw_dashboard(LauncherModel *model, const LauncherTheme &theme, int logical_width);
void draw_settings(LauncherModel *model, const LauncherTheme &theme);

// Panels (one file each).
void panel_game_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_controller_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_identity_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_save_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_tpak_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_video_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_audio_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_input_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_system_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_solar_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_hotkeys_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_controller_config_draw(LauncherModel *model, const LauncherTheme *theme);
// The controller panel's card of one player (0-based), and the input-source entries of an open
// combo (the card's and the configuration view's).
void draw_player_panel(LauncherModel *model, const LauncherTheme &theme, int player, float width);
void draw_source_selectables(LauncherModel *model, int player);
// A gamepad player whose own controller (by instance id or GUID, or any one when none is named) is
// not among the connected ones.
bool source_pad_away(const LauncherModel *model, int player);
// The source drop-down's preview: the model's label, or for a pad that is away its name (never
// the raw GUID) and "(disconnected)".
const char *source_preview(const LauncherModel *model, int player);
// The controller configuration view of the model's config_player.
void draw_controller_config_view(LauncherModel *model, const LauncherTheme &theme);
// The text of a pad binding code, and the name of one controller button.
void settings_pad_label(int code, char *out, int size);
const char *settings_pad_button_label(int button);
// Whether the shortcut tables show a Controller column, and the PlayStation chord hint under them.
bool assist_pad_column_available(const LauncherModel *model);
void draw_assist_pad_chord_hint(const LauncherModel *model, const LauncherTheme &theme);
// The two shortcut tables' shared pieces: a shortcut's Controller cell text (the translated
// listening text while an assist pad capture runs for it, which it then returns true for; else its
// pad binding, on PlayStation pads a code 1..999 with the Select chord), and the line under the
// table (the chord hint with the Controller column, else why the column is hidden).
bool assist_pad_cell_text(const LauncherModel *model, int i, bool psx, const char *listening, char *shown, int size);
void draw_assist_pad_note(const LauncherModel *model, bool pad_column, const LauncherTheme &theme);
// The game panel's body (fill: the full height of its column), the disc verdict checklist, and the
// battery-save and password row it shows when the host keeps either.
void draw_game_panel(LauncherModel *model, const LauncherTheme &theme, bool fill);
void draw_verdict_block(LauncherModel *model, const LauncherTheme &theme, float width);
void draw_save_row(LauncherModel *model, const LauncherTheme &theme);
// The accessory pak kinds of a controller port: value, label and the card body (null: no card).
struct PakKind {
  int value;
  const char *label;
  void (*body)(LauncherModel *model, const LauncherTheme &theme, int port);
};
extern const PakKind kPakKinds[2];
// Whether a pak kind has a card body.
bool tpak_kind_has_body(int kind);
// The row of kPakKinds for a kind value (the first row for an unknown one).
const PakKind &pak_kind_row(int kind);
// The port's pak kind as a combo of the given width.
void pak_kind_picker(LauncherModel *model, int port, float width);
// A card headed "PLAYER n - KIND" around the kind's body; drawn only for a kind with a body.
void draw_pak_card(LauncherModel *model, const LauncherTheme &theme, int port, float width);
// The Transfer Pak's body: the cartridge in the pak and its battery save.
void pak_body_transfer(LauncherModel *model, const LauncherTheme &theme, int port);

// Views.
void draw_game_page(LauncherModel *model, const LauncherTheme &theme);
void draw_assist_tools(LauncherModel *model, const LauncherTheme &theme);
void draw_netplay(LauncherModel *model, const LauncherTheme &theme);
void draw_netplay_mode_page(LauncherModel *model, const LauncherTheme &theme);
void draw_netplay_signin(LauncherModel *model, const LauncherTheme &theme);
void draw_netplay_footer(LauncherModel *model, const LauncherTheme &theme);
void draw_lobby(LauncherModel *model, const LauncherTheme &theme);
void draw_lobby_footer(LauncherModel *model, const LauncherTheme &theme);
void draw_rom_patch(LauncherModel *model, const LauncherTheme &theme);
void draw_mod_packages(LauncherModel *model, const LauncherTheme &theme);
void draw_mod_features(LauncherModel *model, const LauncherTheme &theme);
// The player menu on the item just drawn (right-click): ignore, block, report, moderation list.
void np_player_menu(LauncherModel *model, const LauncherTheme &theme, const char *account_id, const char *name,
                    const char *message_id);
// The netplay name shown in the header, empty when none is set.
std::string netplay_effective_name(const LauncherModel *model);
void netplay_open_player_prompt(LauncherModel *model);
// Clears the lobby's transient flags when the room is gone.
void netplay_lobby_left(LauncherModel *model);
// Forgets what the netplay screens remember between frames (the network settings read, the last
// blocked list sent, the lobby's prompts), as at the start of a process.
void netplay_screens_reset();

// Modals drawn by other pages' files.
void draw_setup_wizard_modal(LauncherModel *model, const LauncherTheme &theme);
void draw_setup_progress_modal(LauncherModel *model, const LauncherTheme &theme);
// The progress modal's step text: how it is drawn (0 accent, 1 warning, 2 warning and wrapped) and
// the text cut to two lines of width with an ellipsis, never inside a UTF-8 sequence.
int setup_progress_text_style(const char *text);
std::string setup_progress_fit(const char *text, float width);
bool builtin_browser_modal_wanted();  // the built-in browser is open and not drawn inline
void draw_builtin_rom_picker_contents(const LauncherTheme &theme, int as_modal);
void draw_netplay_player_modal(LauncherModel *model, const LauncherTheme &theme);
void draw_netplay_network_settings_modal(LauncherModel *model, const LauncherTheme &theme);
void draw_netplay_host_modal(LauncherModel *model, const LauncherTheme &theme);
void draw_netplay_join_lobby_modal(LauncherModel *model, const LauncherTheme &theme);
void draw_netplay_join_direct_modal(LauncherModel *model, const LauncherTheme &theme);
void draw_netplay_automatch_modal(LauncherModel *model, const LauncherTheme &theme);
void draw_moderation_modal(LauncherModel *model, const LauncherTheme &theme);
void draw_netplay_report_modal(LauncherModel *model, const LauncherTheme &theme);

// ---- Frame loop pieces the tests drive

// Routes one SDL event by the frame loop's rules (to Dear ImGui, to a capture, or nowhere).
void route_event(SDL_Event &e, LauncherPlatform *platform, LauncherModel *model);
// Whether a controller event counts for the pad capture of the configured player.
// While the map-all step waits for the pad to rest, a counted event only clears the wait.
bool capture_pad_event_counts(LauncherModel *model, const SDL_Event &e, const LauncherGamepad *pads,
                              int pad_count);
// The polled part of a pad capture (d-pad presses that come without an event, the rest wait).
void capture_pad_poll(LauncherModel *model);
// Fonts, emoji sprites and style for a pixel scale, without touching the renderer.
void build_fonts_and_style(const LauncherTheme &theme, float pixel_scale, const std::string &base_font,
                           const std::string &japanese_font, const std::string &symbols_font,
                           const std::string &emoji_font);

}  // namespace kui
