// The panel registry: every panel the launcher screens know, each with an availability test and a
// draw function, and the lookup that joins a console profile's panel list with it. The registry
// and its two lookups are also exported under plain names for other front ends.
#pragma once
#include "launcher/model/model.h"
#include "ui/themes.h"

struct LauncherPanel {
  const char *id;  // null ends the table
  int page;        // 0 home, 1 settings, 2 controller page
  int column;      // 0 left or only, 1 stacked right, 2 full width after the columns
  bool (*available)(const LauncherModel *model);  // null: always
  void (*draw)(LauncherModel *model, const LauncherTheme *theme);
};

// The registry row for id when the null-terminated list names it and the row is available.
const LauncherPanel *find_composed(const char *const *list, const char *id, LauncherModel *model);

const char *launcher_backend_name();
const LauncherPanel *launcher_panels_all();
const LauncherPanel *launcher_panel_find(const char *id);
int launcher_panel_available(const LauncherPanel *row, const LauncherModel *model);
