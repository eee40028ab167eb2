// The launcher's one chat widget: a scrolling log of messages over a one-line edit field and a
// "Send" button. It owns no messages: every frame it asks the netplay service for them through a
// ChatPanelIo and hands what the user typed back through it.
#pragma once
#include <cstdint>

#include "launcher/model/model.h"
#include "ui/themes.h"

// One message as the service fills it (the panel clears it before each call).
struct ChatMessage {
  char name[64];        // sender's display name ("?" is shown when empty)
  char message_id[40];  // key of the message, for reporting it
  char account_id[40];  // sender's account key, for the moderation list and the player menu
  char text[256];       // UTF-8
  int32_t is_self;      // sent by the local user
  int32_t is_system;    // a notice of the service, shown without a name
  uint32_t serial;      // a new last serial means new messages
};

struct ChatPanelIo {
  void *user;
  int32_t (*send)(void *user, const char *text);  // non-zero: refused
  int32_t (*count)(void *user);
  int32_t (*get)(void *user, int32_t index, ChatMessage *out);  // non-zero: filled; 0 is the oldest
};

namespace kui {

// Draws the panel for one frame in the rest of the current window. `id` scopes its widgets; the
// caller's texts come translated; `send_error` goes to the model's netplay status line when the
// service refuses a message. The caller keeps the edit buffer, the last serial seen and the focus
// request between frames.
void draw_chat_panel(LauncherModel *model, const LauncherTheme &theme, const ChatPanelIo &io, const char *id,
                     const char *title, const char *empty_text, const char *hint, const char *send_error,
                     char *edit_buffer, int edit_capacity, uint32_t &last_serial, bool &focus_request);

}  // namespace kui
