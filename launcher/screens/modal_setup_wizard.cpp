// The first-run setup wizard (toolchain, then BIOS and media, then an optional preparation) and the
// progress modal that replaces it while a background job runs. The wizard keeps no state: it
// draws the model and calls its operations; every gate and outcome lives in the model.
#include <strings.h>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/model/model_jobs.h"
#include "launcher/screens/pick_requests.h"
#include "launcher/screens/screens.h"

namespace kui {

namespace {

constexpr const char *kWizard = "First-run setup";
constexpr const char *kProgress = "Setup progress";
// disc_set hands this table to the picker together with a literal count of 6, so adding or
// removing a pattern here means changing that count too.
const char *const kDiscPatterns[] = {"*.cue", "*.bin", "*.img", "*.iso", "*.car", "*.chd"};
// Where the toolchain pack and the dump tool live (texts a link opens).
constexpr const char *kToolchainRepo = "https://github.com/cmake-clang/cmake-clang";
constexpr const char *kToolchainReleases = "https://github.com/cmake-clang/cmake-clang/releases";
constexpr const char *kRedumperPage = "https://github.com/superg/redumper";
// An em dash as UTF-8 bytes, shown by toolchain_step in place of a version string that is empty.
constexpr const char *kDash = "\xE2\x80\x94";

// A coarse grouping of consoles used to choose wording, picker filters and whether the OpenBIOS
// button appears. Whether a BIOS is required at all comes from m->offers.bios_required, not from
// this value.
enum ConsoleClass { kGeneric, kDisc, kHandheld, kCartridge };

// Tries a case-insensitive match at each start position in hay. strncasecmp stops at a terminator,
// so starts near the end of hay do not read past it. A null or empty hay gives false.
bool contains_ci(const char *hay, const char *needle) {
  if (!hay) return false;
  const size_t n = std::strlen(needle);
  for (const char *p = hay; *p; p++)
    if (strncasecmp(p, needle, n) == 0) return true;
  return false;
}

// Derives the class from substrings of the console name, and the first match wins. "Sony
// PlayStation" gives kDisc because case is ignored, while a null name or one with none of these
// words falls through to kGeneric.
ConsoleClass console_class(const LauncherModel *m) {
  const char *c = m->info.console_name;
  if (contains_ci(c, "PLAYSTATION") || contains_ci(c, "psx") || contains_ci(c, "ps1")) return kDisc;
  if (contains_ci(c, "GAME BOY ADVANCE") || contains_ci(c, "gba")) return kHandheld;
  if (contains_ci(c, "SUPER NINTENDO") || contains_ci(c, "snes")) return kCartridge;
  return kGeneric;
}

// The noun is pasted into many sentences and button labels below, so a null or empty model value
// is replaced by "ROM" rather than leaving a gap in the text.
const char *media(const LauncherModel *m) { return m->media_noun && m->media_noun[0] ? m->media_noun : "ROM"; }
const char *game(const LauncherModel *m) {
  return m->info.title && m->info.title[0] ? m->info.title : "this game";
}

// The format goes through tr before it is filled in, so the string tr returns must keep the same
// %s conversions in the same order, two at most. With one %s the default b is simply ignored by
// snprintf. Output longer than 1023 bytes is cut.
std::string fmt(const char *f, const char *a, const char *b = "") {
  char buf[1024];
  std::snprintf(buf, sizeof buf, tr(f), a, b);
  return buf;
}

void wrapped(const std::string &t, const ImVec4 *colour = nullptr) {
  if (colour) text_wrapped_colored(*colour, t.c_str());
  else text_wrapped(t.c_str());
}

void heading(const LauncherTheme &th, const char *t) { text_colored(col(th.accent), t); }

// SameLine attaches the chip to whatever was drawn last, so call this straight after the line it
// judges, as the callers do after path_line.
void chip(const LauncherTheme &th, bool ok) {
  ImGui::SameLine();
  text_colored(col(ok ? th.success : th.warning), tr(ok ? "OK" : "Needed"));
}

// The shortened text is built in a local buffer, which leaves the model's full path untouched. A
// null or empty path shows the translated empty_text instead, without any shortening.
void path_line(const char *path, float width, const char *empty_text) {
  char shown[kLauncherPathMax];
  if (path && path[0]) elide_left(path, width, shown, sizeof shown);
  else std::snprintf(shown, sizeof shown, "%s", tr(empty_text));
  text(shown);
}

// Either form of the callback is enough. media_step uses this both to show the preparation section
// and to decide whether a separate regeneration button is needed.
bool has_disc_callback(const LauncherModel *m) {
  return m->info.prepare_disc_progress_fn || m->info.prepare_disc_fn;
}

// A present file whose size text is still "--" counts as unreadable. For a disc-based profile,
// identity states 0 and 3 are refused as well; without a profile, or with one that is not
// disc-based, the first test alone decides. The result drives the chip in single_media and the
// button in preparation.
bool media_readable(const LauncherModel *m) {
  if (!m->rom_present || std::strcmp(m->rom_size_text, "--") == 0) return false;
  return !(m->profile && m->profile->disc_based && (m->disc_identity.state == 0 || m->disc_identity.state == 3));
}

// An update is pending only on top of a toolchain that is already ready. Skipping it sets a flag
// that hides the offer, and the Back button in media_step clears that flag so the offer can
// return.
bool update_pending(const LauncherModel *m) {
  return m->toolchain_ready && m->toolchain_update_available && !m->toolchain_update_skipped;
}

// The hover test refers to the last item drawn, so this has to follow the button directly, before
// another item is submitted. A null or empty tip shows nothing, which lets callers pass a blocker
// that may be null. The "%s" keeps percent signs in the tip literal.
void disabled_tooltip(bool disabled, const char *tip) {
  if (disabled && tip && tip[0] && item_hovered_for_tooltip()) ImGui::SetTooltip("%s", tip);
}

// ---- toolchain step

void toolchain_step(LauncherModel *m, const LauncherTheme &th, bool *started) {
  // One function serves both the first install and an update; this flag switches the texts, the
  // button labels and whether the skip button is drawn.
  const bool update = update_pending(m);
  heading(th, tr(update ? "Toolchain update" : "Build tools"));
  wrapped(fmt(update ? "%s found a newer portable cmake/clang pack. Update now (recommended), keep your current "
                       "install for this session, or install from an offline zip."
                     : "%s builds game sources on your machine. Install the portable cmake/clang pack "
                       "(cmake-clang-v1), or provide a matching zip for offline setup.",
              game(m)));
  ImGui::Spacing();
  text(tr("1. Portable toolchain"));
  // The model decides whether automatic download can be offered. The same answer picks the
  // explanation here and controls whether the checkbox below is drawn.
  const bool offered = launcher_model_toolchain_download_offered(m);
  if (offered)
    wrapped(fmt("Automatic download fetches the pinned cmake-clang-v1 release %s and checks its SHA-256 (%s) before "
                "it is used. Uncheck to browse a local zip instead (for offline machines, grab the same release "
                "asset from the page below).",
                m->info.toolchain_pinned_version, m->info.toolchain_sha256));
  else
    wrapped(tr("Automatic download is unavailable: this build names no pinned toolchain release and checksum. "
               "Browse a local cmake-clang-v1 zip instead."));
  // The line appears as soon as either version is known or an update is pending. With just the
  // latest version known, the installed side shows the dash.
  if (update || m->toolchain_installed_version[0] || m->toolchain_latest_version[0]) {
    char line[200];
    std::snprintf(line, sizeof line, tr("Installed: %s   Latest: %s"),
                  m->toolchain_installed_version[0] ? m->toolchain_installed_version : kDash,
                  m->toolchain_latest_version[0] ? m->toolchain_latest_version : kDash);
    text(line);
  }
  text(tr("Source / manual download:"));
  ImGui::SameLine();
  if (text_link(kToolchainRepo)) open_in_shell_default(kToolchainRepo);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", kToolchainRepo);

  if (offered) {
    bool on = m->toolchain_auto_download != 0;
    // ImGui hides the text from "##" onward but includes it in the widget's ID, so the suffix
    // separates this item from others with similar labels without showing on screen.
    if (checkbox(tr(update ? "Download toolchain update##tc" : "Download latest portable toolchain##tc"), &on))
      launcher_model_set_toolchain_auto_download(m, on);
  }
  // Manual selection is shown while automatic download is off. Turning the download back on hides
  // these controls but does not clear a zip path that was already picked.
  if (!m->toolchain_auto_download) {
    text(tr("Toolchain zip"));
    text_disabled(tr("Pick a cmake-clang-v1-*.zip release asset from the pack's release page:"));
    if (text_link(kToolchainReleases)) open_in_shell_default(kToolchainReleases);
    path_line(m->toolchain_zip_path, 320, "(none selected)");
    chip(th, m->toolchain_zip_path[0] != 0);
    if (button(tr("Browse zip\xE2\x80\xA6##tc"))) {
      PickRequest r;
      r.title = tr("Select cmake-clang-v1 toolchain zip");
      r.patterns = {"*.zip"};
      r.filter_label = tr("Toolchain zip archives");
      r.embedded = true;
      // The callback keeps the raw model pointer and may run in a later frame than this one, so
      // the model has to outlive the open picker. A null path leaves the earlier choice alone; a
      // real one replaces it and drops the old warning, which may no longer apply.
      r.on_pick = [m](const char *path) {
        if (!path) return;
        std::snprintf(m->toolchain_zip_path, sizeof m->toolchain_zip_path, "%s", path);
        m->prep_message[0] = 0;
      };
      ui_pick(m, std::move(r));
    }
  }
  ImGui::Spacing();
  if (m->prep_progress_text[0]) text_wrapped(m->prep_progress_text);
  if (m->prep_message[0]) text_wrapped_colored(col(th.warning), m->prep_message);
  // The model's gate is read once per frame and used for both the disabled state and the tooltip,
  // so the two agree.
  const bool can = launcher_model_can_advance_toolchain(m) != 0;
  ImGui::BeginDisabled(!can);
  if (button(tr(update ? "Update##tc_next" : "Next##tc_next"), ImVec2(120, 32))) {
    launcher_model_start_ensure_toolchain(m);
    // Starting may not lead to a running job, so job_running is read after the call. If it is
    // unset, started stays false and the wizard remains open, with room for the model's message
    // above the buttons.
    if (m->job_running) *started = true;
  }
  ImGui::EndDisabled();
  disabled_tooltip(!can, tr("Enable automatic download or select a toolchain zip"));
  if (update) {
    ImGui::SameLine();
    if (button(tr("Skip for now##tc_skip"), ImVec2(140, 32))) launcher_model_skip_toolchain_update(m);
    if (item_hovered_for_tooltip()) ImGui::SetTooltip("%s", tr("Keep the installed toolchain for this session."));
  }
  ImGui::SameLine();
  // This just records the request. draw_setup_wizard_modal looks at exit_request after the step is
  // drawn and closes the popup in the same frame.
  if (button(tr("Quit"), ImVec2(100, 32))) m->exit_request = LAUNCHER_EXIT_QUIT;
}

// ---- media step

const char *disc_dump_note() {
  return "Accepted dumps: a .cue + .bin dump, a .chd compressed dump, or an official re-release image in .car form. "
         "A single-track .bin or .iso cannot be turned into multitrack. Redump-style dumps made with the redumper "
         "tool are the usual source. Point Generate at the .cue.";
}

void media_intro(LauncherModel *m, const LauncherTheme &th, ConsoleClass cls, bool confirm, bool regen) {
  const bool bios = m->offers.bios_required;
  // There are three situations: media merely to be confirmed for a finished build, a BIOS that
  // calls for regeneration, and a fresh setup. When confirm and regen are both set, the
  // regeneration text wins.
  if (confirm && !regen) {
    heading(th, fmt(bios ? "Confirm BIOS and %s" : "Confirm %s", media(m)).c_str());
    if (cls == kDisc && bios)
      wrapped(fmt("This build is already generated. Select a PlayStation BIOS (or keep OpenBIOS) and a Redump-style "
                  ".cue with sibling .bin tracks so %s can launch. Your previous disc/BIOS picks were cleared from "
                  "settings.",
                  game(m)));
    else if (bios)
      wrapped(fmt("This build is already ready. Confirm a BIOS image and a playable %s below — previous picks were "
                  "cleared from settings.",
                  media(m)));
    else
      wrapped(fmt("This build is already ready. Confirm a playable %s below — the previous pick was cleared from "
                  "settings.",
                  media(m)));
  } else if (regen) {
    // If the model offers its own BIOS preparation, its title and note replace the generic rebuild
    // text. media_step makes the same test to choose the button label, so heading and button
    // describe the same operation.
    if (launcher_model_bios_prepare_available(m)) {
      heading(th, tr(launcher_model_bios_prepare_title(m)));
      wrapped(tr(launcher_model_bios_prepare_note(m)));
    } else {
      heading(th, tr("Rebuild required for this BIOS"));
      wrapped(fmt("%s was built against a different BIOS. Keep your selection below and choose Generate & rebuild "
                  "to compile this one in (you need a disc image for that), or switch back to OpenBIOS to play now.",
                  game(m)));
    }
  } else {
    heading(th, tr("Setup required"));
    if (cls == kCartridge)
      wrapped(fmt("%s needs a playable Super Nintendo %s before you can launch. Pick your file below (you must "
                  "legally own this dump).",
                  game(m), media(m)));
    else if (!bios)
      wrapped(fmt("%s needs a playable %s before you can launch. Pick your file below (you must legally own this "
                  "dump).",
                  game(m), media(m)));
    else if (cls == kDisc)
      wrapped(fmt("%s needs a %s to launch. You must legally own the dumps.", game(m), media(m)));
    else if (cls == kHandheld)
      wrapped(fmt("%s needs a Game Boy Advance BIOS dump and a playable %s before you can launch. Pick both below "
                  "(you must legally own these dumps).",
                  game(m), media(m)));
    else
      wrapped(fmt("%s needs a BIOS image and a playable %s before you can launch. Pick both below (you must legally "
                  "own these dumps).",
                  game(m), media(m)));
  }
}

void bios_row(LauncherModel *m, const LauncherTheme &th, ConsoleClass cls) {
  // These defaults serve the generic and cartridge classes; disc and handheld replace some of
  // them. The strings stay untranslated here and pass through tr where they are drawn.
  const char *head = "1. BIOS", *help = "Browse for a BIOS image required by this console.", *empty = "(none selected)",
             *title = "Select BIOS file";
  if (cls == kDisc) {
    head = "1. PlayStation BIOS (optional)";
    help = "Optional — OpenBIOS is used unless you browse for a retail dump (exactly 512 KB).";
    empty = "OpenBIOS";
    title = "Select PlayStation BIOS (SCPH1001.BIN)";
  } else if (cls == kHandheld) {
    head = "1. GBA BIOS (required)";
    help = "Pick your own gba_bios.bin dump (16 KB, SHA-1 starting 300c20df). Setup packages ship no BIOS.";
    title = "Select GBA BIOS (gba_bios.bin)";
  }
  ImGui::Spacing();
  heading(th, tr(head));
  text_disabled(tr(help));
  // For a disc console an unset path reads "OpenBIOS", a usable choice there, while other classes
  // show "(none selected)". The chip is judged separately, from bios_ready and not from the path.
  path_line(m->settings.bios_path, 300, empty);
  chip(th, m->bios_ready != 0);
  if (button(tr("Browse BIOS##setup"))) request_bios_picker(m, tr(title), true);
  if (cls == kDisc) {
    ImGui::SameLine();
    const bool none = !m->settings.bios_path[0];
    ImGui::BeginDisabled(none);
    if (button(tr("Use OpenBIOS##setup"))) launcher_model_request_bios_path(m, "");
    ImGui::EndDisabled();
    // The tooltip is placed after EndDisabled and has a text for both states, so it explains why
    // the button is greyed as well as what it does when enabled.
    if (item_hovered_for_tooltip())
      ImGui::SetTooltip("%s", tr(none ? "OpenBIOS is already selected." : "Switch to bundled OpenBIOS (no rebuild)."));
  }
  if (m->bios_message[0])
    text_wrapped_colored(col(m->bios_warning || m->bios_needs_prepare ? th.warning : th.text_dim), m->bios_message);
}

void disc_set(LauncherModel *m, const LauncherTheme &th, int number) {
  // Both counts are taken before any row is drawn and reused for the heading, the "located" line,
  // the loop and the button gate, which keeps these parts consistent within one frame.
  const int count = launcher_model_disc_count(m), ready = launcher_model_discs_ready_count(m);
  char line[160];
  ImGui::Spacing();
  std::snprintf(line, sizeof line, tr("%d. Disc images (%d)"), number, count);
  heading(th, line);
  std::snprintf(line, sizeof line, tr("%d of %d located"), ready, count);
  text(line);
  ImGui::SameLine();
  text_disabled(tr("- all discs are required."));
  ImGui::SameLine();
  text_disabled("(?)");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr(disc_dump_note()));
  if (begin_child_auto_height("##setup_discs", 0, true)) {
    const float row_w = ImGui::GetContentRegionAvail().x;
    for (int i = 0; i < count; i++) {
      // Each row has a button with the same "Browse" label. Pushing the row index gives them
      // distinct ImGui IDs; without it the rows would share one ID and clicks would conflict. The
      // matching PopID must be reached on every pass.
      ImGui::PushID(i);
      const float x0 = ImGui::GetCursorPosX();
      text_colored(col(th.text), launcher_model_disc_label(m, i));
      ImGui::SameLine(x0 + 72);
      // The label column takes 72 pixels and the button zone 100, of which the button uses 88 and
      // the rest is a gap. With row_w at 500, the name has 328 pixels, from x0 + 72 to x0 + 400,
      // and the button runs from x0 + 412 to x0 + 500.
      const float free_w = row_w - 72 - 100;
      char shown[kLauncherPathMax];
      // A row shows the located file, otherwise the name to look for in dim text, otherwise a
      // placeholder. The first two may be shortened to fit, so the full string is put in the
      // tooltip.
      if (launcher_model_disc_ready(m, i)) {
        elide_left(launcher_model_disc_path(m, i), free_w, shown, sizeof shown);
        text_colored(col(th.text), shown);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", launcher_model_disc_path(m, i));
      } else if (launcher_model_disc_suggested_name(m, i)[0]) {
        elide_left(launcher_model_disc_suggested_name(m, i), free_w, shown, sizeof shown);
        text_colored(col(th.text_dim), shown);
        if (ImGui::IsItemHovered())
          ImGui::SetTooltip(tr("Look for a file named:\n%s"), launcher_model_disc_suggested_name(m, i));
      } else {
        text_colored(col(th.text_dim), tr("(not selected)"));
      }
      ImGui::SameLine(x0 + row_w - 88);
      if (button(tr("Browse"), ImVec2(88, 0))) {
        char title[128];
        std::snprintf(title, sizeof title, tr("Select %s (.cue/.bin/.car/.chd)"), launcher_model_disc_label(m, i));
        request_disc_slot_picker(m, i, title, kDiscPatterns, 6, tr("Disc image (.cue .bin .img .iso .car .chd)"), true);
      }
      ImGui::PopID();
    }
  }
  // This call sits outside the if because it must be made even when the begin call returns false,
  // as with ImGui child windows.
  end_child_auto_height();
  // The search needs one located disc as its starting point and at least one missing disc to look
  // for. With three discs the button is enabled at one or two located and disabled at none or
  // three.
  const bool can = ready >= 1 && ready < count;
  ImGui::BeginDisabled(!can);
  if (button(tr("Find other discs"))) {
    // The outcome is written to prep_progress_text, the line that media_step draws further down,
    // so both success and an empty search are reported in the same frame. It replaces any text
    // left there earlier.
    const int found = launcher_model_autofill_sibling_discs(m);
    if (found > 0)
      std::snprintf(m->prep_progress_text, sizeof m->prep_progress_text, tr("Located %d more disc image(s)."), found);
    else
      std::snprintf(m->prep_progress_text, sizeof m->prep_progress_text, "%s",
                    tr("No sibling disc images found next to the one you picked -- browse for them."));
  }
  ImGui::EndDisabled();
  // The tooltip covers just the case with no disc picked. When all discs are located the button is
  // greyed as well, but this hint would be untrue.
  if (ready == 0) disabled_tooltip(true, tr("Pick one disc first, then this looks for the rest."));
}

// Judges by the text after the last dot, ignoring case: "Track 01.BIN" matches and "game.cue" does
// not. A null path or one without a dot gives false. The file itself is not opened.
bool track_image(const char *path) {
  const char *dot = path ? std::strrchr(path, '.') : nullptr;
  return dot && (strcasecmp(dot, ".bin") == 0 || strcasecmp(dot, ".img") == 0);
}

void single_media(LauncherModel *m, const LauncherTheme &th, ConsoleClass cls, int number) {
  char line[160];
  ImGui::Spacing();
  std::snprintf(line, sizeof line, tr("%d. %s image"), number, media(m));
  heading(th, line);
  if (cls == kDisc) {
    text_wrapped(tr(disc_dump_note()));
    if (text_link(tr("Open redumper"))) open_in_shell_default(kRedumperPage);
  } else if (cls == kHandheld) {
    text_disabled(tr("Select your verified Game Boy Advance ROM (.gba)."));
  } else if (cls == kCartridge) {
    text_disabled(tr("Select your Super Nintendo ROM (.sfc / .smc)."));
  } else {
    text_disabled(tr("Select your game ROM file."));
  }
  path_line(m->rom_path, 360, "(none selected)");
  chip(th, media_readable(m));
  // The visible label varies with the media noun, for instance "Browse ROM", and the hidden
  // "##setup" part is added to the ID. The string is kept in a local because button takes a C
  // string.
  std::string label = fmt("Browse %s##setup", media(m));
  if (button(label.c_str())) {
    std::string title = fmt(cls == kDisc ? "Select %s (.cue/.bin/.car/.chd)" : "Select %s", media(m));
    GameImagePatterns p = game_image_patterns(m);
    request_rom_picker(m, title.c_str(), p.patterns, p.count, p.label, true);
  }
  if (m->profile && m->profile->disc_based) draw_verdict_block(m, th, ImGui::GetContentRegionAvail().x);
  // This is advice and blocks nothing. track_image has already found a dot in the path, so the
  // strrchr result used for the message cannot be null.
  if (cls == kDisc && m->rom_path[0] && track_image(m->rom_path)) {
    std::string warn = fmt("You picked a track image (%s). Prefer the matching .cue in the same folder so "
                           "multitrack discs are handled correctly.",
                           std::strrchr(m->rom_path, '.'));
    text_wrapped_colored(col(th.warning), warn.c_str());
  }
}

void preparation(LauncherModel *m, const LauncherTheme &th, ConsoleClass cls, int number, bool *started) {
  char head[200];
  ImGui::Spacing();
  // A title supplied by the game is inserted through "%s", so percent signs in it stay literal.
  // The built-in titles carry their own "%d" and act as the format themselves, which is why the
  // two cases are formatted differently.
  if (m->info.prepare_step_title && m->info.prepare_step_title[0]) {
    char n[8];
    std::snprintf(n, sizeof n, "%d", number);
    std::snprintf(head, sizeof head, "%s. %s", n, tr(m->info.prepare_step_title));
  } else {
    std::snprintf(head, sizeof head, tr(cls == kDisc ? "%d. Generate from disc" : "%d. Convert raw dump (optional)"),
                  number);
  }
  heading(th, head);
  if (m->info.prepare_note_text && m->info.prepare_note_text[0])
    text_wrapped(tr(m->info.prepare_note_text));
  else if (cls == kDisc)
    text_wrapped(tr("Uses the selected disc image (.cue + track .bin files, or a single-file .bin/.car) with the local "
                    "SDK, then verifies digests against the game identity. Always point Generate at the .cue when one "
                    "exists."));
  else
    text_wrapped(tr("If your disc image is a raw dump that this game cannot boot directly, convert it here. Output is "
                    "written next to the game."));
  // The label is chosen in order: the game's own text, then the rebuild wording if a rebuild is
  // both offered and has a callback, then wording by console class. The click does the same thing
  // whichever label is shown.
  const char *label = m->info.prepare_button_text && m->info.prepare_button_text[0] ? m->info.prepare_button_text
                      : m->offers.build_after_prepare && m->info.rebuild_fn   ? "Generate & rebuild\xE2\x80\xA6"
                      : cls == kDisc                                          ? "Prepare disc\xE2\x80\xA6"
                                                                              : "Convert raw dump\xE2\x80\xA6";
  // There are two ways to supply the source. Either the image already picked in the media section
  // is used, and the button waits until it is readable, or the button opens a separate picker and
  // the job starts from its callback.
  if (m->offers.prepare_uses_media) {
    const bool can = media_readable(m);
    ImGui::BeginDisabled(!can);
    if (button(tr(label))) launcher_model_start_prepare_disc(m, m->rom_path);
    ImGui::EndDisabled();
    disabled_tooltip(!can, fmt("Select a verified %s first", media(m)).c_str());
  } else if (button(tr(label))) {
    PickRequest r;
    if (cls == kDisc) {
      r.title = tr("Select disc (.cue/.bin/.car)");
      r.patterns = {"*.cue", "*.bin", "*.car"};
      r.filter_label = tr("PlayStation disc (.cue/.bin/.car)");
    } else {
      r.title = tr("Select raw disc dump to convert");
      r.patterns = {"*.cue", "*.iso", "*.bin", "*.img", "*.car", "*.chd", "*.*"};
      r.filter_label = tr("Disc dump");
    }
    r.embedded = true;
    // A cancelled pick arrives as null and starts nothing. When the pick comes in a later frame,
    // the started flag of this call is long gone; the job is then noticed through job_running at
    // the top of draw_setup_wizard_modal.
    r.on_pick = [m](const char *path) {
      if (path) launcher_model_start_prepare_disc(m, path);
    };
    ui_pick(m, std::move(r));
  }
  if (m->job_running) *started = true;
}

// The first reason the finish button is disabled, or null.
const char *finish_blocker(const LauncherModel *m) {
  // Static because the returned pointer must remain valid after the function ends. The next call
  // that builds a message overwrites it, so use the result at once, as the tooltip in media_step
  // does.
  static std::string buf;
  if (!m->rom_present || !m->rom_path[0]) return (buf = fmt("Select a %s first", media(m))).c_str();
  if (m->job_running) return tr("Wait for the current job to finish");
  // Tested before the plain readiness check so that a BIOS needing preparation gets a message
  // naming the remedy, instead of the general "BIOS check required".
  if (m->offers.bios_required && m->bios_needs_prepare)
    return tr(launcher_model_bios_prepare_available(m) ? "Prepare this BIOS first, or switch to OpenBIOS"
                                                       : "Generate & rebuild with this BIOS first, or switch to OpenBIOS");
  if (m->offers.bios_required && !m->bios_ready) return tr("BIOS check required");
  if (m->netplay_offered && m->profile && m->profile->disc_based && !m->disc_identity.netplay_ok)
    return tr("Disc mount / track layout not accepted");
  return nullptr;
}

void media_step(LauncherModel *m, const LauncherTheme &th, bool *started, bool *finished) {
  const ConsoleClass cls = console_class(m);
  const bool confirm = launcher_model_setup_media_confirm_only(m) != 0;
  const bool regen = launcher_model_setup_needs_bios_regen(m) != 0;
  media_intro(m, th, cls, confirm, regen);
  // Sections are numbered by what is shown. With a required BIOS the order is BIOS 1, media 2,
  // preparation 3; without one, media is 1 and preparation 2.
  int number = 1;
  if (m->offers.bios_required) {
    bios_row(m, th, cls);
    number = 2;
  }
  // Several discs get one row each in a list. A count of one or less uses the single picker, which
  // also covers cartridges and other plain ROM files.
  if (launcher_model_disc_count(m) > 1) disc_set(m, th, number);
  else single_media(m, th, cls, number);
  // When the build is finished and the media just needs confirming, the preparation section is
  // left out even if a callback exists.
  if (!confirm && has_disc_callback(m)) preparation(m, th, cls, number + 1, started);

  ImGui::Spacing();
  ImGui::Separator();
  if (m->prep_progress_text[0]) text_wrapped(m->prep_progress_text);
  if (m->prep_message[0]) text_wrapped_colored(col(th.warning), m->prep_message);
  bool line_started = false;
  // Which button comes first depends on the branches below. The first call leaves the cursor on
  // its new line, and later calls put their button beside the previous one.
  auto same_line = [&] {
    if (line_started) ImGui::SameLine();
    line_started = true;
  };
  if (m->offers.needs_toolchain) {
    same_line();
    if (button(tr("Back"), ImVec2(100, 32))) {
      // Returning to step 0 also withdraws an earlier skip, so a pending update is offered again,
      // and clears both message lines so that texts from this step do not appear under the
      // toolchain controls.
      m->setup_step = 0;
      m->toolchain_update_skipped = 0;
      m->prep_progress_text[0] = 0;
      m->prep_message[0] = 0;
    }
  }
  // The second half is the exact opposite of the condition that draws the preparation section. The
  // regeneration button therefore appears when that section, with its own start button, does not.
  if (regen && (confirm || !has_disc_callback(m))) {
    same_line();
    // A null blocker means regeneration may start. Otherwise the same string disables the button
    // and explains why in its tooltip.
    const char *blocker = launcher_model_setup_bios_regen_blocker(m);
    ImGui::BeginDisabled(blocker != nullptr);
    const char *label = launcher_model_bios_prepare_available(m) ? launcher_model_bios_prepare_button(m)
                                                                 : "Generate & rebuild";
    if (button(tr(label), ImVec2(200, 32))) {
      launcher_model_setup_start_bios_regen(m);
      if (m->job_running) *started = true;
    }
    ImGui::EndDisabled();
    disabled_tooltip(blocker != nullptr, blocker ? tr(blocker) : nullptr);
    ImGui::SameLine();
    if (button(tr("Use OpenBIOS"), ImVec2(140, 32))) launcher_model_request_bios_path(m, "");
    if (item_hovered_for_tooltip()) ImGui::SetTooltip("%s", tr("Play now with the bundled OpenBIOS (no rebuild)."));
  } else if (m->offers.setup_requires_prepare) {
    // Nothing to press: the wizard ends by itself once a preparation has succeeded.
    if (launcher_model_can_finish_setup(m) && m->exit_request != LAUNCHER_EXIT_RELAUNCH) {
      // Not reached while a relaunch has been requested; in that case the popup closes because
      // exit_request is set, and setup is not finished from here.
      launcher_model_finish_setup(m);
      *finished = true;
    }
  } else {
    same_line();
    std::string label = confirm ? fmt(m->offers.bios_required ? "Confirm BIOS and %s" : "Confirm %s", media(m))
                                : std::string(tr("Continue to launcher"));
    // The model's answer controls the button, while finish_blocker merely finds words for a
    // refusal. If the model's rules change, update that function too, or the tooltip will give the
    // wrong reason or none.
    const bool can = launcher_model_can_finish_setup(m) != 0;
    ImGui::BeginDisabled(!can);
    if (button(label.c_str(), ImVec2(0, 32))) {
      launcher_model_finish_setup(m);
      *finished = true;
    }
    ImGui::EndDisabled();
    disabled_tooltip(!can, finish_blocker(m));
  }
  same_line();
  if (button(tr("Quit"), ImVec2(100, 32))) m->exit_request = LAUNCHER_EXIT_QUIT;
}

}  // namespace

// ---- progress text rules

int setup_progress_text_style(const char *t) {
  // Returns 2 for text that begins with "WARNING" or contains "Do not close", 1 for "DO NOT" and 0
  // for the rest, null included. Matching is case-sensitive, and the stronger level is tested
  // first, so text matching both gives 2.
  if (!t) return 0;
  if (std::strncmp(t, "WARNING", 7) == 0 || std::strstr(t, "Do not close")) return 2;
  if (std::strstr(t, "DO NOT")) return 1;
  return 0;
}

// Shortens text to two wrapped lines at the given width. The limit has one extra pixel so that a
// height of exactly two lines passes. Null is treated as empty, and text that already fits comes
// back unchanged without an ellipsis.
std::string setup_progress_fit(const char *t, float width) {
  const float line = ImGui::GetTextLineHeight();
  const float limit = 2 * line + 1;
  auto height = [&](const std::string &s) { return ImGui::CalcTextSize(s.c_str(), nullptr, false, width).y; };
  std::string whole = t ? t : "";
  if (height(whole) <= limit) return whole;
  // The longest prefix that fits with the ellipsis, found by halving, cut between UTF-8 sequences.
  size_t lo = 0, hi = whole.size();
  // UTF-8 continuation bytes have the top bits 10, so stepping back past them lands on the first
  // byte of a character. Zero and the full length are already valid cuts and are returned as they
  // are.
  auto boundary = [&](size_t n) {
    while (n > 0 && n < whole.size() && (uint8_t(whole[n]) & 0xC0) == 0x80) n--;
    return n;
  };
  // lo is a cut known to fit, or zero, and hi is the upper bound. Take "a", an em dash and "b", 5
  // bytes: the first middle, 3, falls inside the dash and moves back to 1. If that fits, the next
  // middle is again 3 and again becomes 1, so the branch below tries 4, just after the dash.
  while (lo < hi) {
    const size_t mid = boundary((lo + hi + 1) / 2);
    if (mid <= lo) {
      // The halving step fell back onto lo: test the next boundary up instead.
      size_t next = lo + 1;
      while (next < whole.size() && (uint8_t(whole[next]) & 0xC0) == 0x80) next++;
      // Each outcome either raises lo or sets hi equal to lo, so the loop makes progress. Without
      // this branch, a middle that keeps moving back to lo would repeat forever.
      if (next < hi && height(whole.substr(0, next) + "\xE2\x80\xA6") <= limit) lo = next;
      else hi = lo;
      continue;
    }
    if (height(whole.substr(0, mid) + "\xE2\x80\xA6") <= limit) lo = mid;
    else hi = mid - 1;
  }
  return whole.substr(0, boundary(lo)) + "\xE2\x80\xA6";
}

// Opens itself while a job runs and closes itself on a later call once the job has ended, so it
// must also be called after the job is over. draw_setup_wizard_modal does that when it finds this
// popup still open.
void draw_setup_progress_modal(LauncherModel *m, const LauncherTheme &th) {
  if (m->job_running && !ImGui::IsPopupOpen(kProgress)) ImGui::OpenPopup(kProgress);
  const ImGuiViewport *vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(480, 0));
  if (!ImGui::BeginPopupModal(kProgress, nullptr,
                              ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse |
                                  ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                  ImGuiWindowFlags_NoSavedSettings))
    return;
  // EndPopup is still required on this early exit because BeginPopupModal returned true; the
  // return above it, where it gave false, must not call EndPopup.
  if (!m->job_running) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  const char *title = m->prep_title[0]                                        ? m->prep_title
                      : m->info.prepare_button_text && m->info.prepare_button_text[0] ? m->info.prepare_button_text
                                                                                      : "Setup";
  text_colored(col(th.accent), tr(title));
  text_wrapped_colored(col(th.text_dim), fmt("Please wait — %s is working. Do not close this window.", game(m)).c_str());
  const char *step = m->prep_progress_text[0] ? m->prep_progress_text : tr("Working…");
  const float width = ImGui::GetContentRegionAvail().x;
  const float box_h = 2 * ImGui::GetTextLineHeight() + 1;
  // The text's start position is remembered so that the cursor can later be set below a box of
  // fixed height. The progress bar then stays in place when the message changes between one line
  // and two.
  const ImVec2 start = ImGui::GetCursorPos();
  const int style = setup_progress_text_style(step);
  const std::string fitted = setup_progress_fit(step, width);
  const ImVec4 colour = col(style ? th.warning : th.accent);
  // The wrap position matches the width given to setup_progress_fit. Drawing at another width
  // could break the lines differently and overrun the two-line box.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  text_wrapped_colored(colour, fitted.c_str());
  ImGui::PopTextWrapPos();
  ImGui::SetCursorPos(ImVec2(start.x, start.y + box_h + ImGui::GetStyle().ItemSpacing.y));
  // A negative prep_progress means that no measured fraction is available, and the bar shows
  // prep_pulse instead. Zero is a real value and draws an empty bar.
  const float fraction = m->prep_progress >= 0 ? m->prep_progress : m->prep_pulse;
  ImGui::PushStyleColor(ImGuiCol_PlotHistogram, col(th.accent));
  ImGui::ProgressBar(fraction, ImVec2(-1, 14), "");
  ImGui::PopStyleColor();
  note("progress", m->prep_progress >= 0 ? "determinate" : "pulse");
  if (m->prep_message[0]) text_wrapped_colored(col(th.warning), m->prep_message);
  ImGui::EndPopup();
}

void draw_setup_wizard_modal(LauncherModel *m, const LauncherTheme &th) {
  if (!m) return;
  // Any running job is polled here every frame, with or without the setup flow, so that a job
  // started from the settings (the FMV passes) is also taken up.
  if (m->job_running || (m->offers.setup_wizard && m->setup_wizard_open)) launcher_model_poll_prepare_disc(m);
  if (m->job_running) {
    if (ImGui::IsPopupOpen(kWizard)) {
      // Close the wizard first; the progress modal opens in the next frame at the same level.
      if (ImGui::BeginPopupModal(kWizard, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
      }
    }
    draw_setup_progress_modal(m, th);
    return;
  }
  if (ImGui::IsPopupOpen(kProgress)) draw_setup_progress_modal(m, th);  // closes it
  // The model may end setup while the popup is still open in ImGui. Closing requires being inside
  // the popup, hence the begin, close and end sequence before returning.
  if (!m->offers.setup_wizard || !m->setup_wizard_open) {
    if (ImGui::IsPopupOpen(kWizard) && ImGui::BeginPopupModal(kWizard, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
      ImGui::CloseCurrentPopup();
      ImGui::EndPopup();
    }
    return;
  }
  if (!ImGui::IsPopupOpen(kWizard)) ImGui::OpenPopup(kWizard);
  const ImGuiViewport *vp = ImGui::GetMainViewport();
  // The built-in picker is drawn inside this same popup in place of the current step, and the
  // window widens from 640 to 720 while it is open.
  const bool browsing = builtin_picker_open();
  ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(browsing ? 720.0f : 640.0f, 0));
  // The window sizes itself to its content, so its height is capped at 92 percent of the work
  // area: about 993 pixels on one 1080 pixels high.
  ImGui::SetNextWindowSizeConstraints(ImVec2(520, 0), ImVec2(FLT_MAX, vp->WorkSize.y * 0.92f));
  if (!ImGui::BeginPopupModal(kWizard, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                                                    ImGuiWindowFlags_NoSavedSettings))
    return;
  bool started = false, finished = false;
  // An open picker takes precedence over both steps. The toolchain step is drawn at setup_step 0,
  // but if no toolchain is needed the media step is used whatever the step number says.
  if (browsing) draw_builtin_rom_picker_contents(th, 0);
  else if (m->offers.needs_toolchain && m->setup_step == 0) toolchain_step(m, th, &started);
  else media_step(m, th, &started, &finished);
  // Checked after the step is drawn, because its buttons may have changed any of these values in
  // this frame. The call must come before EndPopup to act on the wizard.
  if (started || finished || !m->setup_wizard_open || m->exit_request) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  // Drawn after the wizard's EndPopup so that the progress popup opens beside it at the outer
  // level and not nested inside it, and appears without waiting for the next frame.
  if (started && m->job_running) draw_setup_progress_modal(m, th);
}

}  // namespace kui
