// The model's BIOS status: the verdict of the host's verify callback (or the plain check without
// one) for the current BIOS path and game file, kept as derived bytes and one status line.
#include <cstring>

#include "launcher/model/model.h"

// Derives the BIOS status bytes and message from the current settings. Every field is cleared
// first, so nothing from an earlier path survives, and the verdict then comes from bios_verify,
// else bios_check_fn, else a plain look at the path. Code that changes settings.bios_path has to
// call this again, because the two queries below read only the stored bytes.
void launcher_model_refresh_bios_status(LauncherModel *m) {
  if (!m) return;
  m->bios_ready = m->bios_warning = m->bios_needs_prepare = m->bios_not_needed = m->bios_rejected = 0;
  m->bios_message[0] = 0;
  // A game that needs no BIOS counts as ready without asking a callback.
  if (!m->offers.bios_required) {
    m->bios_ready = 1;
    return;
  }
  const char *bios = m->settings.bios_path;
  LauncherBiosVerdict v = {};
  int answered;
  if (m->info.bios_verify) {
    answered = m->info.bios_verify(m->info.bios_verify_user, bios, m->rom_present ? m->rom_path : "", &v);
  } else if (m->info.bios_check_fn) {
    answered = m->info.bios_check_fn(bios, &v);
  } else {
    if (!bios[0]) {
      m->bios_ready = 1;
      launcher_copy_text(m->bios_message, sizeof m->bios_message, "Using OpenBIOS.");
    } else if (launcher_file_readable(bios)) {
      m->bios_ready = 1;
    } else {
      launcher_copy_text(m->bios_message, sizeof m->bios_message, "BIOS file not found.");
    }
    return;
  }
  if (!answered) {
    launcher_copy_text(m->bios_message, sizeof m->bios_message, "BIOS verification failed.");
    return;
  }
  // The callback filled this buffer, so it is terminated before being read as a string.
  v.message[sizeof v.message - 1] = 0;
  m->bios_not_needed = uint8_t(v.not_needed != 0);
  m->bios_ready = uint8_t(v.ok || v.not_needed);
  m->bios_warning = uint8_t(v.warning != 0);
  launcher_copy_text(m->bios_message, sizeof m->bios_message, v.message);
  // With an empty path bios_needs_prepare keeps the 0 from the reset, whatever the verdict said.
  if (bios[0]) {
    m->bios_needs_prepare = uint8_t(v.needs_prepare != 0);
  } else if (!v.message[0] && m->bios_ready && !m->info.bios_name) {
    launcher_copy_text(m->bios_message, sizeof m->bios_message, "Using OpenBIOS.");
  }
}

int launcher_model_bios_applies(const LauncherModel *m) {
  return m && m->offers.bios_required && !m->bios_not_needed;
}

int launcher_model_bios_missing(const LauncherModel *m) {
  return launcher_model_bios_applies(m) && !m->bios_ready;
}
