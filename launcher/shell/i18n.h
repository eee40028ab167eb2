// The text every screen shows passes through launcher_i18n_text; the language it is in.
#pragma once

const char *launcher_i18n_language();
const char *launcher_i18n_text(const char *text);
