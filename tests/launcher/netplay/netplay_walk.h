// Walking the netplay screens in process: finding items by label or by the row they stand in,
// typing, clicking, right-clicking and dragging with the mouse as a person would. The in-process
// tests use it to drive the screens; the window journeys use it to find where to click.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ui_harness.h"

namespace netplay_walk {

inline ImVec2 centre(const kui::LoggedItem *i) { return ImVec2((i->min.x + i->max.x) / 2, (i->min.y + i->max.y) / 2); }

// The last item drawn with that label (a modal's button comes after the page's).
inline const kui::LoggedItem *last(const UiHarness &, const std::string &label, const char *kind = nullptr) {
  const kui::LoggedItem *found = nullptr;
  for (const kui::LoggedItem &i : kui::log_items())
    if (i.label == label && (!kind || i.kind == kind)) found = &i;
  return found;
}

// The centre of the last item with that label; a failure (and the origin) when there is none.
inline ImVec2 centre_of(const UiHarness &ui, const std::string &label, const char *kind = nullptr) {
  const kui::LoggedItem *found = last(ui, label, kind);
  EXPECT_NE(found, nullptr) << label;
  return found ? centre(found) : ImVec2(0, 0);
}

// The item with that label on the same row as a text.
inline const kui::LoggedItem *in_row(const UiHarness &ui, const std::string &row_text, const std::string &label,
                                     const char *kind = nullptr) {
  const kui::LoggedItem *r = ui.find(row_text);
  if (!r) return nullptr;
  const float y = (r->min.y + r->max.y) / 2;
  for (const kui::LoggedItem &i : kui::log_items())
    if (i.label == label && (!kind || i.kind == kind) && i.min.y - 6 <= y && y <= i.max.y + 6) return &i;
  return nullptr;
}

inline bool click_item(UiHarness &ui, LauncherModel &m, const kui::LoggedItem *i, int frames = 3) {
  if (!i) return false;
  ui.click_at((i->min.x + i->max.x) / 2, (i->min.y + i->max.y) / 2, &m);
  ui.frames(m, frames);
  return true;
}

inline void click(UiHarness &ui, LauncherModel &m, ImVec2 p, int frames = 4) {
  ui.click_at(p.x, p.y, &m);
  ui.frames(m, frames);
}

inline void right_click(UiHarness &ui, LauncherModel &m, ImVec2 p) {
  ui.move(p.x, p.y, &m);
  for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.clicks = 1;
    e.button.x = int(p.x);
    e.button.y = int(p.y);
    ui.send(e, &m);
  }
  ui.frames(m, 4);
}

inline void type(UiHarness &ui, LauncherModel &m, const char *text, int frames = 2) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
  ui.send(e, &m);
  ui.frames(m, frames);
}

// Presses the mouse at one point, moves it in steps to another and lets go there.
inline void drag(UiHarness &ui, LauncherModel &m, ImVec2 from, ImVec2 to) {
  ui.move(from.x, from.y, &m);
  ui.frames(m, 1);
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = int(from.x);
  e.button.y = int(from.y);
  ui.send(e, &m);
  ui.frames(m, 2);
  for (int s = 1; s <= 6; s++) {
    ui.move(from.x + (to.x - from.x) * float(s) / 6, from.y + (to.y - from.y) * float(s) / 6, &m);
    ui.frames(m, 1);
  }
  e.type = SDL_MOUSEBUTTONUP;
  e.button.x = int(to.x);
  e.button.y = int(to.y);
  ui.send(e, &m);
  ui.frames(m, 3);
}

}  // namespace netplay_walk
