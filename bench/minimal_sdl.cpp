// The least a desktop program can do, to measure ours against: a 640x480 window like ours, one
// white frame presented, then asleep in SDL_WaitEvent until the window is closed. It draws the
// way ours does: SDL's software renderer straight into the window system's framebuffer, the
// picture written into a streaming texture of the same size and format as ours, copied to the
// window and presented once.
//
//   minimal_sdl [--poll] [--audio]
//     --poll   instead of sleeping in SDL_WaitEvent, look for events every millisecond: the
//              cheapest loop for a program that must keep polling, as ours does
//     --audio  also keep a silent sound output running, as our speaker does, opened as ours
//              is once the first frame is out

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <poll.h>

#include <cstdint>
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
  // The hints ours gives that change what SDL does at its start: no signal handlers, the
  // screen saver left alone (holding it off is a D-Bus call on a desktop), the compositor
  // left on, and no OpenGL behind the software renderer.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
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
  SDL_Texture* texture =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 640, 480);
  void* pixels = nullptr;
  int pitch = 0;
  if (!texture || SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) {
    std::fprintf(stderr, "minimal_sdl: %s\n", SDL_GetError());
    return 1;
  }
  for (int y = 0; y < 480; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
    for (int x = 0; x < 640; ++x) row[x] = 0xFFFFFFFFu;
  }
  SDL_UnlockTexture(texture);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);

  SDL_AudioDeviceID device = 0;
  if (audio && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    // What our speaker asks for: 48 kHz mono floats, buffers of about 11 ms, at the rate and
    // buffer size the device likes.
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = silence;
    SDL_AudioSpec have{};
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                 SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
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
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
