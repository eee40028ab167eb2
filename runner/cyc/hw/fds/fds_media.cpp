// Disk media: the three image forms turned into one head-eye byte stream per side (gaps, marks,
// blocks, CRCs), the disk-write bookkeeping, side changes, and the media's snapshot and state form.
// Loads and state applies are all or nothing; nothing here runs per CPU cycle except disk_write.
//
// Sections: image forms; stream building; loading; queries; side changes; disk writes; hash, snapshot
// and state form.
#include <cstdlib>
#include <cstring>

#include "base/crc32.h"
#include "hw/fds/fds.h"
#include "hw/fds/fds_testing.h"
#include "hw/hw.h"

// Turns a disk image into per-side byte streams as a drive head would pass over them, and keeps
// the writes the machine makes to them. Loading recognises the image form, measures each side's
// stream with a dry run, fills it on a second run and keeps an untouched base copy beside it.
// Writes change only the stream and feed a running hash, a generation counter and run and block
// events pushed to the ring. Applying a saved state swaps in new streams and holds the old ones
// until the caller undoes or commits, and a load or a further apply commits them implicitly.
uint32_t fds_media_fail_alloc;
FdsMedia media = {{}, nullptr, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

namespace {

constexpr uint32_t PLAIN_SIDE = 65500;  // blocks back to back, no CRCs, no gaps
constexpr uint32_t RAW_SIDE = 65536;    // blocks back to back, each followed by its CRC
constexpr uint32_t LEAD_GAP = 3537;
constexpr uint32_t BLOCK_GAP = 122;
constexpr size_t HEADER = 96;
// The media hash is a chain, (hash ^ word) * prime on 64-bit words from a start of 0. It depends
// on the order of changes, not just on the final bytes.
constexpr uint64_t FNV_PRIME64 = 0x100000001B3ull;

// The first bytes of a type-1 block. An image without the 16-byte header must begin with them,
// unless the raw_sides option is set.
const uint8_t DISK_INFO_START[15] = {0x01, '*', 'N', 'I', 'N', 'T', 'E', 'N', 'D', 'O', '-', 'H', 'V', 'C', '*'};

void put32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}
void put64(uint8_t *p, uint64_t v) {
  for (int i = 0; i < 8; i++) p[i] = (uint8_t)(v >> (8 * i));
}
uint32_t get32(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
uint64_t get64(const uint8_t *p) { return (uint64_t)get32(p) | (uint64_t)get32(p + 4) << 32; }

// Copes with a half-built array: entries come zeroed from calloc, and freeing a null pointer does
// nothing.
void free_sides(FdsSide *sides, uint32_t count) {
  if (!sides) return;
  for (uint32_t i = 0; i < count; i++) {
    std::free(sides[i].stream);
    std::free(sides[i].base);
  }
  std::free(sides);
}

// Drops the open run and the half-seen block without pushing an event; fds_media_close_run reports
// the run before it comes here.
void clear_run_fields() {
  media.run_open = 0;
  media.run_side = 0;
  media.run_start = 0;
  media.run_bytes = 0;
  media.run_changed = 0;
  media.block_state = 0;
  media.block_start = 0;
  media.block_crc_bytes = 0;
  media.block_type = 0;
}

// The streams an apply replaced, kept for its undo.
struct Undo {
  bool held;
  // A copy of the whole media struct from before the apply. Its sides pointer and side count are
  // not used on undo; the live ones stay.
  FdsMedia fields;
  // Owned here while held is true: undo hands these buffers back to the sides, commit frees them.
  uint8_t **streams;
  uint32_t *lengths;
  uint32_t count;
};
Undo undo;

void undo_free_streams(uint8_t **streams, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) std::free(streams[i]);
}

// How an image is read: where side data starts, how long a side is, how many there are.
struct Form {
  size_t data_start;
  uint32_t side_size;
  uint32_t sides;
  bool raw;
};

// Tries the header first, then the bare type-1 signature, then plain trust in raw_sides. The
// headerless forms round the side count down, so a 131000-byte plain image has two sides and
// anything shorter than one side yields 0, which the loader refuses.
bool image_form(const uint8_t *image, size_t size, bool raw_sides, Form *f) {
  if (!image || size == 0) return false;
  if (!raw_sides && size >= 16 && std::memcmp(image, "FDS\x1A", 4) == 0) {
    *f = {16, PLAIN_SIDE, image[4], false};
    return true;
  }
  if (size >= sizeof DISK_INFO_START && std::memcmp(image, DISK_INFO_START, sizeof DISK_INFO_START) == 0) {
    bool raw = raw_sides;
    if (!raw) {
      // The raw test below reads up to byte 58, so 59 bytes are the least it can work on.
      if (size < 59) return false;
      // In a raw side the 56-byte first block is followed by its CRC at 56 and 57, and the type-2
      // block starts at 58. In a plain side that block would start at 56, so both conditions
      // together tell the forms apart.
      raw = image[58] == 2 && (uint16_t)(image[56] | image[57] << 8) == fds_block_crc(0x8408, image, 56);
    }
    uint32_t side = raw ? RAW_SIDE : PLAIN_SIDE;
    *f = {0, side, (uint32_t)(size / side), raw};
    return true;
  }
  if (!raw_sides) return false;
  *f = {0, RAW_SIDE, (uint32_t)(size / RAW_SIDE), true};
  return true;
}

}  // namespace

// Bitwise CRC, low bit first, carried on from the value passed in. The callers start from 0x8408,
// which is what a zero register holds after the 0x80 mark byte: seven plain shifts bring 0x80 down
// to 1, and the eighth shifts it out and xors the polynomial in. The mark is thus covered without
// being fed.
uint16_t fds_block_crc(uint16_t crc, const uint8_t *bytes, size_t length) {
  for (size_t i = 0; i < length; i++) {
    crc ^= bytes[i];
    for (int k = 0; k < 8; k++) crc = (crc & 1) ? (uint16_t)((crc >> 1) ^ 0x8408) : (uint16_t)(crc >> 1);
  }
  return crc;
}

void cyc_fds_default_options(CycFdsOptions *options) {
  if (options) std::memset(options, 0, sizeof *options);
}

// ---- Stream building

namespace {

struct Builder {
  uint8_t *out;
  uint32_t length;
  // With a null output it only counts, so the measuring pass and the filling pass run the same
  // code and cannot disagree on the length.
  void put(uint8_t v) {
    if (out) out[length] = v;
    length++;
  }
};

}  // namespace

// Returns the stream length and writes the bytes only if out is given; out must then hold as many
// bytes as a null call with the same arguments returned. A plain type-1 block becomes 1 mark, 56
// data, 2 CRC and 122 gap bytes, 181 in all, so the second block's mark lands at 3537 + 181 =
// 3718.
uint32_t nes_fds_side_stream(const uint8_t *image, size_t image_size, size_t side_offset, uint32_t side_size,
                             bool raw, const CycFdsOptions &options, uint8_t *out) {
  const bool keep = options.profile != 0;
  // A byte of the side's data at offset f (may be negative or past the side); 0 outside the image.
  auto at = [&](int64_t f) -> uint8_t {
    int64_t abs = (int64_t)side_offset + f;
    return (abs >= 0 && (uint64_t)abs < image_size) ? image[abs] : 0;
  };
  // Narrower than at, which also reads bytes of neighbouring sides. With a type-4 block at f = 0
  // this gives a size of 0 and so a length of 1.
  auto in_side = [&](int64_t f) -> uint8_t { return (f >= 0 && f < (int64_t)side_size) ? at(f) : 0; };
  Builder b = {out, 0};
  for (uint32_t i = 0; i < LEAD_GAP; i++) b.put(0);
  int64_t f = 0;
  while (f < (int64_t)side_size) {
    const bool type_in_image = side_offset + (uint64_t)f < image_size;
    const uint8_t type = at(f);
    if (!type_in_image || type < 1 || type > 4) {
      // With a nonzero profile, whatever follows the last recognised block is kept as one
      // unstructured stretch behind a mark, without CRC or gap. Profile 0 drops it.
      if (keep) {
        b.put(0x80);
        for (int64_t k = f; k < (int64_t)side_size; k++) b.put(at(k));
      }
      break;
    }
    int64_t length = type == 1 ? 56 : type == 2 ? 2 : type == 3 ? 16 : 0;
    if (type == 4) {
      // The data size is in bytes 13 and 14 of the 16-byte type-3 block just before. That is f - 3
      // and f - 2 in a plain side; in a raw side the two CRC bytes in between push it back to f -
      // 5 and f - 4.
      const int64_t lo = raw ? f - 5 : f - 3, hi = lo + 1;
      if (keep) {
        length = hi >= (int64_t)side_size ? in_side(lo) + 1 : (in_side(lo) | in_side(hi) << 8) + 1;
      } else {
        // The added 1 is the type byte, which the stored size does not count: a size of 0x0100
        // makes a block of 257 bytes.
        length = (at(lo) | at(hi) << 8) + 1;
      }
    }
    // A raw image already holds the CRC, so it is copied as the last two bytes of the block and
    // none is computed.
    if (raw) length += 2;
    // Leaves before the mark is written, so a block that does not fit adds nothing. A nonzero
    // profile measures against the side and also refuses a block ending exactly at its end;
    // profile 0 measures against the whole image, so a block may run on past its side.
    if (keep ? f + length >= (int64_t)side_size : side_offset + (uint64_t)(f + length) > image_size) break;
    b.put(0x80);
    uint16_t crc = 0x8408;
    for (int64_t k = 0; k < length; k++) {
      const uint8_t v = at(f + k);
      b.put(v);
      if (!raw) crc = fds_block_crc(crc, &v, 1);
    }
    if (!raw) {
      // Mode 1 puts the same two bytes after each block whatever its data; otherwise the computed
      // CRC goes out low byte first.
      if (options.crc_mode == 1) {
        b.put(0x4D);
        b.put(0x62);
      } else {
        b.put((uint8_t)crc);
        b.put((uint8_t)(crc >> 8));
      }
    }
    for (uint32_t i = 0; i < BLOCK_GAP; i++) b.put(0);
    f += length;
  }
  while (b.length < side_size) b.put(0);
  // The padding makes a stream at least side_size long, but marks, CRCs and gaps can make it
  // longer, so code must go by stream_len and not by the side size.
  return b.length;
}

// ---- Loading

bool cyc_fds_load_media(const uint8_t *image, size_t size, const CycFdsOptions *given) {
  CycFdsOptions options = {};
  if (given) options = *given;
  Form form;
  if (!image_form(image, size, options.raw_sides != 0, &form) || form.sides == 0) return false;
  // Zeroed, so that free_sides can clean up after a failure at any side.
  FdsSide *sides = static_cast<FdsSide *>(std::calloc(form.sides, sizeof(FdsSide)));
  if (!sides) return false;
  for (uint32_t s = 0; s < form.sides; s++) {
    const size_t offset = form.data_start + (size_t)s * form.side_size;
    const uint32_t n = nes_fds_side_stream(image, size, offset, form.side_size, form.raw, options, nullptr);
    sides[s].stream = static_cast<uint8_t *>(std::malloc(n));
    sides[s].base = static_cast<uint8_t *>(std::malloc(n));
    if (!sides[s].stream || !sides[s].base) {
      free_sides(sides, form.sides);
      return false;
    }
    nes_fds_side_stream(image, size, offset, form.side_size, form.raw, options, sides[s].stream);
    std::memcpy(sides[s].base, sides[s].stream, n);
    sides[s].stream_len = sides[s].base_len = n;
  }
  // Must come before the sides are replaced: a held undo belongs to the old disks and would
  // otherwise put their streams into the new sides.
  fds_media_apply_commit();
  free_sides(media.sides, media.side_count);
  media.options = options;
  media.sides = sides;
  media.side_count = form.sides;
  media.raw_sides = form.raw ? 1 : 0;
  media.hash = 0;
  media.disk_writes = 0;
  media.generation = 0;
  clear_run_fields();
  // An out-of-range boot side is not an error; the drive just starts empty, as it does for a
  // negative one.
  media.side = (options.boot_side >= 0 && (uint32_t)options.boot_side < form.sides) ? options.boot_side : -1;
  return true;
}

// ---- Queries

bool cyc_is_fds() { return (hw_board_row(hw_cart.mapper).facts & BOARD_DISK) != 0; }
uint32_t cyc_fds_side_count() { return media.side_count; }
int32_t cyc_fds_side() { return media.side; }

// Hands out the live buffer, not a copy. It is lost on the next load, and a stream also when a
// state apply or a resize replaces it. An out-of-range side gives null and length 0.
static const uint8_t *side_bytes(uint32_t side, bool base, uint32_t *length) {
  const bool ok = side < media.side_count;
  if (length) *length = !ok ? 0 : base ? media.sides[side].base_len : media.sides[side].stream_len;
  return !ok ? nullptr : base ? media.sides[side].base : media.sides[side].stream;
}

const uint8_t *cyc_fds_side_stream(uint32_t side, uint32_t *length) { return side_bytes(side, false, length); }
const uint8_t *cyc_fds_side_base(uint32_t side, uint32_t *length) { return side_bytes(side, true, length); }

uint32_t cyc_fds_disk_writes() { return media.disk_writes; }
uint64_t cyc_fds_disk_generation() { return media.generation; }
bool cyc_fds_motor_on() { return cyc_is_fds() && media.side >= 0 && hw_cart.fds.motor; }
bool cyc_fds_writing() { return cyc_fds_motor_on() && media.run_open; }

// Replaces a side's stream from the host, but not that of the inserted side while the motor runs.
// The base copy stays as loaded, so saved states still recognise the disk afterwards.
bool cyc_fds_set_side_stream(uint32_t side, const uint8_t *bytes, uint32_t length) {
  if (side >= media.side_count || !bytes || length == 0) return false;
  if ((int32_t)side == media.side && hw_cart.fds.motor) return false;
  FdsSide &s = media.sides[side];
  if (length != s.stream_len) {
    // Allocated before the old stream is freed, so a failure leaves the side as it was.
    uint8_t *grown = static_cast<uint8_t *>(std::malloc(length));
    if (!grown) return false;
    std::free(s.stream);
    s.stream = grown;
    s.stream_len = length;
    std::memset(s.stream, 0, length);
    // A change of length advances the generation by two, a change of bytes alone by one, and
    // identical bytes leave it as it is.
    media.generation += 1;
    std::memcpy(s.stream, bytes, length);
    media.generation += 1;
  } else if (std::memcmp(s.stream, bytes, length) != 0) {
    std::memcpy(s.stream, bytes, length);
    media.generation += 1;
  }
  // The CRC fills bits 0 to 31 and the side starts at bit 40, so the two never overlap. This step
  // runs even when the bytes were identical, so such a call still moves the hash.
  media.hash = (media.hash ^ ((uint64_t)cyc_crc32(0, bytes, length) | (uint64_t)side << 40)) * FNV_PRIME64;
  // A shorter stream could leave the head beyond its end; it goes back to the last byte. Length is
  // at least 1 here, so the subtraction cannot wrap.
  if ((int32_t)side == media.side && hw_cart.fds.position >= length) hw_cart.fds.position = length - 1;
  return true;
}

// ---- Side changes

bool fds_drive_eject(uint32_t tag) {
  if (media.side < 0) return false;
  // The open run is reported first, so that its event precedes the eject in the ring.
  fds_media_close_run();
  media.side = -1;
  // 255 in place of a side number means the drive is now empty.
  cyc_ring_push(RING_FDS_SIDE, tag, 255);
  return true;
}

// Refuses while a side is in the drive, so changing sides takes an eject and then an insert.
bool fds_drive_insert(uint32_t side, uint32_t tag) {
  if (media.side >= 0 || side >= media.side_count) return false;
  media.side = (int32_t)side;
  cyc_ring_push(RING_FDS_SIDE, tag, side);
  return true;
}

bool cyc_fds_eject() {
  // Repeats the check of fds_drive_eject so that fds_hle_host_disk_change is not called for an
  // eject that will not happen. The insert below does the same.
  if (media.side < 0) return false;
  fds_hle_host_disk_change();
  return fds_drive_eject(0);
}

bool cyc_fds_insert(uint32_t side) {
  if (media.side >= 0 || side >= media.side_count) return false;
  fds_hle_host_disk_change();
  return fds_drive_insert(side, 0);
}

// ---- Disk writes

void fds_media_close_run() {
  if (!media.run_open) return;
  // Held at 0xFFFF instead of wrapping, so a long run never reports a small count.
  const uint32_t changed = media.run_changed < 0xFFFF ? media.run_changed : 0xFFFF;
  // The side goes above a 24-bit start offset: side 1 from offset 3537 gives 0x01000DD1.
  cyc_ring_push_len(RING_FDS_WRUN, changed, ((uint32_t)media.run_side << 24) | (media.run_start & 0xFFFFFF),
                    (uint32_t)media.run_bytes);
  clear_run_fields();
}

// Called for a byte written under the head at offset p. A protected disk, an empty drive or an
// offset past the stream returns early, with no flag set and no run opened. Rewriting the same
// value still counts in the run, but leaves disk_writes, the generation and the hash alone.
void fds_media_disk_write(uint32_t p, uint8_t v, uint8_t *flags) {
  if (media.options.write_protect || media.side < 0) return;
  FdsSide &s = media.sides[media.side];
  if (p >= s.stream_len) return;
  const bool changed = s.stream[p] != v;
  if (changed) {
    s.stream[p] = v;
    media.disk_writes += 1;
    media.generation += 1;
    // The value sits in bits 0 to 7, the offset from bit 8 and the side from bit 32, so the same
    // byte written elsewhere gives another hash.
    media.hash = (media.hash ^ (((uint64_t)(uint32_t)media.side << 32) | v | ((uint64_t)p << 8))) * FNV_PRIME64;
  }
  *flags |= 0x20;
  if (!media.run_open) {
    clear_run_fields();
    media.run_open = 1;
    media.run_side = media.side;
    media.run_start = p;
  }
  media.run_bytes += 1;
  if (changed) media.run_changed += 1;
  const HwFdsBlock &d = hw_cart.fds;
  // Follows the block being written. State 0 waits for a nonzero byte, taken as the mark; state 1
  // takes the next byte as the type; state 2 runs until two bytes were written with crc_control
  // on. Dropping rw_start at any point abandons the block without an event.
  if (!d.rw_start) {
    media.block_state = 0;
  } else if (media.block_state == 0) {
    if (v != 0 && !d.crc_control) {
      media.block_state = 1;
      media.block_start = p;
      media.block_crc_bytes = 0;
    }
  } else if (media.block_state == 1) {
    media.block_state = 2;
    media.block_type = v;
  } else if (media.block_state == 2 && d.crc_control) {
    media.block_crc_bytes += 1;
    if (media.block_crc_bytes == 2) {
      // The reported length runs from the mark through the second CRC byte. A type-1 block marked
      // at 3537 has its last CRC byte at 3595, so the length is 59: 1 + 56 + 2.
      cyc_ring_push_len(RING_FDS_WBLOCK, ((uint32_t)media.run_side << 8) | (media.block_type & 0xFF), media.block_start,
                        p - media.block_start + 1);
      media.block_state = 0;
    }
  }
}

// Written streams, the inserted side and the hash survive power-on; only the unfinished run is
// forgotten.
void fds_media_power_on() { clear_run_fields(); }

// ---- Hash, snapshot and state form

uint64_t fds_media_hash(uint64_t h) {
  // The side plus one goes into the top byte, so an empty drive adds 0. Stream content enters
  // through the running hash, which spares a scan of the sides.
  return cyc_trace_mix(h, ((uint64_t)(uint32_t)(media.side + 1) << 56) ^ media.hash);
}

size_t fds_media_snapshot_size() { return sizeof media; }
void fds_media_snapshot(void *out) { std::memcpy(out, &media, sizeof media); }
// Stream bytes are not part of a snapshot; only the fields go back. The live sides pointer and
// count are kept, because a load since the snapshot may have freed the array the saved pointer
// names.
void fds_media_restore(const void *in) {
  FdsSide *sides = media.sides;
  uint32_t count = media.side_count;
  std::memcpy(&media, in, sizeof media);
  media.sides = sides;
  media.side_count = count;
}

// Returns the size needed, and writes nothing if the buffer is null or too small, so the caller
// must compare the result with its capacity. One side with a 65500-byte stream takes 96 + 12 +
// 65500 = 65608 bytes.
size_t fds_media_serialize(uint8_t *buffer, size_t capacity) {
  size_t need = HEADER;
  for (uint32_t i = 0; i < media.side_count; i++) need += 12 + (size_t)media.sides[i].stream_len;
  if (!buffer || capacity < need) return need;
  uint8_t *p = buffer;
  // Keeps the unused header bytes at zero, so that equal states give equal records.
  std::memset(p, 0, HEADER);
  const CycFdsOptions &o = media.options;
  put32(p + 0, (uint32_t)o.profile);
  put32(p + 4, (uint32_t)o.crc_mode);
  put32(p + 8, (uint32_t)o.write_at);
  p[12] = o.crc_check;
  p[13] = o.write_protect;
  p[14] = o.raw_sides;
  p[15] = o.pad;
  put32(p + 16, (uint32_t)o.boot_side);
  put32(p + 20, media.side_count);
  put32(p + 24, (uint32_t)media.side);
  p[28] = media.raw_sides;
  put64(p + 32, media.hash);
  put32(p + 40, media.disk_writes);
  put64(p + 48, media.generation);
  p[56] = media.run_open;
  put32(p + 60, (uint32_t)media.run_side);
  put32(p + 64, media.run_start);
  put32(p + 68, (uint32_t)media.run_bytes);
  put32(p + 72, media.run_changed);
  put32(p + 76, media.block_state);
  put32(p + 80, media.block_start);
  put32(p + 84, (uint32_t)media.block_crc_bytes);
  put32(p + 88, media.block_type);
  p += HEADER;
  for (uint32_t i = 0; i < media.side_count; i++) {
    const FdsSide &s = media.sides[i];
    // The base goes in as length and CRC only, enough to recognise the disk; the stream is stored
    // in full, since it may have been written.
    put32(p, s.base_len);
    put32(p + 4, s.base_len ? cyc_crc32(0, s.base, s.base_len) : 0);
    put32(p + 8, s.stream_len);
    std::memcpy(p + 12, s.stream, s.stream_len);
    p += 12 + s.stream_len;
  }
  return need;
}

// Whether a serialized media record belongs to the disks loaded now: the same options, boot side and
// sides (their base images by length and CRC), every stream present and nothing after them.
static bool media_record_fits(const uint8_t *bytes, size_t size) {
  if (!bytes || size < HEADER) return false;
  if (get32(bytes + 20) != media.side_count) return false;
  uint8_t options[16];
  put32(options + 0, (uint32_t)media.options.profile);
  put32(options + 4, (uint32_t)media.options.crc_mode);
  put32(options + 8, (uint32_t)media.options.write_at);
  options[12] = media.options.crc_check;
  options[13] = media.options.write_protect;
  options[14] = media.options.raw_sides;
  options[15] = media.options.pad;
  if (std::memcmp(bytes, options, 16) != 0) return false;
  if ((int32_t)get32(bytes + 16) != media.options.boot_side) return false;
  const int32_t side = (int32_t)get32(bytes + 24);
  if (side < -1 || side >= (int32_t)media.side_count) return false;
  size_t off = HEADER;
  for (uint32_t i = 0; i < media.side_count; i++) {
    const FdsSide &s = media.sides[i];
    // off never exceeds size here, because each accepted length fits in what was left, so the
    // subtraction cannot wrap.
    if (size - off < 12) return false;
    const uint32_t base_len = get32(bytes + off), crc = get32(bytes + off + 4), len = get32(bytes + off + 8);
    if (base_len != s.base_len || crc != (s.base_len ? cyc_crc32(0, s.base, s.base_len) : 0u)) return false;
    // The stream length need not match the current one, as cyc_fds_set_side_stream can change it;
    // it only has to be nonzero and fit the record.
    if (len == 0 || len > size - off - 12) return false;
    off += 12 + (size_t)len;
  }
  return off == size;
}

// The drive-side fields of a serialized media record (the streams are taken apart).
static void media_fields_from(const uint8_t *bytes) {
  media.side = (int32_t)get32(bytes + 24);
  media.hash = get64(bytes + 32);
  media.raw_sides = bytes[28] ? 1 : 0;
  media.disk_writes = get32(bytes + 40);
  media.run_open = bytes[56];
  media.run_side = (int32_t)get32(bytes + 60);
  media.run_start = get32(bytes + 64);
  media.run_bytes = (int32_t)get32(bytes + 68);
  media.run_changed = get32(bytes + 72);
  media.block_state = get32(bytes + 76);
  media.block_start = get32(bytes + 80);
  media.block_crc_bytes = (int32_t)get32(bytes + 84);
  media.block_type = get32(bytes + 88);
}

// With apply false this only tests the record. A successful apply leaves an undo held, to be
// settled with fds_media_apply_undo or fds_media_apply_commit.
bool fds_media_deserialize(const uint8_t *bytes, size_t size, bool apply) {
  if (!media_record_fits(bytes, size)) return false;
  if (!apply) return true;

  // Every new stream first; the machine changes only once all of them exist.
  const uint32_t n = media.side_count;
  // calloc of zero elements may return null, which would look like a failed allocation; hence at
  // least one.
  uint8_t **fresh = static_cast<uint8_t **>(std::calloc(n ? n : 1, sizeof(uint8_t *)));
  uint8_t **old = static_cast<uint8_t **>(std::calloc(n ? n : 1, sizeof(uint8_t *)));
  uint32_t *old_len = static_cast<uint32_t *>(std::calloc(n ? n : 1, sizeof(uint32_t)));
  bool ok = fresh && old && old_len;
  size_t off = HEADER;
  for (uint32_t i = 0; ok && i < n; i++) {
    const uint32_t len = get32(bytes + off + 8);
    // A countdown for tests: 2 lets one stream allocation through and fails the next, then rests
    // at 0, which turns it off.
    const bool fail = fds_media_fail_alloc && --fds_media_fail_alloc == 0;
    fresh[i] = fail ? nullptr : static_cast<uint8_t *>(std::malloc(len));
    if (!fresh[i]) ok = false;
    else std::memcpy(fresh[i], bytes + off + 12, len);
    off += 12 + (size_t)len;
  }
  if (!ok) {
    if (fresh) undo_free_streams(fresh, n);
    std::free(fresh);
    std::free(old);
    std::free(old_len);
    return false;
  }
  // Only one undo level exists. The earlier one is given up here, after the allocations succeeded,
  // so a failed apply leaves it in place.
  fds_media_apply_commit();
  // Copied before anything is swapped or read from the record, so that undo brings back the
  // counters, hash and run fields too.
  undo.fields = media;
  off = HEADER;
  for (uint32_t i = 0; i < n; i++) {
    FdsSide &s = media.sides[i];
    old[i] = s.stream;
    old_len[i] = s.stream_len;
    s.stream = fresh[i];
    s.stream_len = get32(bytes + off + 8);
    off += 12 + (size_t)s.stream_len;
  }
  // Frees only the pointer array; the buffers now belong to the sides.
  std::free(fresh);
  undo.held = true;
  undo.streams = old;
  undo.lengths = old_len;
  undo.count = n;
  media_fields_from(bytes);
  media.generation += 1;
  return true;
}

// Frees the applied streams and puts the old ones back with their lengths. Does nothing if no
// apply is held, so a second call is harmless.
void fds_media_apply_undo() {
  if (!undo.held) return;
  for (uint32_t i = 0; i < undo.count && i < media.side_count; i++) {
    std::free(media.sides[i].stream);
    media.sides[i].stream = undo.streams[i];
    media.sides[i].stream_len = undo.lengths[i];
  }
  FdsSide *sides = media.sides;
  uint32_t count = media.side_count;
  // Brings back all fields at once, the generation included; the live array and count are then put
  // back over the saved ones.
  media = undo.fields;
  media.sides = sides;
  media.side_count = count;
  std::free(undo.streams);
  std::free(undo.lengths);
  undo = {};
}

void fds_media_apply_commit() {
  if (!undo.held) return;
  undo_free_streams(undo.streams, undo.count);
  std::free(undo.streams);
  std::free(undo.lengths);
  undo = {};
}
