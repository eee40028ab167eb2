// Emoji-safe text: the display form, in which each emoji sequence that has a colour sprite in the
// font atlas stands as that sprite's private-use code point, its way back to the raw text, and
// the text-field callback that keeps an edited field in display form. Sprites are made here when
// text first meets an emoji; the frame loop places them in the atlas before the next frame.
#include <cstring>

#include "launcher/emoji/emoji.h"
#include "launcher/screens/screens.h"
#include "launcher/testing.h"

namespace kui {

namespace {

const EmojiProvider kRealProvider = {kelm_emoji_scan, kelm_emoji_render, kelm_emoji_free};
const EmojiProvider *s_provider = &kRealProvider;

}  // namespace

bool emoji_render_sprite(EmojiSprite &sprite, int pixel_size) {
  sprite.rgba.clear();
  sprite.ready = false;
  KelmEmojiBitmap bitmap{0, 0, nullptr};
  if (s_provider->render(sprite.text.data(), sprite.text.size(), pixel_size, &bitmap) && bitmap.pixels &&
      bitmap.width > 0 && bitmap.height > 0) {
    const size_t bytes = size_t(bitmap.width) * size_t(bitmap.height) * 4;
    sprite.rgba.assign(bitmap.pixels, bitmap.pixels + bytes);
    sprite.width = bitmap.width;
    sprite.height = bitmap.height;
    sprite.ready = true;
    g_emoji_sprite_bytes += bytes;
  }
  s_provider->release(&bitmap);
  return sprite.ready;
}

namespace {

// The sprite of a sequence: made (and rendered) the first time, -1 when none can be had.
int sprite_for(const char *seq, size_t len) {
  const std::string key(seq, len);
  auto it = g_emoji_lookup.find(key);
  if (it != g_emoji_lookup.end()) return it->second;
  if (g_emoji_sprites.size() >= size_t(kEmojiMax) || g_emoji_sprite_bytes > kEmojiSpriteBudget) return -1;
  const int index = int(g_emoji_sprites.size());
  EmojiSprite sprite;
  sprite.text = key;
  sprite.codepoint = emoji_codepoint(index);
  if (emoji_render_sprite(sprite, g_emoji_px)) g_emoji_atlas_dirty = true;
  g_emoji_sprites.push_back(std::move(sprite));
  // Recorded also when the render failed, so the sequence is not tried again every frame.
  g_emoji_lookup[key] = index;
  return index;
}

// Length of the UTF-8 character at s (n bytes left); a malformed or cut one counts as one byte.
int char_length(const unsigned char *s, size_t n) {
  int len = 1;
  if ((s[0] & 0xE0) == 0xC0) len = 2;
  else if ((s[0] & 0xF0) == 0xE0) len = 3;
  else if ((s[0] & 0xF8) == 0xF0) len = 4;
  if (size_t(len) > n) return 1;
  for (int i = 1; i < len; i++)
    if ((s[i] & 0xC0) != 0x80) return 1;
  return len;
}

}  // namespace

void emoji_set_provider(const EmojiProvider *provider) { s_provider = provider ? provider : &kRealProvider; }

void emoji_reset() {
  g_emoji_sprites.clear();
  g_emoji_lookup.clear();
  g_emoji_px = 0;
  g_emoji_sprite_bytes = 0;
  g_emoji_atlas_dirty = false;
}

const char *emoji_display(const char *text, char *out, int size) {
  if (!out || size <= 0) return out;
  out[0] = 0;
  if (!text) return out;
  const size_t n = std::strlen(text);
  const size_t cap = size_t(size) - 1;
  size_t w = 0;
  // Copies as much of [p, p + len) as fits; false when the output is full.
  auto copy = [&](const char *p, size_t len) {
    const size_t m = len < cap - w ? len : cap - w;
    std::memcpy(out + w, p, m);
    w += m;
    return m == len;
  };
  uint64_t pos = 0;
  while (pos < n && w < cap) {
    uint64_t off = 0, len = 0;
    if (!s_provider->scan(text, n, pos, &off, &len) || off < pos || off + len > n || len == 0) {
      copy(text + pos, n - pos);
      break;
    }
    if (!copy(text + pos, size_t(off - pos))) break;
    const int index = g_emoji_px > 0 ? sprite_for(text + off, size_t(len)) : -1;
    if (index >= 0 && g_emoji_sprites[size_t(index)].ready) {
      char cp[4];
      const int l = emoji_encode(index, cp);
      if (w + size_t(l) > cap) break;
      std::memcpy(out + w, cp, size_t(l));
      w += size_t(l);
    } else if (!copy(text + off, size_t(len))) {
      break;
    }
    pos = off + len;
  }
  out[w] = 0;
  return out;
}

const char *emoji_restore(const char *text, char *out, int size) {
  if (!out || size <= 0) return out;
  out[0] = 0;
  if (!text) return out;
  const size_t n = std::strlen(text);
  const size_t cap = size_t(size) - 1;
  size_t w = 0, i = 0;
  while (i < n) {
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text + i);
    const int len = char_length(s, n - i);
    int sprite_len = 0;
    const int index = emoji_decode(text + i, int(n - i), &sprite_len);
    const char *piece = text + i;
    size_t piece_len = size_t(len);
    if (index >= 0 && sprite_len == len && size_t(index) < g_emoji_sprites.size()) {
      piece = g_emoji_sprites[size_t(index)].text.data();
      piece_len = g_emoji_sprites[size_t(index)].text.size();
    }
    // Whole characters only: the caller's buffer bounds the output, never the input's length.
    if (w + piece_len > cap) break;
    std::memcpy(out + w, piece, piece_len);
    w += piece_len;
    i += size_t(len);
  }
  out[w] = 0;
  return out;
}

int emoji_input_callback(ImGuiInputTextCallbackData *data) {
  if (!data || data->EventFlag != ImGuiInputTextFlags_CallbackEdit) return 0;
  char raw[1024], shown[1024];
  emoji_restore(data->Buf, raw, sizeof raw);
  emoji_display(raw, shown, sizeof shown);
  if (std::strcmp(shown, data->Buf) == 0) return 0;
  const int shown_len = int(std::strlen(shown));
  if (shown_len >= data->BufSize) return 0;
  int cursor = data->CursorPos < data->BufTextLen ? data->CursorPos : data->BufTextLen;
  if (cursor > 1023) cursor = 1023;
  char head[1024], head_raw[1024], head_shown[1024];
  std::memcpy(head, data->Buf, size_t(cursor));
  head[cursor] = 0;
  emoji_restore(head, head_raw, sizeof head_raw);
  emoji_display(head_raw, head_shown, sizeof head_shown);
  const int new_cursor = int(std::strlen(head_shown));
  data->DeleteChars(0, data->BufTextLen);
  data->InsertChars(0, shown);
  data->CursorPos = data->SelectionStart = data->SelectionEnd = new_cursor;
  return 0;
}

}  // namespace kui
