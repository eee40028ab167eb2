// Save states ("CYCSTATE": a 32-byte header, then tagged sections holding machine records as raw
// bytes) and in-memory snapshots. Loading is all or nothing: every check, including the range of
// every offset and index inside the raw records, runs before the machine is touched, and a refused
// or failed load leaves the machine, the host and the plug-ins exactly as they were.
// Main thread only, between frames; never called from inside cyc_run_frame.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "base/crc32.h"
#include "base/files.h"
#include "hw/hw.h"
#include "runtime/cyc.h"
#include "runtime/state_checks.h"

namespace {

constexpr size_t MOD_DATA_MAX = 1048576;
constexpr size_t MOD_ID_FIELD = 64;
constexpr size_t MAX_SECTIONS = 256;
constexpr size_t TIME_LEN = 8, REGN_LEN = 8, ZAPP_LEN = 24, TRAC_LEN = 12;

uint32_t tag_of(const char t[5]) {
  return (uint32_t)(uint8_t)t[0] | (uint32_t)(uint8_t)t[1] << 8 | (uint32_t)(uint8_t)t[2] << 16 |
         (uint32_t)(uint8_t)t[3] << 24;
}

void put16(uint8_t *p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
void put32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}
void put64(uint8_t *p, uint64_t v) {
  for (int i = 0; i < 8; i++) p[i] = (uint8_t)(v >> (8 * i));
}
uint16_t get16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
uint64_t get64(const uint8_t *p) { return (uint64_t)get32(p) | (uint64_t)get32(p + 4) << 32; }

void say(char *error, size_t capacity, const char *text) {
  if (error && capacity) std::snprintf(error, capacity, "%s", text);
}

uint32_t crc32_of(const char *text) { return text ? cyc_crc32(0, text, std::strlen(text)) : 0; }

// ---- The records that make up the machine
//
// One list, in save-state section order. Each walk takes the records its flags name: the layout
// fingerprint hashes the sizes of the records kept as this build lays them out, a state writes each
// section it holds, a load checks and copies them (and keeps a backup to undo itself), a snapshot
// copies what it keeps. Each record's copy is its section's bytes.

enum RecordWalk : uint8_t {
  IN_LAYOUT = 1,    // a record copied whole as this build lays it out: its size is in the fingerprint
  IN_BACKUP = 2,    // kept by a load, so that a load whose last step fails can be undone
  IN_SNAPSHOT = 4,  // kept by an in-memory snapshot
  IN_STATE = 8,     // written as its own save-state section
  CHECKED = 16,     // a state holds the section exactly when this machine writes it, at size()
  OWN_LOAD = 32,    // the state load puts the section back itself (see cyc_state_load)
};

struct MachineRecord {
  char tag[5];  // its save-state section; "" for a record that has none
  uint8_t walks;
  size_t (*size)();                 // bytes of its copy now
  size_t (*save)(uint8_t *out);     // writes the copy (size() bytes at most); returns its length
  void (*load)(const uint8_t *in);  // puts a copy back; null: as a state without the section leaves it
  bool (*in_state)();               // whether this machine's states hold the section; null: always
};

// A record that lies in memory as it is copied.
template <auto &R>
size_t raw_size() {
  return sizeof R;
}
template <auto &R>
size_t raw_save(uint8_t *out) {
  std::memcpy(out, static_cast<const void *>(&R), sizeof R);
  return sizeof R;
}
template <auto &R>
void raw_load(const uint8_t *in) {
  if (in) std::memcpy(static_cast<void *>(&R), in, sizeof R);
}

size_t time_size() { return TIME_LEN; }
size_t time_save(uint8_t *p) {
  std::memset(p, 0, TIME_LEN);
  put16(p, hw_extra_timing.scanlines);
  put16(p + 2, hw_extra_timing.line);
  p[4] = hw_extra_timing.active;
  return TIME_LEN;
}
void time_load(const uint8_t *p) {
  hw_extra_timing = {};
  if (!p) return;
  hw_extra_timing.scanlines = get16(p);
  hw_extra_timing.line = get16(p + 2);
  hw_extra_timing.active = p[4];
}

size_t regn_size() { return REGN_LEN; }
size_t regn_save(uint8_t *p) {
  std::memset(p, 0, REGN_LEN);
  p[0] = hw_region_timing.pal;
  p[1] = hw_region_timing.phase;
  return REGN_LEN;
}
void regn_load(const uint8_t *p) {
  hw_region_timing = {};
  if (!p) return;
  hw_region_timing.pal = p[0];
  hw_region_timing.phase = p[1];
}
bool regn_in_state() { return hw_region_timing.pal == 1; }

size_t zapp_size() { return ZAPP_LEN; }
size_t zapp_save(uint8_t *p) {
  std::memset(p, 0, ZAPP_LEN);
  put64(p, hw_zapper.dot_clock);
  put64(p + 8, hw_zapper.light_until);
  put16(p + 16, (uint16_t)hw_zapper.x);
  put16(p + 18, (uint16_t)hw_zapper.y);
  p[20] = hw_zapper.port;
  p[21] = hw_zapper.trigger;
  return ZAPP_LEN;
}
void zapp_load(const uint8_t *p) {
  hw_zapper = {};
  if (!p) {
    hw_zapper.x = hw_zapper.y = -1;
    return;
  }
  hw_zapper.dot_clock = get64(p);
  hw_zapper.light_until = get64(p + 8);
  hw_zapper.x = (int16_t)get16(p + 16);
  hw_zapper.y = (int16_t)get16(p + 18);
  hw_zapper.port = p[20];
  hw_zapper.trigger = p[21];
}
bool zapp_in_state() { return hw_zapper.port != 0; }

// The cartridge record without its two ROM pointers, which belong to the running image.
size_t cart_save(uint8_t *out) {
  HwCart *cart = reinterpret_cast<HwCart *>(out);
  hw_cart_sync();
  std::memcpy(static_cast<void *>(cart), &hw_cart, sizeof hw_cart);
  cart->prg_rom = nullptr;
  cart->chr_mem = nullptr;
  return sizeof hw_cart;
}
void cart_load(const uint8_t *in) {
  if (!in) return;
  uint8_t *prg_rom = hw_cart.prg_rom, *chr_mem = hw_cart.chr_mem;
  hw_cart_sync();  // nothing stays owed to the record being replaced
  std::memcpy(static_cast<void *>(&hw_cart), in, sizeof hw_cart);
  hw_cart.prg_rom = prg_rom;
  hw_cart.chr_mem = chr_mem;
}

// CHR RAM, after the cartridge record that places it.
size_t chrr_size() { return hw_cart.chr_ram_size; }
size_t chrr_save(uint8_t *out) {
  if (hw_cart.chr_ram_size) std::memcpy(out, hw_cart.chr_mem + hw_cart.chr_ram_base, hw_cart.chr_ram_size);
  return hw_cart.chr_ram_size;
}
void chrr_load(const uint8_t *in) {
  if (in && hw_cart.chr_ram_size) std::memcpy(hw_cart.chr_mem + hw_cart.chr_ram_base, in, hw_cart.chr_ram_size);
}
bool chrr_in_state() { return hw_cart.chr_ram_size != 0; }

// A record its chip hands out as a block (where it lies and its size).
template <void *(*Block)(size_t *)>
size_t block_size() {
  size_t n = 0;
  Block(&n);
  return n;
}
template <void *(*Block)(size_t *)>
size_t block_save(uint8_t *out) {
  size_t n = 0;
  const void *p = Block(&n);
  std::memcpy(out, p, n);
  return n;
}
template <void *(*Block)(size_t *)>
void block_load(const uint8_t *in) {
  size_t n = 0;
  void *p = Block(&n);
  if (in) std::memcpy(p, in, n);
}
size_t apu_size() { return block_size<apu_state_ptr>(); }
size_t fds_assist_size() { return block_size<fds_hle_state_ptr>(); }

size_t trac_size() { return TRAC_LEN; }
size_t trac_save(uint8_t *p) {
  put64(p, cyc_trace_hash);
  put32(p + 8, cyc_trace_cycle);
  return TRAC_LEN;
}
void trac_load(const uint8_t *p) {
  if (!p) return;
  cyc_trace_hash = get64(p);
  cyc_trace_cycle = get32(p + 8);
}

// The board's sound core (the VRC7's FM synthesiser) as it stands, so that a load continues its
// voices mid-note instead of restarting them from the register copy.
size_t sndc_save(uint8_t *out) {
  hw_cart_sound_snapshot(out);
  return hw_cart_sound_snapshot_size();
}
void sndc_load(const uint8_t *in) {
  if (in) hw_cart_sound_restore(in);
}
bool sndc_in_state() { return hw_cart_sound_snapshot_size() != 0; }

// The disk side images: a state holds their serialised form, a snapshot their whole copy.
size_t fdsm_size() { return fds_media_serialize(nullptr, 0); }
size_t fdsm_save(uint8_t *out) { return fds_media_serialize(out, fds_media_serialize(nullptr, 0)); }
size_t disk_media_save(uint8_t *out) {
  fds_media_snapshot(out);
  return fds_media_snapshot_size();
}
void disk_media_load(const uint8_t *in) {
  if (in) fds_media_restore(in);
}
bool disk_in_state() { return cyc_is_fds(); }

size_t validity_save(uint8_t *out) {
  cyc_ramview_validity_get(out);
  return cyc_ramview_validity_size();
}
void validity_load(const uint8_t *in) {
  if (in) cyc_ramview_validity_set(in);
}

constexpr uint8_t WHOLE = IN_LAYOUT | IN_BACKUP | IN_SNAPSHOT | IN_STATE | CHECKED;
constexpr uint8_t KEPT = IN_BACKUP | IN_SNAPSHOT | IN_STATE;
constexpr MachineRecord RECORDS[] = {
    {"CPU ", WHOLE, raw_size<cpu>, raw_save<cpu>, raw_load<cpu>, nullptr},
    {"HW  ", WHOLE, raw_size<hw>, raw_save<hw>, raw_load<hw>, nullptr},
    {"TIME", KEPT, time_size, time_save, time_load, nullptr},
    {"REGN", KEPT, regn_size, regn_save, regn_load, regn_in_state},
    {"ZAPP", KEPT, zapp_size, zapp_save, zapp_load, zapp_in_state},
    {"CART", WHOLE, raw_size<hw_cart>, cart_save, cart_load, nullptr},
    {"CHRR", KEPT | CHECKED, chrr_size, chrr_save, chrr_load, chrr_in_state},
    {"PPU ", WHOLE, raw_size<ppu>, raw_save<ppu>, raw_load<ppu>, nullptr},
    {"PICI", IN_BACKUP | IN_STATE | CHECKED, raw_size<hw_frame_index>, raw_save<hw_frame_index>, raw_load<hw_frame_index>,
     nullptr},
    {"PICL", IN_BACKUP | IN_STATE | CHECKED, raw_size<hw_frame_lines>, raw_save<hw_frame_lines>, raw_load<hw_frame_lines>,
     nullptr},
    {"PICB", IN_BACKUP | IN_STATE | CHECKED, raw_size<hw_frame_bg>, raw_save<hw_frame_bg>, raw_load<hw_frame_bg>, nullptr},
    {"APU ", WHOLE, apu_size, block_save<apu_state_ptr>, block_load<apu_state_ptr>, nullptr},
    {"TRAC", IN_BACKUP | IN_STATE | CHECKED, trac_size, trac_save, trac_load, nullptr},
    {"SNDC", IN_SNAPSHOT | IN_STATE | OWN_LOAD, hw_cart_sound_snapshot_size, sndc_save, sndc_load, sndc_in_state},
    {"FDSM", IN_STATE | OWN_LOAD, fdsm_size, fdsm_save, nullptr, disk_in_state},
    {"", IN_SNAPSHOT, fds_media_snapshot_size, disk_media_save, disk_media_load, nullptr},
    {"FDSH", IN_LAYOUT | IN_BACKUP | IN_SNAPSHOT | IN_STATE | OWN_LOAD, fds_assist_size, block_save<fds_hle_state_ptr>,
     block_load<fds_hle_state_ptr>, disk_in_state},
    // Kept by snapshots only: what the runtime knows about RAM, and the frame's flags.
    {"", IN_SNAPSHOT, cyc_ramview_validity_size, validity_save, validity_load, nullptr},
    {"", IN_SNAPSHOT, raw_size<cyc_ramview_stats>, raw_save<cyc_ramview_stats>, raw_load<cyc_ramview_stats>, nullptr},
    {"", IN_SNAPSHOT, raw_size<cyc_ram_code_dirty>, raw_save<cyc_ram_code_dirty>, raw_load<cyc_ram_code_dirty>, nullptr},
    {"", IN_SNAPSHOT, raw_size<hw_frame_done>, raw_save<hw_frame_done>, raw_load<hw_frame_done>, nullptr},
    {"", IN_SNAPSHOT, raw_size<hw_observe_hit>, raw_save<hw_observe_hit>, raw_load<hw_observe_hit>, nullptr},
    {"", IN_SNAPSHOT, raw_size<hw_frame_end_hit>, raw_save<hw_frame_end_hit>, raw_load<hw_frame_end_hit>, nullptr},
    {"", IN_SNAPSHOT, raw_size<hw_dma_stalls>, raw_save<hw_dma_stalls>, raw_load<hw_dma_stalls>, nullptr},
};
constexpr size_t RECORD_COUNT = sizeof RECORDS / sizeof RECORDS[0];
constexpr size_t CART_RECORD = 5, HW_RECORD = 1;
static_assert(RECORDS[CART_RECORD].tag[0] == 'C' && RECORDS[CART_RECORD].tag[1] == 'A' && RECORDS[HW_RECORD].tag[0] == 'H');

bool record_in_state(const MachineRecord &r) { return (r.walks & IN_STATE) && (!r.in_state || r.in_state()); }

// The sizes of the records kept as this build lays them out, their count, and the RAM views the
// generated program declares: a state of another layout is refused before any byte is read.
uint32_t layout_fingerprint() {
  uint64_t values[RECORD_COUNT + 2];
  size_t n = 0;
  for (const MachineRecord &r : RECORDS)
    if (r.walks & IN_LAYOUT) values[n++] = r.size();
  values[n] = n;
  values[n + 1] = cyc_native_ram_view_count;
  n += 2;
  uint32_t h = 2166136261u;
  for (size_t k = 0; k < n; k++)
    for (int i = 0; i < 8; i++) h = (h ^ (uint8_t)(values[k] >> (8 * i))) * 16777619u;
  return h;
}

CycStateHost s_host;
bool s_host_set;

// ---- Output buffer

struct Out {
  uint8_t *data;
  size_t length, capacity;
  bool failed;
};

void out_append(Out &o, const void *bytes, size_t n) {
  if (o.failed) return;
  if (n > o.capacity - o.length) {
    size_t cap = o.capacity ? o.capacity : 1048576;
    while (cap - o.length < n) {
      if (cap > (size_t)-1 / 2) {
        o.failed = true;
        return;
      }
      cap *= 2;
    }
    uint8_t *grown = static_cast<uint8_t *>(std::realloc(o.data, cap));
    if (!grown) {
      o.failed = true;
      return;
    }
    o.data = grown;
    o.capacity = cap;
  }
  if (n) std::memcpy(o.data + o.length, bytes, n);
  o.length += n;
}

void out_section(Out &o, const char tag[5], const void *payload, size_t n) {
  uint8_t head[8];
  put32(head, tag_of(tag));
  put32(head + 4, (uint32_t)n);
  out_append(o, head, 8);
  out_append(o, payload, n);
}

// ---- Section table of a state being loaded

struct Section {
  uint32_t tag, length;
  const uint8_t *payload;
};

struct Parsed {
  Section *sections;
  size_t count;
};

const Section *find_first(const Parsed &p, const char tag[5]) {
  uint32_t t = tag_of(tag);
  for (size_t i = 0; i < p.count; i++)
    if (p.sections[i].tag == t) return &p.sections[i];
  return nullptr;
}

// The last "MOD " section whose id field names this hook.
const Section *find_mod(const Parsed &p, const char *id) {
  const Section *found = nullptr;
  uint32_t t = tag_of("MOD ");
  for (size_t i = 0; i < p.count; i++) {
    const Section &s = p.sections[i];
    if (s.tag == t && s.length >= MOD_ID_FIELD &&
        std::strncmp(reinterpret_cast<const char *>(s.payload), id, MOD_ID_FIELD) == 0)
      found = &s;
  }
  return found;
}

// Everything a load replaces, for the undo of a load whose last step fails: the records a backup
// keeps, and the frame counter of the header.
struct Backup {
  uint8_t *copy[RECORD_COUNT];  // null for the records it does not keep
  size_t length[RECORD_COUNT];
  uint32_t ring_frame;
};

void backup_free(Backup &b) {
  for (uint8_t *c : b.copy) std::free(c);
}

bool backup_take(Backup &b) {
  for (size_t i = 0; i < RECORD_COUNT; i++) {
    if (!(RECORDS[i].walks & IN_BACKUP)) continue;
    const size_t n = RECORDS[i].size();
    b.copy[i] = static_cast<uint8_t *>(std::malloc(n ? n : 1));
    if (!b.copy[i]) {
      backup_free(b);
      return false;
    }
    b.length[i] = RECORDS[i].save(b.copy[i]);
  }
  b.ring_frame = cyc_ring_frame;
  return true;
}

void backup_restore(const Backup &b) {
  for (size_t i = 0; i < RECORD_COUNT; i++)
    if (b.copy[i] && b.length[i]) RECORDS[i].load(b.copy[i]);
  cyc_ring_frame = b.ring_frame;
  ppu_state_reloaded();
  hw_cart_sound_reloaded();
}

}  // namespace

// ---- Save

void cyc_state_set_host(const CycStateHost *host) {
  s_host_set = host != nullptr;
  s_host = host ? *host : CycStateHost{};
}

namespace {

// The 32-byte header: magic, version, the program's identity, the layout and the frame counter.
void write_header(Out &o) {
  const uint32_t version = hw_region_timing.pal == 1 ? 4 : hw_zapper.port ? 3 : 2;
  uint8_t header[32];
  std::memcpy(header, "CYCSTATE", 8);
  put32(header + 8, version);
  put32(header + 12, cyc_prg_hash());
  put32(header + 16, cyc_native_cart_hash);
  put32(header + 20, layout_fingerprint());
  put32(header + 24, crc32_of(cyc_native_program_name));
  put32(header + 28, cyc_ring_frame);
  out_append(o, header, sizeof header);
}

// The machine's records, each as its section.
void write_machine(Out &o) {
  for (const MachineRecord &r : RECORDS) {
    if (!record_in_state(r)) continue;
    const size_t n = r.size();
    uint8_t *copy = static_cast<uint8_t *>(std::malloc(n ? n : 1));
    if (!copy) {
      o.failed = true;
      continue;
    }
    out_section(o, r.tag, copy, r.save(copy));
    std::free(copy);
  }
}

// The host's section; null when written (or out of memory, marked in o), else the refusal.
const char *write_host(Out &o) {
  if (!s_host_set || !s_host.save) return nullptr;
  size_t n = s_host.save(nullptr, 0);
  uint8_t *host = static_cast<uint8_t *>(std::malloc(n ? n : 1));
  if (!host) {
    o.failed = true;
    return nullptr;
  }
  const size_t again = s_host.save(host, n);
  if (again == n) out_section(o, "HOST", host, n);
  std::free(host);
  return again == n ? nullptr : "host section failed";
}

// One section per plug-in state hook: its id in a fixed field, then its bytes. False when a
// plug-in's state does not fit (text then says which).
bool write_mods(Out &o, char *text, size_t text_size) {
  const uint32_t hooks = nes_mod_savestate_hook_count();
  if (!hooks) return true;
  uint8_t *scratch = static_cast<uint8_t *>(std::malloc(MOD_ID_FIELD + MOD_DATA_MAX));
  if (!scratch) {
    o.failed = true;
    return true;
  }
  for (uint32_t i = 0; i < hooks; i++) {
    const char *id = nes_mod_savestate_hook_id_at(i);
    CycModStateGet get = nes_mod_savestate_hook_get_at(i);
    if (!id || !get) continue;
    std::memset(scratch, 0, MOD_ID_FIELD);
    std::snprintf(reinterpret_cast<char *>(scratch), MOD_ID_FIELD, "%s", id);
    size_t n = get(scratch + MOD_ID_FIELD, MOD_DATA_MAX);
    if (n > MOD_DATA_MAX) {
      std::snprintf(text, text_size, "mod state '%s' does not fit; nothing saved", id);
      std::free(scratch);
      return false;
    }
    out_section(o, "MOD ", scratch, MOD_ID_FIELD + n);
  }
  std::free(scratch);
  return true;
}

}  // namespace

bool cyc_state_save(uint8_t **data, size_t *size, char *error, size_t capacity) {
  hw_clock_sync();  // states never hold owed PPU work
  if (data) *data = nullptr;
  if (size) *size = 0;
  Out o = {static_cast<uint8_t *>(std::malloc(1048576)), 0, 1048576, false};
  if (!o.data) o = {nullptr, 0, 0, true};
  write_header(o);
  write_machine(o);
  char text[160] = "";
  const char *refused = write_host(o);
  if (!refused && !write_mods(o, text, sizeof text)) refused = text;
  if (refused) {
    std::free(o.data);
    say(error, capacity, refused);
    return false;
  }
  out_section(o, "END ", nullptr, 0);
  if (o.failed) {
    std::free(o.data);
    say(error, capacity, "out of memory");
    return false;
  }
  if (data) {
    *data = o.data;
  } else {
    std::free(o.data);
  }
  if (size) *size = o.length;
  cyc_ring_push_len(RING_STATE, 0, cyc_ring_frame, (uint32_t)o.length);
  return true;
}

// ---- Load

namespace {

// Runs every check; null when the state is acceptable, else the refusal's sentence.
// The header: magic, version, program and layout. Null when this machine may read the state.
const char *check_header(const uint8_t *data, size_t size, uint32_t *version_out) {
  if (!data || size < 32 || std::memcmp(data, "CYCSTATE", 8) != 0) return "not a save state";
  uint32_t version = get32(data + 8);
  *version_out = version;
  if (version < 1 || version > 4) return "save state of another version";
  if (get32(data + 12) != cyc_prg_hash() || get32(data + 16) != cyc_native_cart_hash ||
      get32(data + 24) != crc32_of(cyc_native_program_name))
    return "save state of another program";
  if (get32(data + 20) != layout_fingerprint()) return "save state of another build";
  return nullptr;
}

// The section table, up to "END ", which must end the data.
const char *read_sections(const uint8_t *data, size_t size, Parsed &p) {
  size_t off = 32;
  bool ended = false;
  while (size - off > 7) {
    uint32_t tag = get32(data + off), length = get32(data + off + 4);
    if (length > size - off - 8 || p.count == MAX_SECTIONS) return "truncated save state";
    p.sections[p.count++] = {tag, length, data + off + 8};
    off += 8 + (size_t)length;
    if (tag == tag_of("END ")) {
      ended = true;
      break;
    }
  }
  if (!ended) return "truncated save state";
  if (off != size) return "trailing bytes after the save state";
  return nullptr;
}

// The records copied whole: each section there exactly when this machine writes it, at its size.
const char *check_machine_sections(const Parsed &p) {
  for (const MachineRecord &r : RECORDS) {
    if (!(r.walks & CHECKED)) continue;
    const Section *s = find_first(p, r.tag);
    if (record_in_state(r) ? (!s || s->length != r.size()) : s != nullptr)
      return "save state sections do not match this machine";
  }
  return nullptr;
}

// The extra idle scanlines: absent from version 1, present and in range from version 2.
const char *check_time(const Parsed &p, uint32_t version) {
  const char *INVALID = "invalid CPU budget enhancement state";
  const Section *time = find_first(p, "TIME");
  if (version == 1 ? time != nullptr : (!time || time->length != TIME_LEN)) return INVALID;
  if (time) {
    const uint8_t *t = time->payload;
    uint16_t lines = get16(t), line = get16(t + 2);
    uint8_t active = t[4];
    if (lines > 262 || line > 262 || active > 1 || (lines && !cyc_extra_scanlines_supported()) ||
        (active == 0 && line != 0) || (active == 1 && line == 0) || t[5] || t[6] || t[7])
      return INVALID;
  }
  return nullptr;
}

// The light gun: present exactly in version 3, with a port, an aim on the picture or off it, and
// a light that ends within a frame.
const char *check_zapper(const Parsed &p, uint32_t version) {
  const char *INVALID = "invalid Zapper state";
  const Section *zapp = find_first(p, "ZAPP");
  if ((version == 3 && !zapp) || (version <= 2 && zapp)) return INVALID;
  if (zapp) {
    const uint8_t *z = zapp->payload;
    if (zapp->length != ZAPP_LEN) return INVALID;
    uint64_t clock = get64(z), until = get64(z + 8);
    int16_t x = (int16_t)get16(z + 16), y = (int16_t)get16(z + 18);
    uint8_t port = z[20], trigger = z[21];
    bool aim_ok = (x == -1 && y == -1) || (x >= 0 && x <= 255 && y >= 0 && y <= 239);
    if ((port != 1 && port != 2) || trigger > 1 || z[22] || z[23] || !aim_ok ||
        (clock < until && until - clock > 6820))
      return INVALID;
  }
  return nullptr;
}

const char *REGION = CYC_STATE_REGION_REFUSED;

// The region: present exactly in version 4 (PAL), matching this machine, with a clock phase in
// range. Sets *pal.
const char *check_region(const Parsed &p, uint32_t version, uint8_t *pal_out) {
  const Section *regn = find_first(p, "REGN");
  uint8_t pal = 0, phase = 0;
  if (version == 4) {
    if (!regn || regn->length != REGN_LEN) return REGION;
    pal = regn->payload[0];
    phase = regn->payload[1];
    for (int i = 2; i < 8; i++)
      if (regn->payload[i]) return REGION;
  } else if (regn) {
    return REGION;
  }
  if (pal != hw_region_timing.pal || (pal == 1 ? phase > 4 : phase != 0)) return REGION;
  if (version == 4 && pal != 1) return REGION;
  *pal_out = pal;
  return nullptr;
}

// The disk sections: both there exactly for a disk program, with media this drive can take.
const char *check_disk(const Parsed &p) {
  const Section *fdsm = find_first(p, "FDSM"), *fdsh = find_first(p, "FDSH");
  if (cyc_is_fds()) {
    if (!fdsm || !fdsh || fdsh->length != fds_assist_size() || !fds_media_deserialize(fdsm->payload, fdsm->length, false))
      return "save state of another disk image or FDS options";
  } else if (fdsm || fdsh) {
    return "save state of a disk program";
  }
  return nullptr;
}

// The values inside the raw records: the clock phase (refused as a region mismatch, checked
// before the disk), then, after the disk, offsets and indices that must stay inside the machine's
// buffers and the values each chip can hold.
const char *check_records(const Parsed &p, uint8_t pal) {
  const CycStateRecords records = {find_first(p, "HW  ")->payload, find_first(p, "PPU ")->payload,
                                   find_first(p, "CART")->payload, find_first(p, "CPU ")->payload,
                                   find_first(p, "APU ")->payload, apu_size()};
  if (const char *why = cyc_state_phase_check(records.hw, records.ppu, pal)) return why;
  if (const char *why = check_disk(p)) return why;
  return cyc_state_values_check(records, pal);
}

// The host's section: there exactly when a host is set, and accepted by it.
const char *check_host(const Parsed &p) {
  const Section *host = find_first(p, "HOST");
  if (s_host_set ? (!host || !s_host.load || !s_host.load(host->payload, host->length, false)) : host != nullptr)
    return "save state's host section does not match this host";
  return nullptr;
}

// Runs every check, in this order; null when the state is acceptable, else the refusal's sentence.
const char *check_state(const uint8_t *data, size_t size, Parsed &p, uint32_t *version_out) {
  const char *why = check_header(data, size, version_out);
  const uint32_t version = *version_out;
  uint8_t pal = 0;
  if (!why) why = read_sections(data, size, p);
  if (!why) why = check_machine_sections(p);
  if (!why) why = check_time(p, version);
  if (!why) why = check_zapper(p, version);
  if (!why) why = check_region(p, version, &pal);
  if (!why) why = check_records(p, pal);
  if (!why) why = check_host(p);
  return why;
}

// Every plug-in state hook's validator over its section (or none); null when all accept.
const char *check_mods(const Parsed &p, char *text, size_t text_size) {
  const uint32_t hooks = nes_mod_savestate_hook_count();
  for (uint32_t i = 0; i < hooks; i++) {
    CycModStateCheck validate = nes_mod_savestate_hook_validate_at(i);
    const char *id = nes_mod_savestate_hook_id_at(i);
    if (!validate || !id) continue;
    const Section *m = find_mod(p, id);
    bool ok = m ? validate(m->payload + MOD_ID_FIELD, m->length - MOD_ID_FIELD) : validate(nullptr, 0);
    if (!ok) {
      std::snprintf(text, text_size, "mod state '%s' is incompatible; nothing loaded", id);
      return text;
    }
  }
  return nullptr;
}

// The records in section order (the cartridge record before the CHR RAM it places); a record
// whose section this state does not hold is left as such a state leaves it.
void put_machine(const Parsed &p) {
  for (const MachineRecord &r : RECORDS) {
    if (!(r.walks & IN_STATE) || (r.walks & OWN_LOAD)) continue;
    const Section *s = find_first(p, r.tag);
    r.load(s ? s->payload : nullptr);
  }
}

// A disk program's media (all or nothing itself) and disk assist; the running assist
// configuration stays. False when the media refused.
bool put_disk(const Parsed &p) {
  if (!cyc_is_fds()) return true;
  const Section *m = find_first(p, "FDSM"), *h = find_first(p, "FDSH");
  if (!fds_media_deserialize(m->payload, m->length, true)) return false;
  size_t hn = 0;
  uint8_t *hp = static_cast<uint8_t *>(fds_hle_state_ptr(&hn));
  if (hn > 6) std::memcpy(hp + 6, h->payload + 6, hn - 6);
  return true;
}

// What follows from the loaded records: the PPU's and the board sound's derived state, then the
// sound core as saved (when its size fits), the RAM views, the frame's stops and the frame count.
void settle_machine(const Parsed &p, const uint8_t *data) {
  ppu_state_reloaded();
  hw_cart_sound_reloaded();
  if (const Section *snd = find_first(p, "SNDC"))
    if (snd->length == hw_cart_sound_snapshot_size()) hw_cart_sound_restore(snd->payload);
  cyc_ramview_revalidate();
  hw_frame_end_hit = hw_observe_hit = hw_frame_done = 0;
  cyc_hook_passed = -1;
  cyc_hook_hit = 0;
  cyc_ring_frame = get32(data + 28);
}

// Each plug-in state hook's setter with its section (or none); a refusal is only reported.
void put_mods(const Parsed &p) {
  const uint32_t hooks = nes_mod_savestate_hook_count();
  for (uint32_t i = 0; i < hooks; i++) {
    const char *id = nes_mod_savestate_hook_id_at(i);
    CycModStateSet set = id ? nes_mod_savestate_hook_find_set(id) : nullptr;
    if (!set) continue;
    const Section *m = find_mod(p, id);
    bool ok = m ? set(m->payload + MOD_ID_FIELD, m->length - MOD_ID_FIELD) : set(nullptr, 0);
    if (!ok) std::fprintf(stderr, "[cyc state] mod '%s' did not take its state\n", id);
  }
}

}  // namespace

bool cyc_state_load(const uint8_t *data, size_t size, char *error, size_t capacity) {
  hw_clock_sync();  // the running machine made whole first: a refused load leaves it as it was
  Parsed p = {static_cast<Section *>(std::malloc(MAX_SECTIONS * sizeof(Section))), 0};
  if (!p.sections) {
    say(error, capacity, "out of memory");
    return false;
  }
  auto refuse = [&](const char *text) {
    say(error, capacity, text);
    std::free(p.sections);
    cyc_ring_push_len(RING_STATE, 2, cyc_ring_frame, 0);
    return false;
  };
  uint32_t version = 0;
  if (const char *why = check_state(data, size, p, &version)) return refuse(why);
  char text[160];
  if (const char *why = check_mods(p, text, sizeof text)) return refuse(why);

  // Everything checked. Keep what the load replaces, so that a failing host can be undone.
  Backup backup = {};
  if (!backup_take(backup)) return refuse("out of memory");
  put_machine(p);
  if (!put_disk(p)) {
    backup_restore(backup);
    backup_free(backup);
    return refuse("save state of another disk image or FDS options");
  }
  settle_machine(p, data);
  if (s_host_set && s_host.load) {
    const Section *h = find_first(p, "HOST");
    if (!s_host.load(h->payload, h->length, true)) {
      // The host refused what it had accepted a moment ago: undo, so that nothing was loaded.
      fds_media_apply_undo();
      backup_restore(backup);
      backup_free(backup);
      return refuse("save state's host section does not match this host");
    }
  }
  backup_free(backup);
  fds_media_apply_commit();
  put_mods(p);
  std::free(p.sections);
  cyc_ring_push_len(RING_STATE, 1, cyc_ring_frame, (uint32_t)size);
  hw_clock_sync();  // the loaded board decides whether PPU work may be owed
  return true;
}

// ---- Files

bool cyc_state_save_file(const char *path, char *error, size_t capacity) {
  uint8_t *data = nullptr;
  size_t size = 0;
  if (!cyc_state_save(&data, &size, error, capacity)) return false;
  bool ok = path && std::strlen(path) <= 1099 && save_atomic(path, data, size);
  std::free(data);
  if (!ok) say(error, capacity, "cannot write the save state file");
  return ok;
}

// The largest state this machine can take: every section this build writes, each at its largest,
// and a full plug-in section for every plug-in state hook. A larger file is never read.
static size_t state_file_limit() {
  size_t n = 32 + 8;  // header and "END "
  auto section = [&n](size_t length) { n += 8 + length; };
  // Every section at its size on this machine, whether or not this state holds it.
  for (const MachineRecord &r : RECORDS)
    if (r.walks & IN_STATE) section(r.size());
  if (s_host_set && s_host.save) section(s_host.save(nullptr, 0));
  for (uint32_t i = 0; i < nes_mod_savestate_hook_count(); i++) section(MOD_ID_FIELD + MOD_DATA_MAX);
  return n;
}

bool cyc_state_load_file(const char *path, char *error, size_t capacity) {
  std::vector<uint8_t> data;
  int err = 0;
  if (!path || !cyc_read_file(path, state_file_limit(), &data, &err)) {
    const bool refused = err == CYC_FILE_NOT_REGULAR || err == CYC_FILE_TOO_LARGE;
    say(error, capacity, refused ? "cannot read the save state file" : "no save state there");
    return false;
  }
  if (data.empty()) {
    say(error, capacity, "cannot read the save state file");
    return false;
  }
  return cyc_state_load(data.data(), data.size(), error, capacity);
}

// ---- Snapshots

// The records a snapshot keeps, sized when it is made.
struct CycSnapshot {
  uint8_t *copy[RECORD_COUNT];  // null for the records it does not keep
  size_t size[RECORD_COUNT];
};

void cyc_snapshot_free(CycSnapshot *s) {
  if (!s) return;
  for (uint8_t *c : s->copy) std::free(c);
  std::free(s);
}

CycSnapshot *cyc_snapshot_new() {
  CycSnapshot *s = static_cast<CycSnapshot *>(std::calloc(1, sizeof(CycSnapshot)));
  if (!s) return nullptr;
  for (size_t i = 0; i < RECORD_COUNT; i++) {
    if (!(RECORDS[i].walks & IN_SNAPSHOT)) continue;
    s->size[i] = RECORDS[i].size();
    s->copy[i] = static_cast<uint8_t *>(std::calloc(1, s->size[i] ? s->size[i] : 1));
    if (!s->copy[i]) {
      cyc_snapshot_free(s);
      return nullptr;
    }
  }
  return s;
}

void cyc_snapshot_take(CycSnapshot *s) {
  hw_clock_sync();  // states never hold owed PPU work
  for (size_t i = 0; i < RECORD_COUNT; i++)
    if (s->copy[i] && s->size[i] && RECORDS[i].size() == s->size[i]) RECORDS[i].save(s->copy[i]);
}

void cyc_snapshot_restore(CycSnapshot *s) {
  hw_clock_sync();  // states never hold owed PPU work
  for (size_t i = 0; i < RECORD_COUNT; i++)
    if (s->copy[i] && s->size[i] && RECORDS[i].size() == s->size[i]) RECORDS[i].load(s->copy[i]);
  ppu_state_reloaded();
  hw_clock_sync();
}

uint8_t *cyc_snapshot_cpu_ram(CycSnapshot *s) {
  return s ? s->copy[HW_RECORD] + offsetof(HwState, ram) : nullptr;
}

uint8_t *cyc_snapshot_cart_ram(CycSnapshot *s, size_t *length) {
  size_t n = 0;
  if (s) {
    const HwCart *c = reinterpret_cast<const HwCart *>(s->copy[CART_RECORD]);
    if ((hw_board_row(c->mapper).facts & BOARD_DISK) != 0) n = 32768;
    else if (c->wram_size) n = c->wram_size < 131072 ? c->wram_size : 131072;
  }
  if (length) *length = n;
  return s ? s->copy[CART_RECORD] + offsetof(HwCart, wram) : nullptr;
}
