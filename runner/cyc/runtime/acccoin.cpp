// AccuracyCoin drivers: the suite driver (start every test from the menu, wait, report from the
// ROM's own tables) and the spam driver (one test rerun under random presses). Table scans are
// bounded by the CPU address space, so a ROM without the tables, or a damaged one, ends the scan.
#include <cstring>

#include "runtime/runner.h"

static constexpr uint32_t PAGE_TABLE = 0x8100;
static constexpr int NAME_MAX_SHOWN = 95;
// Bounds of the suite driver's waits, so that a cartridge that never shows the menu or never starts
// its test run cannot keep the run going for ever.
static constexpr uint32_t MENU_WAIT = 3600, START_WAIT = 3600, RUN_WAIT = 72000;

// A CPU address in $8000-$FFFF read from the PRG data; 0xFF (a terminator) outside.
static uint8_t prg_at(const uint8_t *prg, size_t size, uint32_t address) {
  if (!prg || size == 0 || address < 0x8000 || address > 0xFFFF) return 0xFF;
  return prg[(address - 0x8000) & (size - 1)];  // always below size
}

static uint16_t prg_word(const uint8_t *prg, size_t size, uint32_t address) {
  return (uint16_t)(prg_at(prg, size, address) | prg_at(prg, size, address + 1) << 8);
}

static int page_count(const uint8_t *prg, size_t size) {
  if (!prg || size == 0) return 0;
  uint16_t first = prg_word(prg, size, PAGE_TABLE);
  if (first < PAGE_TABLE + 2) return 0;
  return (first - PAGE_TABLE) / 2;
}

// Skips a $FF-terminated name starting at *at, copying up to 95 shown characters into out (when
// given). False when the name runs off the end of the address space.
static bool read_name(const uint8_t *prg, size_t size, uint32_t *at, char *out) {
  int shown = 0;
  for (;;) {
    if (*at > 0xFFFF) return false;
    uint8_t b = prg_at(prg, size, *at);
    (*at)++;
    if (b == 0xFF) break;
    if (out && shown < NAME_MAX_SHOWN) out[shown++] = (b >= 32 && b <= 126) ? (char)b : '?';
  }
  if (out) out[shown] = 0;
  return true;
}

struct AccEntry {
  char name[NAME_MAX_SHOWN + 1];
  uint16_t result;
};

// Walks one page: calls visit for every entry (tests and non-tests alike), in order. Returns the
// number of entries; stops at the page's closing $FF or at the end of the address space.
template <typename Visit>
static int walk_page(const uint8_t *prg, size_t size, int page, char *page_name, Visit visit) {
  uint32_t at = prg_word(prg, size, PAGE_TABLE + 2u * (uint32_t)page);
  if (at < 0x8000) return 0;
  if (!read_name(prg, size, &at, page_name)) return 0;
  int n = 0;
  AccEntry e;
  while (at <= 0xFFFF && prg_at(prg, size, at) != 0xFF) {
    if (!read_name(prg, size, &at, e.name) || at + 3 > 0xFFFF) break;
    e.result = prg_word(prg, size, at);
    at += 4;
    visit(n, e);
    n++;
  }
  return n;
}

uint16_t entry_result(const uint8_t *prg, size_t size, int page, int index) {
  if (page < 0 || index < 0 || page >= page_count(prg, size)) return 0;
  uint16_t found = 0;
  walk_page(prg, size, page, nullptr, [&](int n, const AccEntry &e) {
    if (n == index) found = e.result;
  });
  return found;
}

// ---- Suite driver

void acccoin_driver_init(AccCoinDriver *d) { std::memset(d, 0, sizeof *d); }

static void driver_go(AccCoinDriver *d, uint32_t state) {
  d->state = state;
  d->frames = 0;
}

static void stall(AccCoinDriver *d, uint8_t why) {
  d->done = d->timed_out = 1;
  d->stall = why;
  driver_go(d, 5);
}

const char *acccoin_driver_stall_text(const AccCoinDriver *d) {
  switch (d->stall) {
    case 1: return "--acccoin: no AccuracyCoin menu within 3600 frames; is this the AccuracyCoin cartridge?\n";
    case 2: return "--acccoin: the AccuracyCoin test run did not start within 3600 frames of pressing Start\n";
    case 3: return "--acccoin: the AccuracyCoin test run did not finish within 72000 frames\n";
    default: return nullptr;
  }
}

uint8_t acccoin_driver_tick(AccCoinDriver *d, const uint8_t *ram) {
  d->frames++;
  const uint8_t menu = ram[0xEC], running = ram[0x35];
  uint8_t pad = 0;
  switch (d->state) {
    case 0:
      if (menu > 9 && d->frames > 30) driver_go(d, 1);
      else if (menu <= 9 && d->frames > MENU_WAIT) stall(d, 1);
      break;
    case 1:
      pad = 0x10;  // Start, held four frames
      if (++d->waiting > START_WAIT) stall(d, 2);
      else if (d->frames > 3) driver_go(d, 2);
      break;
    case 2:
      if (running == 1) driver_go(d, 3);
      else if (++d->waiting > START_WAIT) stall(d, 2);
      else if (d->frames > 120) driver_go(d, 1);
      break;
    case 3:
      if (running == 0 && menu > 9) {
        if (++d->idle >= 60) {
          driver_go(d, 4);
          break;
        }
      } else {
        d->idle = 0;
      }
      if (d->frames > RUN_WAIT) {
        d->timed_out = 1;
        d->stall = 3;
        driver_go(d, 4);
      }
      break;
    case 4:
      if (d->frames > 120) {
        d->done = 1;
        driver_go(d, 5);
      }
      break;
    default:
      break;
  }
  return pad;
}

// ---- Spam driver

static uint32_t spam_next(AccCoinSpam *s) {
  uint32_t x = s->rng;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return s->rng = x;
}

void acccoin_spam_init(AccCoinSpam *s, const uint8_t *prg, size_t size, int page, int row, uint32_t seed, bool dpad) {
  std::memset(s, 0, sizeof *s);
  s->page = page;
  s->row = row;
  s->rng = seed ? seed : 1;
  s->addr_a = entry_result(prg, size, page, row);
  s->addr_b = entry_result(prg, size, page, row + 1);
  s->dpad = dpad ? 1 : 0;
}

static void spam_go(AccCoinSpam *s, uint32_t state) {
  s->state = state;
  s->frames = 0;
}

uint8_t acccoin_spam_tick(AccCoinSpam *s, const uint8_t *ram, FILE *stream) {
  s->ticks++;
  s->frames++;
  switch (s->state) {
    case 0:
      if (ram[0xEC] > 9 && s->frames > 30) spam_go(s, 1);
      return 0;
    case 1:
      if (ram[0x14] == (uint8_t)s->page) {
        spam_go(s, 2);
        return 0;
      }
      return (uint8_t)(spam_next(s) & 1);  // Right
    case 2:
      if (ram[0x16] == 0xFF) return (uint8_t)((spam_next(s) & 1) << 2);  // Down
      spam_go(s, 3);
      return 0;
    case 3:
      if (ram[0x16] >= (uint8_t)s->row) {
        spam_go(s, 4);
        if (stream)
          std::fprintf(stream, "spam: page %d row %d, results $%03X and $%03X\n", s->page + 1, s->row, s->addr_a, s->addr_b);
        return 0;
      }
      return (uint8_t)((spam_next(s) & 1) << 2);
    default:
      break;
  }
  for (int k = 0; k < 2; k++) {
    uint16_t address = k ? s->addr_b : s->addr_a;
    uint8_t *last = k ? &s->last_b : &s->last_a;
    uint8_t v = ram[address & 0x7FF];
    if (v != 0 && v != 3 && *last == 3) {
      s->results++;
      if (v & 1) s->passes++;
      else if (stream)
        std::fprintf(stream, "frame %ld: row %d FAIL error %u ($%03X=%02X) after %d results\n", (long)s->ticks,
                     k ? s->row + 1 : s->row, (unsigned)(v >> 2), address, v, s->results);
    }
    *last = v;
  }
  uint8_t pad = (uint8_t)(spam_next(s) << 7);  // A
  if (s->dpad && (spam_next(s) & 1)) pad |= ram[0x16] != (uint8_t)s->row ? 0x08 : 0x04;
  return pad;
}

// ---- Report

static char code_digit(unsigned v) { return v < 10 ? (char)('0' + v) : (char)('A' + (v - 10)); }

void acccoin_report(AccCoinReport *out, const uint8_t *prg, size_t size, const uint8_t *ram, FILE *stream, bool verbose) {
  std::memset(out, 0, sizeof *out);
  const int pages = page_count(prg, size);
  for (int page = 0; page < pages; page++) {
    char page_name[NAME_MAX_SHOWN + 1] = "";
    bool header_written = false;
    walk_page(prg, size, page, page_name, [&](int, const AccEntry &e) {
      if (verbose && !header_written) {
        if (stream) std::fprintf(stream, "Page %d: %s\n", page + 1, page_name);
        header_written = true;
      }
      if (e.result >= 0x0300 && e.result <= 0x03FF) return;
      out->total++;
      const uint8_t v = ram[e.result & 0x7FF];
      const char *status;
      char detail[16] = "";
      bool always = true;
      if (v == 0xFF) {
        status = "SKIP";
        out->skipped++;
        always = false;
      } else if (v & 1) {
        status = "PASS";
        out->passed++;
        if (v >= 4) std::snprintf(detail, sizeof detail, " (code %c)", code_digit(v >> 2));
        always = false;
      } else if (v & 2) {
        status = "FAIL";
        out->failed++;
        std::snprintf(detail, sizeof detail, " (error %c)", code_digit(v >> 2));
      } else {
        status = "----";
        out->not_run++;
      }
      if (stream && (always || verbose))
        std::fprintf(stream, "  [%s] %-28s $%03X=%02X%s\n", status, e.name, e.result, v, detail);
    });
  }
  if (stream)
    std::fprintf(stream, "AccuracyCoin: %d/%d passed, %d failed, %d skipped, %d not run\n", out->passed, out->total,
                 out->failed, out->skipped, out->not_run);
}
