/* Asks an X window to close as a window manager's close button does (WM_DELETE_WINDOW), and
   prints when the request left for the X server, as seconds since the epoch with microseconds
   (the form of bash's EPOCHREALTIME), so that the caller can time the owner's reaction from the
   moment it was asked rather than from this program's own start-up.
   Usage: close_request WINDOW_ID (decimal or 0x hex). */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s WINDOW_ID\n", argv[0]);
    return 2;
  }
  Window window = (Window)strtoul(argv[1], NULL, 0);
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "close_request: cannot open display\n");
    return 1;
  }
  XEvent event = {0};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
  event.xclient.data.l[1] = CurrentTime;
  /* Everything but the message itself is settled first, so that the time is that of the send. */
  XSync(display, False);
  struct timespec sent;
  clock_gettime(CLOCK_REALTIME, &sent);
  Status ok = XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  if (!ok) return 1;
  printf("%lld.%06ld\n", (long long)sent.tv_sec, sent.tv_nsec / 1000);
  return 0;
}
