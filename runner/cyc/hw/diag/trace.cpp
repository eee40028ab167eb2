// Trace lines and digests: the hash combine every state hash uses, the memory hash and dump,
// and the running digest of instructions and CPU bus cycles. The per-cycle calls only store a
// few bytes and mix; they never allocate and only format text when a trace file is open.
#include "hw/diag/trace.h"

uint8_t cyc_trace_enabled;
FILE *cyc_trace_file;
uint64_t cyc_trace_hash;
uint32_t cyc_trace_cycle;
void (*cyc_trace_cycle_hook)(const CycTraceCycle *record);

// The access and DMA marks of the cycle in progress.
static uint8_t have_access;
static uint16_t access_addr;
static uint8_t access_value;
static uint8_t access_write;
static uint8_t is_dma;
static uint8_t is_halt;

uint64_t cyc_trace_mix(uint64_t h, uint64_t v) {
  return h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
}

void cyc_trace_instruction(uint16_t pc, uint8_t a, uint8_t x, uint8_t y, uint8_t s, uint8_t p) {
  uint64_t regs = 1ull << 48 | (uint64_t)pc << 32 | (uint64_t)a << 24 | (uint64_t)x << 16 |
                  (uint64_t)y << 8 | s;
  cyc_trace_hash = cyc_trace_mix(cyc_trace_mix(cyc_trace_hash, regs), p);
  if (cyc_trace_file)
    fprintf(cyc_trace_file, "%u INSN PC=%04X A=%02X X=%02X Y=%02X S=%02X P=%02X\n", cyc_trace_cycle,
            pc, a, x, y, s, p);
}

void cyc_trace_access(uint16_t address, uint8_t value, uint8_t is_write) {
  // A cycle that touches the bus twice (dummy plus real access) is described by its first access.
  if (have_access) return;
  have_access = 1;
  access_addr = address;
  access_value = value;
  access_write = is_write ? 1 : 0;
}

void cyc_trace_dma(uint8_t halt) {
  is_dma = 1;
  if (halt) is_halt = 1;
}

void cyc_trace_cycle_end(uint8_t done, uint8_t data_bus) {
  uint16_t addr = have_access ? access_addr : 0;
  uint8_t value = have_access ? access_value : 0;
  uint8_t kind = !have_access ? '-' : access_write ? 'W' : 'R';
  if (cyc_trace_cycle_hook) {
    CycTraceCycle rec{cyc_trace_cycle, addr, value, data_bus, kind, is_dma, is_halt, done};
    cyc_trace_cycle_hook(&rec);
  }
  if (is_halt) {
    cyc_trace_hash = cyc_trace_mix(cyc_trace_hash, 2ull << 48);
    if (cyc_trace_file) fprintf(cyc_trace_file, "%u H (%04X)\n", cyc_trace_cycle, addr);
  } else {
    uint8_t k = kind;
    uint64_t done_bit = done ? 1ull << 48 : 0;
    if (is_dma) {
      k = kind == '-' ? 'M' : kind == 'W' ? 'w' : 'r';
      done_bit = 0;
    }
    cyc_trace_hash = cyc_trace_mix(cyc_trace_hash, (uint64_t)addr << 16 | (uint64_t)value << 8 | data_bus |
                                                       (uint64_t)k << 40 | done_bit);
    if (cyc_trace_file)
      fprintf(cyc_trace_file, "%u %c %04X %02X db=%02X%s\n", cyc_trace_cycle, k, addr, value, data_bus,
              done_bit ? " done" : "");
  }
  cyc_trace_cycle += 1;
  have_access = 0;
  access_addr = 0;
  access_value = 0;
  access_write = 0;
  is_dma = 0;
  is_halt = 0;
}

// s = s * 131 + element, 64-bit wrap-around.
static uint64_t block_hash(const uint8_t *p, size_t n) {
  uint64_t s = 0;
  for (size_t i = 0; i < n; i++) s = s * 131 + p[i];
  return s;
}

uint64_t cyc_mem_hash(uint64_t seed, const uint8_t *ram, const uint8_t *ciram, size_t ciram_len,
                      const uint8_t *oam, const uint8_t *palette, const uint8_t *chr_ram, size_t chr_len,
                      const uint8_t *wram, size_t wram_len, const uint16_t *frame) {
  uint64_t h = seed;
  h = cyc_trace_mix(h, block_hash(ram, 2048));
  h = cyc_trace_mix(h, ciram && ciram_len ? block_hash(ciram, ciram_len) : 0);
  uint64_t s = block_hash(oam, 256);
  for (int i = 0; i < 32; i++) s = s * 131 + (palette[i] & 0x3F);
  h = cyc_trace_mix(h, s);
  if (chr_ram) h = cyc_trace_mix(h, block_hash(chr_ram, chr_len));
  if (wram) h = cyc_trace_mix(h, block_hash(wram, wram_len));
  uint64_t f = 0;
  for (size_t i = 0; i < 256 * 240; i++) f = f * 131 + frame[i];
  return cyc_trace_mix(h, f);
}

// Rows of 32 bytes: "name OFFS: XX XX ...", the last row short when len is not a multiple of 32.
static void dump_rows(FILE *file, const char *name, const uint8_t *p, size_t len, uint8_t mask) {
  for (size_t row = 0; row < len; row += 32) {
    fprintf(file, "%s %04X:", name, (unsigned)row);
    for (size_t i = row; i < len && i < row + 32; i++) fprintf(file, " %02X", p[i] & mask);
    fputc('\n', file);
  }
}

bool cyc_mem_dump(FILE *file, uint64_t cycles, const uint8_t *ram, const uint8_t *ciram, size_t ciram_len,
                  const uint8_t *oam, const uint8_t *palette, const uint8_t *chr_ram, size_t chr_len,
                  const uint8_t *wram, size_t wram_len, const uint16_t *frame) {
  if (!file) return false;
  fprintf(file, "cycles %llu\n", (unsigned long long)cycles);
  dump_rows(file, "ram", ram, 2048, 0xFF);
  if (ciram) dump_rows(file, "ciram", ciram, ciram_len, 0xFF);
  dump_rows(file, "oam", oam, 256, 0xFF);
  dump_rows(file, "palette", palette, 32, 0x3F);
  if (chr_ram && chr_len) dump_rows(file, "chr_ram", chr_ram, chr_len, 0xFF);
  if (wram && wram_len) dump_rows(file, "wram", wram, wram_len, 0xFF);
  for (int y = 0; y < 240; y++) {
    fprintf(file, "frame %3d:", y);
    for (int x = 0; x < 256; x++) fprintf(file, " %03X", frame[y * 256 + x]);
    fputc('\n', file);
  }
  return fflush(file) == 0 && !ferror(file);  // buffered text must reach the file too
}
