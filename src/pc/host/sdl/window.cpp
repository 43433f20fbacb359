// The desktop host's window: what it shows, at which scale, and the message over the picture.
#include "pc/host/sdl/window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "pc/graphics/palette.h"
#include "pc/host/layout.h"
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

}  // namespace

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
  const int scale = whole_scale(usable.w, usable.h, w, h);

  // Hidden until it has a picture to show (see draw); a renderer may also replace the first
  // window it gets.
  window_ =
      SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w * scale, h * scale,
                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN |
                           (fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
  if (!window_) return false;
  SDL_SetWindowMinimumSize(window_, w, h);
  // A 640x480 picture scaled by whole pixels is a few milliseconds for the software renderer,
  // and it loads no GPU driver, which would write its shader cache into the user's home.
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) return false;
  // The picture's place is worked out at every frame from the drawable's own pixels (see
  // picture_rect), and the pointer's from there; the renderer draws in those pixels.
  if (!make_textures(screen)) return false;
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
  if (screen_) make_textures(*screen_);
}

void Window::destroy() {
  mapped_ = false;
  shown_ = false;
  if (message_) SDL_DestroyTexture(message_);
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
  return screen_ != nullptr && renderer_ != nullptr &&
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

Rect Window::picture_rect() {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  return sdl::picture_rect(scaling_, {w, h}, {screen_->width(), screen_->height()});
}

Point Window::screen_point(int x, int y) {
  if (!renderer_ || !screen_) return {x, y};
  Size window, output;
  SDL_GetWindowSize(window_, &window.w, &window.h);
  SDL_GetRendererOutputSize(renderer_, &output.w, &output.h);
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
  if (!renderer_ || !screen_) return;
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
  clear_around(picture);
  draw_picture(picture);
  draw_message(picture);
  SDL_RenderPresent(renderer_);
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
  if (message_) SDL_DestroyTexture(message_);
  message_ = nullptr;
  message_shown_ = false;
  if (!renderer_) return;
  const MessagePicture p = message_picture(text);
  if (p.pixels.empty()) return;
  message_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                               p.width, p.height);
  if (!message_) return;
  SDL_UpdateTexture(message_, nullptr, p.pixels.data(), p.width * 4);
  SDL_SetTextureBlendMode(message_, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(message_, SDL_ScaleModeNearest);
  message_until_ms_ = clock_.now_ms() + kMessageMs;
}

bool Window::message_due() const {
  if (!message_) return false;
  return !message_shown_ || clock_.now_ms() >= message_until_ms_;
}

// Until a message has been shown, and once its time has come, a frame is pending, which the
// waits already wake for.
double Window::message_ends_ms() const {
  if (!message_ || !message_shown_ || clock_.now_ms() >= message_until_ms_)
    return std::numeric_limits<double>::infinity();
  return message_until_ms_;
}

// At the foot of the picture, at the whole scale nearest the picture's (in the output's pixels,
// so twice the size on a desktop scaled to 200 %), within it wherever it fits.
void Window::draw_message(const Rect& picture) {
  if (!message_) return;
  if (clock_.now_ms() >= message_until_ms_) {
    SDL_DestroyTexture(message_);
    message_ = nullptr;
    message_shown_ = false;
    return;
  }
  int w = 0, h = 0;
  SDL_QueryTexture(message_, nullptr, nullptr, &w, &h);
  const int scale = std::max(1, int(std::lround(double(picture.h) / screen_->height())));
  const SDL_Rect to{picture.x + (picture.w - w * scale) / 2,
                    picture.y + picture.h - (h + kMessagePadding) * scale, w * scale, h * scale};
  SDL_RenderCopy(renderer_, message_, nullptr, &to);
  message_shown_ = true;
}

}  // namespace pc::sdl
