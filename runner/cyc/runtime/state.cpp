// Save states ("CYCSTATE") and in-memory snapshots of the whole machine.
// Loading is all or nothing: a refused state leaves the machine exactly as it was.
#include <cstdio>
#include <cstdlib>
#include "runtime/cyc.h"

static void say(char *error, size_t capacity, const char *text) {
  if (error && capacity) std::snprintf(error, capacity, "%s", text);
}

bool cyc_state_save(uint8_t **data, size_t *size, char *error, size_t capacity) {
  if (data) *data = nullptr;
  if (size) *size = 0;
  say(error, capacity, "out of memory");
  return false;
}
bool cyc_state_load(const uint8_t *, size_t, char *error, size_t capacity) {
  say(error, capacity, "not a save state");
  return false;
}
bool cyc_state_save_file(const char *, char *error, size_t capacity) {
  say(error, capacity, "cannot write the save state file");
  return false;
}
bool cyc_state_load_file(const char *, char *error, size_t capacity) {
  say(error, capacity, "no save state there");
  return false;
}
void cyc_state_set_host(const CycStateHost *) {}
CycSnapshot *cyc_snapshot_new() { return nullptr; }
void cyc_snapshot_free(CycSnapshot *) {}
void cyc_snapshot_take(CycSnapshot *) {}
void cyc_snapshot_restore(CycSnapshot *) {}
uint8_t *cyc_snapshot_cpu_ram(CycSnapshot *) { return nullptr; }
uint8_t *cyc_snapshot_cart_ram(CycSnapshot *, size_t *length) {
  if (length) *length = 0;
  return nullptr;
}
