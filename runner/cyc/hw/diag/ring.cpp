// Event ring: 1M fixed-layout events with per-kind totals and folding of identical repeats.
// A push is a bounds test, a counter, at most one comparison and a few stores: it never blocks,
// never formats and allocates only once per process (the storage, on the first push).
#include "hw/diag/ring.h"

#include <cstdlib>
#include <cstring>

#include "hw/bus/bus.h"

uint32_t cyc_ring_frame;
uint8_t cyc_ring_muted;

static CycRingEvent *events;
static CycRingEvent *newest;  // the event last written or folded into; null with none since the reset
static uint64_t ring_total;
static uint64_t kind_totals[CYC_RING_KINDS];
static char *exit_path;

// ---- The kinds: name, folding of repeats, and the dump's detail text

namespace {

enum RingFold : uint8_t {
  FOLD_NEVER,
  FOLD_SAME_A_B,  // the same register and value again
  FOLD_SAME_A,    // the same a; the newest b is kept
  FOLD_SAME_B,    // the same b whatever a
};

typedef void (*RingDetail)(FILE *f, uint32_t a, uint32_t b, uint32_t c);

struct RingKindRow {
  CycRingKind kind;
  const char *name;
  RingFold fold;
  bool carries_value;  // c is a value of the kind's own, not a repeat count
  RingDetail detail;
};

const char *pick(const char *const *names, uint32_t count, uint32_t i) { return i < count ? names[i] : "?"; }

void detail_plain(FILE *f, uint32_t a, uint32_t b, uint32_t) { fprintf(f, "addr=%04X value=%08X", a, b); }
void detail_register(FILE *f, uint32_t a, uint32_t b, uint32_t) { fprintf(f, "%04X %02X", a, b & 0xFF); }
void detail_irq(FILE *f, uint32_t, uint32_t b, uint32_t) { fprintf(f, "%s%s", b & 1 ? "timer" : "", b & 2 ? "disk" : ""); }
void detail_ack(FILE *f, uint32_t a, uint32_t b, uint32_t) {
  fprintf(f, "%04X cleared=%s%s", a, b & 1 ? "timer " : "", b & 2 ? "disk" : "");
}
void detail_byte(FILE *f, uint32_t a, uint32_t b, uint32_t) {
  fprintf(f, "pos=%u %s=%02X%s%s%s%s%s", b & 0xFFFFFF, a & 1 ? "wrote" : "read", b >> 24, a & 2 ? " gap-end" : "",
          a & 4 ? " transfer" : "", a & 8 ? " irq" : "", a & 16 ? " crc" : "", a & 32 ? " stored" : "");
}
void detail_motor(FILE *f, uint32_t a, uint32_t b, uint32_t) { fprintf(f, "%s%s", b ? "on" : "off", a ? " (end of side)" : ""); }
void detail_rewind(FILE *f, uint32_t, uint32_t b, uint32_t) { fprintf(f, "delay=%u", b); }
void detail_ready(FILE *f, uint32_t, uint32_t b, uint32_t) { fprintf(f, "pos=%u", b); }
void detail_end(FILE *f, uint32_t, uint32_t b, uint32_t) { fprintf(f, "length=%u", b); }
void detail_side(FILE *f, uint32_t a, uint32_t b, uint32_t) {
  if (b == 255)
    fputs("ejected", f);
  else
    fprintf(f, "side %u inserted", b);
  if (a == 1) fputs(" (power-on)", f);
  if (a == 2) fputs(" (hle)", f);
}
void detail_crc(FILE *f, uint32_t a, uint32_t b, uint32_t) { fprintf(f, "%s acc=%04X", a ? "bad" : "good", b & 0xFFFF); }
void detail_wrun(FILE *f, uint32_t a, uint32_t b, uint32_t c) {
  fprintf(f, "side=%u from=%u stored=%u changed=%u", b >> 24, b & 0xFFFFFF, c, a);
}
void detail_wblock(FILE *f, uint32_t a, uint32_t b, uint32_t c) {
  fprintf(f, "side=%u code=%u mark=%u length=%u", a >> 8, a & 0xFF, b, c);
}
void detail_save(FILE *f, uint32_t a, uint32_t b, uint32_t c) {
  static const char *const REASONS[] = {"?", "idle", "eject", "exit", "timeout"};
  fprintf(f, "%s (%s) sides=%u bytes=%u", a & 1 ? "saved" : "FAILED", a > 9 ? "?" : pick(REASONS, 5, a >> 1), b, c);
}
void detail_load(FILE *f, uint32_t a, uint32_t b, uint32_t c) {
  fprintf(f, "%s sides=%u bytes=%u", a ? "mesen-ips" : "save-file", b, c);
}
void detail_view(FILE *f, uint32_t a, uint32_t b, uint32_t) { fprintf(f, "pc=%04X view=%u", a, b); }
void detail_view_store(FILE *f, uint32_t a, uint32_t b, uint32_t) { fprintf(f, "store=%04X view=%u", a, b); }
void detail_interp(FILE *f, uint32_t a, uint32_t b, uint32_t) { fprintf(f, "pc=%04X chunk=%04X", a, b); }
void detail_view_frame(FILE *f, uint32_t a, uint32_t b, uint32_t) { fprintf(f, "entries=%u validated=%u", b, a); }
void detail_env(FILE *f, uint32_t a, uint32_t b, uint32_t) { fprintf(f, "%s gain=%u", a ? "mod" : "volume", b); }
void detail_audio(FILE *f, uint32_t a, uint32_t b, uint32_t) { fprintf(f, "wave_steps=%u mod_steps=%u", b, a); }
void detail_idreq(FILE *f, uint32_t a, uint32_t b, uint32_t c) {
  fprintf(f, "id@%04X matches=%X drive=", a, b);
  if (c == 255)
    fputs("empty", f);
  else
    fprintf(f, "%u", c);
}
void detail_idbytes(FILE *f, uint32_t a, uint32_t b, uint32_t c) {
  uint8_t id[10];
  for (int i = 0; i < 4; i++) id[i] = (uint8_t)(b >> (8 * i));
  for (int i = 0; i < 4; i++) id[4 + i] = (uint8_t)(c >> (8 * i));
  id[8] = (uint8_t)a;
  id[9] = (uint8_t)(a >> 8);
  fputs("id=", f);
  for (int i = 0; i < 10; i++) fprintf(f, i ? " %02X" : "%02X", id[i]);
}
void detail_span(FILE *f, uint32_t a, uint32_t b, uint32_t c) {
  fprintf(f, "first=%u frames=%u load_frames=%u%s", b, c, a & 0x7FFF, a & 0x8000 ? " fast" : "");
}
void detail_hle(FILE *f, uint32_t a, uint32_t b, uint32_t c) {
  switch (a) {
    case 1: fprintf(f, "config auto_swap=%u fast_load=%u id_check=%04X", b & 1, (b >> 1) & 1, c); break;
    case 2: fprintf(f, "keep side=%u matches=%X", b, c); break;
    case 3: fprintf(f, "swap side=%u matches=%X", b, c); break;
    case 4: fprintf(f, "ambiguous matches=%X drive=%u", b, c); break;
    case 5: fprintf(f, "nomatch drive=%u", c); break;
    case 6: fprintf(f, "wait put_back=%u poll_frames=%u", b, c); break;
    case 7: fprintf(f, "eject side=%u hold=%u", b, c); break;
    case 8: fprintf(f, "insert side=%u round=%u", b, c); break;
    case 9: fprintf(f, "cancel side=%u step=%u", b, c); break;
    default: fprintf(f, "code=%u value=%u length=%u", a, b, c); break;
  }
}
void detail_hook(FILE *f, uint32_t a, uint32_t b, uint32_t c) {
  fprintf(f, "site=%u pc=%04X fired=%u handled=%u", b & 0xFFFF, a, c, b >> 16);
}
void detail_call(FILE *f, uint32_t a, uint32_t b, uint32_t c) { fprintf(f, "routine=%04X calls=%u instructions=%u", a, b, c); }
void detail_fail(FILE *f, uint32_t a, uint32_t b, uint32_t c) {
  static const char *const WHY[] = {"?", "budget", "stack", "jam"};
  fprintf(f, "routine=%04X %s instructions=%u", a, pick(WHY, 4, b), c);
}
void detail_state(FILE *f, uint32_t a, uint32_t b, uint32_t c) {
  static const char *const WHAT[] = {"save", "load", "refused"};
  fprintf(f, "%s frame=%u bytes=%u", pick(WHAT, 3, a), b, c);
}
void detail_video(FILE *f, uint32_t a, uint32_t b, uint32_t c) { fprintf(f, "width=%u mode=%u drawable=%u", a, b, c); }

constexpr RingKindRow KINDS[CYC_RING_KINDS] = {
    {RING_NONE, "none", FOLD_NEVER, false, detail_plain},
    {RING_FDS_READ, "fds.read", FOLD_SAME_A_B, false, detail_register},
    {RING_FDS_WRITE, "fds.write", FOLD_NEVER, false, detail_register},
    {RING_FDS_IRQ, "fds.irq", FOLD_NEVER, false, detail_irq},
    {RING_FDS_ACK, "fds.ack", FOLD_NEVER, false, detail_ack},
    {RING_FDS_BYTE, "fds.byte", FOLD_NEVER, false, detail_byte},
    {RING_FDS_MOTOR, "fds.motor", FOLD_NEVER, false, detail_motor},
    {RING_FDS_REWIND, "fds.rewind", FOLD_NEVER, false, detail_rewind},
    {RING_FDS_READY, "fds.ready", FOLD_NEVER, false, detail_ready},
    {RING_FDS_END, "fds.end", FOLD_NEVER, false, detail_end},
    {RING_FDS_SIDE, "fds.side", FOLD_NEVER, false, detail_side},
    {RING_FDS_CRC, "fds.crc", FOLD_NEVER, false, detail_crc},
    {RING_FDS_WRUN, "fds.wrun", FOLD_NEVER, true, detail_wrun},
    {RING_FDS_WBLOCK, "fds.wblock", FOLD_NEVER, true, detail_wblock},
    {RING_FDS_SAVE, "fds.save", FOLD_NEVER, true, detail_save},
    {RING_FDS_LOAD, "fds.load", FOLD_NEVER, true, detail_load},
    {RING_VIEW_VALID, "view.valid", FOLD_NEVER, false, detail_view},
    {RING_VIEW_REJECT, "view.reject", FOLD_NEVER, false, detail_view},
    {RING_VIEW_INVALID, "view.invalid", FOLD_NEVER, false, detail_view_store},
    {RING_VIEW_EXIT, "view.exit", FOLD_NEVER, false, detail_view},
    {RING_RAM_INTERP, "ram.interp", FOLD_SAME_B, false, detail_interp},
    {RING_VIEW_FRAME, "view.frame", FOLD_NEVER, false, detail_view_frame},
    {RING_FDS_ENV, "fds.env", FOLD_SAME_A, false, detail_env},
    {RING_FDS_AUDIO, "fds.audio", FOLD_NEVER, false, detail_audio},
    {RING_FDS_IDREQ, "fds.idreq", FOLD_NEVER, true, detail_idreq},
    {RING_FDS_IDBYTES, "fds.idbytes", FOLD_NEVER, true, detail_idbytes},
    {RING_FDS_SPAN, "fds.span", FOLD_NEVER, true, detail_span},
    {RING_FDS_HLE, "fds.hle", FOLD_NEVER, true, detail_hle},
    {RING_MOD_HOOK, "mod.hook", FOLD_NEVER, true, detail_hook},
    {RING_MOD_CALL, "mod.call", FOLD_NEVER, true, detail_call},
    {RING_MOD_FAIL, "mod.fail", FOLD_NEVER, true, detail_fail},
    {RING_STATE, "state", FOLD_NEVER, true, detail_state},
    {RING_VIDEO, "video", FOLD_NEVER, true, detail_video},
};

constexpr bool rows_in_kind_order() {
  for (uint32_t k = 0; k < CYC_RING_KINDS; k++)
    if (KINDS[k].kind != k || !KINDS[k].name || !KINDS[k].detail) return false;
  return true;
}
static_assert(rows_in_kind_order(), "one row per kind, in the order of CycRingKind");

}  // namespace

static const uint32_t SLOT_MASK = CYC_RING_CAPACITY - 1;

void cyc_ring_reset() {
  ring_total = 0;
  newest = nullptr;
  memset(kind_totals, 0, sizeof kind_totals);
  cyc_ring_frame = 0;
}

// Stores or folds one event; returns the event written, or null when none could be.
static CycRingEvent *ring_store(uint32_t kind, uint32_t a, uint32_t b) {
  kind_totals[kind] += 1;
  if (!events) {
    events = (CycRingEvent *)calloc(CYC_RING_CAPACITY, sizeof(CycRingEvent));
    if (!events) return nullptr;
  }
  uint16_t a16 = (uint16_t)a;
  const RingFold fold = KINDS[kind].fold;
  if (fold != FOLD_NEVER && ring_total > 0) {
    CycRingEvent *last = &events[(ring_total - 1) & SLOT_MASK];
    const bool same = fold == FOLD_SAME_A_B ? last->a == a16 && last->b == b
                      : fold == FOLD_SAME_A ? last->a == a16
                                            : last->b == b;
    if (last->kind == kind && last->frame == cyc_ring_frame && last->c != 0xFFFFFFFFu && same) {
      last->b = b;
      last->c += 1;
      return newest = last;
    }
  }
  CycRingEvent *e = &events[ring_total & SLOT_MASK];
  e->cycle = hw.cycles;
  e->frame = cyc_ring_frame;
  e->kind = (uint16_t)kind;
  e->a = a16;
  e->b = b;
  e->c = 0;
  ring_total += 1;
  return newest = e;
}

void cyc_ring_push(uint32_t kind, uint32_t a, uint32_t b) {
  if (kind >= CYC_RING_KINDS || cyc_ring_muted) return;
  // A repeat the newest event folds by b alone (code running from RAM, instruction after instruction
  // in one chunk) is counted here, as ring_store would count it, without its look-ups.
  CycRingEvent *last = newest;
  if (last && last->b == b && last->kind == kind && KINDS[kind].fold == FOLD_SAME_B && last->frame == cyc_ring_frame &&
      last->c != 0xFFFFFFFFu) {
    kind_totals[kind] += 1;
    last->c += 1;
    return;
  }
  ring_store(kind, a, b);
}

void cyc_ring_push_len(uint32_t kind, uint32_t a, uint32_t b, uint32_t value) {
  if (cyc_ring_muted) return;
  if (kind >= CYC_RING_KINDS) {
    // Late length for the newest event of kind (kind & 0xFFFF).
    if (events && ring_total > 0) {
      CycRingEvent *last = &events[(ring_total - 1) & SLOT_MASK];
      if (last->kind == (kind & 0xFFFF)) last->c = value;
    }
    return;
  }
  CycRingEvent *e = ring_store(kind, a, b);
  if (e) e->c = value;
}

uint64_t cyc_ring_total() { return ring_total; }
uint64_t cyc_ring_oldest() { return ring_total > CYC_RING_CAPACITY ? ring_total - CYC_RING_CAPACITY : 0; }
uint64_t cyc_ring_kind_total(uint32_t kind) { return kind < CYC_RING_KINDS ? kind_totals[kind] : 0; }

int cyc_ring_get(uint64_t n, CycRingEvent *out) {
  if (!events || n < cyc_ring_oldest() || n >= ring_total) return 0;
  *out = events[n & SLOT_MASK];
  return 1;
}

const char *cyc_ring_kind_name(uint32_t kind) { return kind < CYC_RING_KINDS ? KINDS[kind].name : "?"; }

bool cyc_ring_dump(FILE *f, uint32_t first_frame, uint32_t last_frame) {
  if (!f) return false;
  uint64_t oldest = cyc_ring_oldest();
  fprintf(f, "# cyc event ring: %llu events recorded, %llu held (oldest index %llu), capacity %u\n",
          (unsigned long long)ring_total, (unsigned long long)(ring_total - oldest), (unsigned long long)oldest,
          CYC_RING_CAPACITY);
  fputs("# totals since power-on (repeats included):", f);
  for (uint32_t k = 1; k < CYC_RING_KINDS; k++)
    if (kind_totals[k]) fprintf(f, " %s=%llu", KINDS[k].name, (unsigned long long)kind_totals[k]);
  fputs("\n# index frame cycle kind detail [xN folded repeats]\n", f);
  if (events) {
    for (uint64_t n = oldest; n < ring_total; n++) {
      const CycRingEvent &e = events[n & SLOT_MASK];
      if (e.frame < first_frame || e.frame > last_frame) continue;
      fprintf(f, "%llu %u %llu %s ", (unsigned long long)n, e.frame, (unsigned long long)e.cycle,
              cyc_ring_kind_name(e.kind));
      const RingKindRow &row = e.kind < CYC_RING_KINDS ? KINDS[e.kind] : KINDS[RING_NONE];
      row.detail(f, e.a, e.b, e.c);
      // The count is c + 1; kept 64-bit so a saturated counter does not print as x0.
      if (e.c && !row.carries_value) fprintf(f, " x%llu", (unsigned long long)e.c + 1);
      fputc('\n', f);
    }
  }
  return fflush(f) == 0 && !ferror(f);  // buffered text must reach the file too
}

static void ring_dump_at_exit() {
  FILE *f = fopen(exit_path, "w");
  if (!f) return;  // nobody is left to tell at process exit
  cyc_ring_dump(f, 0, 0xFFFFFFFFu);
  fclose(f);
}

void cyc_ring_dump_at_exit_from_env() {
  if (exit_path) return;
  const char *path = getenv("TAVREL_CYC_RING_DUMP");
  if (!path || !*path) return;
  exit_path = strdup(path);
  if (exit_path) atexit(ring_dump_at_exit);
}
