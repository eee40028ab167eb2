// Files from outside and files we write. Reading: every image, save, state and script is read whole
// through cyc_read_file, which takes only a regular file no larger than its kind's cap. Writing: a
// temporary file beside the real target (a symbolic link is followed to the file it names), written,
// flushed and committed to disk, then moved over it with one rename; a target that exists and is not
// a regular file is refused and never replaced. Use these, never fopen, for either direction.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// Why a read or an open failed: an errno value, or one of these.
enum : int {
  CYC_FILE_NOT_REGULAR = -1,  // a folder, a pipe, a device or a socket
  CYC_FILE_TOO_LARGE = -2,    // larger than the cap of its kind
  CYC_FILE_EMPTY_PATH = -3,
};
// One short phrase for an error of this file ("not a regular file", or the system's text).
const char *cyc_file_error_text(int error);

// ---- Reading

// Caps: the largest valid file of each kind (a larger file is refused before it is read).
constexpr size_t CYC_IMAGE_FILE_MAX = 16 + 512 + 2 * (64u << 20);  // header, trainer, 64 MiB PRG and CHR
constexpr size_t CYC_SCRIPT_FILE_MAX = 64u << 20;                  // a day of one-line-a-frame steps
constexpr size_t CYC_SETTINGS_FILE_MAX = 4u << 20;                 // settings and side files (config.ini, rom.cfg,
                                                                   // a controller mapping database)
// Steps a script may hold (pad steps, controller steps, light-gun steps): one a frame for over four
// hours. A longer script is refused, so its memory never follows the file's size.
constexpr size_t CYC_SCRIPT_STEPS_MAX = 1u << 20;

// Reads a whole regular file of at most `limit` bytes. False with *error set (ENOENT for a missing
// file) otherwise; never blocks on a pipe and never reads a device.
bool cyc_read_file(const char *path, size_t limit, std::vector<uint8_t> *out, int *error);

// Opens a regular file of at most `limit` bytes as a stream for reading, under the same checks as
// cyc_read_file (reads on the stream then wait as on any file); null with *error set otherwise.
FILE *cyc_read_stream_open(const char *path, size_t limit, const char *mode, int *error);

// The next line of a text read whole, as fgets gives it: at most capacity - 1 characters, the line
// end kept; a longer line comes in pieces. False at the end of the text.
bool cyc_next_line(const std::vector<uint8_t> &text, size_t *at, char *line, size_t capacity);

// A regular file read as text a line at a time, under the same checks and cap as cyc_read_file:
// memory holds a line, never the file.
struct CycTextFile {
  FILE *f;
  uint64_t left;  // bytes the cap still allows
  int error;      // after the last line: 0 at the end of the file, else why reading stopped
};
// False with *error set (ENOENT for a missing file) when the file cannot be read this way.
bool cyc_text_open(CycTextFile *t, const char *path, size_t limit, int *error);
// The next line as fgets gives it (at most capacity - 1 characters, the line end kept; a longer line
// comes in pieces). False at the end, or on a failed read or a file grown past its cap (t->error).
bool cyc_text_line(CycTextFile *t, char *line, size_t capacity);
void cyc_text_close(CycTextFile *t);

// The one message for a settings or side file that exists and cannot be read (a folder, a pipe, a
// device, too large): "cannot read PATH (WHY); the defaults hold". A missing file says nothing.
void cyc_file_skipped(const char *path, int error);

// ---- Writing

// A file being written through a temporary beside its target.
struct CycAtomicFile {
  FILE *f;            // write here; null when the open failed or after commit/abort
  char target[1024];  // the real file that will be replaced (links followed)
  char temp[1100];    // the temporary file's path
  bool failed;        // a write reported through cyc_atomic_write failed
  int error;          // why the open failed (see above), 0 when it did not
};

// Finds the file a write to `path` replaces: symbolic links are followed to the file they name (which
// need not exist yet). False when a link cannot be followed, or the file exists and is not regular.
bool cyc_write_target(const char *path, char out[1024], int *error);
// Creates "%s.tmp-%lu-%u" (real target, process id, attempt 0..99) exclusively, owner read and write,
// then gives it the replaced file's mode (a new file: 0666 under the umask).
// False when the target is refused, no temporary can be created or the target path is too long.
bool cyc_atomic_open(CycAtomicFile *af, const char *path);
// Writes bytes; remembers a short write so that commit fails.
bool cyc_atomic_write(CycAtomicFile *af, const void *bytes, size_t length);
// Flushes, checks the stream's error flag, syncs to disk, closes and renames over the target, then
// syncs the folder. Any failure removes the temporary and returns false (target unchanged). After a
// success, the target's temporaries left by writers that were killed (their process no longer
// runs) are removed.
bool cyc_atomic_commit(CycAtomicFile *af);
// Drops the temporary without touching the target.
void cyc_atomic_abort(CycAtomicFile *af);

// Writes a whole buffer atomically (open, write, commit).
bool save_atomic(const char *path, const void *bytes, size_t length);

// Opens a stream written as the run goes (hash lines, traces): the real target (links followed),
// created or emptied in place; null with *error set when refused as above or not openable.
FILE *cyc_stream_open(const char *path, int *error);
