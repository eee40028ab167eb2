// The pad probe's window: started with the control server, polled for frames and RAM.
#include "pad_probe.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "tcp_requests.h"
#include "testroms.h"

std::vector<uint8_t> ProbeRam::recent_gun(int k) const {
  std::vector<uint8_t> v;
  for (long n = count() - 1 - k; n < count() - 1; n++) v.push_back(ring(0x600, n));
  return v;
}

int ProbeRam::presses_since(size_t base, uint8_t bit, long from) const {
  int presses = 0;
  bool was = true;  // a bit already set at the start is no new press
  for (long nmi = std::max(from, count() - 255); nmi < count(); nmi++) {
    const bool now = nmi >= 0 && (ring(base, nmi) & bit) != 0;
    if (now && !was) presses++;
    was = now;
  }
  return presses;
}

PadWindow::PadWindow(const std::string &tag, const std::string &cart_path) {
  w = window_dir(tag, CYC_PROGRAM);
  cart = w.dir + "/padprobe.nes";
  write_file(cart, read_file_bytes(cart_path));
}

void PadWindow::start(const std::vector<std::string> &args, const std::vector<std::string> &env) {
  port = free_tcp_port();
  std::vector<std::string> all = {cart, "--tcp", std::to_string(port)};
  all.insert(all.end(), args.begin(), args.end());
  child = start_child(w.exe, all, env, w.dir);
}

std::vector<std::string> PadWindow::ask(const std::vector<std::string> &requests) {
  return tcp_requests(port, requests);
}

long PadWindow::wait_frame(long n) {
  for (int i = 0; i < 600; i++) {
    const long f = reply_long(ask({R"({"cmd":"ping"})"})[0], "frame");
    if (f >= n) return f;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

ProbeRam PadWindow::ram() {
  ProbeRam r;
  r.b = reply_hex_bytes(ask({R"({"cmd":"read_ram","addr":0,"len":2048})"})[0]);
  r.b.resize(2048);
  return r;
}

std::string PadWindow::out() const { return read_file_bytes(child.out_path); }
