#include "trick/choice_bar.h"

#include "input/mouse.h"
#include "pc/console/conio.h"
#include "pc/graphics/graphics.h"

using namespace pc;

namespace vellmora {

std::int16_t choicebar(std::int16_t& button) {
  std::int16_t tx1, tx2, ty1, ty2, ex1, ex2, ey1, ey2;
  std::int16_t ta, ext, tpop, epop, x, y;
  char key;

  // The hot regions, laid out for the labels in the triplex font at size 4.
  tx1 = 65;
  tx2 = 212;
  ty1 = 340;
  ty2 = 370;
  ex1 = 343;
  ex2 = 407;
  ey1 = 340;
  ey2 = 365;
  ta = 0;
  ext = 0;
  showmouseptr();

  while (ta == 0 && ext == 0) {
    tpop = 0;
    if (kbhit()) {
      key = char(getch());
      if (key == 'x' || key == 'X') ext = 1;
      if (key == 't' || key == 'T') ta = 1;
    }
    getmousepos(&button, &x, &y);

    while (x >= tx1 && x <= tx2 && y >= ty1 && y <= ty2) {
      tpop++;
      if (tpop > 1000) tpop = 2;
      // Highlighted once per hover: the counter never comes back to 1 while it lasts.
      if (tpop == 1) {
        hidemouseptr();
        setcolor(2);
        outtextxy(65, 330, "Try again");
        showmouseptr();
      }
      if (kbhit()) {
        key = char(getch());
        if (key == 'x' || key == 'X') ext = 1;
        if (key == 't' || key == 'T') ta = 1;
        break;
      }
      getmousepos(&button, &x, &y);
      if (button & 1) {
        ta = 1;
        break;
      }
    }
    if (tpop > 0) {
      hidemouseptr();
      setcolor(15);
      outtextxy(65, 330, "Try again");
      showmouseptr();
    }

    epop = 0;
    // Tested on the last reading, so a pointer moving straight across comes here in this pass.
    while (x >= ex1 && x <= ex2 && y >= ey1 && y <= ey2) {
      epop++;
      if (epop > 1000) epop = 2;
      if (epop == 1) {
        hidemouseptr();
        setcolor(4);
        outtextxy(345, 330, "Exit");
        showmouseptr();
      }
      if (kbhit()) {
        key = char(getch());
        if (key == 'x' || key == 'X') ext = 1;
        if (key == 't' || key == 'T') ta = 1;
        break;
      }
      getmousepos(&button, &x, &y);
      if (button & 1) {
        ext = 1;
        break;
      }
    }
    if (epop > 0) {
      hidemouseptr();
      setcolor(15);
      outtextxy(345, 330, "Exit");
      showmouseptr();
    }
  }
  // Both chosen in one pass: Try again wins.
  if (ta == 1) return 1;
  return 0;
}

}  // namespace vellmora
