// Cuts the glyphs the launcher merges into its text font for Japanese (Dear ImGui's Japanese ranges:
// kana, CJK punctuation, half-width forms and the common kanji) out of the Japanese face of Debian's
// Noto Sans CJK collection, into a small font of the launcher's own. Build time only.
//
//   make_japanese_font SOURCE.ttc OUTPUT.ttf
#include <hb-subset.h>

#include <cstdio>
#include <string>

#include "imgui.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_japanese_font SOURCE.ttc OUTPUT.ttf\n");
    return 2;
  }
  hb_blob_t *source = hb_blob_create_from_file_or_fail(argv[1]);
  if (!source) {
    std::fprintf(stderr, "make_japanese_font: cannot read %s\n", argv[1]);
    return 1;
  }
  hb_face_t *face = hb_face_create(source, 0);  // the collection's first face is the Japanese one
  hb_subset_input_t *input = hb_subset_input_create_or_fail();
  if (!input || hb_face_get_glyph_count(face) == 0) {
    std::fprintf(stderr, "make_japanese_font: %s holds no usable font\n", argv[1]);
    return 1;
  }
  ImFontAtlas atlas;  // only for its range table; nothing is built
  hb_set_t *unicodes = hb_subset_input_unicode_set(input);
  for (const ImWchar *r = atlas.GetGlyphRangesJapanese(); r[0]; r += 2) hb_set_add_range(unicodes, r[0], r[1]);
  // The launcher's rasteriser reads outlines, metrics and the character map: hinting, layout and
  // vertical tables would only make the file larger.
  hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_NO_HINTING);
  hb_set_t *dropped = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (const char *tag : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "vhea", "vmtx", "VORG", "DSIG"})
    hb_set_add(dropped, hb_tag_from_string(tag, -1));
  hb_face_t *subset = hb_subset_or_fail(face, input);
  if (!subset) {
    std::fprintf(stderr, "make_japanese_font: the glyphs could not be cut out of %s\n", argv[1]);
    return 1;
  }
  hb_blob_t *out = hb_face_reference_blob(subset);
  unsigned length = 0;
  const char *bytes = hb_blob_get_data(out, &length);
  // Written beside the target and moved over it, so that a failed run leaves no half font.
  const std::string temporary = std::string(argv[2]) + ".tmp";
  FILE *f = std::fopen(temporary.c_str(), "wb");
  const bool written = f && length > 0 && std::fwrite(bytes, 1, length, f) == length;
  if (f && std::fclose(f) != 0) f = nullptr;
  if (!written || !f || std::rename(temporary.c_str(), argv[2]) != 0) {
    std::remove(temporary.c_str());
    std::fprintf(stderr, "make_japanese_font: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("make_japanese_font: %u glyphs, %u bytes\n", hb_face_get_glyph_count(subset), length);
  hb_blob_destroy(out);
  hb_face_destroy(subset);
  hb_subset_input_destroy(input);
  hb_face_destroy(face);
  hb_blob_destroy(source);
  return 0;
}
