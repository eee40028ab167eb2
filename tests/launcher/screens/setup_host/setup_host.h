// The descriptor of the setup test host: a game that offers the setup flow, with the fake job
// callbacks, in two roads. The window test program and the in-process layout of the window test
// build it the same way, so that the harness finds the wizard's buttons where the window draws them.
//   road 0 (preparation): a toolchain is needed (a pinned download), the media must be converted
//     before setup can finish, no BIOS.
//   road 1 (BIOS): a retail BIOS that must first be prepared (its check answers "ready" once the
//     preparation left "<bios>.ready" beside it), no toolchain.
#pragma once
#include <sys/stat.h>

#include <string>

#include "../../support/fake_jobs.h"
#include "launcher/model/records.h"

inline int32_t setup_host_bios_check(const char *path, LauncherBiosVerdict *v) {
  struct stat st;
  if (!path || !path[0] || stat(path, &st) != 0) {
    std::snprintf(v->message, sizeof v->message, "Cannot read the BIOS.");
    return 1;
  }
  v->ok = 1;
  v->needs_prepare = stat((std::string(path) + ".ready").c_str(), &st) != 0;
  return 1;
}

inline int32_t setup_host_bios_prepare(const char *path, char *msg, int32_t size, LauncherProgressFn progress,
                                       void *job) {
  const int ok = fake_bios_prepare(path, msg, size, progress, job);
  if (ok) {
    if (FILE *f = std::fopen((std::string(path) + ".ready").c_str(), "w")) std::fclose(f);
  }
  return ok;
}

// The conversion: the fake job's progress, then a copy of the dump beside it as "<dump>.prepared".
inline int32_t setup_host_prepare(const char *path, char *out, int32_t out_size, char *msg, int32_t msg_size,
                                  LauncherProgressFn progress, void *job) {
  if (!fake_prepare_disc(path, out, out_size, msg, msg_size, progress, job)) return 0;
  const std::string prepared = std::string(path) + ".prepared";
  FILE *in = std::fopen(path, "rb");
  FILE *o = std::fopen(prepared.c_str(), "wb");
  if (in && o) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) std::fwrite(buf, 1, n, o);
  }
  if (in) std::fclose(in);
  if (o) std::fclose(o);
  std::snprintf(out, size_t(out_size), "%s", prepared.c_str());
  return 1;
}

inline void setup_host_descriptor(LauncherGameInfo &info, int road, int delay_ms) {
  info.title = "Skyline";
  info.console_name = "Test Console";
  info.console_id = "test";
  fake_jobs_install(info);
  info.prepare_disc_progress_fn = setup_host_prepare;
  info.toolchain_check_fn = fake_toolchain_check;
  info.host_keeps_sidecars = 0;
  info.prepare_uses_media = 1;
  FakeJobs &f = fake_jobs();
  for (FakeJob &j : f.job) j.delay_ms = delay_ms;
  if (road == 0) {
    info.needs_toolchain = 1;
    info.toolchain_pinned_version = "v1.4.2";
    info.toolchain_sha256 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    info.setup_requires_prepare = 1;
    info.setup_wizard_at_start = 1;
    f.job[2].steps = {{0.3f, "Unpacking cmake-clang-v1.4.2"}};
    f.job[0].steps = {{-1.0f, "Converting the raw dump"}, {0.6f, "Checking digests"}};
  } else {
    info.bios_required = 1;
    info.bios_name = "Test BIOS";
    info.bios_check_fn = setup_host_bios_check;
    info.bios_prepare_fn = setup_host_bios_prepare;
    info.setup_wizard_at_start = 1;
    f.job[5].steps = {{0.5f, "Compiling the BIOS"}};
  }
}
