#include "trick/symbol_chart.h"

#include "pc/graphics/graphics.h"
#include "pc/runtime/stdlib.h"

using namespace pc;

namespace vellmora {

void symbolchart(const std::int16_t a[100]) {
  std::int16_t count, x, y, i, j;
  char f[10], e[10];
  char d;

  count = 99;
  x = 260;
  settextstyle(0, 0, 1);
  for (i = 1; i <= 7; i++) {
    y = 30;
    for (j = 1; j <= 15 && count >= 0; j++) {
      setcolor(4);
      itoa(count, f, 10);
      outtextxy(x, y, f);
      // The symbol is the low byte of the entry; a 0 makes it the empty text.
      d = char(a[count] & 0xff);
      e[0] = d;
      e[1] = '\0';
      setcolor(1);
      outtextxy(x + 25, y, e);
      count--;
      y = std::int16_t(y + 20);
    }
    x = std::int16_t(x + 50);
  }
}

}  // namespace vellmora
