#include "pc/host/sdl/glib_errors.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace pc::sdl {

namespace {

// GLib's own declarations, as its ABI has them: the program is not built against GLib, and
// finds it only when a library of the desktop's has brought it in.
using LogFunc = void (*)(const char* domain, int level, const char* message, void* data);
using SetDefaultHandler = LogFunc (*)(LogFunc handler, void* data);
constexpr int kLogFlagFatal = 1 << 1;
constexpr int kLogLevelError = 1 << 2;

// GLib's handler before ours, which keeps every message that does not end the program.
LogFunc glib_default = nullptr;

void say(const char* text) {
  const ssize_t written = write(STDERR_FILENO, text, std::strlen(text));
  static_cast<void>(written);  // with standard error gone there is no one to tell
}

void on_glib_message(const char* domain, int level, const char* message, void* data) {
  if ((level & (kLogFlagFatal | kLogLevelError)) == 0) {
    if (glib_default != nullptr) glib_default(domain, level, message, data);
    return;
  }
  // GLib would trap next, whatever thread this is: the program ends here instead, running
  // nothing more of a process in that state. With a window open the terminal is not the
  // console, so no terminal mode is to be put back. Nothing is allocated: the error may be that
  // memory ran out.
  say("vellmora: the window's frame failed (");
  say(message != nullptr ? message : "GLib gave up");
  say("): the program ends\n");
  _exit(1);
}

// The path GLib was loaded from, or empty. Asked for by its name, the dynamic loader would look
// for the file on the disk even when GLib is not loaded.
std::string loaded_glib() {
  std::string path;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* found) {
        const char* name = info->dlpi_name;
        if (name == nullptr || std::strstr(name, "/libglib-2.0.so.0") == nullptr) return 0;
        *static_cast<std::string*>(found) = name;
        return 1;
      },
      &path);
  return path;
}

}  // namespace

void watch_glib_errors() {
  if (glib_default != nullptr) return;
  const std::string path = loaded_glib();
  if (path.empty()) return;
  void* glib = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (glib == nullptr) return;
  if (void* set = dlsym(glib, "g_log_set_default_handler")) {
    glib_default = reinterpret_cast<SetDefaultHandler>(set)(&on_glib_message, nullptr);
  }
  // GLib stays loaded: the library that brought it in holds it.
  dlclose(glib);
}

}  // namespace pc::sdl
