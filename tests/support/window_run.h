// Runs a copy of a window program from its own temporary folder (config.ini, saves/ and
// screenshots then land there, beside the copy) with a chosen environment, and reads back what
// the window left: PNG pictures, raw 16-bit sound. Test-only; starts child processes.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "run_program.h"

// A temporary folder holding a copy of the program (the file at program_path) as "stratovane".
struct WindowDir {
  std::string dir, exe;
};
WindowDir window_dir(const std::string &tag, const std::string &program_path);

// Runs exe with args in cwd; env entries are added to (or replace) the inherited environment; an
// entry "NAME=" with no value removes NAME. Killed and marked timed out after timeout_seconds.
ProgramRun run_window(const std::string &exe, const std::vector<std::string> &args,
                      const std::vector<std::string> &env, const std::string &cwd, double timeout_seconds);

// A child process running in the background; stop it with stop_child.
struct Child {
  int pid = -1;
  std::string out_path, err_path;
};
Child start_child(const std::string &exe, const std::vector<std::string> &args, const std::vector<std::string> &env,
                  const std::string &cwd);
// Waits up to timeout_seconds for the child to end (then kills it); returns its exit code or -1.
int wait_child(Child &c, double timeout_seconds);
void stop_child(Child &c);

// A port of 127.0.0.1 that was free a moment ago.
int free_local_port();
// The project's control-server client (tools/cyc_tcp.py under the given Python) sending the requests
// to the port from cwd: one reply line per request, in request order ("" for a missing reply).
std::vector<std::string> tcp_client_replies(const std::string &python, int port,
                                            const std::vector<std::string> &requests, const std::string &cwd);
// A blocking line client of a window's control server on 127.0.0.1.
struct TcpLineClient {
  int fd = -1;
  std::string pending;  // bytes received after the last reply line
};
// Connects, retrying for up to wait_seconds while the window starts.
bool tcp_line_connect(TcpLineClient *c, int port, double wait_seconds);
// Sends one request line and returns its reply line ("" when none came within timeout_seconds).
std::string tcp_line_request(TcpLineClient *c, const std::string &line, double timeout_seconds = 10);
void tcp_line_close(TcpLineClient *c);

// Decodes the project's own PNG files (8-bit RGB, stored deflate blocks) into 0xRRGGBB pixels.
bool read_png_rgb(const std::string &path, int *width, int *height, std::vector<uint32_t> *pixels);
bool file_exists(const std::string &path);
