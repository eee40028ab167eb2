// Test helpers for save states: taking a state into a vector, walking and editing its sections,
// and a fingerprint of everything a load may replace. Test-only code.
#pragma once
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "run_support.h"

using Bytes = std::vector<uint8_t>;

// A failed save marks the running test as failed but does not stop it, so the caller carries on
// with an empty vector.
inline Bytes state_take() {
  uint8_t *data = nullptr;
  size_t size = 0;
  char error[256] = "";
  if (!cyc_state_save(&data, &size, error, sizeof error)) {
    ADD_FAILURE() << "save failed: " << error;
    return {};
  }
  Bytes out(data, data + size);
  // The save hands over a malloc'd buffer, released here once its bytes have been copied out.
  std::free(data);
  return out;
}

// "" when the state loaded, else the refusal's sentence.
inline std::string state_give(const Bytes &state) {
  char error[256] = "";
  return cyc_state_load(state.data(), state.size(), error, sizeof error) ? "" : error;
}

// Copies with memcpy because `at` need not be aligned. Nothing is bounds-checked: at + 4 must lie
// within the vector.
inline uint32_t rd32(const Bytes &b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
inline void wr32(Bytes &b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

struct StateSection {
  std::string tag;
  size_t at;  // offset of the section's tag
  uint32_t length;
  size_t payload() const { return at + 8; }
};

// Walks from the end of the 32-byte header; a section is a 4-byte tag, a 4-byte length and the
// payload, without padding. A section at 32 with length 5 has its payload at 40 and the next tag
// at 45. Lengths are not checked against the buffer, so the last entry may claim more bytes than
// exist.
inline std::vector<StateSection> state_sections(const Bytes &b) {
  std::vector<StateSection> out;
  size_t at = 32;
  while (at + 8 <= b.size()) {
    StateSection s{std::string(reinterpret_cast<const char *>(b.data() + at), 4), at, rd32(b, at + 4)};
    out.push_back(s);
    // Widened before adding, since 8 + 0xFFFFFFF8 in 32 bits would wrap to 0 and the walk would
    // never advance.
    at += 8 + (size_t)s.length;
    if (s.tag == "END ") break;
  }
  return out;
}

// Offset of a section's payload; 0 when absent.
inline size_t state_payload(const Bytes &b, const std::string &tag) {
  // With duplicate tags the first one wins. Zero cannot be a real result, as the earliest payload
  // is at 40.
  for (const StateSection &s : state_sections(b))
    if (s.tag == tag) return s.payload();
  return 0;
}

// Drops every section with this tag and copies the header unchanged. Needs at least 32 bytes and
// section lengths that stay inside the buffer.
inline Bytes state_without(const Bytes &b, const std::string &tag) {
  Bytes out(b.begin(), b.begin() + 32);
  for (const StateSection &s : state_sections(b))
    if (s.tag != tag) out.insert(out.end(), b.begin() + s.at, b.begin() + s.payload() + s.length);
  return out;
}

// Inserts a section right before "END ".
inline Bytes state_with(const Bytes &b, const std::string &tag, const Bytes &payload) {
  // Relies on "END " being the last 8 bytes with no payload. The tag is appended as is, so it must
  // be exactly four characters.
  Bytes out(b.begin(), b.end() - 8);
  out.insert(out.end(), tag.begin(), tag.end());
  uint8_t len[4];
  uint32_t n = (uint32_t)payload.size();
  std::memcpy(len, &n, 4);
  out.insert(out.end(), len, len + 4);
  out.insert(out.end(), payload.begin(), payload.end());
  out.insert(out.end(), b.end() - 8, b.end());
  return out;
}

// Everything a load may replace (memories, records, frame buffers, counters).
inline uint64_t machine_fingerprint() {
  uint64_t h = run_machine_hash();
  auto mix_bytes = [&h](const void *p, size_t n) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    uint64_t acc = 1469598103934665603ull, w;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      std::memcpy(&w, b + i, 8);
      acc = (acc ^ w) * 1099511628211ull;
    }
    for (; i < n; i++) acc = (acc ^ b[i]) * 1099511628211ull;
    // Mixing in the length separates blocks by size; `h` is captured by reference, so the order of
    // the calls below affects the result.
    h = cyc_trace_mix(h, acc ^ n);
  };
  // Structs are hashed as raw bytes, including any padding or pointers, so compare fingerprints
  // only within one process.
  mix_bytes(&hw_cart, sizeof hw_cart);
  mix_bytes(&ppu, sizeof ppu);
  mix_bytes(&cpu, sizeof cpu);
  mix_bytes(&hw, sizeof hw);
  mix_bytes(hw_frame_index, sizeof hw_frame_index);
  mix_bytes(hw_frame_lines, sizeof hw_frame_lines);
  mix_bytes(hw_frame_bg, sizeof hw_frame_bg);
  if (hw_cart.chr_ram_size) mix_bytes(hw_cart.chr_mem + hw_cart.chr_ram_base, hw_cart.chr_ram_size);
  size_t an = 0;
  void *ap = apu_state_ptr(&an);
  mix_bytes(ap, an);
  // Coordinates pass through uint16_t, so -1 enters as 65535 instead of being sign-extended.
  const uint64_t small[] = {cyc_ring_frame, hw_zapper.dot_clock, hw_zapper.light_until, (uint64_t)(uint16_t)hw_zapper.x,
                            (uint64_t)(uint16_t)hw_zapper.y, hw_zapper.port, hw_region_timing.pal,
                            hw_extra_timing.scanlines, hw_extra_timing.active, cyc_trace_hash, cyc_trace_cycle};
  mix_bytes(small, sizeof small);
  return h;
}
