#include "pc/host/sdl/speaker.h"

#include <SDL_audio.h>
#include <SDL_error.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace pc::sdl {

namespace {

constexpr int kRate = 48000;
// About 11 ms at 48 kHz: the sound output wakes some 90 times a second while it is open.
// The tones keep their timing to the sample all the same (see ToneTimeline).
constexpr Uint16 kBufferSamples = 512;
// How long the output stays open after the last tone, key or click.
constexpr double kRestAfterMs = 2000.0;
// How often the keeper looks whether a tone that was sounding has been played out.
constexpr double kSoundingCheckMs = 250.0;
// How long closing waits at most for a tone's fade-out to reach the output.
constexpr auto kFadeOutWait = std::chrono::milliseconds(150);

double ms(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
}

double now_ms() {
  return ms(std::chrono::steady_clock::now());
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

Speaker::Speaker(float amplitude) : amplitude_(amplitude) {
  quieten_alsa();
  // The first opening tells whether there is any sound at all; the later ones are the keeper's.
  audible_ = open_device();
  if (!audible_) return;
  woken_ms_ = now_ms();
  keeper_ = std::thread(&Speaker::keep, this);
}

Speaker::~Speaker() {
  stop(std::chrono::steady_clock::now());
  if (!keeper_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  keeper_.join();
}

bool Speaker::open_device() {
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = kBufferSamples;
  want.callback = &Speaker::fill;
  want.userdata = this;
  SDL_AudioSpec have{};
  // The tone is made at whatever rate the device runs, so that nothing resamples it.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(
      nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device == 0) return false;
  // Opened paused: nothing of ours runs on the audio thread yet.
  if (!tone_ || tone_->rate() != have.freq)
    tone_ = std::make_unique<sound::SquareTone>(have.freq, amplitude_);
  timeline_.restart();
  device_.store(device);
  SDL_PauseAudioDevice(device, 0);
  return true;
}

void Speaker::close_device() {
  const SDL_AudioDeviceID device = device_.exchange(0);
  if (device != 0) SDL_CloseAudioDevice(device);
}

// The keeper: opens the output when asked, closes it once it has been silent for a while.
void Speaker::keep() {
  std::unique_lock lock(mutex_);
  while (!quit_) {
    if (!open()) {
      changed_.wait(lock, [this] { return woken_ || quit_; });
      if (quit_) break;
      woken_ = false;
      lock.unlock();
      const bool opened = open_device();
      const std::string why = opened ? std::string() : SDL_GetError();
      // Nothing can play what was made for it; the next key tries again.
      if (!opened) timeline_.drop_pending();
      lock.lock();
      if (opened) {
        told_.clear();
      } else if (why != told_) {
        problem_ = told_ = why;
      }
      // Kept open for a rest's time from its opening.
      woken_ms_ = std::max(woken_ms_, now_ms());
      continue;
    }
    woken_ = false;
    const double now = now_ms();
    const double idle_since = std::max(woken_ms_, timeline_.last_change_ms());
    if (timeline_.silent() && now - idle_since >= kRestAfterMs) {
      lock.unlock();
      close_device();
      lock.lock();
      // A tone made as it closed, with no key or click before it, opens it again.
      if (!timeline_.silent()) woken_ = true;
      continue;
    }
    const double next = timeline_.silent() ? idle_since + kRestAfterMs - now : kSoundingCheckMs;
    changed_.wait_for(lock, std::chrono::duration<double, std::milli>(std::max(next, 1.0)));
  }
  lock.unlock();
  if (!open()) return;
  // Closed at once, the output would end on the last buffer made, in the middle of the tone.
  const auto give_up = std::chrono::steady_clock::now() + kFadeOutWait;
  while (!timeline_.silent() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  close_device();
}

void Speaker::wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
    woken_ms_ = now_ms();
  }
  changed_.notify_one();
}

std::string Speaker::take_problem() {
  std::lock_guard lock(mutex_);
  std::string told;
  told.swap(problem_);
  return told;
}

void Speaker::start(int hz, std::chrono::steady_clock::time_point at) {
  hz = hz > 0 ? hz : 0;
  if (hz == hz_) return;
  hz_ = hz;
  timeline_.change(ms(at), hz);
  // A tone with no key or click before it (there is none in the program, but a host may
  // be driven otherwise): the output opens for it all the same, a little late.
  if (hz != 0 && !open()) wake();
}

void Speaker::fill(void* self, std::uint8_t* stream, int bytes) {
  auto* speaker = static_cast<Speaker*>(self);
  // Muting is a stop as far as the sound goes: it fades out in a millisecond, without a click.
  speaker->timeline_.render(*speaker->tone_, reinterpret_cast<float*>(stream),
                            bytes / int(sizeof(float)), speaker->tone_->rate(), now_ms(),
                            speaker->muted_.load(std::memory_order_relaxed));
}

}  // namespace pc::sdl
