// The host on SDL's off-screen video driver: a real window, renderer and event queue, without a
// desktop. Events are put into SDL's queue as a desktop would deliver them.
#include "pc/host/sdl/sdl_host.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "pc/exit.h"
#include "pc/graphics/fonts/font8x8.h"
#include "pc/graphics/palette.h"
#include "pc/host/sdl/overlay.h"
#include "pc/host/sdl/scaler.h"
#include "pc/host/sdl/screenshot.h"
#include "pc/machine.h"
#include "support/raw_samples.h"
#include "support/scoped_env.h"

namespace pc {
namespace {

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

// A PNG file's picture as 0xRRGGBB, row after row; empty if it is no PNG.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

RgbPicture read_rgb_png(const fs::path& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return {};
  RgbPicture p{int(image.width), int(image.height), {}};
  for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) {
    p.pixels.push_back(std::uint32_t(bytes[i]) << 16 | std::uint32_t(bytes[i + 1]) << 8 |
                       bytes[i + 2]);
  }
  return p;
}

std::set<std::string> file_names(const fs::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Every colour in a band of its own, 40 pixels wide.
void draw_colour_bands(Framebuffer& screen) {
  for (int y = 0; y < screen.height(); ++y) {
    for (int x = 0; x < screen.width(); ++x) screen.put(x, y, std::uint8_t(x / 40 % 16));
  }
}

void expect_colour_bands(const RgbPicture& p) {
  ASSERT_EQ(p.width, 640);
  ASSERT_EQ(p.height, 480);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      ASSERT_EQ(p.pixels[std::size_t(y * p.width + x)], standard_palette[std::size_t(x / 40)])
          << "at " << x << "," << y;
    }
  }
}

TEST(PicturesFolder, AsTheDesktopNamesIt) {
  struct {
    const char* what;
    const char* xdg_pictures_dir;  // nullptr: not set
    const char* user_dirs;         // user-dirs.dirs; nullptr: none
    bool config_home;              // user-dirs.dirs in $XDG_CONFIG_HOME, not ~/.config
    bool home;                     // HOME set
    const char* expected;          // "~" for HOME; nullptr: none to be had
  } const cases[] = {
      {"XDG_PICTURES_DIR first", "/srv/shots", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", false, true,
       "/srv/shots"},
      {"a relative one is not followed", "shots", nullptr, false, true, "~/Pictures"},
      {"user-dirs.dirs under $HOME", nullptr,
       "# written by xdg-user-dirs-update\n"
       "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
       "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
       "XDG_MUSIC_DIR=\"$HOME/Musik\"\n",
       false, true, "~/Bilder"},
      {"user-dirs.dirs absolute", nullptr, "XDG_PICTURES_DIR=\"/data/pics\"\n", false, true,
       "/data/pics"},
      {"user-dirs.dirs $HOME itself", nullptr, "XDG_PICTURES_DIR=\"$HOME\"\n", false, true, "~"},
      {"user-dirs.dirs with escapes", nullptr, "XDG_PICTURES_DIR=\"$HOME/my \\\"pics\\\"\"\n",
       false, true, "~/my \"pics\""},
      {"the last line counts", nullptr,
       "XDG_PICTURES_DIR=\"$HOME/Old\"\n  XDG_PICTURES_DIR = \"$HOME/New\"\n", false, true,
       "~/New"},
      {"in $XDG_CONFIG_HOME", nullptr, "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n", true, true, "~/Fotos"},
      {"user-dirs.dirs without it", nullptr, "XDG_MUSIC_DIR=\"$HOME/Music\"\n", false, true,
       "~/Pictures"},
      {"commented out", nullptr, "# XDG_PICTURES_DIR=\"$HOME/x\"\n", false, true, "~/Pictures"},
      {"malformed", nullptr,
       "XDG_PICTURES_DIR=$HOME/a\nXDG_PICTURES_DIR=\"relative\"\n"
       "XDG_PICTURES_DIR=\"$HOMEPAGE\"\nXDG_PICTURES_DIR=\"$HOME/unclosed\n",
       false, true, "~/Pictures"},
      {"none", nullptr, nullptr, false, true, "~/Pictures"},
      {"no HOME", nullptr, nullptr, false, false, nullptr},
      {"no HOME, XDG_PICTURES_DIR set", "/srv/shots", nullptr, false, false, "/srv/shots"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir scratch;
    const fs::path home = scratch.path() / "home";
    const fs::path config = c.config_home ? scratch.path() / "config" : home / ".config";
    fs::create_directories(config);
    if (c.user_dirs) std::ofstream(config / "user-dirs.dirs") << c.user_dirs;
    ScopedEnv home_env("HOME", c.home ? home.c_str() : nullptr);
    ScopedEnv config_env("XDG_CONFIG_HOME", c.config_home ? config.c_str() : nullptr);
    ScopedEnv pictures_env("XDG_PICTURES_DIR", c.xdg_pictures_dir);
    const std::optional<fs::path> got = sdl::pictures_folder();
    if (!c.expected) {
      EXPECT_FALSE(got.has_value()) << *got;
      continue;
    }
    std::string expected = c.expected;
    if (expected.starts_with("~")) expected = home.string() + expected.substr(1);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->string(), expected);
  }
}

TEST(Screenshot, NamedForTheSecondAndNeverWritingOver) {
  ScratchDir scratch;
  const fs::path folder = scratch.path() / "not" / "yet";
  Framebuffer screen(640, 480);
  draw_colour_bands(screen);
  std::tm when{};
  when.tm_year = 2024 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 5;
  when.tm_hour = 7;
  when.tm_min = 8;
  when.tm_sec = 9;
  const auto save = [&] {
    const sdl::SavedScreenshot saved = sdl::save_screenshot(screen, folder, when);
    EXPECT_EQ(saved.error, "");
    return saved.path.filename().string();
  };
  EXPECT_EQ(save(), "vellmora-20240305-070809.png");
  EXPECT_EQ(save(), "vellmora-20240305-070809-2.png");
  std::ofstream(folder / "vellmora-20240305-070809-3.png") << "someone else's";
  EXPECT_EQ(save(), "vellmora-20240305-070809-4.png");
  std::ifstream kept(folder / "vellmora-20240305-070809-3.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "someone else's");
  expect_colour_bands(read_rgb_png(folder / "vellmora-20240305-070809-4.png"));
}

TEST(Screenshot, AFolderThatCannotBeMadeLeavesNothing) {
  ScratchDir scratch;
  std::ofstream(scratch.path() / "file") << "x";
  const sdl::SavedScreenshot saved =
      sdl::save_screenshot(Framebuffer(640, 480), scratch.path() / "file" / "pictures", std::tm{});
  EXPECT_TRUE(saved.path.empty());
  EXPECT_NE(saved.error.find((scratch.path() / "file").string()), std::string::npos) << saved.error;
  EXPECT_EQ(file_names(scratch.path()), std::set<std::string>{"file"});
}

TEST(SdlScaler, WherePictureGoesAndWhichPixelThePointerIsOn) {
  using sdl::Rect;
  using sdl::Scaling;
  const sdl::Size screen{640, 480};
  struct {
    Scaling scaling;
    sdl::Size output;
    Rect expected;
  } const rects[] = {
      {Scaling::integer, {640, 480}, {0, 0, 640, 480}},
      {Scaling::integer, {1000, 700}, {180, 110, 640, 480}},
      {Scaling::integer, {1400, 1000}, {60, 20, 1280, 960}},
      {Scaling::integer, {3840, 2160}, {640, 120, 2560, 1920}},
      {Scaling::integer, {600, 400}, {-20, -40, 640, 480}},  // a desktop smaller than the screen
      {Scaling::fit, {640, 480}, {0, 0, 640, 480}},
      {Scaling::fit, {1000, 700}, {33, 0, 933, 700}},
      {Scaling::fit, {1920, 1080}, {240, 0, 1440, 1080}},
      {Scaling::fit, {1024, 768}, {0, 0, 1024, 768}},
      {Scaling::fit, {700, 1000}, {0, 237, 700, 525}},
      {Scaling::fit, {600, 400}, {33, 0, 533, 400}},
  };
  for (const auto& c : rects) {
    SCOPED_TRACE(testing::Message()
                 << sdl::scaling_name(c.scaling) << " " << c.output.w << "x" << c.output.h);
    const Rect r = sdl::picture_rect(c.scaling, c.output, screen);
    EXPECT_EQ((std::vector<int>{r.x, r.y, r.w, r.h}),
              (std::vector<int>{c.expected.x, c.expected.y, c.expected.w, c.expected.h}));
  }

  // Window coordinates; on a desktop scaled to 200 % the drawable has twice the pixels.
  struct {
    const char* what;
    sdl::Size window, output;
    Rect picture;
    int x, y, px, py;
  } const points[] = {
      {"1x, the corner", {640, 480}, {640, 480}, {0, 0, 640, 480}, 0, 0, 0, 0},
      {"1x, the far corner", {640, 480}, {640, 480}, {0, 0, 640, 480}, 639, 479, 639, 479},
      {"2x letterboxed", {1400, 1000}, {1400, 1000}, {60, 20, 1280, 960}, 261, 121, 100, 50},
      {"in the margin", {1400, 1000}, {1400, 1000}, {60, 20, 1280, 960}, 10, 999, 0, 479},
      {"200 %, 2x on 1x", {640, 480}, {1280, 960}, {0, 0, 1280, 960}, 100, 50, 100, 50},
      {"200 %, 2x on 1x, last", {640, 480}, {1280, 960}, {0, 0, 1280, 960}, 639, 479, 639, 479},
      {"200 %, letterboxed", {700, 500}, {1400, 1000}, {60, 20, 1280, 960}, 30, 10, 0, 0},
      {"200 %, letterboxed, inside",
       {700, 500},
       {1400, 1000},
       {60, 20, 1280, 960},
       130,
       35,
       100,
       25},
      {"200 %, fit", {500, 350}, {1000, 700}, {33, 0, 933, 700}, 250, 175, 321, 240},
      {"200 %, fit, left edge", {500, 350}, {1000, 700}, {33, 0, 933, 700}, 16, 0, 0, 0},
      {"200 %, fit, next", {500, 350}, {1000, 700}, {33, 0, 933, 700}, 17, 1, 1, 2},
      {"200 %, fit, right edge", {500, 350}, {1000, 700}, {33, 0, 933, 700}, 482, 349, 639, 479},
      {"fit", {1000, 700}, {1000, 700}, {33, 0, 933, 700}, 33 + 933 / 2, 350, 320, 240},
  };
  for (const auto& c : points) {
    SCOPED_TRACE(c.what);
    const sdl::Point p = sdl::screen_point(c.x, c.y, c.window, c.output, c.picture, screen);
    EXPECT_EQ(p.x, c.px);
    EXPECT_EQ(p.y, c.py);
  }
}

TEST(SdlScaler, TheScaleIsNamedOnTheCommandLine) {
  for (const sdl::Scaling s : {sdl::Scaling::integer, sdl::Scaling::fit}) {
    EXPECT_EQ(sdl::parse_scaling(sdl::scaling_name(s)), s);
  }
  for (const char* bad : {"", "Fit", "whole", "fit "})
    EXPECT_EQ(sdl::parse_scaling(bad), std::nullopt);
}

TEST(SdlMessage, LinesOfThePcsCharacters) {
  const std::string long_name = std::string(90, 'n');
  struct {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
  } const cases[] = {
      {"one line", "Sound off", {"Sound off"}},
      {"empty", "", {}},
      {"the PC's own characters", "Caf\xC3\xA9 \xE2\x82\xAC \xC3", {"Caf\x82 ? ?"}},
      {"control characters", "a\tb\nc", {"a b c"}},
      {"broken at a space",
       "No screenshot: the folder /home/someone/Pictures/a rather long name of a folder "
       "could not be made",
       {"No screenshot: the folder /home/someone/Pictures/a rather long name of a",
        "folder could not be made"}},
      {"a word too long cut", "x " + long_name, {"x", std::string(76, 'n'), std::string(14, 'n')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sdl::message_lines(c.text), c.lines);
  }
}

// The characters of a message in a w x h picture of 0xRRGGBB drawn at `scale`, read back with
// the PC's font, a line each: its box is whatever is not `background` (nor the black around the
// picture), its characters the pure white in it. Empty with no message.
std::string read_message(const std::vector<std::uint32_t>& pixels, int w, int h, int scale,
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

TEST_F(SdlHostTest, NoDesktopMeansNoAdapter) {
  // Left alone SDL would open its off-screen driver here and report success.
  ScopedEnv no_video("SDL_VIDEODRIVER", nullptr);
  ScopedEnv no_x("DISPLAY", nullptr);
  ScopedEnv no_wayland("WAYLAND_DISPLAY", nullptr);
  ScopedEnv no_runtime("XDG_RUNTIME_DIR", nullptr);
  SdlHost bare;
  EXPECT_EQ(bare.adapter(), Adapter::none);
  EXPECT_FALSE(bare.open_display(screen_));
  EXPECT_FALSE(bare.has_mouse());
}

TEST_F(SdlHostTest, WindowIsTheScreenAtAWholeScale) {
  for (int height : {480, 350}) {
    SCOPED_TRACE(height);
    Framebuffer screen(640, height);
    ASSERT_TRUE(m_.open_display(screen));
    int w = 0, h = 0;
    SDL_GetWindowSize(window(), &w, &h);
    ASSERT_GT(w, 0);
    EXPECT_EQ(w % 640, 0);
    EXPECT_EQ(h % height, 0);
    EXPECT_EQ(w / 640, h / height);
    EXPECT_TRUE(host().has_mouse());
    m_.close_display();
    EXPECT_EQ(window(), nullptr);
    EXPECT_FALSE(host().has_mouse());
  }
}

TEST_F(SdlHostTest, FullscreenFromTheStartWhenAskedAndAltEnterLeavesIt) {
  use_host(sdl::Options{true, std::nullopt, false});
  open();
  const auto fullscreen = [] {
    return (SDL_GetWindowFlags(window()) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
           SDL_WINDOW_FULLSCREEN_DESKTOP;
  };
  EXPECT_TRUE(fullscreen());
  push_key(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT);
  m_.poll();
  EXPECT_FALSE(fullscreen());
  EXPECT_EQ(codes(), std::vector<int>{});
}

TEST_F(SdlHostTest, ShowsTheSixteenColours) {
  open();
  SDL_SetWindowSize(window(), 640, 480);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) screen_.put(x, y, std::uint8_t(x / 40));
  }
  show();
  EXPECT_FALSE(screen_.changed());
  int w, h;
  const std::vector<std::uint32_t> pixels = window_pixels(w, h);
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  const std::uint32_t expected[16] = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
  };
  for (int colour = 0; colour < 16; ++colour) {
    for (int y : {0, 479}) {
      EXPECT_EQ(pixels[std::size_t(y * w + colour * 40 + 20)], expected[colour])
          << "colour " << colour << " row " << y;
    }
  }
}

TEST_F(SdlHostTest, ResizedWindowScalesByWholePixelsInABlackFrame) {
  open();
  screen_.clear(15);
  screen_.put(0, 0, 4);
  screen_.put(639, 479, 1);
  // Room for 2x with 60 and 20 pixels to spare on each side.
  SDL_SetWindowSize(window(), 1400, 1000);
  show();
  int w, h;
  const std::vector<std::uint32_t> p = window_pixels(w, h);
  ASSERT_EQ(w, 1400);
  ASSERT_EQ(h, 1000);
  const auto at = [&](int x, int y) { return p[std::size_t(y * w + x)]; };
  EXPECT_EQ(at(59, 19), 0x000000u);
  EXPECT_EQ(at(60, 20), 0xAA0000u);
  EXPECT_EQ(at(61, 21), 0xAA0000u);
  EXPECT_EQ(at(62, 20), 0xFFFFFFu);
  EXPECT_EQ(at(1338, 978), 0x0000AAu);
  EXPECT_EQ(at(1339, 979), 0x0000AAu);
  EXPECT_EQ(at(1340, 980), 0x000000u);
}

TEST_F(SdlHostTest, AtMostOneFramePerRefreshAndThePendingOneShownByTheWait) {
  open();
  // Change and present until a present shows the frame there and then.
  std::uint8_t colour = 1;
  const double give_up = host().now_ms() + 5000.0;
  do {
    screen_.put(1, 1, colour++ & 15);
    m_.present();
    if (screen_.changed()) m_.wait_until(host().now_ms() + 1.0);
  } while (screen_.changed() && host().now_ms() < give_up);
  ASSERT_FALSE(screen_.changed()) << "no frame shown in 5 s";
  const double shown = host().now_ms();
  screen_.put(2, 2, 14);
  m_.present();
  // Only meaningful if this ran well within one refresh (60 Hz) of that frame.
  if (host().now_ms() - shown > 8.0) GTEST_SKIP() << "too slow to tell";
  EXPECT_TRUE(screen_.changed()) << "a second frame within one refresh";
  m_.wait_until(host().now_ms() + 100.0);
  EXPECT_FALSE(screen_.changed()) << "the wait did not show the pending frame";
}

TEST_F(SdlHostTest, WaitEndsAtTheDeadlineOrWithInput) {
  open();
  double deadline = host().now_ms() + 20.0;
  m_.wait_for_input(deadline);
  EXPECT_GE(host().now_ms(), deadline);
  EXPECT_FALSE(input().keyboard().ready());

  push_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  deadline = host().now_ms() + 60000.0;
  const std::uint64_t arrivals = input().arrivals();
  m_.wait_for_input(deadline);
  EXPECT_LT(host().now_ms(), deadline);
  EXPECT_GT(input().arrivals(), arrivals);
  EXPECT_EQ(codes(), std::vector<int>{27});
}

TEST_F(SdlHostTest, KeysArriveOnceEach) {
  open();
  // A desktop sends a key event and a text event for a character: one keystroke.
  push_key(SDLK_a, SDL_SCANCODE_A);
  push_text("a");
  push_key(SDLK_RETURN, SDL_SCANCODE_RETURN);
  push_key(SDLK_LEFT, SDL_SCANCODE_LEFT);
  push_text("\xC3\xA9");                                  // é
  push_key(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT);  // the host's: fullscreen
  push_key(SDLK_F12, SDL_SCANCODE_F12);
  // Ctrl+1 types nothing on the PC, though the desktop may call it text.
  push_key(SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
  push_key(SDLK_1, SDL_SCANCODE_1, KMOD_LCTRL);
  push_text("1");
  push_key(SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_NONE, false);
  push_key(SDLK_2, SDL_SCANCODE_2);
  push_text("2");
  m_.poll();
  EXPECT_EQ(codes(), (std::vector<int>{'a', 13, 1000 + 75, 130, 1000 + 134, '2'}));
}

TEST_F(SdlHostTest, AFullKeyboardBufferDropsNewKeys) {
  open();
  for (char c = 'a'; c < 'a' + 20; ++c) push_text(std::string(1, c).c_str());
  m_.poll();
  std::vector<int> expected;
  for (char c = 'a'; c < 'a' + Keyboard::kCapacity; ++c) expected.push_back(c);
  EXPECT_EQ(codes(), expected);
}

TEST_F(SdlHostTest, PointerInScreenPixelsWhateverTheScale) {
  open();
  SDL_SetWindowSize(window(), 1400, 1000);  // 2x, picture at (60, 20)
  show();
  struct {
    int wx, wy, x, y;
  } const cases[] = {
      {60 + 200, 20 + 100, 100, 50},
      {60 + 201, 20 + 101, 100, 50},
      {60, 20, 0, 0},
      {1339, 979, 639, 479},
      {10, 5, 0, 0},
      {1399, 999, 639, 479},
      {700, 2, 320, 0},
      {0, 500, 0, 240},
  };
  for (const auto& c : cases) {
    push_motion(c.wx, c.wy);
    m_.poll();
    EXPECT_EQ(input().mouse().x, c.x) << "window " << c.wx << "," << c.wy;
    EXPECT_EQ(input().mouse().y, c.y) << "window " << c.wx << "," << c.wy;
  }
}

// A screen whose odd columns have blue in them and odd rows green: in the window, a pixel's
// blue is how much of it odd columns make, its green how much odd rows do, blended or not.
void draw_odd_rows_and_columns(Framebuffer& screen) {
  for (int y = 0; y < screen.height(); ++y) {
    for (int x = 0; x < screen.width(); ++x) screen.put(x, y, std::uint8_t(x % 2 + 2 * (y % 2)));
  }
}

TEST_F(SdlHostTest, ThePictureFillsItsPlaceAndClicksLandOnThePixelDrawnThere) {
  using sdl::Scaling;
  struct {
    Scaling scaling;
    int w, h;           // 0: fullscreen (the off-screen driver's desktop is 1024x768)
    sdl::Rect picture;  // where it is drawn
  } const cases[] = {
      {Scaling::integer, 0, 0, {192, 144, 640, 480}},
      {Scaling::fit, 0, 0, {0, 0, 1024, 768}},
      {Scaling::integer, 640, 480, {0, 0, 640, 480}},
      {Scaling::integer, 1000, 700, {180, 110, 640, 480}},
      {Scaling::integer, 1400, 1000, {60, 20, 1280, 960}},
      {Scaling::integer, 1920, 1080, {320, 60, 1280, 960}},
      {Scaling::fit, 640, 480, {0, 0, 640, 480}},
      {Scaling::fit, 800, 600, {0, 0, 800, 600}},
      {Scaling::fit, 1000, 700, {33, 0, 933, 700}},
      {Scaling::fit, 700, 1000, {0, 237, 700, 525}},
      {Scaling::fit, 1280, 960, {0, 0, 1280, 960}},
      {Scaling::fit, 1400, 1000, {33, 0, 1333, 1000}},
      {Scaling::fit, 1920, 1080, {240, 0, 1440, 1080}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << sdl::scaling_name(c.scaling) << " " << c.w << "x" << c.h);
    sdl::Options options = scaled(c.scaling);
    options.fullscreen = c.w == 0;
    use_host(options);
    open();
    if (c.w > 0) SDL_SetWindowSize(window(), c.w, c.h);
    // White where the picture is, black around it.
    screen_.clear(15);
    show();
    int w, h;
    std::vector<std::uint32_t> p = window_pixels(w, h);
    ASSERT_EQ(w, c.w > 0 ? c.w : 1024);
    ASSERT_EQ(h, c.h > 0 ? c.h : 768);
    int left = w, top = h, right = -1, bottom = -1;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::uint32_t v = p[std::size_t(y * w + x)];
        if (v == 0) continue;
        ASSERT_EQ(v, 0xFFFFFFu) << "at " << x << "," << y;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
    EXPECT_EQ((std::vector<int>{left, top, right - left + 1, bottom - top + 1}),
              (std::vector<int>{c.picture.x, c.picture.y, c.picture.w, c.picture.h}));

    // A click on a window pixel lands on the PC pixel mostly drawn there: an odd column where
    // they make most of it, an even one where they make little (and the same for rows).
    draw_odd_rows_and_columns(screen_);
    show();
    p = window_pixels(w, h);
    int checked = 0, tried = 0;
    for (int y = c.picture.y; y < c.picture.y + c.picture.h; y += 3) {
      for (int x = c.picture.x + y % 4; x < c.picture.x + c.picture.w; x += 4) {
        const std::uint32_t v = p[std::size_t(y * w + x)];
        const double odd_column = double(v & 255) / 0xAA;
        const double odd_row = double(v >> 8 & 255) / 0xAA;
        ++tried;
        if (std::fabs(odd_column - 0.5) < 0.2 || std::fabs(odd_row - 0.5) < 0.2) continue;
        push_motion(x, y);
        m_.poll();
        const int px = input().mouse().x, py = input().mouse().y;
        ASSERT_EQ(px % 2 == 1, odd_column > 0.5)
            << "window " << x << "," << y << " gave " << px << "," << py << ", #" << std::hex << v;
        ASSERT_EQ(py % 2 == 1, odd_row > 0.5)
            << "window " << x << "," << y << " gave " << px << "," << py << ", #" << std::hex << v;
        ++checked;
      }
    }
    // And at the picture's corners, its corners.
    for (const auto& [x, y, px, py] :
         {std::tuple{c.picture.x, c.picture.y, 0, 0},
          std::tuple{c.picture.x + c.picture.w - 1, c.picture.y + c.picture.h - 1, 639, 479}}) {
      push_motion(x, y);
      m_.poll();
      EXPECT_EQ(input().mouse().x, px);
      EXPECT_EQ(input().mouse().y, py);
    }
    EXPECT_GT(checked, tried / 3);
    m_.close_display();
  }
}

TEST_F(SdlHostTest, FitKeepsEveryPixelSharpAndTheSameSize) {
  // Stripes a PC pixel wide, across and down.
  const auto stripes = [&](bool across) {
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) screen_.put(x, y, (across ? y : x) % 2 ? 15 : 1);
    }
  };
  const auto pure = [](std::uint32_t v) { return v == 0x0000AA || v == 0xFFFFFF; };
  struct {
    int w, h;
  } const sizes[] = {{1280, 960}, {1400, 1000}, {1920, 1080}, {2560, 1440}};
  use_host(scaled(sdl::Scaling::fit));
  open();
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.w << "x" << size.h);
    SDL_SetWindowSize(window(), size.w, size.h);
    const sdl::Rect r = sdl::picture_rect(sdl::Scaling::fit, {size.w, size.h}, {640, 480});
    const bool whole = r.w % 640 == 0;
    for (const bool across : {false, true}) {
      stripes(across);
      show();
      int w, h;
      const std::vector<std::uint32_t> p = window_pixels(w, h);
      // Along the middle row (or column) of the picture: each PC pixel has pixels of its own
      // colour, and between two of them at most one pixel blends them: not blurred.
      const int n = across ? r.h : r.w;
      std::vector<std::uint32_t> line;
      for (int i = 0; i < n; ++i) {
        const int x = across ? r.x + r.w / 2 : r.x + i;
        const int y = across ? r.y + i : r.y + r.h / 2;
        line.push_back(p[std::size_t(y * w + x)]);
      }
      int runs = 0, blended = 0;
      for (int i = 0; i < n; ++i) {
        if (!pure(line[std::size_t(i)])) {
          ++blended;
          ASSERT_TRUE(i == 0 || pure(line[std::size_t(i - 1)])) << "two blended at " << i;
        } else if (i == 0 || line[std::size_t(i - 1)] != line[std::size_t(i)]) {
          ++runs;
        }
      }
      EXPECT_EQ(runs, across ? 480 : 640);
      // A whole multiple is the screen's pixels copied; any other blends the pixels' edges, so
      // that each comes out the same size.
      if (whole) {
        EXPECT_EQ(blended, 0);
      } else {
        EXPECT_GT(blended, n / 10);
      }
    }
  }
}

TEST_F(SdlHostTest, CtrlAltFSwitchesTheScaleAndTheProgramNeverSeesIt) {
  open();
  SDL_SetWindowSize(window(), 1000, 700);
  screen_.clear(15);
  show();
  const auto left_edge = [&] {
    int w, h;
    const std::vector<std::uint32_t> p = window_pixels(w, h);
    for (int x = 0; x < w; ++x) {
      if (p[std::size_t(350 * w + x)] != 0) return x;
    }
    return -1;
  };
  EXPECT_EQ(left_edge(), 180);
  for (const auto& [edge, says] : {std::pair{33, "Scale: fit"}, std::pair{180, "Scale: integer"}}) {
    push_key(SDLK_f, SDL_SCANCODE_F, KMOD_LCTRL | KMOD_LALT);
    push_text("f");
    m_.poll();
    show();
    EXPECT_EQ(left_edge(), edge);
    EXPECT_EQ(shown_message(1, 0xFFFFFF), says);
  }
  // The right Alt, as AltGr, is no chord.
  push_key(SDLK_f, SDL_SCANCODE_F, KMOD_LCTRL | KMOD_RALT | KMOD_MODE);
  m_.poll();
  show();
  EXPECT_EQ(left_edge(), 180);
  EXPECT_EQ(codes(), std::vector<int>{});
}

TEST_F(SdlHostTest, AMessageIsShownForAMomentOverThePictureNeverInTheScreen) {
  open();
  SDL_SetWindowSize(window(), 1280, 960);  // at 2x, so is the message
  screen_.clear(2);
  show();
  EXPECT_FALSE(host().frame_pending());
  const std::vector<std::uint8_t> drawn = screen_.pixels();
  const auto message = [] { return shown_message(2, 0x00AA00); };
  push_key(SDLK_m, SDL_SCANCODE_M, KMOD_LCTRL | KMOD_LALT);
  m_.poll();
  const double pressed = host().now_ms();
  EXPECT_TRUE(host().frame_pending()) << "no frame for the message";
  show();
  EXPECT_EQ(message(), "Sound off");
  // Nothing more to draw while it is up (if this ran soon enough to tell).
  m_.wait_until(host().now_ms() + 200.0);
  if (host().now_ms() - pressed < 1500.0) {
    EXPECT_FALSE(host().frame_pending());
  }
  EXPECT_EQ(message(), "Sound off");
  // The program's screen knows nothing of it.
  EXPECT_FALSE(screen_.changed());
  EXPECT_EQ(screen_.pixels(), drawn);

  // Gone after two seconds or so, with a frame of its own.
  m_.wait_until(pressed + 2100.0);
  EXPECT_EQ(message(), "");
  EXPECT_FALSE(host().frame_pending());

  push_key(SDLK_m, SDL_SCANCODE_M, KMOD_LCTRL | KMOD_LALT);
  m_.poll();
  show();
  EXPECT_EQ(message(), "Sound on");
  EXPECT_EQ(screen_.pixels(), drawn);
  EXPECT_EQ(codes(), std::vector<int>{});
}

TEST_F(SdlHostTest, ALongWaitWakesForTheMessageToGo) {
  open();
  screen_.clear(2);
  show();
  push_key(SDLK_m, SDL_SCANCODE_M, KMOD_LCTRL | KMOD_LALT);
  m_.poll();
  show();
  const double deadline = host().now_ms() + 10000.0;
  // As the machine's waits sleep: until the deadline, or a frame is due.
  while (!host().frame_pending() && host().now_ms() < deadline) host().sleep_until(deadline);
  EXPECT_LT(host().now_ms(), deadline - 5000.0) << "slept past the message's end";
  m_.present();
  EXPECT_EQ(shown_message(1, 0x00AA00), "");
}

TEST_F(SdlHostTest, TheWindowAsksForTheDrawablesOwnPixels) {
  open();
  EXPECT_NE(SDL_GetWindowFlags(window()) & SDL_WINDOW_ALLOW_HIGHDPI, 0u);
}

TEST_F(SdlHostTest, MouseButtonsAsThePcDriverNumbersThem) {
  open();
  const std::uint64_t before = input().arrivals();
  push_button(SDL_BUTTON_LEFT, true, 10, 10);
  m_.poll();
  EXPECT_EQ(input().mouse().buttons, 1u);
  push_button(SDL_BUTTON_RIGHT, true, 10, 10);
  m_.poll();
  EXPECT_EQ(input().mouse().buttons, 3u);
  push_button(SDL_BUTTON_MIDDLE, true, 10, 10);
  m_.poll();
  EXPECT_EQ(input().mouse().buttons, 7u);
  push_button(SDL_BUTTON_LEFT, false, 10, 10);
  push_button(SDL_BUTTON_RIGHT, false, 10, 10);
  m_.wait_until(host().now_ms() + 200.0);
  EXPECT_EQ(input().mouse().buttons, 4u);
  EXPECT_GE(input().arrivals() - before, 4u);
}

TEST_F(SdlHostTest, AQuickClickIsSeenDownForAWhile) {
  // A touchpad tap: press and release together. A program polling the mouse must see it.
  open();
  push_button(SDL_BUTTON_LEFT, true, 10, 10);
  push_button(SDL_BUTTON_LEFT, false, 10, 10);
  const double pushed = host().now_ms();
  m_.poll();
  m_.poll();
  const bool quick = host().now_ms() - pushed < 20.0;
  if (quick) {
    EXPECT_EQ(input().mouse().buttons, 1u);
  }
  // And let go by itself soon after, without another event.
  const std::uint64_t arrivals = input().arrivals();
  const double give_up = host().now_ms() + 5000.0;
  while (input().mouse().buttons != 0 && host().now_ms() < give_up) m_.wait_for_input(give_up);
  EXPECT_EQ(input().mouse().buttons, 0u);
  EXPECT_GT(input().arrivals(), arrivals);
  if (!quick) GTEST_SKIP() << "too slow to see the press";
}

TEST_F(SdlHostTest, ClosingTheWindowEndsTheProgram) {
  for (Uint32 type : {Uint32(SDL_QUIT), Uint32(SDL_WINDOWEVENT)}) {
    SCOPED_TRACE(type);
    open();
    host().start_tone(440);
    SDL_Event e{};
    e.type = type;
    e.window.windowID = SDL_GetWindowID(window());
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    push(e);
    try {
      m_.wait_until(host().now_ms() + 60000.0);
      ADD_FAILURE() << "the program went on";
    } catch (const ProgramExit& exit) {
      EXPECT_EQ(exit.status, 0);
    }
    // On its way out the boot code closes the display, and the window goes.
    m_.close_display();
    EXPECT_EQ(window(), nullptr);
    EXPECT_FALSE(host().has_mouse());
    use_host({});
  }
}

TEST_F(SdlHostTest, DisplayOpensAgainAfterClosing) {
  open();
  m_.close_display();
  ASSERT_TRUE(m_.open_display(screen_));
  screen_.clear(2);
  show();
  EXPECT_FALSE(screen_.changed());
  push_text("x");
  m_.poll();
  EXPECT_EQ(codes(), std::vector<int>{'x'});
}

// Well past the buffer being made when the sound changed, and the output's own buffering.
constexpr std::size_t kSettle = 8192;

// SDL's disk driver writes what the device plays to a file, at the pace of a real device.
class SoundRecording {
 public:
  SoundRecording()
      : driver_("SDL_AUDIODRIVER", "disk"), file_("SDL_DISKAUDIOFILE", path_.c_str()) {}

  std::size_t samples_played() const {
    std::error_code ec;
    const auto n = fs::file_size(path_, ec);
    return ec ? 0 : std::size_t(n) / sizeof(float);
  }

  // Waits (for at most 10 s) until the device has played `count` more samples.
  void await(SdlHost& host, std::size_t count) const {
    const std::size_t target = samples_played() + count;
    const double give_up = host.now_ms() + 10000.0;
    while (samples_played() < target && host.now_ms() < give_up) {
      host.sleep_until(host.now_ms() + 10.0);
    }
  }

  std::vector<float> samples() const {
    std::vector<float> s;
    test::read_raw_samples(path_, s);
    return s;
  }

 private:
  // A folder of its own: another copy of the suite may be recording beside this one.
  ScratchDir dir_;
  std::string path_ = (dir_.path() / "sound.raw").string();
  ScopedEnv driver_, file_;
};

// What a host with `options` and no display plays for a tone of `hz` held a fifth of a second,
// stopped, and given time for the stop to reach the output.
std::vector<float> play_tone(int hz, const sdl::Options& options) {
  SoundRecording rec;
  {
    SdlHost h(options);  // no display: the speaker opens at the first tone
    h.start_tone(hz);
    rec.await(h, 48000 / 5);
    h.stop_tone();
    rec.await(h, kSettle);
  }
  return rec.samples();
}

TEST_F(SdlHostTest, TheToneReachesTheSoundOutputAndStops) {
  ScopedEnv loud("VELLMORA_VOLUME", "100");
  const std::vector<float> s = play_tone(1000, {});
  ASSERT_GT(s.size(), 48000u / 5) << "nothing played";

  float loudest = 0.0f;
  std::vector<std::size_t> crossings;
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i - 1] < 0.0f && s[i] >= 0.0f) crossings.push_back(i);
    loudest = std::max(loudest, std::fabs(s[i]));
  }
  EXPECT_GT(loudest, 0.1f);
  ASSERT_GT(crossings.size(), 100u);
  // 1000 Hz at 48 kHz: a period of 48 samples.
  const double period = double(crossings.back() - crossings.front()) / double(crossings.size() - 1);
  EXPECT_NEAR(period, 48.0, 0.5);
  // Played after the stop: silence.
  for (std::size_t i = s.size() - 1024; i < s.size(); ++i) ASSERT_EQ(s[i], 0.0f) << i;
}

float loudest(const std::vector<float>& s, std::size_t from, std::size_t to) {
  float peak = 0.0f;
  for (std::size_t i = from; i < std::min(to, s.size()); ++i)
    peak = std::max(peak, std::fabs(s[i]));
  return peak;
}

// The loudest sample of a 440 Hz tone played for a fifth of a second by a host with `options`,
// VELLMORA_VOLUME set to `variable`.
float tone_peak(const char* variable, const sdl::Options& options) {
  ScopedEnv volume("VELLMORA_VOLUME", variable);
  const std::vector<float> s = play_tone(440, options);
  EXPECT_GT(s.size(), 48000u / 5) << "nothing played";
  return loudest(s, 0, s.size());
}

TEST_F(SdlHostTest, NoSoundOutputIsToldOnceAndTheProgramGoesOn) {
  ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  testing::internal::CaptureStderr();
  use_host({});
  // Tones and keys ask for the output again and again; the reason is told once, by a poll.
  for (int i = 0; i < 3; ++i) {
    host().start_tone(440);
    host().stop_tone();
    const double until = host().now_ms() + 300.0;
    while (host().now_ms() < until) m_.wait_until(host().now_ms() + 10.0);
  }
  const std::string told = testing::internal::GetCapturedStderr();
  const std::string line = "vellmora: no sound: ";
  ASSERT_NE(told.find(line), std::string::npos) << told;
  EXPECT_EQ(told.find(line), told.rfind(line)) << told;
  EXPECT_NE(told.find("no-such-driver"), std::string::npos) << told;
}

TEST_F(SdlHostTest, TheVolumeSetsHowLoudTheToneIs) {
  const float full = tone_peak("100", {});
  // Full volume is nearly full scale, and never past it.
  EXPECT_GT(full, 0.8f);
  EXPECT_LT(full, 1.0f);

  struct {
    const char* what;
    const char* variable;
    sdl::Options options;  // fullscreen, volume, mute
    float expected;        // of full volume's peak
  } const cases[] = {
      // The default, a quarter of the volume, is a sixteenth of the amplitude.
      {"VELLMORA_VOLUME=25", "25", {}, 1.0f / 16.0f},
      {"VELLMORA_VOLUME=0", "0", {}, 0.0f},
      {"--volume 25 over VELLMORA_VOLUME=100", "100", {false, 25, false}, 1.0f / 16.0f},
      {"--volume 100 over a bad VELLMORA_VOLUME", "abc", {false, 100, false}, 1.0f},
      {"--mute", "100", {false, std::nullopt, true}, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const float peak = tone_peak(c.variable, c.options);
    if (c.expected == 0.0f) {
      EXPECT_EQ(peak, 0.0f);
    } else {
      EXPECT_NEAR(peak, full * c.expected, full * c.expected / 10.0f);
    }
  }
}

TEST_F(SdlHostTest, MuteSilencesAtOnceAndTheToneComesBack) {
  SoundRecording rec;
  open();
  const auto mute_key = [] {
    push_key(SDLK_m, SDL_SCANCODE_M, KMOD_LCTRL | KMOD_LALT);
    // Should the desktop call it text, that is not the program's either.
    push_text("m");
  };
  host().start_tone(1000);
  rec.await(host(), kSettle);
  mute_key();
  m_.poll();
  const std::size_t muted_at = rec.samples_played();
  rec.await(host(), kSettle);
  const std::size_t muted_until = rec.samples_played();

  mute_key();
  m_.poll();
  const std::size_t unmuted_at = rec.samples_played();
  rec.await(host(), kSettle);
  host().stop_tone();
  EXPECT_EQ(codes(), std::vector<int>{});

  const std::vector<float> s = rec.samples();
  ASSERT_GE(s.size(), unmuted_at + kSettle);
  EXPECT_GT(loudest(s, 0, muted_at), 0.03f) << "not heard before muting";
  EXPECT_EQ(loudest(s, muted_at + kSettle / 2, muted_until), 0.0f) << "heard while muted";
  EXPECT_GT(loudest(s, unmuted_at + kSettle / 2, s.size()), 0.03f) << "not heard again";
}

TEST_F(SdlHostTest, TheOutputRestsInSilenceAndWakesWholeForTheNextTone) {
  SoundRecording rec;
  open();
  host().start_tone(1000);
  rec.await(host(), kSettle);
  host().stop_tone();
  // The file output writes for as long as it is open: once it has held still for a while
  // (many of its buffers' time), it has been closed.
  const auto closed = [&] {
    const std::size_t before = rec.samples_played();
    m_.wait_until(host().now_ms() + 200.0);
    return rec.samples_played() == before;
  };
  EXPECT_FALSE(closed()) << "closed at once, not after a silence";
  const auto rest = [&] {
    const double give_up = host().now_ms() + 10000.0;
    bool rested = false;
    while (!rested && host().now_ms() < give_up) rested = closed();
    return rested;
  };
  ASSERT_TRUE(rest()) << "still open 10 s after the tone";

  // A key opens it again (the file output starts its file anew), and the tone that follows
  // the key at once plays whole, however long the opening takes.
  push_key(SDLK_RETURN, SDL_SCANCODE_RETURN);
  m_.poll();
  // Held for the wait's length, however late the wait wakes on a busy machine.
  constexpr double held = 100.0;
  host().start_tone(1000);
  m_.wait_until(host().now_ms() + held);
  host().stop_tone();
  rec.await(host(), 48000 / 10 + kSettle);
  const std::vector<float> s = rec.samples();
  std::size_t first = s.size(), last = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (std::fabs(s[i]) < 1e-3f) continue;
    first = std::min(first, i);
    last = i;
  }
  ASSERT_LT(first, s.size()) << "the tone after the key was not heard";
  EXPECT_GE(double(last - first) / 48.0, held - 0.1) << "the tone was cut short";

  // A click alone opens it too.
  ASSERT_TRUE(rest()) << "still open 10 s after the second tone";
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.button = SDL_BUTTON_LEFT;
  click.button.state = SDL_PRESSED;
  push(click);
  m_.poll();
  EXPECT_FALSE(closed()) << "a click did not open the output";
  EXPECT_EQ(codes(), std::vector<int>{13});
}

TEST_F(SdlHostTest, ScreenshotKeysSaveTheScreenUnderNewNames) {
  ScratchDir home;
  ScopedEnv home_env("HOME", home.path().c_str());
  ScopedEnv config_env("XDG_CONFIG_HOME", nullptr);
  ScopedEnv pictures_env("XDG_PICTURES_DIR", nullptr);
  open();
  // Shown at twice the size: the picture is still the screen's own.
  SDL_SetWindowSize(window(), 1400, 1000);
  draw_colour_bands(screen_);
  show();
  push_key(SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN);
  push_key(SDLK_s, SDL_SCANCODE_S, KMOD_LCTRL | KMOD_LALT);
  push_text("s");
  push_key(SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN);
  ::testing::internal::CaptureStderr();
  m_.poll();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(codes(), std::vector<int>{});

  const fs::path folder = home.path() / "Pictures";
  const std::set<std::string> names = file_names(folder);
  ASSERT_EQ(names.size(), 3u);
  const std::regex pattern(R"(vellmora-\d{8}-\d{6}(-[23])?\.png)");
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(std::regex_match(name, pattern));
    expect_colour_bands(read_rgb_png(folder / name));
  }

  // The window tells the last one's name; and one taken with a message up has none in it.
  screen_.clear(3);
  show();
  int w, h;
  std::vector<std::uint32_t> p = window_pixels(w, h);
  const std::string said = read_message(p, w, h, 2, 0x00AAAA);
  ASSERT_TRUE(said.starts_with("Screenshot saved: ")) << said;
  EXPECT_EQ(names.count(said.substr(18)), 1u) << said;
  push_key(SDLK_s, SDL_SCANCODE_S, KMOD_LCTRL | KMOD_LALT);
  m_.poll();
  show();
  std::set<std::string> now = file_names(folder);
  ASSERT_EQ(now.size(), 4u);
  for (const std::string& name : names) now.erase(name);
  p = window_pixels(w, h);
  EXPECT_EQ(read_message(p, w, h, 2, 0x00AAAA), "Screenshot saved: " + *now.begin());
  const RgbPicture last = read_rgb_png(folder / *now.begin());
  EXPECT_EQ(last.pixels, std::vector<std::uint32_t>(640 * 480, 0x00AAAA));
}

TEST_F(SdlHostTest, AScreenshotThatCannotBeSavedSaysSoOnceAndNothingElse) {
  ScratchDir scratch;
  std::ofstream(scratch.path() / "file") << "x";
  const std::string not_a_folder = (scratch.path() / "file" / "Pictures").string();
  struct {
    const char* what;
    const char* home;
    const char* pictures;
    const char* says;
  } const cases[] = {
      {"no home", nullptr, nullptr, "HOME"},
      {"no folder to be made", nullptr, not_a_folder.c_str(), not_a_folder.c_str()},
  };
  open();
  SDL_SetWindowSize(window(), 640, 480);
  screen_.clear(3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv home_env("HOME", c.home);
    ScopedEnv config_env("XDG_CONFIG_HOME", nullptr);
    ScopedEnv pictures_env("XDG_PICTURES_DIR", c.pictures);
    push_key(SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN);
    push_key(SDLK_x, SDL_SCANCODE_X);
    push_text("x");
    ::testing::internal::CaptureStderr();
    m_.poll();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    // And on the screen, in the same words.
    show();
    const std::string shown = shown_message(1, 0x00AAAA);
    EXPECT_TRUE(shown.starts_with("No screenshot: ")) << shown;
    if (shown.find('\n') == std::string::npos) {
      EXPECT_EQ("vellmora: n" + shown.substr(1) + "\n", said);
    }
    // The program goes on, and the next key is its own.
    EXPECT_EQ(codes(), std::vector<int>{'x'});
  }
  EXPECT_EQ(file_names(scratch.path()), std::set<std::string>{"file"});
}

}  // namespace
}  // namespace pc
