// Session layer: the one place where the runtime and its hosts call into the game extras.
// Every call is safe without a table; main thread only, nothing is locked.
// Also holds the runtime's replaceable default extras table (none) and the mods stubs.
#include <cstdlib>
#include <cstring>
#include "runtime/cyc.h"

// The runtime's default: no extras. A game's strong definition replaces it at link time; noipa keeps
// cross-file optimisation from folding this body into its callers.
__attribute__((weak, noipa)) const CycHostExtras *cyc_host_extras() { return nullptr; }

namespace {
// Both pointers are borrowed, not copied, so the option table and the argument strings must stay
// in place until cyc_session_start has applied them.
struct TakenOption {
  const char *name;   // into the extras' option table
  const char *value;  // into the argument vector, or null for a flag
};
}  // namespace

// Kept apart from the pointer because null is a valid answer: a program without extras is asked
// once, not on every call.
static uint8_t s_extras_read;
static const CycHostExtras *s_extras;
static TakenOption *s_taken;
static uint64_t s_taken_n, s_taken_cap;
static uint8_t g_logical_input[4];

static const CycHostExtras *extras() {
  if (!s_extras_read) {
    s_extras = cyc_host_extras();
    s_extras_read = 1;
  }
  return s_extras;
}

const CycHostExtras *cyc_session_extras() { return extras(); }

// True means the argument belongs to the extras; true with *needs_value set means that nothing was
// recorded. When an option takes a value, *index is left on that value, so a caller that steps by
// one goes on to the next argument: with "--x" at 3 and "5" at 4, *index returns as 4.
bool cyc_session_take_option(int argc, char **argv, int *index, bool *needs_value) {
  *needs_value = false;
  const CycHostExtras *x = extras();
  if (!x || !x->options || !argv || *index < 0 || *index >= argc || !argv[*index]) return false;
  const CycHostExtrasOption *row = nullptr;
  // The first row with a matching name wins; a row without a name is skipped, since strcmp cannot
  // take null.
  for (uint64_t i = 0; i < x->option_count; i++)
    if (x->options[i].name && std::strcmp(x->options[i].name, argv[*index]) == 0) {
      row = &x->options[i];
      break;
    }
  if (!row) return false;
  const char *value = nullptr;
  if (row->takes_value) {
    if (*index + 1 >= argc) {
      *needs_value = true;
      return true;
    }
    ++*index;
    value = argv[*index];
  }
  // Room doubles from 8 to 16, 32 and so on. The result goes to a separate pointer because a
  // failed realloc leaves the old array valid.
  if (s_taken_n == s_taken_cap) {
    uint64_t cap = s_taken_cap ? s_taken_cap * 2 : 8;
    void *grown = std::realloc(s_taken, cap * sizeof(TakenOption));
    if (!grown) {
      *needs_value = true;
      return true;
    }
    s_taken = static_cast<TakenOption *>(grown);
    s_taken_cap = cap;
  }
  s_taken[s_taken_n++] = {row->name, value};
  return true;
}

void cyc_session_print_options(FILE *stream) {
  const CycHostExtras *x = extras();
  if (!x || !x->options || x->option_count == 0) return;
  std::fputs("       game options:\n", stream);
  for (uint64_t i = 0; i < x->option_count; i++) {
    const CycHostExtrasOption &o = x->options[i];
    std::fprintf(stream, "         %s%s  %s\n", o.name ? o.name : "", o.takes_value ? " VALUE" : "",
                 o.help ? o.help : "");
  }
}

// Recorded options are applied in command-line order, before the extras' start hook, so that hook
// runs with them in effect. The first refused option ends the start, and the hook is then not
// called.
bool cyc_session_start() {
  const CycHostExtras *x = extras();
  if (!cyc_hooks_validate()) {
    std::fputs("[cyc hooks] a mod plugin is registered for a hook site this program does not declare; "
               "fix game.toml [[mod_function_hook]] or the plugin\n",
               stderr);
    return false;
  }
  for (uint64_t i = 0; i < s_taken_n; i++) {
    const TakenOption &t = s_taken[i];
    if (!x || !x->apply_option || !x->apply_option(x->user, t.name, t.value)) {
      std::fprintf(stderr, "%s: invalid value%s%s\n", t.name, t.value ? " " : "", t.value ? t.value : "");
      return false;
    }
  }
  if (x && x->start) x->start(x->user);
  cyc_render_frame_done();
  return true;
}

void cyc_session_frame_begin() {
  const CycHostExtras *x = extras();
  if (x && x->frame_begin) x->frame_begin(x->user);
}

void cyc_session_frame_end() {
  const CycHostExtras *x = extras();
  cyc_render_frame_done();
  if (x && x->frame_end) x->frame_end(x->user);
  cyc_mod_frame_end();
}

// Clearing first means a short or null input leaves no stale buttons: with a count of 2, seats 3
// and 4 read 0. Bytes past the fourth are ignored.
void cyc_session_logical_input(const uint8_t *bytes, size_t count) {
  extras();
  std::memset(g_logical_input, 0, sizeof g_logical_input);
  if (bytes) std::memcpy(g_logical_input, bytes, count < 4 ? count : 4);
}

// Needs at least two bytes. Only seats 1 and 2 change here; seats 3 and 4 keep what
// cyc_session_logical_input last stored.
void cyc_session_input(const uint8_t *pads) {
  const CycHostExtras *x = extras();
  g_logical_input[0] = pads[0];
  g_logical_input[1] = pads[1];
  if (x && x->input) x->input(x->user, pads);
}

// Seats count from 1, so seat 1 reads byte 0; a number outside 1 to 4 reads as no buttons.
uint8_t nes_input_seat(int seat) {
  extras();
  return seat >= 1 && seat <= 4 ? g_logical_input[seat - 1] : 0;
}

void cyc_session_event(const void *data, size_t length) {
  const CycHostExtras *x = extras();
  if (x && x->event) x->event(x->user, data, length);
}

uint32_t cyc_session_audio_rate(uint32_t rate) {
  const CycHostExtras *x = extras();
  // The table holds a plain number here, not a hook; 0 keeps the caller's rate.
  return x && x->audio_rate ? x->audio_rate : rate;
}

void cyc_session_audio_mix(int16_t *samples, size_t count) {
  const CycHostExtras *x = extras();
  if (x && x->audio_mix) x->audio_mix(x->user, samples, count);
}

void cyc_session_state_loaded() {
  const CycHostExtras *x = extras();
  if (x && x->state_loaded) x->state_loaded(x->user);
  cyc_render_frame_done();
}

// ---- Mods: support is compiled out of this program.

bool cyc_session_mods_init(const char *root, char *, size_t) {
  // A requested mods folder is reported but is not an error, so the run goes on without it.
  extras();
  if (root) std::fprintf(stderr, "[mods] this program is built without mod support; %s is not read\n", root);
  return true;
}

bool cyc_session_mods_enabled() { return false; }
const void *cyc_session_mods_provider() { return nullptr; }
bool cyc_session_mods_start(const char *, char *, size_t) { return true; }
void cyc_session_mods_reapply() {}
