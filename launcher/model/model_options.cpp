// The display, audio and general options of the settings panels: each operation cycles one field of
// the settings copy through its value set, sets it within its range, toggles it or names its value.
// Operations of a feature the descriptor does not offer leave the settings as they are; the panels
// decide which rows they show.
#include <cstdio>
#include <cstring>

#include "launcher/model/model.h"

namespace {

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Any nonzero value turns into 0 and 0 into 1, so a toggled field ends up as exactly 0 or 1
// whatever was stored before.
int flip(int v) { return v ? 0 : 1; }

// The entry after `value` in a cyclic table; `other` for a value the table does not hold.
int next_in(const int *table, int count, int value, int other) {
  // The modulo wraps the last entry to the first: with kAaSteps and value 8, i is 3, (3 + 1) % 4
  // is 0, and the result is 0.
  for (int i = 0; i < count; i++)
    if (table[i] == value) return table[(i + 1) % count];
  // A stored value outside the table is not an error. The caller's fallback puts the setting back
  // on a known entry, and the next press goes on from there.
  return other;
}

// The rewind labels use this as a membership test: -1 means that the stored value is not one of
// the offered steps.
int index_in(const int *table, int count, int value) {
  for (int i = 0; i < count; i++)
    if (table[i] == value) return i;
  return -1;
}

// The next index of a list of `count` entries: a negative index counts as the first, one past the
// list as the last.
int next_index(int index, int count) {
  // The count must be at least 1, because the last step divides by it; callers check their list
  // first. With 4 entries, -3 counts as 0 and gives 1, while 9 counts as 3 and wraps to 0.
  if (index < 0) index = 0;
  if (index > count - 1) index = count - 1;
  return (index + 1) % count;
}

// Label tables supplied through the descriptor or profile may hold null entries; callers then get
// an empty string they can print.
const char *entry_or_empty(const char *text) { return text ? text : ""; }

const char *const kLabels[3] = {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)"};
const char *const kNames[3] = {"Off", "Borderless", "Exclusive"};
const char *const kScreenKindNames[4] = {"Raw", "CRT", "Composite", "Trinitron"};
// The order is the cycling order. Entry 0 is no frame rate but the choice that the label names
// "Display refresh".
const int kInterpFpsTable[6] = {0, 90, 120, 144, 165, 240};
// These are widths only; the label derives the height from the chosen aspect.
const int kWindowSizes[4] = {960, 1280, 1600, 1920};
const int kAaSteps[4] = {0, 2, 4, 8};
// The order is the cycling order, not a numeric one: 48000 is followed by 32040, which wraps to
// 32000.
const int kFreqSteps[4] = {32000, 44100, 48000, 32040};
const int kRewindDepths[4] = {50, 100, 150, 200};
const int kRewindIntervals[6] = {1, 4, 8, 12, 15, 30};

// Where a list exists it takes precedence over the aspect mask, and display_aspect is then an
// index into that list instead of one of the three fixed aspects.
bool has_view_list(const LauncherModel *m) { return m->info.view_modes && m->info.view_mode_count > 0; }
bool has_layout_list(const LauncherModel *m) {
  return m->info.display_layouts && m->info.display_layout_count > 0;
}
// Both the offer and the setting count, so a stored adaptive_view has no effect on cycling or
// labels while the feature is not offered.
bool adaptive_on(const LauncherModel *m) { return m->offers.adaptive_view && m->settings.adaptive_view; }

// The profile's screen kinds, else the generic four.
int screen_kinds(const LauncherModel *m, const char *const **names) {
  // The returned count is at least 1 on both paths. The callers rely on that when they wrap or
  // clamp an index with it.
  const LauncherSystemProfile *p = m->profile;
  if (p && p->screen_kinds && p->screen_kind_count > 0) {
    *names = p->screen_kinds;
    return p->screen_kind_count;
  }
  *names = kScreenKindNames;
  return 4;
}

}  // namespace

// ---- Window and picture

void launcher_model_cycle_scale(LauncherModel *m) {
  if (!m) return;
  int &v = m->settings.window_scale;
  // A value at or above the maximum, or a negative one, restarts at the minimum, so a damaged
  // setting recovers on the first press.
  v = v >= kLauncherWindowScaleMax || v < 0 ? kLauncherWindowScaleMin : v + 1;
}

// The panels write the shown value back every frame: an unchanged value is left exactly as stored,
// so only looking at a row never changes a setting.
void launcher_model_set_scale(LauncherModel *m, int scale) {
  if (!m || scale == m->settings.window_scale) return;
  m->settings.window_scale = clamp_int(scale, kLauncherWindowScaleMin, kLauncherWindowScaleMax);
}

void launcher_model_cycle_fullscreen(LauncherModel *m) {
  if (!m) return;
  int &v = m->settings.fullscreen;
  // A negative value counts as 0 and so moves to 1; 2 and above wrap to 0.
  v = v < 0 ? 1 : v >= 2 ? 0 : v + 1;
}

const char *launcher_model_fullscreen_label(const LauncherModel *m) {
  return kNames[clamp_int(m ? m->settings.fullscreen : 0, 0, 2)];
}

void launcher_model_set_fullscreen(LauncherModel *m, int value) {
  // As with the scale, an unchanged value is kept as stored even if it is out of range; a
  // differing one is clamped to 0..2.
  if (!m || value == m->settings.fullscreen) return;
  m->settings.fullscreen = clamp_int(value, 0, 2);
}

void launcher_model_toggle_fullscreen(LauncherModel *m) {
  // Both fullscreen kinds switch to 0, and 0 switches to 1, so Exclusive is not restored after a
  // round trip through windowed mode.
  if (m) m->settings.fullscreen = m->settings.fullscreen == 0 ? 1 : 0;
}

void launcher_model_cycle_window_size(LauncherModel *m) {
  // An unset width of 0 is shown as 960 by the label, so the fallback 1280 is the step the user
  // expects next.
  if (m) m->settings.window_size = next_in(kWindowSizes, 4, m->settings.window_size, 1280);
}

const char *launcher_model_window_size_label(const LauncherModel *m) {
  // The text lives in a static buffer that the next call overwrites, so copy it if it must last
  // longer. The other labels built with snprintf work the same way.
  static char buf[32];
  int w = m ? m->settings.window_size : 0;
  if (w <= 0) w = 960;
  int aspect = m ? m->settings.display_aspect : 0;
  // Integer division drops the fraction. A width of 1280 gives 960 at 4:3, 720 at 16:9 and 548 at
  // 21:9 (11520 / 21). A negative aspect falls to 4:3.
  int h = aspect == 1 ? w * 9 / 16 : aspect >= 2 ? w * 9 / 21 : w * 3 / 4;
  std::snprintf(buf, sizeof buf, "%d \xC3\x97 %d", w, h);
  return buf;
}

void launcher_model_toggle_filter(LauncherModel *m) {
  if (!m) return;
  LauncherSettings &s = m->settings;
  s.linear_filtering = flip(s.linear_filtering);
  // A set scaling_filter outranks linear filtering in the label and the cycle, so it must be
  // cleared for the linear choice just made to show.
  if (s.linear_filtering && m->offers.scaling_filter) s.scaling_filter = 0;
}

void launcher_model_cycle_scaling_filter(LauncherModel *m) {
  if (!m || !m->offers.scaling_filter) return;
  LauncherSettings &s = m->settings;
  // Two flags encode three states. This one is tested first, as in the label, so if both are set
  // the state counts as sharp fractional and moves on to nearest.
  if (s.scaling_filter) {  // sharp fractional -> nearest
    s.scaling_filter = 0;
    s.linear_filtering = 0;
  } else if (s.linear_filtering) {  // linear -> sharp fractional
    s.scaling_filter = 1;
    s.linear_filtering = 0;
  } else {  // nearest -> linear
    s.linear_filtering = 1;
  }
}

const char *launcher_model_scaling_filter_label(const LauncherModel *m) {
  if (!m) return "Nearest";
  if (m->settings.scaling_filter) return "Sharp fractional";
  return m->settings.linear_filtering ? "Linear" : "Nearest";
}

void launcher_model_toggle_affine_filter(LauncherModel *m) {
  if (m && m->offers.affine_filter) m->settings.affine_filter = flip(m->settings.affine_filter);
}

void launcher_model_toggle_frame_blend(LauncherModel *m) {
  if (m && m->offers.frame_blend) m->settings.frame_blend = flip(m->settings.frame_blend);
}

void launcher_model_set_run_ahead(LauncherModel *m, int frames) {
  if (!m || !m->offers.run_ahead || frames == m->settings.run_ahead) return;
  m->settings.run_ahead = clamp_int(frames, 0, 4);
}

// ---- View mode and aspect

void launcher_model_toggle_widescreen(LauncherModel *m) {
  if (m && m->offers.widescreen) m->settings.widescreen = flip(m->settings.widescreen);
}

void launcher_model_toggle_adaptive_view(LauncherModel *m) {
  if (m && m->offers.adaptive_view) m->settings.adaptive_view = flip(m->settings.adaptive_view);
}

int launcher_model_aspect_offered(const LauncherModel *m, int choice) {
  // The native aspect is offered even without a model, which is why this test comes before the
  // null check.
  if (choice == 0) return 1;
  if (!m || (choice != 1 && choice != 2)) return 0;
  // The shift binds tighter than the AND, so bit 1 stands for 16:9 and bit 2 for 21:9. A mask of 4
  // offers choice 2 (4 >> 2 & 1 is 1) but not choice 1.
  return (m->info.aspect_modes_mask >> choice & 1) ? 1 : 0;
}

// The choices come from the first source present: the view list, then the aspect mask, then the
// widescreen flag. Adaptive, if offered, is the last stop of each cycle before it returns to the
// start.
void launcher_model_cycle_view_mode(LauncherModel *m) {
  if (!m) return;
  LauncherSettings &s = m->settings;
  const bool adaptive_offered = m->offers.adaptive_view;
  if (has_view_list(m)) {
    if (adaptive_on(m)) {
      s.adaptive_view = 0;
      s.display_aspect = 0;
    } else if (s.display_aspect + 1 < m->info.view_mode_count) {
      // With three modes and adaptive offered, the presses go 0, 1, 2, adaptive, 0. While adaptive
      // is on, display_aspect keeps the last index, which is why leaving it resets both fields.
      s.display_aspect = s.display_aspect < 0 ? 1 : s.display_aspect + 1;
    } else if (adaptive_offered) {
      s.adaptive_view = 1;
    } else {
      s.display_aspect = 0;
    }
    return;
  }
  if (m->info.aspect_modes_mask) {
    if (adaptive_on(m)) {
      s.adaptive_view = 0;
      s.display_aspect = 0;
      return;
    }
    // The search skips aspects that the mask lacks: with mask 4, native goes straight to 21:9.
    // From 2 upwards the loop does not run and the cycle moves to adaptive or native.
    for (int c = s.display_aspect + 1; c <= 2; c++) {
      // The lower bound matters for a negative stored aspect: the search then passes through 0,
      // which counts as offered and would end it at native.
      if (c >= 1 && launcher_model_aspect_offered(m, c)) {
        s.display_aspect = c;
        return;
      }
    }
    if (adaptive_offered)
      s.adaptive_view = 1;
    else
      s.display_aspect = 0;
    return;
  }
  // No list, no mask: Native -> 16:9 fixed -> Adaptive -> Native, skipping what is not offered.
  if (adaptive_on(m)) {
    s.adaptive_view = 0;
    s.widescreen = 0;
  } else if (s.widescreen) {
    // The fixed 16:9 view is switched off before adaptive goes on, so this cycle never leaves both
    // flags set.
    s.widescreen = 0;
    if (adaptive_offered) s.adaptive_view = 1;
  } else if (m->offers.widescreen) {
    s.widescreen = 1;
  } else if (adaptive_offered) {
    s.adaptive_view = 1;
  }
}

const char *launcher_model_view_mode_label(const LauncherModel *m) {
  if (!m) return "Native";
  // This must come before the other sources, because display_aspect still holds the last fixed
  // choice while adaptive is on.
  if (adaptive_on(m)) return "Adaptive";
  if (has_view_list(m))
    return entry_or_empty(m->info.view_modes[clamp_int(m->settings.display_aspect, 0, m->info.view_mode_count - 1)]);
  if (!m->info.aspect_modes_mask) return m->settings.widescreen ? "16:9 fixed" : "Native";
  return kLabels[clamp_int(m->settings.display_aspect, 0, 2)];
}

void launcher_model_cycle_aspect(LauncherModel *m) {
  if (!m) return;
  LauncherSettings &s = m->settings;
  // While adaptive view is on in either fullscreen kind, the aspect stays as it is; in a window it
  // can still be cycled.
  if (adaptive_on(m) && s.fullscreen != 0) return;
  // Unlike the view mode cycle, this one moves through the list alone and leaves adaptive_view
  // untouched.
  if (has_view_list(m)) {
    s.display_aspect = next_index(s.display_aspect, m->info.view_mode_count);
    return;
  }
  const uint32_t mask = m->info.aspect_modes_mask;
  if (!mask) return;
  // Mask values 2 and 4 are the bits of aspects 1 and 2. With mask 4, 0 moves to 2 and 2 back to
  // 0; with neither bit set, the result is 0.
  switch (clamp_int(s.display_aspect, 0, 2)) {
    case 0: s.display_aspect = (mask & 2) ? 1 : (mask & 4) ? 2 : 0; break;
    case 1: s.display_aspect = (mask & 4) ? 2 : 0; break;
    default: s.display_aspect = 0; break;
  }
}

// Names the stored aspect even while adaptive view is on, where the view mode label would say
// "Adaptive".
const char *launcher_model_aspect_label(const LauncherModel *m) {
  if (!m) return kLabels[0];
  if (has_view_list(m))
    return entry_or_empty(m->info.view_modes[clamp_int(m->settings.display_aspect, 0, m->info.view_mode_count - 1)]);
  return kLabels[clamp_int(m->settings.display_aspect, 0, 2)];
}

void launcher_model_cycle_display_layout(LauncherModel *m) {
  if (m && has_layout_list(m))
    m->settings.display_layout = next_index(m->settings.display_layout, m->info.display_layout_count);
}

const char *launcher_model_display_layout_label(const LauncherModel *m) {
  if (!m || !has_layout_list(m)) return "Default";
  return entry_or_empty(
      m->info.display_layouts[clamp_int(m->settings.display_layout, 0, m->info.display_layout_count - 1)]);
}

void launcher_model_ws_cells_delta(LauncherModel *m, int delta) {
  if (!m || !m->profile || !m->profile->offer_ws_cells) return;
  // A stored 0 means unset and counts as 8, so the first step of +1 gives 9 and of -1 gives 7. As
  // the lower limit is 1, stepping never brings the unset state back.
  int v = m->settings.ws_cells == 0 ? 8 : m->settings.ws_cells;
  m->settings.ws_cells = clamp_int(v + delta, 1, 16);
}

const char *launcher_model_ws_cells_label(const LauncherModel *m) {
  static char buf[24];
  int v = m ? m->settings.ws_cells : 0;
  // The same reading of 0 as in the delta step, so the shown number is the one a step starts from.
  if (v == 0) v = 8;
  if (v > 16) v = 16;
  std::snprintf(buf, sizeof buf, "%d cells", v);
  return buf;
}

void launcher_model_cycle_screen_kind(LauncherModel *m) {
  if (!m) return;
  const char *const *names;
  int count = screen_kinds(m, &names);
  m->settings.screen_kind = next_index(m->settings.screen_kind, count);
}

const char *launcher_model_screen_kind_label(const LauncherModel *m) {
  if (!m) return kScreenKindNames[0];
  const char *const *names;
  int count = screen_kinds(m, &names);
  return entry_or_empty(names[clamp_int(m->settings.screen_kind, 0, count - 1)]);
}

// ---- Scanlines, geometry, sampling and filters

void launcher_model_toggle_scanlines(LauncherModel *m) {
  if (!m || !m->offers.scanlines) return;
  LauncherSettings &s = m->settings;
  s.scanlines = flip(s.scanlines);
  // A strength of 0 counts as unset. Switching scanlines on stores the 50 that the getter already
  // reports for it.
  if (s.scanlines && s.scanline_strength_pct == 0) s.scanline_strength_pct = 50;
}

void launcher_model_set_scanline_strength_pct(LauncherModel *m, int pct) {
  // The range starts at 1, because 0 is reserved for the unset state.
  if (m && m->offers.scanlines) m->settings.scanline_strength_pct = clamp_int(pct, 1, 100);
}

int launcher_model_scanline_strength_pct(const LauncherModel *m) {
  if (!m) return 50;
  int v = m->settings.scanline_strength_pct;
  // A value out of range reads as the default rather than the nearest limit: both 0 and 250 give
  // 50.
  return v >= 1 && v <= 100 ? v : 50;
}

void launcher_model_toggle_geometry_correction(LauncherModel *m) {
  if (m) m->settings.geometry_correction = flip(m->settings.geometry_correction);
}

void launcher_model_toggle_perspective_texturing(LauncherModel *m) {
  if (m) m->settings.perspective_textures = flip(m->settings.perspective_textures);
}

// Tells whether geometry correction is on but without effect because the picture is drawn at 1x.
// The internal resolution decides where it is offered, otherwise the supersampling factor.
int launcher_model_geometry_correction_inert(const LauncherModel *m) {
  if (!m || !m->settings.geometry_correction) return 0;
  if (launcher_model_internal_resolution_offered(m)) return m->settings.internal_resolution == 1;
  return m->settings.supersampling < 2;
}

void launcher_model_cycle_supersampling(LauncherModel *m) {
  if (!m) return;
  int &v = m->settings.supersampling;
  // Zero and negative values count as 1x, as in the label, and so move to 2; 4 and above wrap to
  // 1.
  v = v <= 0 ? 2 : v >= 4 ? 1 : v + 1;
}

const char *launcher_model_supersampling_label(const LauncherModel *m) {
  static char buf[8];
  int v = m ? m->settings.supersampling : 1;
  std::snprintf(buf, sizeof buf, "%dx", v <= 1 ? 1 : v > 4 ? 4 : v);
  return buf;
}

void launcher_model_cycle_aa(LauncherModel *m) {
  // A value outside the steps goes to 0. The label shows such a value as "On", so the next press
  // reads "Off".
  if (m) m->settings.aa = next_in(kAaSteps, 4, m->settings.aa, 0);
}

const char *launcher_model_aa_label(const LauncherModel *m) {
  switch (m ? m->settings.aa : 0) {
    case 0: return "Off";
    case 2: return "2x";
    case 4: return "4x";
    case 8: return "8x";
    default: return "On";
  }
}

void launcher_model_toggle_texture_filter(LauncherModel *m) {
  if (m) m->settings.texture_filter = flip(m->settings.texture_filter);
}

const char *launcher_model_texture_filter_label(const LauncherModel *m) {
  return m && m->settings.texture_filter ? "Bilinear" : "Nearest";
}

void launcher_model_cycle_fmv_filter(LauncherModel *m) {
  if (!m || !m->offers.fmv_filter) return;
  int &v = m->settings.fmv_filter;
  // The cycle is 1, 2, 3, 4, 1. Any other value, such as an unset 0, is labelled "Bicubic" like 4
  // and therefore also moves to 1.
  v = v >= 1 && v <= 3 ? v + 1 : 1;
}

const char *launcher_model_fmv_filter_label(const LauncherModel *m) {
  switch (m ? m->settings.fmv_filter : 0) {
    case 1: return "Nearest";
    case 2: return "Bilinear";
    case 3: return "Sharp";
    default: return "Bicubic";
  }
}

void launcher_model_toggle_frame_interp(LauncherModel *m) {
  if (m) m->settings.frame_interp = flip(m->settings.frame_interp);
}

void launcher_model_cycle_interp_fps(LauncherModel *m) {
  if (m) m->settings.interp_fps = next_in(kInterpFpsTable, 6, m->settings.interp_fps, 90);
}

const char *launcher_model_interp_fps_label(const LauncherModel *m) {
  static char buf[16];
  int v = m ? m->settings.interp_fps : 0;
  // Zero returns a constant text and leaves the buffer alone.
  if (v == 0) return "Display refresh";
  std::snprintf(buf, sizeof buf, "%d fps", v);
  return buf;
}

// ---- Shader

void launcher_model_set_shader_path(LauncherModel *m, const char *path) {
  if (!m || !m->offers.shader) return;
  LauncherSettings &s = m->settings;
  launcher_copy_text(s.shader, sizeof s.shader, path);
  // An empty path only empties the setting; the output method and renderer stay as they were.
  if (!s.shader[0]) return;
  // A shader needs the accelerated output.
  s.output_method = 2;
  // The index and the id copied below must name the same renderer, entry 1. If the descriptor
  // lists fewer than two, the id becomes empty.
  s.renderer_index = 1;
  const LauncherGameInfo &i = m->info;
  launcher_copy_text(s.renderer, sizeof s.renderer, i.renderer_ids && i.renderer_count > 1 ? i.renderer_ids[1] : "");
}

void launcher_model_clear_shader_path(LauncherModel *m) {
  // Output method and renderer chosen with the shader are not turned back.
  if (m && m->offers.shader) m->settings.shader[0] = 0;
}

// ---- Audio and general

void launcher_model_cycle_freq(LauncherModel *m) {
  if (m) m->settings.audio_freq = next_in(kFreqSteps, 4, m->settings.audio_freq, 32000);
}

void launcher_model_volume_delta(LauncherModel *m, int delta) {
  if (!m) return;
  // Widened, so an extreme delta cannot overflow before the clamp.
  long long v = (long long)m->settings.volume + delta;
  // The result stays within 0..100: volume 90 with a delta of 20 gives 100. The cast is exact
  // because the value is in range by then.
  m->settings.volume = v < 0 ? 0 : v > 100 ? 100 : int(v);
}

void launcher_model_toggle_spu_hq(LauncherModel *m) {
  if (m) m->settings.spu_hq = flip(m->settings.spu_hq);
}

void launcher_model_toggle_skip_fmv(LauncherModel *m) {
  if (m) m->settings.skip_fmv = flip(m->settings.skip_fmv);
}

void launcher_model_toggle_turbo_loads(LauncherModel *m) {
  if (m) m->settings.turbo_loads = flip(m->settings.turbo_loads);
}

void launcher_model_toggle_rewind_enabled(LauncherModel *m) {
  if (m && m->offers.rewind) m->settings.rewind_enabled = flip(m->settings.rewind_enabled);
}

void launcher_model_cycle_rewind_depth(LauncherModel *m) {
  // An unknown depth is labelled 50, so its fallback is 100, the entry after 50.
  if (m && m->offers.rewind) m->settings.rewind_depth = next_in(kRewindDepths, 4, m->settings.rewind_depth, 100);
}

const char *launcher_model_rewind_depth_label(const LauncherModel *m) {
  static char buf[16];
  int v = m ? m->settings.rewind_depth : 50;
  std::snprintf(buf, sizeof buf, "%d", index_in(kRewindDepths, 4, v) >= 0 ? v : 50);
  return buf;
}

// An unknown interval is labelled 15, so the fallback is 30, the entry after it.
void launcher_model_cycle_rewind_interval(LauncherModel *m) {
  if (m && m->offers.rewind)
    m->settings.rewind_interval = next_in(kRewindIntervals, 6, m->settings.rewind_interval, 30);
}

const char *launcher_model_rewind_interval_label(const LauncherModel *m) {
  static char buf[16];
  int v = m ? m->settings.rewind_interval : 15;
  std::snprintf(buf, sizeof buf, "%d", index_in(kRewindIntervals, 6, v) >= 0 ? v : 15);
  return buf;
}

void launcher_model_cycle_vsync(LauncherModel *m) {
  if (!m || !m->offers.vsync) return;
  int &v = m->settings.vsync;
  // On (1), Off (2), Adaptive (3), then On again. Other values are labelled "On" and so move to 2,
  // as 1 does.
  v = v == 1 ? 2 : v == 2 ? 3 : v == 3 ? 1 : 2;
}

const char *launcher_model_vsync_label(const LauncherModel *m) {
  switch (m ? m->settings.vsync : 1) {
    case 2: return "Off";
    case 3: return "Adaptive";
    default: return "On";
  }
}

void launcher_model_toggle_vsync(LauncherModel *m) {
  // Only Off turns to On; On and Adaptive both turn to Off, so Adaptive is not remembered.
  if (m && m->offers.vsync) m->settings.vsync = m->settings.vsync == 2 ? 1 : 2;
}

void launcher_model_set_vsync(LauncherModel *m, int value) {
  // A value outside 1..3 is refused rather than clamped, and the old setting stays.
  if (m && m->offers.vsync && value >= 1 && value <= 3) m->settings.vsync = value;
}

void launcher_model_cycle_language(LauncherModel *m) {
  // The count check also guards next_index, which divides by the count.
  if (m && m->info.languages && m->info.language_count > 0)
    m->settings.language = next_index(m->settings.language, m->info.language_count);
}

const char *launcher_model_language_label(const LauncherModel *m) {
  if (!m || !m->info.languages || m->info.language_count <= 0) return "";
  return entry_or_empty(m->info.languages[clamp_int(m->settings.language, 0, m->info.language_count - 1)]);
}

void launcher_model_cycle_deadzone_pct(LauncherModel *m) {
  if (!m) return;
  // Dividing and multiplying by 5 rounds down to a step before the next one is added: 12 becomes
  // 10, then 15. A value of 50 becomes 55, which wraps to 0 below.
  int v = clamp_int(m->settings.deadzone[0], 0, 50) / 5 * 5 + 5;
  if (v > 50) v = 0;
  // Only entry 0 is read, and both entries get the result, so a differing entry 1 is brought into
  // line.
  m->settings.deadzone[0] = m->settings.deadzone[1] = v;
}

const char *launcher_model_deadzone_pct_label(const LauncherModel *m) {
  static char buf[8];
  // The stored value is clamped but not rounded to a step, so 12 is shown as 12%.
  std::snprintf(buf, sizeof buf, "%d%%", clamp_int(m ? m->settings.deadzone[0] : 0, 0, 50));
  return buf;
}
