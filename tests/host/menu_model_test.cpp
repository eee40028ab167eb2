// The runtime menu model as tables of scenarios: sections and folders from paths, the seven input
// codes, value changes through the host's callbacks, two-press confirmations, text editing.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/menu_model.h"

namespace {

// A host whose values live in a map keyed by the row keys; it records every callback.
struct Host {
  std::map<std::string, int> values;
  std::map<std::string, std::string> texts;
  std::vector<std::string> calls;
  std::string disabled;  // key that is_enabled refuses
  bool refuse_set = false;
};

int get_value(void *u, const KelmRuntimeUiItem *it, int *v) {
  Host *h = static_cast<Host *>(u);
  auto f = h->values.find(it->key);
  if (f == h->values.end()) return 0;
  *v = f->second;
  return 1;
}
int set_value(void *u, const KelmRuntimeUiItem *it, int v) {
  Host *h = static_cast<Host *>(u);
  h->calls.push_back(std::string("set ") + it->key + "=" + std::to_string(v));
  if (h->refuse_set) return 0;
  h->values[it->key] = v;
  return 1;
}
int run_action(void *u, const KelmRuntimeUiItem *it) {
  static_cast<Host *>(u)->calls.push_back(std::string("run ") + it->key);
  return 1;
}
int is_enabled(void *u, const KelmRuntimeUiItem *it) { return static_cast<Host *>(u)->disabled != it->key; }
void on_saved(void *u) { static_cast<Host *>(u)->calls.push_back("saved"); }
void on_open_close(void *u, int open) { static_cast<Host *>(u)->calls.push_back(open ? "opened" : "closed"); }
int get_text(void *u, const KelmRuntimeUiItem *it, char *buf, size_t size) {
  Host *h = static_cast<Host *>(u);
  auto f = h->texts.find(it->key);
  if (f == h->texts.end()) return 0;
  std::snprintf(buf, size, "%s", f->second.c_str());
  return 1;
}
int set_text(void *u, const KelmRuntimeUiItem *it, const char *text) {
  static_cast<Host *>(u)->texts[it->key] = text;
  return 1;
}

KelmRuntimeUiSpec spec_for(Host *h, const KelmRuntimeUiItem *items, size_t n) {
  KelmRuntimeUiSpec s = {};
  s.items = items;
  s.item_count = n;
  s.user = h;
  s.get_value = get_value;
  s.set_value = set_value;
  s.run_action = run_action;
  s.is_enabled = is_enabled;
  s.on_saved = on_saved;
  s.on_open_close = on_open_close;
  s.get_text = get_text;
  s.set_text = set_text;
  return s;
}

KelmRuntimeUiItem row(const char *key, const char *path, uint32_t kind, int32_t min = 0, int32_t max = 1,
                      int32_t step = 1) {
  KelmRuntimeUiItem it = {};
  it.key = key;
  it.path = path;
  it.label = key;
  it.kind = kind;
  it.min = min;
  it.max = max;
  it.step = step;
  return it;
}

std::vector<std::string> sections(const KelmRuntimeUi *ui) {
  std::vector<std::string> out;
  for (uint64_t i = 0; i < ui->section_count; i++) out.push_back(ui->sections[i]);
  return out;
}

// The current page as "key" for items and "[name]" for folders.
std::vector<std::string> page(const KelmRuntimeUi *ui) {
  std::vector<std::string> out;
  for (uint64_t i = 0; i < kelm_runtime_ui_page_entry_count(ui); i++) {
    char name[64];
    const KelmRuntimeUiItem *it = kelm_runtime_ui_page_entry(ui, i, name, sizeof name);
    out.push_back(it ? std::string(it->key) : "[" + std::string(name) + "]");
  }
  return out;
}

using Strings = std::vector<std::string>;

}  // namespace

TEST(MenuModel, SectionsAndFoldersComeFromPathsInOrderOfFirstUse) {
  Host h;
  const KelmRuntimeUiItem items[] = {
      row("a", "", KELM_UI_ACTION),          row("b", "Settings", KELM_UI_ACTION),
      row("c", "Graphics", KELM_UI_ACTION),  row("d", "Graphics/Advanced", KELM_UI_ACTION),
      row("e", "Graphics/Advanced", KELM_UI_ACTION), row("f", "/Audio", KELM_UI_ACTION),
      row("g", "Graphics//Bad", KELM_UI_ACTION),     row("h", "Graphics/", KELM_UI_ACTION),
      row("i", nullptr, KELM_UI_ACTION),
  };
  KelmRuntimeUiSpec s = spec_for(&h, items, 9);
  KelmRuntimeUi *ui = kelm_runtime_ui_create(&s);
  ASSERT_NE(ui, nullptr);
  EXPECT_EQ(sections(ui), (Strings{"Settings", "Graphics"}));
  kelm_runtime_ui_enter_section(ui, 0);
  EXPECT_EQ(page(ui), (Strings{"a", "b", "i"}));
  kelm_runtime_ui_enter_section(ui, 1);
  EXPECT_EQ(page(ui), (Strings{"c", "[Advanced]"}));
  char title[64];
  kelm_runtime_ui_page_title(ui, title, sizeof title);
  EXPECT_STREQ(title, "Graphics");
  ASSERT_EQ(kelm_runtime_ui_enter_folder(ui, 0), 0) << "an item entry is not a folder";
  ASSERT_EQ(kelm_runtime_ui_enter_folder(ui, 1), 1);
  EXPECT_EQ(page(ui), (Strings{"d", "e"}));
  kelm_runtime_ui_page_title(ui, title, sizeof title);
  EXPECT_STREQ(title, "Graphics > Advanced");
  kelm_runtime_ui_page_title(ui, title, 10);  // copies while shorter than size - 4
  EXPECT_STREQ(title, "Graphi");
  EXPECT_EQ(kelm_runtime_ui_leave_folder(ui), 1);
  EXPECT_EQ(ui->entry, 1u) << "the cursor returns to the folder's own entry";
  EXPECT_EQ(kelm_runtime_ui_leave_folder(ui), 0);
  EXPECT_EQ(kelm_runtime_ui_section_item_count(ui, 0), 3u);
  EXPECT_EQ(kelm_runtime_ui_section_item(ui, 1, 0), &items[2]);
  EXPECT_EQ(kelm_runtime_ui_section_item(ui, 1, 1), nullptr);
  kelm_runtime_ui_destroy(ui);

  EXPECT_EQ(kelm_runtime_ui_create(nullptr), nullptr);
  s.item_count = 0;
  EXPECT_EQ(kelm_runtime_ui_create(&s), nullptr);
  s.item_count = 1;
  s.items = nullptr;
  EXPECT_EQ(kelm_runtime_ui_create(&s), nullptr);
}

TEST(MenuModel, NullMenuDoesNothing) {
  EXPECT_EQ(kelm_runtime_ui_handle_input(nullptr, 0, 1, 0), 0);
  EXPECT_EQ(kelm_runtime_ui_is_open(nullptr), 0);
  EXPECT_EQ(kelm_runtime_ui_page_entry_count(nullptr), 0u);
  EXPECT_EQ(kelm_runtime_ui_confirm(nullptr, nullptr, nullptr), 0);
  kelm_runtime_ui_open(nullptr);
  kelm_runtime_ui_close(nullptr);
  kelm_runtime_ui_set_status(nullptr, "x");
  kelm_runtime_ui_destroy(nullptr);
}

// ---- Navigation with the seven input codes

namespace {

struct Step {
  const char *what;
  int code, pressed, repeat;
  int consumed;
  uint32_t open, in_section;
  uint64_t section, entry;
  const char *folder;
};

class MenuNavigation : public ::testing::Test {
 protected:
  Host h;
  // Sections: Display (2 rows), Audio (1 row and folder More with 2 rows), System (1 row).
  KelmRuntimeUiItem items[6] = {
      row("d1", "Display", KELM_UI_ACTION), row("d2", "Display", KELM_UI_ACTION),
      row("a1", "Audio", KELM_UI_ACTION),   row("a2", "Audio/More", KELM_UI_ACTION),
      row("a3", "Audio/More", KELM_UI_ACTION), row("s1", "System", KELM_UI_ACTION),
  };
};

}  // namespace

TEST_F(MenuNavigation, InputCodesMoveThroughSectionsFoldersAndEntries) {
  const Step steps[] = {
      {"closed: a release of menu is not consumed", 0, 0, 0, 0, 0, 0, 0, 0, ""},
      {"closed: a repeated menu press is not consumed", 0, 1, 1, 0, 0, 0, 0, 0, ""},
      {"closed: down is not consumed", 3, 1, 0, 0, 0, 0, 0, 0, ""},
      {"menu opens at the section list", 0, 1, 0, 1, 1, 0, 0, 0, ""},
      {"up from the first section wraps to the last", 2, 1, 0, 1, 1, 0, 2, 0, ""},
      {"down from the last wraps to the first", 3, 1, 0, 1, 1, 0, 0, 0, ""},
      {"down (repeat) moves too", 3, 1, 1, 1, 1, 0, 1, 0, ""},
      {"left outside a section does nothing", 4, 1, 0, 1, 1, 0, 1, 0, ""},
      {"a repeated accept does not enter", 6, 1, 1, 1, 1, 0, 1, 0, ""},
      {"accept enters Audio", 6, 1, 0, 1, 1, 1, 1, 0, ""},
      {"a release inside is consumed and does nothing", 3, 0, 0, 1, 1, 1, 1, 0, ""},
      {"a code above 6 is consumed and does nothing", 9, 1, 0, 1, 1, 1, 1, 0, ""},
      {"down to the folder entry", 3, 1, 0, 1, 1, 1, 1, 1, ""},
      {"down wraps over the page's two entries", 3, 1, 0, 1, 1, 1, 1, 0, ""},
      {"up wraps to the folder", 2, 1, 0, 1, 1, 1, 1, 1, ""},
      {"a repeated accept does not enter a folder", 6, 1, 1, 1, 1, 1, 1, 1, ""},
      {"accept enters the folder", 6, 1, 0, 1, 1, 1, 1, 0, "More"},
      {"down inside the folder", 3, 1, 0, 1, 1, 1, 1, 1, "More"},
      {"a repeated back does nothing", 1, 1, 1, 1, 1, 1, 1, 1, "More"},
      {"back leaves the folder onto its entry", 1, 1, 0, 1, 1, 1, 1, 1, ""},
      {"back leaves the section", 1, 1, 0, 1, 1, 0, 1, 0, ""},
      {"back at the section list closes", 1, 1, 0, 1, 0, 0, 1, 0, ""},
      {"menu reopens with the section kept", 0, 1, 0, 1, 1, 0, 1, 0, ""},
      {"accept enters Audio again", 6, 1, 0, 1, 1, 1, 1, 0, ""},
      {"a repeated menu press does not close", 0, 1, 1, 1, 1, 1, 1, 0, ""},
      {"menu closes from inside a section", 0, 1, 0, 1, 0, 0, 1, 0, ""},
  };
  KelmRuntimeUiSpec s = spec_for(&h, items, 6);
  KelmRuntimeUi *ui = kelm_runtime_ui_create(&s);
  ASSERT_NE(ui, nullptr);
  for (const Step &st : steps) {
    SCOPED_TRACE(st.what);
    EXPECT_EQ(kelm_runtime_ui_handle_input(ui, st.code, st.pressed, st.repeat), st.consumed);
    EXPECT_EQ(ui->open, st.open);
    EXPECT_EQ(ui->in_section, st.in_section);
    EXPECT_EQ(ui->section, st.section);
    EXPECT_EQ(ui->entry, st.entry);
    EXPECT_STREQ(ui->folder, st.folder);
  }
  EXPECT_EQ(h.calls, (Strings{"opened", "closed", "opened", "closed"})) << "once per change of open";
  kelm_runtime_ui_open(ui);
  kelm_runtime_ui_destroy(ui);
  EXPECT_EQ(h.calls.back(), "closed") << "destroying an open menu closes it first";
}

TEST_F(MenuNavigation, FoldersStopAtDepthEightAndAt191Characters) {
  // One chain of folders nine deep, and one whose path grows past 191 characters.
  std::string deep = "S", lng = "L";
  for (int i = 0; i < 9; i++) deep += "/f" + std::to_string(i);
  std::string part(60, 'x');
  for (int i = 0; i < 4; i++) lng += "/" + part;
  KelmRuntimeUiItem rows[2] = {row("deep", deep.c_str(), KELM_UI_ACTION), row("long", lng.c_str(), KELM_UI_ACTION)};
  KelmRuntimeUiSpec s = spec_for(&h, rows, 2);
  KelmRuntimeUi *ui = kelm_runtime_ui_create(&s);
  ASSERT_NE(ui, nullptr);
  kelm_runtime_ui_open(ui);
  kelm_runtime_ui_enter_section(ui, 0);
  for (int i = 0; i < 8; i++) ASSERT_EQ(kelm_runtime_ui_enter_folder(ui, 0), 1) << "depth " << i;
  EXPECT_EQ(ui->folder_depth, 8u);
  EXPECT_EQ(kelm_runtime_ui_enter_folder(ui, 0), 0) << "no ninth level";
  kelm_runtime_ui_handle_input(ui, KELM_UI_IN_ACCEPT, 1, 0);
  EXPECT_EQ(ui->folder_depth, 8u);

  kelm_runtime_ui_enter_section(ui, 1);  // folder path: 60, 121, 182, then 243 characters
  for (int i = 0; i < 3; i++) ASSERT_EQ(kelm_runtime_ui_enter_folder(ui, 0), 1) << "level " << i;
  EXPECT_EQ(std::strlen(ui->folder), 182u);
  EXPECT_EQ(kelm_runtime_ui_enter_folder(ui, 0), 0);
  EXPECT_EQ(std::strlen(ui->folder), 182u);
  kelm_runtime_ui_destroy(ui);
}

// ---- Values

namespace {

struct ValueCase {
  const char *name;
  KelmRuntimeUiItem item;
  int start;
  int code, repeat;  // one input inside the section on the item
  int expect;
  bool set_called;
};

void PrintTo(const ValueCase &c, std::ostream *os) { *os << c.name; }

const char *const kThree[] = {"a", "b", "c"};
const int32_t kValues[] = {10, 20, 30};

KelmRuntimeUiItem choice(const int32_t *values, int32_t min = 0, int32_t max = 2) {
  KelmRuntimeUiItem it = row("k", "S", KELM_UI_CHOICE, min, max);
  it.choices = kThree;
  it.choice_count = 3;
  it.choice_values = values;
  return it;
}

class MenuValues : public ::testing::TestWithParam<ValueCase> {};

}  // namespace

TEST_P(MenuValues, OneInputChangesTheValueAsTheKindSays) {
  const ValueCase &c = GetParam();
  Host h;
  h.values["k"] = c.start;
  KelmRuntimeUiItem it = c.item;
  it.key = "k";
  KelmRuntimeUiSpec s = spec_for(&h, &it, 1);
  KelmRuntimeUi *ui = kelm_runtime_ui_create(&s);
  ASSERT_NE(ui, nullptr);
  kelm_runtime_ui_open(ui);
  kelm_runtime_ui_enter_section(ui, 0);
  h.calls.clear();
  EXPECT_EQ(kelm_runtime_ui_handle_input(ui, c.code, 1, c.repeat), 1);
  EXPECT_EQ(h.values["k"], c.expect);
  if (c.set_called) {
    EXPECT_EQ(h.calls, (Strings{"set k=" + std::to_string(c.expect), "saved"}));
    EXPECT_STREQ(ui->status, "Saved");
    EXPECT_EQ(ui->status_frames, 90);
  } else {
    EXPECT_TRUE(h.calls.empty());
    EXPECT_EQ(ui->status_frames, 0);
  }
  kelm_runtime_ui_destroy(ui);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MenuValues,
    ::testing::Values(
        ValueCase{"toggle_right_flips", row("", "S", KELM_UI_TOGGLE), 0, 5, 0, 1, true},
        ValueCase{"toggle_left_flips_too", row("", "S", KELM_UI_TOGGLE), 0, 4, 0, 1, true},
        ValueCase{"toggle_nonzero_becomes_0", row("", "S", KELM_UI_TOGGLE), 7, 6, 0, 0, true},
        ValueCase{"toggle_held_right_does_not_flip", row("", "S", KELM_UI_TOGGLE), 0, 5, 1, 0, false},
        ValueCase{"range_held_right_steps", row("", "S", KELM_UI_RANGE, 0, 100, 5), 50, 5, 1, 55, true},
        ValueCase{"range_accept_steps_up", row("", "S", KELM_UI_RANGE, 0, 100, 5), 50, 6, 0, 55, true},
        ValueCase{"range_left_steps_down", row("", "S", KELM_UI_RANGE, 0, 100, 5), 50, 4, 0, 45, true},
        ValueCase{"range_step_below_1_counts_1", row("", "S", KELM_UI_RANGE, 0, 10, 0), 3, 5, 0, 4, true},
        ValueCase{"range_clamped_at_max", row("", "S", KELM_UI_RANGE, 0, 100, 10), 95, 5, 0, 100, true},
        ValueCase{"range_at_max_calls_nothing", row("", "S", KELM_UI_RANGE, 0, 100, 10), 100, 5, 0, 100, false},
        ValueCase{"range_clamped_at_min", row("", "S", KELM_UI_RANGE, 1, 8, 1), -5, 4, 0, 1, true},
        ValueCase{"choice_accept_selects_next", choice(nullptr), 1, 6, 0, 2, true},
        ValueCase{"choice_wraps_forward", choice(nullptr), 2, 5, 0, 0, true},
        ValueCase{"choice_wraps_backward", choice(nullptr), 0, 4, 0, 2, true},
        ValueCase{"choice_min_offset_wraps", choice(nullptr, -1, 1), 1, 5, 0, -1, true},
        ValueCase{"choice_list_next_value", choice(kValues), 10, 5, 0, 20, true},
        ValueCase{"choice_list_wraps_backward", choice(kValues), 10, 4, 0, 30, true},
        ValueCase{"choice_unlisted_forward_goes_to_index_1", choice(kValues), 99, 5, 0, 20, true},
        ValueCase{"choice_unlisted_backward_goes_to_index_n_minus_1", choice(kValues), 99, 4, 0, 30, true},
        ValueCase{"paragraph_is_read_only", row("", "S", KELM_UI_PARAGRAPH), 0, 6, 0, 0, false},
        ValueCase{"drawing_is_read_only", row("", "S", KELM_UI_DRAWING), 0, 5, 0, 0, false}),
    [](const ::testing::TestParamInfo<ValueCase> &info) { return std::string(info.param.name); });

TEST(MenuModel, RefusedAndDisabledChangesShowNothing) {
  Host h;
  h.values["k"] = 0;
  KelmRuntimeUiItem it = row("k", "S", KELM_UI_TOGGLE);
  KelmRuntimeUiSpec s = spec_for(&h, &it, 1);
  KelmRuntimeUi *ui = kelm_runtime_ui_create(&s);
  kelm_runtime_ui_open(ui);
  kelm_runtime_ui_enter_section(ui, 0);
  h.refuse_set = true;
  kelm_runtime_ui_handle_input(ui, KELM_UI_IN_ACCEPT, 1, 0);
  EXPECT_EQ(h.values["k"], 0);
  EXPECT_EQ(ui->status_frames, 0) << "a false callback result shows no status";
  h.refuse_set = false;
  h.disabled = "k";
  EXPECT_EQ(kelm_runtime_ui_item_enabled(ui, &it), 0);
  kelm_runtime_ui_handle_input(ui, KELM_UI_IN_ACCEPT, 1, 0);
  EXPECT_EQ(h.values["k"], 0) << "a disabled row takes no change";
  h.disabled.clear();
  h.values.erase("k");  // get_value now fails
  kelm_runtime_ui_handle_input(ui, KELM_UI_IN_ACCEPT, 1, 0);
  EXPECT_EQ(h.values.count("k"), 0u);
  kelm_runtime_ui_destroy(ui);
}

// ---- Confirmations

TEST(MenuModel, ActionWithPromptRunsOnASecondPressWithin180Frames) {
  Host h;
  KelmRuntimeUiItem items[2] = {row("quit", "S", KELM_UI_ACTION), row("other", "S", KELM_UI_ACTION)};
  KelmRuntimeUiSpec s = spec_for(&h, items, 2);
  KelmRuntimeUi *ui = kelm_runtime_ui_create(&s);
  ASSERT_NE(ui, nullptr);
  // The standard builder hands prompts over this way; the menu frees them.
  ui->confirm_texts = static_cast<const char **>(std::calloc(2, sizeof(const char *)));
  ui->confirm_texts[0] = "Press again to quit";
  kelm_runtime_ui_open(ui);
  kelm_runtime_ui_enter_section(ui, 0);
  h.calls.clear();

  kelm_runtime_ui_handle_input(ui, KELM_UI_IN_ACCEPT, 1, 0);
  EXPECT_TRUE(h.calls.empty()) << "the first press only asks";
  EXPECT_STREQ(ui->status, "Press again to quit");
  EXPECT_EQ(ui->status_frames, 180);
  EXPECT_EQ(ui->pending_confirm, &items[0]);
  ui->status_frames = 1;  // 179 drawn frames later
  kelm_runtime_ui_handle_input(ui, KELM_UI_IN_ACCEPT, 1, 0);
  EXPECT_EQ(h.calls, (Strings{"run quit"}));
  EXPECT_STREQ(ui->status, "Done");
  EXPECT_EQ(ui->status_frames, 90);
  EXPECT_EQ(ui->pending_confirm, nullptr);

  h.calls.clear();
  kelm_runtime_ui_handle_input(ui, KELM_UI_IN_ACCEPT, 1, 0);
  ui->status_frames = 0;  // the countdown ended
  kelm_runtime_ui_handle_input(ui, KELM_UI_IN_ACCEPT, 1, 0);
  EXPECT_TRUE(h.calls.empty()) << "a late second press asks again";
  EXPECT_EQ(ui->status_frames, 180);

  kelm_runtime_ui_handle_input(ui, KELM_UI_IN_ACCEPT, 1, 1);
  EXPECT_TRUE(h.calls.empty()) << "a repeat is no press";
  kelm_runtime_ui_set_status(ui, "news");
  EXPECT_EQ(ui->pending_confirm, nullptr) << "a new status text drops the confirmation";
  kelm_runtime_ui_handle_input(ui, KELM_UI_IN_ACCEPT, 1, 0);
  kelm_runtime_ui_close(ui);
  EXPECT_EQ(ui->pending_confirm, nullptr);
  EXPECT_STREQ(ui->status, "") << "closing clears the prompt";
  EXPECT_EQ(ui->status_frames, 0);

  // An action without a prompt runs on the first press.
  kelm_runtime_ui_open(ui);
  kelm_runtime_ui_enter_section(ui, 0);
  kelm_runtime_ui_handle_input(ui, KELM_UI_IN_DOWN, 1, 0);
  h.calls.clear();
  kelm_runtime_ui_handle_input(ui, KELM_UI_IN_RIGHT, 1, 0);
  EXPECT_TRUE(h.calls.empty()) << "only an activation runs an action";
  kelm_runtime_ui_handle_input(ui, KELM_UI_IN_ACCEPT, 1, 0);
  EXPECT_EQ(h.calls, (Strings{"run other"}));
  kelm_runtime_ui_destroy(ui);
}

TEST(MenuModel, ConfirmComparesKeysAndUsesTheDefaultPrompt) {
  Host h;
  KelmRuntimeUiItem a = row("same", "S", KELM_UI_ACTION), b = row("same", "T", KELM_UI_ACTION);
  KelmRuntimeUiItem c = row("else", "S", KELM_UI_ACTION), n1 = row(nullptr, "S", KELM_UI_ACTION);
  KelmRuntimeUiItem n2 = row("", "S", KELM_UI_ACTION);
  KelmRuntimeUiSpec s = spec_for(&h, &a, 1);
  KelmRuntimeUi *ui = kelm_runtime_ui_create(&s);
  EXPECT_EQ(kelm_runtime_ui_confirm(ui, &a, nullptr), 0);
  EXPECT_STREQ(ui->status, "Press again to confirm");
  EXPECT_EQ(kelm_runtime_ui_confirm(ui, &b, nullptr), 1) << "equal keys are the same item";
  EXPECT_EQ(kelm_runtime_ui_confirm(ui, &a, "p"), 0);
  EXPECT_EQ(kelm_runtime_ui_confirm(ui, &c, "p"), 0) << "another key only re-arms";
  EXPECT_EQ(ui->pending_confirm, &c);
  EXPECT_EQ(kelm_runtime_ui_confirm(ui, &n1, "p"), 0);
  EXPECT_EQ(kelm_runtime_ui_confirm(ui, &n2, "p"), 1) << "a null key counts as empty";
  EXPECT_EQ(kelm_runtime_ui_confirm(ui, &a, ""), 0);
  EXPECT_EQ(ui->status_frames, 0) << "an empty prompt shows nothing";
  EXPECT_EQ(kelm_runtime_ui_confirm(ui, &a, ""), 0) << "and so cannot be confirmed";
  kelm_runtime_ui_destroy(ui);
}

// ---- Text, status, toast and backdrop

TEST(MenuModel, TextRowsEditAndCommit) {
  Host h;
  h.texts["name"] = "Ace";
  KelmRuntimeUiItem items[2] = {row("name", "S", KELM_UI_TEXT), row("none", "S", KELM_UI_TEXT)};
  KelmRuntimeUiSpec s = spec_for(&h, items, 2);
  KelmRuntimeUi *ui = kelm_runtime_ui_create(&s);
  kelm_runtime_ui_open(ui);
  kelm_runtime_ui_enter_section(ui, 0);
  EXPECT_EQ(kelm_runtime_ui_wants_text_input(ui), 0);
  kelm_runtime_ui_handle_input(ui, KELM_UI_IN_ACCEPT, 1, 0);
  EXPECT_EQ(kelm_runtime_ui_wants_text_input(ui), 1);
  EXPECT_STREQ(ui->edit_buffer, "Ace");
  EXPECT_EQ(kelm_runtime_ui_commit_text(ui, &items[0], "Bee"), 1);
  EXPECT_EQ(h.texts["name"], "Bee");
  EXPECT_STREQ(ui->status, "Saved");
  EXPECT_EQ(h.calls.back(), "saved");
  EXPECT_EQ(ui->editing_text, 1u) << "the renderer ends the editing";
  kelm_runtime_ui_close(ui);
  EXPECT_EQ(ui->editing_text, 0u);
  kelm_runtime_ui_open(ui);
  kelm_runtime_ui_enter_section(ui, 0);
  kelm_runtime_ui_handle_input(ui, KELM_UI_IN_DOWN, 1, 0);
  kelm_runtime_ui_handle_input(ui, KELM_UI_IN_ACCEPT, 1, 0);
  EXPECT_STREQ(ui->edit_buffer, "") << "a false get_text leaves it empty";
  char buf[8];
  kelm_runtime_ui_current_text(ui, &items[0], buf, sizeof buf);
  EXPECT_STREQ(buf, "Bee");
  kelm_runtime_ui_destroy(ui);
}

TEST(MenuModel, StatusToastAndBackdropAreCutAndClamped) {
  Host h;
  KelmRuntimeUiItem it = row("k", "S", KELM_UI_ACTION);
  KelmRuntimeUiSpec s = spec_for(&h, &it, 1);
  KelmRuntimeUi *ui = kelm_runtime_ui_create(&s);
  EXPECT_FLOAT_EQ(ui->backdrop_dim, 150.0f / 255.0f);
  EXPECT_FLOAT_EQ(ui->backdrop_opacity, 1.0f);
  kelm_runtime_ui_set_backdrop(ui, -1.0f, 2.0f);
  EXPECT_EQ(ui->backdrop_dim, 0.0f);
  EXPECT_EQ(ui->backdrop_opacity, 1.0f);
  kelm_runtime_ui_set_status(ui, std::string(60, 's').c_str());
  EXPECT_EQ(std::strlen(ui->status), 47u);
  EXPECT_EQ(ui->status_frames, 180);
  kelm_runtime_ui_set_status(ui, nullptr);
  EXPECT_EQ(ui->status_frames, 0);
  EXPECT_EQ(kelm_runtime_ui_toast_visible(ui), 0);
  kelm_runtime_ui_set_toast(ui, std::string(100, 't').c_str(), nullptr);
  EXPECT_EQ(std::strlen(ui->toast_title), 95u);
  EXPECT_EQ(kelm_runtime_ui_toast_visible(ui), 1);
  kelm_runtime_ui_set_toast(ui, nullptr, std::string(400, 'b').c_str());
  EXPECT_EQ(std::strlen(ui->toast_body), 319u);
  kelm_runtime_ui_set_toast(ui, "", "");
  EXPECT_EQ(kelm_runtime_ui_toast_visible(ui), 0);
  kelm_runtime_ui_destroy(ui);
}
