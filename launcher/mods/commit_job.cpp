// The background mod commit: the host's mods table builds the game's mod state for the chosen
// image before play, at once or on one worker thread while the launcher shows its preparing
// window. Here: the play commit, the idle preparation check with its cache, the worker and the
// hand-over of its result. Nothing the host throws leaves the launcher; failures become texts in
// mod_status and the Mods view.
#include <cstring>
#include <exception>

#include "launcher/screens/screens.h"

namespace kui {

LaunchCommitState *s_launch_commit = nullptr;

namespace {

const char kFailed[] = "The mod operation failed.";

void copy_text(char *dst, size_t size, const char *src) {
  if (!dst || size == 0) return;
  const char *s = src ? src : "";
  const size_t n = std::strlen(s) < size - 1 ? std::strlen(s) : size - 1;
  std::memcpy(dst, s, n);
  dst[n] = 0;
}

// A failure's own text (an error or an exception's what()), or the general failure text.
const char *or_failed(const char *text) { return text && text[0] ? text : kFailed; }

// The table's last error, or the general failure text.
const char *error_text(const KelmLauncherCModCallbacks *mods) {
  return or_failed(mods && mods->last_error ? mods->last_error(mods->user) : nullptr);
}

void set_status(LauncherModel *m, const char *text) { copy_text(m->mod_status, sizeof m->mod_status, text); }

// A failed check or commit: its text into mod_status, and the Mods view, where it is fixed.
void show_failure(LauncherModel *m, LaunchCommitState &st) {
  set_status(m, st.check_message[0] ? st.check_message : st.job.message);
  launcher_model_set_view(m, LAUNCHER_VIEW_MODS);
}

void start_job(LaunchCommitState &st, const KelmLauncherCModCallbacks *mods, const std::string &path) {
  LauncherModCommitJob &j = st.job;
  j.rom_path = path;
  j.user = mods->user;
  j.commit = mods->commit;
  j.last_error = mods->last_error;
  j.message[0] = 0;
  j.ok = false;
  j.done = false;
  j.running = true;
  j.requested = true;
}

void remember_check(LaunchCommitState &st, const KelmLauncherCModCallbacks *mods, const std::string &path,
                    uint64_t stamp) {
  st.check_mods = mods;
  st.check_rom_path = path;
  st.check_stamp = stamp;
  st.check_failed = false;
  st.check_valid = true;
}

void caught(LaunchCommitState &st, const char *what) {
  copy_text(st.check_message, sizeof st.check_message, or_failed(what));
  st.check_failed = true;
}

const char kCallbackRaised[] = "The mod preparation callback raised an exception.";

}  // namespace

void LauncherModCommitJob::start() {
  worker = std::thread([this] {
    try {
      const int32_t result = commit ? commit(user, rom_path.c_str()) : 0;
      ok = result != 0;
      if (!ok) copy_text(message, sizeof message, or_failed(last_error ? last_error(user) : nullptr));
    } catch (const std::exception &ex) {
      ok = false;
      copy_text(message, sizeof message, or_failed(ex.what()));
    } catch (...) {
      ok = false;
      copy_text(message, sizeof message, "The mod operation raised an exception.");
    }
    done.store(true, std::memory_order_release);
  });
}

bool commit_job_running() { return s_launch_commit && s_launch_commit->job.running; }

namespace {

// Runs f; an exception from the host's table becomes the check's failure text (after on_throw),
// shown in the Mods view. False when it threw.
template <typename F, typename G>
bool guarded(LauncherModel *m, LaunchCommitState &st, F f, G on_throw) {
  try {
    f();
    return true;
  } catch (const std::exception &ex) {
    on_throw();
    caught(st, ex.what());
  } catch (...) {
    on_throw();
    caught(st, kCallbackRaised);
  }
  show_failure(m, st);
  return false;
}
template <typename F>
bool guarded(LauncherModel *m, LaunchCommitState &st, F f) {
  return guarded(m, st, f, [] {});
}

// The check's answer: 1 ready (and play, for Play), 0 a commit on the worker, other a failure.
void take_check(LauncherModel *m, LaunchCommitState &st, const KelmLauncherCModCallbacks *mods,
                const std::string &path, bool play) {
  const int32_t result = mods->check(mods->user, path.c_str());
  if (result == 1) {
    m->mod_status[0] = 0;
    if (play) m->exit_request = LAUNCHER_EXIT_PLAY;
  } else if (result == 0) {
    st.launch_after_commit = play;
    start_job(st, mods, path);
  } else {
    copy_text(st.check_message, sizeof st.check_message, error_text(mods));
    show_failure(m, st);
  }
}

}  // namespace

void play_commit(LauncherModel *m) {
  if (!m || !s_launch_commit) return;
  LaunchCommitState &st = *s_launch_commit;
  if (st.job.running) return;
  st.check_failed = false;
  st.check_message[0] = 0;
  const std::string path = launcher_model_effective_rom_path(m);
  const KelmLauncherCModCallbacks *mods = m->mods;
  if (!mods || !mods->commit) {
    m->mod_status[0] = 0;
    m->exit_request = LAUNCHER_EXIT_PLAY;
    return;
  }
  guarded(m, st, [&] {
    if (m->game_running || !mods->check_before_play) {
      if (mods->commit(mods->user, path.c_str())) {
        m->mod_status[0] = 0;
        m->exit_request = LAUNCHER_EXIT_PLAY;
      } else {
        copy_text(st.check_message, sizeof st.check_message, error_text(mods));
        show_failure(m, st);
      }
    } else if (!mods->check || !mods->stamp) {
      st.launch_after_commit = true;
      start_job(st, mods, path);
    } else {
      remember_check(st, mods, path, mods->stamp(mods->user));
      take_check(m, st, mods, path, true);
    }
  });
}

void idle_preparation_check(LauncherModel *m) {
  if (!m || !s_launch_commit) return;
  LaunchCommitState &st = *s_launch_commit;
  const KelmLauncherCModCallbacks *mods = m->mods;
  const std::string path = launcher_model_effective_rom_path(m);
  if (st.job.running || m->game_running || !mods || !mods->check_before_play || !mods->commit || !mods->check ||
      !mods->stamp || path.empty())
    return;
  if (st.check_failed && st.check_mods == mods && st.check_rom_path == path) return;
  uint64_t stamp = 0;
  if (!guarded(m, st, [&] { stamp = mods->stamp(mods->user); }, [&] { remember_check(st, mods, path, 0); })) return;
  if (st.check_valid && st.check_mods == mods && st.check_rom_path == path && st.check_stamp == stamp) return;
  remember_check(st, mods, path, stamp);
  st.check_message[0] = 0;
  guarded(m, st, [&] { take_check(m, st, mods, path, false); });
}

bool commit_job_take_result(LauncherModel *m, bool close_after, uint8_t *close_request) {
  LaunchCommitState &st = *s_launch_commit;
  LauncherModCommitJob &j = st.job;
  if (!j.done.load(std::memory_order_acquire)) return false;
  if (j.worker.joinable()) j.worker.join();
  j.running = false;
  if (close_after) {
    *close_request = 1;
    return true;
  }
  if (!j.ok) {
    set_status(m, j.message);
    launcher_model_set_view(m, LAUNCHER_VIEW_MODS);
  } else {
    m->mod_status[0] = 0;
    if (st.launch_after_commit) {
      m->exit_request = LAUNCHER_EXIT_PLAY;
      return true;
    }
  }
  return *close_request || m->exit_request;
}

void commit_job_start_requested() {
  if (!s_launch_commit) return;
  LauncherModCommitJob &j = s_launch_commit->job;
  if (!j.requested) return;
  j.requested = false;
  try {
    j.start();
  } catch (const std::exception &ex) {
    copy_text(j.message, sizeof j.message, or_failed(ex.what()));
    j.ok = false;
    j.done = true;
  }
}

void commit_mods_at_exit(LauncherModel *m) {
  const KelmLauncherCModCallbacks *mods = m ? m->mods : nullptr;
  if (!mods || !mods->commit) return;
  try {
    if (!mods->commit(mods->user, launcher_model_effective_rom_path(m))) set_status(m, error_text(mods));
  } catch (const std::exception &ex) {
    set_status(m, or_failed(ex.what()));
  } catch (...) {
    set_status(m, "The mod operation raised an exception.");
  }
}

void commit_job_join() {
  if (s_launch_commit && s_launch_commit->job.worker.joinable()) s_launch_commit->job.worker.join();
}

}  // namespace kui
