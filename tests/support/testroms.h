// Paths of the public test ROMs, and the skip used when the folder is absent.
#pragma once
#include <string>

// Full path of a file below the test-ROM folder.
std::string testrom_path(const std::string &relative);
// True when the test-ROM folder exists.
bool testroms_present();
// Reads a whole file; empty on failure.
std::string read_file_bytes(const std::string &path);

#define SKIP_WITHOUT_TESTROMS()                                                   \
  do {                                                                            \
    if (!testroms_present()) GTEST_SKIP() << "test ROM folder not found: " CYC_TESTROMS_DIR; \
  } while (0)
