// Runs a test body in a forked child under a time limit, so a machine that never lets go fails the
// case instead of hanging the whole suite.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

// Returns fn's result (its exit status), -2 when the child did not exit normally, or -1 when it
// ran past the limit and was killed.
template <class F>
int run_with_watchdog(F fn, int seconds) {
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int rc = fn();
    fflush(nullptr);
    _exit(rc);
  }
  for (int waited = 0; waited < seconds * 100; waited++) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}
