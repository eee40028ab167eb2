// The patch appliers against hand-made IPS, IPS32 and BPS patches: what each record and action does,
// every malformed or cut-off form refused with the out-parameters untouched, and the output cap that
// keeps a few bytes of patch from allocating gigabytes.
#include "launcher/util/rom_patch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/digest.h"
#include "patch_fixtures.h"

namespace {

// Puts the magic in front of the records and the terminator behind them, so a case that needs a
// patch without its terminator has to spell "PATCH" out itself.
std::string ips(const std::string &records) { return "PATCH" + records + "EOF"; }
std::string ips32(const std::string &records) { return "IPS32" + records + "EEOF"; }

// A BPS action keeps its command in the two low bits and its length less one above them: action(2,
// 4) encodes 3 << 2 | 2 = 14. The length must be at least 1, since 0 would wrap around.
std::string action(int command, uint64_t length) { return bps_number((length - 1) << 2 | uint64_t(command)); }
// The sign goes into bit 0 and the magnitude above it: a step of 10 encodes 20, a step of -12
// encodes 25.
std::string offset_step(int64_t step) { return bps_number(uint64_t(step < 0 ? -step : step) << 1 | (step < 0 ? 1 : 0)); }

// The declared sizes are fields of their own, not taken from the strings, so that a test can
// declare a size that disagrees with the data while the checksums stay right.
struct Bps {
  std::string source, target, body;  // body: everything after the three sizes and metadata
  uint64_t source_size, target_size;
  std::string metadata;
  bool damage_patch_crc = false;
  uint32_t target_crc_xor = 0;
  // The order matters: the patch checksum comes last and covers the source and target checksums
  // before it. A target checksum altered by target_crc_xor therefore still sits in a patch whose
  // own checksum is valid, and damage_patch_crc spoils that last value alone.
  std::string build() const {
    std::string p = "BPS1" + bps_number(source_size) + bps_number(target_size) + bps_number(metadata.size()) + metadata + body;
    p += le32(crc_of(source)) + le32(crc_of(target) ^ target_crc_xor);
    return p + le32(crc_of(p) ^ (damage_patch_crc ? 1u : 0u));
  }
};
Bps bps(const std::string &source, const std::string &target, const std::string &body) {
  return Bps{source, target, body, source.size(), target.size(), "", false, 0};
}

struct Outcome {
  bool ok;
  std::string out;
  RomPatchFailure why;
  bool untouched;  // the out-parameters kept their values on failure
};

// Runs one applier and gathers all it reports. The default goes through rom_patch_apply; a test
// may pass another function with the same signature, such as bps_apply.
Outcome patched(const std::string &source, const std::string &patch,
              bool (*fn)(const uint8_t *, uint64_t, const uint8_t *, uint64_t, uint8_t **, uint64_t *,
                         RomPatchFailure *) = rom_patch_apply) {
  // The out-parameters start with values that can be recognised afterwards: the address of a local
  // and an arbitrary length. If either has changed after a refusal, `untouched` is false.
  uint8_t sentinel = 0;
  uint8_t *out = &sentinel;
  uint64_t len = 12345;
  // Starts as a value that no case in the tables expects, so an applier that forgets to set the
  // reason fails the comparison in run_cases.
  RomPatchFailure why = ROM_PATCH_FAILED_MEMORY;
  bool ok = fn(reinterpret_cast<const uint8_t *>(source.data()), source.size(),
               reinterpret_cast<const uint8_t *>(patch.data()), patch.size(), &out, &len, &why);
  Outcome o{ok, "", why, out == &sentinel && len == 12345};
  // Only a successful call hands over a buffer, which the caller must release with free. After a
  // refusal `out` should still point at the local sentinel, which must not be freed.
  if (ok) {
    EXPECT_NE(out, nullptr);  // an empty result still comes as a buffer
    o.out.assign(reinterpret_cast<char *>(out), size_t(len));
    std::free(out);
  }
  return o;
}

const std::string kSource = "ABCDEFGHIJ";

struct Case {
  const char *name;
  std::string source, patch;
  bool ok;
  std::string expect;  // the result when ok
  // Left at its default in a failing case, this stands for ROM_PATCH_FAILED_INVALID; run_cases
  // makes that substitution, so only other reasons need spelling out.
  RomPatchFailure why = ROM_PATCH_FAILED_NONE;
};

void run_cases(const Case *cases, size_t count) {
  for (size_t i = 0; i < count; i++) {
    const Case &c = cases[i];
    // Adds the case name to each failure message below, as the expectations are shared by the
    // whole table.
    SCOPED_TRACE(c.name);
    Outcome o = patched(c.source, c.patch);
    EXPECT_EQ(o.ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(o.out, c.expect);
      EXPECT_EQ(o.why, ROM_PATCH_FAILED_NONE);
    } else {
      EXPECT_TRUE(o.untouched);
      EXPECT_EQ(o.why, c.why == ROM_PATCH_FAILED_NONE ? ROM_PATCH_FAILED_INVALID : c.why);
    }
  }
}

TEST(RomPatch, DetectsFormatByMagic) {
  struct {
    std::string patch;
    int format;
  } cases[] = {
      {"PATCHEOF", ROM_PATCH_IPS},  {"IPS32EEOF", ROM_PATCH_IPS32}, {"BPS1", ROM_PATCH_BPS},
      {"BPS1xyz", ROM_PATCH_BPS},   {"BPS", ROM_PATCH_UNKNOWN},     {"PATC", ROM_PATCH_UNKNOWN},
      {"IPS3", ROM_PATCH_UNKNOWN},  {"UPS1xxxx", ROM_PATCH_UNKNOWN}, {"", ROM_PATCH_UNKNOWN},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.patch);
    EXPECT_EQ(ips_detect_format(reinterpret_cast<const uint8_t *>(c.patch.data()), c.patch.size()), c.format);
  }
  // The length claims ten readable bytes, so the pointer itself has to be checked before the magic
  // is compared.
  EXPECT_EQ(ips_detect_format(nullptr, 10), ROM_PATCH_UNKNOWN);
}

TEST(RomPatch, IpsRecords) {
  // Zeros between the 10-byte source and a record at offset 15. The count constructor is needed
  // because a "\0" literal would convert to an empty string.
  const std::string gap(5, '\0');
  // Each expected string follows from offset and length. The run at 9 of length 3 replaces the J
  // and adds two bytes, giving 12; the empty run at 12 writes nothing but still lengthens the 10
  // bytes to 12.
  const Case cases[] = {
      {"terminator_only_copies_source", kSource, "PATCHEOF", true, kSource},
      {"terminator_only_on_empty_source", "", "PATCHEOF", true, ""},
      {"data_overwrites_in_place", kSource, ips(ips_record(2, "xy")), true, "ABxyEFGHIJ"},
      {"records_apply_in_order", kSource, ips(ips_record(0, "1234") + ips_record(2, "zz")), true, "12zzEFGHIJ"},
      {"record_past_end_grows_with_zeros", kSource, ips(ips_record(15, "Q")), true, kSource + gap + "Q"},
      {"record_into_empty_source", "", ips(ips_record(3, "ab")), true, std::string(3, '\0') + "ab"},
      {"run_fills", kSource, ips(ips_run(1, 3, '*')), true, "A***EFGHIJ"},
      {"run_of_zero_beyond_end_still_extends", kSource, ips(ips_run(12, 0, '*')), true, kSource + std::string(2, '\0')},
      {"run_past_end", kSource, ips(ips_run(9, 3, '#')), true, "ABCDEFGHI###"},
      {"bytes_after_terminator_ignored", kSource, ips(ips_record(0, "z")) + "junk!!", true, "zBCDEFGHIJ"},
      // An offset spelling "EOF" stands where the terminator would: the patch ends there.
      {"offset_reading_EOF_ends_patch", kSource, "PATCH" + ips_record(0, "z") + ips_record(0x454F46, "w"), true, "zBCDEFGHIJ"},
      {"ips32_records", kSource, ips32(ips_record(1, "4b", 4) + ips_run(8, 2, '-', 4)), true, "A4bDEFGH--"},
      {"ips32_offset_above_24_bits", "", ips32(ips_record(0x01000000, "x", 4)), true, std::string(0x01000000, '\0') + "x"},
  };
  run_cases(cases, sizeof cases / sizeof cases[0]);
}

TEST(RomPatch, IpsMalformedAndCutOff) {
  // The hand-built entries stop inside a given field. be(1, 3) is a whole offset and be(0, 1) half
  // of a two-byte size; a size of 4 is followed by two data bytes only; a size of 0 announces a
  // run, whose count is there but whose fill byte is not.
  const Case cases[] = {
      {"ips_5_bytes", kSource, "PATCH", false, ""},
      {"ips_6_bytes", kSource, "PATCHE", false, ""},
      {"ips_7_bytes", kSource, "PATCHEO", false, ""},
      {"ips32_5_bytes", kSource, "IPS32", false, ""},
      {"ips32_8_bytes", kSource, "IPS32EEO", false, ""},
      {"ips32_with_ips_terminator", kSource, "IPS32EOF", false, ""},
      {"unknown_magic", kSource, "PATCXEOF", false, ""},
      {"four_bytes", kSource, "PATC", false, ""},
      // Cut off: every record is whole but the terminator never comes.
      {"ends_after_complete_record", kSource, "PATCH" + ips_record(0, "z"), false, ""},
      {"ends_with_two_trailing_bytes", kSource, "PATCH" + ips_record(0, "z") + "EO", false, ""},
      {"ips32_ends_with_three_trailing_bytes", kSource, "IPS32" + ips_record(0, "z", 4) + "EEO", false, ""},
      {"ends_in_size_field", kSource, "PATCH" + be(1, 3) + be(0, 1), false, ""},
      {"ends_in_data", kSource, "PATCH" + be(1, 3) + be(4, 2) + "ab", false, ""},
      {"ends_in_run_fields", kSource, "PATCH" + be(1, 3) + be(0, 2) + be(3, 2), false, ""},
      {"ends_in_offset_of_ips32", kSource, "IPS32" + ips_record(0, "z", 4) + "\x01\x02\x03", false, ""},
  };
  run_cases(cases, sizeof cases / sizeof cases[0]);
  // The appliers refuse missing inputs without touching the out-parameters.
  const std::string patch = "PATCHEOF";
  const uint8_t *p = reinterpret_cast<const uint8_t *>(patch.data());
  uint8_t *out = nullptr;
  uint64_t len = 0;
  EXPECT_FALSE(ips_apply(nullptr, 4, p, patch.size(), &out, &len));
  EXPECT_FALSE(ips_apply(nullptr, 0, p, patch.size(), nullptr, &len));
  EXPECT_FALSE(ips_apply(nullptr, 0, nullptr, 8, &out, &len));
  // Has to come before the next call, which succeeds and sets the pointer.
  EXPECT_EQ(out, nullptr);
  // A null source is accepted when its size is 0; the same pointer with size 4 was refused above.
  EXPECT_TRUE(ips_apply(nullptr, 0, p, patch.size(), &out, &len));
  std::free(out);
}

TEST(RomPatch, OutputCap) {
  // Both sides of the limit are derived from the constant: a run starting at cap - 0x10 ends
  // exactly at the cap with length 0x10 and one byte beyond it with 0x11.
  const uint64_t cap = kRomPatchOutputMax;
  const Case cases[] = {
      // A 13-byte IPS32 record four gigabytes out asks for a 4 GB image.
      {"ips32_record_at_4_gb", kSource, ips32(ips_record(0xFFFFFFF0ull, "x", 4)), false, "", ROM_PATCH_FAILED_TOO_LARGE},
      {"ips32_run_one_past_cap", "", ips32(ips_run(cap - 0x10, 0x11, 'r', 4)), false, "", ROM_PATCH_FAILED_TOO_LARGE},
  };
  run_cases(cases, sizeof cases / sizeof cases[0]);
  // Exactly the cap is still a result.
  Outcome at_cap = patched("", ips32(ips_run(cap - 0x10, 0x10, 'r', 4)));
  // Stops the test here on a refusal, because substr on an empty result would throw.
  ASSERT_TRUE(at_cap.ok);
  EXPECT_EQ(at_cap.out.size(), cap);
  // Looks at the last 17 bytes: one zero from the gap before the run, then the 16 filled bytes.
  EXPECT_EQ(at_cap.out.substr(cap - 0x11), std::string(1, '\0') + std::string(0x10, 'r'));
  // A BPS header that declares a terabyte is refused before anything is allocated.
  Bps huge = bps(kSource, "", action(0, 1));
  huge.target_size = 1ull << 40;
  Outcome o = patched(kSource, huge.build());
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.why, ROM_PATCH_FAILED_TOO_LARGE);
  EXPECT_TRUE(o.untouched);
}

TEST(RomPatch, BpsActions) {
  const std::string source = "0123456789abcdef";
  // source read 4, target read "XY", source copy from 10 (4 bytes), a target copy of the last two
  // bytes written that runs on into its own output (an overlapping pattern), source copy back at 2.
  const std::string target = "0123XYabcdcdcdcd23";
  // Source copies and target copies each keep a running offset. The first source copy moves to 10
  // and ends at 14, so the step of -12 leads back to 2 and yields "23". The target copy starts at
  // 8 with ten bytes written, reads "cd", then goes on reading the bytes it has just produced,
  // giving "cdcdcd".
  std::string body = action(0, 4) + action(1, 2) + "XY" + action(2, 4) + offset_step(10) + action(3, 6) +
                     offset_step(8) + action(2, 2) + offset_step(-12);
  Outcome o = patched(source, bps(source, target, body).build());
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.out, target);
  // bps_apply directly, with metadata skipped.
  Bps with_meta = bps(source, "0123", action(0, 4));
  with_meta.metadata = "<xml/>";
  EXPECT_EQ(patched(source, with_meta.build(), bps_apply).out, "0123");
  // An empty target with no action and the CRC of nothing.
  Outcome empty = patched(source, bps(source, "", "").build());
  // A refusal also leaves `out` empty, so the comparison below proves something only once success
  // is established.
  ASSERT_TRUE(empty.ok);
  EXPECT_EQ(empty.out, "");
  // An empty source is allowed.
  EXPECT_EQ(patched("", bps("", "hi", action(1, 2) + "hi").build()).out, "hi");
}

TEST(RomPatch, BpsMalformed) {
  const std::string source = "0123456789abcdef";
  // Returns a fresh valid patch on each call, so that each variant below departs from it in its
  // own way.
  auto good = [&] { return bps(source, "0123", action(0, 4)); };
  Bps wrong_size = good();
  wrong_size.source_size = 15;
  Bps damaged = good();
  damaged.damage_patch_crc = true;
  Bps wrong_target = good();
  wrong_target.target_crc_xor = 0x10;
  // The metadata is whole, but the checksums follow it directly, with no action to produce the
  // four declared target bytes.
  Bps meta_into_footer = good();
  meta_into_footer.metadata = "m";
  meta_into_footer.body = "";
  // In a BPS number the byte with the high bit set is the last one. Ten bytes without it push the
  // end to the eleventh, more than 64 bits need at seven bits a byte. The checksums are computed
  // properly, so they give no reason for a refusal.
  std::string eleven_byte_number = "BPS1" + std::string(10, '\0') + "\x80" + bps_number(4) + bps_number(0) + action(0, 4);
  eleven_byte_number += le32(crc_of(source)) + le32(crc_of("0123"));
  eleven_byte_number += le32(crc_of(eleven_byte_number));
  // One byte short of the smallest possible patch: 4 of magic, three one-byte numbers and 12 of
  // checksums make 19, and here one number is absent.
  std::string eighteen = "BPS1" + std::string(2, '\0') + le32(crc_of(source)) + le32(0);
  eighteen += le32(crc_of(eighteen));
  std::string meta_overrun = "BPS1" + bps_number(source.size()) + bps_number(4) + bps_number(1000) + action(0, 4);
  meta_overrun += le32(crc_of(source)) + le32(crc_of("0123"));
  meta_overrun += le32(crc_of(meta_overrun));
  // In offset_overflow the first copy leaves the source offset at 2; the next number has a clear
  // sign bit and magnitude 0x7FFFFFFFFFFFFFFF, so adding it exceeds a signed 64-bit value. In
  // target_copy_of_unwritten_byte one byte exists, at 0, and the copy asks for position 1.
  const Case cases[] = {
      {"eighteen_bytes", source, eighteen, false, ""},
      {"four_byte_magic_only", source, "BPS1", false, ""},
      {"wrong_source", "0123456789abcdeX", good().build(), false, ""},
      {"source_size_differs", source, wrong_size.build(), false, ""},
      {"patch_crc_damaged", source, damaged.build(), false, ""},
      {"target_crc_differs", source, wrong_target.build(), false, ""},
      {"eleventh_byte_in_number", source, eleven_byte_number, false, ""},
      {"metadata_runs_into_footer", source, meta_overrun, false, ""},
      {"metadata_leaves_no_actions", source, meta_into_footer.build(), false, ""},
      {"actions_left_after_target_full", source, bps(source, "0123", action(0, 4) + action(0, 1)).build(), false, ""},
      {"too_few_actions", source, bps(source, "01234567", action(0, 4)).build(), false, ""},
      {"action_longer_than_target", source, bps(source, "0123", action(0, 5)).build(), false, ""},
      {"source_read_past_source", "01", bps("01", "012", action(0, 3)).build(), false, ""},
      {"target_read_into_footer", source, bps(source, "0123", action(1, 40)).build(), false, ""},
      {"source_copy_negative_offset", source, bps(source, "0", action(2, 1) + offset_step(-1)).build(), false, ""},
      {"source_copy_past_source", source, bps(source, "00", action(2, 2) + offset_step(15)).build(), false, ""},
      {"target_copy_of_unwritten_byte", source,
       bps(source, "00", action(0, 1) + action(3, 1) + offset_step(1)).build(), false, ""},
      {"target_copy_first", source, bps(source, "0", action(3, 1) + offset_step(0)).build(), false, ""},
      {"offset_overflow", source,
       bps(source, "11", action(2, 1) + offset_step(1) + action(2, 1) + bps_number(0xFFFFFFFFFFFFFFFEull)).build(), false,
       ""},
      {"empty_target_with_an_action", source, bps(source, "", action(0, 1)).build(), false, ""},
  };
  run_cases(cases, sizeof cases / sizeof cases[0]);
  // rom_patch_apply refuses a BPS call without an out-parameter or with a null, non-empty source.
  std::string p = good().build();
  // The patch itself is valid, so the refusals below can come only from the arguments.
  const uint8_t *pp = reinterpret_cast<const uint8_t *>(p.data());
  uint8_t *out = nullptr;
  uint64_t len = 0;
  EXPECT_FALSE(rom_patch_apply(nullptr, source.size(), pp, p.size(), &out, &len));
  EXPECT_FALSE(rom_patch_apply(reinterpret_cast<const uint8_t *>(source.data()), source.size(), pp, p.size(), &out,
                               nullptr));
  EXPECT_EQ(out, nullptr);
}

}  // namespace
