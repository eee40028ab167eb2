// The player's moderation list: other players they ignore (chat hidden) or block (hidden everywhere,
// and the matchmaker is asked not to pair them), keyed by the lobby server's opaque account id, kept
// in one table of the process and in moderation.ini. UI thread only.
#pragma once

// Levels: 0 not listed, 1 ignored, 2 blocked (a blocked player counts as ignored too).
// Empties the table and reads "<folder>/moderation.ini" (null or empty folder: "."). Saving is
// possible only after a load.
void kelm_moderation_load(const char *folder);
// Writes the list; 0 on success, -1 before a load, when the file on disk cannot be read (it is then
// left as it is) or cannot be written.
int kelm_moderation_save();
// The level of an id (0 for a null, empty or unlisted id). Ids are compared as they are stored.
int kelm_moderation_level(const char *account_id);
int kelm_moderation_is_ignored(const char *account_id);  // listed at any level
int kelm_moderation_is_blocked(const char *account_id);
// Adds, changes (the name only when the new one is not empty) or, with level 0, removes an entry,
// and saves at once. A null or empty id, or a level outside 0..2, does nothing.
void kelm_moderation_set(const char *account_id, const char *display_name, int level);
int kelm_moderation_count();
// Copies entry `index`'s id and name (each only when its buffer and size are given, cut to fit) and
// its level (when the pointer is given); 0 when the index is outside the table, else 1.
int kelm_moderation_get(int index, char *id, int id_size, char *name, int name_size, int *level);
// The blocked ids joined by ";" in table order, as many whole ids as fit in the buffer with its NUL;
// the result is the length of the whole list (so a result of size or more means it was cut). A null
// buffer only measures.
int kelm_moderation_blocked_list(char *buffer, int size);
