// The player moderation list as the frame loop calls it. moderation_pending.cpp stands in until
// the netplay work lands: it reads nothing.
#pragma once

void kelm_moderation_load(const char *folder);
