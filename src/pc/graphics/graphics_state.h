#pragma once

#include <cstdint>

#include "pc/graphics/framebuffer.h"
#include "pc/graphics/raster/raster.h"

namespace pc {

// Driver numbers and modes as autodetection reports them.
enum : std::int16_t { driver_detect = 0, driver_ega = 3, driver_vga = 9 };
enum : std::int16_t { mode_egahi = 1, mode_vgamed = 1, mode_vgahi = 2 };

// Error codes of graphresult.
enum : std::int16_t {
  gr_ok = 0,
  gr_no_init = -1,
  gr_not_detected = -2,
  gr_file_not_found = -3,
  gr_invalid_driver = -4,
  gr_no_load_mem = -5,
  gr_font_not_found = -8,
  gr_invalid_mode = -10,
  gr_error = -11,
  gr_invalid_font = -13,
  gr_invalid_font_num = -14,
};

struct TextStyle {
  int font = 0;
  int direction = 0;
  int size = 1;
};

// The whole state of the graphics library; one lives in the machine.
struct Graphics {
  bool drivers[16] = {};  // registered drivers, by driver slot
  bool fonts[11] = {};    // registered stroked fonts, by font number
  std::int16_t result = gr_ok;
  bool active = false;
  std::int16_t driver = 0;
  std::int16_t mode = 0;
  // Vertical radius of a circle per horizontal pixel, as a fraction.
  int aspect_num = 1;
  int aspect_den = 1;

  Framebuffer screen;
  int color = 15;
  raster::FillStyle fill;
  TextStyle text;
  raster::FloodScratch flood;

  // Back to the state after initgraph: colour 15, solid fill in 15, font 0 at size 1.
  void reset_drawing_state() {
    color = 15;
    fill = {1, 15};
    text = {};
  }
};

}  // namespace pc
