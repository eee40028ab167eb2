// The generic pad mapping store: for one console, which game-controller source drives each pad
// input, as one global mapping plus up to 16 remembered controllers (by SDL joystick GUID, each
// with a name, a deadzone and its own mapping), all in one input.ini. The store rewrites the
// sections it manages ([mapping], [mapping.<guid>], [gamepads]) and keeps every other line.
// Bindings are SDL game-controller names in lower case ("a", "dpup", "lefty-"); empty = unbound.
// The writing operations answer 0 when the file could not be written (the store then holds what
// it held before), else 1.
#pragma once
#include <cstdint>

struct KuiPadBindsSpec {
  const char *const *input_names;
  const char *const *default_bindings;  // a null entry: no default
  int32_t input_count;                  // at most 24 are used
  int32_t cardinal_count;
  int32_t default_deadzone;
  int32_t key_width;  // 0 or less: the longest input name, at least 11
  const char *header_text;
  const char *const *current_probes;  // null-terminated line prefixes of the current layout
  int32_t first_cardinal;
};

constexpr int KUI_PAD_MAX_STORES = 4;
constexpr int KUI_PAD_MAX_INPUTS = 24;
constexpr int KUI_PAD_MAX_PROFILES = 16;

struct KuiPadProfile {
  char guid[40];
  char name[64];
  int32_t name_custom;
  int32_t deadzone;
  char mapping[KUI_PAD_MAX_INPUTS][48];
  int32_t in_use;
};

struct KuiPadBindsStore {
  const KuiPadBindsSpec *spec;
  char mapping[KUI_PAD_MAX_INPUTS][48];
  KuiPadProfile profiles[KUI_PAD_MAX_PROFILES];
  int32_t loaded;
  char path[1024];
  int32_t blocked;  // the file exists but cannot be read: it is never replaced
};

void kui_pad_binds_init(const KuiPadBindsSpec *spec, const char *path);
int kui_pad_binds_remember(const KuiPadBindsSpec *spec, const char *path, const char *guid, const char *name,
                           int deadzone);
int kui_pad_binds_save_profile(const KuiPadBindsSpec *spec, const char *path, const char *guid, const char *name,
                               int custom, int deadzone);
int kui_pad_binds_rename(const KuiPadBindsSpec *spec, const char *path, const char *guid, const char *name);
int kui_pad_binds_delete(const KuiPadBindsSpec *spec, const char *path, const char *guid);
void kui_pad_binds_label(const KuiPadBindsSpec *spec, const char *path, const char *guid, int input, char *out,
                         int size);
// kind 1 a controller button, 2 an axis (direction < 0 gives "-", else "+"), other kinds unbind.
int kui_pad_binds_set(const KuiPadBindsSpec *spec, const char *path, const char *guid, int input, int kind, int code,
                      int direction);
int kui_pad_binds_reset(const KuiPadBindsSpec *spec, const char *path, const char *guid);
int kui_pad_binds_known_count(const KuiPadBindsSpec *spec, const char *path);
int kui_pad_binds_known_at(const KuiPadBindsSpec *spec, const char *path, int n, char *guid, int guid_size, char *name,
                           int name_size);
void kui_pad_binds_name(const KuiPadBindsSpec *spec, const char *path, const char *guid, char *out, int size);
int kui_pad_binds_name_is_custom(const KuiPadBindsSpec *spec, const char *path, const char *guid);
int kui_pad_binds_deadzone(const KuiPadBindsSpec *spec, const char *path, const char *guid);
// The base path's folder (up to the last '/' or '\') followed by the file name.
void kui_pad_binds_sibling_path(const char *base, const char *name, char *out, int size);
// The display name of a pad known only by its GUID: "Controller …" and its last 8 characters.
void kui_pad_binds_guid_name(const char *guid, char *out, int size);

// ---- The consoles' specs and wrappers (pad_binds_consoles.cpp)

extern const KuiPadBindsSpec kPsxPadSpec, kSnesPadSpec, kN64PadSpec;

#define KUI_PAD_BINDS_WRAPPERS(prefix, label_name)                                                                 \
  void prefix##_init(const char *path);                                                                            \
  int prefix##_remember(const char *path, const char *guid, const char *name, int deadzone);                       \
  int prefix##_save_profile(const char *path, const char *guid, const char *name, int custom, int deadzone);       \
  int prefix##_rename(const char *path, const char *guid, const char *name);                                       \
  int prefix##_delete(const char *path, const char *guid);                                                         \
  void prefix##_##label_name(const char *path, const char *guid, int input, char *out, int size);                  \
  int prefix##_set(const char *path, const char *guid, int input, int kind, int code, int direction);              \
  int prefix##_reset(const char *path, const char *guid);                                                          \
  int prefix##_known_count(const char *path);                                                                      \
  int prefix##_known_at(const char *path, int n, char *guid, int guid_size, char *name, int name_size);           \
  void prefix##_name(const char *path, const char *guid, char *out, int size);                                     \
  int prefix##_name_is_custom(const char *path, const char *guid);                                                 \
  int prefix##_deadzone(const char *path, const char *guid);

KUI_PAD_BINDS_WRAPPERS(kui_psx_pad_binds, label)
KUI_PAD_BINDS_WRAPPERS(kui_snes_pad_binds, label)
KUI_PAD_BINDS_WRAPPERS(kui_n64_pad_binds, source)

void kui_n64_pad_binds_path(const char *base, char *out, int size);
// The launcher's Super NES button row (up, down, left, right, a, b, x, y, l, r, start, select) as
// a store index; -1 for another row.
int kui_snes_pad_binds_index_from_ui(int ui_index);
// An older pad token ("dpadup", "lb", ...) as its SDL name; null when it has none.
const char *kui_snes_pad_binds_legacy_token(const char *text);
