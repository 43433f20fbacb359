#include <cstdint>

#include "pc/graphics/graphics.h"
#include "pc/machine.h"

namespace pc {

namespace {

struct ModeInfo {
  int width;
  int height;
  int aspect_num;  // vertical radius per horizontal pixel of a circle
  int aspect_den;
};

// 640x350 on a 4:3 monitor has pixels 48/35 times as tall as wide.
constexpr ModeInfo vga_hi{640, 480, 1, 1};
constexpr ModeInfo ega_hi{640, 350, 35, 48};

// The mode that a driver and mode number ask for, or nullptr.
const ModeInfo* find_mode(std::int16_t driver, std::int16_t mode) {
  if (driver == driver_vga && mode == mode_vgahi) return &vga_hi;
  if (driver == driver_vga && mode == mode_vgamed) return &ega_hi;
  if (driver == driver_ega && mode == mode_egahi) return &ega_hi;
  return nullptr;
}

bool adapter_runs(Adapter adapter, std::int16_t driver) {
  if (adapter == Adapter::vga) return driver == driver_vga || driver == driver_ega;
  if (adapter == Adapter::ega) return driver == driver_ega;
  return false;
}

std::int16_t fail(std::int16_t* graphdriver, std::int16_t code) {
  machine().graphics.result = code;
  if (graphdriver) *graphdriver = code;
  return code;
}

}  // namespace

void initgraph(std::int16_t* graphdriver, std::int16_t* graphmode, const char* /*pathtodriver*/) {
  Machine& m = machine();
  Graphics& g = m.graphics;
  if (g.active) closegraph();

  std::int16_t driver = graphdriver ? *graphdriver : std::int16_t(driver_detect);
  std::int16_t mode = graphmode ? *graphmode : 0;
  Adapter adapter = m.host().adapter();
  if (driver == driver_detect) {
    if (adapter == Adapter::none) {
      fail(graphdriver, gr_not_detected);
      return;
    }
    driver = adapter == Adapter::vga ? driver_vga : driver_ega;
    mode = adapter == Adapter::vga ? mode_vgahi : mode_egahi;
  } else if (!adapter_runs(adapter, driver)) {
    fail(graphdriver, gr_not_detected);
    return;
  }
  const ModeInfo* info = find_mode(driver, mode);
  if (!info) {
    fail(graphdriver, gr_invalid_mode);
    return;
  }
  // Only drivers registered from memory can be had: the program ships no driver files.
  if (driver < 0 || driver >= 16 || !g.drivers[driver]) {
    fail(graphdriver, gr_file_not_found);
    return;
  }

  g.screen = Framebuffer(info->width, info->height);
  if (!m.open_display(g.screen)) {
    g.screen = Framebuffer();
    fail(graphdriver, gr_no_load_mem);
    return;
  }
  g.active = true;
  g.driver = driver;
  g.mode = mode;
  g.aspect_num = info->aspect_num;
  g.aspect_den = info->aspect_den;
  g.reset_drawing_state();
  g.result = gr_ok;
  if (graphdriver) *graphdriver = driver;
  if (graphmode) *graphmode = mode;
  m.trace("graph %d %d", info->width, info->height);
  m.present();
}

std::int16_t graphresult() {
  Graphics& g = machine().graphics;
  std::int16_t result = g.result;
  g.result = gr_ok;
  return result;
}

const char* grapherrormsg(int errorcode) {
  switch (std::int16_t(errorcode)) {
    case gr_ok:
      return "No error";
    case gr_no_init:
      return "Graphics not initialized (use initgraph)";
    case gr_not_detected:
      return "Graphics hardware not detected";
    case gr_file_not_found:
      return "Device driver not registered";
    case gr_invalid_driver:
      return "Invalid device driver";
    case gr_no_load_mem:
      return "Not enough memory to load driver";
    case gr_font_not_found:
      return "Font not registered";
    case gr_invalid_mode:
      return "Invalid graphics mode for this driver";
    case gr_error:
      return "Graphics error";
    case gr_invalid_font:
      return "Invalid font";
    case gr_invalid_font_num:
      return "Invalid font number";
    default:
      return "Unknown graphics error";
  }
}

void closegraph() {
  Machine& m = machine();
  Graphics& g = m.graphics;
  if (!g.active) return;
  m.close_display();
  g.active = false;
  m.trace("text");
}

// Back to the text mode of the start. After closegraph that is where the screen already is, so
// there is nothing left to do.
void restorecrtmode() {
  if (machine().graphics.active) closegraph();
}

}  // namespace pc
