#pragma once

#include <algorithm>

namespace pc {

// The largest whole factor by which a w x h picture fits into avail_w x avail_h; at least 1,
// so that a desktop smaller than the picture still gets it unscaled.
inline int whole_scale(int avail_w, int avail_h, int w, int h) {
  if (w <= 0 || h <= 0) return 1;
  return std::max(1, std::min(avail_w / w, avail_h / h));
}

// A pointer coordinate on a screen `size` pixels across: positions in the letterbox margins
// come in below 0 or past the edge and are held at the nearest screen pixel.
inline int clamp_to_screen(int v, int size) {
  return std::clamp(v, 0, std::max(size - 1, 0));
}

}  // namespace pc
