// The plug-in registries: function-entry plugins (name, address, function, enabled) that hook sites
// take, and save-state hooks whose payloads save states carry as "MOD " sections. Fixed-size
// tables that live for the process; names of function-entry plugins are the caller's strings.
#include <cstdio>
#include <cstring>
#include "runtime/cyc.h"

namespace {

// Two append-only tables back these calls: entries are found by a linear search on their name or
// id, and keep their index because nothing is removed. Changes to the function hooks end in
// function_changed, which recounts the enabled ones and tells the listener, so
// nes_mod_function_entry can leave at once when the count is zero. A save-state hook must be
// registered before it can get a validator; getters and validators are then read by index, setters
// by id.
constexpr uint32_t FUNCTION_MAX = 128;
constexpr uint32_t SAVESTATE_MAX = 32;

struct FunctionEntry {
  const char *name;
  uint16_t address;
  uint32_t enabled;
  CycFunctionEntry function;
};
FunctionEntry mod_function_hooks[FUNCTION_MAX];
uint32_t function_count, function_active;
uint64_t function_hits;
void (*function_listener)();

struct SavestateHook {
  char id[64];
  CycModStateGet getter;
  CycModStateSet setter;
  CycModStateCheck validator;
};
SavestateHook mod_savestate[SAVESTATE_MAX];
uint32_t savestate_count;

FunctionEntry *function_find(const char *name) {
  if (!name) return nullptr;
  for (uint32_t k = 0; k < function_count; k++)
    if (!std::strcmp(mod_function_hooks[k].name, name)) return &mod_function_hooks[k];
  return nullptr;
}

// Has to follow every write to an enabled flag. The count is rebuilt from the table rather than
// adjusted, so setting a flag to the value it already has cannot skew it. The listener is called
// even when the count comes out the same.
void function_changed() {
  function_active = 0;
  for (uint32_t k = 0; k < function_count; k++) function_active += mod_function_hooks[k].enabled ? 1 : 0;
  if (function_listener) function_listener();
}

SavestateHook *savestate_find(const char *id) {
  if (!id) return nullptr;
  for (uint32_t k = 0; k < savestate_count; k++)
    if (!std::strcmp(mod_savestate[k].id, id)) return &mod_savestate[k];
  return nullptr;
}

}  // namespace

// ---- Function-entry plugins

bool nes_mod_register_function_entry_plugin(const char *name, uint16_t address, CycFunctionEntry function) {
  if (!name || !*name || !function) return false;
  // Registering a known name again succeeds only with the same address and function, and leaves
  // its enabled flag alone; a different pair is refused, not swapped in.
  if (const FunctionEntry *e = function_find(name)) return e->address == address && e->function == function;
  if (function_count >= FUNCTION_MAX) return false;
  // Only the pointer is stored, so the text must stay alive and unchanged for later searches. The
  // entry starts disabled.
  mod_function_hooks[function_count++] = FunctionEntry{name, address, 0, function};
  function_changed();
  return true;
}

bool nes_mod_set_function_hook_enabled(const char *name, bool enabled) {
  FunctionEntry *e = function_find(name);
  if (!e) return false;
  e->enabled = enabled ? 1 : 0;
  function_changed();
  return true;
}

void nes_mod_disable_all_function_hooks() {
  for (uint32_t k = 0; k < function_count; k++) mod_function_hooks[k].enabled = 0;
  function_changed();
}

bool nes_mod_function_hook_enabled(const char *name) {
  const FunctionEntry *e = function_find(name);
  return e && e->enabled;
}

bool nes_mod_function_entry(uint16_t address) {
  if (!function_active) return false;
  for (uint32_t k = 0; k < function_count; k++) {
    const FunctionEntry &e = mod_function_hooks[k];
    // Registration order decides: with two enabled plugins on one address, the second is called
    // only if the first returns false. Only a true return counts as a hit.
    if (e.enabled && e.address == address && e.function(address)) {
      function_hits++;
      return true;
    }
  }
  return false;
}

uint64_t nes_mod_function_hook_hits() { return function_hits; }
uint32_t nes_mod_function_hook_count() { return function_count; }
uint32_t nes_mod_function_hooks_active() { return function_active; }
void nes_mod_function_hooks_set_listener(void (*listener)()) { function_listener = listener; }

bool nes_mod_function_hook_at(uint32_t index, const char **name, uint16_t *address, bool *enabled,
                              CycFunctionEntry *function) {
  if (index >= function_count) return false;
  const FunctionEntry &e = mod_function_hooks[index];
  if (name) *name = e.name;
  if (address) *address = e.address;
  if (enabled) *enabled = e.enabled != 0;
  if (function) *function = e.function;
  return true;
}

// ---- Save-state hooks

bool nes_mod_register_savestate_hook(const char *id, CycModStateGet getter, CycModStateSet setter) {
  if (!id || !*id || std::strlen(id) >= 64 || !getter || !setter) return false;
  SavestateHook *h = savestate_find(id);
  if (!h) {
    if (savestate_count >= SAVESTATE_MAX) return false;
    h = &mod_savestate[savestate_count++];
    *h = SavestateHook{};
    // The length check above admits at most 63 characters, so the copy is not cut and the
    // terminator fits.
    std::snprintf(h->id, sizeof h->id, "%s", id);
  }
  // Registering an id again replaces its getter and setter in place and keeps the validator it
  // had.
  h->getter = getter;
  h->setter = setter;
  return true;
}

// Fails for an id without a hook; a null validator takes the check off again.
bool nes_mod_register_savestate_validator(const char *id, CycModStateCheck validator) {
  SavestateHook *h = savestate_find(id);
  if (!h) return false;
  h->validator = validator;
  return true;
}

uint32_t nes_mod_savestate_hook_count() { return savestate_count; }
const char *nes_mod_savestate_hook_id_at(uint32_t index) {
  return index < savestate_count ? mod_savestate[index].id : nullptr;
}
CycModStateGet nes_mod_savestate_hook_get_at(uint32_t index) {
  return index < savestate_count ? mod_savestate[index].getter : nullptr;
}
CycModStateCheck nes_mod_savestate_hook_validate_at(uint32_t index) {
  return index < savestate_count ? mod_savestate[index].validator : nullptr;
}
CycModStateSet nes_mod_savestate_hook_find_set(const char *id) {
  const SavestateHook *h = savestate_find(id);
  return h ? h->setter : nullptr;
}
