/*
 * Scales a screen of colour numbers to ARGB pixels using edge tables worked out beforehand. The
 * tables depend only on the two sizes, so `resize` must come before `scale`, which draws nothing
 * for a screen of another size. Each `scale` call loads the palette, has `make_line` widen screen
 * rows into a two-line buffer, then stretches those lines downwards by copying and blending.
 */
#include "pc/host/sdl/sharp_scaler.h"

#include <algorithm>
#include <cstring>

namespace pc::sdl {

namespace {

// `a` and `b` mixed, `w` 256ths of `b`, channel by channel (two at a time).
inline std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  const std::uint32_t v = 256 - w;
  // Red and blue share one multiplication: the weights add up to 256, so each product stays within
  // its own 16 bits and neither spills into the other.
  const std::uint32_t rb = (((a & 0xFF00FFu) * v + (b & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
  const std::uint32_t g = (((a & 0x00FF00u) * v + (b & 0x00FF00u) * w) >> 8) & 0x00FF00u;
  return 0xFF000000u | rb | g;
}

}  // namespace

void SharpScaler::Edges::place(int pixels, int length) {
  // One entry more than there are pixels: the far edge closes the last pixel and is never blended.
  cut.assign(std::size_t(pixels) + 1, 0);
  blended.assign(std::size_t(pixels) + 1, 0);
  weight.assign(std::size_t(pixels) + 1, 0);
  for (int k = 0; k <= pixels; ++k) {
    const std::int64_t at = std::int64_t(k) * length;
    const auto i = std::size_t(k);
    // For 320 pixels on 800, edge 1 lies at 2.5: cut 2, part 160, weight 128. Edge 2 lies at 5
    // exactly and needs no blend.
    cut[i] = int(at / pixels);
    const int part = int(at % pixels);  // of the output pixel cut[k], left of the edge
    if (part == 0 || k == pixels) continue;
    blended[i] = 1;
    // PC pixel k has what is right of the edge; never all nor nothing of it.
    weight[i] = std::uint16_t(std::clamp((256 * (pixels - part) + pixels / 2) / pixels, 1, 255));
  }
}

void SharpScaler::resize(int screen_w, int screen_h, int picture_w, int picture_h) {
  if (screen_w == screen_w_ && screen_h == screen_h_ && picture_w == picture_w_ &&
      picture_h == picture_h_)
    return;
  screen_w_ = screen_w;
  screen_h_ = screen_h;
  picture_w_ = picture_w;
  picture_h_ = picture_h;
  // With the picture at least as large, neighbouring edges lie one output pixel or more apart, so
  // no two share a cut.
  if (screen_w <= 0 || screen_h <= 0 || picture_w < screen_w || picture_h < screen_h) {
    picture_w_ = picture_h_ = 0;
    across_ = {};
    down_ = {};
    lines_.clear();
    return;
  }
  across_.place(screen_w, picture_w);
  down_.place(screen_h, picture_h);
  lines_.assign(std::size_t(picture_w) * 2, 0);
}

void SharpScaler::make_line(const std::uint8_t* row, std::uint32_t* line) const {
  const int n = screen_w_;
  int x = 0;
  while (x < n) {
    const std::uint8_t c = row[x];
    int e = x + 1;
    while (e < n && row[e] == c) ++e;
    const auto xs = std::size_t(x);
    const auto es = std::size_t(e);
    // A blended pixel at the run's left edge was already written by the run before.
    const int from = across_.cut[xs] + across_.blended[xs];
    std::fill(line + from, line + across_.cut[es], colours_[c & 15]);
    // False at the row's end, which keeps `row[e]` from being read past it.
    if (across_.blended[es]) {
      line[across_.cut[es]] = blend(colours_[c & 15], colours_[row[e] & 15], across_.weight[es]);
    }
    x = e;
  }
}

void SharpScaler::scale(const Framebuffer& screen, const std::array<std::uint32_t, 16>& palette,
                        std::uint32_t* out, int pitch) {
  if (picture_w_ == 0 || screen.width() != screen_w_ || screen.height() != screen_h_) return;
  for (std::size_t i = 0; i < 16; ++i) colours_[i] = 0xFF000000u | palette[i];
  const auto out_row = [&](int r) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(out) +
                                            std::ptrdiff_t(r) * pitch);
  };
  const std::size_t bytes = std::size_t(picture_w_) * 4;
  std::uint32_t* line = lines_.data();
  std::uint32_t* spare = lines_.data() + picture_w_;
  make_line(screen.row(0), line);
  for (int y = 0; y < screen_h_; ++y) {
    const auto ys = std::size_t(y);
    const int from = down_.cut[ys] + down_.blended[ys];
    for (int r = from; r < down_.cut[ys + 1]; ++r) std::memcpy(out_row(r), line, bytes);
    if (y + 1 == screen_h_) break;
    // The next row's line: the same line again for a row like this one, as most are.
    std::uint32_t* next = line;
    // `line` must hold row y + 1 when the loop comes round, hence the swap of pointers below.
    if (std::memcmp(screen.row(y), screen.row(y + 1), std::size_t(screen_w_)) != 0) {
      next = spare;
      make_line(screen.row(y + 1), next);
    }
    if (down_.blended[ys + 1]) {
      std::uint32_t* to = out_row(down_.cut[ys + 1]);
      // Blending a line with itself would give it back unchanged, so a copy does.
      if (next == line) {
        std::memcpy(to, line, bytes);
      } else {
        const std::uint32_t w = down_.weight[ys + 1];
        for (int i = 0; i < picture_w_; ++i) to[i] = blend(line[i], next[i], w);
      }
    }
    if (next != line) std::swap(line, spare);
  }
}

}  // namespace pc::sdl
