#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "pc/graphics/framebuffer.h"

namespace pc::sdl {

// The user's pictures folder, as the desktop's XDG user directories have it: $XDG_PICTURES_DIR,
// else XDG_PICTURES_DIR in user-dirs.dirs (in $XDG_CONFIG_HOME, or ~/.config), else
// ~/Pictures. Nothing when it takes a home folder and $HOME is not set.
std::optional<std::filesystem::path> pictures_folder();

// The name of the n-th picture taken in one second (n from 1): vellmora-YYYYMMDD-HHMMSS.png,
// then -2, -3 ... before the extension.
std::string screenshot_name(const std::tm& when, int n);

struct SavedScreenshot {
  std::filesystem::path path;  // empty when nothing was saved
  std::string error;           // why, in a few words
};

// Writes the screen as a PNG under a name of its own in `folder` (made if missing); never
// overwrites a file. A failure leaves nothing behind.
SavedScreenshot save_screenshot(const Framebuffer& screen, const std::filesystem::path& folder,
                                const std::tm& when);

// The screenshot a key asks for: the screen saved into the pictures folder now, under the
// local time's name. Gives what the window says of it; a failure is also told on standard error.
std::string take_screenshot(const Framebuffer& screen);

}  // namespace pc::sdl
