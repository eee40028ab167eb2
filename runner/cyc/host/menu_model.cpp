// The runtime menu model: sections and folders derived from the rows' paths, navigation, value
// changes through the host's callbacks, confirmations, text editing, status line and toast.
// Draws nothing and never reads host state except through the callbacks; main thread only.
#include "host/menu_model.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char *effective_path(const KelmRuntimeUiItem *item) {
  return item->path && item->path[0] ? item->path : "Settings";
}

// No leading "/", no empty component.
bool path_valid(const char *p) {
  if (p[0] == '/') return false;
  size_t n = std::strlen(p);
  if (n == 0 || p[n - 1] == '/') return false;
  return std::strstr(p, "//") == nullptr;
}

void copy_cut(char *out, size_t size, const char *text) {
  if (!out || size == 0) return;
  size_t n = text ? std::strlen(text) : 0;
  if (n > size - 1) n = size - 1;
  if (n) std::memcpy(out, text, n);
  out[n] = 0;
}

bool section_ok(const KelmRuntimeUi *ui) { return ui->section < ui->section_count; }

// The page path of the current section and folder; false when the section is out of range.
bool page_path(const KelmRuntimeUi *ui, char out[256]) {
  if (!section_ok(ui)) return false;
  if (ui->folder[0])
    std::snprintf(out, 256, "%s/%s", ui->sections[ui->section], ui->folder);
  else
    copy_cut(out, 256, ui->sections[ui->section]);
  return true;
}

// The folder an item names on the page (its next component below the page path), or false.
bool names_folder(const char *path, const char *page, size_t page_len, const char **name, size_t *len) {
  if (std::strncmp(path, page, page_len) != 0 || path[page_len] != '/') return false;
  const char *start = path + page_len + 1;
  const char *slash = std::strchr(start, '/');
  *name = start;
  *len = slash ? (size_t)(slash - start) : std::strlen(start);
  return true;
}

struct PageEntry {
  const KelmRuntimeUiItem *item;  // null for a folder entry
  const char *folder;             // folder name (not terminated), for folder entries
  size_t folder_len;
};

// Walks the current page: the number of entries, and entry `want` in *found when it exists.
uint64_t page_walk(const KelmRuntimeUi *ui, uint64_t want, PageEntry *found) {
  char page[256];
  if (!page_path(ui, page)) return 0;
  size_t page_len = std::strlen(page);
  const KelmRuntimeUiItem *items = ui->spec.items;
  uint64_t count = 0;
  for (uint64_t i = 0; i < ui->spec.item_count; i++) {
    const char *p = effective_path(&items[i]);
    if (!path_valid(p)) continue;
    PageEntry e = {};
    if (std::strcmp(p, page) == 0) {
      e.item = &items[i];
    } else if (names_folder(p, page, page_len, &e.folder, &e.folder_len)) {
      bool seen = false;
      for (uint64_t j = 0; j < i && !seen; j++) {
        const char *q = effective_path(&items[j]);
        const char *name;
        size_t len;
        if (path_valid(q) && names_folder(q, page, page_len, &name, &len) && len == e.folder_len &&
            std::memcmp(name, e.folder, len) == 0)
          seen = true;
      }
      if (seen) continue;
    } else {
      continue;
    }
    if (count == want && found) *found = e;
    count++;
  }
  return count;
}

void status_for(KelmRuntimeUi *ui, const char *text, int32_t frames) {
  copy_cut(ui->status, sizeof ui->status, text);
  ui->status_frames = ui->status[0] ? frames : 0;
}

void reset_place(KelmRuntimeUi *ui) {
  ui->entry = 0;
  ui->folder[0] = 0;
  ui->folder_depth = 0;
}

void changed(KelmRuntimeUi *ui) {
  status_for(ui, "Saved", 90);
  ui->pending_confirm = nullptr;
  if (ui->spec.on_saved) ui->spec.on_saved(ui->spec.user);
}

const char *confirm_prompt(const KelmRuntimeUi *ui, const KelmRuntimeUiItem *item) {
  if (!ui->confirm_texts || item < ui->spec.items || item >= ui->spec.items + ui->spec.item_count) return nullptr;
  return ui->confirm_texts[item - ui->spec.items];
}

int wrap_step(uint64_t value, uint64_t count, int forward) {
  if (count == 0) return 0;
  if (forward) return (int)(value + 1 >= count ? 0 : value + 1);
  return (int)(value == 0 || value > count ? count - 1 : value - 1);
}

void adjust_value(KelmRuntimeUi *ui, const KelmRuntimeUiItem *item, int direction, int repeat) {
  const KelmRuntimeUiSpec &s = ui->spec;
  int v = 0;
  if (!s.set_value || !s.get_value || !s.get_value(s.user, item, &v)) return;
  int64_t next = v;
  int dir = direction < 0 ? -1 : 1;
  if (item->kind == KELM_UI_TOGGLE) {
    if (repeat) return;
    next = v == 0 ? 1 : 0;
  } else if (item->kind == KELM_UI_RANGE) {
    int64_t step = item->step < 1 ? 1 : item->step;
    next = (int64_t)v + dir * step;
    if (next < item->min) next = item->min;
    if (next > item->max) next = item->max;
  } else {
    int64_t n = item->choice_count ? (int64_t)item->choice_count : (int64_t)item->max - item->min + 1;
    if (n < 1) return;
    if (item->choice_values) {
      int64_t index = 0;
      for (int64_t i = 0; i < n; i++)
        if (item->choice_values[i] == v) {
          index = i;
          break;
        }
      next = item->choice_values[(index + dir + n) % n];
    } else {
      int64_t r = (((int64_t)v - item->min + n + dir) % n + n) % n;
      next = item->min + r;
    }
  }
  if (next == v) return;
  if (s.set_value(s.user, item, (int)next)) changed(ui);
}

}  // namespace

// ---- Creation and lifetime

KelmRuntimeUi *kelm_runtime_ui_create(const KelmRuntimeUiSpec *spec) {
  if (!spec || !spec->items || spec->item_count == 0) return nullptr;
  KelmRuntimeUi *ui = static_cast<KelmRuntimeUi *>(std::calloc(1, sizeof(KelmRuntimeUi)));
  if (!ui) return nullptr;
  ui->sections = static_cast<char **>(std::calloc(spec->item_count, sizeof(char *)));
  if (!ui->sections) {
    std::free(ui);
    return nullptr;
  }
  ui->spec = *spec;
  ui->backdrop_dim = 150.0f / 255.0f;
  ui->backdrop_opacity = 1.0f;
  for (uint64_t i = 0; i < spec->item_count; i++) {
    const char *p = effective_path(&spec->items[i]);
    if (!path_valid(p)) continue;
    const char *slash = std::strchr(p, '/');
    size_t len = slash ? (size_t)(slash - p) : std::strlen(p);
    bool known = false;
    for (uint64_t k = 0; k < ui->section_count && !known; k++)
      known = std::strlen(ui->sections[k]) == len && std::memcmp(ui->sections[k], p, len) == 0;
    if (known) continue;
    char *copy = static_cast<char *>(std::malloc(len + 1));
    if (!copy) continue;
    std::memcpy(copy, p, len);
    copy[len] = 0;
    ui->sections[ui->section_count++] = copy;
  }
  return ui;
}

void kelm_runtime_ui_destroy(KelmRuntimeUi *ui) {
  if (!ui) return;
  if (ui->open && ui->spec.on_open_close) ui->spec.on_open_close(ui->spec.user, 0);
  for (uint64_t i = 0; i < ui->section_count; i++) std::free(ui->sections[i]);
  std::free(ui->sections);
  std::free(ui->owned_items);
  std::free(ui->owned_choice_labels);
  std::free(ui->owned_choice_values);
  std::free(ui->confirm_texts);
  std::free(ui);
}

// ---- Open and close

int kelm_runtime_ui_is_open(const KelmRuntimeUi *ui) { return ui && ui->open ? 1 : 0; }

void kelm_runtime_ui_open(KelmRuntimeUi *ui) {
  if (!ui) return;
  ui->in_section = 0;
  reset_place(ui);
  if (!ui->open) {
    ui->open = 1;
    if (ui->spec.on_open_close) ui->spec.on_open_close(ui->spec.user, 1);
  }
}

void kelm_runtime_ui_close(KelmRuntimeUi *ui) {
  if (!ui) return;
  ui->editing_text = 0;
  if (ui->pending_confirm) {
    ui->pending_confirm = nullptr;
    ui->status[0] = 0;
    ui->status_frames = 0;
  }
  if (ui->open) {
    ui->open = 0;
    ui->in_section = 0;
    ui->folder[0] = 0;
    ui->folder_depth = 0;
    if (ui->spec.on_open_close) ui->spec.on_open_close(ui->spec.user, 0);
  }
}

// ---- Navigation

int kelm_runtime_ui_handle_input(KelmRuntimeUi *ui, int code, int pressed, int repeat) {
  if (!ui) return 0;
  if (!ui->open) {
    if (code != KELM_UI_IN_MENU || !pressed || repeat) return 0;
    kelm_runtime_ui_open(ui);
    return 1;
  }
  if (!pressed || code < 0 || code > 6) return 1;
  switch (code) {
    case KELM_UI_IN_MENU:
      if (!repeat) kelm_runtime_ui_close(ui);
      break;
    case KELM_UI_IN_BACK:
      if (repeat) break;
      if (!ui->in_section)
        kelm_runtime_ui_close(ui);
      else if (ui->folder[0])
        kelm_runtime_ui_leave_folder(ui);
      else
        kelm_runtime_ui_leave_section(ui);
      break;
    case KELM_UI_IN_UP:
    case KELM_UI_IN_DOWN: {
      int forward = code == KELM_UI_IN_DOWN;
      if (!ui->in_section)
        ui->section = (uint64_t)wrap_step(ui->section, ui->section_count, forward);
      else
        ui->entry = (uint64_t)wrap_step(ui->entry, kelm_runtime_ui_page_entry_count(ui), forward);
      break;
    }
    case KELM_UI_IN_LEFT:
    case KELM_UI_IN_RIGHT:
      if (ui->in_section) kelm_runtime_ui_adjust_current(ui, code == KELM_UI_IN_LEFT ? -1 : 1, 0, repeat);
      break;
    case KELM_UI_IN_ACCEPT:
      if (ui->in_section)
        kelm_runtime_ui_adjust_current(ui, 1, 1, repeat);
      else if (!repeat && section_ok(ui))
        kelm_runtime_ui_enter_section(ui, ui->section);
      break;
  }
  return 1;
}

void kelm_runtime_ui_adjust_current(KelmRuntimeUi *ui, int direction, int activate, int repeat) {
  if (!ui || !section_ok(ui)) return;
  PageEntry e = {};
  if (ui->entry >= page_walk(ui, ui->entry, &e)) return;
  if (!e.item) {
    if (activate && !repeat && ui->folder_depth <= 7) kelm_runtime_ui_enter_folder(ui, ui->entry);
    return;
  }
  const KelmRuntimeUiItem *item = e.item;
  const KelmRuntimeUiSpec &s = ui->spec;
  if (s.is_enabled && !s.is_enabled(s.user, item)) return;
  switch (item->kind) {
    case KELM_UI_PARAGRAPH:
    case KELM_UI_DRAWING:
      return;
    case KELM_UI_ACTION: {
      if (!activate || repeat || !s.run_action) return;
      const char *prompt = confirm_prompt(ui, item);
      if (prompt && !kelm_runtime_ui_confirm(ui, item, prompt)) return;
      if (s.run_action(s.user, item)) {
        status_for(ui, "Done", 90);
        ui->pending_confirm = nullptr;
      }
      return;
    }
    case KELM_UI_TEXT:
      if (!activate || repeat) return;
      ui->edit_buffer[0] = 0;
      if (s.get_text && !s.get_text(s.user, item, ui->edit_buffer, sizeof ui->edit_buffer)) ui->edit_buffer[0] = 0;
      ui->edit_buffer[sizeof ui->edit_buffer - 1] = 0;
      ui->editing_text = 1;
      return;
    case KELM_UI_TOGGLE:
    case KELM_UI_RANGE:
    case KELM_UI_CHOICE:
      adjust_value(ui, item, direction, repeat);
      return;
    default:
      return;
  }
}

int kelm_runtime_ui_item_enabled(const KelmRuntimeUi *ui, const KelmRuntimeUiItem *item) {
  if (!ui || !item) return 0;
  return !ui->spec.is_enabled || ui->spec.is_enabled(ui->spec.user, item) ? 1 : 0;
}

// ---- Pages, folders and sections

uint64_t kelm_runtime_ui_page_entry_count(const KelmRuntimeUi *ui) {
  return ui ? page_walk(ui, UINT64_MAX, nullptr) : 0;
}

const KelmRuntimeUiItem *kelm_runtime_ui_page_entry(const KelmRuntimeUi *ui, uint64_t n, char *name, size_t size) {
  if (name && size) name[0] = 0;
  if (!ui) return nullptr;
  PageEntry e = {};
  if (n >= page_walk(ui, n, &e)) return nullptr;
  if (!e.item && name && size) {
    size_t len = e.folder_len < size - 1 ? e.folder_len : size - 1;
    std::memcpy(name, e.folder, len);
    name[len] = 0;
  }
  return e.item;
}

int kelm_runtime_ui_enter_folder(KelmRuntimeUi *ui, uint64_t n) {
  if (!ui || ui->folder_depth >= 8 || !section_ok(ui)) return 0;
  PageEntry e = {};
  if (n >= page_walk(ui, n, &e) || e.item) return 0;
  size_t old = std::strlen(ui->folder);
  size_t grown = old + (old ? 1 : 0) + e.folder_len;
  if (grown > 191) return 0;
  if (old) ui->folder[old++] = '/';
  std::memcpy(ui->folder + old, e.folder, e.folder_len);
  ui->folder[old + e.folder_len] = 0;
  ui->folder_stack[ui->folder_depth++] = n;
  ui->entry = 0;
  return 1;
}

int kelm_runtime_ui_leave_folder(KelmRuntimeUi *ui) {
  if (!ui || !ui->folder[0]) return 0;
  char *slash = std::strrchr(ui->folder, '/');
  if (slash)
    *slash = 0;
  else
    ui->folder[0] = 0;
  if (ui->folder_depth > 0)
    ui->entry = ui->folder_stack[--ui->folder_depth];
  else
    ui->entry = 0;
  return 1;
}

void kelm_runtime_ui_page_title(const KelmRuntimeUi *ui, char *out, size_t size) {
  if (!out || size == 0) return;
  out[0] = 0;
  char page[256];
  if (!ui || !page_path(ui, page)) return;
  size_t n = 0;
  for (const char *p = page; *p && n + 4 < size; p++) {
    if (*p == '/') {
      std::memcpy(out + n, " > ", 3);
      n += 3;
    } else {
      out[n++] = *p;
    }
  }
  out[n] = 0;
}

void kelm_runtime_ui_enter_section(KelmRuntimeUi *ui, uint64_t index) {
  if (!ui || index >= ui->section_count) return;
  ui->section = index;
  ui->in_section = 1;
  reset_place(ui);
}

void kelm_runtime_ui_leave_section(KelmRuntimeUi *ui) {
  if (!ui) return;
  ui->in_section = 0;
  reset_place(ui);
}

uint64_t kelm_runtime_ui_section_item_count(const KelmRuntimeUi *ui, uint64_t section) {
  if (!ui || section >= ui->section_count) return 0;
  uint64_t n = 0;
  for (uint64_t i = 0; i < ui->spec.item_count; i++)
    if (std::strcmp(effective_path(&ui->spec.items[i]), ui->sections[section]) == 0) n++;
  return n;
}

const KelmRuntimeUiItem *kelm_runtime_ui_section_item(const KelmRuntimeUi *ui, uint64_t section, uint64_t n) {
  if (!ui || section >= ui->section_count) return nullptr;
  for (uint64_t i = 0; i < ui->spec.item_count; i++)
    if (std::strcmp(effective_path(&ui->spec.items[i]), ui->sections[section]) == 0 && n-- == 0)
      return &ui->spec.items[i];
  return nullptr;
}

// ---- Values and texts

int kelm_runtime_ui_current_value(const KelmRuntimeUi *ui, const KelmRuntimeUiItem *item, int *out) {
  if (!ui || !ui->spec.get_value || !out) return 0;
  return ui->spec.get_value(ui->spec.user, item, out) ? 1 : 0;
}

void kelm_runtime_ui_current_text(const KelmRuntimeUi *ui, const KelmRuntimeUiItem *item, char *buf, size_t size) {
  if (!buf || size == 0) return;
  buf[0] = 0;
  if (ui && ui->spec.get_text && !ui->spec.get_text(ui->spec.user, item, buf, size)) buf[0] = 0;
  buf[size - 1] = 0;
}

int kelm_runtime_ui_commit_text(KelmRuntimeUi *ui, const KelmRuntimeUiItem *item, const char *text) {
  if (!ui || !ui->spec.set_text || !ui->spec.set_text(ui->spec.user, item, text)) return 0;
  changed(ui);
  return 1;
}

int kelm_runtime_ui_wants_text_input(const KelmRuntimeUi *ui) { return ui && ui->open && ui->editing_text ? 1 : 0; }

// ---- Backdrop, status, confirmation and toast

static float clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

void kelm_runtime_ui_set_backdrop(KelmRuntimeUi *ui, float dim, float opacity) {
  if (!ui) return;
  ui->backdrop_dim = clamp01(dim);
  ui->backdrop_opacity = clamp01(opacity);
}

void kelm_runtime_ui_set_status(KelmRuntimeUi *ui, const char *text) {
  if (!ui) return;
  ui->pending_confirm = nullptr;
  status_for(ui, text, 180);
}

int kelm_runtime_ui_confirm(KelmRuntimeUi *ui, const KelmRuntimeUiItem *item, const char *prompt) {
  if (!ui || !item) return 0;
  const KelmRuntimeUiItem *p = ui->pending_confirm;
  if (p && ui->status_frames != 0 && std::strcmp(p->key ? p->key : "", item->key ? item->key : "") == 0) {
    ui->pending_confirm = nullptr;
    return 1;
  }
  status_for(ui, prompt ? prompt : "Press again to confirm", 180);
  ui->pending_confirm = item;
  return 0;
}

void kelm_runtime_ui_set_toast(KelmRuntimeUi *ui, const char *title, const char *body) {
  if (!ui) return;
  copy_cut(ui->toast_title, sizeof ui->toast_title, title);
  copy_cut(ui->toast_body, sizeof ui->toast_body, body);
}

int kelm_runtime_ui_toast_visible(const KelmRuntimeUi *ui) {
  return ui && (ui->toast_title[0] || ui->toast_body[0]) ? 1 : 0;
}
