// Netplay session text: the key registry, the "nes-session/1" text and its one-line wire form.
// Received text is hostile until checked: it is parsed in bounded pieces, never written into, and
// either taken whole or refused with the settings put back as they were.
#include "runtime/netplay_session.h"
#include "runtime/testing.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

static constexpr int MAX_KEYS = 12;
static constexpr size_t KEY_CAPACITY = 32;    // 31 characters and the terminator
static constexpr size_t VALUE_CAPACITY = 96;  // what describe and offer may write
static constexpr size_t MAX_LINE = 159;
static const char HEADER[] = "nes-session/1\n";
static constexpr size_t HEADER_LENGTH = sizeof HEADER - 1;

struct NesSessionKey {
  char key[KEY_CAPACITY];
  NesSessionDescribe offer, describe;
  NesSessionApply apply;
  NesSessionRestore restore;
  bool settled;
};

struct NesSessionConfig {
  NesSessionKey keys[MAX_KEYS];
  int count;
  NesSessionFinalize finalize;
};
static NesSessionConfig nes_session_config;

// ---- Registry

static int session_find(const char *key, size_t length) {
  for (int i = 0; i < nes_session_config.count; i++) {
    const char *k = nes_session_config.keys[i].key;
    if (std::strlen(k) == length && std::memcmp(k, key, length) == 0) return i;
  }
  return -1;
}

bool nes_netplay_session_register(const char *key, NesSessionDescribe describe, NesSessionApply apply,
                                  NesSessionRestore restore) {
  if (!key || !describe || !apply) return false;
  const size_t length = strnlen(key, KEY_CAPACITY);
  if (length == 0 || length >= KEY_CAPACITY) return false;
  int i = session_find(key, length);
  if (i < 0) {
    if (nes_session_config.count >= MAX_KEYS) return false;
    i = nes_session_config.count++;
    NesSessionKey &k = nes_session_config.keys[i];
    k = NesSessionKey{};
    std::memcpy(k.key, key, length);
  }
  NesSessionKey &k = nes_session_config.keys[i];
  k.describe = describe;
  k.apply = apply;
  k.restore = restore;
  return true;
}

bool nes_netplay_session_set_offer(const char *key, NesSessionDescribe offer) {
  if (!key) return false;
  const int i = session_find(key, strnlen(key, KEY_CAPACITY));
  if (i < 0) return false;
  nes_session_config.keys[i].offer = offer;
  return true;
}

void nes_netplay_session_set_finalize(NesSessionFinalize finalize) { nes_session_config.finalize = finalize; }

void nes_netplay_session_clear() { nes_session_config = NesSessionConfig{}; }

// ---- Writing

static void session_value(NesSessionDescribe fn, char value[VALUE_CAPACITY]) {
  std::memset(value, 0, VALUE_CAPACITY);
  fn(value, VALUE_CAPACITY);
  value[VALUE_CAPACITY - 1] = 0;  // a describe function that fills the buffer is still cut safely
}

static size_t session_write(char *buffer, size_t capacity, bool offer) {
  if (!buffer || capacity < 1) return 0;
  size_t length = (size_t)std::snprintf(buffer, capacity, "%s", HEADER);
  for (int i = 0; i < nes_session_config.count && length < capacity; i++) {
    const NesSessionKey &k = nes_session_config.keys[i];
    char value[VALUE_CAPACITY];
    session_value(offer && k.offer ? k.offer : k.describe, value);
    const int n = std::snprintf(buffer + length, capacity - length, "%s=%s\n", k.key, value);
    if (n > 0) length += (size_t)n;
  }
  return length;
}

size_t nes_netplay_session_describe(char *buffer, size_t capacity) { return session_write(buffer, capacity, false); }

size_t nes_netplay_session_describe_offer(char *buffer, size_t capacity) {
  return session_write(buffer, capacity, true);
}

// ---- Applying

static void session_error(char *error, size_t capacity, const char *format, ...) {
  if (!error || capacity < 1) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(error, capacity, format, args);
  va_end(args);
}

// One body line split at its first "=". The pieces point into the caller's copy of the line.
struct SessionLine {
  char text[MAX_LINE + 1];
  const char *key, *value;
  int index;  // registry entry, -1 when not registered
};

// Next line of the body at *cursor (the newline is consumed). 0 at the end, 1 for a line, -1 for a
// line longer than MAX_LINE (its first characters are kept for the message).
static int session_next_line(const char **cursor, SessionLine *line) {
  const char *p = *cursor;
  if (!*p) return 0;
  size_t n = 0;
  while (p[n] && p[n] != '\n') n++;
  *cursor = p + n + (p[n] == '\n' ? 1 : 0);
  const size_t kept = n > MAX_LINE ? MAX_LINE : n;
  std::memcpy(line->text, p, kept);
  line->text[kept] = 0;
  return n > MAX_LINE ? -1 : 1;
}

// Checks one non-empty line; false with the message for the first fault.
static bool session_check_line(SessionLine *line, char *error, size_t capacity) {
  char *eq = std::strchr(line->text, '=');
  if (!eq) {
    session_error(error, capacity, "malformed line '%s'", line->text);
    return false;
  }
  *eq = 0;
  line->key = line->text;
  line->value = eq + 1;
  line->index = session_find(line->key, std::strlen(line->key));
  if (line->index < 0) {
    session_error(error, capacity, "unknown session key '%s'", line->key);
    return false;
  }
  return true;
}

// The whole body is checked before any setting changes, so a refused text changes nothing.
static bool session_check(const char *body, char *error, size_t capacity) {
  bool seen[MAX_KEYS] = {};
  SessionLine line;
  const char *cursor = body;
  for (int r; (r = session_next_line(&cursor, &line)) != 0;) {
    if (r < 0) {
      session_error(error, capacity, "session line longer than %zu characters: '%.40s...'", MAX_LINE, line.text);
      return false;
    }
    if (!line.text[0]) continue;
    if (!session_check_line(&line, error, capacity)) return false;
    seen[line.index] = true;
  }
  for (int i = 0; i < nes_session_config.count; i++) {
    if (!seen[i]) {
      session_error(error, capacity, "host did not settle '%s'", nes_session_config.keys[i].key);
      return false;
    }
  }
  return true;
}

// Puts back the keys this apply changed, latest first, from the values they described before it.
static void session_roll_back(const char (*before)[VALUE_CAPACITY], const bool *changed) {
  for (int i = nes_session_config.count - 1; i >= 0; i--) {
    NesSessionKey &k = nes_session_config.keys[i];
    if (!changed[i]) continue;
    if (!k.apply(before[i]) && k.restore) k.restore();
    k.settled = false;
  }
}

bool nes_netplay_session_apply(const char *text, char *error, size_t error_capacity) {
  if (error && error_capacity > 0) error[0] = 0;
  if (!text || std::strncmp(text, HEADER, HEADER_LENGTH) != 0) {
    session_error(error, error_capacity, "not a nes-session/1 configuration");
    return false;
  }
  for (int i = 0; i < nes_session_config.count; i++) nes_session_config.keys[i].settled = false;
  const char *body = text + HEADER_LENGTH;
  if (!*body && nes_session_config.count == 0) return true;
  if (!session_check(body, error, error_capacity)) return false;

  char before[MAX_KEYS][VALUE_CAPACITY];
  bool changed[MAX_KEYS] = {};
  for (int i = 0; i < nes_session_config.count; i++)
    session_value(nes_session_config.keys[i].describe, before[i]);
  SessionLine line;
  const char *cursor = body;
  while (session_next_line(&cursor, &line) > 0) {
    if (!line.text[0]) continue;
    session_check_line(&line, nullptr, 0);  // already known to pass
    NesSessionKey &k = nes_session_config.keys[line.index];
    // Counted as changed before the call: an apply that refuses may still have moved its setting.
    changed[line.index] = true;
    if (!k.apply(line.value)) {
      session_error(error, error_capacity, "cannot apply %s=%s", line.key, line.value);
      session_roll_back(before, changed);
      return false;
    }
    k.settled = true;
  }
  if (nes_session_config.finalize) nes_session_config.finalize();
  return true;
}

void nes_netplay_session_restore() {
  for (int i = 0; i < nes_session_config.count; i++)
    if (nes_session_config.keys[i].restore) nes_session_config.keys[i].restore();
}

// ---- Wire form

static void session_translate(const char *text, char *buffer, size_t capacity, char from, char to) {
  if (!buffer || capacity < 1) return;
  size_t n = 0;
  if (text)
    for (; n + 1 < capacity && text[n]; n++) buffer[n] = text[n] == from ? to : text[n];
  buffer[n] = 0;
}

void nes_netplay_session_to_wire(const char *text, char *buffer, size_t capacity) {
  session_translate(text, buffer, capacity, '\n', ';');
}

void nes_netplay_session_from_wire(const char *text, char *buffer, size_t capacity) {
  session_translate(text, buffer, capacity, ';', '\n');
}
