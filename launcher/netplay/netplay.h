// Private to the netplay screens (netplay pages, netplay modals, lobby and lobby footer): the
// helpers one of their files calls in another, the lobby's one-frame room copy, and the small
// widgets they share. Everything runs on the UI thread.
#pragma once
#include <string>

#include "launcher/model/model_input.h"
#include "launcher/screens/screens.h"

namespace kui {

// The netplay table when netplay is offered, else null: every helper returns at once without it.
const KelmLauncherCNetplayCallbacks *np_table(const LauncherModel *model);
std::string np_effective_name(const LauncherModel *model);
void np_set_status(LauncherModel *model, const char *text);

void np_connect_and_list(LauncherModel *model);
void np_refresh_host_ip(LauncherModel *model);
void np_join_selected(LauncherModel *model);
void np_try_launch(LauncherModel *model);
void np_ingest_last_error(LauncherModel *model, const KelmLauncherCNetplayCallbacks *table);
void np_push_blocks(LauncherModel *model);
void np_automatch_queue(LauncherModel *model, const char *queue_id);
// The footer's Host Lobby: the disc and name checks, then the Host Lobby modal.
void np_open_host_lobby(LauncherModel *model);

// The network settings file "saves/netplay/network settings": written whole; read once per process
// by the Netplay page (values that are no port, or too long to keep whole, are refused and named
// in the status line).
void np_save_network_settings(const LauncherModel *model);
void np_load_network_settings(LauncherModel *model);
// A port as the user typed it: decimal digits only, 1 to 65535.
bool np_port_text_valid(const char *text);
// Why a port text cannot be used, or null when it can.
const char *np_port_text_problem(const char *text);

// Small widgets.
void np_draw_country_flag(const LauncherTheme &theme, const char *code);
bool np_mode_card(const LauncherTheme &theme, const char *id, const char *title, const char *text, float width,
                  bool primary);
void np_copyable_readonly_input(const char *id, const char *text, float width, const LauncherTheme &theme);
// A text field noted for tests by its id (without "##"); true as ImGui::InputText returns.
bool np_input(const char *id, char *buffer, int size, float width, ImGuiInputTextFlags flags = 0,
              const char *hint = nullptr);
// The tooltip of the last item (disabled items too), noted for tests.
void np_tooltip(const char *text);
// Closes the popup with that title when it is open (its reason to be shown has gone).
void np_close_popup(const char *title);
// Opens the modal while `open` holds (closing it when it no longer does), centred, `width` wide
// (0: sized to its contents); true when its contents are to be drawn (end them with EndPopup).
bool np_begin_modal(const char *title, bool open, float width);
// A modal centred on the main viewport.
void np_center_next_window(float width);

// ---- The lobby's room, one frame's copy

struct LobbySnapshot {
  KelmLauncherCNetplayMember seats[8];
  bool seat_used[8];
  KelmLauncherCNetplayMember spectators[4];
  bool spectator_used[4];
  int32_t seat_count;
  int32_t spectator_count;
  int32_t first_spectator_slot;
  int32_t seated;
  int32_t not_ready_count;
  char not_ready_names[160];
  int32_t files_pending_count;
  char files_pending[256];
  int32_t local_missing_count;
  char local_missing[160];
  bool local_game_missing;
  bool is_host;
  bool link_mode;
};

struct LobbySeatView {
  const KelmLauncherCNetplayMember *members;
  const bool *used;
  int32_t count;
  int32_t base;
  bool is_spectator_table;
  const char *prefix;
};

void np_lobby_snapshot(LauncherModel *model, const KelmLauncherCNetplayCallbacks *table, LobbySnapshot *out);
void draw_lobby_seat_row(LauncherModel *model, const LauncherTheme &theme, const KelmLauncherCNetplayCallbacks *table,
                         const LobbySeatView &view, int row, const LobbySeatView *views, int view_count, bool is_host,
                         float line_height);
void draw_lobby_settings_dialog(LauncherModel *model, const LauncherTheme &theme);
// The automatic input delay from the highest latency of the other members, and the prediction for a delay.
int np_auto_input_delay(bool rollback, int max_latency_ms);
int np_auto_input_prediction(int delay);
// PLAY's first blocker ("" when the match may start).
std::string lobby_play_blocker(const LobbySnapshot &snapshot);
// The "Later" choice of the game-image prompt (cleared when the image becomes usable or the lobby is left).
extern bool s_lobby_rom_dismissed;

}  // namespace kui
