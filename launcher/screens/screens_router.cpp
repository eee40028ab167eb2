// The page router: one whole launcher frame over the CRT background: the header (box art, title
// with the console's brand or subtitle, the home buttons or Back), a glowing divider, the body of
// the current view, the footer, then the global modals. Views change only through
// launcher_model_set_view; every text passes launcher_i18n_text.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "imgui_internal.h"
#include "launcher/mods/mod_screens.h"
#include "launcher/screens/panels/panels.h"
#include "launcher/screens/screens.h"
#include "launcher/shell/frame_loop.h"
#include "ui/imgui_compat.h"

namespace kui {

// ---- Layout arithmetic

float home_row_left(float right_edge, int n) {
  // An empty row has no width, so its left edge is right_edge itself. Without this case the gap
  // term would count -1 gaps and put the result beyond the edge.
  if (n <= 0) return right_edge;
  // n buttons have only n - 1 gaps between them: three buttons take 3 widths and 2 gaps, so the
  // last one ends exactly at right_edge.
  return right_edge - (float(n) * kHomeButtonW + float(n - 1) * kHomeButtonGap);
}

// Gives the box the picture is fitted into, not its drawn size. With a brand the height is 32 and
// the width follows the aspect ratio up to 130: a 200 x 100 picture gets 64 x 32, while 600 x 100
// would need 192 and is held to 130. An unknown height cannot be divided by, so it takes the 44 x
// 33 box too.
ImVec2 boxart_box(int picture_w, int picture_h, bool has_brand) {
  if (has_brand && picture_h > 0) {
    const float w = float(picture_w) * 32.0f / float(picture_h);
    return ImVec2(w < 130 ? w : 130, 32);
  }
  return ImVec2(44, 33);
}

// Splits at each pair of newlines and drops empty pieces, so "A", four newlines, "B" gives two
// paragraphs. A single newline stays inside its paragraph, and null text gives an empty list.
std::vector<std::string> about_paragraphs(const char *text) {
  std::vector<std::string> out;
  const std::string t = text ? text : "";
  size_t start = 0;
  // start may equal the size when the text ends in a newline pair. find and substr both accept
  // that position, and the empty piece it yields is dropped.
  while (start <= t.size()) {
    const size_t at = t.find("\n\n", start);
    const std::string piece = t.substr(start, at == std::string::npos ? std::string::npos : at - start);
    if (!piece.empty()) out.push_back(piece);
    if (at == std::string::npos) break;
    start = at + 2;
  }
  return out;
}

// The order of the pushes is the order on screen, as header_right draws the row from left to
// right. Settings needs no condition; each other button appears only when the model carries
// something for its page.
std::vector<HomeButton> home_buttons(const LauncherModel *m) {
  std::vector<HomeButton> b;
  if (!m) return b;
  if (m->info.game_menu_count) b.push_back({"Game", LAUNCHER_VIEW_GAME});
  b.push_back({"Settings", LAUNCHER_VIEW_SETTINGS});
  if (m->mods) b.push_back({"Mods", LAUNCHER_VIEW_MODS});
  if (m->offers.assist_tools) b.push_back({"Assist Tools", LAUNCHER_VIEW_ASSIST});
  if (m->info.credits_text && m->info.credits_text[0]) b.push_back({"Credits", LAUNCHER_VIEW_CREDITS});
  if (m->info.about_text && m->info.about_text[0]) b.push_back({"About", LAUNCHER_VIEW_ABOUT});
  return b;
}

namespace {

// Makes the view follow the room state. It runs every frame, so while the player is connected any
// other view is turned back to the lobby on the next frame.
void netplay_sync(LauncherModel *m) {
  if (!m->netplay_offered) return;
  const KelmLauncherCNetplayCallbacks *np = m->netplay;
  // The in_room callback decides when there is one; the model's own flag counts only without it.
  const bool connected = np && np->in_room ? np->in_room(np->user) != 0 : m->np_in_lan_room != 0;
  if (connected && m->view != LAUNCHER_VIEW_LOBBY) {
    launcher_model_set_view(m, LAUNCHER_VIEW_LOBBY);
  } else if (!connected && m->view == LAUNCHER_VIEW_LOBBY) {
    // Without a callback the flag is already 0 here. With one it may still be set, and clearing it
    // keeps both sources in agreement.
    m->np_in_lan_room = 0;
    netplay_lobby_left(m);
    launcher_model_set_view(m, LAUNCHER_VIEW_NETPLAY);
  }
}

void header_left(LauncherModel *m, const LauncherTheme &th, float top) {
  const float line = ImGui::GetTextLineHeight();
  // The picture is drawn before the text, so the height of the text block (title at 1.55 scale,
  // spacing, one normal line) is worked out beforehand to centre the picture against it.
  const float block_h = line * 1.55f + ImGui::GetStyle().ItemSpacing.y + line;
  // Taken from the profile's image name and not from g_brand, so the box keeps its brand shape
  // even when no brand texture is loaded.
  const bool has_brand_name = m->profile && m->profile->brand_image && m->profile->brand_image[0];
  if (g_boxart.id && g_boxart.width > 0) {
    const ImVec2 box = boxart_box(g_boxart.width, g_boxart.height, has_brand_name);
    const float x = ImGui::GetCursorPosX();
    if (g_boxart.height > 0) {
      // The same fit that image_fit applies below, needed early for the centring: a block 50 high
      // and a picture 32 high start the picture 9 below top.
      const ImVec2 size = image_fit_size(g_boxart.width, g_boxart.height, box.x, box.y);
      ImGui::SetCursorPos(ImVec2(x, top + (block_h - size.y) * 0.5f));
      image_fit(g_boxart.id, g_boxart.width, g_boxart.height, box.x, box.y);
    } else {
      ImGui::SetCursorPos(ImVec2(x, top));
      ImGui::Dummy(box);
    }
    ImGui::SameLine(0, 12);
    // SameLine returns to the height of the picture, which the centring has moved, so the title
    // has to be set back to top.
    ImGui::SetCursorPosY(top);
  }
  // The group turns title and brand or subtitle into one item. draw_ui reads that item's lower
  // edge right after this function returns, so nothing may be drawn after EndGroup.
  ImGui::BeginGroup();
  ImGui::SetWindowFontScale(1.55f);
  text(m->title ? m->title : "");
  // The font scale belongs to the window and stays until changed; left at 1.55 it would enlarge
  // the rest of the header as well.
  ImGui::SetWindowFontScale(1.0f);
  if (g_brand.id && g_brand.width > 0) {
    ImGui::Dummy(ImVec2(0, 2 - ImGui::GetStyle().ItemSpacing.y));
    image_fit(g_brand.id, g_brand.width, g_brand.height, 240, 20);
  } else if (m->subtitle && m->subtitle[0]) {
    text_colored(col(th.text_dim), m->subtitle);
  }
  ImGui::EndGroup();
}

void header_right(LauncherModel *m, const LauncherTheme &th, float top) {
  const float right = ImGui::GetWindowContentRegionMax().x;
  const ImVec2 size(kHomeButtonW, kHomeButtonH);
  // draw_ui repeats this offset of 6 when it works out buttons_bottom, so the two must change
  // together.
  const float y = top + 6;
  if (m->view == LAUNCHER_VIEW_DASHBOARD) {
    // The row is built before the loop, so a press that changes the view leaves the remaining
    // buttons of this frame as they were.
    const std::vector<HomeButton> row = home_buttons(m);
    float x = home_row_left(right, int(row.size()));
    for (const HomeButton &b : row) {
      ImGui::SetCursorPos(ImVec2(x, y));
      if (button(tr(b.label), size)) launcher_model_set_view(m, b.view);
      x += kHomeButtonW + kHomeButtonGap;
    }
    return;
  }
  // The lobby shows a label instead of Back: netplay_sync would return a connected player to the
  // lobby anyway, and it moves on to the netplay page once the room is left.
  if (m->view == LAUNCHER_VIEW_LOBBY) {
    const char *t = tr("LOBBY");
    const ImVec2 ts = ImGui::CalcTextSize(t);
    ImGui::SetCursorPos(ImVec2(right - ts.x, y + (kHomeButtonH - ts.y) * 0.5f));
    text_colored(col(th.accent_text), t);
    return;
  }
  if ((m->view == LAUNCHER_VIEW_NETPLAY || m->view == LAUNCHER_VIEW_NETPLAY_MODE) && m->netplay_offered) {
    const std::string name = netplay_effective_name(m);
    char shown[256];
    if (name.empty()) std::snprintf(shown, sizeof shown, "%s##np_name", tr("Set player name"));
    else {
      // At most 199 bytes of name plus the 9 of the suffix fit in shown, so the ID suffix is never
      // cut off. The suffix is not displayed, but keeps a name that equals another button's text
      // from sharing its ID.
      char display[200];
      emoji_display(name.c_str(), display, sizeof display);
      std::snprintf(shown, sizeof shown, "%s##np_name", display);
    }
    // Leaves room for Back and one gap on the right, so this 170 wide button sits directly beside
    // it.
    ImGui::SetCursorPos(ImVec2(right - kHomeButtonW - 170 - kHomeButtonGap, y));
    if (button(shown, ImVec2(170, kHomeButtonH))) netplay_open_player_prompt(m);
  }
  ImGui::SetCursorPos(ImVec2(right - kHomeButtonW, y));
  if (button(tr("< Back"), size)) {
    // The netplay and sign-in pages go back one level to the mode page. The mode page itself and
    // the other views go to the dashboard.
    const bool to_mode = m->view == LAUNCHER_VIEW_NETPLAY || m->view == LAUNCHER_VIEW_NETPLAY_SIGNIN;
    launcher_model_set_view(m, to_mode ? LAUNCHER_VIEW_NETPLAY_MODE : LAUNCHER_VIEW_DASHBOARD);
  }
}

void divider(const LauncherTheme &th) {
  // ImGui adds ItemSpacing.y after the item, so it is taken off first: with a spacing of 4 the
  // item is 4 high and the cursor moves 8 in all. The 12 below the line works the same way.
  ImGui::Dummy(ImVec2(0, 8 - ImGui::GetStyle().ItemSpacing.y));
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  ImDrawList *dl = ImGui::GetWindowDrawList();
  const ImU32 left = u32(th.accent_text, 0.90f), right = u32(th.accent_text, 0.15f);
  // The corner colours run clockwise from the upper left, so this order fades the line from left
  // to right and not downwards.
  dl->AddRectFilledMultiColor(p, ImVec2(p.x + w, p.y + 2), left, right, right, left);
  // The layers reach 2, 4 and 6 units beyond the line and overlap, so the glow is strongest next
  // to it and fades outwards. They cover only the left half, where the line is brightest.
  const float glow[3] = {0.05f, 0.033f, 0.017f};
  for (int i = 0; i < 3; i++) {
    const float g = 2.0f * float(i + 1);
    dl->AddRectFilled(ImVec2(p.x - g, p.y - g), ImVec2(p.x + w * 0.5f + g, p.y + 2 + g), u32(th.accent_text, glow[i]),
                      g);
  }
  ImGui::Dummy(ImVec2(w, 2));
  ImGui::Dummy(ImVec2(0, 12 - ImGui::GetStyle().ItemSpacing.y));
}

void credits_page(LauncherModel *m, const LauncherTheme &th) {
  begin_child_auto_height("credits_page", 0, true);
  eyebrow_tracked(tr("CREDITS"));
  const char *c = m->info.credits_text;
  text_wrapped_colored(col(th.text), c && c[0] ? c : tr("Credits have not been supplied for this title."));
  end_child_auto_height();
}

// What the About page's link button last did, shown under it until the launcher closes.
std::string s_about_link_status;
bool s_about_link_failed = false;

// Tries the link and records the outcome for about_page. why stays null on success and otherwise
// picks both the message and the warning colour.
void about_open_link(const char *link) {
  char line[640];
  const char *why = nullptr;
  if (!desktop_opener_on_path()) why = tr("no desktop opener (xdg-open) is available");
  else if (SDL_OpenURL(link) != 0) why = SDL_GetError()[0] ? SDL_GetError() : tr("the desktop opener failed");
  // Link and reason fill the two %s in this order, so a translation must keep both in place. A
  // long link is cut at the buffer's end.
  if (why) std::snprintf(line, sizeof line, tr("Could not open %s: %s."), link, why);
  else std::snprintf(line, sizeof line, tr("Opening %s in your desktop's browser."), link);
  s_about_link_status = line;
  s_about_link_failed = why != nullptr;
}

void about_page(LauncherModel *m, const LauncherTheme &th) {
  begin_child_auto_height("about_page", 0, true);
  eyebrow_tracked(tr("ABOUT"));
  for (const std::string &p : about_paragraphs(m->info.about_text)) {
    // Each paragraph is looked up by itself, so the translation keys are the split pieces and not
    // the whole text.
    text_wrapped_colored(col(th.text), tr(p.c_str()));
    ImGui::Dummy(ImVec2(0, 6));
  }
  // Without a texture image_fit would reserve an empty 240 x 84 box, so the call is skipped.
  if (g_about_image.id) image_fit(g_about_image.id, g_about_image.width, g_about_image.height, 240, 84);
  const char *link = m->info.about_link;
  if (link && link[0]) {
    ImGui::Dummy(ImVec2(0, 6));
    const char *label = m->info.about_link_label;
    if (button(tr(label && label[0] ? label : "Open link"), ImVec2(220, 38))) about_open_link(link);
    if (!s_about_link_status.empty())
      text_wrapped_colored(col(s_about_link_failed ? th.warning : th.text_dim), s_about_link_status.c_str());
  }
  end_child_auto_height();
}

void mods_page(LauncherModel *m, const LauncherTheme &th) {
  const KelmLauncherCModCallbacks *t = m->mods;
  // The patch section does not need the mod callbacks, so it comes before the null check that ends
  // the page.
  if (m->offers.rom_patch) {
    draw_rom_patch(m, th);
    ImGui::Dummy(ImVec2(0, 8));
  }
  if (!t) return;
  const int failed = t->failed_count ? t->failed_count(t->user) : 0;
  if (failed > 0) {
    char head[128];
    // Singular and plural are two complete strings, so each can be translated as a whole; both
    // need the one %d.
    std::snprintf(head, sizeof head,
                  tr(failed == 1 ? "%d mod package could not be loaded" : "%d mod packages could not be loaded"),
                  failed);
    if (collapsing_header(head, ImGuiTreeNodeFlags_DefaultOpen)) {
      text_wrapped_colored(col(th.text_dim),
                           tr("These are not installed. Fix the manifest and restart, or run: dunmod validate <path>"));
      for (int i = 0; i < failed; i++) {
        // Cleared for every entry, so a field the callback leaves alone reads as empty and not as
        // the previous entry's text.
        KelmLauncherCModDiagnostic d{};
        if (!t->get_failed || !t->get_failed(t->user, i, &d)) continue;
        // The arrays are filled by the host and might lack a terminator, so the last byte is
        // forced to zero before they are used as strings.
        d.subject[sizeof d.subject - 1] = 0;
        d.message[sizeof d.message - 1] = 0;
        text_colored(col(th.warning), d.message);
        if (d.subject[0]) text_wrapped(d.subject);
      }
      ImGui::Spacing();
    }
    ImGui::Separator();
    ImGui::Spacing();
  }
  if (mod_features_available(t)) {
    if (radio(tr("Features"), m->mod_show_packages == 0)) m->mod_show_packages = 0;
    ImGui::SameLine();
    if (radio(tr("Installed packages"), m->mod_show_packages == 1)) m->mod_show_packages = 1;
    ImGui::Spacing();
    // Tested after the radios, so a click changes the list in the same frame.
    if (m->mod_show_packages == 0) draw_mod_features(m, th);
    else draw_mod_packages(m, th);
  } else {
    // With no features to show, the choice is moved to the packages, and it stays there if
    // features become available later.
    m->mod_show_packages = 1;
    draw_mod_packages(m, th);
  }
}

void body(LauncherModel *m, const LauncherTheme &th, int logical_width) {
  switch (m->view) {
    case LAUNCHER_VIEW_DASHBOARD: draw_dashboard(m, th, logical_width); break;
    case LAUNCHER_VIEW_SETTINGS: draw_settings(m, th); break;
    case LAUNCHER_VIEW_CONTROLLER: {
      // A panel that is not found, or has no draw function, leaves the body empty.
      const LauncherPanel *p =
          find_composed(m->profile ? m->profile->controller_panels : nullptr, "controller_config", m);
      if (p && p->draw) p->draw(m, &th);
      break;
    }
    case LAUNCHER_VIEW_NETPLAY: draw_netplay(m, th); break;
    case LAUNCHER_VIEW_MODS: mods_page(m, th); break;
    case LAUNCHER_VIEW_ASSIST: draw_assist_tools(m, th); break;
    case LAUNCHER_VIEW_CREDITS: credits_page(m, th); break;
    case LAUNCHER_VIEW_LOBBY: draw_lobby(m, th); break;
    case LAUNCHER_VIEW_NETPLAY_MODE: draw_netplay_mode_page(m, th); break;
    case LAUNCHER_VIEW_NETPLAY_SIGNIN: draw_netplay_signin(m, th); break;
    case LAUNCHER_VIEW_GAME: draw_game_page(m, th); break;
    case LAUNCHER_VIEW_ABOUT: about_page(m, th); break;
    default: break;
  }
}

}  // namespace

}  // namespace kui

// Draws one frame in a fixed order: the room state is settled first, then header, body and footer
// are placed from top to bottom, each starting where the previous one ended.
void draw_ui(LauncherModel *m, const LauncherTheme &th, int logical_width) {
  using namespace kui;
  const ImGuiViewport *vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  draw_crt_background(vp->Pos, vp->Size);
  // NoBackground matters here: the CRT picture lies in the background draw list, and a filled
  // window would hide it.
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                 ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings;
  // Begin reads the border size, so the style is popped right after it and child windows and
  // popups keep their own border.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin("##launcher", nullptr, flags);
  ImGui::PopStyleVar();

  // Done before the header and body are drawn, so both show the view that the room state calls
  // for.
  netplay_sync(m);
  launcher_model_track_settings_change(m);
  const float top = ImGui::GetCursorPosY();
  const float x0 = ImGui::GetCursorPosX();
  header_left(m, th, top);
  // Must come before header_right, which would replace the last item. The rectangle is in screen
  // coordinates, so the window position is taken off.
  const float header_bottom = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y;
  header_right(m, th, top);
  const float buttons_bottom = top + 6 + kHomeButtonH;
  // header_right leaves the cursor at the right edge. The divider starts again at x0, below
  // whichever side of the header reaches lower.
  ImGui::SetCursorPos(ImVec2(x0, std::max(header_bottom, buttons_bottom)));
  divider(th);

  // 92 units are kept for the footer, and the body never gets less than 80: 600 available gives
  // 508, while 150 would give 58 and becomes 80.
  const float avail = ImGui::GetContentRegionAvail().y - 92;
  ImGui::BeginChild("body", ImVec2(0, avail < 80 ? 80 : avail), false, ImGuiWindowFlags_NoBackground);
  body(m, th, logical_width);
  ImGui::EndChild();
  draw_footer(m, th);
  // Modals are held back while a commit job is running.
  if (!commit_job_running()) draw_global_modals(m, th);
  ImGui::End();
}
