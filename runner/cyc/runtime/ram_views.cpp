// RAM views: classification at power-on, lookup and validation by the frame runner, the store
// watch that invalidates views whose bytes change, chaining from view to view, and the view list.
// Lookups are O(1) through prefix-sum offset arrays; nothing here allocates after power-on.
#include <cstdlib>
#include <cstring>
#include "hw/hw.h"
#include "runtime/cyc.h"
#include "runtime/native.h"
#include "runtime/ram_views.h"

namespace {

// Native code for RAM is used only while the RAM holds the bytes it was made from. Power-on sorts
// out unusable views and builds two tables over watch indexes: which views can be entered at an
// address, and which depend on a byte. cyc_ramview_find compares bytes lazily and remembers the
// verdict in state; on_code_write takes that verdict back when a watched byte is stored to.
// cyc_ramview_run calls a view and looks up the next one at cpu.pc until none fits or the machine
// has to stop.
enum : uint8_t { VIEW_UNKNOWN = 0, VIEW_VALID = 1, VIEW_INVALID = 2, VIEW_UNUSABLE = 3 };

constexpr uint32_t WATCH_SIZE = 34816;  // CPU RAM, then FDS RAM $6000-$DFFF
constexpr uint32_t NO_INDEX = 0xFFFFFFFFu;

uint32_t view_count;
uint32_t usable_count;
bool powered;
uint8_t *state;  // one byte per view
bool prg_ram;
uint32_t *cand_off, *cand;    // per watch index: usable views with an entry there
uint32_t *watch_off, *watch;  // per watch index: usable views whose ranges cover the byte
uint8_t *watch_byte;          // the byte each of those expects
uint32_t frame_validated, frame_entries;

void free_tables() {
  std::free(state);
  std::free(cand_off);
  std::free(cand);
  std::free(watch_off);
  std::free(watch);
  std::free(watch_byte);
  state = nullptr;
  cand_off = cand = watch_off = watch = nullptr;
  watch_byte = nullptr;
}

// The byte of RAM at a watch index as the machine holds it now.
uint8_t ram_byte(uint32_t index) { return index < 2048 ? hw.ram[index] : hw_cart.wram[index - 2048]; }

// Later code uses watch indexes of accepted views without checking them, so every entry and range
// must map here. A range has to lie within one area, because consecutive addresses are consecutive
// indexes only there.
bool usable(const CycRamView &v) {
  for (uint32_t e = 0; e < v.entry_count; e++)
    if (ramview_watch_index(v.entries[e], prg_ram) == NO_INDEX) return false;
  for (uint32_t r = 0; r < v.range_count; r++) {
    const uint32_t start = v.ranges[r].address, length = v.ranges[r].length;
    const uint32_t first = ramview_watch_index((uint16_t)start, prg_ram);
    if (!length || first == NO_INDEX) return false;
    const uint32_t end = start + length - 1;  // last byte, which must stay in the same area
    if (end > 0xFFFF || (start < 0x800 ? end >= 0x800 : end > 0xDFFF)) return false;
    // A range of 16 bytes at 0xF0 ends at 0xFF and passes; 17 bytes would reach 0x100 and be
    // refused.
    if (start < 0x200 && start + length > 0x100) return false;  // never the stack page
  }
  return true;
}

// Fills a prefix-sum list: count per index, offsets, then the members (two passes over the views).
template <typename Each>
bool build_list(uint32_t **off_out, uint32_t **list_out, uint8_t **bytes_out, Each each) {
  uint32_t *off = static_cast<uint32_t *>(std::calloc(WATCH_SIZE + 1, sizeof(uint32_t)));
  if (!off) return false;
  // Counting one place higher makes the running sum yield start offsets: counts 2, 0, 1 become 0,
  // 2, 2, 3, and the members of index i lie from off[i] up to off[i + 1].
  each([&](uint32_t index, uint32_t, uint8_t) { off[index + 1]++; });
  for (uint32_t i = 0; i < WATCH_SIZE; i++) off[i + 1] += off[i];
  const uint32_t total = off[WATCH_SIZE];
  uint32_t *list = static_cast<uint32_t *>(std::malloc((total ? total : 1) * sizeof(uint32_t)));
  uint8_t *bytes = bytes_out ? static_cast<uint8_t *>(std::malloc(total ? total : 1)) : nullptr;
  uint32_t *fill = static_cast<uint32_t *>(std::malloc(WATCH_SIZE * sizeof(uint32_t)));
  if (!list || (bytes_out && !bytes) || !fill) {
    std::free(off);
    std::free(list);
    std::free(bytes);
    std::free(fill);
    return false;
  }
  // A separate cursor per index advances during filling, so the offsets themselves stay intact.
  std::memcpy(fill, off, WATCH_SIZE * sizeof(uint32_t));
  each([&](uint32_t index, uint32_t view, uint8_t byte) {
    if (bytes) bytes[fill[index]] = byte;
    list[fill[index]++] = view;
  });
  std::free(fill);
  *off_out = off;
  *list_out = list;
  if (bytes_out) *bytes_out = bytes;
  return true;
}

bool validates(const CycRamView &v) {
  uint32_t at = 0;
  for (uint32_t r = 0; r < v.range_count; r++) {
    // The expected bytes of all ranges follow one another in data, so the position in it runs on
    // across ranges while the RAM base starts anew.
    const uint32_t base = ramview_watch_index(v.ranges[r].address, prg_ram);
    for (uint32_t k = 0; k < v.ranges[r].length; k++, at++)
      if (ram_byte(base + k) != v.data[at]) return false;
  }
  return true;
}

void on_code_write(uint32_t index, uint8_t value) {
  if (!watch_off || index >= WATCH_SIZE) return;
  const uint32_t from = watch_off[index], to = watch_off[index + 1];
  if (from == to) return;
  // Inverse of ramview_watch_index: index 2048 is address 0x6000.
  const uint16_t address = (uint16_t)(index < 2048 ? index : index + 0x5800);
  bool expected = false;
  for (uint32_t k = from; k < to; k++) {
    const uint32_t v = watch[k];
    // A store drops the verdict even if it writes the expected byte; the next lookup compares
    // again. The dirty flag is raised only for views that were valid, and cyc_ramview_run tests it
    // after the view returns.
    if (state[v] == VIEW_VALID) {
      state[v] = VIEW_UNKNOWN;
      cyc_ramview_stats.invalidations++;
      cyc_ram_code_dirty = 1;
      cyc_ring_push(RING_VIEW_INVALID, address, v);
    } else if (state[v] == VIEW_INVALID) {
      state[v] = VIEW_UNKNOWN;
    }
    if (watch_byte[k] == value) expected = true;
  }
  // Reported as volatile only if no view watching this byte expects the new value; the first
  // watching view supplies the image.
  if (cyc_ramview_capturing() && !expected) ramcap_volatile(address, value, cyc_native_ram_views[watch[from]].image);
}

}  // namespace

uint8_t cyc_ram_code_dirty;
CycRamViewStats cyc_ramview_stats;

uint32_t ramview_watch_index(uint16_t address, bool fds_ram) {
  if (address < 0x800) return address;
  if (fds_ram && address >= 0x6000 && address <= 0xDFFF) return address - 0x5800u;
  return NO_INDEX;
}

void cyc_ramview_power_on() {
  cyc_ramview_stats = CycRamViewStats{};
  cyc_ram_code_dirty = 0;
  frame_validated = frame_entries = 0;
  free_tables();
  std::memset(hw_code_watch, 0, sizeof hw_code_watch);
  hw_code_write = on_code_write;
  powered = true;
  // Must be known before any view is judged, because it decides whether 0x6000 to 0xDFFF has watch
  // indexes at all.
  prg_ram = (hw_board_row(hw_cart.mapper).facts & BOARD_DISK) != 0;
  view_count = cyc_native_ram_view_count;
  usable_count = 0;
  if (!view_count) return;
  state = static_cast<uint8_t *>(std::malloc(view_count));
  if (!state) {
    view_count = 0;  // out of memory: every RAM instruction runs on the interpreter
    return;
  }
  const CycRamView *views = cyc_native_ram_views;
  for (uint32_t v = 0; v < view_count; v++) {
    state[v] = usable(views[v]) ? VIEW_UNKNOWN : VIEW_UNUSABLE;
    if (state[v] == VIEW_UNKNOWN) usable_count++;
  }
  auto entries = [&](auto add) {
    for (uint32_t v = 0; v < view_count; v++)
      if (state[v] != VIEW_UNUSABLE)
        for (uint32_t e = 0; e < views[v].entry_count; e++) add(ramview_watch_index(views[v].entries[e], prg_ram), v, 0);
  };
  auto bytes = [&](auto add) {
    for (uint32_t v = 0; v < view_count; v++) {
      if (state[v] == VIEW_UNUSABLE) continue;
      uint32_t at = 0;
      for (uint32_t r = 0; r < views[v].range_count; r++) {
        const uint32_t base = ramview_watch_index(views[v].ranges[r].address, prg_ram);
        for (uint32_t k = 0; k < views[v].ranges[r].length; k++, at++) add(base + k, v, views[v].data[at]);
      }
    }
  };
  // If either table fails, both go and the counts become zero; cyc_ramview_find relies on that
  // zero to stay away from the null offsets.
  if (!build_list(&cand_off, &cand, nullptr, entries) || !build_list(&watch_off, &watch, &watch_byte, bytes)) {
    free_tables();
    view_count = usable_count = 0;
    return;
  }
  // Marks just the bytes some usable view depends on.
  for (uint32_t i = 0; i < WATCH_SIZE; i++)
    if (watch_off[i + 1] != watch_off[i]) hw_code_watch[i] = 1;
}

int cyc_ramview_find(uint16_t pc) {
  if (!usable_count) return -1;
  const uint32_t index = ramview_watch_index(pc, prg_ram);
  if (index == NO_INDEX) return -1;
  const uint32_t from = cand_off[index], to = cand_off[index + 1];
  // Valid views come first, so the usual lookup compares no bytes. Several views may share an
  // entry address with different contents; among unknown ones the lowest view number that matches
  // wins.
  for (uint32_t k = from; k < to; k++)
    if (state[cand[k]] == VIEW_VALID) return (int)cand[k];
  for (uint32_t k = from; k < to; k++) {
    const uint32_t v = cand[k];
    if (state[v] != VIEW_UNKNOWN) continue;
    if (validates(cyc_native_ram_views[v])) {
      state[v] = VIEW_VALID;
      cyc_ramview_stats.validations++;
      frame_validated++;
      cyc_ring_push(RING_VIEW_VALID, pc, v);
      return (int)v;
    }
    // Remembering the mismatch spares the comparison on later lookups until a store to one of the
    // view's bytes resets it.
    state[v] = VIEW_INVALID;
    cyc_ramview_stats.rejections++;
    cyc_ring_push(RING_VIEW_REJECT, pc, v);
  }
  return -1;
}

// Takes the result of cyc_ramview_find directly, as a negative view does nothing. Each view must
// leave cpu.pc at the next instruction, because the chain continues from there.
void cyc_ramview_run(int view) {
  while (view >= 0) {
    cyc_ramview_stats.runs++;
    frame_entries++;
    // Cleared before the call so that the test afterwards sees only invalidations made during this
    // view.
    cyc_ram_code_dirty = 0;
    cyc_native_ram_views[view].function();
    if (cyc_ram_code_dirty) {
      cyc_ramview_stats.exits++;
      cyc_ring_push(RING_VIEW_EXIT, cpu.pc, (uint32_t)view);
    }
    // Checked before the next lookup, so a finished frame, a hook hit or a jammed CPU ends the
    // chain even when another view would fit.
    if (hw_frame_done || cyc_hook_hit || cpu.jammed) return;
    view = cyc_ramview_find(cpu.pc);
  }
}

void cyc_ramview_frame_end() {
  if (frame_entries || frame_validated)
    cyc_ring_push(RING_VIEW_FRAME, frame_validated < 0xFFFF ? frame_validated : 0xFFFF, frame_entries);
  frame_entries = frame_validated = 0;
}

// Out of line: a capture is rare, and the note of every RAM instruction keeps a small frame without it.
[[gnu::noinline]] static void capture_interp(uint16_t pc) {
  const uint32_t index = ramview_watch_index(pc, prg_ram);
  if (index == NO_INDEX || (index >= 0x100 && index < 0x200)) return;  // not the stack page
  ramcap_interp(pc, index);
}

void cyc_ramview_interp(uint16_t pc) {
  cyc_ramview_stats.interp++;
  // The second value is the start of the 1 KiB block: 0x6123 gives 0x6000.
  cyc_ring_push(RING_RAM_INTERP, pc, pc & 0xFC00u);
  if (cyc_ramview_capturing()) capture_interp(pc);
}

uint32_t cyc_ramview_count() { return usable_count; }
// Counts all views, unusable ones included, unlike cyc_ramview_count; get and set copy exactly
// this many bytes.
size_t cyc_ramview_validity_size() { return powered ? view_count : 0; }
void cyc_ramview_validity_get(void *out) {
  if (state && view_count) std::memcpy(out, state, view_count);
}
// Restores verdicts without looking at RAM, so they hold only together with the RAM contents they
// were taken from. Otherwise cyc_ramview_revalidate makes the next lookups compare again.
void cyc_ramview_validity_set(const void *in) {
  if (state && view_count) std::memcpy(state, in, view_count);
}
void cyc_ramview_revalidate() {
  for (uint32_t v = 0; v < view_count; v++)
    if (state[v] != VIEW_UNUSABLE) state[v] = VIEW_UNKNOWN;
  cyc_ram_code_dirty = 0;
}

void cyc_ramview_list(FILE *out) {
  static const char *const NAMES[] = {"unknown", "valid", "invalid", "unusable"};
  std::fprintf(out, "# RAM views: index hash first-last entries folded-bytes runs state\n");
  // Walks the built-in table rather than view_count, so views are listed even without a state
  // array, with a dash as their state.
  for (uint32_t v = 0; v < cyc_native_ram_view_count; v++) {
    const CycRamView &view = cyc_native_ram_views[v];
    uint32_t bytes = 0;
    for (uint32_t r = 0; r < view.range_count; r++) bytes += view.ranges[r].length;
    // These are the first and last entry addresses in table order, not the bounds of the ranges;
    // the runs column is the number of ranges.
    const unsigned first = view.entry_count ? view.entries[0] : 0;
    const unsigned last = view.entry_count ? view.entries[view.entry_count - 1] : 0;
    const bool known = state && v < view_count;
    std::fprintf(out, "view %u %08X %04X-%04X %u %u %u %s\n", v, view.hash, first, last, (unsigned)view.entry_count,
                 bytes, (unsigned)view.range_count, known ? NAMES[state[v] & 3] : "-");
  }
}
