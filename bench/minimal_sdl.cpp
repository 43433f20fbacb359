// The least a desktop program can do, to measure ours against: a 640x480 window like ours, one
// white frame presented, then asleep in SDL_WaitEvent until the window is closed. It draws the
// way ours does, with SDL's software renderer straight into the window system's framebuffer.
//
//   minimal_sdl [--poll] [--audio]
//     --poll   instead of sleeping in SDL_WaitEvent, look for events every millisecond: the
//              cheapest loop for a program that must keep polling, as ours does
//     --audio  also keep a silent sound output running, as our speaker does

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <poll.h>

#include <cstdio>
#include <cstring>

namespace {

void silence(void*, Uint8* stream, int bytes) {
  std::memset(stream, 0, std::size_t(bytes));
}

bool quit_event(const SDL_Event& e) {
  return e.type == SDL_QUIT ||
         (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE);
}

}  // namespace

int main(int argc, char** argv) {
  bool polling = false, audio = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--poll") == 0) {
      polling = true;
    } else if (std::strcmp(argv[i], "--audio") == 0) {
      audio = true;
    } else {
      std::fprintf(stderr, "usage: minimal_sdl [--poll] [--audio]\n");
      return 2;
    }
  }
  SDL_SetMainReady();
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "minimal_sdl: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("Minimal SDL", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, 640, 480, SDL_WINDOW_RESIZABLE);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  if (!renderer) {
    std::fprintf(stderr, "minimal_sdl: %s\n", SDL_GetError());
    return 1;
  }
  SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);

  SDL_AudioDeviceID device = 0;
  if (audio && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    // What our speaker asks for: 48 kHz mono floats, buffers of about 11 ms.
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = silence;
    SDL_AudioSpec have{};
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_ANY_CHANGE);
    if (device != 0) SDL_PauseAudioDevice(device, 0);
  }

  SDL_Event e;
  for (bool running = true; running;) {
    if (polling) {
      while (SDL_PollEvent(&e))
        if (quit_event(e)) running = false;
      ::poll(nullptr, 0, 1);
    } else if (SDL_WaitEvent(&e) && quit_event(e)) {
      running = false;
    }
  }
  if (device != 0) SDL_CloseAudioDevice(device);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
