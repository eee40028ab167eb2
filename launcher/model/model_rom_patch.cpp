// The ROM patch choice and the patched-ROM cache: a patch the user picked is applied to the verified
// image, checked against the SHA-1 the host expects, and published under a name made of both inputs'
// digests. The cache file only ever appears whole: it is written to a temporary file beside it and
// moved into place with one rename, so a failure at any step leaves the previous cache as it was.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/digest.h"
#include "base/files.h"
#include "launcher/model/model.h"
#include "launcher/model/model_files.h"
#include "launcher/util/rom_patch.h"

namespace {

const char kSelectPatchFirst[] = "Select a patch file first.";
const char kSourceNotVerified[] = "The source ROM must verify before applying a patch.";
const char kUnavailable[] = "Patch file or cache directory is unavailable.";
const char kCannotRead[] = "Could not read the source ROM or patch file.";
const char kRejected[] = "Patch rejected: wrong source, invalid data, or checksum failure.";
const char kOtherRelease[] = "This executable was built for a different patch release.";
const char kNameTooLong[] = "The patched-ROM cache path is too long.";
const char kCannotWrite[] = "Could not write the patched-ROM cache.";
const char kCannotPublish[] = "Could not publish the patched-ROM cache.";
const char kOutOfMemory[] = "Not enough memory to apply the patch.";
// Success says only what was checked: an IPS patch carries no checksum at all.
const char kPreparedExpected[] = "Patch prepared and checksum-verified.";
const char kPreparedBps[] = "Patch prepared; the patch's own checksums matched.";
const char kPreparedUnchecked[] = "Patch prepared; there was no checksum to verify it against.";

int fail(LauncherModel *m, const char *message) {
  launcher_copy_text(m->rom_patch_message, sizeof m->rom_patch_message, message);
  return 0;
}

void forget_prepared(LauncherModel *m) {
  m->patched_rom_path[0] = 0;
  m->patched_rom_sha1[0] = 0;
}

bool same_hex(const char *expected, const char *hex) {
  if (std::strlen(expected) != 40) return false;
  for (int i = 0; i < 40; i++) {
    char c = expected[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != hex[i]) return false;
  }
  return true;
}

// The source's extension keeps the cache file recognisable to the host; an odd one becomes ".rom".
const char *cache_extension(const char *source) {
  const char *dot = std::strrchr(launcher_file_name_part(source), '.');
  return dot && std::strlen(dot) < 13 ? dot : ".rom";
}

int cache_name(const char *dir, const char *source_sha1, const char *patch_sha1, const char *source,
               char out[kLauncherPathMax]) {
  size_t n = std::strlen(dir);
  bool sep = n && (dir[n - 1] == '/' || dir[n - 1] == '\\');
  int written = std::snprintf(out, kLauncherPathMax, "%s%s%s-%s%s", dir, sep ? "" : "/", source_sha1, patch_sha1,
                              cache_extension(source));
  return written > 0 && written < kLauncherPathMax;
}

// Reads a whole input of at most the largest result a patch may give. 0 unreadable, -1 too large.
int read_input(const char *path, std::vector<uint8_t> *out) {
  int error = 0;
  if (cyc_read_file(path, size_t(kRomPatchOutputMax), out, &error)) return 1;
  return error == CYC_FILE_TOO_LARGE ? -1 : 0;
}

}  // namespace

void launcher_model_set_rom_patch(LauncherModel *m, const char *path) {
  if (!m || !m->offers.rom_patch) return;
  launcher_copy_text(m->settings.rom_patch_path, kLauncherPathMax, path);
  m->settings.rom_patch_enabled = m->settings.rom_patch_path[0] != 0;
  forget_prepared(m);
  m->rom_patch_message[0] = 0;
}

void launcher_model_clear_rom_patch(LauncherModel *m) {
  if (!m) return;
  LauncherSettings &s = m->settings;
  s.rom_patch_enabled = 0;
  s.rom_patch_path[0] = s.rom_patch_source[0] = s.rom_patch_output_sha1[0] = s.rom_patch_output_crc[0] = 0;
  forget_prepared(m);
  m->rom_patch_message[0] = 0;
}

void launcher_model_toggle_rom_patch(LauncherModel *m) {
  if (!m || !m->offers.rom_patch) return;
  if (m->settings.rom_patch_path[0]) {
    m->settings.rom_patch_enabled = !m->settings.rom_patch_enabled;
    forget_prepared(m);
  } else {
    m->settings.rom_patch_enabled = 0;
    launcher_copy_text(m->rom_patch_message, sizeof m->rom_patch_message, kSelectPatchFirst);
  }
}

namespace {

// Writes the patched image into the cache under its name, unless it is another release than the
// one the game expects. Returns 1 when the file is in place; otherwise the model has the reason.
int store_patched(LauncherModel *m, const char *cache_dir, const char *patch_sha1, const char *result_sha1,
                  const uint8_t *result, uint64_t result_len, char (&name)[kLauncherPathMax]) {
  const char *expected = m->info.rom_patch_expected_sha1;
  const bool expected_given = expected && expected[0];
  int ok = 0;
  CycAtomicFile file;
  if (expected_given && !same_hex(expected, result_sha1)) {
    fail(m, kOtherRelease);
  } else if (!cache_name(cache_dir, m->rom_sha1_hex, patch_sha1, m->rom_path, name)) {
    fail(m, kNameTooLong);
  } else if (!cyc_atomic_open(&file, name)) {
    fail(m, kCannotWrite);
  } else {
    // A full disk shows at the flush or the sync; only a failure after both is the publish step's.
    bool written = cyc_atomic_write(&file, result, size_t(result_len)) && std::fflush(file.f) == 0 &&
                   !std::ferror(file.f) && fsync(fileno(file.f)) == 0;
    if (!written) {
      cyc_atomic_abort(&file);
      fail(m, kCannotWrite);
    } else if (!cyc_atomic_commit(&file)) {
      fail(m, kCannotPublish);
    } else {
      ok = 1;
    }
  }
  return ok;
}

}  // namespace

int launcher_model_prepare_rom_patch(LauncherModel *m) {
  if (!m) return 1;
  LauncherSettings &s = m->settings;
  if (!m->offers.rom_patch || !s.rom_patch_enabled) {
    forget_prepared(m);
    launcher_copy_text(s.rom_patch_source, kLauncherPathMax, m->rom_path);
    s.rom_patch_output_sha1[0] = s.rom_patch_output_crc[0] = 0;
    return 1;
  }
  if (!launcher_model_rom_verified(m) || !m->rom_sha1_hex[0]) return fail(m, kSourceNotVerified);
  const char *cache_dir = m->info.rom_patch_cache_dir;
  if (!s.rom_patch_path[0] || !cache_dir || !cache_dir[0]) return fail(m, kUnavailable);

  std::vector<uint8_t> image, patch;
  int image_read = read_input(m->rom_path, &image);
  int patch_read = image_read > 0 ? read_input(s.rom_patch_path, &patch) : 0;
  if (image_read < 0 || patch_read < 0) {
    char text[128];
    std::snprintf(text, sizeof text, "The source ROM or patch file is larger than %llu MB.",
                  (unsigned long long)(kRomPatchOutputMax >> 20));
    return fail(m, text);
  }
  if (!image_read || !patch_read) return fail(m, kCannotRead);

  uint8_t *result = nullptr;
  uint64_t result_len = 0;
  RomPatchFailure why = ROM_PATCH_FAILED_NONE;
  if (!rom_patch_apply(image.data(), image.size(), patch.data(), patch.size(), &result, &result_len, &why)) {
    if (why == ROM_PATCH_FAILED_TOO_LARGE) {
      char text[128];
      std::snprintf(text, sizeof text, "Patch rejected: the patched ROM would be larger than %llu MB.",
                    (unsigned long long)(kRomPatchOutputMax >> 20));
      return fail(m, text);
    }
    return fail(m, why == ROM_PATCH_FAILED_MEMORY ? kOutOfMemory : kRejected);
  }
  const bool bps = ips_detect_format(patch.data(), patch.size()) == ROM_PATCH_BPS;

  uint8_t digest[20];
  char patch_sha1[41], result_sha1[41];
  kelmui_sha1_compute(patch.data(), patch.size(), digest);
  kelmui_sha1_hex(digest, patch_sha1);
  kelmui_sha1_compute(result, result_len, digest);
  kelmui_sha1_hex(digest, result_sha1);
  const bool expected_given = m->info.rom_patch_expected_sha1 && m->info.rom_patch_expected_sha1[0];
  char result_crc[9];
  std::snprintf(result_crc, sizeof result_crc, "%08x", kelmui_crc32_compute(result, result_len));

  char name[kLauncherPathMax];
  const int ok = store_patched(m, cache_dir, patch_sha1, result_sha1, result, result_len, name);
  std::free(result);
  if (!ok) return 0;

  launcher_copy_text(m->patched_rom_path, kLauncherPathMax, name);
  launcher_copy_text(m->patched_rom_sha1, sizeof m->patched_rom_sha1, result_sha1);
  launcher_copy_text(s.rom_patch_output_sha1, sizeof s.rom_patch_output_sha1, result_sha1);
  launcher_copy_text(s.rom_patch_output_crc, sizeof s.rom_patch_output_crc, result_crc);
  launcher_copy_text(s.rom_patch_source, kLauncherPathMax, m->rom_path);
  launcher_copy_text(m->rom_patch_message, sizeof m->rom_patch_message,
                     expected_given ? kPreparedExpected : bps ? kPreparedBps : kPreparedUnchecked);
  return 1;
}
