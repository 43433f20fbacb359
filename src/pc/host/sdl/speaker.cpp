#include "pc/host/sdl/speaker.h"

#include <SDL_audio.h>
#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace pc::sdl {

namespace {

constexpr int kRate = 48000;
// About 11 ms at 48 kHz: the sound output wakes some 90 times a second, even in silence.
// The tones keep their timing to the sample all the same (see ToneTimeline).
constexpr Uint16 kBufferSamples = 512;
// How long closing waits at most for a tone's fade-out to reach the output.
constexpr auto kFadeOutWait = std::chrono::milliseconds(150);

double now_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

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
  tone_ = std::make_unique<sound::SquareTone>(have.freq, amplitude);
  SDL_PauseAudioDevice(device_, 0);
}

Speaker::~Speaker() {
  stop();
  if (device_ == 0) return;
  // Closed at once, the output would end on the last buffer made, in the middle of the tone.
  const auto give_up = std::chrono::steady_clock::now() + kFadeOutWait;
  while (!timeline_.silent() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  SDL_CloseAudioDevice(device_);
}

void Speaker::start(int hz) {
  hz = hz > 0 ? hz : 0;
  if (hz == hz_) return;
  hz_ = hz;
  timeline_.change(now_ms(), hz);
}

void Speaker::fill(void* self, std::uint8_t* stream, int bytes) {
  auto* speaker = static_cast<Speaker*>(self);
  // Muting is a stop as far as the sound goes: it fades out in a millisecond, without a click.
  speaker->timeline_.render(*speaker->tone_, reinterpret_cast<float*>(stream),
                            bytes / int(sizeof(float)), speaker->tone_->rate(), now_ms(),
                            speaker->muted_.load(std::memory_order_relaxed));
}

}  // namespace pc::sdl
