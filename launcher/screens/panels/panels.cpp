// The panel registry and the two pages composed from it: the dashboard (one column below 820
// units, else the game panel on the left and the player panels on the right) and the settings
// page (video and audio side by side when half the width holds the widest row, the other panels
// stacked on the right, the hotkeys across the bottom). Lookups never change the model.
#include <cstdio>
#include <cstring>

#include "imgui_internal.h"
#include "launcher/model/model_input.h"
#include "launcher/model/model_jobs.h"
#include "launcher/screens/panels/panels.h"
#include "launcher/screens/screens.h"

namespace {

// A null model or one without a profile counts as no save. Kind 2 qualifies by itself, kind 1 only
// with a non-empty SRAM path, and other kinds never do.
bool avail_save(const LauncherModel *m) {
  const LauncherSystemProfile *p = m ? m->profile : nullptr;
  if (!p) return false;
  return p->save_kind == 2 || (p->save_kind == 1 && m->info.sram_path && m->info.sram_path[0]);
}
bool avail_solar(const LauncherModel *m) { return m && m->offers.solar; }
bool avail_identity(const LauncherModel *m) { return m && m->offers.identity; }
bool avail_system(const LauncherModel *m) { return launcher_model_bios_applies(m) != 0; }
bool avail_input(const LauncherModel *m) {
  return launcher_model_multitap_available(m) || launcher_model_multitap_analog_available(m) ||
         launcher_model_virtual_stylus_available(m);
}
// The offer alone is not enough: some port must have a kind that tpak_kind_has_body accepts, so
// with zero ports the panel stays out.
bool avail_tpak(const LauncherModel *m) {
  if (!m || !m->offers.tpak) return false;
  for (int port = 0; port < launcher_model_pak_ports(m); port++)
    if (kui::tpak_kind_has_body(launcher_model_tpak_enabled(m, port))) return true;
  return false;
}

// The null row must stay last, because launcher_panel_find walks until it meets a null id. Row
// order does not set screen order: the dashboard asks for fixed ids and the settings page follows
// the profile's list. The ids are also literals in those two pages, so a renamed row is no longer
// found there.
const LauncherPanel kPanelRegistry[] = {
    {"game", 0, 0, nullptr, kui::panel_game_draw},
    {"controller", 0, 1, nullptr, kui::panel_controller_draw},
    {"identity", 0, 1, avail_identity, kui::panel_identity_draw},
    {"save", 0, 2, avail_save, kui::panel_save_draw},
    {"tpak", 0, 1, avail_tpak, kui::panel_tpak_draw},
    {"video", 1, 0, nullptr, kui::panel_video_draw},
    {"audio", 1, 1, nullptr, kui::panel_audio_draw},
    {"input", 1, 1, avail_input, kui::panel_input_draw},
    {"system", 1, 1, avail_system, kui::panel_system_draw},
    {"solar", 1, 1, avail_solar, kui::panel_solar_draw},
    {"hotkeys", 1, 2, nullptr, kui::panel_hotkeys_draw},
    {"controller_config", 2, 2, nullptr, kui::panel_controller_config_draw},
    {nullptr, 0, 0, nullptr, nullptr},
};

bool list_has(const char *const *list, const char *id) {
  for (; list && *list; list++)
    if (std::strcmp(*list, id) == 0) return true;
  return false;
}

// The null test matters to the dashboard's save layout, which can pass a null controller panel.
void draw_panel(const LauncherPanel *p, LauncherModel *m, const LauncherTheme &theme) {
  if (p && p->draw) p->draw(m, &theme);
}

}  // namespace

// ---- Registry

const LauncherPanel *find_composed(const char *const *list, const char *id, LauncherModel *model) {
  // Three tests in turn: the profile lists the id, the registry knows it, and its availability
  // test passes. Callers read null as "leave this panel out", so a listed but unknown id is
  // skipped quietly.
  if (!id || !list_has(list, id)) return nullptr;
  const LauncherPanel *row = launcher_panel_find(id);
  if (!row || (row->available && !row->available(model))) return nullptr;
  return row;
}

const char *launcher_backend_name() { return "Dear ImGui"; }
const LauncherPanel *launcher_panels_all() { return kPanelRegistry; }

const LauncherPanel *launcher_panel_find(const char *id) {
  if (!id) return nullptr;
  for (const LauncherPanel *p = kPanelRegistry; p->id; p++)
    if (std::strcmp(p->id, id) == 0) return p;
  return nullptr;
}

// Applies the same availability test as find_composed but does not ask whether a profile lists the
// panel.
int launcher_panel_available(const LauncherPanel *row, const LauncherModel *model) {
  if (!row) return 0;
  return !row->available || row->available(model) ? 1 : 0;
}

namespace kui {

// A panel's draw function receives only the model and theme, so layout facts are put here before
// it is called. The two fill flags are raised just around one panel's draw and lowered again.
float g_game_visible_h = 0;
bool g_game_fill_h = false;
bool g_save_fill_h = false;
bool g_settings_two_col = true;

bool dashboard_wide(int logical_width) { return logical_width >= 820; }

// Each column must hold the text plus 150 and three gaps. With text 180 and gap 12 that is 366: a
// width of 1000 gives halves of 494 and two columns, a width of 700 gives 344 and one.
bool settings_two_columns(float available_width, float text_width, float gap) {
  const float half = (available_width - gap) / 2;
  return half >= text_width + 150 + 3 * gap;
}

// ---- Dashboard

void draw_dashboard(LauncherModel *m, const LauncherTheme &theme, int logical_width) {
  // Read before any child window opens, since inside a child ImGui would return the child's
  // height.
  g_game_visible_h = ImGui::GetWindowHeight();
  const char *const *list = m && m->profile ? m->profile->dashboard_panels : nullptr;
  if (!list) return;
  const float gap = theme.space_m;
  const LauncherPanel *game = find_composed(list, "game", m);
  const LauncherPanel *ctrl = find_composed(list, "controller", m);
  const LauncherPanel *save = find_composed(list, "save", m);
  const LauncherPanel *tpak = find_composed(list, "tpak", m);
  const LauncherPanel *identity = find_composed(list, "identity", m);
  const ImGuiWindowFlags clear = ImGuiWindowFlags_NoBackground;

  // The array fixes the order on a narrow page; the profile's list only decides which panels are
  // present.
  if (!dashboard_wide(logical_width)) {
    bool first = true;
    g_game_fill_h = false;
    for (const LauncherPanel *p : {game, ctrl, tpak, identity, save}) {
      if (!p) continue;
      if (!first) ImGui::Spacing();
      first = false;
      draw_panel(p, m, theme);
    }
    return;
  }
  // Wide: the game panel in a 400-unit left column, the rest on the right.
  auto gapped = [&](const LauncherPanel *p) {
    // Returning before the blank is placed means an absent panel leaves no hole.
    if (!p) return;
    ImGui::Dummy(ImVec2(0, gap - ImGui::GetStyle().ItemSpacing.y));
    draw_panel(p, m, theme);
  };
  if (save) {
    if (game) {
      g_game_fill_h = false;
      begin_child_auto_height("dash_l", 400, false, clear);
      draw_panel(game, m, theme);
      end_child_auto_height();
      if (!ctrl) return;
      ImGui::SameLine(0, gap);
    }
    // With fewer than three visible players the right column grows with its content. From three on
    // it gets a fixed height and the controller panel scrolls in a child of its own, which keeps
    // the panels below it in place.
    if (launcher_model_visible_player_count(m) < 3) {
      begin_child_auto_height("dash_r", 0, false, clear);
      draw_panel(ctrl, m, theme);
      gapped(tpak);
      gapped(identity);
      gapped(save);
      end_child_auto_height();
    } else {
      const float avail = ImGui::GetContentRegionAvail().y;
      ImGui::BeginChild("dash_r", ImVec2(0, avail < 80 ? 80 : avail), false, clear | ImGuiWindowFlags_NoScrollbar);
      // Sets aside 300 and a gap below the controllers. With 700 available and gap 12 they get
      // 388; with 350 the result is 38 and is raised to 100. The floor also keeps out zero and
      // negative sizes, which ImGui would read as "fill" or as a distance from the far edge.
      const float inner = ImGui::GetContentRegionAvail().y - 300 - gap;
      ImGui::BeginChild("dash_ctrl", ImVec2(0, inner < 100 ? 100 : inner), false, clear);
      draw_panel(ctrl, m, theme);
      ImGui::EndChild();
      gapped(tpak);
      gapped(identity);
      // Lowered again after the draw because the other layouts draw the same panel without setting
      // the flag.
      g_save_fill_h = true;
      gapped(save);
      g_save_fill_h = false;
      ImGui::EndChild();
    }
    return;
  }
  if (game) {
    // Without a save panel both columns take the remaining window height, which is what a child
    // height of 0 means to ImGui, and the game panel is told to fill its column.
    g_game_fill_h = true;
    ImGui::BeginChild("dash_l", ImVec2(400, 0), false, clear);
    draw_panel(game, m, theme);
    ImGui::EndChild();
    g_game_fill_h = false;
    if (!ctrl) return;
    ImGui::SameLine(0, gap);
  }
  if (!ctrl) return;
  ImGui::BeginChild("dash_r", ImVec2(0, 0), false, clear);
  draw_panel(ctrl, m, theme);
  gapped(tpak);
  gapped(identity);
  ImGui::EndChild();
}

// ---- Settings

namespace {

// One of these is enough to give the video panel its content height instead of a fixed 240. It is
// asked only in the two-column layout, and m must not be null, which draw_settings has checked by
// then.
bool display_tall(const LauncherModel *m) {
  const LauncherOffers &o = m->offers;
  const LauncherGameInfo &i = m->info;
  return o.window_size || launcher_model_renderer_offered(m) || o.internal_resolution || o.antialiasing ||
         o.texture_filter || o.screen_kind || o.frame_interp || o.widescreen || o.adaptive_view ||
         o.perspective_textures || o.dynamic_resolution || o.render_pipeline || o.scanlines || o.fmv_filter ||
         o.rewind || i.view_mode_count > 0 || i.aspect_modes_mask || o.shader || o.scaling_filter ||
         o.affine_filter || o.frame_blend || o.vsync || o.run_ahead || i.display_layout_count > 0 ||
         o.integer_scale || o.hdpack;
}

bool audio_tall(const LauncherModel *m) {
  return m->offers.spu_hq || m->info.language_count >= 1 || m->info.audio_device_count >= 1;
}

}  // namespace

void draw_settings(LauncherModel *m, const LauncherTheme &theme) {
  if (!m) return;
  const float gap = theme.space_m;
  // The line's room is kept before the first change, so the panels never move under the pointer.
  if (m->settings_changed_note) text_disabled(tr("Changes are saved when you press Play or close the launcher."));
  else ImGui::Dummy(ImVec2(0, ImGui::GetTextLineHeight()));
  ImGui::Spacing();
  const float avail = ImGui::GetContentRegionAvail().x;
  // The label is measured after translation, so the point where the page splits moves with the
  // language and font.
  const bool two = settings_two_columns(avail, ImGui::CalcTextSize(tr("Affine background smoothing")).x, gap);
  g_settings_two_col = two;
  const float width = two ? (avail - gap) / 2 : avail;
  const char *const *list = m->profile ? m->profile->settings_panels : nullptr;
  // This profile gets its hotkeys stacked in the right column; the others get them across the
  // bottom.
  const bool psx = m->profile && std::strcmp(m->profile->id, "psx") == 0;
  const LauncherPanel *video = find_composed(list, "video", m);
  const LauncherPanel *audio = find_composed(list, "audio", m);
  const ImGuiWindowFlags clear = ImGuiWindowFlags_NoBackground;
  // Both columns are placed from this point, because the cursor moves on after each child.
  const ImVec2 origin = ImGui::GetCursorPos();

  float video_bottom = origin.y;
  if (video) {
    // The same condition must choose the begin and the end call, or ImGui's window stack gets out
    // of balance.
    if (!two || display_tall(m)) begin_child_auto_height("set_l", width, false, clear);
    else ImGui::BeginChild("set_l", ImVec2(width, 240), false, clear);
    draw_panel(video, m, theme);
    if (!two || display_tall(m)) end_child_auto_height();
    else ImGui::EndChild();
    // The item rectangle is in screen coordinates, while SetCursorPos wants window coordinates
    // that include scrolling. A bottom edge at 500 in a window at 100, scrolled by 50, becomes
    // 450.
    video_bottom = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y + ImGui::GetScrollY();
  }
  float right_x = origin.x, right_bottom = origin.y;
  if (audio) {
    if (two && video) {
      ImGui::SetCursorPos(ImVec2(origin.x + width + gap, origin.y));
    } else if (video) {
      ImGui::SetCursorPos(ImVec2(origin.x, video_bottom + gap));
    }
    // Remembered so that the stacked panels line up under the audio panel, wherever it was placed.
    right_x = ImGui::GetCursorPos().x;
    if (!two || audio_tall(m)) begin_child_auto_height("set_r", width, false, clear);
    else ImGui::BeginChild("set_r", ImVec2(width, 240), false, clear);
    draw_panel(audio, m, theme);
    if (!two || audio_tall(m)) end_child_auto_height();
    else ImGui::EndChild();
    right_bottom = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y + ImGui::GetScrollY();
  }
  bool beside = false;
  for (const char *const *id = list; id && *id; id++) {
    if (std::strcmp(*id, "video") == 0 || std::strcmp(*id, "audio") == 0) continue;
    const LauncherPanel *p = find_composed(list, *id, m);
    if (!p) continue;
    const bool hotkeys = std::strcmp(*id, "hotkeys") == 0;
    // Hotkeys are judged by the profile alone, since their row has column 2; other panels must
    // have column 1.
    if (hotkeys ? !psx : p->column != 1) continue;
    if (audio) {
      ImGui::SetCursorPos(ImVec2(right_x, right_bottom + gap));
      char name[48];
      std::snprintf(name, sizeof name, "set_r_%s", *id);
      begin_child_auto_height(name, width, false, clear);
      draw_panel(p, m, theme);
      end_child_auto_height();
      // Each stacked panel moves this edge down, so the next one starts a gap below it.
      right_bottom = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y + ImGui::GetScrollY();
      beside = true;
    } else {
      draw_panel(p, m, theme);
    }
  }
  // Below both columns (also without a stacked panel, so a taller video column is never overlapped).
  if (beside || (two && audio && video)) ImGui::SetCursorPos(ImVec2(origin.x, (video_bottom > right_bottom ? video_bottom : right_bottom) + gap));
  // The loop above has already drawn the hotkeys for psx, so this test keeps them from appearing
  // twice.
  if (!psx) {
    if (const LauncherPanel *hk = find_composed(list, "hotkeys", m)) draw_panel(hk, m, theme);
  }
}

}  // namespace kui
