#include "trick/list.h"

#include "pc/console/conio.h"
#include "trick/symbol_array.h"
#include "trick/symbol_chart.h"
#include "trick/try_screen.h"

using namespace pc;

namespace vellmora {

std::int16_t list(std::int16_t try_) {
  // The symbols live for the whole run: numbers 0..7 and 86..99 keep those of the first try.
  static std::int16_t a[100];

  tryscreen();
  symbolarray(a, try_);
  symbolchart(a);

  // Until the rest of the try is there, any key ends it.
  while (!kbhit()) {
  }
  getch();
  return 0;
}

}  // namespace vellmora
