// The chat panel. Everything it shows comes from other players: texts are drawn as they are, never
// as format strings, and each record is cut at its own width before it is read.
#include "launcher/netplay/chat_panel.h"

#include <cstdio>
#include <cstring>

#include "launcher/netplay/moderation.h"
#include "launcher/screens/screens.h"

namespace kui {

namespace {

constexpr int kEditMax = 256;       // the edit field holds up to 255 bytes
constexpr int kRawMax = 640;        // a message as sent, emoji restored
constexpr int kShownTextMax = 640;  // a message's text in display form
constexpr int kShownNameMax = 128;

// Records come from the service: never trust that it ended its texts.
void terminate(ChatMessage &m) {
  m.name[sizeof m.name - 1] = 0;
  m.message_id[sizeof m.message_id - 1] = 0;
  m.account_id[sizeof m.account_id - 1] = 0;
  m.text[sizeof m.text - 1] = 0;
}

void set_status(LauncherModel *model, const char *text) {
  if (model) std::snprintf(model->np_status, sizeof model->np_status, "%s", text ? text : "");
}

void draw_log(LauncherModel *model, const LauncherTheme &theme, const ChatPanelIo &io, const char *empty_text,
              uint32_t &last_serial) {
  const int count = io.count ? io.count(io.user) : 0;
  if (count <= 0) {
    text_colored(col(theme.text_dim), empty_text ? empty_text : "");
    return;
  }
  bool filled_any = false;
  uint32_t serial = 0;
  for (int i = 0; i < count; i++) {
    ChatMessage m;
    std::memset(&m, 0, sizeof m);
    if (!io.get || !io.get(io.user, i, &m)) continue;
    terminate(m);
    serial = m.serial;
    filled_any = true;
    ImGui::PushID(i);
    char shown[kShownTextMax];
    if (m.is_system) {
      emoji_display(m.text, shown, sizeof shown);
      text_wrapped_colored(col(theme.text_dim), shown);
    } else if (m.is_self || !kelm_moderation_is_ignored(m.account_id)) {
      char name[kShownNameMax];
      emoji_display(m.name[0] ? m.name : "?", name, sizeof name);
      text_colored(col(m.is_self ? theme.success : theme.accent), name);
      if (!m.is_self) np_player_menu(model, theme, m.account_id, m.name, m.message_id);
      ImGui::SameLine(0, 6);
      emoji_display(m.text, shown, sizeof shown);
      text_wrapped(shown);
    }
    ImGui::PopID();
  }
  if (filled_any && serial != last_serial) {
    ImGui::SetScrollHereY(1.0f);
    last_serial = serial;
  }
}

// Sends the edit buffer as the service wants it: spaces trimmed, emoji back in their raw form.
void send_edit(LauncherModel *model, const ChatPanelIo &io, const char *send_error, char *edit_buffer) {
  const char *text = edit_buffer;
  while (*text == ' ') text++;
  if (!*text) return;
  size_t n = std::strlen(edit_buffer);
  while (n > 0 && edit_buffer[n - 1] == ' ') edit_buffer[--n] = 0;
  // The raw form of emoji is longer than their display form: measure it in a wide buffer, and keep
  // in the field what would not fit whole rather than send it cut.
  char measured[4096];
  emoji_restore(text, measured, sizeof measured);
  if (std::strlen(measured) >= size_t(kRawMax)) {
    set_status(model, tr("Message too long."));
    return;
  }
  char raw[kRawMax];
  emoji_restore(text, raw, sizeof raw);
  const int32_t refused = io.send ? io.send(io.user, raw) : 1;
  if (refused) set_status(model, send_error);
  else edit_buffer[0] = 0;
}

}  // namespace

void draw_chat_panel(LauncherModel *model, const LauncherTheme &theme, const ChatPanelIo &io, const char *id,
                     const char *title, const char *empty_text, const char *hint, const char *send_error,
                     char *edit_buffer, int edit_capacity, uint32_t &last_serial, bool &focus_request) {
  ImGui::PushID(id ? id : "chat");
  text_colored(col(theme.accent_text), title ? title : "");
  ImGui::Spacing();

  float log_h = ImGui::GetContentRegionAvail().y - ImGui::GetFrameHeight() - 10;
  if (log_h < 80) log_h = 80;
  if (ImGui::BeginChild("##chat_log", ImVec2(0, log_h), true)) draw_log(model, theme, io, empty_text, last_serial);
  ImGui::EndChild();

  if (!edit_buffer || edit_capacity <= 0) {
    ImGui::PopID();
    return;
  }
  const int capacity = edit_capacity < kEditMax ? edit_capacity : kEditMax;
  edit_buffer[capacity - 1] = 0;
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 80);
  if (focus_request) {
    ImGui::SetKeyboardFocusHere();
    focus_request = false;
  }
  const bool enter = ImGui::InputTextWithHint("##chat_edit", hint ? hint : "", edit_buffer, size_t(capacity),
                                              ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackEdit,
                                              emoji_input_callback);
  note("input", "chat_edit");
  ImGui::SameLine(0, 8);
  const bool clicked = button(tr("Send"), ImVec2(72, 0));
  if (enter) focus_request = true;
  if (enter || clicked) send_edit(model, io, send_error, edit_buffer);
  ImGui::PopID();
}

}  // namespace kui
