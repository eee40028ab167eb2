// Stand-ins for emoji_pending.h: no sequence is ever found, nothing renders, no sheet loads.
#include "launcher/emoji_pending.h"

#include <cstdlib>

int kelm_emoji_scan(const char *, uint64_t, uint64_t, uint64_t *, uint64_t *) { return 0; }
int kelm_emoji_render(const char *, uint64_t, int, KelmEmojiBitmap *out) {
  if (out) *out = KelmEmojiBitmap{0, 0, nullptr};
  return 0;
}
void kelm_emoji_free(KelmEmojiBitmap *b) {
  if (!b) return;
  std::free(b->pixels);
  *b = KelmEmojiBitmap{0, 0, nullptr};
}
const char *kelm_emoji_backend_name() { return "none"; }
int kelm_emoji_flags_load(const char *) { return 0; }
int kelm_emoji_flags_available() { return 0; }
int kelm_emoji_backend_available() { return 0; }
int kelm_emoji_flags_has(int, int) { return 0; }
