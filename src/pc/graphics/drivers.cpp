/*
 * Registers drivers and fonts by checking an object's magic and marking its numbers in the
 * machine's graphics state, where initgraph looks before it accepts a driver. A wrong magic is
 * returned as an error code and also kept for graphresult.
 */
#include "pc/graphics/drivers.h"

#include <cstring>

#include "pc/graphics/graphics.h"
#include "pc/machine.h"

namespace pc {

namespace {
constexpr char driver_magic[4] = {'V', 'D', 'R', 'V'};
constexpr char font_magic[4] = {'V', 'F', 'N', 'T'};
}  // namespace

const DriverObject EGAVGA_driver_far{{'V', 'D', 'R', 'V'}, "EGAVGA", {driver_ega, driver_vga}};
const DriverObject CGA_driver_far{{'V', 'D', 'R', 'V'}, "CGA", {1, 2}};
const DriverObject Herc_driver_far{{'V', 'D', 'R', 'V'}, "HERC", {7, 0}};
const DriverObject ATT_driver_far{{'V', 'D', 'R', 'V'}, "ATT", {8, 0}};
const DriverObject PC3270_driver_far{{'V', 'D', 'R', 'V'}, "PC3270", {10, 0}};
const DriverObject IBM8514_driver_far{{'V', 'D', 'R', 'V'}, "IBM8514", {6, 0}};
const FontObject triplex_font_far{{'V', 'F', 'N', 'T'}, "TRIP", 1};
const FontObject sansserif_font_far{{'V', 'F', 'N', 'T'}, "SANS", 3};

int registerfarbgidriver(const DriverObject& driver) {
  Graphics& g = machine().graphics;
  if (std::memcmp(driver.magic, driver_magic, sizeof driver_magic) != 0) {
    g.result = gr_invalid_driver;
    return gr_invalid_driver;
  }
  int first = -1;
  for (std::int16_t number : driver.serves) {
    // 0 marks an unused entry, and the upper bound keeps the index inside the 16 slots.
    if (number <= 0 || number >= 16) continue;
    g.drivers[number] = true;
    // The first number marked is the one returned: EGAVGA marks 3 and 9 and gives 3.
    if (first < 0) first = number;
  }
  return first < 0 ? gr_invalid_driver : first;
}

int registerfarbgifont(const FontObject& font) {
  Graphics& g = machine().graphics;
  // 1 to 10 keeps the index inside the 11 entries of fonts.
  if (std::memcmp(font.magic, font_magic, sizeof font_magic) != 0 || font.number < 1 ||
      font.number > 10) {
    g.result = gr_invalid_font;
    return gr_invalid_font;
  }
  g.fonts[font.number] = true;
  return font.number;
}

}  // namespace pc
