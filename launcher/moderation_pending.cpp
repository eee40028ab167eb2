// Stand-in for moderation_pending.h: the list stays empty and no file is read.
#include "launcher/moderation_pending.h"

void kelm_moderation_load(const char *) {}
