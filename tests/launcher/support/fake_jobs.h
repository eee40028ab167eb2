// Fake job callbacks for a test host that offers the setup flow: each reports the progress steps
// it was given (or floods progress), can wait until the test releases it, answers as told, and logs
// its call ("rebuild:PATH", "toolchain:MODE:ZIP", "bios:PATH", ...). The callbacks run on the
// launcher's worker thread, so everything here is under one lock. No test framework: the launcher
// window test program uses it too.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "launcher/model/records.h"

struct FakeJob {
  int answer = 1;
  std::string out_path = "built/game.bin";  // written on success (and on failure when set)
  std::string message;
  std::vector<std::pair<float, std::string>> steps;
  int flood = 0;      // progress reports beyond the steps
  bool hold = false;  // waits for release() before answering
  int delay_ms = 0;   // takes this long before answering
  std::string until_file;  // waits until this file exists (a minute at most) before answering
};

struct FakeJobs {
  std::mutex mu;
  std::condition_variable cv;
  bool released = false;
  FakeJob job[6];  // by job kind
  std::vector<std::string> log;
  int toolchain_present = 0;  // what the toolchain check answers

  void reset() {
    std::lock_guard<std::mutex> l(mu);
    for (FakeJob &j : job) j = FakeJob();
    log.clear();
    released = false;
    toolchain_present = 0;
  }
  void release() {
    std::lock_guard<std::mutex> l(mu);
    released = true;
    cv.notify_all();
  }
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> l(mu);
    return log;
  }
  FakeJob take(int kind, const std::string &entry) {
    std::lock_guard<std::mutex> l(mu);
    log.push_back(entry);
    return job[kind];
  }
  void wait_release() {
    std::unique_lock<std::mutex> l(mu);
    cv.wait_for(l, std::chrono::seconds(60), [&] { return released; });
  }
};

inline FakeJobs &fake_jobs() {
  static FakeJobs f;
  return f;
}

inline int fake_job_run(int kind, const std::string &entry, char *out_path, int out_size, char *message,
                        int message_size, LauncherProgressFn progress, void *job) {
  FakeJob j = fake_jobs().take(kind, entry);
  for (const auto &s : j.steps) progress(job, s.first, s.second.c_str());
  for (int i = 0; i < j.flood; i++) progress(job, float(i % 1000) / 1000.0f, (i & 1) ? "odd step" : "even step");
  if (j.hold) fake_jobs().wait_release();
  if (j.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(j.delay_ms));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!j.until_file.empty() && std::chrono::steady_clock::now() < deadline) {
    if (FILE *f = std::fopen(j.until_file.c_str(), "rb")) {
      std::fclose(f);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (out_path && (j.answer || !j.out_path.empty())) std::snprintf(out_path, size_t(out_size), "%s", j.out_path.c_str());
  if (!j.message.empty()) std::snprintf(message, size_t(message_size), "%s", j.message.c_str());
  return j.answer;
}

inline int32_t fake_prepare_disc(const char *path, char *out, int32_t out_size, char *msg, int32_t msg_size,
                                 LauncherProgressFn progress, void *job) {
  return fake_job_run(0, std::string("prepare:") + path, out, out_size, msg, msg_size, progress, job);
}
inline int32_t fake_prepare_disc_plain(const char *path, char *out, int32_t out_size, char *msg, int32_t msg_size) {
  return fake_job_run(0, std::string("prepare_plain:") + path, out, out_size, msg, msg_size,
                      [](void *, float, const char *) {}, nullptr);
}
inline int32_t fake_rebuild(const char *path, char *out, int32_t out_size, char *msg, int32_t msg_size,
                            LauncherProgressFn progress, void *job) {
  return fake_job_run(1, std::string("rebuild:") + path, out, out_size, msg, msg_size, progress, job);
}
inline int32_t fake_ensure_toolchain(int32_t mode, const char *zip, char *msg, int32_t msg_size,
                                     LauncherProgressFn progress, void *job) {
  std::string entry = "toolchain:" + std::to_string(mode) + ":" + (zip ? zip : "(null)");
  return fake_job_run(2, entry, nullptr, 0, msg, msg_size, progress, job);
}
inline int32_t fake_pgo(const char *path, char *out, int32_t out_size, char *msg, int32_t msg_size,
                        LauncherProgressFn progress, void *job) {
  return fake_job_run(3, std::string("pgo:") + path, out, out_size, msg, msg_size, progress, job);
}
inline int32_t fake_fmv_timing(const char *path, char *out, int32_t out_size, char *msg, int32_t msg_size,
                               LauncherProgressFn progress, void *job) {
  return fake_job_run(4, std::string("fmv:") + path, out, out_size, msg, msg_size, progress, job);
}
inline int32_t fake_bios_prepare(const char *path, char *msg, int32_t msg_size, LauncherProgressFn progress,
                                 void *job) {
  return fake_job_run(5, std::string("bios:") + path, nullptr, 0, msg, msg_size, progress, job);
}
inline int32_t fake_toolchain_check() {
  std::lock_guard<std::mutex> l(fake_jobs().mu);
  return fake_jobs().toolchain_present;
}

// Every job callback of a descriptor that offers the setup flow.
inline void fake_jobs_install(LauncherGameInfo &info) {
  info.offer_setup_wizard = 1;
  info.prepare_disc_progress_fn = fake_prepare_disc;
  info.rebuild_fn = fake_rebuild;
  info.pgo_optimize_fn = fake_pgo;
  info.fmv_timing_fn = fake_fmv_timing;
  info.bios_prepare_fn = fake_bios_prepare;
  info.ensure_toolchain_fn = fake_ensure_toolchain;
  info.toolchain_check_fn = fake_toolchain_check;
}
