// Event ring: a fixed store of recent hardware and runtime events for post-mortem dumps.
// A push never blocks and never allocates after the first; text is only made when a dump is asked for.
#pragma once
#include <cstdint>
#include <cstdio>

struct CycRingEvent {
  uint64_t cycle;  // hw.cycles at the push
  uint32_t frame;  // cyc_ring_frame at the push
  uint16_t kind;   // a CycRingKind
  uint16_t a;
  uint32_t b;
  uint32_t c;  // repeat count, or an extra value for the kinds that carry one
};
static_assert(sizeof(CycRingEvent) == 24, "ring events are 24 bytes");

constexpr uint32_t CYC_RING_CAPACITY = 0x100000;
// The kinds of event the ring holds, one name each. The dump's text, the folding of repeats and
// whether c is a value of the kind's own all come from the one row of the kind in ring.cpp.
enum CycRingKind : uint32_t {
  RING_NONE,
  RING_FDS_READ,      // a: register, b: value; identical repeats folded
  RING_FDS_WRITE,     // a: register, b: value
  RING_FDS_IRQ,       // b: 1 timer, 2 disk
  RING_FDS_ACK,       // a: register, b: the IRQs it cleared
  RING_FDS_BYTE,      // a: flags, b: position and byte
  RING_FDS_MOTOR,     // a: end of side, b: on
  RING_FDS_REWIND,    // b: delay
  RING_FDS_READY,     // b: position
  RING_FDS_END,       // b: side length
  RING_FDS_SIDE,      // a: why, b: side or 255
  RING_FDS_CRC,       // a: bad, b: accumulator
  RING_FDS_WRUN,      // a: changed, b: side and start, c: bytes stored
  RING_FDS_WBLOCK,    // a: side and block code, b: mark, c: length
  RING_FDS_SAVE,      // a: reason * 2 + saved, b: sides, c: bytes
  RING_FDS_LOAD,      // a: source, b: sides, c: bytes
  RING_VIEW_VALID,    // a: pc, b: view
  RING_VIEW_REJECT,   // a: pc, b: view
  RING_VIEW_INVALID,  // a: store address, b: view
  RING_VIEW_EXIT,     // a: pc, b: view
  RING_RAM_INTERP,    // a: pc, b: chunk; repeats of one chunk folded
  RING_VIEW_FRAME,    // a: validated, b: entries
  RING_FDS_ENV,       // a: mod, b: gain; repeats of one envelope folded
  RING_FDS_AUDIO,     // a: mod steps, b: wave steps
  RING_FDS_IDREQ,     // a: pointer, b: matches, c: drive side or 255
  RING_FDS_IDBYTES,   // a, b, c: the ten ID bytes
  RING_FDS_SPAN,      // a: load frames and fast bit, b: first frame, c: frames
  RING_FDS_HLE,       // a: code, b and c: its values
  RING_MOD_HOOK,      // a: pc, b: site and handled, c: fired
  RING_MOD_CALL,      // a: routine, b: calls, c: instructions
  RING_MOD_FAIL,      // a: routine, b: why, c: instructions
  RING_STATE,         // a: save, load or refused, b: frame, c: bytes
  RING_VIDEO,         // a: width, b: mode, c: drawable
  CYC_RING_KINDS
};

extern uint32_t cyc_ring_frame;
extern uint8_t cyc_ring_muted;

void cyc_ring_reset();
void cyc_ring_push(uint32_t kind, uint32_t a, uint32_t b);
void cyc_ring_push_len(uint32_t kind, uint32_t a, uint32_t b, uint32_t value);
uint64_t cyc_ring_total();
uint64_t cyc_ring_oldest();
uint64_t cyc_ring_kind_total(uint32_t kind);
int cyc_ring_get(uint64_t n, CycRingEvent *out);
const char *cyc_ring_kind_name(uint32_t kind);
// Writes the held events whose frame lies in [first_frame, last_frame]; false when the text
// could not be written completely (null file or a write error).
bool cyc_ring_dump(FILE *file, uint32_t first_frame, uint32_t last_frame);
// Registers, once, a process-exit dump to the file that TAVREL_CYC_RING_DUMP names.
void cyc_ring_dump_at_exit_from_env();
