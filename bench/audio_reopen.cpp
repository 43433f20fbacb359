// What opening the sound output again costs: SDL_OpenAudioDevice as our speaker opens it (48 kHz
// mono floats, buffers of 512 samples, the rate and the buffer size the device's own if it
// prefers), started at once, until its first callback, then closed; over and over, a pause
// between, on whatever driver SDL_AUDIODRIVER names.
//
//   audio_reopen [CYCLES [PAUSE_MS]]     (default 20 cycles, 200 ms apart)
//
// Prints the driver, then "open", "first_callback" (from the start of the open) and "close",
// each as MIN MEDIAN MAX in milliseconds.

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<Clock::rep> called_at{0};

void silence(void*, Uint8* stream, int bytes) {
  std::memset(stream, 0, std::size_t(bytes));
  Clock::rep none = 0;
  called_at.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
}

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void print_spread(const char* name, std::vector<double>& v) {
  std::sort(v.begin(), v.end());
  std::printf("%s %.3f %.3f %.3f\n", name, v.front(), v[v.size() / 2], v.back());
}

}  // namespace

int main(int argc, char** argv) {
  const int cycles = argc > 1 ? std::atoi(argv[1]) : 20;
  const int pause_ms = argc > 2 ? std::atoi(argv[2]) : 200;
  if (cycles < 1 || pause_ms < 0) {
    std::fprintf(stderr, "usage: audio_reopen [CYCLES [PAUSE_MS]]\n");
    return 2;
  }
  SDL_SetMainReady();
  if (SDL_Init(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "audio_reopen: %s\n", SDL_GetError());
    return 1;
  }
  std::vector<double> open, first, close;
  for (int i = 0; i < cycles; ++i) {
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = silence;
    SDL_AudioSpec have{};
    called_at.store(0);
    const Clock::time_point start = Clock::now();
    const SDL_AudioDeviceID device =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device == 0) {
      std::fprintf(stderr, "audio_reopen: %s\n", SDL_GetError());
      return 1;
    }
    SDL_PauseAudioDevice(device, 0);
    const Clock::time_point opened = Clock::now();
    while (called_at.load() == 0) {
      if (Clock::now() - start > std::chrono::seconds(5)) {
        std::fprintf(stderr, "audio_reopen: no callback within 5 s\n");
        return 1;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    const Clock::time_point called{Clock::duration(called_at.load())};
    const Clock::time_point closing = Clock::now();
    SDL_CloseAudioDevice(device);
    const Clock::time_point closed = Clock::now();
    open.push_back(ms(opened - start));
    first.push_back(ms(called - start));
    close.push_back(ms(closed - closing));
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
  }
  std::printf("driver %s\n", SDL_GetCurrentAudioDriver());
  print_spread("open", open);
  print_spread("first_callback", first);
  print_spread("close", close);
  SDL_Quit();
  return 0;
}
