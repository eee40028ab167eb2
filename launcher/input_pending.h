// The input model and binding glue as the frame loop and the debug script call them: the skip
// prompt, capture starts and ends, the capture routing, and the per-frame pad upkeep of the
// PlayStation and Super Nintendo stores. input_pending.cpp stands in for them until the input
// model lands; its capture operations change only the capture block, and the routing and pad
// upkeep do nothing.
#pragma once
#include <SDL.h>

#include "launcher/model.h"
#include "launcher/platform.h"

void launcher_model_request_skip_toggle(LauncherModel *model);
void launcher_model_skip_confirm(LauncherModel *model);
void launcher_model_skip_cancel(LauncherModel *model);
int launcher_model_begin_capture(LauncherModel *model, int button);
void launcher_model_begin_hk_capture(LauncherModel *model, int index);
void launcher_model_cancel_capture(LauncherModel *model);
void launcher_model_map_all_advance(LauncherModel *model);

// One input event while a capture runs (the frame loop decides which events come here).
void launcher_binds_route_capture(LauncherModel *model, const SDL_Event *event, const LauncherGamepad *pads,
                                  int pad_count);
void launcher_binds_set_pad_button(LauncherModel *model, int player, int button, int kind, int code, int sign);
void launcher_binds_sync_psx_pad_sources(LauncherModel *model, const LauncherGamepad *pads, int count);
void launcher_binds_hydrate_snes_pad_names(LauncherModel *model, const LauncherGamepad *pads, int count);
void launcher_binds_prepare_psx_launch(LauncherModel *model, const LauncherGamepad *pads, int count);
