// What only tests reach in the launcher: fakes for the emoji services, the shader presets' program
// folder and the background job's record. Only the tests and the owning files include this.
#pragma once
#include <cstdint>
#include <string>

// Declared in model/model_jobs.h (a complete type for the tests that call the job snapshot).
struct LauncherPrepJob;

namespace kui {

// The emoji services the text layer calls (emoji_text.cpp); the real ones by default.
struct EmojiProvider {
  int (*scan)(const char *text, uint64_t length, uint64_t start, uint64_t *offset, uint64_t *len);
  int (*render)(const char *sequence, uint64_t length, int pixel_size, struct KelmEmojiBitmap *out);
  void (*release)(struct KelmEmojiBitmap *bitmap);
};
void emoji_set_provider(const EmojiProvider *provider);  // null: the real services

// Takes the program folder from dir instead of the executable's (shader_presets.cpp; empty: the
// executable's).
void shader_presets_set_program_dir(const std::string &dir);

}  // namespace kui

// The background job (model_jobs.cpp): a copy of the record taken under the lock, whether a worker
// thread still owns it (its callback has not returned), and a wait for a running worker that joins
// it (the end of the process does the same).
LauncherPrepJob launcher_jobs_snapshot();
int launcher_jobs_worker_busy();
void launcher_jobs_join();
