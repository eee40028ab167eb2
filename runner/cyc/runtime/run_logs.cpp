// Run logs and input scripts of headless runs: the pad input script, the "CYCFRAME" frame log, the
// merged interpreter-miss log, the WAV header and the numbered presentation screenshots. Every file
// is read through the capped reader and written through the checked writers; a log that cannot be
// written is reported, never passed over. Main thread only, between frames (the observer excepted).
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "base/files.h"
#include "base/png.h"
#include "hw/hw.h"
#include "runtime/cli.h"
#include "runtime/cyc.h"
#include "runtime/disk.h"
#include "runtime/overlay.h"
#include "runtime/runner.h"

// ---- Pad input script

struct InputStep {
  int32_t frame;
  uint8_t port, buttons;
};

static std::vector<InputStep> s_steps;
// Disk commands of one script: each is kept in frame order as it is read, so a script full of
// them would take time with the square of their number; a disk changes side a few times a run.
static constexpr size_t SCRIPT_DISK_EVENTS_MAX = 4096;
static size_t s_next_step;
uint8_t input_held[4];

static const struct {
  const char *name;
  uint8_t bit;
} BUTTONS[] = {{"A", 0x80},  {"B", 0x40},    {"SELECT", 0x20}, {"START", 0x10},
               {"UP", 0x08}, {"DOWN", 0x04}, {"LEFT", 0x02},   {"RIGHT", 0x01}};

// Button names joined by "+", spaces or tabs; unknown names count for nothing.
static uint8_t input_buttons(const char *text) {
  uint8_t bits = 0;
  char name[256];
  while (*text) {
    size_t n = std::strcspn(text, "+ \t\r\n");
    if (n && n < sizeof name) {
      std::memcpy(name, text, n);
      name[n] = 0;
      for (const auto &b : BUTTONS)
        if (!strcasecmp(name, b.name)) bits |= b.bit;
    }
    text += n;
    if (*text) text++;
  }
  return bits;
}

bool load_input(const char *path) {
  // Read a line at a time: memory follows the steps kept, never the file.
  CycTextFile text;
  if (!cyc_text_open(&text, path, CYC_SCRIPT_FILE_MAX, nullptr)) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return false;
  }
  s_steps.clear();
  s_next_step = 0;
  std::memset(input_held, 0, sizeof input_held);
  int disk_events = 0;
  auto refuse = [&]() {
    cyc_text_close(&text);
    s_steps.clear();
    s_steps.shrink_to_fit();
    return false;
  };
  char line[256];
  while (cyc_text_line(&text, line, sizeof line)) {
    char *p = line;
    while (*p == ' ' || *p == '\t') p++;
    if (*p == 0 || *p == '#' || *p == '\n' || *p == '\r') continue;
    char *end = p;
    long frame = std::strtol(p, &end, 10);
    if (end == p || *p == '-' || *p == '+') continue;  // no frame number: not a step
    p = end;
    while (*p == ' ' || *p == '\t') p++;
    if (!std::strncmp(p, "DISK_", 5)) {
      char word[32] = "", arg[32] = "";
      int words = std::sscanf(p, "%31s %31s", word, arg);
      if (!cyc_disk_event_valid(word, words >= 2 ? arg : nullptr)) {
        p[std::strcspn(p, "\r\n")] = 0;
        std::fprintf(stderr, "%s: bad disk command: %s\n", path, p);
        return refuse();
      }
      if (disk_events >= (int)SCRIPT_DISK_EVENTS_MAX) {
        std::fprintf(stderr, "%s: more than %zu disk events\n", path, SCRIPT_DISK_EVENTS_MAX);
        return refuse();
      }
      add_disk_event(frame, word, words >= 2 ? arg : nullptr);
      disk_events++;
      continue;
    }
    uint8_t port = 0;
    if (p[0] >= '1' && p[0] <= '4' && p[1] == ':') {
      port = (uint8_t)(p[0] - '1');
      p += 2;
    }
    const uint8_t buttons = *p == '-' ? 0 : input_buttons(p);
    if (s_steps.size() >= CYC_SCRIPT_STEPS_MAX) {
      std::fprintf(stderr, "%s: more than %zu steps\n", path, CYC_SCRIPT_STEPS_MAX);
      return refuse();
    }
    s_steps.push_back({frame > INT32_MAX ? INT32_MAX : (int32_t)frame, port, buttons});
  }
  const int error = text.error;
  cyc_text_close(&text);
  if (error) {
    std::fprintf(stderr, "cannot read %s\n", path);
    s_steps.clear();
    return false;
  }
  std::printf("input: %d steps, %d disk events from %s\n", (int)s_steps.size(), disk_events, path);
  return true;
}

const uint8_t *input_apply(long frame) {
  while (s_next_step < s_steps.size() && s_steps[s_next_step].frame <= frame) {
    const InputStep &s = s_steps[s_next_step++];
    input_held[s.port] = s.buttons;
  }
  return input_held;
}

bool window_scripted_input;

bool cyc_host_window_replay(long frame, uint8_t *bytes, int count) {
  if (!window_scripted_input) return false;
  const uint8_t *held = input_apply(frame);
  for (int i = 0; i < count && i < 4; i++) bytes[i] = held[i];
  disk_tick(frame);
  return true;
}

// ---- Frame log ("CYCFRAME")

static FILE *s_observe_file;
static long s_observe_first, s_observe_last = -1;
long observe_frame;

static void put_le(std::vector<uint8_t> &out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; i++) out.push_back((uint8_t)(v >> (8 * i)));
}

static void put_bytes(std::vector<uint8_t> &out, const uint8_t *p, size_t n) {
  if (p && n) out.insert(out.end(), p, p + n);
}

bool frame_log_begin(FILE *file) {
  static const uint8_t HEAD[12] = {'C', 'Y', 'C', 'F', 'R', 'A', 'M', 'E', 2, 0, 0, 0};
  return std::fwrite(HEAD, 1, sizeof HEAD, file) == sizeof HEAD;
}

void write_frame_log(FILE *file, long frame) {
  static std::vector<uint8_t> record;  // kept between frames: one allocation for the whole run
  size_t ciram_n = 0, wram_n = 0, chr_n = 0;
  const uint8_t *ciram = cyc_ppu_ciram(&ciram_n);
  const uint8_t *wram = cyc_cart_ram(&wram_n);
  const uint8_t *chr = cyc_chr_ram(&chr_n);
  const uint16_t *picture = cyc_frame_index();
  record.clear();
  put_le(record, (uint32_t)(int32_t)frame, 4);
  put_le(record, cyc_cycle_count(), 8);
  put_le(record, 2048, 4);
  put_le(record, ciram_n, 4);
  put_le(record, wram_n, 4);
  put_le(record, chr_n, 4);
  put_le(record, 122880, 4);
  const size_t fds_n = cyc_is_fds() ? 171 : 0;  // the disk sound block, for disk programs only
  put_le(record, fds_n, 4);
  put_bytes(record, cyc_ppu_palette(), 32);
  put_bytes(record, cyc_ppu_oam(), 256);
  put_bytes(record, cyc_cpu_ram(), 2048);
  put_bytes(record, ciram, ciram_n);
  put_bytes(record, wram, wram_n);
  put_bytes(record, chr, chr_n);
  for (size_t i = 0; i < 61440; i++) put_le(record, picture[i], 2);
  if (fds_n) {
    uint8_t sound[171];
    put_bytes(record, sound, cyc_fds_audio_state(sound));
  }
  std::fwrite(record.data(), 1, record.size(), file);  // errors surface when the file is closed
}

void observe_frame_log() {
  if (!s_observe_file || observe_frame < s_observe_first) return;
  if (s_observe_last >= 0 && observe_frame > s_observe_last) return;
  write_frame_log(s_observe_file, observe_frame);
}

void observe_frame_log_setup(FILE *file, long first, long last) {
  s_observe_file = file;
  s_observe_first = first;
  s_observe_last = last;
}

// ---- Interpreter-miss log, merged across runs

// One line of an earlier log into the slot table; false when the line names no slot.
static bool miss_merge_line(const char *line, uint32_t *slots, uint32_t banks) {
  unsigned a = 0, b = 0, count = 0;
  uint32_t bank;
  uint16_t address;
  if (!std::strncmp(line, "4k:", 3)) {
    if (std::sscanf(line + 3, "%x:%x %u", &a, &b, &count) < 2) return false;
    bank = a;
    address = (uint16_t)b;
    if (b > 0xFFFF) return false;
  } else if (std::sscanf(line, "%x:%x %u", &a, &b, &count) >= 2) {
    // An 8 KB bank number: two 4 KB banks, the address's bit 12 choosing between them.
    if (b > 0xFFFF || a >= (banks + 1) / 2) return false;
    address = (uint16_t)b;
    bank = (a * 2 + ((address >> 12) & 1)) & (banks - 1);
  } else if (std::sscanf(line, "%x %u", &b, &count) >= 1) {
    if (b < 0x8000 || b > 0xFFFF) return false;
    address = (uint16_t)b;
    bank = hw_prg_bank4(address);  // the bank mapped there now
  } else {
    return false;
  }
  if (address < 0x8000 || bank >= banks) return false;
  uint32_t &slot = slots[bank << 15 | (address & 0x7FFFu)];
  const uint32_t add = count ? count : 1;
  slot = slot > 0xFFFFFFFFu - add ? 0xFFFFFFFFu : slot + add;
  return true;
}

static unsigned opcode_count(const uint8_t *set) {
  unsigned n = 0;
  for (int i = 0; i < 32; i++) n += (unsigned)__builtin_popcount(set[i]);
  return n;
}

bool write_miss_log(const char *path) {
  if (!cyc_run_miss) return true;
  const uint64_t slots = cyc_run_miss_slots();
  const uint32_t banks = (uint32_t)(slots >> 15);
  unsigned this_run = 0;
  for (uint64_t i = 0; i < slots; i++) this_run += cyc_run_miss[i] != 0;

  // The largest log this program writes for this cartridge, with room for comments.
  const size_t limit = (size_t)slots * 24 + 65536 * 24 + CYC_SCRIPT_FILE_MAX;
  // Read a line at a time: memory follows the counters, never the file.
  CycTextFile text;
  int error = 0;
  if (cyc_text_open(&text, path, limit, &error)) {
    char line[256];
    while (cyc_text_line(&text, line, sizeof line))
      if (line[0] != '#') miss_merge_line(line, cyc_run_miss, banks);
    error = text.error;
    cyc_text_close(&text);
  } else if (error == ENOENT) {
    error = 0;
  }
  if (error) {
    // Replacing a log that cannot be read would lose its history.
    std::fprintf(stderr, "cannot read %s\n", path);
    return false;
  }

  CycAtomicFile af;
  if (!cyc_atomic_open(&af, path)) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return false;
  }
  FILE *f = af.f;
  std::fprintf(f,
               "# ROM instruction starts executed by the interpreter: PRG bank, address, count.\n"
               "# Written by %s --miss-log (merged across runs).\n",
               cyc_native_program_name ? cyc_native_program_name : "cyc_interp");
  for (uint64_t i = 0; i < slots; i++) {
    if (!cyc_run_miss[i]) continue;
    uint32_t bank;
    uint16_t address;
    cyc_run_miss_decode((uint32_t)i, &bank, &address);
    std::fprintf(f, "4k:%02X:%04X %u\n", bank, address, cyc_run_miss[i]);
  }
  unsigned ram_addresses = 0;
  if (cyc_run_ram_miss)
    for (uint32_t a = 0; a < 65536; a++) ram_addresses += cyc_run_ram_miss[a] != 0;
  if (ram_addresses) {
    std::fprintf(f,
                 "#\n# %u RAM addresses also started an instruction this run (not seedable).\n"
                 "# 'opcodes' is how many distinct opcode bytes ever began an instruction\n"
                 "# there; 1 means only operands change at that address.\n# address count opcodes\n",
                 ram_addresses);
    unsigned single = 0, several = 0;
    for (uint32_t a = 0; a < 65536; a++) {
      if (!cyc_run_ram_miss[a]) continue;
      const unsigned ops = cyc_run_ram_opcodes ? opcode_count(cyc_run_ram_opcodes + (size_t)a * 32) : 0;
      std::fprintf(f, "# %04X %u %u\n", a, cyc_run_ram_miss[a], ops);
      (ops <= 1 ? single : several)++;
    }
    std::fprintf(f, "# %u addresses with one opcode, %u with several\n", single, several);
  }
  if (!cyc_atomic_commit(&af)) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return false;
  }
  std::printf("miss-log: %u ROM addresses started an instruction on the interpreter this run -> %s\n", this_run, path);
  return true;
}

// ---- WAV

bool wav_header(FILE *file, int rate, uint64_t samples) {
  // The data size field is 32 bits: a longer recording keeps what the header can say.
  const uint64_t most = (0xFFFFFFFFu - 36) / 2;
  const uint32_t data = (uint32_t)((samples < most ? samples : most) * 2);
  uint8_t h[44];
  auto put = [&h](int at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++) h[at + i] = (uint8_t)(v >> (8 * i));
  };
  std::memcpy(h, "RIFF", 4);
  put(4, data + 36, 4);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put(16, 16, 4);
  put(20, 1, 2);  // PCM
  put(22, 1, 2);  // mono
  put(24, (uint32_t)rate, 4);
  put(28, (uint32_t)rate * 2, 4);
  put(32, 2, 2);
  put(34, 16, 2);
  std::memcpy(h + 36, "data", 4);
  put(40, data, 4);
  if (std::fseek(file, 0, SEEK_SET) != 0) return false;
  const bool ok = std::fwrite(h, 1, sizeof h, file) == sizeof h;
  return std::fseek(file, 0, SEEK_END) == 0 && ok;
}

bool wav_append(FILE *file, const int16_t *samples, size_t count) {
  uint8_t bytes[2 * 4096];
  while (count) {
    const size_t n = count < 4096 ? count : 4096;
    for (size_t i = 0; i < n; i++) {
      bytes[2 * i] = (uint8_t)samples[i];
      bytes[2 * i + 1] = (uint8_t)((uint16_t)samples[i] >> 8);
    }
    if (std::fwrite(bytes, 1, 2 * n, file) != 2 * n) return false;
    samples += n;
    count -= n;
  }
  return true;
}

// ---- Presentation screenshots

std::string numbered_path(const char *path, long frame) {
  const char *base = path;
  for (const char *p = path; *p; p++)
    if (*p == '/' || *p == '\\') base = p + 1;
  const char *dot = std::strrchr(base, '.');
  size_t stem = dot ? (size_t)(dot - path) : std::strlen(path);
  char number[32];
  std::snprintf(number, sizeof number, "_%05ld", frame);
  return std::string(path, stem) + number + (dot ? dot : ".png");
}

bool write_presentation(const char *path, long frame, double now_ms, bool numbered) {
  static uint32_t *picture;  // grows to the largest picture of the run
  static size_t capacity;
  int width = 0, height = 0;
  const uint32_t *pixels = nullptr;
  const CycHostExtras *x = cyc_session_extras();
  if (x && x->present) {
    pixels = x->present(x->user, &width, &height);
    if (pixels && (width < 1 || width > 8192 || height < 1 || height > 8192)) pixels = nullptr;
  }
  if (!pixels) pixels = cyc_render_present(&width, &height);
  if (!pixels || width < 1 || height < 1) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return false;
  }
  const size_t n = (size_t)width * (size_t)height;
  if (capacity < n) {
    uint32_t *grown = static_cast<uint32_t *>(std::realloc(picture, n * sizeof *picture));
    if (!grown) {
      std::fputs("cannot allocate presentation screenshot\n", stderr);
      return false;
    }
    picture = grown;
    capacity = n;
  }
  std::memcpy(picture, pixels, n * sizeof *picture);
  // The disk notice is burnt into the copy only: the presented picture itself stays clean.
  CycDiskToast toast;
  if (cyc_is_fds() && cyc_disk_action_toast(cyc_host_disk_action(), now_ms > 0 ? (uint64_t)now_ms : 0, &toast)) {
    char title[64], body[256];
    cyc_disk_toast_text(&toast, "DISK", title, sizeof title, body, sizeof body);
    cyc_overlay_toast(picture, width, height, title, body);
  }
  const std::string name = numbered ? numbered_path(path, frame) : std::string(path);
  if (!cyc_write_png(name.c_str(), picture, width, height)) {
    std::fprintf(stderr, "cannot write %s\n", name.c_str());
    return false;
  }
  return true;
}
