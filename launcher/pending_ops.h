// Model operations that the screens call and that other launcher work brings: the BIOS prompts,
// the background jobs, the ROM patch, the display options and the peripherals. Until those land,
// pending_ops.cpp answers each with the least it can (nothing offered, nothing blocked); the real
// operations replace both files.
#pragma once
#include "launcher/model.h"

void launcher_model_request_bios_path(LauncherModel *model, const char *path);
void launcher_model_bios_confirm_accept(LauncherModel *model);
void launcher_model_bios_confirm_cancel(LauncherModel *model);
int launcher_model_bios_blocks_play(const LauncherModel *model);
void launcher_model_bios_play_prompt(LauncherModel *model);
void launcher_model_bios_play_use_openbios(LauncherModel *model);
void launcher_model_bios_play_cancel(LauncherModel *model);
void launcher_model_bios_play_generate(LauncherModel *model);
int launcher_model_bios_prepare_available(const LauncherModel *model);
const char *launcher_model_bios_prepare_note(const LauncherModel *model);
const char *launcher_model_bios_prepare_button(const LauncherModel *model);
void launcher_model_pgo_confirm_accept(LauncherModel *model);
void launcher_model_pgo_confirm_cancel(LauncherModel *model);
void launcher_model_fmv_timing_confirm_accept(LauncherModel *model);
void launcher_model_fmv_timing_confirm_cancel(LauncherModel *model);
int launcher_model_prepare_rom_patch(LauncherModel *model);
int launcher_model_renderer_offered(const LauncherModel *model);
int launcher_model_multitap_available(const LauncherModel *model);
int launcher_model_multitap_analog_available(const LauncherModel *model);
int launcher_model_virtual_stylus_available(const LauncherModel *model);
int launcher_model_tpak_enabled(const LauncherModel *model, int port);
