// Stand-in for the launcher bridge until the launcher is built: answers "play" at once without a
// window and leaves the settings and the image path as they were. Opens nothing, writes nothing.
#include "host/launcher_call.h"

int cyc_ui_launcher(CycSettings *, const char *, const CycHostExtras *, char **, int, const CycFdsBiosSources *,
                    const void *) {
  return 0;
}
