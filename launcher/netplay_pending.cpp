// Stand-ins for moderation.h, udp_probe.h, chat_panel.h and lobby_files.h until the netplay
// services land: the moderation list lives in memory only (nothing is read or written), the port
// probes bind and close a UDP socket, the chat panel is a plain log and edit line, and the file
// requirements ask the two tables without remembering anything.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/chat_panel.h"
#include "launcher/lobby_files.h"
#include "launcher/moderation.h"
#include "launcher/screens.h"
#include "launcher/udp_probe.h"

// ---- Moderation list (memory only)

namespace {

// Keeps a table of moderated account ids, tests which UDP ports can be bound, edits the port in
// endpoint text, draws the chat panel and works out which mod files a lobby needs. The chat panel
// asks the moderation table about each message from another player before showing it. The guest
// bind address is built from the port search, which in turn relies on the single-port test. The
// two lobby functions go through callback tables that may be absent and build a new result on each
// call.
struct ModEntry {
  char id[40];
  char name[64];
  int level;
};
// Entries 0 to s_mod_count - 1 are live and packed without gaps; anything beyond is stale and must
// not be read.
ModEntry s_mod[512];
int s_mod_count = 0;

// The match is exact and case-sensitive. A null or empty id gives -1, so callers treat it as an
// account that is not listed.
int mod_find(const char *id) {
  if (!id || !id[0]) return -1;
  for (int i = 0; i < s_mod_count; i++)
    if (std::strcmp(s_mod[i].id, id) == 0) return i;
  return -1;
}

}  // namespace

// Resetting the count is enough to empty the table, because every lookup and loop stops at
// s_mod_count.
void kelm_moderation_load(const char *) { s_mod_count = 0; }
int kelm_moderation_save() { return -1; }
// Level 0 stands for "not listed": kelm_moderation_set removes an entry instead of storing 0, so a
// stored level is never 0.
int kelm_moderation_level(const char *id) {
  const int i = mod_find(id);
  return i < 0 ? 0 : s_mod[i].level;
}
// The test is a threshold, so a blocked account (level 2) counts as ignored too.
int kelm_moderation_is_ignored(const char *id) { return kelm_moderation_level(id) >= 1; }
int kelm_moderation_is_blocked(const char *id) { return kelm_moderation_level(id) == 2; }
void kelm_moderation_set(const char *id, const char *name, int level) {
  const int i = mod_find(id);
  if (i >= 0) {
    // The last entry fills the hole, which keeps the table packed but changes its order. With
    // three entries, removing index 0 moves index 2 there and leaves a count of 2, so a caller
    // that removes while walking by index must look at the same index again.
    if (level == 0) s_mod[i] = s_mod[--s_mod_count];
    else {
      s_mod[i].level = level;
      // A null or empty name keeps the one already stored, so a level can be changed without
      // knowing the name.
      if (name && name[0]) std::snprintf(s_mod[i].name, sizeof s_mod[i].name, "%s", name);
    }
    return;
  }
  // An id over 39 bytes is refused, not cut: a shortened id would never match the full one in
  // mod_find. 39 bytes and the terminator fill the 40-byte field.
  if (!id || !id[0] || level == 0 || s_mod_count >= 512 || std::strlen(id) > 39) return;
  ModEntry &e = s_mod[s_mod_count++];
  std::snprintf(e.id, sizeof e.id, "%s", id);
  // Unlike the id, the name is only for display, so one that is too long is cut to 63 bytes.
  std::snprintf(e.name, sizeof e.name, "%s", name ? name : "");
  e.level = level;
}
int kelm_moderation_count() { return s_mod_count; }
// Returns 1 for a live index and 0 otherwise. Null or zero-sized outputs are skipped, so a caller
// can ask for just the fields it wants; text that does not fit is cut.
int kelm_moderation_get(int index, char *id, int id_size, char *name, int name_size, int *level) {
  if (index < 0 || index >= s_mod_count) return 0;
  if (id && id_size > 0) std::snprintf(id, size_t(id_size), "%s", s_mod[index].id);
  if (name && name_size > 0) std::snprintf(name, size_t(name_size), "%s", s_mod[index].name);
  if (level) *level = s_mod[index].level;
  return 1;
}
// Joins the ids of level 2 with ';' and returns the full length without the terminator, even with
// a null buffer, so a caller can measure first. For "abc" and "de" it returns 6 and needs 7 bytes;
// given 5, it writes "abc" and still returns 6.
int kelm_moderation_blocked_list(char *buffer, int size) {
  int need = 0;
  bool first = true;
  if (buffer && size > 0) buffer[0] = 0;
  // Once an id does not fit, later and shorter ones are left out as well, so the buffer holds the
  // start of the full list and no partial id.
  bool stopped = false;
  for (int i = 0; i < s_mod_count; i++) {
    if (s_mod[i].level != 2) continue;
    const int n = int(std::strlen(s_mod[i].id)) + (first ? 0 : 1);
    if (buffer && size > 0 && !stopped) {
      const int used = int(std::strlen(buffer));
      if (used + n + 1 <= size) std::snprintf(buffer + used, size_t(size - used), "%s%s", first ? "" : ";", s_mod[i].id);
      else stopped = true;
    }
    need += n;
    first = false;
  }
  return need;
}

// ---- UDP probes

int ziz_net_startup() { return 1; }

// The answer holds only for the moment of the test, because the socket is closed before returning;
// the later real bind can still fail.
int launcher_udp_port_available(int port) {
  // Port 0 must be refused here: bind would accept it and pick a port of its own, which says
  // nothing about the one asked for.
  if (port < 1 || port > 65535) return 0;
  const int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // Binding on all interfaces makes the test fail if another socket holds the port on just one
  // local address.
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(uint16_t(port));
  const bool ok = bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
  close(fd);
  return ok ? 1 : 0;
}

// An invalid start becomes 7777 and a count of zero or less becomes 32. The search stops at 65535:
// from 65530 with a count of 32 it tries six ports, then returns -1.
int launcher_udp_find_free_port(int start, int count) {
  if (start < 1 || start > 65535) start = 7777;
  if (count <= 0) count = 32;
  for (int p = start; p < start + count && p <= 65535; p++)
    if (launcher_udp_port_available(p)) return p;
  return -1;
}

int launcher_udp_prepare_guest_bind(char *buffer, int size) {
  if (!buffer || size < 16) return -1;
  // Tries 7778 to 7809, starting one above the 7777 that the other endpoint code falls back to.
  const int port = launcher_udp_find_free_port(7778, 32);
  if (port < 0) return -1;
  const int n = std::snprintf(buffer, size_t(size), "0.0.0.0:%d", port);
  return n > 0 && n < size ? 0 : -1;
}

// Reads the digits after the last colon. "host:9000" gives 9000, while "host", "host:abc" and
// "host:70000" all give 7777, so the result is always a usable port number.
int launcher_endpoint_port(const char *endpoint) {
  const char *colon = endpoint ? std::strrchr(endpoint, ':') : nullptr;
  const int p = colon ? std::atoi(colon + 1) : 0;
  return p >= 1 && p <= 65535 ? p : 7777;
}

int launcher_endpoint_set_port(char *endpoint, int size, int port) {
  if (!endpoint || size < 4 || port < 1 || port > 65535) return -1;
  char host[64];
  const char *colon = std::strrchr(endpoint, ':');
  const size_t n = colon ? size_t(colon - endpoint) : std::strlen(endpoint);
  // The host is copied out first because endpoint is both source and destination, and snprintf
  // must not read from the buffer it writes.
  std::snprintf(host, sizeof host, "%.*s", int(n), endpoint);
  if (!host[0]) std::snprintf(host, sizeof host, "0.0.0.0");
  const int w = std::snprintf(endpoint, size_t(size), "%s:%d", host, port);
  return w > 0 && w < size ? 0 : -1;
}

namespace kui {

// ---- Chat panel (a plain log and edit line)

void draw_chat_panel(LauncherModel *m, const LauncherTheme &th, const ChatPanelIo &io, const char *id,
                     const char *title, const char *empty_text, const char *hint, const char *send_error, char *edit,
                     int capacity, uint32_t &last_serial, bool &focus) {
  // The caller's id scopes the fixed widget names below, so two chat panels in one window do not
  // clash.
  ImGui::PushID(id);
  text_colored(col(th.accent_text), title);
  const int n = io.count ? io.count(io.user) : 0;
  // Leaves room under the log for the edit line; the log itself never gets less than 80 pixels.
  const float log_h = ImGui::GetContentRegionAvail().y - ImGui::GetFrameHeight() - 10;
  ImGui::BeginChild("##chat_log", ImVec2(0, log_h < 80 ? 80 : log_h), true);
  if (n <= 0) text_colored(col(th.text_dim), empty_text);
  uint32_t serial = last_serial;
  for (int i = 0; i < n; i++) {
    ChatMessage msg{};
    if (!io.get || !io.get(io.user, i, &msg)) continue;
    // Taken before the ignore test, so a hidden message still counts as seen.
    serial = msg.serial;
    if (!msg.is_self && !msg.is_system && kelm_moderation_is_ignored(msg.account_id)) continue;
    if (!msg.is_system) {
      // The index keeps the widgets of each message apart when one player has written several.
      ImGui::PushID(i);
      text_colored(col(msg.is_self ? th.success : th.accent), msg.name[0] ? msg.name : "?");
      if (!msg.is_self) np_player_menu(m, th, msg.account_id, msg.name, msg.message_id);
      ImGui::PopID();
      ImGui::SameLine(0, 6);
    }
    text(msg.text);
  }
  // Scrolls to the end only when the newest serial has changed, so a user reading older messages
  // is not pulled down every frame. It must run before EndChild, since it acts on the current
  // window.
  if (serial != last_serial) {
    ImGui::SetScrollHereY(1.0f);
    last_serial = serial;
  }
  ImGui::EndChild();
  // The 80 pixels are the Send button's 72 and the gap of 8.
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 80);
  // The focus request applies to the next widget, so it must stay directly before the edit line.
  // It is cleared at once to act for one frame only.
  if (focus) {
    ImGui::SetKeyboardFocusHere();
    focus = false;
  }
  bool send = ImGui::InputTextWithHint("##chat_edit", hint, edit, size_t(capacity), ImGuiInputTextFlags_EnterReturnsTrue);
  note("input", "chat_edit");
  // Enter takes the focus off the edit line; this asks for it back on the next frame.
  if (send) focus = true;
  ImGui::SameLine(0, 8);
  if (button(tr("Send"), ImVec2(72, 0))) send = true;
  if (send) {
    const char *start = edit;
    while (*start == ' ') start++;
    if (*start && io.send) {
      // Trailing spaces are cut in the edit buffer itself, while leading ones are skipped through
      // start. Text of spaces alone never gets here.
      size_t len = std::strlen(edit);
      while (len > 0 && edit[len - 1] == ' ') edit[--len] = 0;
      // A failed send keeps the text for another try and puts the error in the status line; only
      // success clears it.
      if (io.send(io.user, start) != 0) std::snprintf(m->np_status, sizeof m->np_status, "%s", send_error);
      else edit[0] = 0;
    }
  }
  ImGui::PopID();
}

// ---- Lobby file requirements

std::vector<LobbyMissingFile> lobby_local_missing_files(const LauncherModel *m, const KelmLauncherCNetplayCallbacks *np) {
  std::vector<LobbyMissingFile> out;
  // Without the needed callbacks the list is empty, which a caller cannot tell from "nothing
  // missing".
  if (!m || !np || !m->mods || !m->mods->resource_count || !m->mods->get_resource || !np->required_package_count ||
      !np->get_required_package)
    return out;
  const int n = np->required_package_count(np->user, m, np);
  for (int i = 0; i < n; i++) {
    KelmLauncherCNetplayRequiredPackage pkg{};
    if (!np->get_required_package(np->user, i, &pkg) || !pkg.in_use || !pkg.feature_ids[0]) continue;
    std::string ids = pkg.feature_ids;
    size_t start = 0;
    // The last piece sets start to size + 1, which ends the loop. "a,,b" yields "a", an empty
    // piece that is skipped, and "b".
    while (start <= ids.size()) {
      size_t end = ids.find(',', start);
      if (end == std::string::npos) end = ids.size();
      const std::string feature = ids.substr(start, end - start);
      start = end + 1;
      if (feature.empty()) continue;
      const int k = m->mods->resource_count(m->mods->user, pkg.package_id, feature.c_str());
      for (int r = 0; r < k; r++) {
        KelmLauncherCModResource res{};
        if (!m->mods->get_resource(m->mods->user, pkg.package_id, feature.c_str(), r, &res) || !res.required ||
            res.satisfied)
          continue;
        // Files are told apart by label alone, across packages; the first package and feature to
        // name one keep the entry.
        bool seen = false;
        for (const LobbyMissingFile &f : out) seen = seen || std::strcmp(f.resource.label, res.label) == 0;
        if (!seen) out.push_back({pkg.package_id, feature, pkg.package_label, res});
      }
    }
  }
  return out;
}

// Turns "package/feature;package/feature" into a comma-separated list of file labels. Items
// without a slash are skipped, and only the first slash splits, so "a/b/c" is package "a" with
// feature "b/c".
std::string lobby_files_labels(const LauncherModel *m, const char *list) {
  std::vector<std::string> labels;
  std::string all = list ? list : "";
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(';', start);
    if (end == std::string::npos) end = all.size();
    const std::string item = all.substr(start, end - start);
    start = end + 1;
    const size_t slash = item.find('/');
    if (item.empty() || slash == std::string::npos) continue;
    const std::string pkg = item.substr(0, slash), feature = item.substr(slash + 1);
    std::vector<std::string> mine;
    if (m && m->mods && m->mods->resource_count && m->mods->get_resource) {
      const int k = m->mods->resource_count(m->mods->user, pkg.c_str(), feature.c_str());
      for (int r = 0; r < k; r++) {
        KelmLauncherCModResource res{};
        // Takes required files whether satisfied or not, unlike lobby_local_missing_files.
        if (m->mods->get_resource(m->mods->user, pkg.c_str(), feature.c_str(), r, &res) && res.required)
          mine.push_back(res.label);
      }
    }
    // When the local mod table yields no required file, the feature's own name is shown, so the
    // item does not vanish from the text.
    if (mine.empty()) mine.push_back(feature);
    for (const std::string &l : mine) {
      bool seen = false;
      for (const std::string &o : labels) seen = seen || o == l;
      if (!seen) labels.push_back(l);
    }
  }
  std::string out;
  for (size_t i = 0; i < labels.size(); i++) out += (i ? ", " : "") + labels[i];
  return out;
}

}  // namespace kui
