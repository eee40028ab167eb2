// Background jobs: one record, one worker thread at a time, one lock created with the program.
// The worker runs one host callback into buffers of its own and hands the result over under the
// lock; the UI thread's poll copies progress out and applies the outcome to the model. A record
// stays with its worker until the callback has returned: a new start never reuses it earlier.
#include "launcher/model/model_jobs.h"
#include "launcher/testing.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "base/digest.h"
#include "launcher/model/model_files.h"

// Runs the launcher's long host work and the setup steps around it. The starters check the model
// and go through start_job, which copies paths and callbacks into g_prep_job; prep_thread_main
// picks the callback by job kind, and launcher_model_poll_prepare_disc passes the result to the
// matching finish function. g_prep_lock guards the record, while the model is changed on the
// polling side. A BIOS change stays provisional while a disc preparation leads on to a build, and
// the finish functions then keep it or roll it back. The sidecar code stores the chosen ROM, discs
// and BIOS.
LauncherPrepJob g_prep_job;

namespace {

std::mutex g_prep_lock;  // constant-initialised: exists before any thread can report
// True from just before the thread starts until the worker's last step. It differs from the
// model's job_running, which stays set until the poll has taken the result.
std::atomic<bool> g_worker_busy{false};

// The worker's thread object. Joined before a new start and at the end of the process, so that no
// thread outlives the record it writes.
struct WorkerHolder {
  std::thread thread;
  ~WorkerHolder() {
    if (thread.joinable()) thread.join();
  }
};
// Declared after the lock and the flag, so it is destroyed, and the thread joined, while both
// still exist.
WorkerHolder g_worker;

bool empty(const char *t) { return !t || !t[0]; }
const char *or_default(const char *text, const char *fallback) { return empty(text) ? fallback : text; }

bool has_disc_callback(const LauncherModel *m) {
  return m->info.prepare_disc_progress_fn || m->info.prepare_disc_fn;
}

bool disc_not_accepted(const LauncherModel *m) {
  return m->profile && m->profile->disc_based && (m->disc_identity.state == 0 || m->disc_identity.state == 3);
}

// An empty set counts as readable. The files are opened again on each call until one fails, so the
// answer reflects the disk at that moment.
bool every_disc_readable(const LauncherModel *m) {
  for (int i = 0; i < m->disc_count; i++)
    if (!launcher_file_readable(launcher_model_disc_path(m, i))) return false;
  return true;
}

bool hex_sha256(const char *t) {
  if (!t || std::strlen(t) != 64) return false;
  for (int i = 0; i < 64; i++)
    if (!std::strchr("0123456789abcdefABCDEF", t[i])) return false;
  return true;
}

// ---- the outcome helpers of the poll

void restore_previous_bios(LauncherModel *m) {
  if (!m->bios_previous_saved) return;
  launcher_copy_text(m->settings.bios_path, kLauncherPathMax, m->bios_previous_path);
  m->bios_pending_path[0] = 0;
  m->bios_previous_saved = 0;
  launcher_model_refresh_bios_status(m);
  lm_persist_setup_sidecars(m);
}

// The commit half: bios_path already holds the new value, so dropping the saved mark is enough,
// and a later restore_previous_bios does nothing.
void keep_new_bios(LauncherModel *m) {
  if (!m->bios_previous_saved) return;
  m->bios_pending_path[0] = 0;
  m->bios_previous_saved = 0;
  lm_persist_setup_sidecars(m);
}

// Brings the wizard back at step 1 if the job was started from it or setup requires a preparation.
// The from-wizard mark is dropped either way, so it covers one run.
void reopen_wizard(LauncherModel *m) {
  if (m->bios_prompt_from_wizard || m->offers.setup_requires_prepare) {
    m->setup_wizard_open = 1;
    m->setup_step = 1;
  }
  m->bios_prompt_from_wizard = 0;
}

// The common start: refused while this model's job runs or another worker still owns the record.
// Returns 1 when the worker started.
int start_job(LauncherModel *m, int kind, const char *path, const char *title, const char *text, int mode = 0,
              const char *zip = nullptr) {
  if (m->job_running) return 0;
  if (g_worker_busy.load()) {
    launcher_copy_text(m->prep_message, sizeof m->prep_message, "Wait for the current job to finish.");
    return 0;
  }
  // Assigning to a std::thread that is still joinable ends the program, so the old one is joined
  // first. The wait is short, as the busy flag is cleared in the worker's last step.
  if (g_worker.thread.joinable()) g_worker.thread.join();  // finished: its callback has returned
  {
    std::lock_guard<std::mutex> lock(g_prep_lock);
    // Clears done and the results of the last job, which the poll would otherwise take for this
    // one's.
    std::memset(&g_prep_job, 0, sizeof g_prep_job);
    g_prep_job.model = m;
    g_prep_job.kind = kind;
    g_prep_job.mode = mode;
    launcher_copy_text(g_prep_job.path, sizeof g_prep_job.path, path ? path : "");
    launcher_copy_text(g_prep_job.toolchain_zip, sizeof g_prep_job.toolchain_zip, zip ? zip : "");
    // A negative value means there is no figure to show: the poll copies values from 0 up.
    g_prep_job.progress_value = -1.0f;
    // The callbacks are copied so that the worker needs nothing from the model, which the UI
    // thread may go on changing.
    const LauncherGameInfo &i = m->info;
    g_prep_job.prepare_progress_fn = i.prepare_disc_progress_fn;
    g_prep_job.prepare_fn = i.prepare_disc_fn;
    g_prep_job.rebuild_fn = i.rebuild_fn;
    g_prep_job.pgo_fn = i.pgo_optimize_fn;
    g_prep_job.fmv_timing_fn = i.fmv_timing_fn;
    g_prep_job.ensure_toolchain_fn = i.ensure_toolchain_fn;
    g_prep_job.bios_prepare_fn = i.bios_prepare_fn;
    if (hex_sha256(i.toolchain_sha256)) launcher_copy_text(g_prep_job.toolchain_sha256, 65, i.toolchain_sha256);
  }
  m->job_running = 1;
  m->prep_pulse = 0;
  m->prep_progress = -1.0f;
  m->prep_message[0] = 0;
  launcher_copy_text(m->prep_title, sizeof m->prep_title, title ? title : "");
  launcher_copy_text(m->prep_progress_text, sizeof m->prep_progress_text, text ? text : "");
  // Set before the thread exists: set afterwards, it could overwrite the false of a worker that
  // had already finished, and later starts would be refused.
  g_worker_busy.store(true);
  try {
    g_worker.thread = std::thread([] { prep_thread_main(&g_prep_job); });
  } catch (const std::system_error &) {
    g_worker_busy.store(false);
    {
      std::lock_guard<std::mutex> lock(g_prep_lock);
      g_prep_job.model = nullptr;
    }
    m->job_running = 0;
    m->prep_progress_text[0] = 0;
    launcher_copy_text(m->prep_message, sizeof m->prep_message, "Failed to start prepare thread.");
    return 0;
  }
  return 1;
}

// The toolchain zip the user picked, checked against the SHA-256 the host states before the host
// unpacks and runs anything from it.
bool zip_matches_pin(const char *zip, const char *expected, char *message, int size) {
  uint8_t *data = nullptr;
  int64_t length = 0;
  if (!lm_read_whole_file(zip, &data, &length)) {
    std::snprintf(message, size_t(size), "Cannot read the toolchain zip %.200s.", zip);
    return false;
  }
  uint8_t digest[32];
  kelmui_sha256_compute(data, uint64_t(length), digest);
  std::free(data);
  char hex[65];
  // Two digits go in at each step and their terminator is overwritten by the next: byte 0x0a at i
  // = 1 puts "0a" into hex[2] and hex[3]. The last terminator lands in hex[64].
  for (int i = 0; i < 32; i++) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  // Reads 64 characters of expected without looking for its end. That holds because start_job
  // stores a hash only when hex_sha256 accepts it, and the worker comes here only when one is
  // stored.
  for (int i = 0; i < 64; i++) {
    char e = expected[i];
    // The pin may use capitals while the digest is printed in small letters, so 'B' is compared as
    // 'b'.
    if (e >= 'A' && e <= 'F') e = char(e - 'A' + 'a');
    if (hex[i] != e) {
      std::snprintf(message, size_t(size), "The toolchain zip does not match the pinned release (SHA-256 %.16s…).",
                    hex);
      return false;
    }
  }
  return true;
}

}  // namespace

// ---- Worker and progress

int prep_thread_main(LauncherPrepJob *job) {
  char out_path[512] = {};
  char message[256] = {};
  LauncherPrepJob in;
  {
    // The record is copied under the lock and the callback runs without it. Progress reports take
    // the same lock, and std::mutex is not recursive, so holding it across the callback would
    // block the worker on itself.
    std::lock_guard<std::mutex> lock(g_prep_lock);
    in = *job;
  }
  const char *path = in.path, *zip = in.toolchain_zip;
  const int kind = in.kind;
  int ok = 0;
  switch (kind) {
    case LAUNCHER_JOB_REBUILD:
      if (in.rebuild_fn) ok = in.rebuild_fn(path, out_path, 512, message, 256, prep_progress_cb, job) != 0;
      else launcher_copy_text(message, sizeof message, "No rebuild callback.");
      break;
    case LAUNCHER_JOB_TOOLCHAIN:
      if (!in.ensure_toolchain_fn) {
        launcher_copy_text(message, sizeof message, "No toolchain ensure callback.");
        break;
      }
      // Mode 0 is the zip the user picked; the download modes come with an empty zip path and have
      // no file to check here.
      if (in.mode == 0 && in.toolchain_sha256[0]) {
        prep_progress_cb(job, -1.0f, "Checking the toolchain zip…");
        if (!zip_matches_pin(zip, in.toolchain_sha256, message, sizeof message)) break;
      }
      ok = in.ensure_toolchain_fn(in.mode, zip[0] ? zip : nullptr, message, 256, prep_progress_cb, job) != 0;
      break;
    case LAUNCHER_JOB_PGO:
      if (in.pgo_fn) ok = in.pgo_fn(path, out_path, 512, message, 256, prep_progress_cb, job) != 0;
      else launcher_copy_text(message, sizeof message, "No PGO optimize callback.");
      break;
    case LAUNCHER_JOB_FMV_TIMING:
      if (in.fmv_timing_fn) ok = in.fmv_timing_fn(path, out_path, 512, message, 256, prep_progress_cb, job) != 0;
      else launcher_copy_text(message, sizeof message, "No FMV timing optimize callback.");
      break;
    case LAUNCHER_JOB_BIOS_PREPARE:
      if (in.bios_prepare_fn) ok = in.bios_prepare_fn(path, message, 256, prep_progress_cb, job) != 0;
      else launcher_copy_text(message, sizeof message, "No BIOS prepare callback.");
      break;
    // Kinds without a case of their own, LAUNCHER_JOB_PREPARE_DISC included, are disc
    // preparations, as in the poll. The callback with progress goes first when the host gives
    // both.
    default:
      if (in.prepare_progress_fn)
        ok = in.prepare_progress_fn(path, out_path, 512, message, 256, prep_progress_cb, job) != 0;
      else if (in.prepare_fn)
        ok = in.prepare_fn(path, out_path, 512, message, 256) != 0;
      else
        launcher_copy_text(message, sizeof message, "No prepare callback.");
      break;
  }
  // The buffers were handed to host code, so their last byte is forced to 0 before they are read
  // as strings.
  out_path[sizeof out_path - 1] = 0;
  message[sizeof message - 1] = 0;
  if (ok && (kind == LAUNCHER_JOB_TOOLCHAIN || kind == LAUNCHER_JOB_BIOS_PREPARE))
    launcher_copy_text(out_path, sizeof out_path, "ok");
  {
    // The hand-over: the poll sees the results and done together.
    std::lock_guard<std::mutex> lock(g_prep_lock);
    launcher_copy_text(job->out_path, sizeof job->out_path, out_path);
    launcher_copy_text(job->message, sizeof job->message, message);
    job->ok = ok;
    job->done = 1;
  }
  // Comes after the last write to the record, because start_job may clear the record as soon as
  // this is false.
  g_worker_busy.store(false);
  return 0;
}

// Handed to the host callbacks together with the record, which comes back as the first argument.
// The UI thread may poll at the same time, so the whole update is made under the lock. An empty
// text keeps the last one, and several reports between two polls collapse into the newest.
void prep_progress_cb(void *job_word, float value, const char *text) {
  auto *job = static_cast<LauncherPrepJob *>(job_word);
  if (!job) return;
  std::lock_guard<std::mutex> lock(g_prep_lock);
  job->progress_value = value;
  if (!empty(text)) launcher_copy_text(job->progress_text, sizeof job->progress_text, text);
  job->progress_updated = 1;
}

// The copy is made in one locked step, so its fields belong together even while a worker reports.
LauncherPrepJob launcher_jobs_snapshot() {
  std::lock_guard<std::mutex> lock(g_prep_lock);
  return g_prep_job;
}

int launcher_jobs_worker_busy() { return g_worker_busy.load() ? 1 : 0; }

// Blocks until the host callback has returned. The result stays in the record; a poll still has to
// apply it.
void launcher_jobs_join() {
  if (g_worker.thread.joinable()) g_worker.thread.join();
}

// ---- Starters

int launcher_model_begin_rebuild_locked(LauncherModel *m) {
  if (!m) return 0;
  char title[sizeof m->prep_title];  // the title stays; copied, since the start writes it back
  launcher_copy_text(title, sizeof title, m->prep_title);
  return start_job(m, LAUNCHER_JOB_REBUILD, m->rom_path, title, or_default(m->info.rebuild_text, "Building game…"));
}

void launcher_model_start_rebuild(LauncherModel *m) {
  if (!m || m->job_running || !m->info.rebuild_fn) return;
  m->prep_title[0] = 0;
  if (!m->rom_path[0]) {
    launcher_copy_text(m->prep_message, sizeof m->prep_message, "Select a ROM before rebuilding.");
    return;
  }
  launcher_model_begin_rebuild_locked(m);
}

void launcher_model_start_prepare_disc(LauncherModel *m, const char *path) {
  if (!m || m->job_running || empty(path) || !has_disc_callback(m)) return;
  char chosen[kLauncherPathMax];
  launcher_copy_text(chosen, sizeof chosen, path);  // the path may be rom_path itself
  if (!m->rom_path[0] || std::strcmp(m->rom_path, chosen) != 0) launcher_model_set_rom(m, chosen);
  // Saved before the job starts, so storing the choice does not depend on how the job ends.
  lm_persist_setup_sidecars(m);
  start_job(m, LAUNCHER_JOB_PREPARE_DISC, chosen, "", or_default(m->info.prepare_disc_text, "Preparing disc image…"));
}

void launcher_model_begin_bios_prepare(LauncherModel *m) {
  if (!m || m->job_running || !m->info.bios_prepare_fn || !m->settings.bios_path[0]) return;
  start_job(m, LAUNCHER_JOB_BIOS_PREPARE, m->settings.bios_path,
            or_default(m->info.bios_prepare_title_text, "Prepare this BIOS"),
            or_default(m->info.bios_prepare_progress_text, "Compiling your BIOS for this build…"));
}

void launcher_model_request_pgo_optimize(LauncherModel *m) {
  if (m && !m->job_running && m->info.pgo_optimize_fn) m->confirm_pgo = 1;
}

void launcher_model_pgo_confirm_cancel(LauncherModel *m) {
  if (m) m->confirm_pgo = 0;
}

// The conditions are checked again, since a job may have started while the question was open; the
// question closes in either case.
void launcher_model_pgo_confirm_accept(LauncherModel *m) {
  if (!m) return;
  m->confirm_pgo = 0;
  if (m->job_running || !m->info.pgo_optimize_fn) return;
  if (!m->rom_path[0]) {
    launcher_copy_text(m->prep_message, sizeof m->prep_message, "Select a disc image before optimizing FMV.");
    return;
  }
  start_job(m, LAUNCHER_JOB_PGO, m->rom_path, "Optimize FMV Playback",
            or_default(m->info.pgo_text, "Optimizing FMV (instrument → train → rebuild)…"));
}

void launcher_model_request_fmv_timing_optimize(LauncherModel *m) {
  if (m && !m->job_running && m->info.fmv_timing_fn) m->confirm_fmv_timing = 1;
}

void launcher_model_fmv_timing_confirm_cancel(LauncherModel *m) {
  if (m) m->confirm_fmv_timing = 0;
}

void launcher_model_fmv_timing_confirm_accept(LauncherModel *m) {
  if (!m) return;
  m->confirm_fmv_timing = 0;
  if (m->job_running || !m->info.fmv_timing_fn) return;
  if (!m->rom_path[0]) {
    launcher_copy_text(m->prep_message, sizeof m->prep_message, "Select a disc image before applying FMV timing.");
    return;
  }
  start_job(m, LAUNCHER_JOB_FMV_TIMING, m->rom_path, "Apply FMV Timing Opt",
            or_default(m->info.fmv_timing_text, "Regenerating sources and rebuilding…"));
}

// ---- Toolchain

int launcher_model_toolchain_download_offered(const LauncherModel *m) {
  return m && m->offers.needs_toolchain && m->info.ensure_toolchain_fn && !empty(m->info.toolchain_pinned_version) &&
         hex_sha256(m->info.toolchain_sha256);
}

void launcher_model_set_toolchain_auto_download(LauncherModel *m, int on) {
  if (!m) return;
  // A request to switch on is dropped when no download is offered. Switching on also clears the
  // message, which may be the one that asked for a zip.
  const uint8_t v = uint8_t(on && launcher_model_toolchain_download_offered(m));
  if (v && !m->toolchain_auto_download) m->prep_message[0] = 0;
  m->toolchain_auto_download = v;
}

static bool auto_download(const LauncherModel *m) {
  return m->toolchain_auto_download && launcher_model_toolchain_download_offered(m);
}

void launcher_model_start_ensure_toolchain(LauncherModel *m) {
  if (!m || m->job_running) return;
  if (!m->offers.needs_toolchain) {
    m->toolchain_ready = 1;
    m->setup_step = 1;
    return;
  }
  // An update counts until the user skips it, and goes ahead even over a toolchain that is ready.
  const bool update = m->toolchain_update_available && !m->toolchain_update_skipped;
  const bool existing = !m->toolchain_ready && m->info.toolchain_check_fn && m->info.toolchain_check_fn() != 0;
  if ((!update && m->toolchain_ready) || (existing && !update)) {
    m->toolchain_ready = 1;
    m->setup_step = 1;
    launcher_copy_text(m->prep_progress_text, sizeof m->prep_progress_text, "Using existing portable toolchain.");
    m->prep_message[0] = 0;
    return;
  }
  if (!m->info.ensure_toolchain_fn) {
    launcher_copy_text(m->prep_message, sizeof m->prep_message, "Toolchain install is not available in this build.");
    return;
  }
  const bool download = auto_download(m);
  if (!download && !m->toolchain_zip_path[0]) {
    launcher_copy_text(m->prep_message, sizeof m->prep_message,
                       launcher_model_toolchain_download_offered(m)
                           ? "Select a cmake-clang-v1 toolchain zip, or enable automatic download."
                           : "Select a cmake-clang-v1 toolchain zip.");
    return;
  }
  const char *title = update ? "Updating build tools…" : "Installing build tools…";
  const char *text = !download ? "Installing toolchain from zip…"
                     : update  ? "Downloading toolchain update…"
                               : "Downloading portable cmake/clang…";
  // Mode 0 installs the zip, 1 downloads, 2 downloads an update. With an update not skipped and
  // automatic download on, the mode is 2 and the zip is null; with the download off and a zip
  // chosen, the same update runs in mode 0.
  start_job(m, LAUNCHER_JOB_TOOLCHAIN, "", title, text, download ? (update ? 2 : 1) : 0,
            download ? nullptr : m->toolchain_zip_path);
}

// Skipping needs a ready toolchain to fall back on. The mark makes
// launcher_model_start_ensure_toolchain and launcher_model_can_advance_toolchain treat the update
// as absent.
void launcher_model_skip_toolchain_update(LauncherModel *m) {
  if (!m || !m->offers.needs_toolchain || !m->toolchain_ready || !m->toolchain_update_available) return;
  m->toolchain_update_skipped = 1;
  m->setup_step = 1;
  launcher_copy_text(m->prep_progress_text, sizeof m->prep_progress_text,
                     "Keeping current toolchain — continue with BIOS and disc.");
  m->prep_message[0] = 0;
}

// The answer is also 1 when nothing is installed yet but an install could start from a zip or a
// download, so it does not promise a finished toolchain.
int launcher_model_can_advance_toolchain(const LauncherModel *m) {
  if (!m || !m->offers.needs_toolchain) return 1;
  if (m->job_running) return 0;
  if (m->toolchain_ready && (!m->toolchain_update_available || m->toolchain_update_skipped)) return 1;
  return auto_download(m) || m->toolchain_zip_path[0] ? 1 : 0;
}

// ---- Setup gates

int launcher_model_setup_media_confirm_only(const LauncherModel *m) {
  return m && m->offers.setup_wizard && !m->offers.setup_requires_prepare && has_disc_callback(m);
}

static bool bios_regen_wanted(const LauncherModel *m) {
  return m->offers.setup_wizard && m->offers.bios_required && m->settings.bios_path[0] && m->bios_needs_prepare;
}

int launcher_model_setup_needs_bios_regen(const LauncherModel *m) {
  if (!m || !m->offers.setup_wizard || !m->offers.bios_required || !m->settings.bios_path[0]) return 0;
  return m->bios_needs_prepare ? 1 : 0;
}

// Null has two meanings: nothing to regenerate, or nothing in the way.
// launcher_model_can_start_bios_regen therefore asks bios_regen_wanted first.
const char *launcher_model_setup_bios_regen_blocker(const LauncherModel *m) {
  if (!m || !bios_regen_wanted(m)) return nullptr;
  if (m->job_running) return "Wait for the current job to finish";
  // This callback is given the BIOS path alone, so the disc checks below matter just for the route
  // through disc preparation.
  if (m->info.bios_prepare_fn) return nullptr;
  if (!has_disc_callback(m)) return "Generate is unavailable (project/SDK not found)";
  if (!m->rom_present || std::strcmp(m->rom_size_text, "--") == 0) return "Select a disc image first";
  if (m->disc_count > 1 && !every_disc_readable(m)) return "Locate every disc of the set first";
  if (disc_not_accepted(m)) return "Disc image not accepted";
  return nullptr;
}

int launcher_model_can_start_bios_regen(const LauncherModel *m) {
  return m && bios_regen_wanted(m) && !launcher_model_setup_bios_regen_blocker(m);
}

// Tries the routes in order: prepare the BIOS alone, stop for a missing toolchain, prepare the
// disc. When none applies, the BIOS change is undone and the wizard opens at step 1. m is not
// checked for null here; the callers in this file have done so.
void launcher_setup_continue(LauncherModel *m) {
  m->setup_wizard_open = 0;
  m->bios_switch_prompt = 0;
  m->bios_play_prompt = 0;
  if (m->info.bios_prepare_fn && m->settings.bios_path[0]) {
    launcher_model_begin_bios_prepare(m);
    return;
  }
  // A nonzero check marks the toolchain ready; a zero leaves an earlier ready mark as it is.
  if (m->offers.needs_toolchain && m->info.toolchain_check_fn && m->info.toolchain_check_fn() != 0)
    m->toolchain_ready = 1;
  if (m->offers.needs_toolchain && !m->toolchain_ready) {
    // Within setup the BIOS choice is kept while the user is sent to step 0 for the toolchain.
    // Outside it no wizard opens to go on with, so the choice is undone.
    if (m->bios_prompt_from_wizard || m->offers.setup_requires_prepare) {
      m->setup_wizard_open = 1;
      m->setup_step = 0;
      m->bios_prompt_from_wizard = 0;
    } else {
      restore_previous_bios(m);
    }
    return;
  }
  if (m->rom_present && m->rom_path[0] && has_disc_callback(m)) {
    lm_persist_setup_sidecars(m);
    char path[kLauncherPathMax];
    launcher_copy_text(path, sizeof path, m->rom_path);
    launcher_model_start_prepare_disc(m, path);
    return;
  }
  restore_previous_bios(m);
  m->setup_wizard_open = 1;
  m->setup_step = 1;
  m->bios_prompt_from_wizard = 0;
}

void launcher_model_setup_start_bios_regen(LauncherModel *m) {
  if (!m || !bios_regen_wanted(m) || launcher_model_setup_bios_regen_blocker(m)) return;
  // Noted before launcher_setup_continue closes the wizard; reopen_wizard reads the mark to bring
  // it back after the job.
  if (m->setup_wizard_open) m->bios_prompt_from_wizard = 1;
  if (m->job_running) return;
  launcher_setup_continue(m);
}

void launcher_model_bios_play_generate(LauncherModel *m) {
  if (!m || m->job_running) return;
  m->bios_play_prompt = 0;
  if (!m->offers.setup_wizard) {
    restore_previous_bios(m);
    m->bios_prompt_from_wizard = 0;
    return;
  }
  launcher_setup_continue(m);
}

int launcher_model_can_finish_setup(const LauncherModel *m) {
  if (!m || m->job_running) return 0;
  if (!m->rom_present || !m->rom_path[0]) return 0;
  if (m->offers.bios_required && !m->bios_ready) return 0;
  if (m->disc_count > 1 && !every_disc_readable(m)) return 0;
  if (m->offers.setup_requires_prepare && !m->setup_prepared) return 0;
  if (m->profile && m->profile->disc_based) {
    if (disc_not_accepted(m)) return 0;
    // Where netplay is offered the bar is higher: a disc whose identity is accepted is still
    // refused if it is not netplay_ok.
    if (m->netplay_offered && !m->disc_identity.netplay_ok) return 0;
  }
  return 1;
}

// Asks the gate itself, so a call made too early changes nothing.
void launcher_model_finish_setup(LauncherModel *m) {
  if (!launcher_model_can_finish_setup(m)) return;
  lm_persist_setup_sidecars(m);
  m->setup_wizard_open = 0;
  m->prep_progress_text[0] = 0;
  m->prep_message[0] = 0;
}

// ---- Poll

namespace {

// What a finished preparation job left for the UI thread.
struct FinishedJob {
  // Held by value, so the lock can be released before the model is changed and a next job is
  // perhaps started.
  int kind, ok;
  char out_path[512], message[256];
};

// Copies the job's progress into the model and, once the job is done, takes its result and frees
// the slot. Returns whether a result was taken.
bool take_finished_job(LauncherModel *m, FinishedJob &f) {
  std::lock_guard<std::mutex> lock(g_prep_lock);
  LauncherPrepJob &j = g_prep_job;
  if (j.model != m) return false;
  if (j.progress_updated) {
    if (j.progress_value >= 0) m->prep_progress = j.progress_value;
    if (j.progress_text[0]) launcher_copy_text(m->prep_progress_text, sizeof m->prep_progress_text, j.progress_text);
    j.progress_updated = 0;
  }
  if (!j.done) return false;
  f.kind = j.kind;
  f.ok = j.ok;
  launcher_copy_text(f.out_path, sizeof f.out_path, j.out_path);
  launcher_copy_text(f.message, sizeof f.message, j.message);
  // Marks the result as taken: with no owner in the record, a second poll cannot apply it again.
  j.model = nullptr;
  return true;
}

// The job's own message when it gave one, else the fallback.
void job_failed(LauncherModel *m, const FinishedJob &f, const char *fallback) {
  launcher_copy_text(m->prep_message, sizeof m->prep_message, f.message[0] ? f.message : fallback);
}

// Failure leaves the ready mark and the step alone, so an older toolchain still counts after a
// failed update.
void finish_toolchain(LauncherModel *m, const FinishedJob &f) {
  m->prep_title[0] = 0;
  if (f.ok) {
    m->toolchain_ready = 1;
    m->toolchain_update_available = 0;
    m->toolchain_update_skipped = 0;
    launcher_copy_text(m->prep_progress_text, sizeof m->prep_progress_text,
                       "Build tools ready — continue with BIOS and disc.");
    m->setup_step = 1;
    m->prep_message[0] = 0;
  } else {
    job_failed(m, f, "Toolchain install failed.");
  }
}

// Unlike the other finish functions this one calls reopen_wizard on success too: a prepared BIOS
// does not set setup_prepared, so setup may have more to do.
void finish_bios_prepare(LauncherModel *m, const FinishedJob &f) {
  const LauncherGameInfo &i = m->info;
  m->prep_title[0] = 0;
  if (f.ok) {
    keep_new_bios(m);
    launcher_model_refresh_bios_status(m);
    m->prep_message[0] = 0;
    launcher_copy_text(m->prep_progress_text, sizeof m->prep_progress_text,
                       or_default(i.bios_ready_text, "BIOS ready."));
  } else {
    restore_previous_bios(m);
    m->prep_progress_text[0] = 0;
    job_failed(m, f, "BIOS prepare failed.");
  }
  reopen_wizard(m);
}

// A rebuild, a profile-guided build or an FMV timing run: the built program is kept and, where the
// host asks for it, started again in the launcher's place.
void finish_build(LauncherModel *m, const FinishedJob &f) {
  const LauncherGameInfo &i = m->info;
  const int kind = f.kind;
  // Index into the text tables. It works while PGO is REBUILD + 2 and FMV timing is REBUILD + 3:
  // the rebuild gives 0, then 2 - 1 = 1 and 3 - 1 = 2. Reordering the job kinds would break it.
  const int k = kind - LAUNCHER_JOB_REBUILD - (kind == LAUNCHER_JOB_REBUILD ? 0 : 1);  // 0, 1, 2
  static const char *const kDone[3] = {"Build complete.", "FMV optimize complete.", "FMV timing applied."};
  static const char *const kRestart[3] = {"Build complete — restarting…", "FMV optimize complete — restarting…",
                                          "FMV timing applied — restarting…"};
  static const char *const kFailed[3] = {"Rebuild failed.", "FMV optimize failed.", "FMV timing apply failed."};
  const char *done_text[3] = {i.rebuild_done_text, i.pgo_done_text, i.fmv_timing_done_text};
  // A success without a path goes to the failure branch, as there is no program to keep or start.
  if (f.ok && f.out_path[0]) {
    // Stored before the sidecars are written, because lm_persist_setup_sidecars also writes into
    // this program's folder; the relaunch check below reads it too.
    launcher_copy_text(m->built_program_path, sizeof m->built_program_path, f.out_path);
    keep_new_bios(m);
    m->bios_prompt_from_wizard = 0;
    lm_persist_setup_sidecars(m);
    m->setup_prepared = 1;
    launcher_copy_text(m->prep_progress_text, sizeof m->prep_progress_text, or_default(done_text[k], kDone[k]));
    m->prep_message[0] = 0;
    if (m->offers.restart_after_build) {
      if (launcher_model_relaunch_path(m)) {
        launcher_copy_text(m->prep_progress_text, sizeof m->prep_progress_text, kRestart[k]);
        m->exit_request = LAUNCHER_EXIT_RELAUNCH;
      } else {
        // Only the program the host names for its build is ever started again.
        launcher_copy_text(m->prep_message, sizeof m->prep_message,
                           "Not restarting: the build reported a program other than the one this game names.");
      }
    }
  } else {
    restore_previous_bios(m);
    m->prep_progress_text[0] = 0;
    job_failed(m, f, kFailed[k]);
    reopen_wizard(m);
  }
}

void finish_disc_prepare(LauncherModel *m, const FinishedJob &f) {
  const LauncherGameInfo &i = m->info;
  if (f.ok && f.out_path[0]) {
    launcher_model_set_rom(m, f.out_path);
    m->prep_message[0] = 0;
    if (m->offers.build_after_prepare && i.rebuild_fn) {
      launcher_copy_text(m->prep_progress_text, sizeof m->prep_progress_text,
                         or_default(i.prepare_done_text, "Sources ready — starting build…"));
      // keep_new_bios is left out on this route: the BIOS stays provisional until finish_build
      // knows whether the build worked.
      launcher_model_begin_rebuild_locked(m);
    } else {
      keep_new_bios(m);
      launcher_copy_text(m->prep_progress_text, sizeof m->prep_progress_text,
                         or_default(i.prepare_done_text, "Disc ready."));
      m->bios_prompt_from_wizard = 0;
      m->setup_prepared = 1;
    }
  } else {
    restore_previous_bios(m);
    m->prep_progress_text[0] = 0;
    job_failed(m, f, "Disc prepare failed.");
    reopen_wizard(m);
  }
}

}  // namespace

void launcher_model_poll_prepare_disc(LauncherModel *m) {
  if (!m || !m->job_running) return;
  // Moves on by 0.02 a poll and returns to 0 after about 50 polls, so its speed follows the
  // polling rate.
  m->prep_pulse += 0.02f;
  if (m->prep_pulse > 1.0f) m->prep_pulse = 0;
  FinishedJob f{};
  if (!take_finished_job(m, f)) return;
  // Cleared before the finish functions run: finish_disc_prepare may start a rebuild, which
  // start_job refuses while this is set, and clearing it afterwards would wipe the new job's mark.
  m->job_running = 0;
  m->prep_progress = -1.0f;
  switch (f.kind) {
    case LAUNCHER_JOB_TOOLCHAIN:
      finish_toolchain(m, f);
      return;
    case LAUNCHER_JOB_BIOS_PREPARE:
      finish_bios_prepare(m, f);
      return;
    case LAUNCHER_JOB_REBUILD:
    case LAUNCHER_JOB_PGO:
    case LAUNCHER_JOB_FMV_TIMING:
      finish_build(m, f);
      return;
    default:
      finish_disc_prepare(m, f);
      return;
  }
}

// ---- Relaunch

const char *launcher_model_relaunch_path(const LauncherModel *m) {
  if (!m || empty(m->info.rebuilt_program_path) || !m->built_program_path[0]) return nullptr;
  const char *named = m->info.rebuilt_program_path;
  if (std::strcmp(named, m->built_program_path) == 0) return named;
  // The same file under another spelling (relative, "..", a link) counts as the same program.
  char a[4096], b[4096];
  // realpath turns both into absolute names without links and fails for a missing file, so a
  // program that is not there finds no match in this step. The caller gets the host's spelling
  // back, not the one the build reported.
  if (realpath(named, a) && realpath(m->built_program_path, b) && std::strcmp(a, b) == 0) return named;
  return nullptr;
}

// ---- Sidecars

namespace {

// One sidecar in one folder ("" = the working folder): written whole through a temporary file, or
// removed for an empty value; a joined path of 1100 characters or more is skipped.
void sidecar(const char *dir, const char *name, const char *value) {
  char path[1100];
  const size_t dl = std::strlen(dir);
  const bool sep = dl == 0 || dir[dl - 1] == '/';
  const int n = std::snprintf(path, sizeof path, "%s%s%s", dir, sep ? "" : "/", name);
  if (n < 0 || n >= int(sizeof path)) return;
  if (!value[0]) {
    std::remove(path);
    return;
  }
  std::string text = value;
  text += '\n';
  launcher_write_text_replace(path, text.c_str());
}

}  // namespace

// Stores the current choice as sidecar files, unless the host keeps them itself, and then through
// a host callback where there is one. The return value is the callback's; without a callback it is
// 0, even when files were written, so 0 does not mean that nothing was saved.
int lm_persist_setup_sidecars(LauncherModel *m) {
  if (!m) return 0;
  const char *media = m->rom_path;
  // When no BIOS is required the value is empty, which makes sidecar remove a bios.cfg left from
  // before.
  const char *bios = m->offers.bios_required ? m->settings.bios_path : "";
  std::string discs = media;
  if (m->disc_count > 1) {
    std::string joined;
    bool any = false;
    for (int i = 0; i < m->disc_count; i++) {
      const char *p = launcher_model_disc_path(m, i);
      if (i) joined += '\n';
      // A disc that cannot be found stays an empty line, so the lines keep the disc order.
      if (p[0] && launcher_file_readable(p)) {
        joined += p;
        any = true;
      }
    }
    // A set with no readable disc, or a list of 4160 characters or more, falls back to the ROM
    // path alone.
    if (any && joined.size() < 4160) discs = joined;
  }
  if (!m->offers.host_keeps_sidecars) {
    std::string dirs[3];
    int count = 0;
    dirs[count++] = "";
    char exe[1024];
    if (launcher_executable_dir(exe, sizeof exe)) dirs[count++] = exe;
    const char *slash = std::strrchr(m->built_program_path, '/');
    // The folder keeps its final '/': "/opt/g/run" gives "/opt/g/", so sidecar adds no second one.
    // A program path without '/' lies in the working folder, which is already listed.
    if (m->built_program_path[0] && slash && slash - m->built_program_path < 1024)
      dirs[count++] = std::string(m->built_program_path, size_t(slash - m->built_program_path) + 1);
    for (int d = 0; d < count; d++) {
      sidecar(dirs[d].c_str(), "rom.cfg", media);
      sidecar(dirs[d].c_str(), "disc.cfg", discs.c_str());
      sidecar(dirs[d].c_str(), "bios.cfg", bios);
    }
  }
  if (m->disc_count > 1 && m->info.save_discs_fn) {
    const char *paths[kLauncherDiscMax];
    const int n = m->disc_count < kLauncherDiscMax ? m->disc_count : kLauncherDiscMax;
    // The host gets the paths as the model holds them, unreadable ones too, so index i stays disc
    // i.
    for (int i = 0; i < n; i++) paths[i] = launcher_model_disc_path(m, i);
    return m->info.save_discs_fn(m->info.setup_user, paths, n, bios);
  }
  if (m->info.save_setup_fn) return m->info.save_setup_fn(m->info.setup_user, media, bios);
  return 0;
}
