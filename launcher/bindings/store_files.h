// What the console binding stores share about their files: reading one whole (a file that exists
// but cannot be read is told apart from a missing one, so that it is never replaced), writing one
// through a temporary file and one rename, lines in and out, keeping a file the store cannot use
// beside it, and the last notice a store gave (the glue shows it).
#pragma once
#include <string>
#include <vector>

enum KuiFileState { KUI_FILE_OK, KUI_FILE_MISSING, KUI_FILE_UNREADABLE };

// The whole file as text (binding files are small; a larger one is unreadable).
KuiFileState kui_store_read(const char *path, std::string *text);
// Replaces the file in one piece; false when it could not be written (the old file stays).
bool kui_store_write(const char *path, const std::string &text);
// Lines split at LF, a CR before the LF dropped; a final LF makes no extra empty line.
std::vector<std::string> kui_store_lines(const std::string &text);
// Every line followed by LF.
std::string kui_store_join(const std::vector<std::string> &lines);
// Keeps a copy of the file (its text as read) as "PATH.old", or "PATH.old2" ... when taken, and
// answers the copy's name; empty when no copy could be written.
std::string kui_store_keep_aside(const char *path, const std::string &text);

// The last notice of a store about its file (also printed to standard error); "" when none.
void kui_store_notice(const char *format, ...) __attribute__((format(printf, 1, 2)));
const char *kui_store_last_notice();
void kui_store_clear_notice();

// Small text helpers of the stores' readers.
std::string kui_trim(const std::string &s);        // blanks, tabs, CR and LF at both ends
std::string kui_lower(std::string s);              // ASCII
bool kui_iequal(const std::string &a, const char *b);  // ASCII, without regard to case
