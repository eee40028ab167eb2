// The in-game menu's Disk Drive rows (the side in the drive, next side, eject or insert, the two
// disk assists) and their answers to the menu's callbacks, all through the disk host. Main thread
// only; only the menu module calls these, and only for a disk program.
#pragma once
#include <cstdint>

#include "host/menu_call.h"
#include "host/menu_model.h"

// Appends the rows at rows[count] while fewer than max exist; returns the new count. The host record
// is copied for the callbacks.
uint64_t cyc_menu_disk_rows(const CycUiHost *host, KelmRuntimeUiItem *rows, uint64_t count, uint64_t max);
// Each answers false for a key that is not a Disk Drive row; otherwise *out holds the callback's answer.
bool cyc_menu_disk_get(const char *key, int *out);
bool cyc_menu_disk_set(const char *key, int value, int *out);
bool cyc_menu_disk_action(const char *key, int *out);
bool cyc_menu_disk_enabled(const char *key, int *out);
// The drive description, the eject row's label and the assists' help texts, from the drive now.
void cyc_menu_disk_refresh();
