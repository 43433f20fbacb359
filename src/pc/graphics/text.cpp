/*
 * Keeps the text style in the machine's graphics state and draws strings with it. settextstyle
 * stores the style; outtextxy then picks the bitmap or the stroked renderer by the stored font.
 */
#include <cstdint>
#include <cstring>

#include "pc/graphics/fonts/font8x8.h"
#include "pc/graphics/fonts/stroke_font.h"
#include "pc/graphics/graphics.h"
#include "pc/machine.h"

namespace pc {

void settextstyle(int font, int direction, int charsize) {
  Graphics& g = machine().graphics;
  // Arguments wrap to 16 bits: 65537 selects font 1.
  int f = std::int16_t(font);
  int size = std::int16_t(charsize);
  // An invalid number leaves the old style in place, whereas an unregistered font falls back to
  // font 0 and still takes the new size.
  if (f < 0 || f > 10) {
    g.result = gr_invalid_font_num;
    return;
  }
  // A stroked font that was never registered cannot be loaded: the program ships no font files.
  if (f != 0 && !g.fonts[f]) {
    g.result = gr_font_not_found;
    f = 0;
  }
  g.text = {f, std::int16_t(direction) == 1 ? 1 : 0, size < 1 ? 1 : size};
}

void outtextxy(int x, int y, const char* textstring) {
  Graphics& g = machine().graphics;
  if (!textstring) return;
  std::string_view text(textstring, std::strlen(textstring));
  if (g.text.font == 0) {
    raster::bitmap_text(g.screen, std::int16_t(x), std::int16_t(y), text, g.text.size,
                        std::uint8_t(g.color), font8x8);
  } else if (g.text.font == 1 || g.text.font == 3) {
    raster::stroked_text(g.screen, std::int16_t(x), std::int16_t(y), text,
                         g.text.font == 1 ? triplex_strokes : sansserif_strokes, g.text.size,
                         std::uint8_t(g.color));
  }
}

}  // namespace pc
