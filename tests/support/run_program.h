// Runs the built program (CYC_PROGRAM) as a child process and collects its exit code and output,
// and writes small crafted cartridge images for runner tests. Test-only; uses temporary files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ProgramRun {
  int code = -1;  // exit code, or -1 when the program did not exit normally
  bool timed_out = false;  // killed after the time limit
  std::string out, err;
};

// Runs CYC_PROGRAM with the arguments (no shell involved) in the given working folder ("" = a fresh
// folder of the run's own, so the program's side files land nowhere another test looks).
// A run that exceeds timeout_seconds (0 = none) is killed and reported as timed out.
ProgramRun run_program(const std::vector<std::string> &args, const std::string &cwd = "", double timeout_seconds = 0);

// A fresh temporary folder for one test, removed with everything in it when the test process exits.
// (Each test also starts in a fresh working folder of this kind, left again when it ends.)
std::string make_temp_dir(const std::string &tag);

// Writes a file; false on failure.
bool write_file(const std::string &path, const std::string &bytes);

// An NROM image (32 KB PRG, 8 KB CHR) whose program is `code` at $8000 with the reset and NMI
// vectors pointing there; header byte 6 and byte 8 as given.
std::string nrom_image(const std::vector<uint8_t> &code, uint8_t flags6 = 0, uint8_t byte8 = 0);
