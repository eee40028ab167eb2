// The lobby screen (view 7): the room's seats and spectator table with readiness, latency and
// missing files, moving members by dragging rows, kicking, the room chat beside the seats, and the
// room's prompts (a seat-swap request, the game image still missing). Everything the room knows is
// asked from the netplay service every frame; the screen keeps only its prompts' two flags.
#include <cstdio>
#include <cstring>

#include "launcher/netplay/chat_panel.h"
#include "launcher/netplay/lobby_files.h"
#include "launcher/netplay/netplay.h"
#include "launcher/screens/pick_requests.h"

namespace kui {

// Draws the netplay lobby and turns clicks and row drags into calls on the netplay callback table.
// Each frame pumps the service, reports local readiness, takes a fresh snapshot of the room, and
// draws seats, chat and prompts from it. Callbacks may be null, and the controls that depend on
// them are then left out, greyed or given a fallback. Dragging carries only a slot number, which
// is looked up again at the drop. This flag records "Later" on the game prompt and has external
// linkage, unlike the swap timer below.
bool s_lobby_rom_dismissed = false;

namespace {

// ImGui time until which incoming swap requests are refused without asking; 0 means no refusal is
// running.
double s_swap_decline_until = 0;
const char *kDash = "\xE2\x80\x94";
const char *kPayload = "NETPLAY_MEMBER_SLOT";

// A missing profile or id counts as not PSX, which hides the memory-card and BIOS parts of the
// lobby.
bool is_psx(const LauncherModel *m) { return m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0; }

// Appends the separator (unless the text is empty) and the item, cut at the buffer's size.
void append(char *dst, size_t size, const char *sep, const char *item) {
  std::string s = dst;
  if (!s.empty()) s += sep;
  s += item;
  launcher_copy_text(dst, int(size), s.c_str());
}

// Gives 0 when the first card slot is disabled and 2 when it has a path, valid card information
// and a formatted card. Every other enabled state gives 1, so an enabled slot without a path is 1,
// not 0.
int memcard_state(const LauncherModel *m) {
  if (!m->settings.memcard_enabled[0]) return 0;
  if (m->settings.memcard_path[0][0] && m->memcard_info_valid[0]) return m->memcard_formatted[0] ? 2 : 1;
  return 1;
}

}  // namespace

// ---- Snapshot

void np_lobby_snapshot(LauncherModel *m, const KelmLauncherCNetplayCallbacks *np, LobbySnapshot *s) {
  *s = LobbySnapshot{};
  // The snapshot has already been reset here, so without a callback table the caller gets an empty
  // room instead of last frame's members.
  if (!np_table(m) || !np) return;
  s->is_host = np->is_host && np->is_host(np->user) != 0;
  const int members = np->member_count ? np->member_count(np->user) : 0;
  int seats = 0;
  if (np->room_capacity) {
    const int c = np->room_capacity(np->user);
    // Only a capacity above 1 is believed and remembered in the model. A later answer of 0
    // therefore falls back to the remembered value rather than shrinking the room.
    if (c > 1) {
      m->np_room_max_players = c;
      seats = c;
    }
  }
  if (!seats) seats = m->np_room_max_players >= 1 ? m->np_room_max_players
                                                  : launcher_model_netplay_room_max_players(m, m->np_in_lan_room);
  // Seats are held between 2 and 8, the range that the slot check below stores: a capacity of 12
  // gives 8, and a remembered 1 gives 2.
  s->seat_count = seats > 1 ? (seats > 8 ? 8 : seats) : 2;
  if (np->has_spectator_table && np->has_spectator_table(np->user)) {
    const int n = np->spectator_slot_count ? np->spectator_slot_count(np->user) : 0;
    s->spectator_count = n < 0 ? 0 : n > 4 ? 4 : n;
    s->first_spectator_slot = np->first_spectator_slot ? np->first_spectator_slot(np->user, 0) : 0;
    // Slot 0 is seat P1, so a spectator table has to start at 1 or higher; otherwise it is dropped
    // as a whole.
    if (s->first_spectator_slot < 1) s->spectator_count = 0;
  }
  for (int i = 0; np->get_member && i < members; i++) {
    KelmLauncherCNetplayMember r{};
    // A failed read skips one member. The rest of the list is still collected.
    if (!np->get_member(np->user, i, &r)) continue;
    // The last byte of each text is forced to zero, because the names and file lists are used as C
    // strings from here on.
    r.name[63] = r.account_id[39] = r.country[3] = r.needed_files[255] = 0;
    if (r.is_spectator) {
      // Spectators are numbered after an offset. With a first slot of 8 and three places, slot 10
      // lands at position 2, and slot 11 is skipped as outside the table.
      const int pos = r.slot - s->first_spectator_slot;
      if (pos < 0 || pos >= s->spectator_count) continue;
      s->spectators[pos] = r;
      // A record without a name leaves its place open, although the record itself is stored.
      s->spectator_used[pos] = r.name[0] != 0;
    } else if (r.slot >= 0 && r.slot <= 7) {
      s->seats[r.slot] = r;
      s->seat_used[r.slot] = r.name[0] != 0;
    }
  }
  for (int i = 0; i < s->seat_count; i++) {
    if (!s->seat_used[i]) continue;
    s->seated++;
    const KelmLauncherCNetplayMember &r = s->seats[i];
    // The host counts as seated but is not checked for readiness, mods or files here.
    if (r.is_host) continue;
    // Missing mods count only in a room that has mods. A player who is ready but lacks one is
    // still listed as not ready.
    if (!r.ready || (r.lobby_has_mods && r.missing_mods > 0)) {
      s->not_ready_count++;
      append(s->not_ready_names, sizeof s->not_ready_names, ", ", r.name);
    }
    // Missing files are listed only once the mods are complete. The local player is left out
    // because their own files are gathered separately below, from the local check.
    if (r.lobby_has_mods && !r.is_self && r.missing_mods == 0 && r.missing_files > 0) {
      s->files_pending_count++;
      char item[256];
      std::snprintf(item, sizeof item, "%s (%s)", r.name, lobby_files_labels(m, r.needed_files).c_str());
      append(s->files_pending, sizeof s->files_pending, ", ", item);
    }
  }
  const std::vector<LobbyMissingFile> missing = lobby_local_missing_files(m, np);
  s->local_missing_count = int(missing.size());
  for (const LobbyMissingFile &f : missing) append(s->local_missing, sizeof s->local_missing, ", ", f.resource.label);
  s->local_game_missing = !launcher_model_can_launch(m);
  // Link mode needs at least four seats, two for each console. A lobby kind of 1 settles it;
  // otherwise the link availability callback decides.
  if (s->seat_count > 3) {
    if (np->lobby_kind && np->lobby_kind(np->user) == 1) s->link_mode = true;
    else s->link_mode = np->psx_link_available && np->psx_link_available(np->user) != 0;
  }
}

// ---- One row

namespace {

// The table holding a slot number, or null.
const LobbySeatView *view_of(const LobbySeatView *views, int n, int slot, int *row) {
  // Each table covers a half-open range of slots. With tables at 0-3 and 8-9, slot 9 is row 1 of
  // the second, while slot 5 belongs to neither and leaves the row output unchanged.
  for (int i = 0; i < n; i++)
    if (slot >= views[i].base && slot < views[i].base + views[i].count) {
      *row = slot - views[i].base;
      return &views[i];
    }
  return nullptr;
}

void move_failed(LauncherModel *m, const char *name, const LobbySeatView &tv, int trow) {
  char t[160];
  std::snprintf(t, sizeof t, "Could not move %s to %s%d.", name, tv.prefix, trow + 1);
  np_set_status(m, t);
}

// An open row leads to a seat request and a taken one to a swap request. The taken_message flag
// matters only when swaps are not supported: it decides whether the user is told that the seat is
// taken or the drop is ignored quietly.
void ask_seat_or_swap(LauncherModel *m, const KelmLauncherCNetplayCallbacks *np, const LobbySeatView &tv, int trow,
                      int target, bool taken_message) {
  char t[160];
  if (!tv.used[trow]) {
    if (!np->request_seat || np->request_seat(np->user, target) != 0) {
      std::snprintf(t, sizeof t, "Could not move to %s%d (seat refused by the host).", tv.prefix, trow + 1);
      np_set_status(m, t);
    }
    return;
  }
  if (!np->request_swap) {
    if (taken_message) {
      std::snprintf(t, sizeof t, "%s%d is taken.", tv.prefix, trow + 1);
      np_set_status(m, t);
    }
    return;
  }
  if (np->request_swap(np->user, target) != 0) {
    std::snprintf(t, sizeof t, "Could not ask %s to swap seats.", tv.members[trow].name);
    np_set_status(m, t);
  }
}

// Decides what dropping one row on another means. Somebody else's row is moved directly, and only
// by the host. The user's own row becomes a host move, a seat request or a swap request, depending
// on who they are and which tables are involved.
void drop(LauncherModel *m, const KelmLauncherCNetplayCallbacks *np, int q, int target, const LobbySeatView *views,
          int n, bool is_host) {
  if (q == target) return;
  int qrow = 0, trow = 0;
  const LobbySeatView *qv = view_of(views, n, q, &qrow), *tv = view_of(views, n, target, &trow);
  // The tables are rebuilt each frame, so the dragged member may have left or a slot may have
  // vanished during the drag. Such a drop is ignored.
  if (!qv || !tv || !qv->used[qrow]) return;
  const KelmLauncherCNetplayMember &mover = qv->members[qrow];
  const bool host_move = is_host && np->host_move_member;
  // A drop of another member's row by a guest ends here without a message. For the host, an
  // occupied target is passed on as well, and the callback's result decides.
  if (!mover.is_self) {
    if (host_move && np->host_move_member(np->user, q, target) != 0) move_failed(m, mover.name, *tv, trow);
    return;
  }
  const bool can_spectate = np->host_can_spectate && np->host_can_spectate(np->user) != 0;
  const char *no_spectating = "This room cannot run the match with the host in the spectator table.";
  // The host's own moves to, from or within the spectator table are handled first, because the
  // room may be unable to run the match with its host there.
  if (is_host && (qv->is_spectator_table || tv->is_spectator_table)) {
    if (can_spectate && np->host_move_member) {
      if (np->host_move_member(np->user, q, target) != 0) move_failed(m, mover.name, *tv, trow);
      return;
    }
    if (tv->is_spectator_table && !can_spectate) {
      np_set_status(m, no_spectating);
      return;
    }
    // Reached when the host leaves the spectator table in a room that does not allow host
    // spectating, or when direct moves are not supported. The move then goes through the ordinary
    // seat or swap request.
    ask_seat_or_swap(m, np, *tv, trow, target, true);
    return;
  }
  if (qv->is_spectator_table && !is_host) {
    // Swapping with the seated host would put the host in the spectator table, so a watching guest
    // is refused that seat unless the room supports it.
    if (tv->used[trow] && tv->members[trow].is_host && !can_spectate) {
      np_set_status(m, no_spectating);
      return;
    }
    ask_seat_or_swap(m, np, *tv, trow, target, true);
    return;
  }
  // Between two player seats even the host asks for the seat or the swap instead of using the
  // direct move.
  if (!qv->is_spectator_table && !tv->is_spectator_table) {
    ask_seat_or_swap(m, np, *tv, trow, target, false);
    return;
  }
  // What remains is a seated guest moving to the spectator table.
  ask_seat_or_swap(m, np, *tv, trow, target, true);
}

void centred_text(const ImVec4 &c, const char *t, float line_h) {
  // Rows are 42 pixels high, so an 18-pixel line is pushed down by 12.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (42 - line_h) * 0.5f);
  text_colored(c, t);
}

// The memory-card badge of seat P2: whether P2 brings their slot-1 card for everyone, and who may
// switch it.
void memcard_badge(LauncherModel *m, const LauncherTheme &th, const KelmLauncherCNetplayCallbacks *np,
                   const KelmLauncherCNetplayMember &r, bool is_host) {
  // A service without this callback has no such switch, and guest cards then count as allowed.
  const bool allowed = !np->guest_memcards_allowed || np->guest_memcards_allowed(np->user) != 0;
  const bool capable = r.memcard_capable != 0, has = r.has_memcard != 0;
  // The card is in use only when all four hold: the host allows it, the launcher supports it, a
  // card exists and its owner offers it.
  const bool on = allowed && capable && has && r.memcard_offered;
  // P2 can click whenever they have a usable card. The host can click to lift a ban or to turn off
  // an offered card, but not to offer a card on P2's behalf: with cards allowed and none offered,
  // the host's badge is inert.
  const bool clickable = capable && has ? (r.is_self || (is_host && (!allowed || r.memcard_offered))) : (is_host && !allowed);
  ImGui::SameLine(0, 8);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  // The invisible button reserves the space and takes the click. The hover test has to follow it
  // directly because ImGui reports on the last item; the badge itself is painted afterwards.
  const bool pressed = ImGui::InvisibleButton("##memcard_badge", ImVec2(26, 18));
  const bool hovered = ImGui::IsItemHovered();
  if (log_enabled()) note(on ? "badge_on" : "badge_off", "memcard");
  ImDrawList *dl = ImGui::GetWindowDrawList();
  const ImVec2 q(p.x + 26, p.y + 18);
  // Filled means in use, a text-coloured outline means a card exists or the host's ban is what
  // stands in the way, and a border-coloured outline means there is nothing to bring.
  if (on) {
    dl->AddRectFilled(p, q, u32(th.accent, hovered ? 0.55f : 0.35f), 3);
    dl->AddRect(p, q, u32(th.accent), 3);
  } else if (has || (!allowed && capable)) {
    dl->AddRect(p, q, u32(hovered && clickable ? th.text : th.text_dim), 3);
  } else {
    dl->AddRect(p, q, u32(th.border), 3);
  }
  if (clickable && pressed) {
    // P2's own click flips their offer, while the host's click flips the permission for the room.
    // The self test comes first, so a host sitting in P2 changes their own offer.
    if (r.is_self && np->report_memcard) np->report_memcard(np->user, memcard_state(m), r.memcard_offered ? 0 : 1);
    else if (is_host && np->set_guest_memcards_allowed) np->set_guest_memcards_allowed(np->user, on ? 0 : 1);
  }
  char tip[400];
  // The first matching explanation wins. The host's ban is tested before the card itself, so a
  // capable P2 with no card also reads about the ban.
  if (on) {
    std::snprintf(tip, sizeof tip,
                  tr("P2's memory card is in: %s brings their slot-1 card and it becomes\nslot 2 for everyone this "
                     "match. The host's slot-2 card is not used.%s"),
                  r.name, clickable ? tr("\nClick to turn it off.") : "");
  } else if (!allowed && capable) {
    std::snprintf(tip, sizeof tip,
                  tr("Guest memory cards are turned off by the host \xE2\x80\x94 the match uses the\nhost's slot choices "
                     "only.%s"),
                  is_host ? tr("\nClick to allow P2's card.") : "");
  } else if (capable && has) {
    if (r.is_self)
      std::snprintf(tip, sizeof tip, "%s",
                    tr("Bring your memory card: your slot-1 card becomes slot 2 for\neveryone this match (needed for "
                       "games like Cardwyn! where each\nplayer duels from their own card). Click to turn it on."));
    else
      std::snprintf(tip, sizeof tip, tr("%s has a memory card but has not offered it. Only %s can turn\nthat on."),
                    r.name, r.name);
  } else if (capable) {
    if (r.is_self)
      std::snprintf(tip, sizeof tip, "%s",
                    tr("No memory card enabled in your slot 1. Enable one on the\ndashboard to bring it to the match."));
    else std::snprintf(tip, sizeof tip, tr("%s has no slot-1 memory card to bring."), r.name);
  } else {
    std::snprintf(tip, sizeof tip, tr("%s's launcher cannot bring a memory card (older build)."), r.name);
  }
  np_tooltip(tip);
}

}  // namespace

namespace {

// Move column: the drop target spans the row, the handle starts a drag.
void seat_move_cell(LauncherModel *m, const LauncherTheme &th, const KelmLauncherCNetplayCallbacks *np,
                    const LobbySeatView &v, const KelmLauncherCNetplayMember &r, int slot, bool used, const char *label,
                    const LobbySeatView *views, int view_count, bool is_host) {
  ImGui::TableSetColumnIndex(0);
  const ImVec2 cell = ImGui::GetCursorPos();
  // This item covers the whole row so that a drop works on any column. Allowing overlap lets the
  // handle, badge and kick button drawn over it still take the mouse.
  ImGui::Selectable("##member_row_drop", false,
                    ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap, ImVec2(0, 42));
  // ImGui attaches a drop target to the last item, so this block has to stay directly after the
  // row's selectable.
  if (ImGui::BeginDragDropTarget()) {
    if (const ImGuiPayload *p = ImGui::AcceptDragDropPayload(kPayload)) {
      int from = 0;
      std::memcpy(&from, p->Data, sizeof from);
      drop(m, np, from, slot, views, view_count, is_host);
    }
    ImGui::EndDragDropTarget();
  }
  // Others' rows can be dragged only by a host with direct moves. One's own row needs at least one
  // way to move: the host's direct move, a seat request or a swap request.
  const bool draggable =
      used && ((!r.is_self && is_host && np->host_move_member) ||
               (r.is_self && ((is_host && np->host_move_member) || np->request_seat || np->request_swap)));
  // Going back to the start of the cell puts the handle on top of the row-wide item instead of
  // below it.
  ImGui::SetCursorPos(cell);
  const ImVec2 hp = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton("##member_drag_handle", ImVec2(28, 42));
  if (log_enabled()) note(draggable ? "handle" : "handle_off", label);
  ImDrawList *dl = ImGui::GetWindowDrawList();
  const ImU32 lc = u32(draggable ? th.text_dim : th.border);
  // Three grip lines sit around the middle of the row, at 17, 21 and 25 pixels from its top.
  for (int i = -1; i <= 1; i++) {
    const float y = hp.y + 21 + 4.0f * float(i);
    dl->AddLine(ImVec2(hp.x + 7, y), ImVec2(hp.x + 21, y), lc, 1.5f);
  }
  if (draggable) {
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceAllowNullID)) {
      // ImGui copies the payload, so passing the address of a parameter is enough. The slot number
      // is all that travels, and the drop side looks up the member.
      ImGui::SetDragDropPayload(kPayload, &slot, sizeof slot);
      char line[128];
      std::snprintf(line, sizeof line, "%s  %s  ", label, r.name);
      text(line);
      ImGui::SameLine(0, 0);
      text_colored(col(th.success), tr(r.is_host ? "Host" : v.is_spectator_table ? "Watching" : "Connected"));
      ImGui::EndDragDropSource();
    }
  }
}

// Status column: host, watching, missing mods or files, connected or not ready, and the BIOS in use.
void seat_status_cell(LauncherModel *m, const LauncherTheme &th, const LobbySeatView &v,
                      const KelmLauncherCNetplayMember &r, bool used, float line_h) {
  ImGui::TableSetColumnIndex(3);
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (42 - line_h) * 0.5f);
  // The order sets the priority: an open seat, the host and spectators are settled before any mod,
  // file or readiness problem. A player lacking both mods and files shows "Needs mods".
  if (!used) {
    text_colored(col(th.text_dim), tr("Waiting"));
  } else if (r.is_host) {
    text_colored(col(th.success), tr("Host"));
  } else if (v.is_spectator_table) {
    text_colored(col(th.text_dim), tr("Watching"));
    np_tooltip(tr("Runs the match in sync. Its controllers do not reach the game."));
  } else if (r.lobby_has_mods && r.missing_mods > 0) {
    text_colored(col(th.warning), tr("Needs mods"));
  } else if (r.lobby_has_mods && r.missing_files > 0) {
    text_colored(col(th.warning), tr("Needs files"));
    char tip[320];
    std::snprintf(tip, sizeof tip, tr("Has to select: %s"), lobby_files_labels(m, r.needed_files).c_str());
    np_tooltip(tip);
  } else if (r.ready) {
    text_colored(col(th.success), tr("Connected"));
  } else {
    text_colored(col(th.warning), tr("Not ready"));
    np_tooltip(tr("Has not selected their copy of the game yet."));
  }
  // The BIOS tip is kept to rows without a tip of their own: spectators, players missing files and
  // players who are not ready already have one. It appears only when the member's BIOS is known.
  if (used && !v.is_spectator_table && !r.is_host && r.bios_known && !(r.lobby_has_mods && r.missing_files > 0) &&
      r.ready) {
    char tip[96];
    std::snprintf(tip, sizeof tip, "BIOS: %s%s", r.uses_openbios ? "OpenBIOS" : "SCPH-1001",
                  r.has_proprietary_bios ? "" : " (no SCPH dump)");
    np_tooltip(tip);
  }
}

// Kick column: a button for the host on another member's row, a greyed box with the reason otherwise.
void seat_kick_cell(const LauncherTheme &th, const KelmLauncherCNetplayCallbacks *np, const LobbySeatView &v,
                    const KelmLauncherCNetplayMember &r, int slot, bool used, bool is_host) {
  ImDrawList *dl = ImGui::GetWindowDrawList();
  ImGui::TableSetColumnIndex(5);
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 4);
  const char *boot = "\xF0\x9F\xA5\xBE";
  char shown[32];
  emoji_display(boot, shown, sizeof shown);
  // One's own row is excluded, so the host cannot kick themselves. The call takes the slot number,
  // not the member index.
  if (is_host && used && !r.is_self && np->kick_member) {
    char id[48];
    std::snprintf(id, sizeof id, "%s##kick", shown);
    if (button(id, ImVec2(34, 34))) np->kick_member(np->user, slot);
    np_tooltip(tr("Kick player"));
  } else {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    // An inert button of the same size keeps the column's layout and gives the reason text
    // something to hover over.
    ImGui::InvisibleButton("##kick_off", ImVec2(34, 34));
    dl->AddRect(p, ImVec2(p.x + 34, p.y + 34), u32(th.border), 4);
    const ImVec2 ts = ImGui::CalcTextSize(shown);
    dl->AddText(ImVec2(p.x + (34 - ts.x) * 0.5f, p.y + (34 - ts.y) * 0.5f),
                ImGui::GetColorU32(ImGuiCol_TextDisabled), shown);
    // Reasons run from general to specific: a guest reads that only the host can kick, even on an
    // open seat or on their own row.
    const char *tip = !is_host          ? "Only the host can kick"
                      : !used           ? (v.is_spectator_table ? "Open seat" : "Open slot")
                      : r.is_self       ? "Cannot kick the host"
                                        : "Kick unavailable";
    np_tooltip(tr(tip));
  }
}

}  // namespace

void draw_lobby_seat_row(LauncherModel *m, const LauncherTheme &th, const KelmLauncherCNetplayCallbacks *np,
                         const LobbySeatView &v, int row, const LobbySeatView *views, int view_count, bool is_host,
                         float line_h) {
  // The slot is the table's base plus the row, while the label counts from 1 within its table.
  // With a spectator base of 8, row 0 is slot 8 and reads "S1".
  const int slot = v.base + row;
  const bool used = v.used[row];
  const KelmLauncherCNetplayMember &r = v.members[row];
  char label[24];
  std::snprintf(label, sizeof label, "%s%d", v.prefix, row + 1);
  // The widgets in every row use the same names, so the slot is pushed as an ID to keep them
  // apart.
  ImGui::PushID(slot);
  ImGui::TableNextRow(0, 42);

  seat_move_cell(m, th, np, v, r, slot, used, label, views, view_count, is_host);

  ImGui::TableSetColumnIndex(1);
  centred_text(col(th.text), label, line_h);

  ImGui::TableSetColumnIndex(2);
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (42 - line_h) * 0.5f);
  if (used) {
    np_draw_country_flag(th, r.country);
    text(r.name);
    if (!r.is_self) np_player_menu(m, th, r.account_id, r.name, nullptr);
    // Slot 1 is seat P2, the only one with a card badge. Without the report callback a click by P2
    // could not be passed on, so the badge is left out.
    if (!v.is_spectator_table && slot == 1 && is_psx(m) && np->report_memcard) memcard_badge(m, th, np, r, is_host);
  } else {
    text_colored(col(th.text_dim), tr(v.is_spectator_table ? "Open seat" : "Open slot"));
  }

  seat_status_cell(m, th, v, r, used, line_h);

  ImGui::TableSetColumnIndex(4);
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (42 - line_h) * 0.5f);
  // A dash stands for one's own row, an open seat or a negative latency. A latency of 0 is shown
  // as "0 ms".
  if (used && !r.is_self && r.latency_ms >= 0) {
    char t[32];
    std::snprintf(t, sizeof t, "%d ms", r.latency_ms);
    text(t);
  } else {
    text_colored(col(th.text_dim), kDash);
  }

  seat_kick_cell(th, np, v, r, slot, used, is_host);
  ImGui::PopID();
}

// ---- The screen

namespace {

// Draws rows from up to, but not including, to. Rows keep their index in the full table, so a
// table that starts at row 2 still shows P3 and sends slot 2. All views are passed along because a
// drag may end in the other table.
void seat_table(LauncherModel *m, const LauncherTheme &th, const KelmLauncherCNetplayCallbacks *np, const char *id,
                const LobbySeatView &v, int from, int to, const LobbySeatView *views, int n, bool is_host) {
  const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH;
  // EndTable may be called only when BeginTable returned true, hence the early return.
  if (!ImGui::BeginTable(id, 6, flags)) return;
  ImGui::TableSetupColumn("##move", ImGuiTableColumnFlags_WidthFixed, 32);
  ImGui::TableSetupColumn(tr("Slot"), ImGuiTableColumnFlags_WidthFixed, 40);
  ImGui::TableSetupColumn(tr(v.is_spectator_table ? "Spectator" : "Player"), ImGuiTableColumnFlags_WidthStretch);
  ImGui::TableSetupColumn(tr("Status"), ImGuiTableColumnFlags_WidthFixed, 100);
  ImGui::TableSetupColumn(tr("Latency"), ImGuiTableColumnFlags_WidthFixed, 72);
  ImGui::TableSetupColumn(tr("Kick"), ImGuiTableColumnFlags_WidthFixed, 56);
  ImGui::TableHeadersRow();
  const float line_h = ImGui::GetTextLineHeight();
  for (int row = from; row < to; row++) draw_lobby_seat_row(m, th, np, v, row, views, n, is_host, line_h);
  ImGui::EndTable();
}

// A guest P2 who brings a memory card makes it slot 2 for everyone.
void memcard_note(LauncherModel *m, const LauncherTheme &th, const KelmLauncherCNetplayCallbacks *np, const LobbySnapshot &s) {
  char t[200];
  // Uses the same conditions as a lit badge, so the sentence and the badge agree. Unlike the
  // badge's tooltip, it is visible without hovering.
  if (s.seat_count > 1 && is_psx(m) && np->report_memcard && s.seat_used[1]) {
    const KelmLauncherCNetplayMember &p2 = s.seats[1];
    const bool allowed = !np->guest_memcards_allowed || np->guest_memcards_allowed(np->user) != 0;
    if (p2.memcard_capable && p2.has_memcard && p2.memcard_offered && allowed) {
      std::snprintf(t, sizeof t, tr("P2 (%s) brings their memory card \xE2\x80\x94 it is slot 2 for everyone this match."),
                    p2.name);
      text_colored(col(th.text_dim), t);
    }
  }
}

void spectators_table(LauncherModel *m, const LauncherTheme &th, const KelmLauncherCNetplayCallbacks *np, const LobbySnapshot &s,
                      const LobbySeatView *views, int nviews) {
  ImGui::Spacing();
  text_colored(col(th.text_dim), tr("Spectators"));
  seat_table(m, th, np, "lobby_spectators", views[1], 0, s.spectator_count, views, nviews, s.is_host);
  // The second flag tells whether the watching host is this user, which selects between the two
  // sentences below.
  bool host_watching = false, local = false;
  for (int i = 0; i < s.spectator_count; i++)
    if (s.spectator_used[i] && s.spectators[i].is_host) {
      host_watching = true;
      local = s.spectators[i].is_self != 0;
    }
  if (host_watching)
    text_wrapped_colored(col(th.text_dim),
                         tr(local ? "You are hosting from the spectator table: you keep save states and the host "
                                    "controls; your controller is not in the game."
                                  : "The host is spectating and still runs the match."));
}

// Which BIOS the session uses: the host's OpenBIOS, or SCPH1001 only when every seated member has it.
void bios_note(const LauncherTheme &th, const LobbySnapshot &s) {
  char t[200];
  bool host_seated = false, host_openbios = true, all_proprietary = true;
  for (int i = 0; i < s.seat_count; i++) {
    if (!s.seat_used[i]) continue;
    const KelmLauncherCNetplayMember &r = s.seats[i];
    if (r.is_host) {
      host_seated = true;
      // A host whose BIOS is not yet known is treated as using OpenBIOS.
      host_openbios = r.bios_known ? r.uses_openbios != 0 : true;
    }
    // One seated member with an unknown BIOS, or without the proprietary one, is enough to clear
    // this. The host is checked like the others, and open seats do not count.
    all_proprietary = all_proprietary && r.bios_known && r.has_proprietary_bios;
  }
  // Nothing is shown while the host is not in a player seat, because only the player seats are
  // examined here.
  if (host_seated) {
    const char *note = "\nNote: Save states are not cross compatible with SCPH1001 and OpenBIOS sessions";
    ImGui::Spacing();
    // The host's choice of OpenBIOS settles the matter whatever the others own. Only otherwise
    // does it depend on everybody: with three owners and one without, the warning about the
    // fallback appears.
    if (host_openbios) std::snprintf(t, sizeof t, "%s%s", tr("Host has selected OpenBIOS for this session."), note);
    else if (all_proprietary)
      std::snprintf(t, sizeof t, "%s%s", tr("All users agree on proprietary BIOS SCPH1001.bin for this session."), note);
    else
      std::snprintf(t, sizeof t, "%s%s",
                    tr("1 or more users lacks proprietary BIOS, using OpenBIOS for this session instead."), note);
    text_wrapped_colored(col(host_openbios || all_proprietary ? th.success : th.warning), t);
  }
}

// Status 1 shows the wait, and -1 shows the refusal until the user presses OK. Status 2 is cleared
// at once without a text.
void swap_status_line(const LauncherTheme &th, const KelmLauncherCNetplayCallbacks *np) {
  if (!np->swap_status) return;
  const int st = np->swap_status(np->user);
  if (st == 1) {
    text_colored(col(th.text_dim), tr("Waiting for the other player to accept the seat swap\xE2\x80\xA6"));
  } else if (st == -1) {
    text_colored(col(th.warning), tr("That player kept their seat."));
    ImGui::SameLine();
    if (ImGui::SmallButton("OK##swapres") && np->clear_swap_status) np->clear_swap_status(np->user);
    if (log_enabled()) note("button", "OK");
  } else if (st == 2 && np->clear_swap_status) {
    np->clear_swap_status(np->user);
  }
}

void seats_column(LauncherModel *m, const LauncherTheme &th, const KelmLauncherCNetplayCallbacks *np,
                  const LobbySnapshot &s) {
  text_colored(col(th.accent_text), tr("PLAYERS"));
  ImGui::SameLine();
  char t[200];
  std::snprintf(t, sizeof t, tr("  %d / %d seated"), s.seated, s.seat_count);
  text_colored(col(th.text_dim), t);
  if (m->np_status[0]) text_wrapped_colored(col(th.warning), m->np_status);
  ImGui::Spacing();
  // Both views point into the snapshot, so it has to outlive the drawing of the tables. Player
  // slots start at 0 and spectator slots at the number the service gave.
  LobbySeatView views[2] = {{s.seats, s.seat_used, s.seat_count, 0, false, "P"},
                            {s.spectators, s.spectator_used, s.spectator_count, s.first_spectator_slot, true, "S"}};
  // Without spectator places the second view is not passed on, so no dropped slot can be matched
  // to it.
  const int nviews = s.spectator_count > 0 ? 2 : 1;
  if (!s.link_mode) {
    if (np->has_spectator_table && np->has_spectator_table(np->user)) text_colored(col(th.text_dim), tr("Players"));
    seat_table(m, th, np, "lobby_players", views[0], 0, s.seat_count, views, nviews, s.is_host);
  } else {
    text_colored(col(th.accent), tr("VEV-Uror lobby"));
    ImGui::SameLine(0, 0);
    text_colored(col(th.text_dim), tr(" \xE2\x80\x94 two linked consoles, 2 players each"));
    text_colored(col(th.text_dim), tr("Console A \xE2\x80\x94 Players 1 & 2"));
    // Both console tables draw from the same player view, so a drag between consoles is an
    // ordinary move from seat to seat.
    seat_table(m, th, np, "lobby_players_a", views[0], 0, 2, views, nviews, s.is_host);
    ImGui::Spacing();
    text_colored(col(th.text_dim), tr("Console B \xE2\x80\x94 Players 3 & 4"));
    seat_table(m, th, np, "lobby_players_b", views[0], 2, s.seat_count < 4 ? s.seat_count : 4, views, nviews,
               s.is_host);
    if (s.seat_count < 3 || (!s.seat_used[2] && (s.seat_count == 3 || !s.seat_used[3])))
      text_colored(col(th.text_dim), tr("Console B is empty \xE2\x80\x94 the match will start as a standard 2-player race."));
  }
  memcard_note(m, th, np, s);
  if (s.spectator_count > 0) spectators_table(m, th, np, s, views, nviews);
  if (is_psx(m)) bios_note(th, s);
  swap_status_line(th, np);
  const double now = ImGui::GetTime();
  if (now < s_swap_decline_until) {
    // Adding 1 after cutting the fraction rounds the countdown up: 29.4 seconds left reads 30, and
    // the last fraction of a second reads 1 rather than 0.
    std::snprintf(t, sizeof t, tr("Declining seat requests for another %d s."), int(s_swap_decline_until - now) + 1);
    text_colored(col(th.text_dim), t);
  }
  if (s.is_host && (np->host_move_member || np->kick_member)) {
    ImGui::Spacing();
    text_colored(col(th.text_dim), tr(np->has_spectator_table && np->has_spectator_table(np->user)
                                          ? "Drag a row to move a player; drag between the tables to move somebody in "
                                            "or out of play."
                                          : "Drag a row to move a player to another seat."));
  }
}

void side_column(LauncherModel *m, const LauncherTheme &th, const KelmLauncherCNetplayCallbacks *np) {
  // The panel needs sending, counting and reading together. If one of them is missing, a notice
  // takes the place of the whole chat.
  if (np->chat_send && np->chat_count && np->chat_get) {
    const ChatPanelIo io{np->user, np->chat_send, np->chat_count, np->chat_get};
    // The model keeps the focus request as an integer and the panel works with a bool, so the
    // value is copied out before the call and written back after it.
    bool focus = m->np_lobby_chat_focus != 0;
    draw_chat_panel(m, th, io, "lobby_chat", tr("CHAT"), tr("Say hello \xE2\x80\x94 everyone in the room sees this."),
                    tr("Message the lobby\xE2\x80\xA6"), tr("Chat is not available in this room."), m->np_lobby_chat_edit,
                    sizeof m->np_lobby_chat_edit, m->np_lobby_chat_serial, focus);
    m->np_lobby_chat_focus = focus ? 1 : 0;
  } else {
    text_colored(col(th.accent_text), tr("CHAT"));
    ImGui::Spacing();
    text_wrapped_colored(col(th.text_dim), tr("This build does not have lobby chat."));
  }
}

// Follows the service's pending request from frame to frame: it opens the dialog while a request
// waits, and closes it when the request is gone or is refused automatically.
void swap_prompt(const KelmLauncherCNetplayCallbacks *np) {
  const char *title = "Swap seats?";
  char name[64] = {};
  int32_t slot = -1;
  const bool pending = np->pending_swap_request && np->pending_swap_request(np->user, name, sizeof name, &slot);
  // The name was filled in by a callback, so its last byte is forced to zero before it is printed.
  name[63] = 0;
  if (!pending) {
    np_close_popup(title);  // the request was withdrawn
    return;
  }
  // While the refusal period runs, each new request is answered with 0 right away and no dialog
  // appears.
  if (ImGui::GetTime() < s_swap_decline_until) {
    if (np->answer_swap) np->answer_swap(np->user, 0);
    np_close_popup(title);
    return;
  }
  // A false result means there is no open popup to draw into, so EndPopup must not be reached.
  if (!np_begin_modal(title, true, 0)) return;
  char t[200];
  std::snprintf(t, sizeof t, tr("%s wants to swap seats with you."), name[0] ? name : tr("Another player"));
  text(t);
  // A slot that stays at -1 means the requester's place is unknown, and the line about it is left
  // out.
  if (slot >= 0) {
    const int first = np->first_spectator_slot ? np->first_spectator_slot(np->user, 0) : 0;
    // With a first spectator slot of 8, slot 2 reads "P3" and slot 9 reads "S2". Without a
    // spectator table every slot is read as a player seat.
    if (first < 1 || slot < first) std::snprintf(t, sizeof t, tr("They are in P%d; you would move there."), slot + 1);
    else
      std::snprintf(t, sizeof t, tr("They are watching from S%d; you would move there and they would take your seat."),
                    slot - first + 1);
    text_colored(col(g_th->text_dim), t);
  }
  if (button(tr("Swap"), ImVec2(120, 0))) {
    if (np->answer_swap) np->answer_swap(np->user, 1);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (button(tr("Keep my seat"), ImVec2(140, 0))) {
    if (np->answer_swap) np->answer_swap(np->user, 0);
    // Refusing once also refuses whatever arrives in the next 30 seconds, so repeated requests do
    // not keep interrupting. The seats column shows the countdown.
    s_swap_decline_until = ImGui::GetTime() + 30;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// Asks for the game image while the model cannot launch. It gives way to "Later" and to the
// built-in file browser, and closes by itself once the game can be launched.
void rom_prompt(LauncherModel *m, const LauncherTheme &th, const LobbySnapshot &s) {
  const char *title = "Game ROM needed";
  if (!s.local_game_missing) {
    // Resetting the flag here means that "Later" lasts only for this gap: if the game becomes
    // unavailable again, the prompt returns.
    s_lobby_rom_dismissed = false;
    np_close_popup(title);
    return;
  }
  if (s_lobby_rom_dismissed || builtin_browser_modal_wanted()) {
    np_close_popup(title);
    return;
  }
  if (!np_begin_modal(title, true, 0)) return;
  const char *game = m->title && m->title[0] ? m->title : tr("this game");
  const char *noun = m->media_noun && m->media_noun[0] ? m->media_noun : "ROM";
  char t[400];
  std::snprintf(t, sizeof t, tr("Every player runs the match from their own copy of %s. Select your %s so the match can start."),
                game, noun);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 520);
  text(t);
  const char *path = launcher_model_rom_path(m);
  const char *file = path ? std::strrchr(path, '/') : nullptr;
  // A path without "/" is used whole, and a null path stays null, which the next test catches.
  file = file ? file + 1 : path;
  // A file that is present while the game still cannot be launched is reported by name, so the
  // user sees that their choice was found but not accepted.
  if (m->rom_present && file && file[0]) {
    std::snprintf(t, sizeof t, tr("%s is not a recognized copy of %s."), file, game);
    text_colored(col(th.warning), t);
  }
  ImGui::PopTextWrapPos();
  std::snprintf(t, sizeof t, "%s %s\xE2\x80\xA6", tr("Select"), noun);
  if (button(t, ImVec2(180, 0))) {
    // The prompt is closed before the picker is requested, so that the two do not compete for the
    // screen.
    ImGui::CloseCurrentPopup();
    lobby_pick_game_rom(m);
  }
  ImGui::SameLine();
  if (button(tr("Later"), ImVec2(120, 0))) {
    s_lobby_rom_dismissed = true;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

}  // namespace

// Order matters in this function: the service is pumped and told about the local state before the
// room is read, so the snapshot is taken after this frame's updates. The prompts come last,
// outside the two columns.
void draw_lobby(LauncherModel *m, const LauncherTheme &th) {
  const KelmLauncherCNetplayCallbacks *np = np_table(m);
  if (!np) return;
  if (m->netplay_mode_count > 1 && m->info.netplay_modes) {
    // This reference points into the settings, so choosing an entry changes the setting at once. A
    // stored index outside the list shows an empty preview.
    int &v = m->settings.netplay_view;
    ImGui::SetNextItemWidth(200);
    if (ImGui::BeginCombo("Your display##netplay_view", v >= 0 && v < m->netplay_mode_count ? m->info.netplay_modes[v] : "")) {
      for (int i = 0; i < m->netplay_mode_count; i++)
        if (selectable(m->info.netplay_modes[i] ? m->info.netplay_modes[i] : "", i == v)) v = i;
      ImGui::EndCombo();
    }
    np_tooltip(tr("Only changes your view. Other players can use a different size."));
    ImGui::Spacing();
  }
  if (np->pump) np->pump(np->user);
  np_ingest_last_error(m, np);
  // Sent every frame with -1 in the place where a click on the badge sends 0 or 1, so the card
  // state is refreshed without the user having made a choice.
  if (np->report_memcard && is_psx(m)) np->report_memcard(np->user, memcard_state(m), -1);
  // Readiness is not a button here: it follows from whether this launcher can start the game, and
  // changes as soon as that does.
  if (np->set_local_ready) np->set_local_ready(np->user, launcher_model_can_launch(m) ? 1 : 0);
  // The launch is tried before the room check, so a started match is acted on even if the room is
  // reported as left in the same frame.
  if (np->match_started && np->match_started(np->user)) np_try_launch(m);
  // A service without the callback relies on the model's LAN flag instead.
  const bool in_room = np->in_room ? np->in_room(np->user) != 0 : m->np_in_lan_room != 0;
  if (!in_room) {
    text_colored(col(th.text_dim), tr("Leaving lobby\xE2\x80\xA6"));
    // Leaving here comes before the style push and before the snapshot, so there is nothing to
    // undo, and neither prompt is drawn.
    return;
  }
  LobbySnapshot s;
  np_lobby_snapshot(m, np, &s);
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // Side by side, the widths add up to the whole: with 1000 available, seats take 600, the gap 20
  // and chat 380. Below 920 the chat goes underneath with a fixed height of 320.
  const bool wide = avail.x >= 920;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  if (wide) {
    ImGui::BeginChild("lobby_seats", ImVec2(avail.x - 400, avail.y), false);
    seats_column(m, th, np, s);
    ImGui::EndChild();
    ImGui::SameLine(0, 20);
    ImGui::BeginChild("lobby_side", ImVec2(380, avail.y), false);
    side_column(m, th, np);
    ImGui::EndChild();
  } else {
    begin_child_auto_height("lobby_seats", avail.x, false);
    seats_column(m, th, np, s);
    end_child_auto_height();
    ImGui::Dummy(ImVec2(0, 12 - ImGui::GetStyle().ItemSpacing.y));
    ImGui::BeginChild("lobby_side", ImVec2(avail.x, 320), false);
    side_column(m, th, np);
    ImGui::EndChild();
  }
  // This pop matches the push made before both layouts, so an early return added in either branch
  // would leave the style stack unbalanced.
  ImGui::PopStyleColor();
  swap_prompt(np);
  rom_prompt(m, th, s);
}

}  // namespace kui
