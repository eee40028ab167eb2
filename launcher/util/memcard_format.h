// A new, empty PlayStation memory card image: 128 KiB raw, the header block formatted (card
// header, fifteen free directory entries, an empty broken-frame list, the header's copy in the last
// frame) and the fifteen save blocks erased to 0xFF.
#pragma once
#include <cstdint>

constexpr int kMemcardImageSize = 131072;

// Writes a new image to path through a temporary file beside it and one rename, so an existing
// file is either replaced whole or left as it was. 0 on success; -1 for a null or empty path, a
// failed allocation or any failed step of the write.
int32_t kelmui_memcard_format_file(const char *path);
