#include "pc/host/sdl/speaker.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>

#include "pc/host/sound/tone.h"
#include "pc/host/sound/tone_timeline.h"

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
// How long the end of the program waits at most for the output to close. Closing takes a few
// milliseconds; an output that takes longer is stuck (a sound server that no longer answers).
constexpr auto kCloseWait = std::chrono::milliseconds(500);

std::atomic<bool> stuck{false};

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

// What the speaker shares with its keeper thread and the audio thread. It lives as long as the
// last of them, so that a thread left behind in a stuck sound output still finds it.
struct Speaker::Output {
  explicit Output(float level) : amplitude(level) {}

  bool open_device();
  void close_device();
  static void fill(void* self, std::uint8_t* stream, int bytes);

  const float amplitude;
  sound::ToneTimeline timeline;
  std::atomic<bool> muted{false};
  std::atomic<SDL_AudioDeviceID> device{0};
  // Buffers made one after another with the speaker silent at their end, the first of them
  // perhaps with a tone's fade-out in it (the audio thread's count); an output that has not
  // sounded yet counts as long silent.
  std::atomic<int> quiet_buffers{2};
  std::unique_ptr<sound::SquareTone> tone;  // the audio thread's while the device runs

  // Under mutex.
  std::mutex mutex;
  std::condition_variable changed;
  bool woken = true;      // a key or click (or a tone) asks for the output
  double woken_ms = 0.0;  // and when it last did
  bool quit = false;
  bool done = false;    // the keeper has closed everything
  std::string problem;  // to be told
  std::string told;     // the last reason told, until the output opens again
};

bool Speaker::Output::open_device() {
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = kBufferSamples;
  want.callback = &Output::fill;
  want.userdata = this;
  SDL_AudioSpec have{};
  // The tone is made at whatever rate the device runs, so that nothing resamples it.
  const SDL_AudioDeviceID opened = SDL_OpenAudioDevice(
      nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (opened == 0) return false;
  // Opened paused: nothing of ours runs on the audio thread yet.
  if (!tone || tone->rate() != have.freq)
    tone = std::make_unique<sound::SquareTone>(have.freq, amplitude);
  timeline.restart();
  quiet_buffers.store(2);
  device.store(opened);
  SDL_PauseAudioDevice(opened, 0);
  return true;
}

void Speaker::Output::close_device() {
  const SDL_AudioDeviceID closing = device.exchange(0);
  if (closing != 0) SDL_CloseAudioDevice(closing);
}

void Speaker::Output::fill(void* self, std::uint8_t* stream, int bytes) {
  auto* output = static_cast<Output*>(self);
  // Muting is a stop as far as the sound goes: it fades out in a millisecond, without a click.
  output->timeline.render(*output->tone, reinterpret_cast<float*>(stream),
                          bytes / int(sizeof(float)), output->tone->rate(), now_ms(),
                          output->muted.load(std::memory_order_relaxed));
  const int quiet = output->quiet_buffers.load(std::memory_order_relaxed);
  output->quiet_buffers.store(output->timeline.silent() ? std::min(quiet + 1, 2) : 0,
                              std::memory_order_relaxed);
}

Speaker::Speaker(float amplitude) : output_(std::make_shared<Output>(amplitude)) {
  output_->woken_ms = now_ms();
  try {
    keeper_ = std::thread(&Speaker::keep, output_);
  } catch (const std::system_error& e) {
    // No thread can be had (the user's limit of processes reached, say): the speaker stays
    // silent for the rest of the run, its tones kept to their timing unheard, and says why once.
    output_->problem =
        "no thread could be started for the sound output (" + e.code().message() + ")";
  }
}

Speaker::~Speaker() {
  if (!keeper_.joinable()) return;  // it never started
  stop(std::chrono::steady_clock::now());
  {
    std::unique_lock lock(output_->mutex);
    output_->quit = true;
    output_->changed.notify_all();
    if (!output_->changed.wait_for(lock, kFadeOutWait + kCloseWait,
                                   [this] { return output_->done; })) {
      // Stuck in the sound output: the thread is left to it, with what it shares.
      stuck = true;
      lock.unlock();
      keeper_.detach();
      return;
    }
  }
  keeper_.join();
}

bool Speaker::left_stuck() {
  return stuck;
}

// The keeper: starts the audio subsystem, opens the output when asked, closes it once it has
// been silent for a while, and shuts it all down at the end.
void Speaker::keep(std::shared_ptr<Output> output) {
  Output& o = *output;
  const bool up = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  if (up) quieten_alsa();
  std::unique_lock lock(o.mutex);
  if (!up) o.problem = SDL_GetError();
  while (up && !o.quit) {
    if (o.device.load() == 0) {
      o.changed.wait(lock, [&] { return o.woken || o.quit; });
      if (o.quit) break;
      o.woken = false;
      lock.unlock();
      const bool opened = o.open_device();
      const std::string why = opened ? std::string() : SDL_GetError();
      // Nothing can play what was made for it; the next key tries again.
      if (!opened) o.timeline.drop_pending();
      lock.lock();
      if (opened) {
        o.told.clear();
      } else if (why != o.told) {
        o.problem = o.told = why;
      }
      // Kept open for a rest's time from its opening.
      o.woken_ms = std::max(o.woken_ms, now_ms());
      continue;
    }
    o.woken = false;
    const double now = now_ms();
    const double idle_since = std::max(o.woken_ms, o.timeline.last_change_ms());
    if (o.timeline.silent() && now - idle_since >= kRestAfterMs) {
      lock.unlock();
      o.close_device();
      lock.lock();
      // A tone made as it closed, with no key or click before it, opens it again.
      if (!o.timeline.silent()) o.woken = true;
      continue;
    }
    const double next = o.timeline.silent() ? idle_since + kRestAfterMs - now : kSoundingCheckMs;
    o.changed.wait_for(lock, std::chrono::duration<double, std::milli>(std::max(next, 1.0)));
  }
  lock.unlock();
  if (o.device.load() != 0) {
    // Closed at once, the output would end on the last buffer made, in the middle of the tone;
    // closed with the buffer that has the fade-out, on the fade's last samples. It ends on a
    // whole buffer of silence.
    const auto give_up = std::chrono::steady_clock::now() + kFadeOutWait;
    while ((!o.timeline.silent() || o.quiet_buffers.load() < 2) &&
           std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    o.close_device();
  }
  if (up) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  lock.lock();
  o.done = true;
  o.changed.notify_all();
}

void Speaker::set_muted(bool muted) {
  output_->muted.store(muted, std::memory_order_relaxed);
}

void Speaker::wake() {
  {
    std::lock_guard lock(output_->mutex);
    output_->woken = true;
    output_->woken_ms = now_ms();
  }
  output_->changed.notify_all();
}

std::string Speaker::take_problem() {
  std::lock_guard lock(output_->mutex);
  std::string told;
  told.swap(output_->problem);
  return told;
}

bool Speaker::open() const {
  return output_->device.load() != 0;
}

void Speaker::start(int hz, std::chrono::steady_clock::time_point at) {
  hz = hz > 0 ? hz : 0;
  if (hz == hz_) return;
  hz_ = hz;
  output_->timeline.change(ms(at), hz);
  // A tone with no key or click before it (there is none in the program, but a host may
  // be driven otherwise): the output opens for it all the same, a little late.
  if (hz != 0 && !open()) wake();
}

}  // namespace pc::sdl
