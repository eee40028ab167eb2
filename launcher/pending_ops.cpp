// Stand-ins for the model operations of pending_ops.h. Each closes the prompt it is asked to close
// and otherwise offers nothing: no generated BIOS, no job.
#include "launcher/pending_ops.h"

void launcher_model_bios_play_generate(LauncherModel *m) {
  if (m) m->bios_play_prompt = 0;
}
void launcher_model_request_pgo_optimize(LauncherModel *m) {
  if (m && !m->job_running && m->info.pgo_optimize_fn) m->confirm_pgo = 1;
}
void launcher_model_pgo_confirm_accept(LauncherModel *m) {
  if (m) m->confirm_pgo = 0;
}
void launcher_model_pgo_confirm_cancel(LauncherModel *m) {
  if (m) m->confirm_pgo = 0;
}
void launcher_model_fmv_timing_confirm_accept(LauncherModel *m) {
  if (m) m->confirm_fmv_timing = 0;
}
void launcher_model_fmv_timing_confirm_cancel(LauncherModel *m) {
  if (m) m->confirm_fmv_timing = 0;
}
