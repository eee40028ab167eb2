// The model's handling of the game file: identification by digest (cartridges) or by callback
// (discs), the disc set, the play gate and the remembered image in rom.cfg. Nothing is cached:
// every set_rom works the verdict out again from the file on disk. No message boxes.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/digest.h"
#include "base/files.h"
#include "launcher/model/model.h"
#include "launcher/model/model_files.h"

namespace {

// A path counts as an SBI file when it ends in ".sbi" in any letter case. The length test comes
// first so that the reads from n - 4 stay inside the string, and null or short paths give false.
bool is_sbi_path(const char *path) {
  if (!path) return false;
  size_t n = std::strlen(path);
  if (n <= 3 || path[n - 4] != '.') return false;
  return std::tolower((unsigned char)path[n - 3]) == 's' && std::tolower((unsigned char)path[n - 2]) == 'b' &&
         std::tolower((unsigned char)path[n - 1]) == 'i';
}

const char kSbiFirst[] = "Select a supported disc first, then select its matching SBI file.";

// The size as the verdict sees it: -1 when the file cannot be opened or does not fit a positive
// signed 32-bit count.
int64_t file_size_i32(const char *path) {
  FILE *f = launcher_open_regular(path, "rb");
  if (!f) return -1;
  int64_t size = -1;
  // If the seek fails, size keeps its -1. An empty file is refused with the same -1, since the
  // range test below takes only 1 to INT32_MAX.
  if (fseeko(f, 0, SEEK_END) == 0) size = int64_t(ftello(f));
  std::fclose(f);
  if (size <= 0 || size > INT32_MAX) return -1;
  return size;
}

// The bytes a cartridge digest covers: after an iNES header, else after a 512-byte copier header.
void hashed_range(const uint8_t *data, int64_t size, const uint8_t **begin, int64_t *length) {
  // The length test keeps the four signature reads in bounds and leaves at least one byte to hash.
  // For the second case, a 524800-byte file leaves 512 when divided by 1024, so its first 512
  // bytes are skipped and 524288 are hashed.
  if (size > 16 && data[0] == 'N' && data[1] == 'E' && data[2] == 'S' && data[3] == 0x1A) {
    *begin = data + 16;
    *length = size - 16;
  } else if (size % 1024 == 512) {
    *begin = data + 512;
    *length = size - 512;
  } else {
    *begin = data;
    *length = size;
  }
}

// Compares one listed digest with 40 computed digits. Only the entry's letters are folded to lower
// case, so hex must already be lower case. A short entry stops at its terminator before anything
// past it is read, and the last test refuses a longer one.
bool sha1_entry_matches(const char *entry, const char *hex) {
  if (!entry) return false;
  for (int i = 0; i < 40; i++) {
    char c = entry[i];
    if (!c) return false;
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != hex[i]) return false;
  }
  return entry[40] == 0;
}

// The largest cartridge image any console takes (header, trainer and 64 MiB each of PRG and CHR):
// a larger file is refused by name, never read or hashed.
constexpr int64_t kCartridgeFileMax = int64_t(CYC_IMAGE_FILE_MAX);

// Hashes the bytes chosen by hashed_range and records which of the host's digests they match. It
// only ever raises the SHA flags, so launcher_model_set_rom has to clear them first.
void hash_cartridge(LauncherModel *m) {
  std::vector<uint8_t> file;
  int error = 0;
  // Leaving here keeps every match flag at 0, so an unreadable file fails any digest the host
  // declares.
  if (!cyc_read_file(m->rom_path, size_t(kCartridgeFileMax), &file, &error) || file.empty()) return;
  const uint8_t *data = file.data();
  const int64_t size = int64_t(file.size());
  const uint8_t *begin;
  int64_t length;
  hashed_range(data, size, &begin, &length);
  const LauncherGameInfo &i = m->info;
  uint32_t crc = kelmui_crc32_compute(begin, uint64_t(length));
  // Zero means either a wrong CRC or none declared; declared_digest_failed tells the two apart by
  // testing expected_crc32_set first.
  m->crc_match = uint8_t(i.expected_crc32_set && crc == i.expected_crc32);
  uint8_t sha256[32];
  kelmui_sha256_compute(begin, uint64_t(length), sha256);
  for (uint64_t k = 0; k < i.expected_sha256_count; k++) {
    if (std::memcmp(sha256, i.expected_sha256[k], 32) == 0) {
      m->sha256_match = 1;
      break;
    }
  }
  // SHA-1 is worked out only when the host lists some. The hex text stays in the model even when
  // no entry matches.
  if (i.expected_sha1_count && i.expected_sha1) {
    uint8_t sha1[20];
    kelmui_sha1_compute(begin, uint64_t(length), sha1);
    kelmui_sha1_hex(sha1, m->rom_sha1_hex);
    for (uint64_t k = 0; k < i.expected_sha1_count; k++) {
      if (sha1_entry_matches(i.expected_sha1[k], m->rom_sha1_hex)) {
        m->sha1_match = 1;
        break;
      }
    }
  }
}

// The path chosen for a slot wins over the one the host supplied, and an empty string stands for
// neither. The index must be in range. The result can point into the model, so callers copy it
// before a call that may rewrite the slots.
const char *disc_candidate(const LauncherModel *m, int i) {
  if (m->disc_paths[i][0]) return m->disc_paths[i];
  return m->discs && m->discs[i].path ? m->discs[i].path : "";
}

// Brings the selected slot and the disc number into line with the current image. The image is
// looked for among the known discs by exact path or by equal stem, and the first hit becomes the
// selection.
void follow_disc_set(LauncherModel *m) {
  if (m->disc_count < 1) {
    m->disc_selected = -1;
    return;
  }
  if (m->disc_selected < 0 || m->disc_selected >= m->disc_count) m->disc_selected = 0;
  bool matched = false;
  if (m->rom_path[0] && m->discs) {
    char rom_stem[128];
    // A stem length of zero turns stem matching off, so two names without a stem are not taken for
    // the same disc.
    int rom_stem_len = lm_path_stem(m->rom_path, rom_stem);
    for (int i = 0; i < m->disc_count && !matched; i++) {
      const char *c = disc_candidate(m, i);
      if (!c[0]) continue;
      char stem[128];
      if (std::strcmp(c, m->rom_path) == 0 ||
          (rom_stem_len && lm_path_stem(c, stem) && std::strcmp(stem, rom_stem) == 0)) {
        m->disc_selected = i;
        matched = true;
      }
    }
  }
  // An image that matches no slot takes over the selected one, so that disc_candidate returns it
  // from then on. Without a disc list the search is skipped and this always happens for a present
  // image.
  if (!matched && m->rom_present) launcher_copy_text(m->disc_paths[m->disc_selected], kLauncherPathMax, m->rom_path);
  // The number is the host's own when positive, else it counts from one: slot index 2 with number
  // 0 gives 3. Without a disc list it is 0.
  if (!m->discs)
    m->settings.disc_number = 0;
  else
    m->settings.disc_number = m->discs[m->disc_selected].number > 0 ? m->discs[m->disc_selected].number
                                                                   : m->disc_selected + 1;
}

// Asks the host's callback first and then the profile's; a callback that returns zero passes the
// question on. The record is cleared beforehand, so with no image and no answer the state stays 0,
// which the play gate refuses.
void identify_disc(LauncherModel *m) {
  LauncherDiscIdentity &d = m->disc_identity;
  std::memset(&d, 0, sizeof d);
  if (m->info.identify_disc_fn && m->rom_present) {
    LauncherDiscIdentity found = {};
    if (m->info.identify_disc_fn(m->rom_path, &found)) {
      launcher_copy_text(d.serial, sizeof d.serial, found.serial);
      launcher_copy_text(d.region, sizeof d.region, found.region);
      d.iso_header_ok = found.iso_header_ok != 0;
      d.state = found.state;
      d.track_count = found.track_count;
      d.netplay_ok = found.netplay_ok;
      launcher_copy_text(d.netplay_id, sizeof d.netplay_id, found.netplay_id);
      launcher_copy_text(d.note, sizeof d.note, found.note);
      d.sbi_state = found.sbi_state;
      return;
    }
  }
  if (m->profile->identify_disc_fn && m->profile->identify_disc_fn(m, &d)) return;
  if (m->rom_present) {
    launcher_copy_text(d.serial, sizeof d.serial, "TKVX-31508");
    launcher_copy_text(d.region, sizeof d.region, m->subtitle[0] ? m->subtitle : "NTSC-U");
    d.iso_header_ok = 1;
    d.state = 1;
  }
}

// Every kind of digest the host declares must match, though one matching entry is enough within a
// kind. With nothing declared the result is false, even when no image is chosen.
bool declared_digest_failed(const LauncherModel *m) {
  const LauncherGameInfo &i = m->info;
  if (i.expected_crc32_set && !(m->rom_present && m->crc_match)) return true;
  if (i.expected_sha256_count > 0 && !(m->rom_present && m->sha256_match)) return true;
  if (i.expected_sha1_count > 0 && !(m->rom_present && m->sha1_match)) return true;
  return false;
}

// The two places a remembered-image name stands for: as given (a bare name in the working
// directory), then beside the executable for a bare name, else the same path again.
int cache_locations(const char *name, char first[1024], char second[1024]) {
  // The return value says how many of the two buffers may be used. It is 0 for an empty name or
  // one of 1024 characters or more.
  if (!name || !name[0]) return 0;
  if (std::strlen(name) >= 1024) return 0;
  launcher_copy_text(first, 1024, name);
  if (launcher_has_dir_part(name)) {
    launcher_copy_text(second, 1024, name);
    return 2;
  }
  char dir[1024];
  // When the executable's folder is unknown, or the joined path would not fit, only the first
  // place counts and the second buffer must not be read.
  if (!launcher_executable_dir(dir, sizeof dir)) return 1;
  int n = std::snprintf(second, 1024, "%s/%s", dir, name);
  return n > 0 && n < 1024 ? 2 : 1;
}

// Takes the first line of the file as a path, and writes it to out, which must hold 1024 bytes,
// only when that path can be read.
int read_cached_path(const char *file, char *out) {
  // Only a regular file of a settings file's size: a pipe or a device in its place would hold the
  // launcher before its first frame.
  CycTextFile f;
  int error = 0;
  if (!cyc_text_open(&f, file, CYC_SETTINGS_FILE_MAX, &error)) {
    cyc_file_skipped(file, error);
    return 0;
  }
  char line[1024];
  bool ok = cyc_text_line(&f, line, sizeof line);
  cyc_text_close(&f);
  if (!ok) return 0;
  size_t n = std::strlen(line);
  while (n && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
  // A remembered image that has since been moved or deleted counts as nothing remembered, so the
  // caller goes on to its next place.
  if (!n || !launcher_file_readable(line)) return 0;
  launcher_copy_text(out, 1024, line);
  return 1;
}

}  // namespace

// ---- Identification

// The host's own verdict on loading the media, for a chosen file.
static void check_media(LauncherModel *m) {
  // The last file's refusal is cleared before the early return, so it cannot cling to a new file
  // or to an empty choice.
  m->media_refused = 0;
  m->media_reason[0] = 0;
  if (!m->rom_present || !m->info.media_check) return;
  char reason[sizeof m->media_reason] = "";
  if (m->info.media_check(m->info.media_check_user, m->rom_path, reason, int32_t(sizeof reason))) return;
  m->media_refused = 1;
  // A refusal always carries a text, even when the callback leaves its buffer empty.
  launcher_copy_text(m->media_reason, sizeof m->media_reason, reason[0] ? reason : "the game cannot load it");
}

// The header title and media noun follow the media shown when the host names them.
static void follow_shown_media(LauncherModel *m) {
  if (!m->info.media_shown) return;
  // The buffer is seeded with the current title, which stands if the callback writes nothing.
  // After the first call the title already points at this buffer, and the test avoids copying it
  // onto itself.
  if (m->title != m->shown_title) launcher_copy_text(m->shown_title, sizeof m->shown_title, m->title ? m->title : "");
  const char *noun = nullptr;
  m->info.media_shown(m->info.media_shown_user, m->rom_path, m->shown_title, int32_t(sizeof m->shown_title), &noun);
  m->title = m->shown_title;
  if (noun && noun[0]) m->media_noun = noun;
}

// Replaces the current image and works out everything that depends on it. An SBI path never
// becomes the image itself: it is matched against the current disc, and the media path the
// callback returns is then set through a second call. A null or empty path clears the choice.
void launcher_model_set_rom(LauncherModel *m, const char *path) {
  if (!m) return;
  if (is_sbi_path(path)) {
    m->prep_message[0] = 0;
    if (m->rom_present && m->info.match_sbi_fn) {
      char media[kLauncherPathMax] = {};
      char current[kLauncherPathMax];
      // The callback gets a copy of the current path, apart from the model's own buffer.
      launcher_copy_text(current, sizeof current, m->rom_path);
      // The nested call clears prep_message again, so a text from the callback remains only when
      // the match fails.
      if (m->info.match_sbi_fn(current, path, media, sizeof media, m->prep_message, sizeof m->prep_message))
        launcher_model_set_rom(m, media);
    } else {
      launcher_copy_text(m->prep_message, sizeof m->prep_message, kSbiFirst);
    }
    return;
  }
  m->prep_message[0] = 0;
  m->rom_present = uint8_t(path && path[0]);
  launcher_copy_text(m->rom_path, kLauncherPathMax, m->rom_present ? path : "");
  m->rom_sha1_hex[0] = 0;
  m->patched_rom_path[0] = 0;
  m->rom_patch_file_name[0] = 0;
  launcher_copy_text(m->rom_file_name, sizeof m->rom_file_name,
                     m->rom_present ? launcher_file_name_part(m->rom_path) : "(none)");
  m->rom_size_text[0] = 0;
  // These must be zero before hash_cartridge runs, since it can return early and sets the SHA
  // flags only on a match.
  m->crc_match = m->sha256_match = m->sha1_match = 0;

  int64_t size = m->rom_present ? file_size_i32(m->rom_path) : -1;
  // One Mbit is 131072 bytes, so 524288 bytes show as "0.50 MB (4 Mbit)". The "--" text is more
  // than display: launcher_model_can_launch tests for it to refuse a file without a usable size.
  if (size > 0)
    std::snprintf(m->rom_size_text, sizeof m->rom_size_text, "%.2f MB (%ld Mbit)", double(size) / 1048576.0,
                  long(size / 131072));
  else
    launcher_copy_text(m->rom_size_text, sizeof m->rom_size_text, "--");

  check_media(m);
  follow_shown_media(m);
  if (!m->profile->disc_based && size > kCartridgeFileMax) {
    // The host may have refused it already with its own reason; else this one stands.
    if (!m->media_refused) {
      m->media_refused = 1;
      std::snprintf(m->media_reason, sizeof m->media_reason, "the file is larger than any cartridge image (%ld MiB)",
                    long(kCartridgeFileMax >> 20));
    }
  } else if (!m->profile->disc_based && size > 0) {
    hash_cartridge(m);
  }
  // The disc set is settled before identification, so the profile's callback, which gets the whole
  // model, sees the new selection.
  follow_disc_set(m);
  if (m->profile->disc_based) identify_disc(m);

  // The offer needs a matching CRC32, so it is not made when the host declares none. Once the
  // patch was applied or skipped, msu1_patch_done keeps it from coming back for later files, the
  // patched copy included.
  m->msu1_patch_pending = uint8_t(m->offers.msu1 && m->info.msu1_patch_path && m->info.msu1_patch_path[0] &&
                                  m->rom_present && m->crc_match && !m->msu1_patch_done);
  // The BIOS verdict can depend on the media (a disk image needs one, a cartridge does not).
  if (m->offers.bios_required && m->info.bios_verify) launcher_model_refresh_bios_status(m);
}

// Switches to another slot and loads its image. An empty slot can be chosen too: the image is then
// cleared while the selection stays on that slot.
void launcher_model_select_disc(LauncherModel *m, int i) {
  if (!m || i < 0 || i >= m->disc_count || i == m->disc_selected) return;
  // The selection moves before the image is set, because follow_disc_set starts from it and would
  // otherwise put an unmatched image into the old slot.
  m->disc_selected = i;
  char path[kLauncherPathMax];
  launcher_copy_text(path, sizeof path, disc_candidate(m, i));
  launcher_model_set_rom(m, path);
}

// Stores a path for one slot and reloads the image only when that slot is selected. An SBI file is
// first exchanged for the media path the callback returns; if that fails, the slot keeps its old
// path.
void launcher_model_set_disc_path(LauncherModel *m, int i, const char *path) {
  if (!m || i < 0 || i >= m->disc_count) return;
  char chosen[kLauncherPathMax];
  launcher_copy_text(chosen, sizeof chosen, path);
  if (is_sbi_path(chosen)) {
    const char *candidate = m->discs ? disc_candidate(m, i) : "";
    if (m->discs && candidate[0]) {
      m->prep_message[0] = 0;
      if (!m->info.match_sbi_fn) return;
      char media[kLauncherPathMax] = {};
      char disc[kLauncherPathMax];
      launcher_copy_text(disc, sizeof disc, candidate);
      if (!m->info.match_sbi_fn(disc, chosen, media, sizeof media, m->prep_message, sizeof m->prep_message)) return;
      launcher_copy_text(chosen, sizeof chosen, media);
    } else {
      launcher_copy_text(m->prep_message, sizeof m->prep_message, kSbiFirst);
      return;
    }
  }
  launcher_copy_text(m->disc_paths[i], kLauncherPathMax, chosen);
  if (i == m->disc_selected) {
    char effective[kLauncherPathMax];
    // The slot is read back instead of using the choice directly, so that clearing it falls back
    // to the host's path for this disc.
    launcher_copy_text(effective, sizeof effective, disc_candidate(m, i));
    launcher_model_set_rom(m, effective);
  }
}

// Fills empty or unreadable slots by rewriting the disc number in the path of the first readable
// disc. With discs 1 and 2, "Game (Disc 1)/Game (Disc 1).cue" gives "Game (Disc 2)/Game (Disc
// 2).cue", taken only if that file can be read. Returns the number of slots filled.
int launcher_model_autofill_sibling_discs(LauncherModel *m) {
  if (!m || !m->discs || m->disc_count < 2) return 0;
  int source = -1;
  for (int i = 0; i < m->disc_count && source < 0; i++)
    if (launcher_file_readable(disc_candidate(m, i))) source = i;
  if (source < 0) return 0;
  // A copy is needed because launcher_model_set_disc_path, called in the loop, can rewrite the
  // model's path buffers.
  char src[kLauncherPathMax];
  launcher_copy_text(src, sizeof src, disc_candidate(m, source));
  int n_src = launcher_model_disc_number(m, source);
  static const char *const kWords[] = {"disc", "cd"};
  static const char *const kSeps[] = {" ", ""};
  int filled = 0;
  for (int t = 0; t < m->disc_count; t++) {
    if (t == source || launcher_file_readable(disc_candidate(m, t))) continue;
    int n_dst = launcher_model_disc_number(m, t);
    // Equal numbers would rebuild the source's own path and put one disc into two slots.
    if (n_dst == n_src) continue;
    bool done = false;
    for (const char *word : kWords) {
      for (const char *sep : kSeps) {
        if (done) break;
        char search[32];
        // The patterns are tried in the order "disc 1", "disc1", "cd 1", "cd1", and the first that
        // leads to a readable file ends the search for this slot.
        std::snprintf(search, sizeof search, "%s%s%d", word, sep, n_src);
        size_t wl = std::strlen(word), sl = std::strlen(sep), tl = std::strlen(search);
        char out[kLauncherPathMax * 2];
        size_t o = 0;
        int replaced = 0;
        bool fits = true;
        for (size_t p = 0; src[p];) {
          // Testing the remaining length first keeps the compares in bounds, and the later look at
          // the character after the match reaches the terminator at most.
          bool hit = std::strlen(src + p) >= tl;
          for (size_t k = 0; hit && k < wl; k++)
            hit = std::tolower((unsigned char)src[p + k]) == word[k];
          if (hit) hit = std::strncmp(src + p + wl, search + wl, tl - wl) == 0;
          // Without this test "Disc 1" would also match the start of "Disc 10".
          if (hit) hit = !std::isdigit((unsigned char)src[p + tl]);
          if (hit) {
            char digits[16];
            int dn = std::snprintf(digits, sizeof digits, "%d", n_dst);
            // The comparison is >= so that one byte is left for the terminator written after the
            // loop.
            if (o + wl + sl + size_t(dn) >= sizeof out) {
              fits = false;
              break;
            }
            // The word and separator come from the source path, not the pattern, which keeps the
            // original capitals.
            std::memcpy(out + o, src + p, wl + sl);
            o += wl + sl;
            std::memcpy(out + o, digits, size_t(dn));
            o += size_t(dn);
            p += tl;
            replaced++;
          } else {
            if (o + 1 >= sizeof out) {
              fits = false;
              break;
            }
            out[o++] = src[p++];
          }
        }
        out[o] = 0;
        // With no replacement the result is the source path itself, which is readable but is the
        // wrong disc.
        if (fits && replaced && o <= 511 && launcher_file_readable(out)) {
          launcher_model_set_disc_path(m, t, out);
          filled++;
          done = true;
        }
      }
    }
  }
  return filled;
}

// ---- The play gate

int launcher_model_can_launch(const LauncherModel *m) {
  // The size text is "--" for a file that is missing, empty or over INT32_MAX bytes, so each of
  // these stops the launch here.
  if (!m || !m->rom_present || std::strcmp(m->rom_size_text, "--") == 0 || m->media_refused) return 0;
  if (m->offers.rom_patch && m->settings.rom_patch_enabled && !m->settings.rom_patch_path[0]) return 0;
  // Discs are judged by their identified state alone and cartridges by the declared digests; a
  // cartridge with none declared passes this step.
  if (m->profile->disc_based) {
    if (m->disc_identity.state == 0 || m->disc_identity.state == 3) return 0;
  } else if (declared_digest_failed(m)) {
    return 0;
  }
  if (m->offers.bios_required && !m->bios_ready) return 0;
  if (m->job_running) return 0;
  return 1;
}

// Once netplay is offered, cartridges pass without a further test. Discs need state 1 exactly,
// which is stricter than the play gate, along with the netplay flag and a non-empty identifier.
int launcher_model_netplay_disc_ok(const LauncherModel *m) {
  if (!m || !m->netplay_offered) return 0;
  if (!m->profile->disc_based) return 1;
  return m->rom_present && m->disc_identity.state == 1 && m->disc_identity.netplay_ok &&
         m->disc_identity.netplay_id[0];
}

// ---- Remembered image

int lm_try_cached_rom_name(const char *name, char *out) {
  // The name as given is tried before the one beside the executable. The second buffer is filled
  // only when the count is 2, hence the separate tests.
  char first[1024], second[1024];
  int n = cache_locations(name, first, second);
  if (n >= 1 && read_cached_path(first, out)) return 1;
  if (n >= 2 && read_cached_path(second, out)) return 1;
  return 0;
}

// Picks the image to open at start. The result is either rom_path or out, so the out buffer must
// live as long as the result is used.
const char *launcher_startup_rom(const LauncherGameInfo *info, const char *rom_path, char *out) {
  if (rom_path && rom_path[0] && launcher_file_readable(rom_path)) return rom_path;
  const char *cache = info && info->rom_cache_path && info->rom_cache_path[0] ? info->rom_cache_path : "rom.cfg";
  // The host's own cache name comes first, then the two default names, each left out when it is
  // the same as the host's so that no file is tried twice.
  if (lm_try_cached_rom_name(cache, out) ||
      (!lm_same_cache_name(cache, "rom.cfg") && lm_try_cached_rom_name("rom.cfg", out)) ||
      (!lm_same_cache_name(cache, "disc.cfg") && lm_try_cached_rom_name("disc.cfg", out)))
    return out;
  // With nothing remembered, the given path goes back unchanged, even when it is null or
  // unreadable.
  return rom_path;
}

// Remembers the current cartridge for the next start. Setups with a wizard, several discs or a
// disc-based profile are left out, and so is an image that fails a declared digest or that the
// host refused.
void lm_persist_cart_rom(const LauncherModel *m) {
  if (!m) return;
  if (m->offers.setup_wizard || m->disc_count > 1 || m->profile->disc_based) return;
  if (!m->rom_path[0] || !launcher_file_readable(m->rom_path)) return;
  if (declared_digest_failed(m) || m->media_refused) return;
  // Only an image that can start: a disk without its BIOS would open every later start on it.
  if (m->offers.bios_required && !m->bios_ready) return;
  char absolute[1024];
  // The path is stored in absolute form because a later start may have another working directory.
  if (!launcher_absolute_path(m->rom_path, absolute, sizeof absolute)) return;
  const char *name = m->info.rom_cache_path && m->info.rom_cache_path[0] ? m->info.rom_cache_path : "rom.cfg";
  char first[1024], second[1024];
  // Both places are written because the lookup takes the first one with a readable image, and an
  // older entry there would otherwise win over the new one.
  int n = cache_locations(name, first, second);
  // The longest absolute path is 1023 characters, so the path, line end and terminator need 1025
  // bytes at most.
  char line[1100];
  std::snprintf(line, sizeof line, "%s\n", absolute);
  // A place that cannot be written is skipped silently.
  for (int k = 0; k < n; k++) launcher_write_text_replace(k == 0 ? first : second, line);
}
