// The launcher's one chat widget: a scrolling log over a one-line edit field, fed every frame by
// the netplay service through ChatPanelIo.
#pragma once
#include <cstdint>

#include "launcher/model.h"

struct LauncherTheme;

struct ChatMessage {
  char name[64];
  char message_id[40];
  char account_id[40];
  char text[256];
  int32_t is_self;
  int32_t is_system;
  uint32_t serial;
};

struct ChatPanelIo {
  void *user;
  int32_t (*send)(void *user, const char *text);
  int32_t (*count)(void *user);
  int32_t (*get)(void *user, int32_t index, ChatMessage *out);
};

namespace kui {

void draw_chat_panel(LauncherModel *model, const LauncherTheme &theme, const ChatPanelIo &io, const char *id,
                     const char *title, const char *empty_text, const char *hint, const char *send_error,
                     char *edit_buffer, int edit_capacity, uint32_t &last_serial, bool &focus_request);

}  // namespace kui
