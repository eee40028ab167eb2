// The player moderation list: accounts the player ignores (their chat is hidden) or blocks (hidden
// everywhere, and the matchmaker is asked not to pair them), kept in moderation.ini.
#pragma once

void kelm_moderation_load(const char *folder);
int kelm_moderation_save();
int kelm_moderation_level(const char *account_id);
int kelm_moderation_is_ignored(const char *account_id);
int kelm_moderation_is_blocked(const char *account_id);
void kelm_moderation_set(const char *account_id, const char *display_name, int level);
int kelm_moderation_count();
int kelm_moderation_get(int index, char *id, int id_size, char *name, int name_size, int *level);
int kelm_moderation_blocked_list(char *buffer, int size);
