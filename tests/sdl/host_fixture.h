#pragma once

// What the desktop host's tests share: the host on SDL's off-screen video driver (a real
// window, renderer and event queue, without a desktop), events put into SDL's queue as a desktop
// would deliver them, and the window's pixels read back.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pc/graphics/fonts/font8x8.h"
#include "pc/host/sdl/overlay.h"
#include "pc/host/sdl/sdl_host.h"
#include "pc/machine.h"
#include "support/scoped_env.h"

namespace pc {

using test::ScopedEnv;

namespace fs = std::filesystem;

// A fresh, empty folder for one test, removed with everything in it afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = ::testing::TempDir() + "vellmora-sdl-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The characters of a message in a w x h picture of 0xRRGGBB drawn at `scale`, read back with
// the PC's font, a line each: its box is whatever is not `background` (nor the black around the
// picture), its characters the pure white in it. Empty with no message.
inline std::string read_message(const std::vector<std::uint32_t>& pixels, int w, int h, int scale,
                                std::uint32_t background) {
  int left = w, top = h, right = -1, bottom = -1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = pixels[std::size_t(y * w + x)];
      if (p == background || p == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return "";
  const int pad = sdl::kMessagePadding * scale;
  const int cell = 8 * scale;
  const int columns = (right - left + 1 - 2 * pad) / cell;
  const int rows = (bottom - top + 1 - 2 * pad) / cell;
  std::string text;
  for (int row = 0; row < rows; ++row) {
    std::string line;
    for (int col = 0; col < columns; ++col) {
      Glyph8x8 seen{};
      for (int gy = 0; gy < 8; ++gy) {
        for (int gx = 0; gx < 8; ++gx) {
          const int x = left + pad + col * cell + gx * scale + scale / 2;
          const int y = top + pad + row * cell + gy * scale + scale / 2;
          if (pixels[std::size_t(y * w + x)] == 0xFFFFFF)
            seen[std::size_t(gy)] = std::uint8_t(seen[std::size_t(gy)] | (0x80 >> gx));
        }
      }
      char c = '#';  // no glyph of the font
      for (int code = 32; code < 256; ++code) {
        if (font8x8[std::size_t(code)] == seen) {
          c = char(code);
          break;
        }
      }
      line += c;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += (row > 0 ? "\n" : "") + line;
  }
  return text;
}

class SdlHostTest : public ::testing::Test {
 protected:
  ScopedEnv video_{"SDL_VIDEODRIVER", "offscreen"};
  ScopedEnv audio_{"SDL_AUDIODRIVER", "dummy"};
  ScopedEnv volume_{"VELLMORA_VOLUME", nullptr};
  // Read-back of the window's pixels needs the renderer that keeps them.
  ScopedEnv render_{"SDL_RENDER_DRIVER", "software"};
  Framebuffer screen_{640, 480};
  std::optional<SdlHost> host_{std::in_place};
  // The PC on the host, as the program runs it: its polls and waits apply the input rules.
  Machine& m_ = machine();

  SdlHostTest() { m_.attach(*host_); }
  ~SdlHostTest() override { m_.detach(); }

  SdlHost& host() { return *host_; }
  InputPort& input() { return m_.input; }

  void use_host(sdl::Options options) {
    m_.detach();
    host_.reset();
    host_.emplace(options);
    m_.attach(*host_);
  }

  void open() {
    ASSERT_EQ(host().adapter(), Adapter::vga);
    ASSERT_TRUE(m_.open_display(screen_));
    ASSERT_NE(window(), nullptr);
  }

  static SDL_Window* window() {
    for (Uint32 id = 1; id < 10000; ++id) {
      SDL_Window* w = SDL_GetWindowFromID(id);
      if (w && std::strcmp(SDL_GetWindowTitle(w), "Vellmora I") == 0) return w;
    }
    return nullptr;
  }

  // What the window shows, as 0xRRGGBB, row after row.
  static std::vector<std::uint32_t> window_pixels(int& w, int& h) {
    SDL_Renderer* r = SDL_GetRenderer(window());
    SDL_GetRendererOutputSize(r, &w, &h);
    std::vector<std::uint32_t> pixels(std::size_t(w) * std::size_t(h));
    // The whole output, letterbox included: no logical size while reading.
    int lw, lh;
    SDL_RenderGetLogicalSize(r, &lw, &lh);
    SDL_RenderSetLogicalSize(r, 0, 0);
    SDL_RenderSetViewport(r, nullptr);
    SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4);
    SDL_RenderSetLogicalSize(r, lw, lh);
    for (auto& p : pixels) p &= 0xFFFFFF;
    return pixels;
  }

  static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

  static void push_key(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod = KMOD_NONE,
                       bool down = true) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    push(e);
  }

  static void push_text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    push(e);
  }

  // Window coordinates, as the desktop reports them; the host takes them to the screen's pixels.
  static void push_motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(window());
    e.motion.x = x;
    e.motion.y = y;
    push(e);
  }

  static void push_button(Uint8 button, bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(window());
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    push(e);
  }

  // The keys in the keyboard buffer, a key without a character as 1000 + its scan code.
  std::vector<int> codes() {
    std::vector<int> out;
    Keyboard& keyboard = input().keyboard();
    while (keyboard.ready()) {
      const int code = keyboard.read();
      out.push_back(code == 0 ? 1000 + keyboard.read() : code);
    }
    return out;
  }

  // The message the window shows, read back at `scale` over a screen of `background`.
  static std::string shown_message(int scale, std::uint32_t background) {
    int w, h;
    const std::vector<std::uint32_t> p = window_pixels(w, h);
    return read_message(p, w, h, scale, background);
  }

  static sdl::Options scaled(sdl::Scaling scaling) {
    sdl::Options options;
    options.scaling = scaling;
    return options;
  }

  // Presents whatever is pending, waiting as long as the frame pacing asks.
  void show() { m_.wait_until(host().now_ms() + 50.0); }
};

}  // namespace pc
