#include "pc/host/sdl/screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>

#include "png/png_writer.h"

namespace pc::sdl {

namespace fs = std::filesystem;

namespace {

// Screenshots taken in the same second as a hundred before them are not worth a name.
constexpr int kMostPerSecond = 100;

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

// The folder on a line `XDG_PICTURES_DIR="$HOME/Pictures"` of user-dirs.dirs: the file is for
// shells to read, and its writer puts "$HOME" at the start or an absolute path, quoted, with
// backslashes before the characters a shell would take otherwise. Anything else is no folder.
std::optional<fs::path> user_dirs_entry(std::string_view line,
                                        const std::optional<fs::path>& home) {
  constexpr std::string_view kKey = "XDG_PICTURES_DIR";
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  const auto skip_blanks = [&] {
    while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  };
  skip_blanks();
  if (!line.starts_with(kKey)) return std::nullopt;
  line.remove_prefix(kKey.size());
  skip_blanks();
  if (!line.starts_with('=')) return std::nullopt;
  line.remove_prefix(1);
  skip_blanks();
  if (!line.starts_with('"')) return std::nullopt;
  line.remove_prefix(1);
  std::string value;
  bool closed = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      value += line[++i];
    } else if (line[i] == '"') {
      closed = true;
      break;
    } else {
      value += line[i];
    }
  }
  if (!closed) return std::nullopt;
  constexpr std::string_view kHome = "$HOME";
  if (std::string_view(value).starts_with(kHome)) {
    const std::string_view rest = std::string_view(value).substr(kHome.size());
    if (!home || !(rest.empty() || rest.front() == '/')) return std::nullopt;
    return fs::path(home->string() + std::string(rest));
  }
  if (value.empty() || value.front() != '/') return std::nullopt;
  return fs::path(value);
}

std::optional<fs::path> from_user_dirs(const std::optional<fs::path>& home) {
  fs::path file;
  if (const auto config = env("XDG_CONFIG_HOME"); config && fs::path(*config).is_absolute()) {
    file = fs::path(*config) / "user-dirs.dirs";
  } else if (home) {
    file = *home / ".config" / "user-dirs.dirs";
  } else {
    return std::nullopt;
  }
  std::ifstream in(file);
  std::optional<fs::path> found;
  // As a shell reading it would, the last line that sets it counts.
  for (std::string line; std::getline(in, line);) {
    if (auto entry = user_dirs_entry(line, home)) found = std::move(entry);
  }
  return found;
}

}  // namespace

std::optional<fs::path> pictures_folder() {
  // Relative paths in these variables are not meant to be followed.
  if (const auto dir = env("XDG_PICTURES_DIR"); dir && fs::path(*dir).is_absolute()) {
    return fs::path(*dir);
  }
  std::optional<fs::path> home;
  if (const auto h = env("HOME")) home = fs::path(*h);
  if (auto dir = from_user_dirs(home)) return dir;
  if (home) return *home / "Pictures";
  return std::nullopt;
}

std::string screenshot_name(const std::tm& when, int n) {
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &when);
  std::string name = std::string("vellmora-") + stamp;
  if (n > 1) name += "-" + std::to_string(n);
  return name + ".png";
}

SavedScreenshot save_screenshot(const Framebuffer& screen, const fs::path& folder,
                                const std::tm& when) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return {{}, "cannot make the folder " + folder.string() + ": " + ec.message()};
  for (int n = 1; n <= kMostPerSecond; ++n) {
    const fs::path path = folder / screenshot_name(when, n);
    // Taking the name first, in one step, is what keeps an existing file from being written
    // over, even one that appears meanwhile.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return {{}, "cannot write in " + folder.string() + ": " + std::strerror(errno)};
    ::close(fd);
    errno = 0;
    if (!png::write_screen(screen, path.string())) {
      const int error = errno;
      fs::remove(path, ec);
      return {{},
              "cannot write " + path.string() +
                  (error != 0 ? std::string(": ") + std::strerror(error) : std::string())};
    }
    return {path, {}};
  }
  return {{}, "too many screenshots in one second in " + folder.string()};
}

// The screen as the program drew it, at its own size and in its own colours, not the window.
// Writing it takes a few milliseconds, here and now: a wait it falls into still ends on time.
std::string take_screenshot(const Framebuffer& screen) {
  const std::optional<fs::path> folder = pictures_folder();
  const auto failed = [](const std::string& why) {
    std::fprintf(stderr, "vellmora: no screenshot: %s\n", why.c_str());
    return "No screenshot: " + why;
  };
  if (!folder) return failed("HOME is not set, so there is no pictures folder");
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const SavedScreenshot saved = save_screenshot(screen, *folder, local);
  if (saved.path.empty()) return failed(saved.error);
  return "Screenshot saved: " + saved.path.filename().string();
}

}  // namespace pc::sdl
