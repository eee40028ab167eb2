// The launcher's native dialogs on Linux: open-file, save-file, folder and a warning message box,
// shown by zenity started with an argument vector (never through a shell). Results: 1 answered,
// 0 cancelled, -1 unavailable (no zenity, no display, or it failed).
#pragma once
#include <string>

int launcher_dialog_open_file(const char *title, const char *const *patterns, int count, const char *filter_text,
                              char *out, int size);
int launcher_dialog_save_file(const char *title, const char *const *patterns, int count, const char *filter_text,
                              char *out, int size);
int launcher_dialog_select_folder(const char *title, char *out, int size);
int launcher_dialog_warning(const char *title, const char *text);
// A file pattern that matches without regard to ASCII letter case in GTK's filter ("*.[nN][eE][sS]").
std::string launcher_dialog_any_case_pattern(const char *pattern);
