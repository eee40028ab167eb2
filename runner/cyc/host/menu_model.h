// The runtime menu model: a host-independent in-game settings menu built from one flat list of rows,
// with sections, folders, seven navigation inputs, two-press confirmations, text editing, a status
// line and a toast. It draws nothing; every function accepts a null menu. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/menu_rows.h"  // the rows and their kinds

// Navigation inputs of kelm_runtime_ui_handle_input.
enum : int {
  KELM_UI_IN_MENU = 0,
  KELM_UI_IN_BACK = 1,
  KELM_UI_IN_UP = 2,
  KELM_UI_IN_DOWN = 3,
  KELM_UI_IN_LEFT = 4,
  KELM_UI_IN_RIGHT = 5,
  KELM_UI_IN_ACCEPT = 6,
};

struct KelmRuntimeUiSpec {
  const char *title;
  const char *subtitle;
  const KelmRuntimeUiItem *items;
  uint64_t item_count;
  void *user;
  int (*get_value)(void *user, const KelmRuntimeUiItem *item, int *value);
  int (*set_value)(void *user, const KelmRuntimeUiItem *item, int value);
  int (*run_action)(void *user, const KelmRuntimeUiItem *item);
  int (*is_enabled)(void *user, const KelmRuntimeUiItem *item);
  void (*on_saved)(void *user);
  void (*on_open_close)(void *user, int open);
  int (*get_text)(void *user, const KelmRuntimeUiItem *item, char *buffer, size_t size);
  int (*set_text)(void *user, const KelmRuntimeUiItem *item, const char *text);
  const char *console;
  const char *accept_label, *back_label;
  uint32_t layout_flags;  // bit 0: touch layout
};

struct KelmRuntimeUi {
  KelmRuntimeUiSpec spec;
  char **sections;
  uint64_t section_count;
  uint64_t section;
  uint64_t entry;
  uint32_t open;
  uint32_t in_section;
  char folder[192];
  uint64_t folder_depth;
  uint64_t folder_stack[8];
  int32_t status_frames;
  char status[48];
  KelmRuntimeUiItem *owned_items;
  const char **owned_choice_labels;
  int32_t *owned_choice_values;
  const char **confirm_texts;
  const KelmRuntimeUiItem *pending_confirm;
  uint32_t editing_text;
  char edit_buffer[128];
  float backdrop_dim, backdrop_opacity;
  char toast_title[96];
  char toast_body[320];
};

KelmRuntimeUi *kelm_runtime_ui_create(const KelmRuntimeUiSpec *spec);
void kelm_runtime_ui_destroy(KelmRuntimeUi *ui);
int kelm_runtime_ui_is_open(const KelmRuntimeUi *ui);
void kelm_runtime_ui_open(KelmRuntimeUi *ui);
void kelm_runtime_ui_close(KelmRuntimeUi *ui);
int kelm_runtime_ui_handle_input(KelmRuntimeUi *ui, int code, int pressed, int repeat);
void kelm_runtime_ui_adjust_current(KelmRuntimeUi *ui, int direction, int activate, int repeat);
int kelm_runtime_ui_item_enabled(const KelmRuntimeUi *ui, const KelmRuntimeUiItem *item);
uint64_t kelm_runtime_ui_page_entry_count(const KelmRuntimeUi *ui);
// The item of entry n; null for a folder entry (its name goes to name) or n out of range.
const KelmRuntimeUiItem *kelm_runtime_ui_page_entry(const KelmRuntimeUi *ui, uint64_t n, char *name, size_t size);
int kelm_runtime_ui_enter_folder(KelmRuntimeUi *ui, uint64_t n);
int kelm_runtime_ui_leave_folder(KelmRuntimeUi *ui);
void kelm_runtime_ui_page_title(const KelmRuntimeUi *ui, char *out, size_t size);
void kelm_runtime_ui_enter_section(KelmRuntimeUi *ui, uint64_t index);
void kelm_runtime_ui_leave_section(KelmRuntimeUi *ui);
int kelm_runtime_ui_current_value(const KelmRuntimeUi *ui, const KelmRuntimeUiItem *item, int *out);
void kelm_runtime_ui_current_text(const KelmRuntimeUi *ui, const KelmRuntimeUiItem *item, char *buf, size_t size);
int kelm_runtime_ui_commit_text(KelmRuntimeUi *ui, const KelmRuntimeUiItem *item, const char *text);
int kelm_runtime_ui_wants_text_input(const KelmRuntimeUi *ui);
void kelm_runtime_ui_set_backdrop(KelmRuntimeUi *ui, float dim, float opacity);
void kelm_runtime_ui_set_status(KelmRuntimeUi *ui, const char *text);
int kelm_runtime_ui_confirm(KelmRuntimeUi *ui, const KelmRuntimeUiItem *item, const char *prompt);
void kelm_runtime_ui_set_toast(KelmRuntimeUi *ui, const char *title, const char *body);
int kelm_runtime_ui_toast_visible(const KelmRuntimeUi *ui);
// Items whose path is exactly the section's name (not in a folder); empty paths count as "Settings".
uint64_t kelm_runtime_ui_section_item_count(const KelmRuntimeUi *ui, uint64_t section);
const KelmRuntimeUiItem *kelm_runtime_ui_section_item(const KelmRuntimeUi *ui, uint64_t section, uint64_t n);
