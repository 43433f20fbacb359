/* Types a flood of keys into an X window through XTest, as a real keyboard (or a stuck
   autotyper) would: the window is given the focus, then COUNT presses and releases of KEY are
   sent, as fast as the X server takes them, or spread evenly over SECONDS. When the X server has
   taken the last of them it prints that moment, as seconds since the epoch with microseconds
   (the form of bash's EPOCHREALTIME), so that the caller can time the window's owner from the
   last key rather than from this program's start.
   Usage: key_flood WINDOW_ID COUNT [SECONDS [KEY]]
   WINDOW_ID decimal or 0x hex; SECONDS 0 (the default) for as fast as it goes; KEY X keysym
   names joined by "+" ("a", the default; "Return"; "Control_L+Alt_L+f"), pressed in that order
   and let go in the reverse one. */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { kMaxChord = 8 };

static double monotonic_seconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static void sleep_until(double when) {
  double left = when - monotonic_seconds();
  if (left <= 0) return;
  struct timespec pause = {(time_t)left, (long)((left - (double)(time_t)left) * 1e9)};
  nanosleep(&pause, NULL);
}

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    fprintf(stderr, "usage: %s WINDOW_ID COUNT [SECONDS [KEY]]\n", argv[0]);
    return 2;
  }
  char* end = NULL;
  Window window = (Window)strtoul(argv[1], &end, 0);
  if (*end != '\0') {
    fprintf(stderr, "key_flood: not a window id: %s\n", argv[1]);
    return 2;
  }
  long count = strtol(argv[2], &end, 10);
  if (*end != '\0' || count < 0) {
    fprintf(stderr, "key_flood: not a count: %s\n", argv[2]);
    return 2;
  }
  double seconds = argc > 3 ? strtod(argv[3], &end) : 0.0;
  if (argc > 3 && (*end != '\0' || !(seconds >= 0.0 && seconds < 3600.0))) {
    fprintf(stderr, "key_flood: not a time in seconds: %s\n", argv[3]);
    return 2;
  }
  const char* key_name = argc > 4 ? argv[4] : "a";

  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "key_flood: cannot open display\n");
    return 1;
  }
  int event_base, error_base, major, minor;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    fprintf(stderr, "key_flood: the X server has no XTest\n");
    return 1;
  }
  KeyCode chord[kMaxChord];
  int keys = 0;
  char names[256];
  if (strlen(key_name) >= sizeof names) {
    fprintf(stderr, "key_flood: too long a key: %s\n", key_name);
    return 2;
  }
  strcpy(names, key_name);
  for (char* name = strtok(names, "+"); name != NULL; name = strtok(NULL, "+")) {
    KeySym sym = XStringToKeysym(name);
    KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    if (code == 0 || keys == kMaxChord) {
      fprintf(stderr, "key_flood: no key for %s\n", name);
      return 2;
    }
    chord[keys++] = code;
  }
  if (keys == 0) {
    fprintf(stderr, "key_flood: no key given\n");
    return 2;
  }
  XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
  XSync(display, False);

  /* Paced, the keys go in batches of about a millisecond's worth, each flushed at its time. */
  const double start = monotonic_seconds();
  const long batch = seconds > 0.0 ? (long)((double)count / (seconds * 1000.0)) + 1 : 1000;
  for (long i = 0; i < count; ++i) {
    for (int k = 0; k < keys; ++k) XTestFakeKeyEvent(display, chord[k], True, CurrentTime);
    for (int k = keys - 1; k >= 0; --k) XTestFakeKeyEvent(display, chord[k], False, CurrentTime);
    if ((i + 1) % batch == 0) {
      XFlush(display);
      if (seconds > 0.0) sleep_until(start + seconds * (double)(i + 1) / (double)count);
    }
  }
  /* Once the server answers, it has taken every key before the answer. */
  XSync(display, False);
  struct timespec last;
  clock_gettime(CLOCK_REALTIME, &last);
  XCloseDisplay(display);
  printf("%lld.%06ld\n", (long long)last.tv_sec, last.tv_nsec / 1000);
  return 0;
}
