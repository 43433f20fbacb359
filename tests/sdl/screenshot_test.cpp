// Screenshots: the pictures folder as the desktop names it, the files' names, and the keys that
// save the screen from the window, read back with the tests' PNG reader.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "pc/graphics/palette.h"
#include "pc/host/sdl/screenshot.h"
#include "sdl/host_fixture.h"
#include "support/picture.h"

namespace pc {
namespace {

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

void expect_colour_bands(const testing_support::Picture& p) {
  ASSERT_EQ(p.width, 640);
  ASSERT_EQ(p.height, 480);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      ASSERT_EQ(p.rgb[std::size_t(y * p.width + x)], standard_palette[std::size_t(x / 40)])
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
  expect_colour_bands(testing_support::read_png(folder / "vellmora-20240305-070809-4.png"));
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
    expect_colour_bands(testing_support::read_png(folder / name));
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
  const testing_support::Picture last = testing_support::read_png(folder / *now.begin());
  EXPECT_EQ(last.rgb, std::vector<std::uint32_t>(640 * 480, 0x00AAAA));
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
