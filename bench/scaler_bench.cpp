// What a frame of the desktop host costs at a large window, under SDL's software renderer (the
// one the program uses): the fit scale's sharp scaler against the whole scale's frame, measured
// in the same run, in alternating rounds, so that a shared and noisy machine weighs on both.
//
//   scaler_bench [WIDTH HEIGHT [ROUNDS [FRAMES]]]    (default 1920 1080 15 20)
//
// Three kinds of frame, each the host's own show_frame, and the fit scale's own work alone:
//   integer         the screen changed, shown at the largest whole scale (the baseline)
//   fit             the screen changed: the sharp scaler's picture made anew and copied
//   fit, unchanged  the same picture again (a message coming or going, the window exposed):
//                   only the copy
//   sharp scaler    the picture made from the screen into memory, no window
// SDL's dummy video driver gives the renderer a window surface in memory and shows nothing,
// so the window system's own copy to the screen, the same for every kind, is left out.
// Prints a Markdown table.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/graphics/framebuffer.h"
#include "pc/graphics/palette.h"
#include "pc/host/sdl/scaler.h"
#include "pc/host/sdl/sdl_host.h"
#include "pc/host/sdl/sharp_scaler.h"

namespace {

struct Kind {
  const char* name;
  pc::sdl::Scaling scaling;
  bool changed;
  std::vector<double> ms;
};

SDL_Window* the_window() {
  for (Uint32 id = 1; id < 1000; ++id) {
    if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
  }
  return nullptr;
}

// One round of `frames` frames of `kind` on a fresh host and window.
void fill(pc::Framebuffer& screen) {
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) screen.put(x, y, std::uint8_t((x / 8 + y / 8) % 16));
  }
}

bool run_round(Kind& kind, int width, int height, int frames) {
  pc::sdl::Options options;
  options.scaling = kind.scaling;
  pc::SdlHost host(options);
  pc::Framebuffer screen(640, 480);
  if (!host.open_display(screen)) return false;
  SDL_Window* window = the_window();
  if (!window) return false;
  SDL_SetWindowSize(window, width, height);
  fill(screen);
  host.show_frame();  // the window's surface at its new size, the enlarged screen made
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(SDL_GetRenderer(window), &w, &h);
  if (w != width || h != height) {
    std::fprintf(stderr, "scaler_bench: the output is %dx%d, not %dx%d\n", w, h, width, height);
    return false;
  }
  bool pointer = true;
  for (int i = 0; i < frames; ++i) {
    if (kind.changed) {
      screen.put(i % 640, 100, std::uint8_t(i % 16));
    } else {
      pointer = !pointer;  // a frame is due, the screen as it was
      host.set_pointer_visible(pointer);
    }
    const double start = host.now_ms();
    host.show_frame();
    kind.ms.push_back(host.now_ms() - start);
  }
  host.close_display();
  return true;
}

// The scaler alone, at the picture's size in an output of width x height.
void scale_round(Kind& kind, int width, int height, int frames) {
  const pc::sdl::Rect r = pc::sdl::picture_rect(pc::sdl::Scaling::fit, {width, height}, {640, 480});
  pc::Framebuffer screen(640, 480);
  fill(screen);
  pc::sdl::SharpScaler scaler;
  scaler.resize(640, 480, r.w, r.h);
  std::vector<std::uint32_t> out(std::size_t(r.w) * std::size_t(r.h));
  for (int i = 0; i < frames; ++i) {
    screen.put(i % 640, 100, std::uint8_t(i % 16));
    const auto start = SDL_GetPerformanceCounter();
    scaler.scale(screen, pc::standard_palette, out.data(), r.w * 4);
    kind.ms.push_back(double(SDL_GetPerformanceCounter() - start) * 1000.0 /
                      double(SDL_GetPerformanceFrequency()));
  }
}

double at(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(q * double(v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
  const int width = argc > 2 ? std::atoi(argv[1]) : 1920;
  const int height = argc > 2 ? std::atoi(argv[2]) : 1080;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 15;
  const int frames = argc > 4 ? std::atoi(argv[4]) : 20;
  if (width < 640 || height < 480 || rounds < 1 || frames < 1) {
    std::fputs("usage: scaler_bench [WIDTH HEIGHT [ROUNDS [FRAMES]]]\n", stderr);
    return 2;
  }
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);

  Kind kinds[] = {{"integer", pc::sdl::Scaling::integer, true, {}},
                  {"fit", pc::sdl::Scaling::fit, true, {}},
                  {"fit, unchanged", pc::sdl::Scaling::fit, false, {}},
                  {"sharp scaler alone", pc::sdl::Scaling::fit, true, {}}};
  for (int r = 0; r < rounds; ++r) {
    for (Kind& kind : kinds) {
      if (&kind == &kinds[3]) {
        scale_round(kind, width, height, frames);
      } else if (!run_round(kind, width, height, frames)) {
        std::fprintf(stderr, "scaler_bench: no window (%s)\n", SDL_GetError());
        return 1;
      }
    }
  }
  std::printf("| at %dx%d, %d rounds of %d frames | min | median | max | x integer |\n", width,
              height, rounds, frames);
  std::printf("|---|---:|---:|---:|---:|\n");
  const double baseline = at(kinds[0].ms, 0.5);
  for (const Kind& kind : kinds) {
    std::printf("| %s | %.3f ms | %.3f ms | %.3f ms | %.2f |\n", kind.name, at(kind.ms, 0.0),
                at(kind.ms, 0.5), at(kind.ms, 1.0), at(kind.ms, 0.5) / baseline);
  }
  return 0;
}
