// The standard settings rows every game host offers (display, graphics, audio, system), built from
// a bit mask in one fixed order and followed by the host's own rows. Builds a menu; holds no state.
#pragma once
#include "host/menu_model.h"

struct KelmRuntimeUiStandardSpec {
  KelmRuntimeUiSpec base;  // its items and item count are ignored
  uint64_t mask;
  uint32_t view_modes;  // bit 1 "16:9 fixed" (1), bit 2 "Adaptive" (2); "Native" (0) always
  const char *view_mode_labels[3];
  int32_t window_scale_max;      // <= 0: 8
  int32_t resolution_scale_max;  // <= 0: 8
  const KelmRuntimeUiItem *custom_items;
  uint64_t custom_count;
  int32_t state_slots;  // <= 0: 10
};

// The menu owns the generated rows, the view-mode arrays and the prompts; custom rows are copied.
KelmRuntimeUi *kelm_runtime_ui_create_standard(const KelmRuntimeUiStandardSpec *spec);
