// Draws a runtime menu and its toast into the current Dear ImGui frame in the colours and sizes of
// the menu's console theme. Reads the model each frame and keeps no state of its own.
#pragma once
#include "host/menu_model.h"

// Between the host's Dear ImGui new-frame and render calls; nothing without a current context.
void kelm_runtime_ui_render_imgui(KelmRuntimeUi *ui);
// The value column text of a row ("On", "OPEN", a choice label, a number, "Unavailable", ...).
void kelm_runtime_ui_value_text(const KelmRuntimeUi *ui, const KelmRuntimeUiItem *item, char *out, size_t size);
