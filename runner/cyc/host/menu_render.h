// Draws a runtime menu and its toast into the current Dear ImGui frame in the colours and sizes of
// the menu's console theme. Reads the model each frame and keeps no state of its own.
#pragma once
#include "host/menu_model.h"

// Between the host's Dear ImGui new-frame and render calls; nothing without a current context.
void kelm_runtime_ui_render_imgui(KelmRuntimeUi *ui);
// The value column text of a row ("On", "OPEN", a choice label, a number, "Unavailable", ...).
void kelm_runtime_ui_value_text(const KelmRuntimeUi *ui, const KelmRuntimeUiItem *item, char *out, size_t size);
// The software renderer: draws the menu (or only a visible toast) straight into 0xAARRGGBB pixels
// with a built-in 5x7 font; nothing unless pixels, a positive size and pitch >= 4 x width.
void kelm_runtime_ui_render_argb8888(KelmRuntimeUi *ui, uint32_t *pixels, int width, int height, int pitch_bytes);
