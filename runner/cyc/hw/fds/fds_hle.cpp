// Automatic side swap (answers the BIOS's disk-ID check by inserting the matching side, with a
// fallback when a game waits for a side change unasked) and fast-load detection (which frames load).
// Never changes emulation beyond the side in the drive; runs in the CPU read path and at frame end.
#include <cstring>

#include "hw/fds/fds.h"
#include "hw/hw.h"

namespace {

struct HleBlock {
  uint8_t auto_swap, fast_load;
  uint16_t id_check, id_pointer;
  uint8_t reserved0[2];
  uint64_t entry_cycle;
  uint8_t armed, activity;
  uint8_t reserved1[2];
  uint32_t status_reads;
  uint8_t rewinding;
  uint8_t reserved2[3];
  int32_t hold;
  uint8_t loading, span_open;
  uint8_t reserved3[2];
  uint32_t span_start, span_last, span_frames, span_idle, spans, id_requests;
  uint8_t swap_state, swap_countdown, swap_target, disk_used, fallbacks, host_changed, ejected_side;
  uint8_t reserved4;
  uint16_t stall_frames, quiet_frames;
  uint32_t swaps, bumps;
};
static_assert(sizeof(HleBlock) == 80, "the assist block is 80 bytes");
static_assert(offsetof(HleBlock, entry_cycle) == 8 && offsetof(HleBlock, status_reads) == 20 &&
                  offsetof(HleBlock, hold) == 28 && offsetof(HleBlock, span_start) == 36 &&
                  offsetof(HleBlock, swap_state) == 60 && offsetof(HleBlock, stall_frames) == 68 &&
                  offsetof(HleBlock, swaps) == 72,
              "assist block layout");

HleBlock H;

constexpr uint8_t ACT_ID = 1, ACT_DATA = 2, ACT_REWIND = 4;

void hle_event(uint32_t code, uint32_t b, uint32_t c) { cyc_ring_push_len(RING_FDS_HLE, code, b, c); }

uint8_t peek(uint16_t address) {
  uint8_t v = 0;
  return cyc_debug_peek(address, &v) ? v : 0;
}

uint32_t drive_side_or_255() { return media.side >= 0 ? (uint32_t)media.side : 255u; }

// Sides whose disk-info block carries the ID pattern (0xFF matches anything), one bit per side.
uint32_t matching_sides(const uint8_t pattern[10]) {
  uint32_t mask = 0;
  const uint32_t n = media.side_count < 32 ? media.side_count : 32;
  for (uint32_t s = 0; s < n; s++) {
    const FdsSide &side = media.sides[s];
    uint32_t mark = 0;
    while (mark < side.stream_len && side.stream[mark] == 0) mark++;
    if (mark >= side.stream_len || side.stream[mark] != 0x80) continue;
    if (side.stream_len - mark < 57 || side.stream[mark + 1] != 1) continue;
    bool same = true;
    for (int i = 0; i < 10 && same; i++)
      same = pattern[i] == 0xFF || side.stream[mark + 16 + i] == pattern[i];
    if (same) mask |= 1u << s;
  }
  return mask;
}

void id_check() {
  const uint16_t zp = H.id_pointer & 0xFF;
  const uint16_t pointer = (uint16_t)(peek(zp) | peek((uint16_t)((zp + 1) & 0xFF)) << 8);
  uint8_t pattern[10];
  for (int i = 0; i < 10; i++) pattern[i] = peek((uint16_t)(pointer + i));
  const uint32_t mask = matching_sides(pattern);
  H.id_requests += 1;
  H.activity |= ACT_ID;
  cyc_ring_push_len(RING_FDS_IDREQ, pointer, mask, drive_side_or_255());
  auto le32 = [&](int at) {
    return (uint32_t)pattern[at] | (uint32_t)pattern[at + 1] << 8 | (uint32_t)pattern[at + 2] << 16 |
           (uint32_t)pattern[at + 3] << 24;
  };
  cyc_ring_push_len(RING_FDS_IDBYTES, (uint32_t)(pattern[8] | pattern[9] << 8), le32(0), le32(4));
  if (!H.auto_swap) return;
  H.fallbacks = 0;
  H.host_changed = 0;
  const int32_t side = media.side;
  if (mask == 0) {
    hle_event(5, 0, drive_side_or_255());
  } else if (side >= 0 && (mask >> side) & 1) {
    hle_event(2, (uint32_t)side, mask);
    H.swap_state = 0;
  } else if ((mask & (mask - 1)) == 0) {
    uint32_t target = 0;
    while (!((mask >> target) & 1)) target++;
    hle_event(3, target, mask);
    H.swap_state = 1;
    H.swap_countdown = 3;
    H.swap_target = (uint8_t)target;
  } else {
    hle_event(4, mask, drive_side_or_255());
  }
}

// The eject step of a scheduled swap (state 1).
void swap_eject() {
  if (media.side >= 0) {
    H.ejected_side = (uint8_t)media.side;
    fds_drive_eject(2);
    hle_event(7, H.ejected_side, H.swap_countdown);
  } else {
    H.ejected_side = 0xFF;
  }
  H.swap_state = 2;
}

// Step 2 of a frame end: a load span opens, goes on, or closes after 30 frames without loading.
void load_span_step(bool loading) {
  if (loading) {
    if (!H.span_open) {
      H.span_open = 1;
      H.span_start = H.span_last = cyc_ring_frame;
      H.span_frames = 1;
    } else {
      H.span_last = cyc_ring_frame;
      H.span_frames += 1;
    }
    H.span_idle = 0;
  } else if (H.span_open) {
    H.span_idle += 1;
    if (H.span_idle > 30) {
      H.spans += 1;
      const uint32_t frames = H.span_frames < 0x7FFF ? H.span_frames : 0x7FFF;
      cyc_ring_push_len(RING_FDS_SPAN, (uint32_t)H.fast_load << 15 | frames, H.span_start,
                        H.span_last - H.span_start + 1);
      H.span_open = 0;
    }
  }
}

// Steps 3-4: a scheduled swap's eject, or its count down to the insert. False when none is under way.
bool swap_step() {
  if (H.swap_state == 1) {
    swap_eject();
    return true;
  }
  if (H.swap_state != 2) return false;
  H.swap_countdown -= 1;
  if (H.swap_countdown == 0) {
    H.swap_state = 0;
    if (media.side < 0 && fds_drive_insert(H.swap_target, 2)) {
      if (H.swap_target == H.ejected_side) H.bumps += 1;
      else H.swaps += 1;
      hle_event(8, H.swap_target, H.fallbacks);
    }
  }
  return true;
}

// Steps 6-7, the disk used and now quiet: a program that polls the drive status for 20 frames without
// asking for a side gets the next one (its own side again the first time); more than 30 frames
// without a poll reset the count.
void fallback_step(uint32_t reads) {
  if (!H.disk_used || media.side < 0) return;
  if (reads) {
    H.stall_frames += 1;
    H.quiet_frames = 0;
  } else {
    H.quiet_frames += 1;
    if (H.quiet_frames > 30) {
      H.stall_frames = H.quiet_frames = 0;
      return;
    }
  }
  if (H.stall_frames > 19) {
    const uint32_t target = H.fallbacks == 0 ? (uint32_t)media.side : ((uint32_t)media.side + 1) % media.side_count;
    hle_event(6, target, H.stall_frames);
    H.swap_target = (uint8_t)target;
    H.swap_state = 1;
    H.swap_countdown = 10;
    H.disk_used = 0;
    H.stall_frames = H.quiet_frames = 0;
    if (H.fallbacks < 255) H.fallbacks += 1;
    swap_eject();
  }
}

}  // namespace

void cyc_fds_hle_configure(const CycFdsHleConfig *config) {
  if (!config) return;
  const uint8_t auto_swap = (config->auto_swap && config->id_check) ? 1 : 0;
  const uint8_t fast_load = config->fast_load ? 1 : 0;
  const bool changed = auto_swap != H.auto_swap || fast_load != H.fast_load;
  H.id_check = config->id_check;
  H.id_pointer = config->id_pointer;
  if (!auto_swap && H.swap_state) {
    const bool insert = H.swap_state == 2 && media.side < 0;
    H.swap_state = 0;
    if (insert) fds_drive_insert(H.swap_target, 2);
  }
  H.auto_swap = auto_swap;
  H.fast_load = fast_load;
  if (changed) hle_event(1, (uint32_t)(auto_swap | fast_load << 1), H.id_check);
}

void *fds_hle_state_ptr(size_t *size) {
  if (size) *size = sizeof H;
  return &H;
}

void fds_hle_power_on() {
  const uint8_t auto_swap = H.auto_swap, fast_load = H.fast_load;
  const uint16_t check = H.id_check, pointer = H.id_pointer & 0xFF;
  std::memset(&H, 0, sizeof H);
  H.auto_swap = auto_swap;
  H.fast_load = fast_load;
  H.id_check = check;
  H.id_pointer = pointer;
  if (auto_swap || fast_load) hle_event(1, (uint32_t)(auto_swap | fast_load << 1), check);
}

void fds_hle_snoop(uint16_t address) {
  if (!H.id_check) return;
  if (address == H.id_check) {
    H.armed = 1;
    H.entry_cycle = hw.cycles;
    return;
  }
  if (address == (uint16_t)(H.id_check + 1) && H.armed && hw.cycles == H.entry_cycle + hw_dma_stalls + 1) {
    H.armed = 0;
    id_check();
  }
}

void fds_hle_status_read() { H.status_reads += 1; }
void fds_hle_data() { H.activity |= ACT_DATA; }
void fds_hle_transfer() { H.activity |= ACT_DATA; }
void fds_hle_rewind() {
  H.activity |= ACT_REWIND;
  H.rewinding = 1;
  H.hold = 0;
}
void fds_hle_ready() { H.rewinding = 0; }

void fds_hle_host_disk_change() {
  if (H.swap_state) hle_event(9, H.swap_target, H.swap_state);
  H.swap_state = 0;
  H.disk_used = 0;
  H.stall_frames = H.quiet_frames = 0;
  H.host_changed = 1;
}

void fds_hle_frame_end() {
  const uint8_t activity = H.activity;
  const uint32_t reads = H.status_reads;
  H.activity = 0;
  H.status_reads = 0;

  // 1. Loading decision.
  if (H.hold > 0) H.hold -= 1;
  if (activity & ACT_ID) H.hold = 60;
  const bool loading = activity || H.rewinding || H.hold > 0 || (H.auto_swap && H.swap_state);
  H.loading = loading ? 1 : 0;

  // 2. Load spans.
  load_span_step(loading);

  // 3.-4. A swap under way.
  if (!H.auto_swap || swap_step()) return;

  // 5. Disk in use.
  if (activity || H.rewinding || H.hold > 0) {
    if (!H.host_changed) H.disk_used = 1;
    H.stall_frames = H.quiet_frames = 0;
    return;
  }

  // 6.-7. Waiting for a side change without asking for a side: the fallback swap.
  fallback_step(reads);
}

bool cyc_fds_hle_loading() { return H.loading != 0; }

void cyc_fds_hle_status(CycFdsHleStatus *out) {
  if (!out) return;
  out->auto_swap = H.auto_swap;
  out->fast_load = H.fast_load;
  out->id_check_known = H.id_check != 0;
  out->loading = H.loading;
  out->pending_side = H.swap_state ? (int32_t)H.swap_target : -1;
  out->swaps = H.swaps;
  out->bumps = H.bumps;
  out->spans = H.spans + (H.span_open ? 1 : 0);
  out->id_requests = H.id_requests;
}

uint64_t fds_hle_state_hash(uint64_t h) {
  if (!H.auto_swap) return h;
  const uint8_t bytes[] = {H.swap_state,
                           H.swap_countdown,
                           H.swap_target,
                           H.disk_used,
                           H.fallbacks,
                           H.host_changed,
                           H.ejected_side,
                           (uint8_t)H.stall_frames,
                           (uint8_t)(H.stall_frames >> 8),
                           (uint8_t)H.quiet_frames,
                           (uint8_t)(H.quiet_frames >> 8),
                           (uint8_t)H.hold,
                           H.rewinding};
  for (uint8_t b : bytes) h = h * 131u + b;
  return h * 131u + 165u;
}
