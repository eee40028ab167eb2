// The standard rows table and the builder that turns a mask into a menu's owned row list. Every
// allocation failure frees what was made so far: a menu is either whole or not made.
#include "host/menu_items.h"

#include <cstdlib>
#include <cstring>

namespace {

const char *const kFullscreenChoices[] = {"Windowed", "Borderless", "Exclusive"};
const char *const kTextureFilterChoices[] = {"Nearest", "Linear"};
const char *const kFmvFilterChoices[] = {"Nearest", "Bilinear", "Sharp", "Bicubic"};

// Bounds that the caller's description decides are marked here and filled in by the builder.
enum Bound : uint8_t { FIXED, WINDOW_SCALE, RESOLUTION_SCALE, STATE_SLOTS, VIEW_MODES };

struct StandardRow {
  uint8_t bit;
  const char *key, *section, *label;
  uint32_t kind;
  int32_t min, max, step;
  Bound bound;
  const char *const *choices;
  uint64_t choice_count;
  const char *help;
  const char *prompt;
};

const StandardRow STANDARD_ROWS[] = {
    {0, "display.fullscreen", "Display", "Fullscreen", KELM_UI_CHOICE, 0, 2, 1, FIXED, kFullscreenChoices, 3,
     "Choose windowed or fullscreen output.", nullptr},
    {1, "display.window_scale", "Display", "Window scale", KELM_UI_RANGE, 1, 8, 1, WINDOW_SCALE, nullptr, 0,
     "Resize the window in native-size steps.", nullptr},
    {2, "display.view_mode", "Display", "View mode", KELM_UI_CHOICE, 0, 2, 1, VIEW_MODES, nullptr, 0,
     "Native, fixed widescreen, or live window aspect.", nullptr},
    {3, "display.widescreen_hud", "Display", "Edge HUD", KELM_UI_TOGGLE, 0, 1, 1, FIXED, nullptr, 0,
     "Anchor status groups to widescreen edges.", nullptr},
    {19, "display.menu_dim", "Display", "Game dimming", KELM_UI_RANGE, 0, 100, 10, FIXED, nullptr, 0,
     "How dark the game gets behind a menu.", nullptr},
    {19, "display.menu_opacity", "Display", "Menu opacity", KELM_UI_RANGE, 0, 100, 10, FIXED, nullptr, 0,
     "How solid the menus' backgrounds are.", nullptr},
    {4, "graphics.integer_scale", "Graphics", "Integer scaling", KELM_UI_TOGGLE, 0, 1, 1, FIXED, nullptr, 0,
     "Snap output to whole native-pixel multiples.", nullptr},
    {5, "graphics.linear_filter", "Graphics", "Smooth pixels (blurry)", KELM_UI_TOGGLE, 0, 1, 1, FIXED, nullptr, 0,
     "Off: sharp, crisp pixels. On: a softened, blurred picture.", nullptr},
    {6, "graphics.texture_filter", "Graphics", "Texture filtering", KELM_UI_CHOICE, 0, 1, 1, FIXED,
     kTextureFilterChoices, 2, "Choose nearest or linear sampling.", nullptr},
    {16, "graphics.fmv_filter", "Graphics", "FMV filtering", KELM_UI_CHOICE, 0, 3, 1, FIXED, kFmvFilterChoices, 4,
     "Choose how full-motion video is scaled up.", nullptr},
    {7, "graphics.resolution_scale", "Graphics", "Resolution scale", KELM_UI_RANGE, 1, 8, 1, RESOLUTION_SCALE,
     nullptr, 0, "Set the internal rendering resolution.", nullptr},
    {8, "graphics.color_correction", "Graphics", "Color correction", KELM_UI_TOGGLE, 0, 1, 1, FIXED, nullptr, 0,
     "Use display-aware handheld color correction.", nullptr},
    {9, "graphics.lcd_ghosting", "Graphics", "LCD ghosting", KELM_UI_TOGGLE, 0, 1, 1, FIXED, nullptr, 0,
     "Simulate the original LCD response.", nullptr},
    {10, "audio.enabled", "Audio", "Audio", KELM_UI_TOGGLE, 0, 1, 1, FIXED, nullptr, 0,
     "Enable or mute game audio output.", nullptr},
    {11, "audio.volume", "Audio", "Volume", KELM_UI_RANGE, 0, 100, 5, FIXED, nullptr, 0,
     "Set the in-game mixer volume.", nullptr},
    {12, "system.resume", "System", "Resume game", KELM_UI_ACTION, 0, 0, 0, FIXED, nullptr, 0,
     "Close settings and return to the game.", nullptr},
    {21, "system.state_slot", "System", "State slot", KELM_UI_RANGE, 1, 10, 1, STATE_SLOTS, nullptr, 0,
     "The slot Save state and Load state use.", nullptr},
    {13, "system.save_state", "System", "Save state", KELM_UI_ACTION, 0, 0, 0, FIXED, nullptr, 0,
     "Save the current state.", nullptr},
    {14, "system.load_state", "System", "Load state", KELM_UI_ACTION, 0, 0, 0, FIXED, nullptr, 0,
     "Load the current state slot.", nullptr},
    {20, "system.pause_in_menu", "System", "Pause in menu", KELM_UI_TOGGLE, 0, 1, 1, FIXED, nullptr, 0,
     "Hold the game while a menu is open.", nullptr},
    {15, "system.reset", "System", "Reset game", KELM_UI_ACTION, 0, 0, 0, FIXED, nullptr, 0,
     "Reset the emulated machine.", nullptr},
    {17, "system.return_to_launcher", "System", "Return to launcher", KELM_UI_ACTION, 0, 0, 0, FIXED, nullptr, 0,
     "Close the game, open the launcher. Press twice.", "Press again for the launcher"},
    {18, "system.quit", "System", "Quit game", KELM_UI_ACTION, 0, 0, 0, FIXED, nullptr, 0,
     "Close the game. Press twice.", "Press again to quit"},
};

int32_t or_default(int32_t v, int32_t fallback) { return v <= 0 ? fallback : v; }

void free_all(KelmRuntimeUiItem *rows, const char **prompts, const char **labels, int32_t *values) {
  std::free(rows);
  std::free(prompts);
  std::free(labels);
  std::free(values);
}

// Fills a standard row; the host's request gives the upper bounds and the view-mode choices.
void fill_standard_item(KelmRuntimeUiItem &it, const StandardRow &r, const KelmRuntimeUiStandardSpec *spec,
                        const char **view_labels, int32_t *view_values, uint64_t view_count) {
  it.key = r.key;
  it.path = r.section;
  it.label = r.label;
  it.help = r.help;
  it.kind = r.kind;
  it.min = r.min;
  it.max = r.max;
  it.step = r.step;
  it.choices = r.choices;
  it.choice_count = r.choice_count;
  switch (r.bound) {
    case WINDOW_SCALE: it.max = or_default(spec->window_scale_max, 8); break;
    case RESOLUTION_SCALE: it.max = or_default(spec->resolution_scale_max, 8); break;
    case STATE_SLOTS: it.max = or_default(spec->state_slots, 10); break;
    case VIEW_MODES:
      it.choices = view_labels;
      it.choice_count = view_count;
      it.choice_values = view_values;
      break;
    case FIXED: break;
  }
}

}  // namespace

KelmRuntimeUi *kelm_runtime_ui_create_standard(const KelmRuntimeUiStandardSpec *spec) {
  if (!spec) return nullptr;
  const uint64_t mask = spec->mask;
  // Room for one row per mask bit, the further rows of a bit that has more than one, and the
  // host's own; what the selected rows ask for besides: confirmation texts, the view-mode lists.
  uint64_t total = (uint64_t)__builtin_popcountll(mask) + spec->custom_count;
  uint64_t bits_seen = 0;
  bool any_prompt = false, any_view_modes = false;
  for (const StandardRow &r : STANDARD_ROWS) {
    const uint64_t bit = 1ull << r.bit;
    if (!(mask & bit)) continue;
    if (bits_seen & bit) total++;
    bits_seen |= bit;
    any_prompt = any_prompt || r.prompt;
    any_view_modes = any_view_modes || r.bound == VIEW_MODES;
  }
  if (total == 0) return nullptr;

  KelmRuntimeUiItem *rows = static_cast<KelmRuntimeUiItem *>(std::calloc(total, sizeof(KelmRuntimeUiItem)));
  const char **prompts = nullptr;
  const char **view_labels = nullptr;
  int32_t *view_values = nullptr;
  bool ok = rows != nullptr;
  if (ok && any_prompt) {
    prompts = static_cast<const char **>(std::calloc(total, sizeof(const char *)));
    ok = prompts != nullptr;
  }
  uint64_t view_count = 0;
  if (ok && any_view_modes) {
    view_labels = static_cast<const char **>(std::calloc(3, sizeof(const char *)));
    view_values = static_cast<int32_t *>(std::calloc(3, sizeof(int32_t)));
    ok = view_labels && view_values;
    static const char *const names[3] = {"Native", "16:9 fixed", "Adaptive"};
    for (int mode = 0; ok && mode < 3; mode++) {
      if (mode != 0 && !(spec->view_modes & (1u << mode))) continue;
      view_labels[view_count] = spec->view_mode_labels[mode] ? spec->view_mode_labels[mode] : names[mode];
      view_values[view_count] = mode;
      view_count++;
    }
  }
  if (!ok) {
    free_all(rows, prompts, view_labels, view_values);
    return nullptr;
  }

  uint64_t n = 0;
  for (const StandardRow &r : STANDARD_ROWS) {
    if (!(mask & (1ull << r.bit))) continue;
    fill_standard_item(rows[n], r, spec, view_labels, view_values, view_count);
    if (r.prompt) prompts[n] = r.prompt;
    n++;
  }
  for (uint64_t i = 0; spec->custom_items && i < spec->custom_count; i++) rows[n++] = spec->custom_items[i];

  KelmRuntimeUiSpec base = spec->base;
  base.items = rows;
  base.item_count = n;
  KelmRuntimeUi *ui = kelm_runtime_ui_create(&base);
  if (!ui) {
    free_all(rows, prompts, view_labels, view_values);
    return nullptr;
  }
  ui->owned_items = rows;
  ui->owned_choice_labels = view_labels;
  ui->owned_choice_values = view_values;
  ui->confirm_texts = prompts;
  return ui;
}
