// The pad and light-gun probe cartridge (tests/host/padprobe.s) in a running game window: a fresh
// copy of the program beside the cartridge, the control server on a free port, and the probe's RAM
// log read back through it. Test-only; starts the window as a child process.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "window_run.h"

// The probe's RAM: $0400 pad 1 and $0500 pad 2 of NMIs 0..255 (the NMI of frame N is number N - 1),
// rings of the last 256 NMIs at $0600 (gun: bit 0 light, bit 1 trigger) and $0700 (pad 1), the NMI
// count at $12.
struct ProbeRam {
  std::string b;
  long count() const { return (long)(uint8_t)b[0x12] | (long)(uint8_t)b[0x13] << 8; }
  uint8_t pad1_of_frame(long f) const { return (uint8_t)b[0x400 + (size_t)(f - 1)]; }
  uint8_t pad2_of_frame(long f) const { return (uint8_t)b[0x500 + (size_t)(f - 1)]; }
  uint8_t ring(size_t base, long nmi) const { return (uint8_t)b[base + (size_t)(nmi & 255)]; }
  // What the gun reported in each of the last k NMIs before the newest one.
  std::vector<uint8_t> recent_gun(int k) const;
  // Presses (a bit going from clear to set) in a ring since NMI `from`, at most the last 255 NMIs.
  int presses_since(size_t base, uint8_t bit, long from) const;
};

struct PadWindow {
  WindowDir w;
  std::string cart;
  int port = 0;
  Child child;
  PadWindow(const std::string &tag, const std::string &cart_path);
  ~PadWindow() { stop_child(child); }
  // Starts the window with the control server: args after the cartridge and "--tcp PORT".
  void start(const std::vector<std::string> &args, const std::vector<std::string> &env);
  std::vector<std::string> ask(const std::vector<std::string> &requests);
  // Waits until the window's frame counter reaches n; returns it (-1 when it never does).
  long wait_frame(long n);
  // The frame counter now plus n, once reached.
  long wait_frames(long n) { return wait_frame(wait_frame(0) + n); }
  ProbeRam ram();
  std::string out() const;
};
