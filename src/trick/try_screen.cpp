#include "trick/try_screen.h"

#include <cstdint>

#include "pc/graphics/graphics.h"

using namespace pc;

namespace vellmora {

void tryscreen() {
  std::int16_t x, y, row, radius;

  x = getmaxx();
  y = getmaxy();
  // Drawn in whatever colour the last try ended with; the fill below covers it anyway.
  rectangle(1, 1, x, y);
  setfillstyle(1, 15);
  // Nothing on the screen is light grey, so this paints all of it white.
  floodfill(5, 5, 7);

  setcolor(4);
  settextstyle(0, 0, 1);
  row = std::int16_t(y * 3 / 4 - 30);
  outtextxy(30, row, "1 Choose any two digit number");
  row = std::int16_t(row + 18);
  outtextxy(30, row, "2 Add the digits of choosed number ");
  row = std::int16_t(row + 18);
  outtextxy(30, row, "3 Subtract digit's sum from original number ");
  row = std::int16_t(row + 20);
  outtextxy(30, row, "When you Have final number, look it up on the chart");
  row = std::int16_t(row + 18);
  outtextxy(30, row, "and find the relavant symbol.Concentrate on symbol and");
  row = std::int16_t(row + 18);
  outtextxy(30, row, "when you have it clearly on mind, click on crystal ball");
  row = std::int16_t(row + 18);
  outtextxy(30, row, "and it will show you the symbol you are thinking of...");
  row = std::int16_t(row + 18);
  setcolor(1);
  outtextxy(30, row, "* for example if you choose 23 2+3=5. 23 minus 5 will give your answer");

  circle(x / 3 - 91, y / 3 + 7, 112);
  setfillstyle(4, 1);
  // The stripes the fill paints are blue like its border; they must not stop it.
  floodfill(x / 3 - 90, y / 3 + 11, 1);

  setcolor(4);
  for (radius = 110; radius <= 115; radius++) circle(x / 3 - 91, y / 3 + 7, radius);
}

}  // namespace vellmora
