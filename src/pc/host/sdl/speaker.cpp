#include "pc/host/sdl/speaker.h"

#include <SDL_audio.h>
#include <dlfcn.h>

#include <cstring>

namespace pc::sdl {

namespace {

constexpr int kRate = 48000;
// About 5 ms at 48 kHz: a tone starts and stops within a buffer or two.
constexpr Uint16 kBufferSamples = 256;

void ignore_alsa_message(const char*, int, const char*, int, const char*, ...) {}

// On a machine without a sound card ALSA explains at length, on standard error, why there is no
// default device. The program just runs silently then, and the text console stays clean.
void quieten_alsa() {
  const char* driver = SDL_GetCurrentAudioDriver();
  if (driver == nullptr || std::strcmp(driver, "alsa") != 0) return;
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
  if (alsa == nullptr) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  if (void* set = dlsym(alsa, "snd_lib_error_set_handler")) {
    reinterpret_cast<int (*)(Handler)>(set)(&ignore_alsa_message);
  }
  dlclose(alsa);
}

}  // namespace

Speaker::Speaker(float amplitude) {
  quieten_alsa();
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = kBufferSamples;
  want.callback = &Speaker::fill;
  want.userdata = this;
  SDL_AudioSpec have{};
  // The tone is made at whatever rate the device runs, so that nothing resamples it.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device_ == 0) return;
  tone_ = std::make_unique<SquareTone>(have.freq, amplitude);
  SDL_PauseAudioDevice(device_, 0);
}

Speaker::~Speaker() {
  stop();
  if (device_ != 0) SDL_CloseAudioDevice(device_);
}

void Speaker::fill(void* self, std::uint8_t* stream, int bytes) {
  auto* speaker = static_cast<Speaker*>(self);
  // Muting is a stop as far as the sound goes: it fades out in a millisecond, without a click.
  const int hz = speaker->muted_.load(std::memory_order_relaxed)
                     ? 0
                     : speaker->hz_.load(std::memory_order_relaxed);
  speaker->tone_->render(reinterpret_cast<float*>(stream), bytes / int(sizeof(float)), hz);
}

}  // namespace pc::sdl
