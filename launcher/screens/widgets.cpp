// The launcher's small drawing widgets: the CRT window background, the glowing call-to-action
// button, tick and cross marks, tracked capital labels, left-eliding and picture fitting. They
// draw into the current window and read the theme in g_th; they keep no state.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "imgui_internal.h"
#include "launcher/screens/screens.h"

namespace kui {

ImVec4 col(const LauncherThemeColor &c) { return ImVec4(c.r, c.g, c.b, c.a); }

ImVec4 col_alpha(const LauncherThemeColor &c, float alpha_scale) { return ImVec4(c.r, c.g, c.b, c.a * alpha_scale); }

// GetColorU32 also multiplies by the current style alpha, so shapes drawn with this colour are
// dimmed inside BeginDisabled like ordinary widgets.
ImU32 u32(const LauncherThemeColor &c, float alpha_scale) { return ImGui::GetColorU32(col_alpha(c, alpha_scale)); }

void draw_crt_background(const ImVec2 &pos, const ImVec2 &size) {
  const LauncherTheme &t = *g_th;
  ImDrawList *bg = ImGui::GetBackgroundDrawList();
  // The two gradients meet here with the same glow colour, so no seam shows: a window 1000 high
  // starting at 0 is brightest at 420 and darkens towards both ends.
  const float h = size.y, split = pos.y + 0.42f * h;
  const ImU32 top = u32(t.background), glow = u32(t.surface);
  bg->AddRectFilledMultiColor(pos, ImVec2(pos.x + size.x, split), top, top, glow, glow);
  bg->AddRectFilledMultiColor(ImVec2(pos.x, split), ImVec2(pos.x + size.x, pos.y + h), glow, glow, top, top);
  bg->AddRectFilledMultiColor(pos, ImVec2(pos.x + size.x, pos.y + 90), u32(t.accent, 0.10f), u32(t.accent, 0.10f),
                              u32(t.accent, 0.0f), u32(t.accent, 0.0f));
  if (!t.crt_scanlines) return;
  // The scanlines go into the foreground list so that they lie over all windows, unlike the
  // gradients, which lie under them.
  ImDrawList *fg = ImGui::GetForegroundDrawList();
  const ImU32 line = u32(t.shadow);
  // A filled row one unit high, so each line covers whole pixels at every scale.
  for (float y = pos.y; y < pos.y + h; y += 3) fg->AddRectFilled(ImVec2(pos.x, y), ImVec2(pos.x + size.x, y + 1), line);
}

// The invisible button supplies size, input and focus; everything visible is painted over its
// rectangle by hand. The item state is read right after it, before anything else can become the
// last item.
bool neon_cta(const char *id, const char *label, const ImVec2 &size, bool enabled, bool triangle) {
  const LauncherTheme &t = *g_th;
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const ImVec2 q(p.x + size.x, p.y + size.y);
  ImGui::BeginDisabled(!enabled);
  const bool pressed = ImGui::InvisibleButton(id, size);
  const bool hovered = enabled && ImGui::IsItemHovered();
  const bool focused = ImGui::IsItemFocused();
  ImDrawList *dl = ImGui::GetWindowDrawList();
  const float r = t.radius_s;
  const float g = hovered ? 0.16f : 0.10f;
  // Runs from the widest layer inwards. Without hover the outermost, 12 units out, has an alpha of
  // about 0.017 and the innermost, 2 units out, 0.10; as they overlap, the glow thickens towards
  // the button.
  for (int n = 6; n >= 1; n--) {
    const float grow = 2.0f * float(n);
    dl->AddRectFilled(ImVec2(p.x - grow, p.y - grow), ImVec2(q.x + grow, q.y + grow),
                      u32(t.accent, float(7 - n) * g / 6.0f), r + grow);
  }
  dl->AddRectFilled(p, q, u32(t.accent_active), r);
  // The body's gradient, on the rounded shape itself so the corners stay round.
  const int first = dl->VtxBuffer.Size;
  dl->AddRectFilled(p, q, u32(t.accent), r);
  // Recolours only the vertices added since first, so nothing may be drawn between that rectangle
  // and this call. Keeping their alpha preserves the smoothed edges.
  ImGui::ShadeVertsLinearColorGradientKeepAlpha(dl, first, dl->VtxBuffer.Size, p, ImVec2(p.x, q.y), u32(t.accent),
                                               u32(t.accent_active));
  dl->AddRect(p, q, u32(t.accent, hovered ? 0.9f : 0.5f), r, 0, 1.0f);
  if (focused)
    dl->AddRect(ImVec2(p.x - 2, p.y - 2), ImVec2(q.x + 2, q.y + 2), u32(t.info), r + 2, 0, t.thin_size);
  // Ends at a ## marker, so an ID suffix in the label is neither measured nor drawn.
  const char *end = ImGui::FindRenderedTextEnd(label);
  const ImVec2 ts = ImGui::CalcTextSize(label, end);
  const float cy = p.y + size.y * 0.5f;
  // The 11 wide triangle and its gap of 10 are the 21 that x advances below; both must agree or
  // the label moves off centre.
  const float total = triangle ? 11.0f + 10.0f + ts.x : ts.x;
  float x = p.x + (size.x - total) * 0.5f;
  if (triangle) {
    dl->AddTriangleFilled(ImVec2(x, cy - 6.05f), ImVec2(x, cy + 6.05f), ImVec2(x + 11.0f, cy), u32(t.on_accent));
    x += 21.0f;
  }
  dl->AddText(ImVec2(x, cy - ts.y * 0.5f), u32(t.on_accent), label, end);
  note("button", label);
  ImGui::EndDisabled();
  return pressed && enabled;
}

// All points scale with the line height: at 20 the tick runs from (3.2, 10) through (8, 15.2) to
// (16.8, 4.8). Draw list shapes take up no layout space, so the Dummy reserves the square.
void state_mark(bool ok, const LauncherTheme &theme) {
  const float h = ImGui::GetTextLineHeight();
  const ImVec2 c = ImGui::GetCursorScreenPos();
  ImDrawList *dl = ImGui::GetWindowDrawList();
  if (ok) {
    const ImU32 k = u32(theme.success);
    dl->AddLine(ImVec2(c.x + 0.16f * h, c.y + 0.5f * h), ImVec2(c.x + 0.4f * h, c.y + 0.76f * h), k, 2.0f);
    dl->AddLine(ImVec2(c.x + 0.4f * h, c.y + 0.76f * h), ImVec2(c.x + 0.84f * h, c.y + 0.24f * h), k, 2.0f);
  } else {
    const ImU32 k = u32(theme.warning);
    dl->AddLine(ImVec2(c.x + 0.22f * h, c.y + 0.26f * h), ImVec2(c.x + 0.78f * h, c.y + 0.74f * h), k, 2.0f);
    dl->AddLine(ImVec2(c.x + 0.78f * h, c.y + 0.26f * h), ImVec2(c.x + 0.22f * h, c.y + 0.74f * h), k, 2.0f);
  }
  ImGui::Dummy(ImVec2(h, h));
  note(ok ? "mark_ok" : "mark_bad", "");
}

void eyebrow_tracked(const char *text) {
  const LauncherTheme &t = *g_th;
  const float h = ImGui::GetTextLineHeight();
  const ImVec2 c = ImGui::GetCursorScreenPos();
  ImDrawList *dl = ImGui::GetWindowDrawList();
  const ImU32 k = u32(t.accent_text);
  dl->AddRectFilled(ImVec2(c.x, c.y + 0.12f * h), ImVec2(c.x + 3, c.y + 0.9f * h), k, 1.5f);
  const char *s = text ? text : "";
  float x = c.x + 10;
  for (const char *p = s; *p; p++) {
    dl->AddText(ImVec2(x, c.y), k, p, p + 1);
    // The extra 2.2 after each letter makes the tracking, which ImGui text does not offer; this is
    // why the letters are drawn singly. x also sums up the width that the Dummy then reserves.
    x += ImGui::CalcTextSize(p, p + 1).x + 2.2f;
  }
  ImGui::Dummy(ImVec2(x - c.x, h));
  note("eyebrow", s);
  ImGui::Spacing();
}

namespace {
const char kEllipsis[] = "\xE2\x80\xA6";

// Cuts to size - 1 bytes and always terminates: 10 bytes into a size of 8 leave 7 and the zero.
// size must be at least 1, which elide_left ensures.
void copy_cut(const char *text, char *out, int size) {
  const int n = int(std::strlen(text));
  const int m = n < size - 1 ? n : size - 1;
  std::memcpy(out, text, size_t(m));
  out[m] = 0;
}
}  // namespace

// Keeps the end of the text, dropping characters from the front until the rest fits behind an
// ellipsis. Candidates go from longest to shortest, so the first that fits keeps the most.
void elide_left(const char *text, float width, char *out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  const char *s = text ? text : "";
  if (ImGui::CalcTextSize(s).x <= width) {
    copy_cut(s, out, size);
    return;
  }
  std::string candidate;
  const size_t n = std::strlen(s);
  for (size_t k = 1; k < n; k++) {
    // Only whole characters: a cut inside a UTF-8 sequence would show as a stray glyph.
    if ((static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) continue;
    candidate.assign(kEllipsis).append(s + k, n - k);
    if (ImGui::CalcTextSize(candidate.c_str()).x <= width) {
      copy_cut(candidate.c_str(), out, size);
      return;
    }
  }
  // Reached when not even the last character fits; the ellipsis is then written without a width
  // test.
  copy_cut(kEllipsis, out, size);
}

// The smaller of the two ratios keeps the whole picture inside the box: 200 x 100 in 240 x 20
// gives 1.2 and 0.2, so 40 x 20. Small pictures are enlarged in the same way, and an empty size
// returns zero before any division.
ImVec2 image_fit_size(int width, int height, float box_w, float box_h) {
  if (width <= 0 || height <= 0) return ImVec2(0, 0);
  const float s = std::fmin(box_w / float(width), box_h / float(height));
  return ImVec2(float(width) * s, float(height) * s);
}

// A drawn picture takes only its fitted size, while a missing one reserves the whole box, so the
// layout may differ between the two.
void image_fit(uint32_t texture, int width, int height, float box_w, float box_h) {
  if (texture && width > 0 && height > 0) {
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)),
                 image_fit_size(width, height, box_w, box_h));
    note("image", "");
  } else {
    ImGui::Dummy(ImVec2(box_w, box_h));
    note("image_box", "");
  }
}

}  // namespace kui
