// The launcher's background jobs (disc preparation, rebuild, toolchain install, the two FMV
// optimisation passes, BIOS preparation) and the setup gates around them. One job at a time runs
// one host callback on a worker thread; the UI thread takes its outcome in the per-frame poll.
#pragma once
#include <cstdint>

#include "launcher/model/model.h"

enum LauncherJobKind : int32_t {
  LAUNCHER_JOB_PREPARE_DISC = 0,
  LAUNCHER_JOB_REBUILD = 1,
  LAUNCHER_JOB_TOOLCHAIN = 2,
  LAUNCHER_JOB_PGO = 3,
  LAUNCHER_JOB_FMV_TIMING = 4,
  LAUNCHER_JOB_BIOS_PREPARE = 5,
};

// The one job record. While a worker runs, every field is read and written only under the jobs'
// lock; the worker's callback writes into buffers of its own, handed over under the lock at the end.
struct LauncherPrepJob {
  LauncherModel *model;  // the model that started the job; null once the outcome has been taken
  char path[512];
  char out_path[512];
  char message[256];
  char progress_text[256];
  char toolchain_zip[512];
  float progress_value;  // -1 when unknown
  int32_t kind;
  int32_t mode;  // toolchain: 0 from an archive, 1 download and install, 2 download an update
  int32_t ok;
  int32_t done;
  int32_t progress_updated;
  // What the worker calls, copied from the descriptor at the start so that the worker never reads
  // the model.
  LauncherJobFn prepare_progress_fn, rebuild_fn, pgo_fn, fmv_timing_fn;
  LauncherPrepareFn prepare_fn;
  LauncherEnsureToolchainFn ensure_toolchain_fn;
  LauncherBiosPrepareFn bios_prepare_fn;
  char toolchain_sha256[65];  // the pinned archive's digest, empty when the host states none
};

extern LauncherPrepJob g_prep_job;

// Worker body: runs the kind's callback and hands its result over. Returns 0.
int prep_thread_main(LauncherPrepJob *job);
// The progress report a callback makes, from any thread; job is the record it was given.
void prep_progress_cb(void *job, float value, const char *text);

// ---- Starters and confirmations
int launcher_model_begin_rebuild_locked(LauncherModel *model);
void launcher_model_start_rebuild(LauncherModel *model);
void launcher_model_start_prepare_disc(LauncherModel *model, const char *path);
void launcher_model_begin_bios_prepare(LauncherModel *model);
void launcher_model_request_pgo_optimize(LauncherModel *model);
void launcher_model_pgo_confirm_cancel(LauncherModel *model);
void launcher_model_pgo_confirm_accept(LauncherModel *model);
void launcher_model_request_fmv_timing_optimize(LauncherModel *model);
void launcher_model_fmv_timing_confirm_cancel(LauncherModel *model);
void launcher_model_fmv_timing_confirm_accept(LauncherModel *model);

// ---- Toolchain
// Automatic download is offered only when the host pins the toolchain's version and SHA-256.
int launcher_model_toolchain_download_offered(const LauncherModel *model);
void launcher_model_set_toolchain_auto_download(LauncherModel *model, int on);
void launcher_model_start_ensure_toolchain(LauncherModel *model);
void launcher_model_skip_toolchain_update(LauncherModel *model);
int launcher_model_can_advance_toolchain(const LauncherModel *model);

// ---- Setup gates
int launcher_model_setup_media_confirm_only(const LauncherModel *model);
int launcher_model_setup_needs_bios_regen(const LauncherModel *model);
const char *launcher_model_setup_bios_regen_blocker(const LauncherModel *model);
int launcher_model_can_start_bios_regen(const LauncherModel *model);
void launcher_model_setup_start_bios_regen(LauncherModel *model);
void launcher_model_bios_play_generate(LauncherModel *model);
int launcher_model_can_finish_setup(const LauncherModel *model);
void launcher_model_finish_setup(LauncherModel *model);
// The BIOS flow's continuation once a retail BIOS was accepted with the setup flow offered.
void launcher_setup_continue(LauncherModel *model);

// ---- Poll and sidecars
void launcher_model_poll_prepare_disc(LauncherModel *model);
int lm_persist_setup_sidecars(LauncherModel *model);

// The program a relaunch may start: the path the host names for its rebuilt program, and only
// when the finished build reported that same file; null otherwise.
const char *launcher_model_relaunch_path(const LauncherModel *model);
