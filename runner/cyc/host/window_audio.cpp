// Sound output of the game window: SDL's audio subsystem started on its own (a machine without a
// sound device still plays, silently), a queued 16-bit mono device, and the per-pass drain. No
// callback and no lock: samples are pushed from the main thread, and dropped rather than delayed.
#include "host/window.h"
#include "runtime/cyc.h"
#include "hw/hw.h"

bool cyc_sdl_audio_open(uint32_t rate) {
  cyc_win().audio = CycAudioStats{};
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "SDL audio: %s (continuing without sound)\n", SDL_GetError());
    return false;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = (int)rate;
  want.format = AUDIO_S16LSB;
  want.channels = 1;
  want.samples = 1024;
  SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!dev) {
    std::fprintf(stderr, "SDL audio: %s (continuing without sound)\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  cyc_win().audio.device = dev;
  cyc_win().audio.rate = have.freq;
  if (cyc_audio_enable(have.freq)) SDL_PauseAudioDevice(dev, 0);
  return true;
}

void cyc_sdl_audio_pass(bool may_queue) {
  CycAudioStats &a = cyc_win().audio;
  const CycSettings &set = cyc_win().session.set;
  static int16_t block[4096];
  const bool queue = may_queue && a.device && set.audio_enabled &&
                     SDL_GetQueuedAudioSize(a.device) < (uint32_t)(a.rate / 10) * 2;
  for (;;) {
    const int32_t n = cyc_audio_read(block, 4096);
    if (n <= 0) break;
    cyc_session_audio_mix(block, (size_t)n);
    a.produced += (unsigned long long)n;
    if (!queue) continue;
    if (set.volume < 100)
      for (int32_t i = 0; i < n; i++) block[i] = (int16_t)(block[i] * set.volume / 100);
    if (SDL_QueueAudio(a.device, block, (uint32_t)n * 2) == 0) a.queued += (unsigned long long)n;
  }
}

void cyc_sdl_audio_close() {
  CycAudioStats &a = cyc_win().audio;
  if (a.device) {
    SDL_CloseAudioDevice(a.device);
    a.device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}
