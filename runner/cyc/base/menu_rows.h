// The game's menu rows and their callbacks: one flat list of rows that the in-game menu model, the
// game's extras table and the launcher's game page all read. Plain data; nothing here draws or keeps
// state.
#pragma once
#include <cstdint>

// Row kinds.
enum : uint32_t {
  KELM_UI_TOGGLE = 0,
  KELM_UI_RANGE = 1,
  KELM_UI_CHOICE = 2,
  KELM_UI_ACTION = 3,
  KELM_UI_TEXT = 4,
  KELM_UI_PARAGRAPH = 5,
  KELM_UI_DRAWING = 6,
};

// Polylines: a count, then that many x/y pairs; a count below 2 ends the data.
struct KelmRuntimeUiDrawing {
  float width, height;
  const float *points;
};

struct KelmRuntimeUiItem {
  const char *key;
  const char *path;  // "/"-separated section and folders; null or empty: "Settings"
  const char *label;
  const char *help;  // paragraph text for kind 5
  uint32_t kind;
  int32_t min, max, step;
  const char *const *choices;
  uint64_t choice_count;        // 0: max - min + 1 choices
  const int32_t *choice_values;  // null: choice i has the value min + i
  const void *extra;             // kind 6: the KelmRuntimeUiDrawing
};

// Callbacks of the game's menu rows; each answers non-zero on success.
struct CycHostExtrasMenu {
  void *user;
  int (*get_value)(void *user, const KelmRuntimeUiItem *item, int *value);
  int (*set_value)(void *user, const KelmRuntimeUiItem *item, int value);
  int (*run_action)(void *user, const KelmRuntimeUiItem *item);
  int (*is_enabled)(void *user, const KelmRuntimeUiItem *item);
  const void *reserved;
};
