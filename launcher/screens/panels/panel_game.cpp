// The game panel: the game's picture (box art or a drawn cartridge), whether the chosen image is
// verified (a checklist for disc media), its file name, the buttons that choose it, and the BIOS,
// preparation and MSU-1 notices; the save row when the host keeps saves or passwords.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "launcher/screens/pick_requests.h"
#include "launcher/screens/screens.h"
#include "launcher/shell/pickers.h"

namespace kui {

namespace {

// The checklist shows this in place of an empty value, and in the value cells while no image is
// chosen.
const char kDash[] = "\xE2\x80\x94";

// A null or empty noun becomes "ROM", so the format strings below can take the result without a
// check. The fallback is not translated.
const char *noun_of(const LauncherModel *m) { return m->media_noun && m->media_noun[0] ? m->media_noun : "ROM"; }

bool has_text(const char *s) { return s && s[0]; }

void gap(float h) { ImGui::Dummy(ImVec2(0, h)); }

// ImGui takes the wrap position in window coordinates, so the cursor's X is added to turn a width
// into a right edge. Text therefore wraps within width of where it starts, even in an indented
// row.
void wrapped(const char *t, float width, const ImVec4 &colour) {
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  text_wrapped_colored(colour, t);
  ImGui::PopTextWrapPos();
}

// The game's picture centred in the width: the box art fitted to the height, or a drawn cartridge.
void draw_picture(const LauncherTheme &th, float w, float h) {
  ImDrawList *dl = ImGui::GetWindowDrawList();
  const float x0 = ImGui::GetCursorPosX();
  // The size checks also guard the divisions below. Art without a texture or a size falls through
  // to the drawn cartridge.
  if (g_boxart.id && g_boxart.width > 0 && g_boxart.height > 0) {
    // Fits the height first and falls back to the width when that is too wide. Art of 400x300 in w
    // 300, h 368 would be about 491 wide, so it becomes 300x225, and the rows below then start
    // higher than h would put them.
    float ph = h, pw = h / float(g_boxart.height) * float(g_boxart.width);
    if (pw > w) {
      pw = w;
      ph = w / float(g_boxart.width) * float(g_boxart.height);
    }
    ImGui::SetCursorPosX(x0 + (w - pw) * 0.5f);
    const ImVec2 p = ImGui::GetCursorScreenPos(), q(p.x + pw, p.y + ph);
    dl->AddImageRounded(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(g_boxart.id)), p, q, ImVec2(0, 0),
                        ImVec2(1, 1), IM_COL32_WHITE, 4);
    dl->AddRect(p, q, u32(th.border), 4, 0, 1);
    // Draw-list calls do not move the cursor, so this item reserves the picture's area for the
    // layout and gives the note an item to refer to.
    ImGui::Dummy(ImVec2(pw, ph));
    note("picture", "boxart");
    return;
  }
  // The cartridge card takes the full height and 0.72 of it as width, less when the panel is
  // narrower: h 200 gives 144.
  const float bw = std::min(w, 0.72f * h), bh = h;
  ImGui::SetCursorPosX(x0 + (w - bw) * 0.5f);
  const ImVec2 p = ImGui::GetCursorScreenPos(), q(p.x + bw, p.y + bh);
  dl->AddRectFilled(p, q, u32(th.panel_hover), 6);
  dl->AddRect(p, q, u32(th.border), 6, 0, 1);
  // L and LH are the width and height of the cartridge body, and the shapes below are fractions of
  // them, so the drawing scales as one. A card 144 wide gives L of about 75 and LH of about 78,
  // centred in the card.
  const float L = 0.52f * bw, LH = 1.04f * L;
  const float lx = p.x + (bw - L) * 0.5f, ly = p.y + (bh - LH) * 0.5f;
  dl->AddRectFilled(ImVec2(lx, ly), ImVec2(lx + L, ly + LH), u32(th.accent_active), 0.1f * L);
  // Three tabs start at 0.2, 0.44 and 0.68 of L and are 0.12 wide, so the last ends at 0.8 and the
  // margins match. They begin 0.05 LH above the body and overlap its top edge.
  for (int i = 0; i < 3; i++) {
    const float sx = lx + (0.2f + 0.24f * float(i)) * L;
    dl->AddRectFilled(ImVec2(sx, ly - 0.05f * LH), ImVec2(sx + 0.12f * L, ly + 0.1f * LH), u32(th.accent), 0.03f * L);
  }
  dl->AddRectFilled(ImVec2(lx + 0.16f * L, ly + 0.3f * LH), ImVec2(lx + L - 0.16f * L, ly + LH - 0.16f * LH),
                    u32(th.panel), 0.04f * L);
  ImGui::Dummy(ImVec2(bw, bh));
  note("picture", "cartridge");
}

// The one-line verdict of a cartridge image, centred: a tick or cross and its sentence.
void draw_status_line(LauncherModel *m, const LauncherTheme &th, float w) {
  char line[160];
  const bool verified = launcher_model_rom_verified(m) != 0;
  // A missing image is tested first, so its sentence wins whatever the verification result says.
  // The mark and the colour follow verified alone.
  if (!m->rom_present) std::snprintf(line, sizeof line, tr("No %s loaded"), noun_of(m));
  else if (verified) std::snprintf(line, sizeof line, tr("%s verified"), noun_of(m));
  else std::snprintf(line, sizeof line, tr("%s not recognized"), noun_of(m));
  const float lh = ImGui::GetTextLineHeight();
  // The mark is taken to be as wide as a text line is high. With w 300, a line of 16 and a
  // sentence of 178, the row is 200 wide and shifts by 50. A sentence too long for the panel stays
  // at the left edge instead of starting outside it.
  const float shift = (w - (lh + 6 + ImGui::CalcTextSize(line).x)) * 0.5f;
  if (shift > 0) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + shift);
  state_mark(verified, th);
  ImGui::SameLine(0, 6);
  text_colored(col(verified ? th.success : th.warning), line);
}

// Needs an open table with two columns. The label is translated here, while the value is shown
// exactly as given.
void meta_row(const LauncherTheme &th, const char *label, const char *value) {
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  text_colored(col(th.text_dim), tr(label));
  ImGui::TableSetColumnIndex(1);
  text(value);
}

// The region row is for cartridge images; the disc layout passes false because its checklist
// already has one.
void draw_meta(LauncherModel *m, const LauncherTheme &th, bool region) {
  // ImGui requires EndTable only after a BeginTable that returned true, hence the early return.
  if (!ImGui::BeginTable("meta", 2)) return;
  ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, 76);
  ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
  if (region && has_text(m->subtitle)) meta_row(th, "Region", m->subtitle);
  meta_row(th, "File", m->rom_file_name);
  ImGui::EndTable();
}

// The request of the game panel's buttons: the descriptor's patterns, else the profile's.
PickRequest game_request(LauncherModel *m, const char *title) {
  const GameImagePatterns g = game_image_patterns(m);
  return rom_pick_request(m, title, g.patterns, g.count, g.label, false);
}

// A texture's width at a height, keeping its aspect ratio (square without a picture).
float icon_width(const LauncherTexture &t, float h) {
  // The fallback to h also keeps a texture without a height from dividing by zero.
  return t.id && t.width > 0 && t.height > 0 ? h * float(t.width) / float(t.height) : h;
}

// A mark of 1 draws the passing sign, 0 the failing one, and a negative mark leaves the cell
// empty, as does a missing image. The label is translated here, but the caller must pass a value
// that is already translated.
void checklist_row(const LauncherTheme &th, const char *label, const char *value, bool image, int mark) {
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  text_colored(col(th.text_dim), tr(label));
  ImGui::TableSetColumnIndex(1);
  text(value);
  ImGui::TableSetColumnIndex(2);
  if (image && mark >= 0) state_mark(mark == 1, th);
}

}  // namespace

// Draws the centred verdict, the selector of a multi-disc set and the checklist, all read from the
// model on every draw. The selector writes its choice straight back to the model.
void draw_verdict_block(LauncherModel *m, const LauncherTheme &th, float width) {
  const LauncherDiscIdentity &d = m->disc_identity;
  const bool image = m->rom_present != 0;
  const char *label = "No disc selected";
  const LauncherTexture *icon = &g_verdict_none;
  ImVec4 colour = col(th.text_dim);
  // The identity's state is consulted only with an image present, so values left in it cannot
  // replace "No disc selected".
  if (image) {
    switch (d.state) {
      case 1: label = "Disc verified", icon = &g_verdict_ok, colour = col(th.success); break;
      case 2: label = "Disc verified (warnings)", icon = &g_verdict_warn, colour = col(th.warning); break;
      case 3: label = "Disc verification failed", icon = &g_verdict_bad, colour = ImVec4(0.945f, 0.322f, 0.322f, 1); break;
      // State 0 and any value without a case of its own end here, so an unknown state never reads
      // as verified.
      default: label = "Disc not recognized", icon = &g_verdict_none, colour = col(th.warning); break;
    }
  }
  // The untranslated label is kept as well, because the note below uses it and so does not vary
  // with the language.
  const char *t = tr(label);
  const float ih = 1.35f * ImGui::GetTextLineHeight(), iw = icon_width(*icon, ih);
  const float x0 = ImGui::GetCursorPosX();
  const float shift = (width - (iw + 6 + ImGui::CalcTextSize(t).x)) * 0.5f;
  // A verdict wider than the panel gives a negative shift, which is held at zero so that the text
  // starts at the left edge.
  ImGui::SetCursorPosX(x0 + std::max(0.0f, shift));
  // Without a usable texture an image still gets a drawn mark, which passes for state 1 only; the
  // text and its colour carry the finer distinction. With no image an empty item of the same size
  // keeps the text in place and gives SameLine something to follow.
  if (icon->id && icon->width > 0 && icon->height > 0) {
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(icon->id)), ImVec2(iw, ih));
    note("verdict_icon", label);
  } else if (image) {
    state_mark(d.state == 1, th);
  } else {
    ImGui::Dummy(ImVec2(iw, ih));
  }
  ImGui::SameLine(0, 6);
  text_colored(colour, t);
  gap(8);

  const int discs = launcher_model_disc_count(m);
  if (discs > 1) {
    text_colored(col(th.text_dim), tr("Disc Selection"));
    gap(4);
    const int selected = launcher_model_disc_selected(m);
    ImGui::SetNextItemWidth(width);
    // A negative selection means that no disc is chosen, and the closed combo then shows an empty
    // preview instead of asking for a label.
    const bool open = ImGui::BeginCombo("##disc_selection", selected >= 0 ? launcher_model_disc_label(m, selected) : "");
    note("combo", "disc_selection");
    if (open) {
      for (int i = 0; i < discs; i++) {
        const bool is = i == selected;
        char row[64];
        // ImGui hides what follows "##" but uses it in the identifier, so two discs with the same
        // label remain separate rows.
        std::snprintf(row, sizeof row, "%s##disc%d", launcher_model_disc_label(m, i), i);
        if (selectable(row, is)) launcher_model_select_disc(m, i);
        if (is) ImGui::SetItemDefaultFocus();
      }
      ImGui::EndCombo();
    }
    gap(10);
  }

  if (ImGui::BeginTable("verdict_checklist", 3)) {
    // The label column fits the translated "ISO header" plus 18, and is at least 96 wide: a text
    // of 70 gives 96, one of 100 gives 118.
    const float k = std::max(96.0f, ImGui::CalcTextSize(tr("ISO header")).x + 18);
    ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, k);
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("m", ImGuiTableColumnFlags_WidthFixed, 28);
    // The tick for the serial and the region says only that a value was found; nothing is compared
    // here.
    checklist_row(th, "Serial", image && d.serial[0] ? d.serial : kDash, image, d.serial[0] ? 1 : 0);
    checklist_row(th, "Region", image && d.region[0] ? d.region : kDash, image, d.region[0] ? 1 : 0);
    checklist_row(th, "ISO header", !image ? kDash : d.iso_header_ok ? tr("OK") : tr("Mismatch"), image,
                  d.iso_header_ok ? 1 : 0);
    // State 2 shows OK with a tick and state 1 Missing with a cross. Any other state shows N/A and
    // passes -1, so a disc that needs no such file gets no mark.
    const char *sbi = !image ? kDash : d.sbi_state == 2 ? tr("OK") : d.sbi_state == 1 ? tr("Missing") : tr("N/A");
    checklist_row(th, "SBI File", sbi, image, d.sbi_state == 2 ? 1 : d.sbi_state == 1 ? 0 : -1);
    // A note alone is enough for this row, which then shows the dash instead of a count of 0. The
    // mark follows netplay_ok, not the number of tracks.
    if (m->netplay_offered && image && (d.track_count > 0 || d.note[0])) {
      char tracks[16];
      std::snprintf(tracks, sizeof tracks, "%d", d.track_count);
      checklist_row(th, "Tracks", d.track_count > 0 ? tracks : kDash, image, d.netplay_ok ? 1 : 0);
    }
    ImGui::EndTable();
  }
  // The note explains the failing Tracks mark, so it is left out once netplay_ok is set.
  if (m->netplay_offered && image && d.note[0] && !d.netplay_ok) {
    gap(4);
    wrapped(d.note, width, col(th.warning));
  }
}

namespace {

// The card's height besides the picture: the host's fixed rows and the room kept for notices.
float fixed_rows_height(LauncherModel *m, bool disc_based, int discs, bool sram, bool password, bool native) {
  // The disc layout starts higher because its checklist takes more rows. A two-disc set with a
  // BIOS and a desktop picker comes to 318 + 62 + 110 = 490; a cartridge with a battery save and
  // no desktop picker comes to 198 + 96 + 84 = 378. Rows added to the panel need their height
  // added here, or the card scrolls sooner.
  float estimate = disc_based ? 318 : 198;
  if (discs > 1) estimate += 62;
  if (sram) estimate += 96;
  if (password) estimate += 96;
  // The BIOS notice's room whenever a BIOS applies to the image, so that the notice coming or
  // going (the BIOS chosen, or gone) leaves the picture as it is.
  if (has_text(m->info.bios_name) && launcher_model_bios_applies(m)) estimate += 110;
  if (m->msu1_patch_pending) estimate += 198;
  // Only a missing desktop picker counts. One that fails while running also brings up the built-in
  // button, but leaves the estimate and so the picture's height unchanged.
  if (!native) estimate += 84;
  return estimate;
}

// "Browse For" the image (numbered for the selected disc of a set), and the built-in picker when
// the desktop one is missing or failed.
void browse_buttons(LauncherModel *m, const LauncherTheme &th, float w, const char *noun, int discs,
                    bool builtin_offer) {
  const int selected = launcher_model_disc_selected(m);
  // Zero stands for no number: a single disc, or a set whose selected disc has none to report.
  const int number = discs > 1 ? launcher_model_disc_number(m, selected) : 0;
  const char *sbi = m->info.match_sbi_fn ? " / SBI" : "";
  char label[48], title[96];
  // With noun "Disc", number 2 and a host that matches SBI files, the English caption is "Browse
  // For Disc 2 / SBI" and the title "Select Disc 2". Only the title without a number repeats the
  // SBI suffix.
  if (number > 0) {
    std::snprintf(label, sizeof label, "%s %s %d%s", tr("Browse For"), noun, number, sbi);
    std::snprintf(title, sizeof title, tr("Select %s %d"), noun, number);
  } else {
    std::snprintf(label, sizeof label, "%s %s%s", tr("Browse For"), noun, sbi);
    std::snprintf(title, sizeof title, tr("Select %s%s"), noun, sbi);
  }
  if (button(label, ImVec2(w, 34))) {
    const GameImagePatterns g = game_image_patterns(m);
    request_rom_picker(m, title, g.patterns, g.count, g.label, false);
  }

  if (builtin_offer) {
    // The reason differs: a picker that was started and failed, or none installed.
    text_colored(col(th.text_dim), g_native_picker_failed ? tr("The desktop file picker could not run.")
                                                          : tr("No desktop file picker (zenity/kdialog) found."));
    char builtin[64], builtin_title[96];
    std::snprintf(builtin, sizeof builtin, "%s %s%s", tr("Browse For"), noun, tr(" (built-in)"));
    std::snprintf(builtin_title, sizeof builtin_title, tr("Select %s"), noun);
    if (button(builtin, ImVec2(w, 28))) {
      PickRequest r = game_request(m, builtin_title);
      // The callback keeps the model pointer, so the model must outlive the request. A null path
      // leaves the current image alone.
      r.on_pick = [m](const char *path) {
        if (path) launcher_model_set_rom(m, path);
      };
      // The request is moved into the picker and must not be used after this call.
      open_builtin_picker(m, std::move(r));
    }
  }
}

void msu1_block(LauncherModel *m, const LauncherTheme &th, float w) {
  gap(10);
  // Both colours are pushed before the child begins, so that its background and border use them,
  // and the pop after its end must match their number.
  ImGui::PushStyleColor(ImGuiCol_ChildBg, col(th.panel_hover));
  ImGui::PushStyleColor(ImGuiCol_Border, col(th.warning));
  begin_child_auto_height("msu1_patch_block", w, true);
  // Measured inside the child, whose padding makes it narrower than w; the text and buttons below
  // must use this width.
  const float inner = ImGui::GetContentRegionAvail().x;
  text_colored(col(th.warning), tr("MSU-1 patch available"));
  // A note from the host replaces the standard sentence and is shown untranslated.
  wrapped(has_text(m->info.msu1_note) ? m->info.msu1_note
                                      : tr("An MSU-1 patch exists for this game. Patch a copy beside your ROM (the "
                                           "original is never modified)?"),
          inner, col(th.text_dim));
  gap(8);
  if (button(tr("Patch ROM"), ImVec2(inner, 32))) launcher_model_apply_msu1_patch(m);
  gap(th.space_xs);
  if (button(tr("Skip (Play Unpatched)"), ImVec2(inner, 32))) launcher_model_skip_msu1_patch(m);
  end_child_auto_height();
  ImGui::PopStyleColor(2);
}

}  // namespace

// Gathers the host's options first, because the picture's height depends on them, then draws from
// top to bottom. With fill the card takes its whole slot and can scroll; otherwise it grows with
// its rows.
void draw_game_panel(LauncherModel *m, const LauncherTheme &th, bool fill) {
  // The card keeps one layout whatever its messages say: the picture's height follows the window
  // and the host's fixed rows only, and every notice comes after the buttons, where the estimate
  // leaves room for a line or two. A longer notice scrolls the card rather than moving the
  // picture or the buttons.
  if (fill) ImGui::BeginChild("game", ImVec2(0, 0), true);
  else begin_child_auto_height("game", 0, true);
  const float w = ImGui::GetContentRegionAvail().x;
  const char *noun = noun_of(m);
  const bool disc_based = m->profile && m->profile->disc_based;
  const bool native = launcher_native_file_picker_available() != 0;
  // The built-in picker is offered beside the desktop button, not instead of it, so a failed
  // desktop picker can be tried again.
  const bool builtin_offer = g_native_picker_failed || !native;
  const bool bios_missing = has_text(m->info.bios_name) && launcher_model_bios_missing(m);
  const bool sram = has_text(m->info.sram_path);
  const bool password = has_text(m->info.password_text_path) || has_text(m->info.password_record_path);
  const int discs = launcher_model_disc_count(m);

  const float estimate = fixed_rows_height(m, disc_based, discs, sram, password, native);
  // The host's reason for refusing the image, and the start-up notice, after the buttons.
  char refused[256] = "";
  // An empty buffer means no refusal, which the checks after the buttons rely on. A refusal
  // without a reason gets a general one.
  if (m->rom_present && m->media_refused)
    std::snprintf(refused, sizeof refused, tr("This image cannot be played: %s."),
                  m->media_reason[0] ? m->media_reason : tr("the game cannot load it"));
  // What the estimate leaves of the visible height goes to the picture, up to 368. With 500
  // visible, padding of 8 and a plain disc layout, 500 - 16 - 318 gives 166. Below 96 the picture
  // is dropped and the rows move up.
  const float pic = std::min(368.0f, g_game_visible_h - 2 * ImGui::GetStyle().WindowPadding.y - estimate);
  if (pic >= 96) {
    draw_picture(th, w, pic);
    gap(10);
  }

  if (disc_based) {
    draw_verdict_block(m, th, w);
    gap(10);
    draw_meta(m, th, false);
  } else {
    draw_status_line(m, th, w);
    gap(10);
    draw_meta(m, th, true);
  }

  gap(12);
  browse_buttons(m, th, w, noun, discs, builtin_offer);

  // One gap serves both messages, so there is no empty space when neither is present.
  if (refused[0] || m->startup_notice[0]) gap(6);
  if (refused[0]) wrapped(refused, w, col(th.warning));
  if (m->startup_notice[0]) wrapped(m->startup_notice, w, col(th.text_dim));

  if (bios_missing) {
    gap(10);
    char need[192];
    std::snprintf(need, sizeof need, "%s %s", m->info.bios_name, tr("required"));
    wrapped(need, w, col(th.warning));
    if (m->bios_message[0]) wrapped(m->bios_message, w, col(th.text_dim));
    wrapped(tr("Select it in Settings > System."), w, col(th.text_dim));
  }
  if (m->prep_message[0]) wrapped(m->prep_message, w, col(th.warning));

  if (m->msu1_patch_pending) msu1_block(m, th, w);

  // The line goes through the draw list and takes no layout space; the gaps on either side keep it
  // clear of the rows.
  if (sram || password) {
    gap(8);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddLine(p, ImVec2(p.x + w, p.y), u32(th.border));
    gap(6);
    draw_save_row(m, th);
  }

  // The end call must match the begin call chosen above, and EndChild is due even when BeginChild
  // returned false.
  if (fill) ImGui::EndChild();
  else end_child_auto_height();
}

// Both pointers must be valid, since the theme is dereferenced here and the model further down
// without a check.
void panel_game_draw(LauncherModel *m, const LauncherTheme *th) { draw_game_panel(m, *th, g_game_fill_h); }

}  // namespace kui
