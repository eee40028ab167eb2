// Stand-ins for the model operations of pending_ops.h. Each closes the prompt it is asked to close
// and otherwise offers nothing: no BIOS switch, no job, no patch, no renderer choice, no peripherals.
#include "launcher/pending_ops.h"

void launcher_model_request_bios_path(LauncherModel *, const char *) {}
void launcher_model_bios_confirm_accept(LauncherModel *m) {
  if (m) m->bios_switch_prompt = 0;
}
void launcher_model_bios_confirm_cancel(LauncherModel *m) {
  if (m) m->bios_switch_prompt = 0;
}
int launcher_model_bios_blocks_play(const LauncherModel *) { return 0; }
void launcher_model_bios_play_prompt(LauncherModel *m) {
  if (m) m->bios_play_prompt = 1;
}
void launcher_model_bios_play_use_openbios(LauncherModel *m) {
  if (m) m->bios_play_prompt = 0;
}
void launcher_model_bios_play_cancel(LauncherModel *m) {
  if (m) m->bios_play_prompt = 0;
}
void launcher_model_bios_play_generate(LauncherModel *m) {
  if (m) m->bios_play_prompt = 0;
}
int launcher_model_bios_prepare_available(const LauncherModel *) { return 0; }
const char *launcher_model_bios_prepare_note(const LauncherModel *) { return ""; }
const char *launcher_model_bios_prepare_button(const LauncherModel *) { return "Prepare BIOS"; }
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
int launcher_model_prepare_rom_patch(LauncherModel *) { return 1; }
int launcher_model_renderer_offered(const LauncherModel *m) { return m && m->offers.renderer; }
int launcher_model_multitap_available(const LauncherModel *) { return 0; }
int launcher_model_multitap_analog_available(const LauncherModel *) { return 0; }
int launcher_model_virtual_stylus_available(const LauncherModel *) { return 0; }
int launcher_model_tpak_enabled(const LauncherModel *, int) { return 0; }
