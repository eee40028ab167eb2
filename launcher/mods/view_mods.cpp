// The Mods page: the ROM patch block and the Installed packages view, with what both views share:
// the status line's failure text, the option widgets, the author line and the checked opening of
// manifest links (only http and https, after the address has been shown).
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include <unistd.h>

#include "imgui_internal.h"
#include "launcher/mods/mod_screens.h"
#include "launcher/screens/pick_requests.h"

namespace kui {

namespace {

// Kept untranslated and passed through tr when it is used.
const char kFailed[] = "The mod operation failed.";

// Takes the array by reference, so only fixed-size char arrays such as those in the callback
// structs fit; a plain pointer does not compile here.
template <size_t N>
std::string field(const char (&text)[N]) {
  return mod_field(text);
}

// Acts on the item drawn just before it, so call it straight after the widget it explains. A
// disabled widget still shows its text, and null or empty text draws nothing.
void tooltip_wrapped(const char *text) {
  if (!text || !text[0] || !ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(420);
  ImGui::TextUnformatted(text);
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

// The result is cut at 1023 bytes, so this suits labels and short messages. The arguments must
// match fmt even where fmt is a translated string.
std::string format(const char *fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

}  // namespace

// Changes ASCII letters only, whatever the locale. The bytes of multi-byte UTF-8 characters pass
// through unchanged, so accented letters still compare by case.
std::string mod_lowered(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// True only when all five callbacks are set. The packages view then leaves out the Enabled box,
// the enabled state in the list and the package's own options.
bool mod_features_available(const KelmLauncherCModCallbacks *t) {
  return t && t->feature_count && t->get_feature && t->get_feature_option && t->set_feature_enabled &&
         t->set_feature_option;
}

// The text includes the dot: the file picker puts "*" in front of it, which gives "*.dunmod" for
// the fallback.
const char *mod_package_extension(const KelmLauncherCModCallbacks *t) {
  return t && t->package_extension && t->package_extension[0] ? t->package_extension : ".dunmod";
}

const char *mod_package_filter(const KelmLauncherCModCallbacks *t) {
  return t && t->package_filter && t->package_filter[0] ? t->package_filter : "Dunmor mod package (.dunmod)";
}

// The picker's callback holds the raw m and t pointers, so both must stay valid until the picker
// has answered.
void mod_pick_and_install(LauncherModel *m) {
  const KelmLauncherCModCallbacks *t = m ? m->mods : nullptr;
  if (!t) return;
  ui_pick_file(m, tr("Install Mod Package"), {std::string("*") + mod_package_extension(t)}, mod_package_filter(t),
               [m, t](const char *path) {
                 // A null path means no file was chosen; the status line keeps its text.
                 if (!path) return;
                 if (t->install_package && t->install_package(t->user, path))
                   mod_set_status(m, tr("Package installed. Changes apply when you press PLAY."));
                 else
                   mod_report_failure(m);
               });
}

// ---- Status line

std::string mod_failure_text(const KelmLauncherCModCallbacks *t) {
  // The text is copied into the returned string, so the result does not depend on how long the
  // callback's buffer lives. A missing callback, a null and an empty text lead to the same general
  // message.
  const char *e = t && t->last_error ? t->last_error(t->user) : nullptr;
  return e && e[0] ? std::string(e) : std::string(tr(kFailed));
}

// Longer text is cut to the size of mod_status. An empty text makes the packages view leave the
// status out.
void mod_set_status(LauncherModel *m, const std::string &text) {
  if (!m) return;
  std::snprintf(m->mod_status, sizeof m->mod_status, "%s", text.c_str());
}

// Call this right after the callback that failed, before another callback gets a chance to change
// what last_error returns.
void mod_report_failure(LauncherModel *m) { mod_set_status(m, mod_failure_text(m ? m->mods : nullptr)); }

// ---- Searches

bool mod_text_matches(const char *search, const KelmLauncherCModPackage &p) {
  // No search text matches every package, so the unfiltered list needs no separate path.
  if (!search || !search[0]) return true;
  // The search is one substring, not a set of words: "map big" does not find the title "Big Map".
  // The spaces keep the end of one field from running into the start of the next.
  const std::string hay =
      mod_lowered(field(p.title) + " " + field(p.id) + " " + field(p.author) + " " + field(p.description));
  return hay.find(mod_lowered(search)) != std::string::npos;
}

// ---- Option widgets

int64_t mod_integer_read(const char *text, int64_t min) {
  // Empty text reads as 0, which may lie outside the option's range, so the caller clamps the
  // result. Text that is not wholly a number, or does not fit 64 bits, reads as min: with min 5,
  // "12" gives 12 and "12a" gives 5.
  if (!text || !text[0]) return 0;
  // strtoll sets errno on overflow but does not reset it on success, so an old ERANGE would make a
  // good number look out of range.
  errno = 0;
  char *end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (errno == ERANGE || end == text || *end) return min;
  return int64_t(v);
}

// Clamps v, then rounds it down to a whole number of steps from min, not from zero. With min 5,
// max 20 and step 4, 15 is 10 above min, 10 % 4 is 2, and the result is 13. The max of 20 gives
// 17, since only 5, 9, 13 and 17 lie on the steps. The result cannot fall below min, because the
// remainder is at most the distance.
int64_t mod_integer_snap(int64_t v, int64_t min, int64_t max, int64_t step) {
  if (max < min) max = min;
  if (step < 1) step = 1;
  v = std::clamp(v, min, max);
  // Unsigned arithmetic: the distance from min may not fit a signed 64-bit number.
  const uint64_t off = uint64_t(v) - uint64_t(min);
  return int64_t(uint64_t(v) - off % uint64_t(step));
}

// value must hold 128 bytes. It is rewritten only when the field is left after an edit, so the
// caller stores once per edit and not once per key.
bool draw_mod_text_option(const KelmLauncherCModOption &o, char *value) {
  static char edit[128];
  // The field being edited, or 0. It decides whose text the shared edit buffer keeps from one
  // frame to the next.
  static ImGuiID owner = 0;
  text(field(o.label).c_str());
  ImGui::SameLine(260);
  ImGui::SetNextItemWidth(230);
  const ImGuiID id = ImGui::GetID("##text");
  // A field that is not the owner loads its stored value on every frame, so it follows changes
  // made elsewhere. For the owner this is skipped, or the stored value would replace the typed
  // text.
  if (id != owner) std::snprintf(edit, sizeof edit, "%s", value);
  ImGui::InputText("##text", edit, sizeof edit);
  note("input", field(o.label).c_str());
  bool changed = false;
  if (ImGui::IsItemActivated()) owner = id;
  if (ImGui::IsItemDeactivatedAfterEdit()) {
    std::snprintf(value, 128, "%s", edit);
    changed = true;
  }
  if (ImGui::IsItemDeactivated()) owner = 0;
  return changed;
}

// Built from a text field and two step buttons rather than Dear ImGui's number input: that one marks
// its edit from the frame the field is left, and 1.86 asserts when a click elsewhere has already
// made another item active by then.
bool draw_mod_integer_option(const KelmLauncherCModOption &o, char *value) {
  // What one number widget remembers between frames.
  struct Edit {
    int64_t value = 0;
    std::string text;  // the stored text this value was read from
    char buf[32] = {};
    bool known = false;
  };
  // The key comes from the ImGui ID stack, so the caller must push an ID of its own for each
  // option. Options of two packages with the same ID share an entry; the comparison with the
  // stored text below makes it load again when their values differ.
  static std::unordered_map<ImGuiID, Edit> edits;
  text(field(o.label).c_str());
  ImGui::SameLine(260);
  const ImGuiID id = ImGui::GetID("##integer");
  Edit &e = edits[id];
  const int64_t hi = std::max(o.min, o.max);
  // Parses only when the stored text is new or has changed elsewhere. The clamp affects what is
  // shown: a stored "500" with a range of 0 to 100 appears as 100, but stays "500" until the user
  // changes it.
  if (!e.known || e.text != value) {
    e.value = std::clamp(mod_integer_read(value, o.min), o.min, hi);
    e.text = value;
    e.known = true;
  }
  const int64_t step = o.step > 0 ? o.step : 1;
  const ImGuiStyle &style = ImGui::GetStyle();
  const float button = ImGui::GetFrameHeight();
  bool store = false;
  // The group turns the field and both buttons into one item, so the caller's tooltip works over
  // all three.
  ImGui::BeginGroup();
  ImGui::PushID("##integer");
  // This is the ID the text field below gets, since both use an empty label under the same pushed
  // ID. While that field is active its buffer is left alone; otherwise it shows the current value,
  // including changes made by the step buttons.
  const bool typing = ImGui::GetActiveID() == ImGui::GetID("");
  if (!typing) std::snprintf(e.buf, sizeof e.buf, "%lld", (long long)e.value);
  // The field and the two buttons together take 230 pixels. With buttons of 20 and a spacing of 4
  // the field gets 230 - 48 = 182.
  ImGui::SetNextItemWidth(std::max(1.0f, 230 - (button + style.ItemInnerSpacing.x) * 2));
  ImGui::InputText("", e.buf, sizeof e.buf, ImGuiInputTextFlags_CharsDecimal | ImGuiInputTextFlags_AutoSelectAll);
  if (ImGui::IsItemDeactivatedAfterEdit()) {
    errno = 0;
    char *end = nullptr;
    const long long typed = std::strtoll(e.buf, &end, 10);
    // The decimal filter still lets through characters such as "." and "*", so "1.5" can be typed.
    // Such text is dropped, and the field shows the previous value again on the next frame.
    if (end != e.buf && !*end && errno != ERANGE) {
      e.value = int64_t(typed);
      store = true;
    }
  }
  const ImVec2 backup = style.FramePadding;
  // Equal padding suits the square buttons. The style is global to ImGui, so it must be put back
  // before this function returns, or later widgets would change shape.
  ImGui::GetStyle().FramePadding.x = style.FramePadding.y;
  ImGui::SameLine(0, style.ItemInnerSpacing.x);
  if (ImGui::ButtonEx("-", ImVec2(button, button), ImGuiButtonFlags_Repeat)) {
    // Stops at the lowest 64-bit number instead of overflowing, which is undefined for signed
    // integers. The option's own limits are applied later, by the snap.
    e.value = e.value < INT64_MIN + step ? INT64_MIN : e.value - step;
    store = true;
  }
  ImGui::SameLine(0, style.ItemInnerSpacing.x);
  if (ImGui::ButtonEx("+", ImVec2(button, button), ImGuiButtonFlags_Repeat)) {
    e.value = e.value > INT64_MAX - step ? INT64_MAX : e.value + step;
    store = true;
  }
  ImGui::GetStyle().FramePadding = backup;
  ImGui::PopID();
  ImGui::EndGroup();
  note("input", field(o.label).c_str());
  if (!store) return false;
  // Typed and stepped values both pass through here. With min 0 and step 5, pressing "+" on a
  // stored 7 gives 12, which becomes 10.
  e.value = mod_integer_snap(e.value, o.min, o.max, o.step);
  std::snprintf(value, 128, "%lld", (long long)e.value);
  // Keeping the same text avoids a new parse on the next frame. If the caller's store is refused,
  // the old text comes back, differs from this one and is read again.
  e.text = value;
  return true;
}

// Draws the widget for o.kind and edits value in place; value must hold 128 bytes. It returns true
// in the frame the user makes a change, and storing that change is the caller's task.
bool draw_mod_option(const KelmLauncherCModOption &o, char *value,
                     const std::function<bool(int32_t, KelmLauncherCModChoice *)> &get_choice) {
  bool changed = false;
  const std::string desc = field(o.description);
  switch (o.kind) {
    case 0: {
      // Only the exact text "true" counts as on; "1", "True" and an empty value show as off.
      bool on = std::strcmp(value, "true") == 0;
      if (checkbox(field(o.label).c_str(), &on)) {
        std::snprintf(value, 128, "%s", on ? "true" : "false");
        changed = true;
      }
      tooltip_wrapped(desc.c_str());
      break;
    }
    case 1: {
      text(field(o.label).c_str());
      ImGui::SameLine(260);
      ImGui::SetNextItemWidth(230);
      std::vector<KelmLauncherCModChoice> choices;
      for (int32_t i = 0; i < o.choice_count; i++) {
        KelmLauncherCModChoice c{};
        // A choice that cannot be fetched is skipped, so positions in this list may differ from
        // the callback's indices. Later code therefore works with the value text, not with the
        // index.
        if (!get_choice || !get_choice(i, &c)) continue;
        // Ends both texts by force, so the string functions below cannot run past the arrays even
        // if the callback filled them completely.
        c.value[sizeof c.value - 1] = c.label[sizeof c.label - 1] = 0;
        choices.push_back(c);
      }
      // A stored value that matches no choice is shown as it is, so the user can still see what is
      // set.
      std::string preview = value;
      for (const KelmLauncherCModChoice &c : choices)
        if (std::strcmp(c.value, value) == 0) {
          preview = c.label[0] ? c.label : c.value;
          break;
        }
      if (ImGui::BeginCombo("##choice", preview.c_str())) {
        for (size_t i = 0; i < choices.size(); i++) {
          const bool sel = std::strcmp(choices[i].value, value) == 0;
          ImGui::PushID(int(i));
          if (selectable(choices[i].label, sel)) {
            std::snprintf(value, 128, "%s", choices[i].value);
            changed = true;
          }
          if (sel) ImGui::SetItemDefaultFocus();
          ImGui::PopID();
        }
        ImGui::EndCombo();
      }
      note("combo", (field(o.label) + "=" + preview).c_str());
      tooltip_wrapped(desc.c_str());
      break;
    }
    case 3:
      changed = draw_mod_text_option(o, value);
      tooltip_wrapped(desc.c_str());
      break;
    // Every kind other than 0, 1 and 3 is edited as an integer.
    default:
      changed = draw_mod_integer_option(o, value);
      tooltip_wrapped(desc.c_str());
      break;
  }
  return changed;
}

// A group name is shown as given, while the label for an empty group goes through tr.
void mod_option_heading(const char *group, const char *empty_label, const LauncherTheme &th) {
  ImGui::Spacing();
  text_colored(col(th.accent), group && group[0] ? group : tr(empty_label));
  ImGui::Separator();
}

// ---- Author line and links

std::vector<ModAuthorPiece> mod_author_pieces(const char *author, const KelmLauncherCModAuthorLink *links,
                                              int count) {
  // The pieces, joined in order, give the whole author text again; a piece with an empty url is
  // plain text. For "red, blue" with a link named "blue", the match is at 5, so the pieces are
  // "red, " and the linked "blue".
  std::vector<ModAuthorPiece> out;
  const std::string a = author ? author : "";
  if (count > 8) count = 8;
  size_t at = 0;
  while (at < a.size()) {
    size_t best = std::string::npos;
    int which = -1;
    for (int i = 0; links && i < count; i++) {
      const std::string name = field(links[i].name), url = field(links[i].url);
      // An empty name would match at the current position without moving it forward, and the outer
      // loop would never end.
      if (name.empty() || url.empty()) continue;
      const size_t p = a.find(name, at);
      // The earliest match wins. When two names match at the same place the one listed first is
      // kept, even if the other is longer.
      if (p != std::string::npos && (best == std::string::npos || p < best)) {
        best = p;
        which = i;
      }
    }
    if (which < 0) {
      out.push_back({a.substr(at), ""});
      break;
    }
    if (best > at) out.push_back({a.substr(at, best - at), ""});
    const std::string name = field(links[which].name);
    out.push_back({name, field(links[which].url)});
    // The search goes on behind the matched name, so a name that occurs twice is linked twice.
    at = best + name.size();
  }
  return out;
}

void draw_linkified_mod_author(const char *author, const KelmLauncherCModAuthorLink *links, int count,
                               const LauncherTheme &th) {
  text_colored(col(th.text_dim), tr("by: "));
  const std::vector<ModAuthorPiece> pieces = mod_author_pieces(author, links, count < 1 ? 0 : count);
  for (size_t i = 0; i < pieces.size(); i++) {
    ImGui::SameLine(0, 0);
    // Pieces can have the same text, so the index keeps their ImGui IDs apart.
    ImGui::PushID(int(i));
    if (pieces[i].url.empty()) text_colored(col(th.text_dim), pieces[i].text.c_str());
    else mod_link(pieces[i].text.c_str(), pieces[i].url.c_str());
    ImGui::PopID();
  }
}

namespace {

std::string s_link_asked;    // the address a click asked to open, until the question is answered
std::string s_link_error;    // why the last Open failed
// Carries a click to draw_mod_link_prompt. ImGui ties a popup to the ID stack where it is opened,
// and links are drawn under pushed IDs and inside child windows, so the click itself cannot open
// the prompt.
bool s_link_open_popup = false;

// The desktop's opener: the platform hook, whose default starts xdg-open with the address as its
// one argument (never through a shell).
bool open_with_desktop(const std::string &address, std::string *error) {
  OpenInShellFn open = open_in_shell_handler();
  // The search for xdg-open applies only to the default handler; a handler set by the platform may
  // not need that program.
  if (!open || (open == open_in_shell_default && !desktop_opener_on_path())) {
    *error = tr("no desktop opener (xdg-open) is available.");
    return false;
  }
  if (!open(address.c_str())) {
    *error = tr("The system opener failed.");
    return false;
  }
  return true;
}

}  // namespace

bool mod_web_link_allowed(const char *url) {
  if (!url) return false;
  const char *colon = std::strchr(url, ':');
  if (!colon) return false;
  const std::string scheme = mod_lowered(std::string(url, size_t(colon - url)));
  if (scheme != "http" && scheme != "https") return false;
  // The tests run from left to right and stop at the end of the string, so none of them reads
  // beyond it.
  return colon[1] == '/' && colon[2] == '/' && colon[3] && colon[3] != '/';
}

// Tests the address itself, so the rule holds for a caller that has not gone through the prompt.
// error must not be null, as it receives the reason when this returns false.
bool mod_open_web_link(const char *url, std::string *error) {
  if (!mod_web_link_allowed(url)) {
    *error = tr("only web addresses (http, https) are opened.");
    return false;
  }
  return open_with_desktop(url, error);
}

// The address is built from a folder path by launcher_directory_url, so the http and https test
// for manifest links is not applied here.
bool mod_open_folder(const char *path, std::string *error) {
  std::string url;
  if (!launcher_directory_url(path, &url, error)) return false;
  return open_with_desktop(url, error);
}

// A click opens nothing yet. It records the address, drops the error of an earlier attempt and
// asks for the prompt.
void mod_link(const char *label, const char *url) {
  if (text_link(label)) {
    s_link_asked = url ? url : "";
    s_link_error.clear();
    s_link_open_popup = true;
  }
  // The address goes in as an argument and not as the format, because it may contain percent
  // signs.
  if (url && url[0] && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", url);
}

// Call this on each frame, after the links and outside their IDs and child windows. Opening and
// drawing the popup must happen at the same ID level, or the modal does not appear.
void draw_mod_link_prompt(const LauncherTheme &th) {
  const char *title = tr("Open link?");
  if (s_link_open_popup) {
    ImGui::OpenPopup(title);
    s_link_open_popup = false;
  }
  ImGui::SetNextWindowSize(ImVec2(520, 0));
  if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_NoSavedSettings)) return;
  // A refused address is still shown, so the user sees what the link held, but the prompt then
  // offers only Close.
  const bool allowed = mod_web_link_allowed(s_link_asked.c_str());
  text_wrapped(allowed ? tr("This opens the address in your web browser:")
                       : tr("This address is not a web link (http or https), so it is not opened:"));
  text_wrapped_colored(col(th.accent_text), s_link_asked.c_str());
  if (!s_link_error.empty()) text_wrapped_colored(col(th.warning), s_link_error.c_str());
  ImGui::Spacing();
  bool close = false;
  if (allowed) {
    if (button(tr("Open"), ImVec2(110, 0))) {
      std::string err;
      // A failure leaves the prompt open with its reason, so the user can read it and try again.
      if (mod_open_web_link(s_link_asked.c_str(), &err)) close = true;
      else s_link_error = format(tr("Could not open the link: %s"), err.c_str());
    }
    ImGui::SameLine();
  }
  if (button(tr(allowed ? "Cancel" : "Close"), ImVec2(110, 0))) close = true;
  if (close) {
    s_link_asked.clear();
    s_link_error.clear();
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// ---- ROM patch block

void draw_rom_patch(LauncherModel *m, const LauncherTheme &th) {
  ImGui::BeginChild("##rom_patch", ImVec2(0, 170), true);
  eyebrow_tracked(tr("ROM PATCH"));
  bool on = m->settings.rom_patch_enabled != 0;
  if (checkbox(tr("Enable ROM patch"), &on)) launcher_model_toggle_rom_patch(m);
  // Places the buttons at the right edge: 95 for Browse, 70 for Clear and 8 between them. With 400
  // available they start at 227. Change these numbers together with the button sizes below.
  ImGui::SameLine(ImGui::GetContentRegionAvail().x - 95 - 70 - 8);
  if (button(tr("Browse..."), ImVec2(95, 28)))
    ui_pick_file(m, tr("Select ROM patch"), {"*.ips", "*.ips32", "*.bps"}, tr("ROM patches"), [m](const char *path) {
      if (path) launcher_model_set_rom_patch(m, path);
    });
  ImGui::SameLine(0, 8);
  // The condition is read once, before Clear can empty the path, and EndDisabled runs in either
  // case, so the pair stays balanced.
  ImGui::BeginDisabled(!m->settings.rom_patch_path[0]);
  if (button(tr("Clear"), ImVec2(70, 28))) launcher_model_clear_rom_patch(m);
  ImGui::EndDisabled();
  if (m->settings.rom_patch_path[0]) {
    char shown[384];
    // The path is fitted to the width of the block; the tooltip gives it in full.
    elide_left(m->settings.rom_patch_path, ImGui::GetContentRegionAvail().x, shown, sizeof shown);
    text_colored(col(th.text_dim), shown);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", m->settings.rom_patch_path);
  } else {
    text_colored(col(th.text_dim), tr("No patch selected"));
  }
  if (m->info.rom_patch_note && m->info.rom_patch_note[0]) text_wrapped(m->info.rom_patch_note);
  if (m->rom_patch_message[0]) text_colored(col(th.accent), m->rom_patch_message);
  ImGui::EndChild();
}

// ---- Installed packages

namespace {

// With more than one installed version the package can roll back to another.
void package_version_combo(LauncherModel *m, const KelmLauncherCModCallbacks *t, KelmLauncherCModPackage &p) {
  // The caller has already checked that the three version callbacks exist and that there is more
  // than one version.
  ImGui::SetNextItemWidth(170);
  const int32_t n = t->version_count(t->user, &p);
  if (ImGui::BeginCombo("##mod_version", field(p.version).c_str())) {
    for (int32_t i = 0; i < n; i++) {
      KelmLauncherCModVersion v{};
      if (!t->get_version(t->user, &p, i, &v)) continue;
      ImGui::PushID(i);
      const std::string ver = field(v.version);
      if (selectable(ver.c_str(), v.current != 0)) {
        // p is not updated here; package_detail fetches the package again on the next frame.
        if (!t->select_version(t->user, &p, ver.c_str())) mod_report_failure(m);
      }
      if (v.current) ImGui::SetItemDefaultFocus();
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  note("combo", ("version=" + field(p.version)).c_str());
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr("Select an installed version (rollback)"));
}

// "Remove" and its confirmation; after a removal the selection moves to the package before.
void package_remove(LauncherModel *m, const KelmLauncherCModCallbacks *t, KelmLauncherCModPackage &p, bool line_started) {
  // The same text opens the popup and draws it. ImGui derives the popup's ID from it, so the two
  // must not differ.
  const char *remove_title = tr("Remove mod package?");
  if (p.removable) {
    if (line_started) ImGui::SameLine();
    if (button(tr("Remove"))) ImGui::OpenPopup(remove_title);
  }
  // Stands outside the test for removable, since the modal must be drawn on every frame while it
  // is open, not just when the button is pressed.
  if (ImGui::BeginPopupModal(remove_title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    text_wrapped(format(tr("Remove %s %s from this installation?"), field(p.title).c_str(), field(p.version).c_str())
                     .c_str());
    if (button(tr("Cancel"), ImVec2(110, 0))) ImGui::CloseCurrentPopup();
    ImGui::SameLine();
    if (button(tr("Remove"), ImVec2(110, 0))) {
      if (t->remove_package && t->remove_package(t->user, &p, field(p.version).c_str())) {
        // With 3 selected, 2 is selected next; 0 stays 0. If that index is not a listed package,
        // the list pass in draw_mod_packages picks the first one that is.
        if (m->mod_package_selected > 0) m->mod_package_selected--;
      } else {
        mod_report_failure(m);
      }
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
}

// The package's own options, filtered by the search text and grouped under headings.
void package_options(LauncherModel *m, const LauncherTheme &th, const KelmLauncherCModCallbacks *t, KelmLauncherCModPackage &p) {
  std::string last_group;
  for (int32_t i = 0; i < p.option_count; i++) {
    KelmLauncherCModOption o{};
    if (!t->get_option || !t->get_option(t->user, &p, i, &o)) continue;
    if (m->mod_search[0]) {
      // The search helper takes a package, so a copy carries the option's label as title and its
      // description and group as description. The id and author remain the package's, so a search
      // for either keeps all its options in view.
      KelmLauncherCModPackage probe = p;
      std::snprintf(probe.title, sizeof probe.title, "%s", field(o.label).c_str());
      std::snprintf(probe.description, sizeof probe.description, "%s %s", field(o.description).c_str(),
                    field(o.group).c_str());
      if (!mod_text_matches(m->mod_search, probe)) continue;
    }
    const std::string group = field(o.group);
    // A heading is drawn when the group changes, so options of one group must come one after
    // another. Options the search leaves out never get here, so a group without matches has no
    // heading.
    if (group != last_group) mod_option_heading(group.c_str(), "General", th);
    last_group = group;
    // The option widgets write up to 128 bytes into this buffer.
    char value[128];
    std::snprintf(value, sizeof value, "%s", field(o.value).c_str());
    ImGui::PushID(field(o.id).c_str());
    const bool changed = draw_mod_option(o, value, [&](int32_t k, KelmLauncherCModChoice *c) {
      return t->get_option_choice && t->get_option_choice(t->user, &p, &o, k, c) != 0;
    });
    ImGui::PopID();
    // A missing set_option counts as a failure. The value is fetched again on the next frame, so
    // the widget shows what is really stored.
    if (changed && (!t->set_option || !t->set_option(t->user, &p, &o, value))) mod_report_failure(m);
  }
}

void package_detail(LauncherModel *m, const LauncherTheme &th, const KelmLauncherCModCallbacks *t, bool feat) {
  KelmLauncherCModPackage p{};
  // The selected index can be out of date, or there may be no packages at all; the hint then takes
  // the place of the details.
  if (!t->get_package(t->user, m->mod_package_selected, &p) ||
      !launcher_mod_package_listed(t, field(p.id).c_str())) {
    text_colored(col(th.text_dim), tr("Install or select a package to configure it."));
    return;
  }
  text_colored(col(th.accent_text), field(p.title).c_str());
  ImGui::SameLine();
  text_colored(col(th.text_dim), field(p.version).c_str());
  if (p.author[0]) draw_linkified_mod_author(field(p.author).c_str(), p.author_links, p.author_link_count, th);
  if (p.description[0]) text_wrapped(field(p.description).c_str());
  if (p.source_url[0]) {
    text_colored(col(th.text_dim), tr("Source: "));
    ImGui::SameLine(0, 0);
    mod_link(p.source_label[0] ? field(p.source_label).c_str() : tr("Project page"), field(p.source_url).c_str());
  }
  if (p.license[0]) text_colored(col(th.text_dim), format(tr("License: %s"), field(p.license).c_str()).c_str());
  ImGui::Spacing();
  // Records whether the row already has a control. Without it, SameLine would pull the first
  // control up beside the text above.
  bool line_started = false;
  if (!feat) {
    bool on = p.enabled != 0;
    if (checkbox(tr("Enabled"), &on)) {
      if (!t->set_package_enabled || !t->set_package_enabled(t->user, &p, on ? 1 : 0)) mod_report_failure(m);
    }
    line_started = true;
  }
  if (t->version_count && t->get_version && t->select_version && t->version_count(t->user, &p) > 1) {
    if (line_started) ImGui::SameLine();
    line_started = true;
    package_version_combo(m, t, p);
  }
  // Called even for a package that cannot be removed; the function itself decides whether to show
  // the button.
  package_remove(m, t, p, line_started);
  ImGui::Separator();
  if (feat) return;
  package_options(m, th, t, p);
}

}  // namespace

// Draws the toolbar, the list, the details and the link prompt in that order. The list comes
// before the details because it may correct the selection that the details use.
void draw_mod_packages(LauncherModel *m, const LauncherTheme &th) {
  const KelmLauncherCModCallbacks *t = m->mods;
  if (!t || !t->package_count || !t->get_package) return;
  const bool feat = mod_features_available(t);
  if (button(format("%s %s", tr("Install"), mod_package_extension(t)).c_str())) mod_pick_and_install(m);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(300);
  ImGui::InputTextWithHint("##mod_search", tr("Search mods and options..."), m->mod_search, sizeof m->mod_search);
  note("input", "mod_search");
  if (m->mod_status[0]) {
    ImGui::SameLine();
    text_colored(col(th.warning), m->mod_status);
  }
  ImGui::Spacing();

  ImGui::BeginChild("##mod_list", ImVec2(300, 0), true);
  const int32_t count = t->package_count(t->user);
  // first is the first listed package whether or not it matches the search; drawn counts only the
  // matches.
  int first = -1, drawn = 0;
  bool selected_listed = false;
  for (int32_t i = 0; i < count; i++) {
    KelmLauncherCModPackage p{};
    if (!t->get_package(t->user, i, &p) || !launcher_mod_package_listed(t, field(p.id).c_str())) continue;
    if (first < 0) first = i;
    // Set before the search test, so typing a search does not move the selection away from a
    // package it hides.
    if (i == m->mod_package_selected) selected_listed = true;
    if (!mod_text_matches(m->mod_search, p)) continue;
    const std::string label =
        feat ? format("%s\n%s", field(p.title).c_str(), field(p.version).c_str())
             : format("%s\n%s  %s", field(p.title).c_str(), field(p.version).c_str(),
                      tr(p.enabled ? "[enabled]" : "[disabled]"));
    // Two packages can have the same title and version, so the index keeps their rows apart.
    ImGui::PushID(i);
    if (selectable(label.c_str(), i == m->mod_package_selected, 0, ImVec2(0, 52))) m->mod_package_selected = i;
    ImGui::PopID();
    if (p.has_warning) text_colored(col(th.warning), field(p.warning).c_str());
    drawn++;
  }
  if (drawn == 0) text_colored(col(th.text_dim), tr("No matching packages."));
  // Replaces a selection that is no longer listed. With no listed package it stays as it is, and
  // the details show their hint.
  if (!selected_listed && first >= 0) m->mod_package_selected = first;
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginChild("##mod_detail", ImVec2(0, 0), true);
  package_detail(m, th, t, feat);
  ImGui::EndChild();
  // Drawn after both child windows have ended, so a link clicked in the details opens the prompt
  // in the same frame.
  draw_mod_link_prompt(th);
}

}  // namespace kui
