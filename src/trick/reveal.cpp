#include "trick/reveal.h"

#include "input/mouse.h"
#include "pc/dos/dos.h"
#include "pc/graphics/graphics.h"

using namespace pc;

namespace vellmora {

void reveal(const std::int16_t a[100]) {
  std::int16_t x, y, radius;
  char d;
  char e[10];

  sound(345);
  delay(30);
  nosound();
  hidemouseptr();

  // Nothing on the try screen is yellow: the slashes cover all of it.
  setfillstyle(4, 1);
  floodfill(1, 0, 14);

  x = getmaxx();
  y = getmaxy();
  setcolor(4);
  circle(x / 3 - 91, y / 3 + 7, 112);
  setfillstyle(1, 15);
  floodfill(x / 3 - 88, y / 3 + 12, 4);
  setcolor(4);
  // About the hit-test centre, one pixel right of the outline's.
  for (radius = 112; radius <= 115; radius++) circle(x / 3 - 90, y / 3 + 7, radius);

  // The high tone sounds over the empty ball, and stops once the symbol is there.
  sound(3500);
  delay(900);
  settextstyle(0, 0, 15);
  d = char(a[18] & 0xff);
  e[0] = d;
  e[1] = '\0';
  setcolor(4);
  outtextxy(x / 3 - 145, y / 3 - 38, e);
  nosound();

  setcolor(15);
  settextstyle(3, 0, 5);
  outtextxy(285, 80, "Cant Believe it ?");
  outtextxy(285, 150, "Click the button");
  outtextxy(285, 220, "to try again");
  settextstyle(1, 0, 4);
  outtextxy(65, 330, "Try again");
  outtextxy(345, 330, "Exit");
  // The key letters: T in green, and the x of "Exit" (345 plus the advance of "E") in red.
  setcolor(2);
  outtextxy(65, 330, "T");
  setcolor(4);
  outtextxy(364, 330, "x");
}

}  // namespace vellmora
