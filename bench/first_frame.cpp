// When a program's first frame is on the screen, as the X server has it: polls every
// millisecond for a viewable window of the given title with one pixel of the given colour.
// Prints that moment in milliseconds since START (seconds since the epoch, as bash's
// $EPOCHREALTIME gives it just before starting the program).
//
//   first_frame TITLE X Y RRGGBB START [TIMEOUT_S]
//
// Exit status 1 when the timeout (default 20 s) passes first.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// A pixel of a window that is not viewable yet is an error we expect, and ignore.
int ignore_error(Display*, XErrorEvent*) {
  return 0;
}

double epoch_seconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string property_text(Display* d, Window w, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(d, w, property, 0, 256, False, AnyPropertyType, &type, &format, &items,
                         &after, &data) == Success &&
      data != nullptr) {
    if (format == 8) text.assign(reinterpret_cast<char*>(data), items);
    XFree(data);
  }
  return text;
}

bool viewable(Display* d, Window w) {
  XWindowAttributes a{};
  return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// The viewable window with this title among the root's children and grandchildren (a window
// manager puts a frame around it), or None. Looked for afresh every time: SDL may replace its
// first window by another (to change the kind of renderer it can take).
Window find_window(Display* d, Window parent, const std::string& title, Atom net_name, int depth) {
  Window root_return = None, parent_return = None, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, parent, &root_return, &parent_return, &children, &count)) return None;
  Window found = None;
  for (unsigned i = 0; i < count && found == None; ++i) {
    if (property_text(d, children[i], net_name) == title ||
        property_text(d, children[i], XA_WM_NAME) == title) {
      if (viewable(d, children[i])) found = children[i];
    } else if (depth > 0) {
      found = find_window(d, children[i], title, net_name, depth - 1);
    }
  }
  if (children) XFree(children);
  return found;
}

bool shows(Display* d, Window w, int x, int y, unsigned long rgb) {
  XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return false;
  const unsigned long p = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return (p & 0xFFFFFF) == rgb;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 || argc > 7) {
    std::fprintf(stderr, "usage: first_frame TITLE X Y RRGGBB START [TIMEOUT_S]\n");
    return 2;
  }
  const std::string title = argv[1];
  const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
  const unsigned long rgb = std::strtoul(argv[4], nullptr, 16);
  const double start = std::strtod(argv[5], nullptr);
  const double deadline = epoch_seconds() + (argc == 7 ? std::strtod(argv[6], nullptr) : 20.0);

  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "first_frame: cannot open the display\n");
    return 2;
  }
  XSetErrorHandler(ignore_error);
  const Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);

  while (epoch_seconds() < deadline) {
    const Window w = find_window(d, DefaultRootWindow(d), title, net_name, 1);
    if (w != None && shows(d, w, x, y, rgb)) {
      std::printf("%.1f\n", (epoch_seconds() - start) * 1e3);
      XCloseDisplay(d);
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::fprintf(stderr, "first_frame: no window \"%s\" showing #%06lx at (%d, %d) in time\n",
               title.c_str(), rgb, x, y);
  XCloseDisplay(d);
  return 1;
}
