#pragma once

namespace pc::sdl {

// GLib comes into the program with the Wayland window's frame (libdecor's cairo plugin draws it
// with pango), and GLib ends a process at once, by a breakpoint trap, when one of its calls
// cannot go on: a thread pango needs that cannot be started (the user's limit of processes
// reached), say. Once GLib is loaded, such an error ends the program with status 1 and one line
// of ours that says what failed, rather than a trap. GLib's other messages are GLib's as before.
// Does nothing when GLib is not loaded (on X11); called again, it changes nothing.
void watch_glib_errors();

}  // namespace pc::sdl
