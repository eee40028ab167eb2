// The NES console as the launcher's test hosts describe it: an NROM image of our own and a
// descriptor that accepts exactly that image, optionally offering a netplay table. Free of the
// test framework, so that the test host programs share it with the tests.
#pragma once
#include <cstdint>
#include <string>

#include "base/digest.h"
#include "launcher/model/records.h"

// An NROM image: 16-byte header, 32 KB PRG, 8 KB CHR, every byte after the header `fill`.
inline std::string test_nrom_image(uint8_t fill) {
  std::string img(16 + 32768 + 8192, char(fill));
  const char header[16] = {'N', 'E', 'S', 0x1A, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  img.replace(0, 16, header, 16);
  return img;
}

// The NES host's descriptor for that many players, accepting `image` only: its digest goes into
// `digest`, which the descriptor points at (so it lives as long as the descriptor).
inline void describe_nes(LauncherGameInfo &i, const std::string &image, uint8_t (&digest)[1][32], int max_players) {
  kelmui_sha256_compute(image.data() + 16, image.size() - 16, digest[0]);
  i.title = "Stratovane II";
  i.console_name = "NINTENDO ENTERTAINMENT SYSTEM";
  i.console_id = "nes";
  i.media_noun = "ROM";
  i.max_players = max_players;
  i.expected_sha256 = digest;
  i.expected_sha256_count = 1;
}

// Netplay over a table that lives as long as the descriptor; `offered` is the descriptor's flag.
inline void offer_netplay(LauncherGameInfo &i, KelmLauncherCNetplayCallbacks *table, bool offered = true) {
  i.netplay = table;
  i.offer_netplay = offered ? 1 : 0;
}
