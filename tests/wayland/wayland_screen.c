// Finds the program's try screen in the X window that shows Weston's output, where the
// compositor put it, and reads the frame above it.
//
//   wayland_screen WINDOW
//
// Prints "X Y ROWS RRGGBB": the screen's top-left corner in the window, and the band of one
// colour right above its left end (40 pixels wide): how many rows high it is, and its colour. A
// title bar is such a band; a window without a frame has the desktop there. Exit status 1 when
// no try screen is in the window, 2 when the window cannot be read.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>

enum { kWidth = 640, kHeight = 480, kBandWidth = 40 };
static const unsigned long kWhite = 0xffffff, kRed = 0xaa0000, kBlue = 0x0000aa, kBlack = 0;

static XImage* image;

static unsigned long at(int x, int y) {
  return XGetPixel(image, x, y) & 0xffffff;
}

// The try screen with its top-left corner at (x, y): the white background, the ball's red rim
// and the blue-on-black slashes inside it, and no white just outside the corner.
static int try_screen_at(int x, int y) {
  if (at(x, y) != kWhite || at(x + 600, y + 400) != kWhite || at(x + 5, y + 5) != kWhite ||
      at(x + 9, y + 166) != kRed || at(x - 1, y + 5) == kWhite || at(x + 5, y - 1) == kWhite)
    return 0;
  int blue = 0, black = 0;
  for (int j = 162; j < 170; ++j) {
    for (int i = 118; i < 126; ++i) {
      const unsigned long c = at(x + i, y + j);
      if (c == kBlue) {
        blue = 1;
      } else if (c == kBlack) {
        black = 1;
      } else {
        return 0;
      }
    }
  }
  return blue && black;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: wayland_screen WINDOW\n");
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "wayland_screen: cannot open the display\n");
    return 2;
  }
  const Window w = strtoul(argv[1], NULL, 0);
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) ||
      !(image = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap))) {
    fprintf(stderr, "wayland_screen: cannot read window %s\n", argv[1]);
    return 2;
  }
  for (int y = 1; y + kHeight <= a.height; ++y) {
    for (int x = 1; x + kWidth <= a.width; ++x) {
      if (!try_screen_at(x, y)) continue;
      const unsigned long band = at(x, y - 1);
      int rows = 0;
      for (int k = 1; k <= y; ++k) {
        int same = 1;
        for (int i = 0; i < kBandWidth && same; ++i) same = at(x + i, y - k) == band;
        if (!same) break;
        rows = k;
      }
      printf("%d %d %d %06lx\n", x, y, rows, band);
      return 0;
    }
  }
  return 1;
}
