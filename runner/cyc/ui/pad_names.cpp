/*
 * Turns one integer code into display text by testing three ranges in turn: buttons, axis halves,
 * then chords. Buttons and axes index fixed name tables, while a chord is built by walking its
 * bits through the button table. A code outside the ranges leaves the buffer empty, and that
 * emptiness is the false result.
 */
#include "ui/pad_names.h"

#include <cstdio>

namespace {

constexpr int BUTTONS = 21;  // SDL controller buttons 0..20
constexpr int AXES = 6;      // left X, left Y, right X, right Y, the two triggers
constexpr int32_t AXIS_BASE = 100;
constexpr int32_t CHORD_BASE = 1000;

const char *const BUTTON_SHOWN[BUTTONS] = {
    "A",        "B",          "X",          "Y",           "Back",  "Guide",    "Start",
    "L3",       "R3",         "LB",         "RB",          "D-Pad Up", "D-Pad Down", "D-Pad Left",
    "D-Pad Right", "Share",   "Paddle 1",   "Paddle 2",    "Paddle 3", "Paddle 4", "Touchpad"};
const char *const AXIS_SHOWN[AXES][2] = {
    {"L-Stick Left", "L-Stick Right"}, {"L-Stick Up", "L-Stick Down"}, {"R-Stick Left", "R-Stick Right"},
    {"R-Stick Up", "R-Stick Down"},    {"LT-", "LT"},                  {"RT-", "RT"}};

}  // namespace

bool cyc_pad_display_name(int32_t code, char *buf, size_t size) {
  if (!size) return false;
  buf[0] = 0;
  if (code >= 1 && code <= BUTTONS) {
    std::snprintf(buf, size, "%s", BUTTON_SHOWN[code - 1]);
  } else if (code >= AXIS_BASE && code < AXIS_BASE + 2 * AXES) {
    // Code 109 gives (109 - 100) / 2 = 4 and low bit 1, so "LT"; this works because AXIS_BASE is
    // even.
    std::snprintf(buf, size, "%s", AXIS_SHOWN[(code - AXIS_BASE) / 2][code & 1]);
  } else if (code > CHORD_BASE && code - CHORD_BASE < (1 << BUTTONS)) {
    const uint32_t bits = (uint32_t)(code - CHORD_BASE);
    size_t used = 0;
    // Names follow bit order: 1003 leaves bits 0 and 1, giving "A + B".
    for (int b = 0; b < BUTTONS; b++) {
      if (!(bits & (1u << b))) continue;
      const int w = std::snprintf(buf + used, size - used, "%s%s", used ? " + " : "", BUTTON_SHOWN[b]);
      // Stopping here keeps used below size, so size - used cannot wrap.
      if (w < 0 || (size_t)w >= size - used) break;  // cut and ended by snprintf
      used += (size_t)w;
    }
  }
  return buf[0] != 0;
}
