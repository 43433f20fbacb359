#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "pc/graphics/framebuffer.h"
#include "pc/host/sdl/clock.h"
#include "pc/host/sdl/display_connection.h"
#include "pc/host/sdl/overlay.h"
#include "pc/host/sdl/scaler.h"
#include "pc/host/sdl/sharp_scaler.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace pc::sdl {

class PaletteFrame;

// The window on the desktop, its renderer and its textures, and the frames it shows: the PC's
// screen at the scale chosen, in a black frame, and a message over it for a moment.
//
// The window appears with its first frame (hidden until then), at the largest whole scale of
// the screen that fits the desktop. The screen's texture is made by make_textures alone, both
// for a new window and when the renderer's device has lost its textures; the fit scale's
// picture and the message, each of a size of its own, are made when they are next drawn.
//
// On a display none of SDL's renderers can draw on (an X display of 8 bits a pixel, its colours
// a colour map) the window draws the same frames itself, in the 16 colours alone (PaletteFrame).
class Window {
 public:
  Window(const Clock& clock, Scaling scaling, bool fullscreen);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Opens the window for `screen` (the video subsystem is up); false with SDL's reason in
  // `error` when it could not be had, and nothing is left open then.
  bool open(Framebuffer& screen, std::string& error);
  // True when a window was open.
  bool close();
  bool is_open() const { return window_ != nullptr; }
  Framebuffer* screen() const { return screen_; }
  // The window system connection behind the window, to sleep on.
  const DisplayConnection& connection() const { return connection_; }

  // Whether a frame is to be shown: the screen changed, or the window needs it again.
  bool frame_pending();
  void show_frame() { draw(); }
  // A program that waits or polls before drawing anything still gets its window, blank.
  void show_first_frame();
  double frame_interval_ms() const { return frame_interval_ms_; }
  // The pointer over the window shown or hidden, with the next frame.
  void set_pointer_visible(bool visible);
  // Whether the window has been on the screen (exposed).
  bool shown() const { return shown_; }
  // A pointer's window coordinates as the screen pixel drawn there.
  Point screen_point(int x, int y);

  // What the desktop did to the window.
  void exposed();
  void needs_redraw() { redraw_ = true; }
  void display_changed();
  // The renderer's textures lost their pixels (made anew with the next frame), or the
  // textures themselves went with the renderer's device.
  void targets_reset() { reupload_ = true; }
  void device_reset();

  // The window's own keys.
  void toggle_fullscreen();
  // Switches between the whole and the fitting scale; gives the new one.
  Scaling toggle_scaling();

  // A message over the picture, shown with the next frame and gone with the first frame after
  // its time.
  void show_message(std::string_view text);
  // When the message on the screen is to go (infinity when none is up): a sleep should end then,
  // for the frame without it.
  double message_ends_ms() const;

 private:
  bool create(Framebuffer& screen);
  void destroy();
  bool make_textures(const Framebuffer& screen);
  void draw();
  void upload();
  void update_refresh_rate();
  Size output_size();
  Rect picture_rect();
  void clear_around(const Rect& picture);
  void draw_picture(const Rect& picture);
  bool draw_sharp(const Rect& picture);
  void draw_message(const Rect& picture);
  bool message_up() const { return message_ != nullptr || !message_pixels_.pixels.empty(); }
  void drop_message();
  bool message_due() const;

  const Clock& clock_;
  const bool fullscreen_;  // at the start
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::unique_ptr<PaletteFrame> palette_frame_;  // in place of the renderer, where it has none
  bool texture_stale_ = true;                    // texture_ is not the screen as last shown
  // Fit scaling: the picture made by the sharp scaler, at its own size.
  Scaling scaling_;
  SDL_Texture* sharp_ = nullptr;
  SharpScaler sharp_scaler_;
  bool resharpen_ = true;         // sharp_ is not the screen as last shown
  DisplayConnection connection_;  // the X11 or Wayland connection, to sleep on while idle
  Framebuffer* screen_ = nullptr;
  bool pointer_visible_ = true;
  bool pointer_due_ = false;  // changed since the last frame, which shows the change
  double frame_interval_ms_ = 1000.0 / 60.0;
  bool redraw_ = false;    // the window needs the last frame again (exposed, resized)
  bool reupload_ = false;  // the texture lost its contents
  bool mapped_ = false;    // the window has been asked onto the screen, with its first frame
  bool shown_ = false;     // the window has been on the screen
  // The message over the picture: its texture (its pixels, for the palette frame), whether a
  // frame has shown it, and until when.
  SDL_Texture* message_ = nullptr;
  MessagePicture message_pixels_;
  bool message_shown_ = false;
  double message_until_ms_ = 0.0;
};

}  // namespace pc::sdl
