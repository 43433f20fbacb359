#include "about/info.h"

#include "app/settings.h"
#include "input/mouse.h"
#include "pc/dos/dos.h"
#include "pc/graphics/graphics.h"
#include "pc/runtime/stdlib.h"

using namespace pc;

namespace vellmora {

std::int16_t info() {
  std::int16_t maxx, maxy, i;
  char str[10];

  maxx = getmaxx();
  maxy = getmaxy();
  // The pointer is visible on entry; one hide after a show takes it off for the drawing.
  showmouseptr();
  hidemouseptr();

  // No try screen holds yellow: the whole screen turns light grey.
  setcolor(15);
  rectangle(0, 0, maxx, maxy);
  setfillstyle(1, 7);
  floodfill(5, 5, 14);

  setcolor(15);
  rectangle(maxx / 4 - 30, maxy / 4 - 30, maxx * 3 / 4 + 30, maxy * 3 / 4 + 30);
  setfillstyle(1, 15);
  floodfill(maxx / 4 - 28, maxy / 4 - 28, 15);

  setcolor(1);
  settextstyle(0, 0, 2);
  outtextxy(170, 100, "About Vellmora I");
  settextstyle(0, 0, 1);
  outtextxy(220, 125, "   (Version      1.01.02)");
  outtextxy(220, 145, build_note);
  settextstyle(0, 0, 2);
  outtextxy(195, 210, "Developers Info.");
  outtextxy(170, 240, credit_name);
  outtextxy(170, 270, credit_city);
  outtextxy(170, 300, credit_country);
  settextstyle(3, 0, 2);
  outtextxy(170, 330, credit_phone);
  outtextxy(170, 360, credit_contact);

  setcolor(4);
  settextstyle(0, 0, 2);
  outtextxy(170, 170, " C l o s i n g");
  for (i = 9; i >= 1; i--) {
    setcolor(1);
    rectangle(410, 160, 465, 190);
    // Painting the box white takes the previous digit away.
    setfillstyle(1, 15);
    floodfill(425, 170, 1);
    itoa(i, str, 10);
    setcolor(4);
    outtextxy(430, 170, str);
    delay(1000);
  }
  showmouseptr();
  return 0;
}

}  // namespace vellmora
