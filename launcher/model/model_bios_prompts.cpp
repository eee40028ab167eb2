// The user's BIOS choice and the two prompts around it: a chosen file is verified first and then
// applied, refused with the reason, or (a retail BIOS that must first be prepared) held for the
// "Switch BIOS?" confirmation; PLAY with such a BIOS opens the "BIOS not ready to Play" prompt.
#include <cstring>

#include "launcher/model/model.h"
#include "launcher/model/model_files.h"
#include "launcher/model/model_jobs.h"

namespace {

const char kNeedsPrepareText[] =
    "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or Use OpenBIOS).";

// The absolute form of a chosen path when it fits the settings field, else the path as given (cut);
// empty for a null or empty path.
void candidate_path(const char *path, char out[kLauncherPathMax]) {
  out[0] = 0;
  if (!path || !path[0]) return;
  if (!launcher_absolute_path(path, out, kLauncherPathMax)) launcher_copy_text(out, kLauncherPathMax, path);
}

void drop_confirmation(LauncherModel *m) {
  m->bios_pending_path[0] = 0;
  m->bios_previous_saved = 0;
  m->bios_previous_path[0] = 0;
}

// Stores an already worked-out path, works the status out for it and writes the setup sidecars.
void apply_path(LauncherModel *m, const char *path) {
  launcher_copy_text(m->settings.bios_path, kLauncherPathMax, path);
  drop_confirmation(m);
  launcher_model_refresh_bios_status(m);
  lm_persist_setup_sidecars(m);
}

void restore_previous(LauncherModel *m) {
  launcher_copy_text(m->settings.bios_path, kLauncherPathMax, m->bios_previous_path);
  m->bios_pending_path[0] = 0;
  m->bios_previous_saved = 0;
  launcher_model_refresh_bios_status(m);
  lm_persist_setup_sidecars(m);
}

bool text_empty(const char *t) { return !t || !t[0]; }

}  // namespace

void launcher_model_set_bios_path(LauncherModel *m, const char *path) {
  if (!m) return;
  char candidate[kLauncherPathMax];
  candidate_path(path, candidate);
  apply_path(m, candidate);
}

void launcher_model_request_bios_path(LauncherModel *m, const char *path) {
  if (!m) return;
  char candidate[kLauncherPathMax];
  candidate_path(path, candidate);
  // The same file again changes nothing. Paths are compared exactly: on this system two names that
  // differ only in letter case are two files.
  if (std::strcmp(candidate, m->settings.bios_path) == 0) return;

  const LauncherGameInfo &i = m->info;
  if (!i.bios_verify && !i.bios_check_fn) {
    apply_path(m, candidate);
    return;
  }
  LauncherBiosVerdict v = {};
  int answered = i.bios_verify ? i.bios_verify(i.bios_verify_user, candidate, m->rom_present ? m->rom_path : "", &v)
                               : i.bios_check_fn(candidate, &v);
  v.message[sizeof v.message - 1] = 0;
  // Going back to the built-in fallback is always allowed, whatever the verdict.
  if (!candidate[0]) {
    apply_path(m, candidate);
    return;
  }
  if (!answered) {
    v = {};
    launcher_copy_text(v.message, sizeof v.message, "BIOS verification failed.");
    v.needs_prepare = 1;
  }
  if (v.ok && !v.needs_prepare) {
    apply_path(m, candidate);
    return;
  }
  if (v.needs_prepare) {
    launcher_copy_text(m->bios_pending_path, kLauncherPathMax, candidate);
    launcher_copy_text(m->bios_message, sizeof m->bios_message, v.message[0] ? v.message : kNeedsPrepareText);
    if (m->setup_wizard_open) {
      // Inside the setup wizard a retail BIOS is switched to at once, tentatively.
      if (!m->bios_previous_saved) launcher_copy_text(m->bios_previous_path, kLauncherPathMax, m->settings.bios_path);
      launcher_copy_text(m->settings.bios_path, kLauncherPathMax, candidate);
      m->bios_previous_saved = 1;
      char held[sizeof m->bios_message];
      launcher_copy_text(held, sizeof held, m->bios_message);
      launcher_model_refresh_bios_status(m);
      if (!m->bios_message[0]) launcher_copy_text(m->bios_message, sizeof m->bios_message, held);
    } else {
      m->bios_switch_prompt = 1;
    }
    return;
  }
  launcher_copy_text(m->bios_message, sizeof m->bios_message,
                     v.message[0] ? v.message : "That file is not a usable BIOS.");
  m->bios_rejected = 1;
}

void launcher_model_bios_confirm_accept(LauncherModel *m) {
  if (!m || m->job_running) return;
  m->bios_switch_prompt = 0;
  launcher_copy_text(m->bios_previous_path, kLauncherPathMax, m->settings.bios_path);
  launcher_copy_text(m->settings.bios_path, kLauncherPathMax, m->bios_pending_path);
  m->bios_previous_saved = 1;
  launcher_model_refresh_bios_status(m);
  if (m->offers.setup_wizard) {
    // The setup flow prepares the BIOS, asks for the toolchain or the disc, or goes back.
    launcher_setup_continue(m);
    return;
  }
  // Without a setup flow nothing can prepare the BIOS: the previous one is put back at once.
  restore_previous(m);
  m->bios_prompt_from_wizard = 0;
}

void launcher_model_bios_confirm_cancel(LauncherModel *m) {
  if (!m) return;
  m->bios_switch_prompt = 0;
  m->bios_pending_path[0] = 0;
  if (m->bios_prompt_from_wizard) {
    m->bios_prompt_from_wizard = 0;
    m->setup_wizard_open = 1;
  }
  launcher_model_refresh_bios_status(m);
}

int launcher_model_bios_blocks_play(const LauncherModel *m) {
  if (!m || !m->offers.bios_required || m->job_running) return 0;
  if (!m->rom_present || std::strcmp(m->rom_size_text, "--") == 0) return 0;
  if (m->profile && m->profile->disc_based && (m->disc_identity.state == 0 || m->disc_identity.state == 3)) return 0;
  // The built-in fallback never blocks.
  if (!m->settings.bios_path[0]) return 0;
  if (m->info.bios_name || m->bios_needs_prepare) return m->bios_needs_prepare;
  return !m->bios_ready;
}

void launcher_model_bios_play_prompt(LauncherModel *m) {
  if (m) m->bios_play_prompt = 1;
}

void launcher_model_bios_play_use_openbios(LauncherModel *m) {
  if (!m) return;
  m->bios_play_prompt = 0;
  launcher_model_request_bios_path(m, "");
}

void launcher_model_bios_play_cancel(LauncherModel *m) {
  if (m) m->bios_play_prompt = 0;
}

int launcher_model_bios_prepare_available(const LauncherModel *m) {
  return m && m->offers.setup_wizard && m->info.bios_prepare_fn;
}

const char *launcher_model_bios_prepare_title(const LauncherModel *m) {
  if (m && !text_empty(m->info.bios_prepare_title_text)) return m->info.bios_prepare_title_text;
  return "Prepare this BIOS";
}

const char *launcher_model_bios_prepare_note(const LauncherModel *m) {
  if (m && !text_empty(m->info.bios_prepare_note_text)) return m->info.bios_prepare_note_text;
  return "This BIOS is not part of the build yet. Preparing it compiles a backend from your own image on this "
         "machine, once; no disc or rebuild is needed. Or switch back to OpenBIOS to play now.";
}

const char *launcher_model_bios_prepare_button(const LauncherModel *m) {
  if (m && !text_empty(m->info.bios_prepare_button_text)) return m->info.bios_prepare_button_text;
  return "Prepare BIOS";
}
