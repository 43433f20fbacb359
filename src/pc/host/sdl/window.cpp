// The desktop host's window: what it shows, at which scale, and the message over the picture.
#include "pc/host/sdl/window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "pc/graphics/palette.h"
#include "pc/host/sdl/names.h"
#include "pc/host/sdl/overlay.h"

namespace pc::sdl {

namespace {

std::uint32_t argb(std::uint32_t rgb) {
  return 0xFF000000u | rgb;
}

// How long a message stays over the picture.
constexpr double kMessageMs = 2000.0;

SDL_Rect sdl_rect(const Rect& r) {
  return {r.x, r.y, r.w, r.h};
}

// Where a message of `w` x `h` pixels goes over the picture: at its foot, at the whole scale
// nearest the picture's (in the output's pixels, so twice the size on a desktop scaled to
// 200 %), within it wherever it fits.
Rect message_rect(const Rect& picture, int screen_h, int w, int h) {
  const int scale = std::max(1, int(std::lround(double(picture.h) / screen_h)));
  return {picture.x + (picture.w - w * scale) / 2,
          picture.y + picture.h - (h + kMessagePadding) * scale, w * scale, h * scale};
}

}  // namespace

// The frames drawn into the window by the window system's own calls, in its colours: for a
// display that has its colours in a colour map (8 bits a pixel), where SDL's renderers find no
// way to draw. The picture is the renderer's, but in the 16 colours alone: at a scale that is
// not whole every window pixel takes the PC pixel that covers its middle (as a click there
// does), and the message is its box and its characters in the nearest of them.
class PaletteFrame {
 public:
  // None when the window is not an X11 one.
  static std::unique_ptr<PaletteFrame> make(SDL_Window* window);
  // The id of the visual of the display `window` is on, as SDL's hint takes it ("" off X11).
  static std::string display_visual(SDL_Window* window);
  virtual ~PaletteFrame() = default;
  // The screen at `picture` of an output of `output` pixels, black around it, and `message`
  // over it at `message_at` when it has pixels.
  virtual void draw(const Framebuffer& screen, Size output, const Rect& picture,
                    const MessagePicture& message, const Rect& message_at) = 0;
};

Window::Window(const Clock& clock, Scaling scaling, bool fullscreen)
    : clock_(clock), fullscreen_(fullscreen), scaling_(scaling) {}

Window::~Window() {
  destroy();
}

bool Window::open(Framebuffer& screen, std::string& error) {
  if (!create(screen)) {
    error = SDL_GetError();
    destroy();
    return false;
  }
  screen_ = &screen;
  SDL_ShowCursor(pointer_visible_ ? SDL_ENABLE : SDL_DISABLE);
  pointer_due_ = false;
  SDL_StartTextInput();
  // The window appears with its first frame: the screen as the program has drawn it by its
  // first wait or poll (see show_first_frame), not the blank one it starts from.
  return true;
}

bool Window::create(Framebuffer& screen) {
  const int w = screen.width();
  const int h = screen.height();
  if (w <= 0 || h <= 0) return false;
  SDL_Rect usable{0, 0, w, h};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  // On a desktop smaller than the screen, as large as fits: all of it to be seen and clicked.
  const Size size = window_size({usable.w, usable.h}, {w, h});

  // Hidden until it has a picture to show (see draw); a renderer may also replace the first
  // window it gets.
  const auto make_window = [&] {
    window_ =
        SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h,
                         SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN |
                             (fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (window_) SDL_SetWindowMinimumSize(window_, std::min(w, size.w), std::min(h, size.h));
    return window_ != nullptr;
  };
  if (!make_window()) return false;
  // A 640x480 picture scaled by whole pixels is a few milliseconds for the software renderer,
  // and it loads no GPU driver, which would write its shader cache into the user's home.
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) {
    // None of SDL's renderers draws on this display (one of 8 bits a pixel, its colours a
    // colour map): the window draws its frames itself. Should that fail too, SDL's reason is
    // the one to tell.
    const std::string why = SDL_GetError();
    // SDL gives its window a visual of its own choosing (on an 8-bit display a DirectColor
    // one) and a colour map of the window's own, which shows only while a window manager has
    // it installed (and every other window in false colours then). The window is made again on
    // the display's default visual, whose colour map is the display's: the 16 colours show in
    // it as they are, beside everyone else's.
    const std::string visual = PaletteFrame::display_visual(window_);
    if (!visual.empty()) {
      SDL_DestroyWindow(window_);
      SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, visual.c_str());
      make_window();
      SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, nullptr);
      if (window_) palette_frame_ = PaletteFrame::make(window_);
    }
    if (!palette_frame_) {
      SDL_SetError("%s", why.c_str());
      return false;
    }
  }
  // The picture's place is worked out at every frame from the drawable's own pixels (see
  // picture_rect), and the pointer's from there; the renderer draws in those pixels.
  if (renderer_ && !make_textures(screen)) return false;
  update_refresh_rate();
  connection_ = display_connection(window_);
  return true;
}

// The screen's texture, made anew; the sharp picture and the message go, to be made when next
// needed. Every texture is the screen's again with the next frame.
bool Window::make_textures(const Framebuffer& screen) {
  if (texture_) SDL_DestroyTexture(texture_);
  if (sharp_) SDL_DestroyTexture(sharp_);
  if (message_) SDL_DestroyTexture(message_);
  sharp_ = nullptr;
  message_ = nullptr;
  reupload_ = true;
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               screen.width(), screen.height());
  if (!texture_) return false;
  SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  // Opaque: copied, not blended, which is also the faster copy.
  SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
  return true;
}

// The textures are gone with the device: make the screen's anew, the enlarged screen when it
// is next needed, and the message goes.
void Window::device_reset() {
  if (screen_ && renderer_) make_textures(*screen_);
}

void Window::destroy() {
  mapped_ = false;
  shown_ = false;
  if (message_) SDL_DestroyTexture(message_);
  message_pixels_ = {};
  palette_frame_.reset();
  if (sharp_) SDL_DestroyTexture(sharp_);
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  message_ = nullptr;
  message_shown_ = false;
  sharp_ = nullptr;
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  connection_ = {};
}

bool Window::close() {
  screen_ = nullptr;
  if (!window_) return false;
  destroy();
  return true;
}

void Window::update_refresh_rate() {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window_);
  int hz = 0;
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) hz = mode.refresh_rate;
  frame_interval_ms_ = 1000.0 / (hz > 0 ? hz : 60);
}

void Window::exposed() {
  shown_ = true;
  redraw_ = true;
}

void Window::display_changed() {
  update_refresh_rate();
  redraw_ = true;
}

// Until the window is up, only a screen the program has drawn on is worth showing.
bool Window::frame_pending() {
  return screen_ != nullptr && (renderer_ != nullptr || palette_frame_ != nullptr) &&
         (screen_->changed() || pointer_due_ ||
          (mapped_ && (redraw_ || reupload_ || message_due())));
}

void Window::show_first_frame() {
  if (window_ && !mapped_) draw();
}

// The screen's own texture, brought up to the screen when a frame needs it.
void Window::upload() {
  if (!texture_stale_) return;
  const int w = screen_->width();
  const int h = screen_->height();
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* src = std::as_const(*screen_).row(y);
    auto* dst = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) +
                                                 std::ptrdiff_t(y) * pitch);
    for (int x = 0; x < w; ++x) dst[x] = argb(standard_palette[src[x] & 15]);
  }
  SDL_UnlockTexture(texture_);
  texture_stale_ = false;
}

// The drawable's pixels: the palette frame draws in the window's own, as X11 has them.
Size Window::output_size() {
  Size output;
  if (renderer_) {
    SDL_GetRendererOutputSize(renderer_, &output.w, &output.h);
  } else if (window_) {
    SDL_GetWindowSize(window_, &output.w, &output.h);
  }
  return output;
}

Rect Window::picture_rect() {
  return sdl::picture_rect(scaling_, output_size(), {screen_->width(), screen_->height()});
}

Point Window::screen_point(int x, int y) {
  if ((!renderer_ && !palette_frame_) || !screen_) return {x, y};
  Size window;
  SDL_GetWindowSize(window_, &window.w, &window.h);
  const Size output = output_size();
  return sdl::screen_point(x, y, window, output, picture_rect(),
                           {screen_->width(), screen_->height()});
}

// A whole scale is the screen's pixels copied. Any other larger than the screen is the sharp
// scaler's, made straight from the screen into a texture of the picture's size whenever the
// screen has changed, and copied as it is; a picture smaller than the screen is the screen
// smoothed down.
void Window::draw_picture(const Rect& picture) {
  const SDL_Rect to = sdl_rect(picture);
  const int w = screen_->width();
  const int h = screen_->height();
  const bool whole = picture.w % w == 0 && picture.h % h == 0 && picture.w / w == picture.h / h;
  if (!whole && picture.w >= w && picture.h >= h && draw_sharp(picture)) return;
  upload();
  if (!whole) SDL_SetTextureScaleMode(texture_, SDL_ScaleModeLinear);
  SDL_RenderCopy(renderer_, texture_, nullptr, &to);
  if (!whole) SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
}

bool Window::draw_sharp(const Rect& picture) {
  const SDL_Rect to = sdl_rect(picture);
  if (!sharp_ || sharp_scaler_.width() != to.w || sharp_scaler_.height() != to.h) {
    if (sharp_) SDL_DestroyTexture(sharp_);
    sharp_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               to.w, to.h);
    if (!sharp_) return false;
    SDL_SetTextureBlendMode(sharp_, SDL_BLENDMODE_NONE);
    sharp_scaler_.resize(screen_->width(), screen_->height(), to.w, to.h);
    resharpen_ = true;
  }
  if (resharpen_) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(sharp_, nullptr, &pixels, &pitch) != 0) return false;
    sharp_scaler_.scale(*screen_, standard_palette, static_cast<std::uint32_t*>(pixels), pitch);
    SDL_UnlockTexture(sharp_);
    resharpen_ = false;
  }
  SDL_RenderCopy(renderer_, sharp_, nullptr, &to);
  return true;
}

// Black around the picture; the picture itself is drawn whole over what was there.
void Window::clear_around(const Rect& p) {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  const SDL_Rect bars[] = {{0, 0, w, p.y},
                           {0, p.y + p.h, w, h - p.y - p.h},
                           {0, p.y, p.x, p.h},
                           {p.x + p.w, p.y, w - p.x - p.w, p.h}};
  SDL_Rect some[4];
  int n = 0;
  for (const SDL_Rect& bar : bars) {
    if (bar.w > 0 && bar.h > 0) some[n++] = bar;
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  if (n > 0) SDL_RenderFillRects(renderer_, some, n);
}

void Window::draw() {
  if ((!renderer_ && !palette_frame_) || !screen_) return;
  if (screen_->changed() || reupload_) {
    screen_->mark_presented();
    reupload_ = false;
    texture_stale_ = true;
    resharpen_ = true;
  }
  if (!mapped_) {
    // On X11 this returns once the window is mapped, so the frame presented next is seen.
    SDL_ShowWindow(window_);
    mapped_ = true;
  }
  const Rect picture = picture_rect();
  // A message goes with the first frame after its time.
  if (message_up() && clock_.now_ms() >= message_until_ms_) drop_message();
  if (palette_frame_) {
    const MessagePicture& m = message_pixels_;
    palette_frame_->draw(*screen_, output_size(), picture, m,
                         message_rect(picture, screen_->height(), m.width, m.height));
    message_shown_ = message_up();
  } else {
    clear_around(picture);
    draw_picture(picture);
    draw_message(picture);
    SDL_RenderPresent(renderer_);
  }
  redraw_ = false;
  if (pointer_due_) {
    SDL_ShowCursor(pointer_visible_ ? SDL_ENABLE : SDL_DISABLE);
    pointer_due_ = false;
  }
}

// The pointer is shown or hidden with the next frame, as the screen it goes with: the desktop
// takes a moment to change it (over a millisecond the first time, on X11), which a program
// switching its tones around the change would otherwise hear as a gap between them.
void Window::set_pointer_visible(bool visible) {
  pointer_due_ = visible != pointer_visible_ || pointer_due_;
  pointer_visible_ = visible;
}

void Window::toggle_fullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  redraw_ = true;
}

Scaling Window::toggle_scaling() {
  scaling_ = scaling_ == Scaling::integer ? Scaling::fit : Scaling::integer;
  if (scaling_ == Scaling::integer && sharp_) {
    // Tens of MiB on a large screen, not kept for a scale no longer shown.
    SDL_DestroyTexture(sharp_);
    sharp_ = nullptr;
  }
  redraw_ = true;
  return scaling_;
}

// A message is shown with the next frame, and goes with the first frame after its time: one
// frame each, nothing drawn in between.
void Window::show_message(std::string_view text) {
  drop_message();
  MessagePicture p = message_picture(text);
  if (p.pixels.empty()) return;
  if (palette_frame_) {
    message_pixels_ = std::move(p);
    message_until_ms_ = clock_.now_ms() + kMessageMs;
    return;
  }
  if (!renderer_) return;
  message_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                               p.width, p.height);
  if (!message_) return;
  SDL_UpdateTexture(message_, nullptr, p.pixels.data(), p.width * 4);
  SDL_SetTextureBlendMode(message_, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(message_, SDL_ScaleModeNearest);
  message_until_ms_ = clock_.now_ms() + kMessageMs;
}

void Window::drop_message() {
  if (message_) SDL_DestroyTexture(message_);
  message_ = nullptr;
  message_pixels_ = {};
  message_shown_ = false;
}

bool Window::message_due() const {
  if (!message_up()) return false;
  return !message_shown_ || clock_.now_ms() >= message_until_ms_;
}

// Until a message has been shown, and once its time has come, a frame is pending, which the
// waits already wake for.
double Window::message_ends_ms() const {
  if (!message_up() || !message_shown_ || clock_.now_ms() >= message_until_ms_)
    return std::numeric_limits<double>::infinity();
  return message_until_ms_;
}

void Window::draw_message(const Rect& picture) {
  if (!message_) return;
  int w = 0, h = 0;
  SDL_QueryTexture(message_, nullptr, nullptr, &w, &h);
  const SDL_Rect to = sdl_rect(message_rect(picture, screen_->height(), w, h));
  SDL_RenderCopy(renderer_, message_, nullptr, &to);
  message_shown_ = true;
}

}  // namespace pc::sdl

// The palette frame on X11, last in this file: the X11 headers define names (Window, Status,
// None...) that the code above must not see.
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xutil.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>
#endif

namespace pc::sdl {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

int distance(std::uint32_t a, std::uint32_t b) {
  int sum = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = int(a >> shift & 255) - int(b >> shift & 255);
    sum += d * d;
  }
  return sum;
}

// The colour number of the 16 nearest to 0xRRGGBB.
int nearest_colour(std::uint32_t rgb) {
  int best = 0;
  for (int i = 1; i < 16; ++i) {
    if (distance(standard_palette[i], rgb) < distance(standard_palette[best], rgb)) best = i;
  }
  return best;
}

class XPaletteFrame final : public PaletteFrame {
 public:
  XPaletteFrame(Display* display, ::Window window, const XWindowAttributes& attributes)
      : display_(display),
        window_(window),
        visual_(attributes.visual),
        depth_(attributes.depth),
        colour_map_(attributes.colormap),
        gc_(XCreateGC(display, window, 0, nullptr)) {}

  ~XPaletteFrame() override {
    if (image_) XDestroyImage(image_);
    if (!allocated_.empty())
      XFreeColors(display_, colour_map_, allocated_.data(), int(allocated_.size()), 0);
    XFreeGC(display_, gc_);
  }

  // The window system's pixel for each of the 16 colours: the colour itself where the colour
  // map has room for it, else the nearest it holds.
  void find_colours() {
    bool all = true;
    for (int i = 0; i < 16; ++i) {
      XColor c{};
      c.red = std::uint16_t((standard_palette[i] >> 16 & 255) * 257);
      c.green = std::uint16_t((standard_palette[i] >> 8 & 255) * 257);
      c.blue = std::uint16_t((standard_palette[i] & 255) * 257);
      c.flags = DoRed | DoGreen | DoBlue;
      if (XAllocColor(display_, colour_map_, &c) != 0) {
        pixels_[i] = c.pixel;
        allocated_.push_back(c.pixel);
      } else {
        pixels_[i] = ~0ul;
        all = false;
      }
    }
    if (all || depth_ > 12) return;
    // A colour map full of others' colours: the nearest of those.
    std::vector<XColor> cells(std::size_t(1) << depth_);
    for (std::size_t j = 0; j < cells.size(); ++j) cells[j].pixel = j;
    XQueryColors(display_, colour_map_, cells.data(), int(cells.size()));
    for (int i = 0; i < 16; ++i) {
      if (pixels_[i] != ~0ul) continue;
      int best = -1;
      for (std::size_t j = 0; j < cells.size(); ++j) {
        const std::uint32_t rgb = std::uint32_t(cells[j].red >> 8) << 16 |
                                  std::uint32_t(cells[j].green >> 8) << 8 | (cells[j].blue >> 8);
        const int d = distance(rgb, standard_palette[i]);
        if (best < 0 || d < best) best = d, pixels_[i] = cells[j].pixel;
      }
    }
  }

  void draw(const Framebuffer& screen, Size output, const Rect& picture,
            const MessagePicture& message, const Rect& message_at) override {
    if (output.w <= 0 || output.h <= 0 || picture.w <= 0 || picture.h <= 0) return;
    if (!image_ || image_->width != output.w || image_->height != output.h) {
      if (image_) XDestroyImage(image_);
      image_ = XCreateImage(display_, visual_, unsigned(depth_), ZPixmap, 0, nullptr,
                            unsigned(output.w), unsigned(output.h), 32, 0);
      if (!image_) return;
      image_->data = static_cast<char*>(
          std::malloc(std::size_t(image_->bytes_per_line) * std::size_t(output.h)));
      if (!image_->data) {
        XDestroyImage(image_);
        image_ = nullptr;
        return;
      }
    }
    // Each window pixel in the picture shows the PC pixel under its middle, -1 off it.
    const int sw = screen.width(), sh = screen.height();
    const auto under = [](int v, int start, int length, int pixels) {
      const std::int64_t at = 2 * std::int64_t(v - start) + 1;
      return at < 0 || at >= 2 * std::int64_t(length) ? -1 : int(at * pixels / (2 * length));
    };
    columns_.resize(std::size_t(output.w));
    for (int x = 0; x < output.w; ++x)
      columns_[std::size_t(x)] = under(x, picture.x, picture.w, sw);
    for (int y = 0; y < output.h; ++y) {
      const int sy = under(y, picture.y, picture.h, sh);
      const std::uint8_t* row = sy >= 0 ? screen.row(sy) : nullptr;
      for (int x = 0; x < output.w; ++x) {
        const int sx = columns_[std::size_t(x)];
        put(x, y, row && sx >= 0 ? row[sx] & 15 : 0);
      }
    }
    draw_message(output, message, message_at);
    XPutImage(display_, window_, gc_, image_, 0, 0, 0, 0, unsigned(output.w), unsigned(output.h));
    XFlush(display_);
  }

 private:
  void put(int x, int y, int colour) {
    const unsigned long pixel = pixels_[std::size_t(colour)];
    if (image_->bits_per_pixel == 8) {
      reinterpret_cast<std::uint8_t*>(
          image_->data)[std::ptrdiff_t(y) * image_->bytes_per_line + x] = std::uint8_t(pixel);
    } else {
      XPutPixel(image_, x, y, pixel);
    }
  }

  // The message's box and characters, each pixel of it that is mostly opaque in the nearest of
  // the 16 colours (what is translucent in it would need colours the display may not have).
  void draw_message(Size output, const MessagePicture& message, const Rect& at) {
    if (message.pixels.empty() || message.width <= 0 || at.w <= 0 || at.h <= 0) return;
    const int scale = at.w / message.width;
    for (int y = std::max(0, at.y); y < std::min(output.h, at.y + at.h); ++y) {
      for (int x = std::max(0, at.x); x < std::min(output.w, at.x + at.w); ++x) {
        const std::uint32_t argb =
            message.pixels[std::size_t((y - at.y) / scale) * std::size_t(message.width) +
                           std::size_t((x - at.x) / scale)];
        if ((argb >> 24) >= 0x80) put(x, y, nearest_colour(argb & 0xFFFFFF));
      }
    }
  }

  Display* const display_;
  const ::Window window_;
  Visual* const visual_;
  const int depth_;
  const Colormap colour_map_;
  const GC gc_;
  std::array<unsigned long, 16> pixels_{};
  std::vector<unsigned long> allocated_;
  XImage* image_ = nullptr;
  std::vector<int> columns_;
};

}  // namespace
#endif

std::unique_ptr<PaletteFrame> PaletteFrame::make(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  Display* const display = info.info.x11.display;
  const ::Window x_window = info.info.x11.window;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, x_window, &attributes) == 0) return nullptr;
  // On the display's own visual, the display's own colour map (see Window::create).
  Screen* const screen = attributes.screen;
  if (XVisualIDFromVisual(attributes.visual) ==
      XVisualIDFromVisual(DefaultVisualOfScreen(screen))) {
    attributes.colormap = DefaultColormapOfScreen(screen);
    XSetWindowColormap(display, x_window, attributes.colormap);
  }
  auto frame = std::make_unique<XPaletteFrame>(display, x_window, attributes);
  frame->find_colours();
  return frame;
#else
  (void)window;
  return nullptr;
#endif
}

std::string PaletteFrame::display_visual(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0)
    return {};
  return std::to_string(XVisualIDFromVisual(DefaultVisualOfScreen(attributes.screen)));
#else
  (void)window;
  return {};
#endif
}

}  // namespace pc::sdl
