// Atomic file writing: a temporary file beside the target, written, flushed and committed to disk,
// then moved over the target with one replacing rename. This is the one writer every whole-file
// output uses (battery and disk saves, save states, PNG pictures, text dumps): use it, never fopen "w".
// A failure never leaves a half-written target: the previous file stays as it was.
#pragma once
#include <cstddef>
#include <cstdio>

// A file being written through a temporary beside its target.
struct CycAtomicFile {
  FILE *f;            // write here; null when the open failed or after commit/abort
  char target[1024];  // the path the file will have after a successful commit
  char temp[1100];    // the temporary file's path
  bool failed;        // a write reported through cyc_atomic_write failed
};

// Creates "%s.tmp-%lu-%u" (target, process id, attempt 0..99) exclusively, owner read and write.
// False when no temporary can be created or the target path is too long.
bool cyc_atomic_open(CycAtomicFile *af, const char *path);
// Writes bytes; remembers a short write so that commit fails.
bool cyc_atomic_write(CycAtomicFile *af, const void *bytes, size_t length);
// Flushes, checks the stream's error flag, syncs to disk, closes and renames over the target, then
// syncs the folder. Any failure removes the temporary and returns false (target unchanged).
bool cyc_atomic_commit(CycAtomicFile *af);
// Drops the temporary without touching the target.
void cyc_atomic_abort(CycAtomicFile *af);

// Writes a whole buffer atomically (open, write, commit).
bool save_atomic(const char *path, const void *bytes, size_t length);
