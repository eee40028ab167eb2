// Boot-timing marks, called by the window driver, the platform layer and the frame loop on the way
// to the first frame.
#pragma once

// Boot-timing marks on standard error, when ZIZ_BOOT_TIMING (or PSX_LAUNCHER_BOOT_TIMING) asks.
void launcher_boot_timing_mark(const char *label);
