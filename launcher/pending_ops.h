// Model operations that the screens call and that other launcher work brings: the background jobs
// (profile-guided build, FMV timing) and generating a BIOS. Until those land,
// pending_ops.cpp answers each with the least it can (nothing offered); the real operations
// replace both files.
#pragma once
#include "launcher/model.h"

void launcher_model_bios_play_generate(LauncherModel *model);
// Opens the optimisation confirmation when no job runs and the host has the optimisation job.
void launcher_model_request_pgo_optimize(LauncherModel *model);
void launcher_model_pgo_confirm_accept(LauncherModel *model);
void launcher_model_pgo_confirm_cancel(LauncherModel *model);
void launcher_model_fmv_timing_confirm_accept(LauncherModel *model);
void launcher_model_fmv_timing_confirm_cancel(LauncherModel *model);
