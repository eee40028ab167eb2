// The renderer choice, the render pipeline switches, the internal resolution and the graphics-quality
// presets of the display panel. The lists are the descriptor's (one count serves the renderer labels
// and ids); the renderer id text in the settings follows the chosen index whenever ids exist.
#include <cstring>

#include "launcher/model/model.h"

namespace {

// The index is the preset number itself: 1 to 4 can be selected, and 5 is the state
// launcher_model_quality_track enters after a manual change. Keep the order in step with
// quality_mask, whose bit 0 stands for preset 1.
const char *const kQualityLabels[6] = {"", "Low", "Medium", "High", "Ultra", "Custom"};

// Tests only the pointer, so the count can still be zero when this is true. Callers check the
// count before they index the list or divide by it.
bool has_ids(const LauncherModel *m) { return m->info.renderer_ids != nullptr; }
// Also guarantees a positive count, which the modulo in launcher_model_toggle_renderer relies on.
bool has_labels(const LauncherModel *m) { return m->info.renderer_labels && m->info.renderer_count > 0; }

// Called only once has_ids holds, because an in-range index reads the id list. An index outside
// the list stores an empty id rather than leaving the old text behind.
void write_renderer_id(LauncherModel *m) {
  const LauncherGameInfo &i = m->info;
  int idx = m->settings.renderer_index;
  const char *id = i.renderer_count > 0 && idx >= 0 && idx < i.renderer_count ? i.renderer_ids[idx] : "";
  launcher_copy_text(m->settings.renderer, sizeof m->settings.renderer, id);
}

// Preset n is offered when bit n-1 of the mask is set: a mask of 5 (binary 101) offers presets 1
// and 3. The range test runs first, so the shift count stays within 0 to 3.
bool preset_offered(const LauncherModel *m, int preset) {
  return preset >= 1 && preset <= 4 && (m->info.quality_mask >> (preset - 1) & 1);
}

// Copies the whole settings record as the baseline that launcher_model_quality_track compares
// against.
void take_snapshot(LauncherModel *m) {
  m->quality_snapshot = m->settings;
  m->quality_snapshot_taken = 1;
}

// The settings a graphics preset decides.
bool quality_fields_differ(const LauncherSettings &a, const LauncherSettings &b) {
  // Only these fields count, although the snapshot holds all settings; changing renderer_index,
  // for example, leaves the preset standing. A field missing here can be edited without the preset
  // turning into Custom.
  return a.internal_resolution != b.internal_resolution || a.supersampling != b.supersampling ||
         a.dynamic_resolution != b.dynamic_resolution || a.dynamic_resolution_min != b.dynamic_resolution_min ||
         a.render_thread != b.render_thread || a.present_thread != b.present_thread ||
         a.smooth_motion != b.smooth_motion || a.aa != b.aa || a.texture_filter != b.texture_filter ||
         a.fmv_filter != b.fmv_filter || a.geometry_correction != b.geometry_correction ||
         a.perspective_textures != b.perspective_textures || a.frame_interp != b.frame_interp ||
         a.interp_fps != b.interp_fps;
}

}  // namespace

// ---- Renderer

void launcher_model_apply_renderer_settings(LauncherModel *m) {
  // Brings loaded settings in line with the descriptor. Which stored value wins depends on the
  // list: with ids the text decides the index, otherwise the index stands by itself.
  if (!m || !m->offers.renderer) return;
  LauncherSettings &s = m->settings;
  const LauncherGameInfo &i = m->info;
  if (has_ids(m)) {
    s.renderer_index = 0;
    // An empty stored id skips the search and leaves index 0, as does an id that is not in the
    // list.
    for (int k = 0; s.renderer[0] && k < i.renderer_count; k++) {
      if (i.renderer_ids[k] && std::strcmp(i.renderer_ids[k], s.renderer) == 0) {
        s.renderer_index = k;
        break;
      }
    }
    // Writing back replaces an unknown id with the first one, so text and index agree afterwards;
    // with a count of zero the text becomes empty.
    write_renderer_id(m);
  } else if (has_labels(m)) {
    // An index in range is kept. Otherwise the first label containing "OpenGL" wins, or 0 if there
    // is none: with "Software" and "OpenGL 3", a stored 7 becomes 1.
    if (s.renderer_index < 0 || s.renderer_index >= i.renderer_count) {
      s.renderer_index = 0;
      for (int k = 0; k < i.renderer_count; k++) {
        if (i.renderer_labels[k] && std::strstr(i.renderer_labels[k], "OpenGL")) {
          s.renderer_index = k;
          break;
        }
      }
    }
  } else {
    // With no list there are just two choices, so every nonzero value, negative ones included,
    // becomes 1.
    s.renderer_index = s.renderer_index != 0;
  }
}

void launcher_model_toggle_renderer(LauncherModel *m) {
  if (!m) return;
  LauncherSettings &s = m->settings;
  const int count = m->info.renderer_count;
  if (has_ids(m)) {
    // An id list may be empty, and the modulo below would then divide by zero.
    if (count <= 0) return;
    // A negative index counts as 0 before the step, so the result is in range. With three
    // renderers, 2 wraps to 0 and -4 moves to 1.
    s.renderer_index = ((s.renderer_index < 0 ? 0 : s.renderer_index) + 1) % count;
    write_renderer_id(m);
  } else if (has_labels(m)) {
    s.renderer_index = ((s.renderer_index < 0 ? 0 : s.renderer_index) + 1) % count;
  } else {
    s.renderer_index = s.renderer_index ? 0 : 1;
  }
}

void launcher_model_set_renderer(LauncherModel *m, int index) {
  if (!m || !m->offers.renderer) return;
  LauncherSettings &s = m->settings;
  const int count = m->info.renderer_count;
  if (index < 0) index = 0;
  if (has_ids(m)) {
    // Clamps to the last id. With an empty list the index becomes 0 and write_renderer_id clears
    // the text.
    if (index > count - 1) index = count > 0 ? count - 1 : 0;
    s.renderer_index = index;
    write_renderer_id(m);
    return;
  }
  // Without labels the choice is the built-in pair, whose last index is 1.
  int last = has_labels(m) ? count - 1 : 1;
  s.renderer_index = index > last ? last : index;
  // No id list exists on this path, so a leftover id would name nothing.
  s.renderer[0] = 0;
}

void launcher_model_set_renderer_id(LauncherModel *m, const char *id) {
  // An id that is not found changes nothing, unlike launcher_model_apply_renderer_settings, which
  // falls back to the first entry.
  if (!m || !m->offers.renderer || !has_ids(m) || !id || !id[0]) return;
  for (int k = 0; k < m->info.renderer_count; k++) {
    if (m->info.renderer_ids[k] && std::strcmp(m->info.renderer_ids[k], id) == 0) {
      m->settings.renderer_index = k;
      write_renderer_id(m);
      return;
    }
  }
}

int launcher_model_renderer_count(const LauncherModel *m) {
  if (!m) return 0;
  if (has_ids(m)) return m->info.renderer_count > 0 ? m->info.renderer_count : 0;
  // The 2 is the built-in pair that renderer_label names when the descriptor has no labels.
  return has_labels(m) ? m->info.renderer_count : 2;
}

int launcher_model_renderer_offered(const LauncherModel *m) {
  // An id list without entries leaves nothing to choose; without ids there are at least the two
  // built-in choices or the labels.
  return m && m->offers.renderer && (!has_ids(m) || m->info.renderer_count > 0);
}

const char *launcher_model_renderer_id(const LauncherModel *m) { return m ? m->settings.renderer : ""; }

const char *launcher_model_renderer_note(const LauncherModel *m) { return m ? m->info.renderer_note : nullptr; }

static const char *renderer_label(const LauncherModel *m, int index, bool current) {
  if (!m) return "";
  const LauncherGameInfo &i = m->info;
  if (has_ids(m)) {
    if (index < 0 || index >= i.renderer_count) return "";
    // With ids present, labels are optional per entry: a null or empty label falls back to the id.
    if (i.renderer_labels && i.renderer_labels[index] && i.renderer_labels[index][0]) return i.renderer_labels[index];
    return i.renderer_ids[index] ? i.renderer_ids[index] : "";
  }
  if (has_labels(m)) {
    if (index < 0 || index >= i.renderer_count) {
      // The current renderer shows the nearest valid label, while a row lookup gets an empty
      // string. With three labels, index 9 gives the third label for the former and "" for the
      // latter.
      if (!current) return "";
      index = index < 0 ? 0 : i.renderer_count - 1;
    }
    return i.renderer_labels[index] ? i.renderer_labels[index] : "";
  }
  const char *const *profile = m->profile ? m->profile->renderer_labels : nullptr;
  // Both profile labels must exist to be used; any nonzero index takes the second.
  if (profile && profile[0] && profile[1]) return index == 0 ? profile[0] : profile[1];
  return index == 0 ? "Software" : "OpenGL";
}

const char *launcher_model_renderer_label_at(const LauncherModel *m, int index) {
  return renderer_label(m, index, false);
}

const char *launcher_model_renderer_label(const LauncherModel *m) {
  return renderer_label(m, m ? m->settings.renderer_index : 0, true);
}

int launcher_model_render_pipeline_offered(const LauncherModel *m) {
  // Tied to index 1 whatever its label says; in the built-in pair that is OpenGL.
  return m && m->offers.render_pipeline && m->settings.renderer_index == 1;
}

int launcher_model_render_pipeline_children_enabled(const LauncherModel *m) {
  return launcher_model_render_pipeline_offered(m) && m->settings.render_thread;
}

// ---- Internal resolution

int launcher_model_internal_resolution_offered(const LauncherModel *m) {
  // The other internal-resolution functions go through this test, directly or by the count, before
  // touching the lists, which also covers a null model.
  return m && m->offers.internal_resolution && m->info.internal_resolution_labels &&
         m->info.internal_resolution_values && m->info.internal_resolution_count > 0;
}

int launcher_model_internal_resolution_count(const LauncherModel *m) {
  return launcher_model_internal_resolution_offered(m) ? m->info.internal_resolution_count : 0;
}

const char *launcher_model_internal_resolution_label_at(const LauncherModel *m, int index) {
  if (index < 0 || index >= launcher_model_internal_resolution_count(m)) return "";
  const char *label = m->info.internal_resolution_labels[index];
  return label ? label : "";
}

int launcher_model_internal_resolution_index(const LauncherModel *m) {
  for (int k = 0; k < launcher_model_internal_resolution_count(m); k++)
    if (m->info.internal_resolution_values[k] == m->settings.internal_resolution) return k;
  // No match, or nothing offered. launcher_model_internal_resolution_label turns this into an
  // empty string.
  return -1;
}

const char *launcher_model_internal_resolution_label(const LauncherModel *m) {
  return launcher_model_internal_resolution_label_at(m, launcher_model_internal_resolution_index(m));
}

void launcher_model_set_internal_resolution(LauncherModel *m, int index) {
  // An index outside the list is ignored, not clamped as in launcher_model_set_renderer.
  if (index < 0 || index >= launcher_model_internal_resolution_count(m)) return;
  m->settings.internal_resolution = m->info.internal_resolution_values[index];
}

const char *launcher_model_internal_resolution_note(const LauncherModel *m) {
  return launcher_model_internal_resolution_offered(m) ? m->info.internal_resolution_note : nullptr;
}

void launcher_model_apply_internal_resolution_settings(LauncherModel *m) {
  // A stored value missing from the list is replaced by the first one: with values 1, 2 and 4, a
  // stored 3 becomes 1.
  if (launcher_model_internal_resolution_offered(m) && launcher_model_internal_resolution_index(m) < 0)
    m->settings.internal_resolution = m->info.internal_resolution_values[0];
}

// ---- Graphics-quality presets

int launcher_model_quality_offered(const LauncherModel *m) {
  return m && (m->info.quality_mask & 0xF) && m->info.quality_apply_fn;
}

const char *launcher_model_quality_label(const LauncherModel *, int preset) {
  return preset >= 0 && preset <= 5 ? kQualityLabels[preset] : "";
}

void launcher_model_quality_select(LauncherModel *m, int preset) {
  if (!launcher_model_quality_offered(m) || !preset_offered(m, preset)) return;
  // The callback runs first, so the preset numbers set next override whatever it left there. The
  // snapshot comes last, so the next track call sees no difference and keeps the preset.
  m->info.quality_apply_fn(preset, &m->settings);
  m->settings.quality_preset = m->settings.quality_base_preset = preset;
  take_snapshot(m);
}

void launcher_model_quality_redetect(LauncherModel *m) {
  if (!m || !m->info.quality_redetect_fn) return;
  int detected = m->info.quality_redetect_fn(m);
  // An answer outside 1 to 4 keeps the current settings and the earlier detected value.
  if (detected < 1 || detected > 4) return;
  // Recorded even if the mask does not offer this preset, in which case the select call below does
  // nothing.
  m->info.quality_detected = detected;
  launcher_model_quality_select(m, detected);
}

void launcher_model_quality_track(LauncherModel *m) {
  if (!m) return;
  LauncherSettings &s = m->settings;
  // Custom (5) and 0 are left alone, so undoing a manual change by hand does not bring the preset
  // back; selecting one does.
  if (s.quality_preset < 1 || s.quality_preset > 4) return;
  // The first call without a baseline only records one, so changes count from then on.
  if (!m->quality_snapshot_taken) {
    take_snapshot(m);
    return;
  }
  if (quality_fields_differ(s, m->quality_snapshot)) {
    // Remembers where Custom started: changing aa under High (3) leaves base 3 and preset 5.
    s.quality_base_preset = s.quality_preset;
    s.quality_preset = 5;
  }
}
