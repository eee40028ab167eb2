// Netplay session text: the host registers one key per session setting; the runtime writes them as a
// "nes-session/1" block, applies a received block and restores the local settings afterwards.
// Main thread only; no key is registered by this program itself.
#pragma once
#include <cstddef>

typedef void (*NesSessionDescribe)(char *buffer, size_t capacity);  // capacity 96, buffer zeroed
typedef bool (*NesSessionApply)(const char *value);
typedef void (*NesSessionRestore)();
typedef void (*NesSessionFinalize)();

bool nes_netplay_session_register(const char *key, NesSessionDescribe describe, NesSessionApply apply,
                                  NesSessionRestore restore);
bool nes_netplay_session_set_offer(const char *key, NesSessionDescribe offer);
void nes_netplay_session_set_finalize(NesSessionFinalize finalize);
// Length as formatted (more than capacity - 1 when the text was cut); 0 for no buffer.
size_t nes_netplay_session_describe(char *buffer, size_t capacity);
size_t nes_netplay_session_describe_offer(char *buffer, size_t capacity);
// False with one sentence in error; a refused text leaves every setting as it was.
bool nes_netplay_session_apply(const char *text, char *error, size_t error_capacity);
void nes_netplay_session_restore();
void nes_netplay_session_to_wire(const char *text, char *buffer, size_t capacity);
void nes_netplay_session_from_wire(const char *text, char *buffer, size_t capacity);
