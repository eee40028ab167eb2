// The capture log: RAM instructions that ran on the interpreter, 1 KB page snapshots with their
// instruction starts and bytes stored under views, merged with the file from earlier runs and
// written back whole through a temporary file. Allocation failures only count as dropped records.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include "base/files.h"
#include "hw/hw.h"
#include "runtime/cyc.h"
#include "runtime/ram_views.h"

namespace {

constexpr uint32_t WATCH_SIZE = 34816;
constexpr uint32_t CHUNKS = 34;
constexpr uint32_t SNAP_BYTES = 1026;
constexpr uint32_t INSN_MAX = 32768;
constexpr uint32_t SNAPS_MAX = 256;
constexpr size_t CAPTURE_FILE_MAX = 1u << 30;

struct Insn {
  uint8_t length, bytes[3];
  uint32_t count;
};
struct InsnList {
  Insn *items;
  uint32_t n, cap;
};
struct Snap {
  uint8_t mem[SNAP_BYTES];
  uint8_t starts[128];
  uint32_t count;
};
struct SnapList {
  Snap *items;
  uint32_t n, cap;
};
struct Vol {
  uint32_t image, count;
  uint16_t address;
  uint8_t value, used;
};

InsnList *cap_insn;  // WATCH_SIZE lists
SnapList *cap_chunk;  // CHUNKS lists
Vol *cap_vol;
uint32_t vol_cap, vol_n;
uint32_t cap_dropped;
bool capturing;

uint32_t sat_add(uint32_t a, uint32_t b) { return a > 0xFFFFFFFFu - b ? 0xFFFFFFFFu : a + b; }

// Grows a list by doubling from 2 up to max entries; false when full or out of memory.
template <typename List>
bool grow(List *l, uint32_t max) {
  if (l->n < l->cap) return true;
  if (l->cap >= max) return false;
  const uint32_t cap = l->cap ? l->cap * 2 : 2;
  void *p = std::realloc(l->items, (size_t)cap * sizeof l->items[0]);
  if (!p) return false;
  l->items = static_cast<decltype(l->items)>(p);
  l->cap = cap;
  return true;
}

uint16_t index_address(uint32_t index) { return (uint16_t)(index < 2048 ? index : index + 0x5800); }
uint16_t chunk_address(uint32_t c) { return (uint16_t)(c < 2 ? c * 1024 : c * 1024 + 0x5800); }

void add_insn(uint32_t index, const uint8_t *bytes, uint8_t length, uint32_t count) {
  InsnList *l = &cap_insn[index];
  for (uint32_t k = 0; k < l->n; k++) {
    Insn &e = l->items[k];
    if (e.length == length && !std::memcmp(e.bytes, bytes, length)) {
      e.count = sat_add(e.count, count);
      return;
    }
  }
  if (!grow(l, INSN_MAX)) {
    cap_dropped = sat_add(cap_dropped, 1);
    return;
  }
  Insn &e = l->items[l->n++];
  e = Insn{};
  e.length = length;
  std::memcpy(e.bytes, bytes, length);
  e.count = count;
}

// Records an instruction start in its chunk's snapshots (source: 1026 bytes, or live memory).
void record_pc(uint32_t index, const uint8_t *src, const uint8_t *insn, uint8_t length, uint32_t count) {
  const uint32_t c = index >> 10, offset = index & 1023;
  // An operand that differs between runs: snapshots are then matched by the opcode only.
  uint32_t same_opcode = 0;
  const InsnList &il = cap_insn[index];
  for (uint32_t k = 0; k < il.n; k++)
    if (il.items[k].bytes[0] == insn[0]) same_opcode++;
  const uint32_t compare = same_opcode >= 2 ? 1 : length;
  SnapList *l = &cap_chunk[c];
  for (uint32_t k = l->n; k-- > 0;) {
    Snap &s = l->items[k];
    if (offset + length > SNAP_BYTES) continue;
    if (!std::memcmp(s.mem + offset, insn, compare)) {
      s.starts[offset / 8] |= (uint8_t)(1u << (offset % 8));
      s.count = sat_add(s.count, count);
      return;
    }
  }
  if (l->n >= SNAPS_MAX || !grow(l, SNAPS_MAX)) {
    cap_dropped = sat_add(cap_dropped, 1);
    return;
  }
  Snap &s = l->items[l->n++];
  std::memset(&s, 0, sizeof s);
  if (src) {
    std::memcpy(s.mem, src, SNAP_BYTES);
  } else {
    const uint16_t base = chunk_address(c);
    for (uint32_t k = 0; k < SNAP_BYTES; k++)
      if (!cyc_debug_peek((uint16_t)(base + k), &s.mem[k])) s.mem[k] = 0;
  }
  s.starts[offset / 8] |= (uint8_t)(1u << (offset % 8));
  s.count = count;
}

uint32_t vol_slot(uint16_t address, uint8_t value, uint32_t image, uint32_t cap) {
  return (address * 0x9E3779B1u ^ value * 0x9E37u ^ image) & (cap - 1);
}

bool vol_grow() {
  const uint32_t cap = vol_cap ? vol_cap * 2 : 1024;
  Vol *table = static_cast<Vol *>(std::calloc(cap, sizeof(Vol)));
  if (!table) return false;
  for (uint32_t k = 0; k < vol_cap; k++) {
    if (!cap_vol[k].used) continue;
    uint32_t s = vol_slot(cap_vol[k].address, cap_vol[k].value, cap_vol[k].image, cap);
    while (table[s].used) s = (s + 1) & (cap - 1);
    table[s] = cap_vol[k];
  }
  std::free(cap_vol);
  cap_vol = table;
  vol_cap = cap;
  return true;
}

void add_vol(uint16_t address, uint8_t value, uint32_t image, uint32_t count) {
  if (!cap_vol && !vol_grow()) {
    cap_dropped = sat_add(cap_dropped, 1);
    return;
  }
  uint32_t s = vol_slot(address, value, image, vol_cap);
  while (cap_vol[s].used) {
    Vol &e = cap_vol[s];
    if (e.address == address && e.value == value && e.image == image) {
      e.count = sat_add(e.count, count);
      return;
    }
    s = (s + 1) & (vol_cap - 1);
  }
  if ((vol_n + 1) * 2 + 2 > vol_cap && !vol_grow()) {
    cap_dropped = sat_add(cap_dropped, 1);
    return;
  }
  s = vol_slot(address, value, image, vol_cap);
  while (cap_vol[s].used) s = (s + 1) & (vol_cap - 1);
  cap_vol[s] = Vol{image, count, address, value, 1};
  vol_n++;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool hex_bytes(const char *text, size_t n, uint8_t *out) {
  for (size_t k = 0; k < n; k++) {
    const int hi = hex_digit(text[2 * k]), lo = hex_digit(text[2 * k + 1]);
    if (hi < 0 || lo < 0) return false;
    out[k] = (uint8_t)(hi << 4 | lo);
  }
  return true;
}

bool is_data_line(const std::string &line, uint8_t *out) {
  return line.size() == 5 + 2 * SNAP_BYTES && !line.compare(0, 5, "data ") && hex_bytes(line.c_str() + 5, SNAP_BYTES, out);
}

// A code record: every listed start within the chunk, with the decoded bytes as source.
void merge_code(unsigned address, unsigned count, const char *list, const uint8_t *mem, bool prg_ram) {
  const uint32_t base = ramview_watch_index((uint16_t)address, prg_ram);
  if (address > 0xFFFF || base == 0xFFFFFFFFu || address % 1024) return;
  bool first = true;
  for (const char *p = list; *p;) {
    char *end = nullptr;
    const unsigned long pc = std::strtoul(p, &end, 16);
    if (end == p) break;
    if (pc >= address && pc < address + 1024) {
      const uint32_t offset = (uint32_t)(pc - address);
      const uint8_t length = cpu6502_op_length[mem[offset]];
      record_pc(base + offset, mem, mem + offset, length, first ? count : 0);
      first = false;
    }
    p = end;
    while (*p == ',' || *p == ' ') p++;
  }
}

// The longest line a record can need: a code line naming every start of its chunk (1,024 addresses
// of 5 characters) or a data line; longer lines are no records and are skipped unread.
constexpr size_t LINE_KEEP = 16384;

// The next whole line without its line end and carriage returns; *overlong when it was longer than
// LINE_KEEP (its text then dropped). False at the end of the file or when reading stopped.
bool next_line(CycTextFile *f, std::string *line, bool *overlong) {
  line->clear();
  *overlong = false;
  char piece[4096];
  bool any = false;
  while (cyc_text_line(f, piece, sizeof piece)) {
    any = true;
    size_t n = std::strlen(piece);
    const bool ended = n && piece[n - 1] == '\n';
    if (ended) n--;
    for (size_t k = 0; k < n && !*overlong; k++) {
      if (piece[k] == '\r') continue;
      if (line->size() == LINE_KEEP) {
        *overlong = true;
        line->clear();
      } else {
        *line += piece[k];
      }
    }
    if (ended) break;
  }
  return any;
}

// One record; a code line takes the data line after it, else that line is a record of its own
// (handed back in *next, with *has_next set).
void merge_line(const std::string &line, CycTextFile *f, std::string *next, bool *has_next, bool prg_ram) {
  *has_next = false;
  const char *s = line.c_str();
  // Every record starts with its word: anything else (blank lines above all) is passed over
  // without three scans of it.
  if (*s != 'i' && *s != 'v' && *s != 'c') return;
  unsigned address = 0, value = 0, image = 0, count = 0;
  char text[16];
  int rest = -1;
  if (std::sscanf(s, "insn %x %15s %u", &address, text, &count) == 3) {
    const uint32_t index = ramview_watch_index((uint16_t)address, prg_ram);
    const size_t n = std::strlen(text);
    uint8_t bytes[3];
    if (address > 0xFFFF || index == 0xFFFFFFFFu || n < 2 || n > 7 || !hex_bytes(text, n / 2, bytes)) return;
    add_insn(index, bytes, (uint8_t)(n / 2), count);
  } else if (std::sscanf(s, "volatile %x %x %x %u", &address, &value, &image, &count) == 4) {
    if (address <= 0xFFFF && value <= 0xFF) add_vol((uint16_t)address, (uint8_t)value, image, count);
  } else if (std::sscanf(s, "code %x %15s %u %n", &address, text, &count, &rest) == 3 && rest >= 0) {
    static uint8_t mem[SNAP_BYTES];
    bool overlong = false;
    if (!next_line(f, next, &overlong)) return;
    if (overlong || !is_data_line(*next, mem)) {
      *has_next = !overlong;  // the next line is its own record
      return;
    }
    merge_code(address, count, s + rest, mem, prg_ram);
  }
}

// Reads the existing file into the tables, a line at a time, so that memory follows what the tables
// keep, never the file's size. False when it exists but cannot be read (so that it is never
// replaced by a log without its history).
bool merge_file(const char *path) {
  CycTextFile f;
  int error = 0;
  if (!cyc_text_open(&f, path, CAPTURE_FILE_MAX, &error)) return error == ENOENT;
  const bool prg_ram = (hw_board_row(hw_cart.mapper).facts & BOARD_DISK) != 0;
  std::string line, next;
  bool overlong = false, has_next = false;
  while (has_next || next_line(&f, &line, &overlong)) {
    if (has_next) {
      line.swap(next);
    } else if (overlong) {
      continue;
    }
    merge_line(line, &f, &next, &has_next, prg_ram);
  }
  error = f.error;
  cyc_text_close(&f);
  return error == 0;
}

uint32_t fnv1a(const uint8_t *p, size_t n) {
  uint32_t h = 0x811C9DC5u;
  for (size_t k = 0; k < n; k++) h = (h ^ p[k]) * 16777619u;
  return h;
}

long write_tables(FILE *f, const char *program_name) {
  long lines = 0;
  std::fprintf(f, "# RAM code that ran on the interpreter with no compiled view (cycle backend).\n");
  std::fprintf(f, "# Written by %s --capture-log (merged across runs); game.toml [game] cycle_capture_file.\n",
               program_name ? program_name : "cyc_interp");
  std::fprintf(f, "# insn ADDR BYTES COUNT | code ADDR HASH COUNT PCS + data HEX (1026 bytes) | volatile ADDR VALUE IMAGE COUNT\n");
  for (uint32_t i = 0; i < WATCH_SIZE; i++)
    for (uint32_t k = 0; k < cap_insn[i].n; k++) {
      const Insn &e = cap_insn[i].items[k];
      std::fprintf(f, "insn %04X ", index_address(i));
      for (uint32_t b = 0; b < e.length; b++) std::fprintf(f, "%02X", e.bytes[b]);
      std::fprintf(f, " %u\n", e.count);
      lines++;
    }
  for (uint32_t c = 0; c < CHUNKS; c++)
    for (uint32_t k = 0; k < cap_chunk[c].n; k++) {
      const Snap &s = cap_chunk[c].items[k];
      std::fprintf(f, "code %04X %08X %u ", chunk_address(c), fnv1a(s.mem, SNAP_BYTES), s.count);
      bool first = true;
      for (uint32_t o = 0; o < 1024; o++)
        if (s.starts[o / 8] >> (o % 8) & 1) {
          std::fprintf(f, first ? "%04X" : ",%04X", (unsigned)(chunk_address(c) + o));
          first = false;
        }
      std::fprintf(f, "\ndata ");
      for (uint32_t b = 0; b < SNAP_BYTES; b++) std::fprintf(f, "%02X", s.mem[b]);
      std::fprintf(f, "\n");
    }
  for (uint32_t k = 0; k < vol_cap; k++)
    if (cap_vol[k].used)
      std::fprintf(f, "volatile %04X %02X %08X %u\n", cap_vol[k].address, cap_vol[k].value, cap_vol[k].image,
                   cap_vol[k].count);
  if (cap_dropped) std::fprintf(f, "# %u captures dropped (too many snapshots of one chunk)\n", cap_dropped);
  return lines;
}

}  // namespace

bool cyc_ramview_capture_start() {
  if (!cap_insn) cap_insn = static_cast<InsnList *>(std::calloc(WATCH_SIZE, sizeof(InsnList)));
  if (!cap_chunk) cap_chunk = static_cast<SnapList *>(std::calloc(CHUNKS, sizeof(SnapList)));
  capturing = cap_insn && cap_chunk;
  return capturing;
}

bool cyc_ramview_capturing() { return capturing; }

void ramcap_interp(uint16_t pc, uint32_t index) {
  uint8_t insn[3] = {0, 0, 0};
  if (!cyc_debug_peek(pc, &insn[0])) return;
  const uint8_t length = cpu6502_op_length[insn[0]] < 3 ? cpu6502_op_length[insn[0]] : 3;
  for (unsigned k = 1; k < sizeof insn && k < length; k++)
    if (!cyc_debug_peek((uint16_t)(pc + k), &insn[k])) insn[k] = 0;
  add_insn(index, insn, length, 1);
  record_pc(index, nullptr, insn, length, 1);
}

void ramcap_volatile(uint16_t address, uint8_t value, uint32_t image) { add_vol(address, value, image, 1); }

long cyc_ramview_capture_write(const char *path, const char *program_name) {
  if (!capturing || !merge_file(path)) return -1;
  CycAtomicFile af;
  if (!cyc_atomic_open(&af, path)) return -1;
  const long lines = write_tables(af.f, program_name);
  return cyc_atomic_commit(&af) ? lines : -1;
}
