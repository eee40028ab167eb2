// The launcher's native pickers: open-file (with the picker's patterns checked again, since the
// dialog lets the user type any name), save-file and folder dialogs through the native dialog
// layer, and the picker self-test. A chosen path that does not fit the output buffer is refused
// with a warning box, never cut. The try_ forms answer 1 picked, 0 cancelled or refused, -1 when
// the output buffer is unusable or no native dialog can run (callers then fall back to the built-in
// browser); the plain forms answer 1 picked, 0 otherwise.
#pragma once

int launcher_native_file_picker_available();
int launcher_try_pick_file(const char *title, const char *const *patterns, int count, const char *filter_text,
                           char *out, int size);
int launcher_try_pick_save_file(const char *title, const char *const *patterns, int count,
                                const char *filter_text, char *out, int size);
int launcher_try_pick_folder(const char *title, char *out, int size);
int launcher_pick_file(const char *title, const char *const *patterns, int count, const char *filter_text, char *out,
                       int size);
int launcher_pick_save_file(const char *title, const char *const *patterns, int count, const char *filter_text,
                            char *out, int size);
int launcher_pick_folder(const char *title, char *out, int size);
int launcher_pick_rom(char *out, int size);
// 1 when the file name's extension matches a pattern ("*", "*.*" or "*.EXT", letter case ignored).
int launcher_picker_pattern_ok(const char *path, const char *const *patterns, int count);
