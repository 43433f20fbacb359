#include "trick/ball_wait.h"

#include "input/mouse.h"
#include "pc/console/conio.h"
#include "pc/graphics/graphics.h"
#include "pc/runtime/math.h"

using namespace pc;

namespace vellmora {

void ballwait(ListStatics& s) {
  std::int16_t& click = s.click;
  std::int16_t& x1 = s.x1;
  std::int16_t& y1 = s.y1;
  std::int16_t& x2 = s.x2;
  std::int16_t& y2 = s.y2;
  std::int16_t& button = s.button;
  std::int16_t x, y;
  char key;

  x = getmaxx();
  y = getmaxy();
  // The hit-test centre is one pixel right of the ball's drawn centre.
  x2 = std::int16_t(x / 3 - 90);
  y2 = std::int16_t(y / 3 + 7);
  click = 0;
  showmouseptr();

  while (click == 0) {
    getmousepos(&button, &x, &y);
    x1 = std::int16_t(x - x2);
    y1 = std::int16_t(y - y2);
    if (kbhit()) {
      key = char(getch());
      if (key == 13) click = 1;
    }
    // Strictly inside the selection circle of radius 115.
    while (pow(x1, 2) + pow(y1, 2) - pow(115, 2) < 0) {
      if (kbhit()) {
        key = char(getch());
        if (key == 13) click = 1;
      }
      getmousepos(&button, &x, &y);
      if (button & 1) click = 1;
      if (click == 1) break;
      // The next hit test uses a second reading; its button is not looked at.
      getmousepos(&button, &x, &y);
      x1 = std::int16_t(x - x2);
      y1 = std::int16_t(y - y2);
    }
  }
}

}  // namespace vellmora
